// The crash-log text of a decoded report (report version 104): a header, the
// signal, an optional application-specific block, the uncaught exception's
// backtrace, one block per thread, the crashed thread's registers and the loaded
// binary images. One layout serves two formatters: the distribution kit's
// (DKCrashReportTextFormatter, for uploads) and the crash reporter's own
// (CRKReportTextFormatter); CRKCrashTextOptions holds what sets them apart. Not
// async-safe: it runs at the next start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRKReport;
class CRKReportBinaryImageInfo;
class CRKReportStackFrameInfo;
class CRKReportThreadInfo;

// The images loaded in the current process, as the selector hint reads them: path, header address
// and load slide by index.
class CRKLoadedImages {
public:
    virtual ~CRKLoadedImages() = default;
    virtual size_t imageCount() const = 0;
    virtual const char* imageName(size_t index) const = 0;
    virtual const void* imageHeader(size_t index) const = 0;
    virtual intptr_t imageSlide(size_t index) const = 0;
};
// The images the dynamic loader lists now. Linux loads ELF images only, which have no method-name
// section: the selector hint finds nothing among them.
const CRKLoadedImages& CRKProcessLoadedImages();

struct CRKCrashTextOptions {
    // The "CrashReporter Key:" value; "???" when absent or empty.
    std::optional<std::string> crashReporterKey;
    // The home folder is shown as "/Users/USER" in the process path and the image paths.
    bool hideHomeFolder = true;
    // The date as "yyyy-MM-ddTHH:mm:ssZ" in UTC; else the date's own description.
    bool fixedDatePattern = true;
    // Where the selector hint looks for method names; null: no selector hint.
    const CRKLoadedImages* selectorImages = nullptr;
    // The register block shows the last crashed thread instead of the first.
    bool registersOfLastCrashedThread = false;
    // The image column of a frame line is cut after 33 units and padded to 36.
    bool cutImageColumn = true;
    // Frames in the application's own images show their symbol too.
    bool symbolsInAppImages = false;
    // An image belongs to the application when it lies in the application's folder (else only the
    // executable itself).
    bool appImagesByContainer = true;
    // A 64-bit ARM image of subtype 13 is "armv8" (else "arm64").
    bool arm64Subtype13IsArmv8 = false;
};

// The whole text.
std::string CRKCrashText(const CRKReport& report, const CRKCrashTextOptions& options);
// One frame line, ending in a line feed.
std::string CRKCrashTextFrameLine(const CRKReportStackFrameInfo& frame, size_t index, const CRKReport& report,
                                  bool lp64, const CRKCrashTextOptions& options);
// An image's architecture text ("x86_64", "arm64", "???", ...).
std::string CRKCrashTextArchName(const CRKReportBinaryImageInfo& image, const CRKCrashTextOptions& options);
// The selector name found through the register of the crashed thread, if any.
std::optional<std::string> CRKCrashTextSelector(const std::string& registerName, const CRKReportThreadInfo& thread,
                                                const CRKReport& report, const CRKLoadedImages& images);
// Whether the image is one of the application's own (by the options' rule).
bool CRKCrashTextIsAppImage(const CRKReportBinaryImageInfo& image, const CRKReport& report,
                            const CRKCrashTextOptions& options);
// -1, 0 or 1 by base address.
int CRKCrashTextImageOrder(const CRKReportBinaryImageInfo& a, const CRKReportBinaryImageInfo& b);
// The images in ascending base-address order.
std::vector<std::shared_ptr<CRKReportBinaryImageInfo>> CRKCrashTextSortedImages(const CRKReport& report);

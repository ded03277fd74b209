// The crash-log text that crash uploads carry: the layout of CRKCrashText.h with
// the kit's choices (the crash-reporter key given by the caller, the home folder
// hidden in paths, the date in UTC, the selector hint, image names cut to fit
// their column, and symbols only outside the application's own images), and the
// list of the application's own images for the upload's UUID elements. Stateless.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CRKLoadedImages;
class CRKReport;
class CRKReportBinaryImageInfo;
class CRKReportStackFrameInfo;
class CRKReportThreadInfo;

// One of the application's images: its UUID (or "???"), architecture text and kind ("app" for the
// executable, "framework" for the others).
struct DKAppImageUUID {
    std::string uuid;
    std::string arch;
    std::string type;
    bool operator==(const DKAppImageUUID&) const = default;
};

class DKCrashReportTextFormatter {
public:
    DKCrashReportTextFormatter() = delete;

    // The whole text; the key may be absent. The selector hint reads the process's loaded images,
    // or the given ones.
    static std::string stringValueForCrashReport(const CRKReport& report,
                                                 const std::optional<std::string>& crashReporterKey);
    static std::string stringValueForCrashReport(const CRKReport& report,
                                                 const std::optional<std::string>& crashReporterKey,
                                                 const CRKLoadedImages& loadedImages);
    // The application's images in ascending base-address order.
    static std::vector<DKAppImageUUID> arrayOfAppUUIDsForCrashReport(const CRKReport& report);
    static std::optional<std::string> selectorForRegisterWithName(const std::string& name,
                                                                  const CRKReportThreadInfo& thread,
                                                                  const CRKReport& report);
    static std::string dk_archNameFromImageInfo(const CRKReportBinaryImageInfo& image);
    static std::string dk_formatStackFrame(const CRKReportStackFrameInfo& frame, size_t index, const CRKReport& report,
                                           bool lp64);
    // -1, 0 or 1 by base address.
    static int dk_binaryImageSort(const CRKReportBinaryImageInfo& a, const CRKReportBinaryImageInfo& b);
};

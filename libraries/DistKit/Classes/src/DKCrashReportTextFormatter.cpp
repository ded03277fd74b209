/*
 * Turns a parsed crash report into text, or into a list of the app's own images, by passing the
 * work to the CRKCrashText functions. kitOptions builds the options for the calls that take them,
 * so the kit's defaults apply alike to the whole log, single frames and architecture names.
 * Selector lookup uses the images loaded in the running process unless the caller supplies others.
 */
#include "DistKit/DKCrashReportTextFormatter.h"

#include "CrashReporter/CRKCrashText.h"
#include "CrashReporter/CRKReport.h"

namespace {

// Stores the images pointer as it is, so the object behind it must outlive the options. A null
// pointer means no images are given for selector lookup.
CRKCrashTextOptions kitOptions(const std::optional<std::string>& key, const CRKLoadedImages* images) {
    CRKCrashTextOptions options;  // the defaults are the kit's choices
    options.crashReporterKey = key;
    options.selectorImages = images;
    return options;
}

}  // namespace

std::string DKCrashReportTextFormatter::stringValueForCrashReport(const CRKReport& report,
                                                                  const std::optional<std::string>& crashReporterKey) {
    return stringValueForCrashReport(report, crashReporterKey, CRKProcessLoadedImages());
}

std::string DKCrashReportTextFormatter::stringValueForCrashReport(const CRKReport& report,
                                                                  const std::optional<std::string>& crashReporterKey,
                                                                  const CRKLoadedImages& loadedImages) {
    return CRKCrashText(report, kitOptions(crashReporterKey, &loadedImages));
}

std::vector<DKAppImageUUID> DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(const CRKReport& report) {
    const auto options = kitOptions(std::nullopt, nullptr);
    std::vector<DKAppImageUUID> list;
    for (const auto& image : CRKCrashTextSortedImages(report)) {
        // Images that do not belong to the app are left out, so the list can be empty.
        if (!CRKCrashTextIsAppImage(*image, report, options)) continue;
        // The image is the executable only if its name equals the recorded process path. A report
        // without process information or without a path lists its app images all as "framework".
        const bool executable = report.hasProcessInfo() && report.processInfo()->processPath() &&
                                image->imageName() == *report.processInfo()->processPath();
        list.push_back({image->imageUUID().value_or("???"), CRKCrashTextArchName(*image, options),
                        executable ? "app" : "framework"});
    }
    return list;
}

std::optional<std::string> DKCrashReportTextFormatter::selectorForRegisterWithName(const std::string& name,
                                                                                   const CRKReportThreadInfo& thread,
                                                                                   const CRKReport& report) {
    return CRKCrashTextSelector(name, thread, report, CRKProcessLoadedImages());
}

std::string DKCrashReportTextFormatter::dk_archNameFromImageInfo(const CRKReportBinaryImageInfo& image) {
    return CRKCrashTextArchName(image, kitOptions(std::nullopt, nullptr));
}

std::string DKCrashReportTextFormatter::dk_formatStackFrame(const CRKReportStackFrameInfo& frame, size_t index,
                                                            const CRKReport& report, bool lp64) {
    return CRKCrashTextFrameLine(frame, index, report, lp64, kitOptions(std::nullopt, nullptr));
}

int DKCrashReportTextFormatter::dk_binaryImageSort(const CRKReportBinaryImageInfo& a,
                                                   const CRKReportBinaryImageInfo& b) {
    return CRKCrashTextImageOrder(a, b);
}

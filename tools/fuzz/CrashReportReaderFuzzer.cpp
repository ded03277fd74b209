// libFuzzer target of the crash report reader: any bytes either decode into a report, whose
// every part is then read, or give an error of the crash report domain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CrashReporter/CRKReport.h"
#include "Foundation/NSError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::shared_ptr<NSError> error;
    auto report = CRKReport::reportWithBytes(data, size, &error);
    if (!report) {
        if (!error || error->code() != CRKReporterErrorCrashReportInvalid) std::abort();
        return 0;
    }
    // A decoded report has what the reader promises.
    if (!report->systemInfo() || !report->applicationInfo() || !report->signalInfo() || report->threads().empty() ||
        report->images().empty())
        std::abort();
    for (const auto& image : report->images())
        if (image->hasImageUUID() && image->imageUUID()->size() % 2 != 0) std::abort();
    (void)report->imageForAddress(report->signalInfo()->address());
    return 0;
}

// libFuzzer target of the crash reporter: the Mach-O image reader, both symbol searches with the
// Objective-C metadata parse, and the compact unwind reader over an input laid out as an image
// (crk_fuzz::machOImage).
#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKSharedState.h"
#include "CrashReporterFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (crk_nasync_load_shared_state() != CRK_ESUCCESS) crk_fuzz::broken("the shared state cannot be set up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    crk_fuzz::machOImage(data, size);
    return 0;
}

// libFuzzer target of the crash reporter: FDE search (by walk and by search table), CIE and FDE
// parsing, the CFA program and applying its row, over one input (crk_fuzz::callFrames).
#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKSharedState.h"
#include "CrashReporterFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (crk_nasync_load_shared_state() != CRK_ESUCCESS) crk_fuzz::broken("the shared state cannot be set up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    crk_fuzz::callFrames(data, size);
    return 0;
}

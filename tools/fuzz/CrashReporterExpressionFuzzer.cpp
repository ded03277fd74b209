// libFuzzer target of the crash reporter: the DWARF expression evaluator (crk_fuzz::expression).
#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKSharedState.h"
#include "CrashReporterFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (crk_nasync_load_shared_state() != CRK_ESUCCESS) crk_fuzz::broken("the shared state cannot be set up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    crk_fuzz::expression(data, size);
    return 0;
}

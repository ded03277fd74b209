// libFuzzer target of the crash reporter: the ELF image reader, its symbol search and the DWARF
// frame reader over an input laid out as an image (crk_fuzz::elfImage).
#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKSharedState.h"
#include "CrashReporterFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (crk_nasync_load_shared_state() != CRK_ESUCCESS) crk_fuzz::broken("the shared state cannot be set up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    crk_fuzz::elfImage(data, size);
    return 0;
}

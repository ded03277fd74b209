// libFuzzer target of the crash report reader (crk_fuzz::reportReader).
#include <cstddef>
#include <cstdint>

#include "CrashReporterFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    crk_fuzz::reportReader(data, size);
    return 0;
}

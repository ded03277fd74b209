// libFuzzer target of the tag manager's container reading (tk_fuzz::container).
#include <cstddef>
#include <cstdint>

#include "TagContainerFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tk_fuzz::container(data, size);
    return 0;
}

// Makes an async allocator with guard pages and writes one byte past its usable
// memory: "low" just below it, "high" just above it. The guard page ends the
// program with SIGSEGV; reaching the end means it did not.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CrashReporter/CRKAsyncAllocator.h"

int main(int argc, char** argv) {
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (argc < 2) return 2;
    crk_async_allocator* allocator = nullptr;
    if (crk_async_allocator_new(&allocator, 0, CRK_ASYNC_ALLOCATOR_GUARD_LOW | CRK_ASYNC_ALLOCATOR_GUARD_HIGH) !=
        CRK_ESUCCESS)
        return 3;
    auto* usable = reinterpret_cast<volatile uint8_t*>(allocator->usable_address);
    if (std::strcmp(argv[1], "low") == 0)
        usable[-1] = 1;
    else if (std::strcmp(argv[1], "high") == 0)
        usable[allocator->usable_size] = 1;
    else
        return 2;
    std::puts("the write past the usable memory did not fault");
    return 0;
}

// A lock-free bump allocator over one region taken from the kernel ahead of time,
// for code that must allocate while a crash is handled. Making it is not
// async-safe; allocating is, from any number of threads at once. Nothing is
// freed: the region lives until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CrashReporter/CRKAsync.h"

enum : uint32_t {
    CRK_ASYNC_ALLOCATOR_GUARD_LOW = 1 << 0,   // a 16 KiB page without access below the usable memory
    CRK_ASYNC_ALLOCATOR_GUARD_HIGH = 1 << 1,  // and one above it
};
enum : uint32_t {
    CRK_ASYNC_ALLOCATOR_MAY_FAIL = 1 << 0,  // an allocation that may give none when the pool is exhausted
};

// The record at the start of the usable memory (48 bytes).
struct crk_async_allocator {
    uint64_t region_address;  // guard pages included
    uint64_t region_size;
    uint64_t usable_address;  // the record's own address
    uint64_t usable_size;
    uint64_t next_free;  // advanced atomically
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(crk_async_allocator) == 48);

// The usable size is initial_size + 48 rounded up to the page size; printed as "allocated: %lu"
// on standard error. 3 when the kernel refuses the region or a guard page's protection.
crk_error_t crk_async_allocator_new(crk_async_allocator** allocator, size_t initial_size, uint32_t flags);
// A 16-byte-aligned block. An exhausted pool gives none with CRK_ASYNC_ALLOCATOR_MAY_FAIL, and
// otherwise ends the process with a line on standard error (the pool was sized wrongly).
void* crk_async_allocator_alloc(crk_async_allocator* allocator, size_t size, uint32_t flags);

/*
 * Maps one anonymous region and hands out blocks from it by moving a single position forward, so
 * that an allocation takes no lock. The allocator's own record lies at the start of the usable
 * part, between optional guard ranges that allow no access. Threads that allocate at once share
 * next_free, which they advance by compare and swap.
 */
#include "CrashReporter/CRKAsyncAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "CRKInternal.h"

namespace {

constexpr uint64_t kGuardSize = 16 * 1024;
constexpr uint64_t kRecordSize = sizeof(crk_async_allocator);

// multiple must be a power of two, as the mask relies on it: round_up(4100, 4096) is 8195 & ~4095
// = 8192.
constexpr uint64_t round_up(uint64_t value, uint64_t multiple) { return (value + multiple - 1) & ~(multiple - 1); }

}  // namespace

crk_error_t crk_async_allocator_new(crk_async_allocator** allocator, size_t initial_size, uint32_t flags) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // The bound keeps the record, the rounding and the guards from wrapping the 64-bit sums below.
    if (initial_size > UINT64_MAX / 2) return CRK_ENOMEM;
    const uint64_t usable = round_up(initial_size + kRecordSize, page);
    std::fprintf(stderr, "allocated: %lu\n", static_cast<unsigned long>(usable));
    const uint64_t low = (flags & CRK_ASYNC_ALLOCATOR_GUARD_LOW) ? kGuardSize : 0;
    const uint64_t high = (flags & CRK_ASYNC_ALLOCATOR_GUARD_HIGH) ? kGuardSize : 0;
    const uint64_t region_size = usable + low + high;
    void* region = mmap(nullptr, region_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return CRK_ENOMEM;
    auto* base = static_cast<uint8_t*>(region);
    if ((low && mprotect(base, low, PROT_NONE) != 0) ||
        (high && mprotect(base + region_size - high, high, PROT_NONE) != 0)) {
        munmap(region, region_size);
        return CRK_ENOMEM;
    }
    auto* record = reinterpret_cast<crk_async_allocator*>(base + low);
    record->region_address = reinterpret_cast<uint64_t>(region);
    record->region_size = region_size;
    record->usable_address = reinterpret_cast<uint64_t>(record);
    record->usable_size = usable;
    record->next_free = round_up(record->usable_address + kRecordSize, 16);
    record->flags = flags;
    record->reserved = 0;
    *allocator = record;
    return CRK_ESUCCESS;
}

void* crk_async_allocator_alloc(crk_async_allocator* allocator, size_t size, uint32_t flags) {
    std::atomic_ref<uint64_t> next_free(allocator->next_free);
    const uint64_t end = allocator->usable_address + allocator->usable_size;
    uint64_t next = next_free.load(std::memory_order_seq_cst);
    for (;;) {
        // Comparing size with the room left, instead of adding it to next, keeps a huge size from
        // wrapping past the check.
        if (next > end || end - next < size) {
            if (flags & CRK_ASYNC_ALLOCATOR_MAY_FAIL) return nullptr;
            crk_async_fatal("the async allocator's pool is exhausted");
        }
        const uint64_t after = round_up(next + size, 16);
        // A failed swap loads the current position into next, so the room is checked again before
        // the retry.
        if (next_free.compare_exchange_weak(next, after, std::memory_order_seq_cst)) {
            return reinterpret_cast<void*>(next);
        }
    }
}

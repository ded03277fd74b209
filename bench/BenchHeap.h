// Heap counting for the memory benchmarks: replaces the global operator new and
// delete so that, while `bench::heap::counting` is on, every block the C++
// code allocates on any thread is added to the current total (its usable
// size) and the total's peak is kept. Include it in exactly one source of a
// benchmark program. Memory allocated with malloc by C libraries is not seen
// (SQLite keeps its own count: sqlite3_memory_highwater).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench::heap {

inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> now{0}, peak{0};

// Starts counting from zero.
inline void start() {
    now = 0;
    peak = 0;
    counting = true;
}
inline void stop() { counting = false; }

inline void allocated(void* block) {
    if (!counting.load(std::memory_order_relaxed) || !block) return;
    const auto size = static_cast<int64_t>(malloc_usable_size(block));
    const int64_t total = now.fetch_add(size) + size;
    int64_t high = peak.load();
    while (total > high && !peak.compare_exchange_weak(high, total)) {}
}

inline void released(void* block) {
    if (counting.load(std::memory_order_relaxed) && block)
        now.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
}

}  // namespace bench::heap

// The replacements pair malloc with free themselves; g++ cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    bench::heap::allocated(block);
    return block;
}
void operator delete(void* block) noexcept {
    bench::heap::released(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    bench::heap::released(block);
    std::free(block);
}
// The spans of the burst allocator (objects made in bursts).
void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!block) throw std::bad_alloc();
    bench::heap::allocated(block);
    return block;
}
void operator delete(void* block, std::align_val_t) noexcept {
    bench::heap::released(block);
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    bench::heap::released(block);
    std::free(block);
}
#pragma GCC diagnostic pop

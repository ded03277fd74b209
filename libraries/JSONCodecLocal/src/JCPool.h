// Recycling of the decoder's small blocks. A decoded document is thousands of
// small objects made in one go and released in one go; each thread keeps
// bounded lists of free blocks per size class, so that the next document takes
// its blocks from there instead of the general allocator. A block may be given
// back on any thread: it joins that thread's list (or is freed when the list
// is full or the thread is ending).
#pragma once

#include <cstddef>

namespace jc {

// Blocks of up to kPoolMaxBlock bytes come from the pool, larger ones from
// ::operator new. Alignment is that of ::operator new.
constexpr std::size_t kPoolMaxBlock = 1024;

void* poolAllocate(std::size_t bytes);
// bytes must be the size the block was asked for.
void poolFree(void* block, std::size_t bytes) noexcept;

// An allocator on the pool, for std::allocate_shared.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(poolAllocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { poolFree(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};

}  // namespace jc

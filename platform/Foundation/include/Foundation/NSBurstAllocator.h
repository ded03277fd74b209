// Allocation for objects made together and mostly released together: the
// values of a decoded document, the rows of a fetch. NSMakeBurstObject<T>(...)
// is std::make_shared with the object and its reference counts in a block
// taken from the calling thread's current span of kBurstSpanBytes, one block
// after the other in the order the objects are made. A tree made in one go
// thus lies in memory in the order it is walked, and making a block costs a
// few instructions instead of a trip through malloc.
//
// A span goes back when every block made in it has been released, on whatever
// thread (each thread keeps a few empty spans for its next ones); a thread
// settles the releases of the span it released from last when it releases
// from another one or ends. An object that outlives the others of its burst
// keeps its whole span: objects that are kept for long, one here and one
// there, belong on std::make_shared.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

inline constexpr std::size_t kBurstSpanBytes = std::size_t{64} << 10;
// Larger blocks come from ::operator new. Blocks are aligned to 16 bytes.
inline constexpr std::size_t kBurstMaxBlock = 1024;

void* NSBurstAllocate(std::size_t bytes);
// bytes must be the size the block was asked for.
void NSBurstFree(void* block, std::size_t bytes) noexcept;
// Spans taken from the system and not yet given back, in the whole process
// (for tests and diagnostics).
std::size_t NSBurstSpanCount() noexcept;

template <class T>
struct NSBurstAllocator {
    using value_type = T;
    NSBurstAllocator() = default;
    template <class U>
    NSBurstAllocator(const NSBurstAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(NSBurstAllocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { NSBurstFree(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const NSBurstAllocator<U>&) const {
        return true;
    }
};

template <class T, class... Args>
std::shared_ptr<T> NSMakeBurstObject(Args&&... args) {
    return std::allocate_shared<T>(NSBurstAllocator<T>(), std::forward<Args>(args)...);
}

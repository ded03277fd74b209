/*
 * Serves small blocks from per-thread free lists, one list for each 16-byte size class. Blocks
 * come from ::operator new at the full size of their class, so any thread may keep or delete them.
 * The lists need no lock because each thread touches only its own pool, and poolGone takes over
 * once that pool is destroyed.
 */
#include "JCPool.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define JC_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define JC_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define JC_POISON(p, n) ((void)(p), (void)(n))
#define JC_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace jc {
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kPoolMaxBlock / kGranule;
// Bounds of what a thread keeps: blocks per size class and bytes in all.
constexpr uint32_t kMaxBlocksPerClass = 4096;
// With blocks of 1024 bytes this limit is met at 2048 blocks, before the limit per class.
constexpr std::size_t kMaxBytes = std::size_t{2} << 20;

// The link lies in the free block itself; the smallest block, 16 bytes, has room for it.
struct FreeBlock {
    FreeBlock* next;
};

// 1 to 16 bytes give class 0, 17 gives 1 and 1024 gives 63. Zero would wrap around, so callers
// keep it out.
inline std::size_t classOf(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }
inline std::size_t blockSize(std::size_t sizeClass) { return (sizeClass + 1) * kGranule; }

class Pool {
public:
    constexpr Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool();

    void* take(std::size_t sizeClass) {
        FreeBlock* block = heads_[sizeClass];
        if (!block) return ::operator new(blockSize(sizeClass));
        // The link can be read only after the block is unpoisoned; give writes it before
        // poisoning.
        JC_UNPOISON(block, blockSize(sizeClass));
        heads_[sizeClass] = block->next;
        --counts_[sizeClass];
        bytes_ -= blockSize(sizeClass);
        return block;
    }

    void give(void* memory, std::size_t sizeClass) {
        const std::size_t size = blockSize(sizeClass);
        if (counts_[sizeClass] >= kMaxBlocksPerClass || bytes_ + size > kMaxBytes) {
            ::operator delete(memory);
            return;
        }
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = heads_[sizeClass];
        JC_POISON(block, size);
        heads_[sizeClass] = block;
        ++counts_[sizeClass];
        bytes_ += size;
    }

private:
    FreeBlock* heads_[kClasses] = {};
    uint32_t counts_[kClasses] = {};
    std::size_t bytes_ = 0;
};

// Set once the thread's pool is destroyed: blocks released later (by other
// thread-local destructors) go straight back to ::operator delete.
thread_local bool poolGone = false;
// The constexpr constructor lets the pool start from constant data, without code run at thread
// start.
thread_local Pool pool;

Pool::~Pool() {
    // The flag has no destructor, so it can still be read after the pool has gone.
    poolGone = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
        while (FreeBlock* block = heads_[c]) {
            JC_UNPOISON(block, blockSize(c));
            heads_[c] = block->next;
            ::operator delete(block);
        }
        counts_[c] = 0;
    }
    bytes_ = 0;
}

}  // namespace

void* poolAllocate(std::size_t bytes) {
    if (bytes == 0 || bytes > kPoolMaxBlock) return ::operator new(bytes);
    // Always the whole block of the size class: it may end in another thread's list.
    if (poolGone) return ::operator new(blockSize(classOf(bytes)));
    return pool.take(classOf(bytes));
}

// The size chooses the route and the list, so a wrong one would file a block under a class it does
// not fit.
void poolFree(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes == 0 || bytes > kPoolMaxBlock || poolGone) {
        ::operator delete(block);
        return;
    }
    pool.give(block, classOf(bytes));
}

}  // namespace jc

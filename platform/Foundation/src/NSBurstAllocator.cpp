#include "Foundation/NSBurstAllocator.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NS_BURST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NS_BURST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NS_BURST_POISON(p, n) ((void)(p), (void)(n))
#define NS_BURST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kSpanHeader = 64;
constexpr int64_t kOpen = int64_t{1} << 40;
constexpr int kSpareSpans = 4;

std::atomic<std::size_t> spanCount{0};

// The head of a span. While the span is its thread's current one, balance is
// kOpen minus the blocks released; when the thread moves on it subtracts kOpen
// minus the blocks it made, so that balance then counts the blocks not yet
// released, and whoever brings it to 0 gives the span back. Before that,
// balance stays above 0 whatever is released.
//
// A thread counts the blocks it releases from one span in a row on its own and
// subtracts them together when it releases a block of another span (or ends):
// a tree is released in about the order it was made, so that is one atomic
// operation per span rather than per block. While a thread holds such a count,
// the span's balance stays above it, so the span cannot go back under it.
struct alignas(kSpanHeader) Span {
    std::atomic<int64_t> balance{kOpen};
};
static_assert(sizeof(Span) == kSpanHeader);

std::size_t roundUp(std::size_t bytes) { return (bytes + kGranule - 1) & ~(kGranule - 1); }

Span* spanOf(void* block) {
    return reinterpret_cast<Span*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kBurstSpanBytes} - 1));
}

Span* newSpan() {
    void* memory = ::operator new(kBurstSpanBytes, std::align_val_t(kBurstSpanBytes));
    spanCount.fetch_add(1, std::memory_order_relaxed);
    return static_cast<Span*>(memory);
}

void deleteSpan(Span* span) noexcept {
    NS_BURST_UNPOISON(span, kBurstSpanBytes);
    ::operator delete(span, std::align_val_t(kBurstSpanBytes));
    spanCount.fetch_sub(1, std::memory_order_relaxed);
}

void recycle(Span* span) noexcept;

// The calling thread's current span and its spare empty ones.
class Burst {
public:
    constexpr Burst() = default;
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;
    ~Burst();

    void* take(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - next_) < bytes) open();
        char* block = next_;
        next_ += bytes;
        ++made_;
        NS_BURST_UNPOISON(block, bytes);
        return block;
    }

    bool keep(Span* span) {
        if (spares_ == kSpareSpans) return false;
        spare_[spares_++] = span;
        return true;
    }

    void release(Span* span) {
        if (span == releasing_) {
            ++released_;
            return;
        }
        settle();
        releasing_ = span;
        released_ = 1;
    }

    // Subtracts the blocks counted for the span released from last.
    void settle() {
        if (!releasing_) return;
        Span* span = releasing_;
        const int64_t released = released_;
        releasing_ = nullptr;
        released_ = 0;
        if (span->balance.fetch_sub(released, std::memory_order_acq_rel) == released) recycle(span);
    }

private:
    void open() {
        close();
        Span* span = spares_ ? spare_[--spares_] : newSpan();
        new (span) Span();
        NS_BURST_POISON(reinterpret_cast<char*>(span) + kSpanHeader, kBurstSpanBytes - kSpanHeader);
        span_ = span;
        next_ = reinterpret_cast<char*>(span) + kSpanHeader;
        end_ = reinterpret_cast<char*>(span) + kBurstSpanBytes;
        made_ = 0;
    }

    // Makes no more blocks in the current span.
    void close() {
        if (!span_) return;
        Span* span = span_;
        span_ = nullptr;
        next_ = end_ = nullptr;
        const int64_t unmade = kOpen - made_;
        if (span->balance.fetch_sub(unmade, std::memory_order_acq_rel) == unmade) recycle(span);
    }

    Span* span_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    int64_t made_ = 0;
    Span* spare_[kSpareSpans] = {};
    int spares_ = 0;
    Span* releasing_ = nullptr;
    int64_t released_ = 0;
};

// Set once the thread's Burst is destroyed: blocks made later (by other
// thread-local destructors) get a span each, and spans given back later are
// deleted at once.
thread_local bool burstGone = false;
thread_local Burst burst;

Burst::~Burst() {
    settle();
    close();
    burstGone = true;
    while (spares_) deleteSpan(spare_[--spares_]);
}

// Called with a span whose blocks have all been released.
void recycle(Span* span) noexcept {
    span->~Span();
    NS_BURST_POISON(reinterpret_cast<char*>(span) + kSpanHeader, kBurstSpanBytes - kSpanHeader);
    if (burstGone || !burst.keep(span)) deleteSpan(span);
}

}  // namespace

void* NSBurstAllocate(std::size_t bytes) {
    if (bytes == 0 || bytes > kBurstMaxBlock) return ::operator new(bytes);
    if (!burstGone) return burst.take(roundUp(bytes));
    Span* span = newSpan();
    new (span) Span();
    span->balance.store(1, std::memory_order_relaxed);
    return reinterpret_cast<char*>(span) + kSpanHeader;
}

void NSBurstFree(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes == 0 || bytes > kBurstMaxBlock) {
        ::operator delete(block);
        return;
    }
    NS_BURST_POISON(block, roundUp(bytes));
    Span* span = spanOf(block);
    if (!burstGone) {
        burst.release(span);
    } else if (span->balance.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        recycle(span);
    }
}

std::size_t NSBurstSpanCount() noexcept { return spanCount.load(std::memory_order_relaxed); }

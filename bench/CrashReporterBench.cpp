// Unwinding: from a capture point 64 frames deep in a chain of functions without
// frame pointers, the frame cursor with its default readers walks to the bottom of
// the stack; in the same run glibc's backtrace() walks the same chain. A third run
// walks with the linear search of .eh_frame instead of the .eh_frame_hdr table.
// Each reports the time per frame and the heap allocations per walk, counted by the
// malloc of this program.
#include <benchmark/benchmark.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>

#include "CrashReporter/CRKFrameCursor.h"
#include "CrashReporter/CRKImageList.h"
#include "CrashReporter/CRKSharedState.h"

extern "C" {
// glibc's own entry points to its allocator. The replacements below forward to them, because a
// call to malloc from inside malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// Constant-initialised, so it is ready for allocations made before main. It is a plain tally that
// orders no other memory, hence the relaxed increments.
std::atomic<long> allocations{0};

}  // namespace

extern "C" void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
// Frees are not counted: the figure is the number of allocation calls, not of live blocks.
extern "C" void free(void* block) { __libc_free(block); }

namespace {

constexpr int kDepth = 64;

// Builds the list on the first call and keeps it for the life of the process. The cursor
// benchmarks call this before descending, so the building stays out of the timed loop.
crk_async_image_list* images() {
    static crk_async_image_list* list = [] {
        if (crk_nasync_load_shared_state() != CRK_ESUCCESS) std::abort();
        auto* l = new crk_async_image_list;
        crk_nasync_image_list_init(l, crk_task_self());
        crk_nasync_image_list_synchronise(l);
        return l;
    }();
    return list;
}

using Probe = void (*)(benchmark::State&);

// Calls probe at the bottom of depth + 1 nested calls of itself; noinline keeps them real calls.
__attribute__((noinline)) int chain(int depth, Probe probe, benchmark::State& state) {
    if (depth == 0) {
        probe(state);
        return 0;
    }
    int result = chain(depth - 1, probe, state);
    // Work after the recursive call keeps it out of tail position. Without it the compiler could
    // turn the recursion into a loop, leaving few frames to walk.
    asm volatile("" ::: "memory");
    return result + 1;
}

struct WalkContext {
    const plframe_cursor_frame_reader_t* readers;
    size_t count;
    long frames;
};

// Callback run with the captured thread state. Cursor setup and release happen here, so each
// walk's time and allocations include them.
crk_error_t walk(crk_async_thread_state* state, void* context) {
    auto* walk = static_cast<WalkContext*>(context);
    plframe_cursor_t cursor;
    plframe_cursor_init(&cursor, crk_task_self(), state, images());
    long frames = 0;
    // Any result but PLFRAME_ESUCCESS ends the walk and is not counted. The cap of 1024 equals the
    // buffer size in backtraceProbe.
    while (frames < 1024 && plframe_cursor_next_with_readers(&cursor, walk->readers, walk->count) == PLFRAME_ESUCCESS)
        ++frames;
    plframe_cursor_free(&cursor);
    walk->frames = frames;
    return CRK_ESUCCESS;
}

void report(benchmark::State& state, long frames, long allocated) {
    state.counters["frames"] = static_cast<double>(frames);
    // The inverted rate is elapsed time / (frames * iterations): 70 frames over 1000 iterations in
    // 7 ms give 100 ns per frame.
    state.counters["time/frame"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations/walk"] = static_cast<double>(allocated) / state.iterations();
}

template <size_t N>
void cursorProbe(benchmark::State& state, const plframe_cursor_frame_reader_t (&readers)[N]) {
    WalkContext context{readers, N, 0};
    // An untimed walk first, so first-use costs and their allocations fall before the counter is
    // read.
    crk_async_thread_state_current(walk, &context);
    const long before = allocations.load();
    for (auto _ : state) crk_async_thread_state_current(walk, &context);
    report(state, context.frames, allocations.load() - before);
}

void withTable(benchmark::State& state) {
    // Only the first reader differs from withoutTable, so the two benchmarks compare just that
    // one.
    static const plframe_cursor_frame_reader_t readers[] = {plframe_cursor_read_dwarf_unwind,
                                                            plframe_cursor_read_frame_ptr};
    cursorProbe(state, readers);
}

void withoutTable(benchmark::State& state) {
    static const plframe_cursor_frame_reader_t readers[] = {plframe_cursor_read_dwarf_unwind_walk,
                                                            plframe_cursor_read_frame_ptr};
    cursorProbe(state, readers);
}

void backtraceProbe(benchmark::State& state) {
    void* frames[1024];
    int count = backtrace(frames, 1024);  // the first call loads the unwinder
    const long before = allocations.load();
    for (auto _ : state) {
        count = backtrace(frames, 1024);
        benchmark::DoNotOptimize(frames);
    }
    report(state, count, allocations.load() - before);
}

void BM_CursorWalk(benchmark::State& state) {
    images();
    chain(kDepth, withTable, state);
}
void BM_CursorWalkLinearSearch(benchmark::State& state) {
    images();
    chain(kDepth, withoutTable, state);
}
void BM_GlibcBacktrace(benchmark::State& state) { chain(kDepth, backtraceProbe, state); }

}  // namespace

BENCHMARK(BM_CursorWalk);
BENCHMARK(BM_GlibcBacktrace);
BENCHMARK(BM_CursorWalkLinearSearch);

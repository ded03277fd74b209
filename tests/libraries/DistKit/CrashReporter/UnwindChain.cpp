/*
 * Builds call stacks of known shape on which an unwinder can be tried. The functions run a
 * caller's probe at a chosen depth or point and pass its context through, so the probe can examine
 * the frames above it. They are marked noinline to keep those frames separate.
 */
#include "UnwindChain.h"

#include <csetjmp>

extern "C" {

__attribute__((noinline)) int crk_test_chain(int depth, ChainProbe probe, void* context) {
    if (depth == 0) {
        probe(context);
        return 0;
    }
    // The barrier and the addition after the call keep it from becoming a tail call or a loop.
    // Depth 3 gives four frames and returns 3.
    int result = crk_test_chain(depth - 1, probe, context);
    asm volatile("" ::: "memory");
    return result + 1;
}

[[noreturn]] __attribute__((noinline)) static void crk_test_noreturn(std::jmp_buf* resume, ChainProbe probe,
                                                                     void* context) {
    probe(context);
    std::longjmp(*resume, 1);
}

// Nothing follows the call, so its return address may lie past the end of this function. Control
// leaves through longjmp, so resume must come from a setjmp whose function is still active.
__attribute__((noinline)) void crk_test_ends_in_noreturn(std::jmp_buf* resume, ChainProbe probe, void* context) {
    crk_test_noreturn(resume, probe, context);
}

namespace {

struct Guard {
    volatile int* counter;
    ~Guard() { *counter = *counter + 1; }
};

__attribute__((noinline)) int ten(long a, long b, long c, long d, long e, long f, long g, long h, ChainProbe probe,
                                  void* context) {
    probe(context);
    return static_cast<int>(a + b + c + d + e + f + g + h);
}

}  // namespace

__attribute__((noinline)) int crk_test_pushes_arguments(ChainProbe probe, void* context) {
    volatile int counter = 0;
    // The destructor gives this frame cleanup work after the call. Of the ten arguments, x86-64
    // passes six in registers and four on the stack.
    Guard guard{&counter};
    return ten(1, 2, 3, 4, 5, 6, 7, 8, probe, context);
}

__attribute__((noinline)) void crk_test_clobber_callee_saved(ChainProbe probe, void* context) {
#if defined(__x86_64__)
    // Listing the registers as clobbered makes the compiler save the caller's values in this
    // frame, where an unwinder must find them.
    asm volatile("movq $1, %%rbx\n\tmovq $2, %%r12\n\tmovq $3, %%r13\n\tmovq $4, %%r14\n\tmovq $5, %%r15" ::
                     : "rbx", "r12", "r13", "r14", "r15");
#elif defined(__aarch64__)
    asm volatile(
        "mov x19, #1\n\tmov x20, #2\n\tmov x21, #3\n\tmov x22, #4\n\tmov x23, #5\n\tmov x24, #6\n\t"
        "mov x25, #7\n\tmov x26, #8\n\tmov x27, #9\n\tmov x28, #10" ::
            : "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28");
#endif
    probe(context);
    asm volatile("" ::: "memory");
}
}

// Built without UndefinedBehaviorSanitizer's division check, so that a division by zero reaches
// the processor and ends in SIGFPE.
#include "CrashPoints.h"

#include <cstdlib>

extern "C" {

__attribute__((noinline, noclone)) void writeByte(volatile char* address) {
    asm volatile(
        ".globl crash_point_write\n"
        "crash_point_write:\n\t"
        "movb $1, (%0)" ::"r"(address)
        : "memory");
}

__attribute__((noinline, noclone)) int divideBy(int dividend, int divisor) {
    int quotient;
    asm volatile(
        "movl %1, %%eax\n\t"
        "cltd\n"
        ".globl crash_point_divide\n"
        "crash_point_divide:\n\t"
        "idivl %2\n\t"
        "movl %%eax, %0"
        : "=r"(quotient)
        : "r"(dividend), "r"(divisor)
        : "eax", "edx");
    return quotient;
}

__attribute__((noinline, noclone)) void trapHere() {
    asm volatile(
        ".globl crash_point_trap\n"
        "crash_point_trap:\n\t"
        "ud2");
}

// Cold and never inlined: the compiler ends it with the call to abort(), without an epilogue, and
// lays the next function of this file out right behind it (the child checks that at run time).
__attribute__((noinline, cold)) void abortAtTheEnd() { abort(); }
__attribute__((noinline, cold)) int functionAfterTheAbort(int value) { return value / 2; }

__attribute__((noinline)) void callThrough(void (*target)()) {
    target();
    // Something after the call, so that it is no jump.
    asm volatile("" ::: "memory");
}

}  // extern "C"

// A listed function with its size, and behind it, inside the same symbol-less stretch of text, a
// function that only a local label and its call frame information know.
asm(R"(
    .text
    .globl listedBeforeUnlisted
    .type listedBeforeUnlisted, @function
listedBeforeUnlisted:
    ret
    .size listedBeforeUnlisted, .-listedBeforeUnlisted
.Lunlisted_write_byte:
    .cfi_startproc
    movb $1, (%rdi)
    ret
    .cfi_endproc
    .section .data.rel.ro,"aw"
    .balign 8
    .globl unlistedWriteByte
    .type unlistedWriteByte, @object
    .size unlistedWriteByte, 8
unlistedWriteByte:
    .quad .Lunlisted_write_byte
    .text
)");

// A leaf with call frame information of its own, which overwrites the frame pointer chain.
asm(R"(
    .text
    .globl writeWithGarbageFramePointer
    .type writeWithGarbageFramePointer, @function
writeWithGarbageFramePointer:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movabsq $0x00000000deadbee0, %rbp
    .globl crash_point_garbage_fp
crash_point_garbage_fp:
    movb $1, (%rdi)
    popq %rbp
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size writeWithGarbageFramePointer, .-writeWithGarbageFramePointer
)");

namespace {
// Called through a pointer the compiler cannot see through, so that the recursion stays one.
int (*volatile again)(int) = recurseForever;
}  // namespace

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    return again(depth + 1) + pad[0];
}

// Built without UndefinedBehaviorSanitizer's division check, so that a division by zero reaches
// the processor and ends in SIGFPE.
#include "CrashPoints.h"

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

}  // extern "C"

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

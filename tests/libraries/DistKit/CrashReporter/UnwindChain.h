// Functions the unwinding tests walk through (UnwindChain.cpp, built without frame
// pointers, so that only call frame information can walk them).
#pragma once

#include <csetjmp>

extern "C" {

using ChainProbe = void (*)(void* context);

// Calls itself depth times, then the probe; a chain of depth + 1 frames of one function.
int crk_test_chain(int depth, ChainProbe probe, void* context);

// Ends with a call to a function that does not return (it leaves by longjmp to the buffer).
void crk_test_ends_in_noreturn(std::jmp_buf* resume, ChainProbe probe, void* context);

// Calls a function with ten arguments, the last ones pushed on the stack, while an object with
// a destructor is alive (so the compiler records the pushed size in its call frame information).
int crk_test_pushes_arguments(ChainProbe probe, void* context);

// Clobbers the callee-saved registers (after saving them), then calls the probe.
void crk_test_clobber_callee_saved(ChainProbe probe, void* context);
}

// The instructions the crash child faults on, each behind a global label so
// that the child can tell its parent the exact program counter to expect.
#pragma once

extern "C" {
// The store of writeByte, the division of divideBy, the trap of trapHere and the store of
// writeWithGarbageFramePointer.
extern char crash_point_write[];
extern char crash_point_divide[];
extern char crash_point_trap[];
extern char crash_point_garbage_fp[];

void writeByte(volatile char* address);
int divideBy(int dividend, int divisor);
void trapHere();
// Overwrites the frame pointer with garbage, then stores a byte at the address.
void writeWithGarbageFramePointer(volatile char* address);
}

// Calls itself until the stack runs out.
int recurseForever(int depth);

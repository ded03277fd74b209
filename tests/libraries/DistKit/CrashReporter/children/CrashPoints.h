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

// Ends in abort(): its last instruction is that call, so its return address is the first byte of
// functionAfterTheAbort, which the layout puts right after it.
void abortAtTheEnd();
int functionAfterTheAbort(int value);

// A function that the symbol tables do not list, laid out right after the listed (and sized)
// listedBeforeUnlisted: it stores a byte at the address, its first instruction.
extern void (*const unlistedWriteByte)(volatile char* address);
void listedBeforeUnlisted();

// Calls the function at the address (null or unmapped) from a frame of its own.
void callThrough(void (*target)());
}

// Calls itself until the stack runs out.
int recurseForever(int depth);

// Suspending other threads of the own process. A thread cannot be stopped and
// read from outside, so it is parked: a real-time signal (SIGRTMIN + 4, installed
// by crk_nasync_load_shared_state with SA_RESTART, so that a parked thread in a
// blocking call does not come back with EINTR) makes it save its registers in a
// slot of a fixed table and wait on a futex until it is resumed. Async-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "CrashReporter/CRKAsync.h"

// The signal that parks a thread.
int crk_async_thread_park_signal();

// Parks the thread and waits until it has saved its registers, up to a fixed deadline. 0; 5 for
// the calling thread or a thread that is suspended already; 6 when the thread does not park in
// time (its signal blocked, exiting, or the table full).
crk_error_t crk_async_thread_suspend(pid_t thread);
// Parks every listed thread at once: each is sent the signal first, then all are awaited under one
// deadline of 2 s in all. stopped[i] tells whether threads[i] parked; the calling thread, a thread
// suspended already and the threads past the table's 256 slots do not. The number parked.
uint32_t crk_async_thread_suspend_all(const pid_t* threads, uint32_t count, bool* stopped);
// Lets a parked thread go on and waits until it has left its slot. 0; 8 when it is not parked.
crk_error_t crk_async_thread_resume(pid_t thread);

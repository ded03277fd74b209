// The parking signal's handler and table (CRKThreadSuspend.cpp).
#pragma once

#include "CrashReporter/CRKAsync.h"
#include "CrashReporter/CRKThreadState.h"

// Installs the parking signal's handler. Not async-safe.
crk_error_t crk_nasync_park_install();
// The saved registers of a parked thread; false when it is not parked.
bool crk_async_park_copy_state(pid_t thread, crk_async_thread_state* state);

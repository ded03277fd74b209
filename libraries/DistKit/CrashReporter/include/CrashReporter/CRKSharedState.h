// The crash reporter's shared state of the process, set up once before any
// crash by an explicit call from the program's main (never by a static
// initialiser): the page size, the path of the running executable, the pipe that
// copies task memory where process_vm_readv is refused, and the signal handler
// that parks threads so that their registers can be read (CRKThreadSuspend.h).
// Calling any crash-time operation before it is a programming error that ends
// the process.
#pragma once

#include "CrashReporter/CRKAsync.h"

// Sets the shared state up; later calls return the first call's result. Not async-safe.
crk_error_t crk_nasync_load_shared_state();
// The executable's path (from /proc/self/exe) as read at set-up.
const char* crk_nasync_executable_path();

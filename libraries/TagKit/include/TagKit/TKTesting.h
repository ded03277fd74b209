// For tests only, never called by the app: puts the tag manager's process-wide state back as a
// fresh process has it, so that the tests of one program can share a process.
#pragma once

// The shared manager forgotten, preview mode and the click-referrer cache cleared, the dispatcher
// forgotten (below), the background writes of property lists and container files done, the ids
// that "_img" tags fired in this process forgotten (the file of a home keeps its own), and the
// default logger installed again. The tracker underneath keeps its own reset (ATKResetForTesting).
void TKResetForTesting();

// Forgets the shared dispatcher: its first-dispatch delay and timer stopped, its requests under
// way cancelled and reported, its store closed (the file stays). The next TKDispatcher::instance()
// makes a new one, with a full rate limiter. "TKThread" itself stays, idle.
void TKDispatcherResetForTesting();

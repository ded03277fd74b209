// For tests only, never called by the app: puts the tracker's process-wide state back as a fresh
// process has it, so that the tests of one program can share a process.
#pragma once

// Forgets the shared facade (its trackers, options and dispatcher: periodic sending and any request
// under way stopped, the work queued on "ATKThread" run, the hit store closed, its files left where
// they are), the uncaught-exception reporter (taken out if installed, its saved handler forgotten and
// ready to report again), the usage codes, the dry-run switch, the client-id source, the parameters
// read from the main bundle and the logger (the default one again). The next ATK::sharedInstance()
// makes a new facade. "ATKThread" itself stays, idle.
void ATKResetForTesting();

// The parts of the above that live in their own sources.
void ATKExceptionHandlerResetForTesting();
// The main bundle's parameters (name, version, id) read again at the next use, no client-id source.
void ATKTrackerModelResetForTesting();
void ATKUsageTrackerResetForTesting();

// The optional reporter of uncaught exceptions: one fatal exception hit
// through the default tracker, then the handler that was installed before.
#pragma once

#include "Foundation/NSException.h"

// Installs the reporter unless it is installed, saving the current handler.
void ATKInstallUncaughtExceptionHandler();
// Puts the saved handler back when the reporter is installed.
void ATKUninstallUncaughtExceptionHandler();
// The reporter. The first exception is sent ("&exf" = "1", the description
// of at most 150 characters) and dispatched, the current thread's run loop
// runs for 5 seconds of the run-loop clock so that the request can go out,
// then the saved handler is called. A later exception only logs "Bailing".
void ATKUncaughtExceptionHandler(NSException* exception);

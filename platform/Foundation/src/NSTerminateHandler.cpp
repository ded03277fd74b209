// The terminate handler: an exception that nobody caught on the main thread (one
// that escapes main or a callout of the main run loop) ends in std::terminate,
// never in the catch blocks that NSThread and the dispatch workers have. This
// handler sends it the same way, so that the uncaught-exception handler sees it.
#include <cstdlib>
#include <exception>
#include <mutex>

#include "NSConcurrencyInternal.h"

namespace {

[[noreturn]] void terminateForUncaughtException() {
    if (std::current_exception()) NSTerminateForUncaughtException();
    std::abort();
}

}  // namespace

void NSInstallTerminateHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { std::set_terminate(terminateForUncaughtException); });
}

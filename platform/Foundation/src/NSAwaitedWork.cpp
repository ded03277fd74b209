/*
 * Keeps a process-wide atomic count that threads can raise, lower and read without a lock.
 */
#include "Foundation/NSAwaitedWork.h"

#include <atomic>

namespace {
std::atomic<long> awaitedWork{0};
}  // namespace

void NSAwaitedWorkBegin() { awaitedWork.fetch_add(1); }

void NSAwaitedWorkEnd() { awaitedWork.fetch_sub(1); }

long NSAwaitedWorkCount() { return awaitedWork.load(); }

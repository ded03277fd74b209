// "ATKThread": the worker thread on which all storage and network work of the
// analytics tracker runs, living on its run loop for the rest of the process.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSThread.h"

// Created and started at the first call, once per process.
std::shared_ptr<NSThread> ATKWorkerThread();

// True on "ATKThread".
bool ATKIsOnWorkerThread();

// Runs block on "ATKThread": at once when already there, else posted, and
// when wait is true the caller blocks until it has run.
void ATKPerformOnWorkerThread(std::function<void()> block, bool wait);

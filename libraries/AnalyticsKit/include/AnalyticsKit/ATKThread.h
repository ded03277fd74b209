// "ATKThread": the worker thread on which all storage and network work of the
// analytics tracker runs, living on its run loop for the rest of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSThread.h"

// A started thread of that name that lives on its run loop for good, running
// posted work one item at a time, in order (also the tag dispatcher's "TKThread").
std::shared_ptr<NSThread> ATKStartRunLoopThread(const std::string& name);

// Created and started at the first call, once per process.
std::shared_ptr<NSThread> ATKWorkerThread();

// True on "ATKThread".
bool ATKIsOnWorkerThread();

// Runs block on "ATKThread": at once when already there, else posted, and
// when wait is true the caller blocks until it has run.
void ATKPerformOnWorkerThread(std::function<void()> block, bool wait);

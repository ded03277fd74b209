/*
 * An operation whose end a test can control. In the InBackground mode start() launches a worker
 * that waits at the gate and then finishes; otherwise the operation stays executing until finish()
 * is called. One cancelled before it starts finishes at once.
 */
#include "TestSupport/TestOperation.h"

void Gate::open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    condition_.notify_all();
}

void Gate::pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return open_; });
}

TestOperation::~TestOperation() {
    // The last reference may go on the worker thread itself, as it finishes.
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else
        worker_.join();
}

void TestOperation::start() {
    if (isCancelled()) {
        finish();
        return;
    }
    willChangeValueForKey("isExecuting");
    executing_ = true;
    didChangeValueForKey("isExecuting");
    // The captured shared pointer keeps the operation alive until the worker is through with
    // finish().
    if (finishing_ == Finishing::InBackground)
        worker_ = std::thread([self = std::static_pointer_cast<TestOperation>(NSObject::self())] {
            self->gate.pass();
            self->finish();
        });
}

void TestOperation::finish() {
    // Both changes are announced before either flag moves and closed after both have, so no
    // observer sees it finished yet still executing.
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
}

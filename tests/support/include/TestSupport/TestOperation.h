// A gate for threads, and a concurrent operation that keeps its own state as a
// network request does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Foundation/NSOperation.h"

// A gate that threads wait at until the test opens it.
class Gate {
public:
    void open();
    void pass();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

// A concurrent operation: start() makes it executing (or finishes it at once
// when it was cancelled), and it finishes when finish() is called. Made with
// Finishing::InBackground, start() also starts a thread of its own that passes
// the gate and then finishes the operation, so its work goes on after start()
// returns.
class TestOperation : public NSOperation {
public:
    enum class Finishing { WhenAsked, InBackground };
    explicit TestOperation(Finishing finishing = Finishing::WhenAsked) : finishing_(finishing) {}
    ~TestOperation() override;

    Gate gate;

    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void start() override;
    // Announces the end of executing and the finish, nested.
    void finish();

private:
    const Finishing finishing_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::thread worker_;
};

// Waiting on the main thread for the app's callbacks: the test's thread runs
// the main run loop until the callback has arrived, under a wall-clock
// watchdog that turns a hang into a failure (never a sleep).
#pragma once

#include <memory>
#include <string>

#include "DataObjects/ORBBaseObject.h"

// What a service callback received.
struct ServiceOutcome {
    bool success = false;
    std::shared_ptr<ORBBaseObject> result;
    // The result's status code, 0 without a result.
    int32_t statusCode() const;
};

// A service callback that records its first call (and counts later ones, which are faults).
class AwaitCallBack {
public:
    AwaitCallBack();
    // The callback to hand to the code under test.
    ORBServiceCallBack callBack() const;
    bool arrived() const;
    int calls() const;
    // Runs the main run loop until the callback arrived, then its outcome.
    ServiceOutcome wait(const std::string& what = "the service callback") const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Runs the main run loop until done() holds (under the watchdog).
void runMainLoopUntil(const std::function<bool()>& done, const std::string& what);

/*
 * Lets a test wait for an asynchronous service callback by running the current run loop until the
 * first result has been recorded.
 */
#include "AppTestSupport/AwaitCallBack.h"

#include <gtest/gtest.h>

#include "TestSupport/Watchdog.h"

int32_t ServiceOutcome::statusCode() const { return result ? result->statusCode() : 0; }

struct AwaitCallBack::State {
    int calls = 0;
    ServiceOutcome outcome;
};

AwaitCallBack::AwaitCallBack() : state_(std::make_shared<State>()) {}

ORBServiceCallBack AwaitCallBack::callBack() const {
    // The lambda shares ownership of the state, so a late callback still has somewhere to write
    // after this object is gone.
    return [state = state_](bool success, const std::shared_ptr<ORBBaseObject>& result) {
        // Later calls raise the count but leave the first outcome in place.
        if (state->calls++ == 0) state->outcome = {success, result};
    };
}

bool AwaitCallBack::arrived() const { return state_->calls > 0; }

int AwaitCallBack::calls() const { return state_->calls; }

ServiceOutcome AwaitCallBack::wait(const std::string& what) const {
    runMainLoopUntil([state = state_] { return state->calls > 0; }, what);
    return state_->outcome;
}

void runMainLoopUntil(const std::function<bool()>& done, const std::string& what) { runCurrentLoopUntil(done, what); }

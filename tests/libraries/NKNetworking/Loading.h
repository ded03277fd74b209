// Helpers of the HTTP library's tests: requests for the test server, running
// the main run loop until an operation is done, and a recorder of the
// operations' start and finish notifications.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKNetworking/NKURLConnectionOperation.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Watchdog.h"

inline std::shared_ptr<NSMutableURLRequest> requestFor(const std::string& url) {
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
}

// Runs the main run loop until the operation has finished, its finish notice has gone out, and the
// main queue has handled what its completion put there.
// The finish is made on the network thread: its notice wakes the main run loop. That thread stores the
// finished state (telling the state's observers) before it posts the notice, so the state can be seen
// while the notice is still to come: a block performed on the network thread afterwards runs only once
// that finish, notice included, is over.
inline void runUntilFinished(const std::shared_ptr<NKURLConnectionOperation>& operation) {
    auto center = NSNotificationCenter::defaultCenter();
    auto token = center->addObserverForName(NKNetworkingOperationDidFinishNotification, operation, nullptr,
                                            [](const auto&) { dispatch_async(dispatch_get_main_queue(), [] {}); });
    runCurrentLoopUntil([&] { return operation->isFinished(); }, "the operation " + operation->description()->text());
    auto passed = std::make_shared<std::atomic<bool>>(false);
    performOnThread(
        NKURLConnectionOperation::networkRequestThread(),
        [passed] {
            passed->store(true);
            dispatch_async(dispatch_get_main_queue(), [] {});
        },
        false);
    runCurrentLoopUntil([&] { return passed->load(); }, "a turn of the network thread after the finish");
    center->removeObserver(token);
    drainMainRunLoop();
}

// Records "start" and "finish" for each notification about one operation.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const std::shared_ptr<NSObject>& operation) {
        auto center = NSNotificationCenter::defaultCenter();
        for (const auto& [name, line] : {std::pair{NKNetworkingOperationDidStartNotification, "start"},
                                         std::pair{NKNetworkingOperationDidFinishNotification, "finish"}}) {
            std::string text = line;
            tokens_.push_back(center->addObserverForName(name, operation, nullptr, [this, text](const auto&) {
                std::lock_guard<std::mutex> guard(mutex_);
                lines_.push_back(text);
            }));
        }
    }
    ~NotificationRecorder() {
        for (const auto& token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<id> tokens_;
};

// Before any test: one GET and one POST through a test server of its own
// (Loading.cpp).
// The server library (Debian's, not instrumented) makes some of its state on
// first use; made here, before the servers of the tests start their threads,
// ThreadSanitizer sees it made before those threads read it, instead of
// reporting a race between two of their workers.
class TestServerWarmUp : public ::testing::Environment {
public:
    void SetUp() override;
};

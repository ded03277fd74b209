// The transport: one request per connection against the recording collector,
// and the reachability checker with its replaceable platform operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATKReachabilityChecker.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "AnalyticsKit/ATKURLConnection.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "RecordingATKLogger.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

// What the completion handler saw. load() shares one instance with the handler through a shared
// pointer, so a late or repeated call still writes to living memory, and then returns a copy.
struct Outcome {
    bool called = false;
    // Counted separately from the flag, so a completion that runs twice is noticed.
    int calls = 0;
    bool onMainThread = false;
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSData> data;
    std::shared_ptr<NSError> error;
};

// Runs the connection against a local collector over TLS. load() does the whole round trip, so a
// test just sets up the collector's answer and then examines the outcome.
class ATKURLConnectionTest : public ::testing::Test {
protected:
    ATKURLConnectionTest() : trusted_("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()) {}
    // Dry run is a static switch. Resetting it here, where it runs after a failed test too, keeps
    // later tests from silently sending nothing.
    void TearDown() override { ATKURLConnection::setDryRun(false); }

    // Sends a GET with one hit and waits for the completion on the main queue.
    Outcome load(const std::string& base, std::shared_ptr<ATKURLConnection>* keep = nullptr,
                 const std::function<void(const std::shared_ptr<ATKURLConnection>&)>& meanwhile = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        auto request = builder_.requestGetUrl(NSStr(base + "collect"), NSStr("v=1&t=event&cd=a%20b"));
        auto connection = ATKURLConnection::connectionWithRequest(
            request, NSOperationQueue::mainQueue(),
            [outcome](const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                      const std::shared_ptr<NSError>& error) {
                outcome->called = true;
                ++outcome->calls;
                outcome->onMainThread = NSThread::isMainThread();
                outcome->response = response;
                outcome->data = data;
                outcome->error = error;
            });
        if (keep) {
            *keep = connection;
        }
        // Called after the connection is made and before the loop runs, so a test can act on a
        // request that is still open.
        if (meanwhile) {
            meanwhile(connection);
        }
        runCurrentLoopUntil([&] { return outcome->called; }, "the connection's completion");
        // Gives a second completion, should one be queued, the chance to run and show up in calls
        // before the outcome is copied.
        drainMainRunLoop();
        return *outcome;
    }
    static long statusOf(const Outcome& outcome) {
        auto http = as<NSHTTPURLResponse>(outcome.response);
        // Minus one is no HTTP status, so a missing response shows up as a failed comparison
        // instead of a null access.
        return http ? http->statusCode() : -1;
    }

    // Declared before the collector, so the test certificate authority is in the environment
    // before the collector starts and is removed after it is gone.
    ScopedEnvironment trusted_;
    AnalyticsCollector collector_;
    ATKRequestBuilder builder_;
};

TEST_F(ATKURLConnectionTest, AnyHttpStatusIsAResponseAndTheQueryArrivesAsBuilt) {
    for (int status : {200, 204, 404, 500}) {
        SCOPED_TRACE(status);
        // The body is left empty for 204 because HTTP allows no content with that status.
        collector_.answer(TestAnswer().withStatus(status).withBody(status == 204 ? "" : "body"));
        auto outcome = load(collector_.secureBaseURL());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(statusOf(outcome), status);
        // A 404 or 500 is a delivered response, not an error; errors are kept for requests that
        // got no answer.
        EXPECT_EQ(outcome.error, nullptr);
    }
    auto requests = collector_.secureRequests();
    ASSERT_EQ(requests.size(), 4u);
    // The escaped space arrives as %20, neither decoded nor escaped a second time on the way.
    EXPECT_EQ(requests[0].query, "v=1&t=event&cd=a%20b");
    EXPECT_EQ(requests[0].request.header("User-Agent"), builder_.userAgent()->text());
}

TEST_F(ATKURLConnectionTest, RedirectsAreFollowed) {
    // The target's answer is set up first, so it is ready when the redirect leads the client
    // there.
    collector_.secureServer().answer("/moved", TestAnswer());
    collector_.answer(TestAnswer().withStatus(302).withRedirect(collector_.secureServer().url("/moved")));
    auto outcome = load(collector_.secureBaseURL());
    EXPECT_EQ(statusOf(outcome), 200);
    // The response reports the final address, not the one first requested.
    EXPECT_EQ(outcome.response->URL()->path()->text(), "/moved");
}

TEST_F(ATKURLConnectionTest, FailuresComeWithoutResponse) {
    // A port nobody listens on: the plain server, stopped.
    const std::string closed = collector_.plainBaseURL();
    collector_.plainServer().stop();
    auto refused = load(closed);
    EXPECT_EQ(refused.response, nullptr);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), NSURLErrorDomain);

    // The held answer keeps the request open. Waiting for its arrival before cancelling makes sure
    // that a request in flight is cancelled, not one that has yet to leave.
    collector_.answer(TestAnswer().withHold());
    auto cancelled = load(collector_.secureBaseURL(), nullptr, [&](const std::shared_ptr<ATKURLConnection>& c) {
        collector_.secureServer().waitForRequest(1);
        c->cancel();
    });
    // A cancelled connection still completes, exactly once, but with neither response nor error.
    // That is how a caller tells it from the refused connection above, which brings an error.
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.response, nullptr);
    EXPECT_EQ(cancelled.error, nullptr);
    // Lets go of the held answer before the collector is destroyed.
    collector_.secureServer().release("/collect");
}

TEST_F(ATKURLConnectionTest, DryRunSendsNothingAndAnswers200) {
    ATKURLConnection::setDryRun(true);
    auto outcome = load(collector_.secureBaseURL());
    EXPECT_EQ(statusOf(outcome), 200);
    // The made-up response has no URL, and its data is an empty object rather than null, so code
    // that reads the length works unchanged. The request count below shows that nothing reached
    // the server.
    EXPECT_EQ(outcome.response->URL(), nullptr);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->length(), 0u);
    EXPECT_EQ(collector_.secureServer().requestCount(), 0u);
}

TEST(ATKReachabilityChecker, StatusForFlags) {
    const SCNetworkReachabilityFlags reachable = kSCNetworkReachabilityFlagsReachable;
    const SCNetworkReachabilityFlags required = kSCNetworkReachabilityFlagsConnectionRequired;
    struct Case {
        SCNetworkReachabilityFlags flags;
        ATKReachabilityStatus status;
    };
    // Reachable alone is enough. A required connection cancels that, unless it can be opened on
    // traffic or on demand, and a needed user intervention cancels the on-demand case again. The
    // mobile flag just changes which reachable status is given.
    for (const Case& c : {
             Case{0, kATKReachabilityNotReachable},
             Case{required, kATKReachabilityNotReachable},
             Case{reachable, kATKReachabilityReachable},
             Case{reachable | kSCNetworkReachabilityFlagsIsDirect, kATKReachabilityReachable},
             Case{reachable | kSCNetworkReachabilityFlagsIsWWAN, kATKReachabilityReachableViaWWAN},
             Case{reachable | required, kATKReachabilityNotReachable},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnTraffic, kATKReachabilityReachable},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnDemand, kATKReachabilityReachable},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnDemand |
                      kSCNetworkReachabilityFlagsInterventionRequired,
                  kATKReachabilityNotReachable},
         }) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ATKReachabilityChecker::statusForFlags(c.flags), c.status);
    }
}

class RecordingReachabilityDelegate : public ATKReachabilityDelegate {
public:
    void reachabilityStatusChanged(const std::shared_ptr<ATKReachabilityChecker>&,
                                   ATKReachabilityStatus status) override {
        statuses.push_back(status);
    }
    // Kept as plain integers so that the list can be compared with literal numbers.
    std::vector<int> statuses;
};

TEST(ATKReachabilityChecker, TellsTheDelegateOfChangedStatusOnly) {
    ScopedRecordingLogger logger;
    auto delegate = std::make_shared<RecordingReachabilityDelegate>();
    // An empty host gives no checker; the error line it logs is looked for near the end of the
    // test.
    EXPECT_EQ(ATKReachabilityChecker::checkerWithDelegate(delegate, NSStr("")), nullptr);
    auto checker = ATKReachabilityChecker::checkerWithDelegate(delegate, NSStr("127.0.0.1"));
    ASSERT_TRUE(checker);
    SCNetworkReachabilityCallBack callback;
    std::vector<std::string> calls;
    // A reference to the checker's own table of operations. They are replaced before start(),
    // which makes its calls through them.
    auto& api = checker->reachabilityApi();
    api.create = [&](const std::string& host) {
        calls.push_back("create " + host);
        // The target itself is still created by the platform call; the replacement just notes the
        // host.
        return SCNetworkReachabilityCreateWithName(host);
    };
    api.setCallback = [&](const SCNetworkReachabilityRef&, SCNetworkReachabilityCallBack cb,
                          const SCNetworkReachabilityContext*) {
        // The same operation installs and removes the callback; an empty one means removal. The
        // copy kept here lets the test deliver flag changes itself, without any change in the
        // network.
        calls.push_back(cb ? "set" : "clear");
        callback = cb;
        return true;
    };
    api.schedule = [&](const SCNetworkReachabilityRef&, const std::shared_ptr<NSRunLoop>& loop,
                       const std::string& mode) {
        calls.push_back(std::string("schedule ") + (loop == NSRunLoop::mainRunLoop() ? "main " : "other ") + mode);
        return true;
    };
    api.unschedule = [&](const SCNetworkReachabilityRef&, const std::shared_ptr<NSRunLoop>&, const std::string&) {
        calls.push_back("unschedule");
        return true;
    };
    api.release = [&](SCNetworkReachabilityRef& target) {
        calls.push_back("release");
        // The target comes by reference, so this empties the checker's own handle.
        target.reset();
    };
    ASSERT_TRUE(checker->start());
    EXPECT_TRUE(checker->isActive());
    ASSERT_TRUE(callback);
    const SCNetworkReachabilityFlags reachable = kSCNetworkReachabilityFlagsReachable;
    // Five updates lead to three reports. The first two both mean reachable (2), the two zeros
    // both mean not reachable (1), and the last is mobile (3). A report is made when the status
    // differs from the previous one, even if the flags themselves changed.
    for (SCNetworkReachabilityFlags flags : {reachable, reachable | kSCNetworkReachabilityFlagsIsDirect, 0u, 0u,
                                             reachable | kSCNetworkReachabilityFlagsIsWWAN}) {
        // The target and the context are passed as null, so the checker's callback has to find its
        // way back to the checker without them.
        callback(nullptr, flags, nullptr);
    }
    EXPECT_EQ(delegate->statuses, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(checker->reachabilityStatus(), kATKReachabilityReachableViaWWAN);
    checker->stop();
    EXPECT_FALSE(checker->isActive());
    // Stopping forgets the last status instead of keeping a stale one.
    EXPECT_EQ(checker->reachabilityStatus(), kATKReachabilityUnknown);
    // Stopping undoes starting in reverse order: off the run loop, then the callback, then the
    // target.
    EXPECT_EQ(calls, (std::vector<std::string>{"create 127.0.0.1", "set", "schedule main kCFRunLoopCommonModes",
                                               "unschedule", "clear", "release"}));
    auto texts = logger->texts();
    EXPECT_THAT(texts, ::testing::Contains("error|Invalid host specified."));
    // The flags are logged as six hexadecimal digits; the reachable flag alone has the value 2.
    EXPECT_THAT(texts, ::testing::Contains("info|Reachability flags update: 0X000002"));

    // A schedule that fails leaves nothing behind.
    calls.clear();
    api.schedule = [&](const SCNetworkReachabilityRef&, const std::shared_ptr<NSRunLoop>&, const std::string&) {
        calls.push_back("schedule");
        return false;
    };
    // The same checker is started again after a stop, this time with a schedule that is refused.
    EXPECT_FALSE(checker->start());
    EXPECT_FALSE(checker->isActive());
    // There is no unschedule, because scheduling did not succeed, but the callback and the target
    // that were already set up are still undone.
    EXPECT_EQ(calls, (std::vector<std::string>{"create 127.0.0.1", "set", "schedule", "clear", "release"}));
}

}  // namespace

// The tag hit dispatcher against a loopback server, on the manual clock: the
// throttle, delivery and retry window, reachability, the timer's life, the
// wrapper URL, and requests that cannot be made or whose hit goes away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Foundation/NSDate.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLError.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKDispatcher.h"
#include "TagKit/TKValueEscapeUtil.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/IdleTimeOut.h"
#include "TestSupport/Watchdog.h"

#include "TKLineRecorder.h"

namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

constexpr double kNow = 1700000000.0;

// A queued hit as read on "TKThread".
struct QueuedHit {
    std::string url;
    bool failedBefore;
};

class TKDispatcherTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kNow));
        std::filesystem::create_directories(home() + "/Library");
        // Paths that a test does not script are delivered.
        server_.setFallback([](const TestRequest&) { return TestAnswer(); });
        TKLog::setLogger(logger_);
        dispatcher_ = TKDispatcher::instance();
        dispatcher_->setLogger(logger_);
        // Timed dispatch off unless a test turns it on: dispatches come when asked.
        dispatcher_->setDispatchInterval(0);
        settle();
        settle();
    }
    void TearDown() override {
        SCNetworkSetOfflineForTesting(false);
        server_.stop();
        settle();
        dispatcher_->store()->close();
        TemporaryHomeTest::TearDown();
    }
    // Waits for the work posted to "TKThread" so far.
    static void settle() {
        TKDispatchUtil::background([] {}, true);
    }
    // Lets virtual time pass on "TKThread", where the timers are.
    void advance(double seconds) {
        performOnThread(
            TKDispatchUtil::thread(), [&] { clock_.advance(seconds); }, true);
    }
    // Moves the date only (no timer is due): the age of stored failures.
    void passDays(double seconds) {
        performOnThread(
            TKDispatchUtil::thread(), [&] { clock_.setDate(NSDate::dateWithTimeIntervalSinceNow(seconds)); }, true);
    }
    // The completion owns what it fills: it may run after this returns (the
    // store drops or delays it when the test's store goes away).
    std::vector<QueuedHit> queued() {
        auto out = std::make_shared<std::vector<QueuedHit>>();
        dispatcher_->store()->fetchHitsWithLimit(0, [out](const std::shared_ptr<NSArray>& hits) {
            const auto list = hits ? hits : NSArray::array();
            for (const id& element : *list) {
                auto hit = as<TKHit>(element);
                out->push_back({hit->dispatchURL()->text(), hit->dispatchTime() != nullptr});
            }
        });
        settle();
        return *out;
    }
    std::size_t operations() {
        std::size_t count = 0;
        TKDispatchUtil::background([&] { count = dispatcher_->operationCount(); }, true);
        return count;
    }
    double timerInterval() {
        double interval = -1;
        TKDispatchUtil::background([&] { interval = dispatcher_->timerInterval(); }, true);
        return interval;
    }
    // Polls state that network answers change (real I/O on the loopback server).
    static void eventually(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting for " << what;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // One dispatch, waited for until its requests have all reported.
    void dispatchAndWait() {
        dispatcher_->dispatch();
        settle();
        eventually([&] { return operations() == 0; }, "the dispatch's requests");
        settle();
    }
    bool logged(const std::string& line) const {
        auto lines = logger_->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Watchdog watchdog_{"TKDispatcherTest"};
    NSManualClock clock_;
    TestServer server_;
    // Lines come from "TKThread" and the test's thread.
    std::shared_ptr<TKLineRecorder> logger_ = std::make_shared<TKLineRecorder>();
    std::shared_ptr<TKDispatcher> dispatcher_;
};

TEST_F(TKDispatcherTest, ABurstOf61QueuesSixtyAndWarnsThenOneMorePassesTwoSecondsLater) {
    for (int i = 0; i < 61; ++i) {
        dispatcher_->sendHitToUrl(NSStr(server_.url("/hit?n=" + std::to_string(i))));
    }
    settle();
    EXPECT_EQ(queued().size(), 60u);
    auto warnings = logger_->lines();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "warning|Excessive tracking detected and throttled."), 1);
    EXPECT_TRUE(logged("verbose|Dispatch url: " + server_.url("/hit?n=0")));

    advance(2);
    dispatcher_->sendHitToUrl(NSStr(server_.url("/hit?n=61")));
    dispatcher_->sendHitToUrl(NSStr(server_.url("/hit?n=62")));
    settle();
    auto hits = queued();
    ASSERT_EQ(hits.size(), 61u);
    EXPECT_EQ(hits.back().url, server_.url("/hit?n=61"));
}

TEST_F(TKDispatcherTest, TheBucketRefillsAtItsRateUpToItsSize) {
    struct Case {
        double maxTokens;
        double secondsPerToken;
        int passingAtOnce;
        int passingAfterTenSeconds;
    };
    for (const Case& c : {Case{60, 2, 60, 5}, Case{3, 2, 3, 3}, Case{60, 0, 0, 0}, Case{60, -1, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.maxTokens) + " per " + std::to_string(c.secondsPerToken));
        auto limiter = TKRateLimiter::rateLimiterWithMaxTokens(c.maxTokens, c.secondsPerToken);
        auto passing = [&] {
            int count = 0;
            while (count < 100 && limiter->tokenAvailable()) {
                ++count;
            }
            return count;
        };
        EXPECT_EQ(passing(), c.passingAtOnce);
        clock_.setDate(NSDate::dateWithTimeIntervalSinceNow(10));
        EXPECT_EQ(passing(), c.passingAfterTenSeconds);
    }
}

TEST_F(TKDispatcherTest, EachHitIsOneGetAndItsStatusDecidesItsFate) {
    struct Case {
        const char* path;
        int status;
        bool delivered;
    };
    const Case cases[] = {{"/ok", 200, true}, {"/empty", 204, true}, {"/missing", 404, false}, {"/broken", 500, false}};
    for (const Case& c : cases) {
        server_.answer(c.path, TestAnswer().withStatus(c.status));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server_.clearRequests();
        // The query goes out byte for byte as stored.
        const std::string url = server_.url(std::string(c.path) + "?a=%2F&b=x+y&c=%C3%BC");
        dispatcher_->sendHitToUrl(NSStr(url));
        settle();
        dispatchAndWait();
        // Hits that failed before go out again first.
        std::optional<TestRequest> request;
        for (const TestRequest& received : server_.requests()) {
            if (received.path == c.path) {
                request = received;
            }
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, "GET");
        EXPECT_EQ(request->target, std::string(c.path) + "?a=%2F&b=x+y&c=%C3%BC");
        EXPECT_THAT(request->header("User-Agent"), StartsWith("TagKit/3.07 ("));
        EXPECT_TRUE(request->body.empty());
        bool queuedNow = false;
        bool stamped = false;
        for (const QueuedHit& hit : queued()) {
            if (hit.url == url) {
                queuedNow = true;
                stamped = hit.failedBefore;
            }
        }
        EXPECT_EQ(queuedNow, !c.delivered);
        EXPECT_EQ(stamped, !c.delivered);
        EXPECT_TRUE(logged((c.delivered ? "verbose|Successfully sent hit: " : "verbose|Failed to send hit: ") + url));
    }
}

TEST_F(TKDispatcherTest, URLsThatCannotBeLoadedFailAsStatusZeroAndTheQueueGoesOn) {
    // A closed port: a server that is gone.
    std::string closed;
    {
        TestServer gone;
        closed = gone.url("/gone");
    }
    for (const std::string& url :
         {std::string("not a url"), std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd"), closed}) {
        SCOPED_TRACE(url);
        long status = -1;
        std::atomic<bool> done{false};
        auto parsed = NSURL::URLWithString(url);
        auto operation = dispatcher_->network()->sendURL(parsed, [&](const std::shared_ptr<TKNetOperation>& finished) {
            status = finished->statusCode();
            done.store(true);
        });
        eventually([&] { return done.load(); }, "the completion");
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(operation->isFinished());
    }
    // Queued as hits, they fail (their retry window starts) and the next dispatch runs.
    dispatcher_->sendHitToUrl(NSStr("not a url"));
    dispatcher_->sendHitToUrl(NSStr("ftp://127.0.0.1/x"));
    dispatcher_->sendHitToUrl(NSStr(server_.url("/after")));
    settle();
    dispatchAndWait();
    auto hits = queued();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(hits[0].failedBefore);
    EXPECT_TRUE(hits[1].failedBefore);
    EXPECT_EQ(server_.requestCount(), 1u);
}

// Every way a request goes wrong ends its operation exactly once, with the
// status the delivery check judges: a status that came before the failure
// counts (the server has the hit), no headers count as 0. The URL loading's
// idle time-out runs on real time (and bounds the connection's set-up too), so
// these requests get one that is short, yet long enough for a loaded machine.
TEST_F(TKDispatcherTest, EveryWayARequestGoesWrongEndsItsOperationOnce) {
    const std::string body(4096, 'b');
    struct Case {
        const char* path;
        TestAnswer answer;
        long status;
        long errorCode;  // 0: no error
        bool cancel;     // cancelled once the server has the request
    };
    const Case cases[] = {
        {"/reset", TestAnswer().withBody(body).withResetAfter(16), 200, NSURLErrorNetworkConnectionLost, false},
        {"/stalled-body", TestAnswer().withBody(body).withStallAfter(16), 200, NSURLErrorTimedOut, false},
        {"/stalled", TestAnswer().withHold(), 0, NSURLErrorTimedOut, false},
        {"/loop", TestAnswer().withRedirect(server_.url("/loop")), 0, NSURLErrorHTTPTooManyRedirects, false},
        {"/cancelled", TestAnswer().withHold(), 0, 0, true},
    };
    auto queue = std::make_shared<NSOperationQueue>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server_.answer(c.path, c.answer);
        server_.clearRequests();
        auto request = TKNetworking::requestWithURL(NSURL::URLWithString(server_.url(c.path)))->mutableCopy();
        request->setTimeoutInterval(3);
        std::atomic<int> calls{0};
        long status = -1;
        long errorCode = 0;
        auto operation =
            TKNetOperation::operationWithRequest(request, [&](const std::shared_ptr<TKNetOperation>& done) {
                status = done->statusCode();
                errorCode = done->error() ? done->error()->code() : 0;
                calls.fetch_add(1);
            });
        queue->addOperation(operation);
        ASSERT_TRUE(server_.waitForRequest(1));
        if (c.cancel) {
            operation->cancel();
        }
        if (c.errorCode == NSURLErrorTimedOut) {
            // The idle time-out passes on the manual clock once the server has sent what it sends.
            if (c.answer.stallAfter != TestAnswer::kNever) {
                ASSERT_TRUE(server_.waitUntilStalled(c.path));
            }
            EXPECT_TRUE(letIdleTimeOutPass(
                3, [&](double seconds) { advance(seconds); }, [&] { return calls.load() > 0; }));
        }
        eventually([&] { return calls.load() > 0; }, "the completion");
        server_.release(c.path);
        settle();
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(operation->isCancelled(), c.cancel);
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST_F(TKDispatcherTest, AHugeURLTheServerRefusesIsAFailedHit) {
    server_.answer("/huge", TestAnswer().withStatus(414));
    const std::string url = server_.url("/huge?v=" + std::string(16384, 'x'));
    dispatcher_->sendHitToUrl(NSStr(url));
    settle();
    dispatchAndWait();
    // The server refuses a request line this long (or answers the scripted 414):
    // either way the hit failed, and the dispatch is over.
    auto hits = queued();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].failedBefore);
}

TEST_F(TKDispatcherTest, AFailedHitIsRetriedForFourHoursAfterItsFirstFailure) {
    server_.answer("/fail", TestAnswer().withStatus(404));
    const std::string url = server_.url("/fail");
    dispatcher_->sendHitToUrl(NSStr(url));
    settle();
    dispatchAndWait();
    ASSERT_EQ(queued().size(), 1u);

    passDays(3 * 3600);
    dispatchAndWait();
    EXPECT_EQ(server_.requestCount(), 2u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_FALSE(logged("verbose|Successfully sent hit: " + url));

    // The window counts from the first failure, not the last: 4 h and 1 s.
    passDays(3600 + 1);
    dispatchAndWait();
    EXPECT_EQ(server_.requestCount(), 3u);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(logged("verbose|Successfully sent hit: " + url));
}

TEST_F(TKDispatcherTest, WhileUnreachableNothingIsSentAndNoRetryWindowStarts) {
    server_.answer("/held", TestAnswer().withStatus(404).withHold());
    dispatcher_->sendHitToUrl(NSStr(server_.url("/held")));
    settle();
    dispatcher_->dispatch();
    ASSERT_TRUE(server_.waitForRequest(1));

    // The network goes away while the request is under way; reports come on the main run loop.
    SCNetworkSetOfflineForTesting(true);
    runCurrentLoopUntil([&] { return !dispatcher_->network()->isReachable(); }, "the unreachable report");
    server_.release("/held");
    eventually([&] { return operations() == 0; }, "the held request");
    auto hits = queued();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].failedBefore);

    dispatcher_->setDispatchInterval(120);
    settle();
    settle();
    EXPECT_EQ(timerInterval(), 0);
    dispatchAndWait();
    EXPECT_EQ(server_.requestCount(), 1u);

    // Back online, the timer starts with its full period.
    server_.answer("/held", TestAnswer().withStatus(200));
    SCNetworkSetOfflineForTesting(false);
    runCurrentLoopUntil([&] { return dispatcher_->network()->isReachable(); }, "the reachable report");
    eventually([&] { return timerInterval() == 120; }, "the timer");
    advance(119);
    EXPECT_EQ(server_.requestCount(), 1u);
    advance(1);
    ASSERT_TRUE(server_.waitForRequest(2));
}

TEST_F(TKDispatcherTest, TheTimerRunsExactlyWhileHitsWaitAndAnIntervalIsSet) {
    dispatcher_->sendHitToUrl(NSStr(server_.url("/first")));
    settle();
    dispatcher_->setDispatchInterval(120);
    eventually([&] { return timerInterval() == 120; }, "the timer");
    dispatcher_->setDispatchInterval(0);
    eventually([&] { return timerInterval() == 0; }, "the timer to stop");
    advance(240);
    EXPECT_EQ(server_.requestCount(), 0u);

    dispatcher_->setDispatchInterval(30);
    eventually([&] { return timerInterval() == 30; }, "the timer");
    advance(30);
    ASSERT_TRUE(server_.waitForRequest(1));
    // Delivered: the queue is empty and the timer stops.
    eventually([&] { return queued().empty() && timerInterval() == 0; }, "the timer to stop when the queue empties");

    dispatcher_->sendHitToUrl(NSStr(server_.url("/second")));
    eventually([&] { return timerInterval() == 30; }, "the timer to restart with the next hit");
    advance(30);
    auto request = server_.waitForRequest(2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/second");
}

TEST_F(TKDispatcherTest, TheWrapperCarriesTheHitURLEncodedOnlyWhenBothPartsAreSet) {
    const std::string hit = "http://t.example/a b?x=1&y=2";
    dispatcher_->setWrapperUrl(NSStr(server_.url("/wrap")));
    dispatcher_->sendHitToUrl(NSStr(hit));
    dispatcher_->setWrapperQueryParameter(NSStr("u"));
    dispatcher_->sendHitToUrl(NSStr(hit));
    settle();
    auto hits = queued();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].url, hit);
    EXPECT_EQ(hits[1].url, server_.url("/wrap") + "?u=http%3A%2F%2Ft.example%2Fa%20b%3Fx%3D1%26y%3D2");
    EXPECT_EQ(hits[1].url, server_.url("/wrap") + "?u=" + TKValueEscapeUtil::urlEncode(NSStr(hit))->text());
}

TEST_F(TKDispatcherTest, AHitPurgedWhileItsRequestIsUnderWayEndsQuietly) {
    server_.answer("/held", TestAnswer().withStatus(500).withHold());
    dispatcher_->sendHitToUrl(NSStr(server_.url("/held")));
    settle();
    dispatcher_->dispatch();
    ASSERT_TRUE(server_.waitForRequest(1));
    // The count limit removes the held hit when the next one is saved.
    dispatcher_->store()->setMaxHitCount(1);
    dispatcher_->sendHitToUrl(NSStr(server_.url("/next")));
    settle();
    auto hits = queued();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].url, server_.url("/next"));

    server_.release("/held");
    eventually([&] { return operations() == 0; }, "the held request");
    EXPECT_FALSE(logged("verbose|Failed to send hit: " + server_.url("/held")));
    dispatchAndWait();
    auto request = server_.waitForRequest(2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/next");
    EXPECT_TRUE(queued().empty());
}

TEST(TKNetReachability, StatusForFlags) {
    struct Case {
        SCNetworkReachabilityFlags flags;
        int status;
    };
    constexpr auto reachable = kSCNetworkReachabilityFlagsReachable;
    constexpr auto required = kSCNetworkReachabilityFlagsConnectionRequired;
    for (const Case& c : {
             Case{0, 1},
             Case{kSCNetworkReachabilityFlagsIsWWAN, 1},
             Case{reachable, 2},
             Case{reachable | kSCNetworkReachabilityFlagsIsWWAN, 3},
             Case{reachable | required, 1},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnTraffic, 2},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnDemand |
                      kSCNetworkReachabilityFlagsIsWWAN,
                  3},
             Case{reachable | required | kSCNetworkReachabilityFlagsConnectionOnTraffic |
                      kSCNetworkReachabilityFlagsInterventionRequired,
                  1},
             Case{reachable | kSCNetworkReachabilityFlagsInterventionRequired, 2},
         }) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(TKNetReachability::statusForFlags(c.flags), c.status);
    }
}

TEST(TKNetReachability, ReportsOnlyChangesAndStartsOnce) {
    auto watcher = std::make_shared<TKNetReachability>(NSStr("127.0.0.1"));
    std::vector<int> reports;
    watcher->setStatusChange([&](int status) { reports.push_back(status); });
    for (int status : {2, 2, 1, 1, 3}) {
        watcher->setReachabilityStatus(status);
    }
    EXPECT_EQ(reports, (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(watcher->start());
    EXPECT_FALSE(watcher->start());
    watcher->stop();
    EXPECT_FALSE(std::make_shared<TKNetReachability>(NSStr(""))->start());
}

}  // namespace

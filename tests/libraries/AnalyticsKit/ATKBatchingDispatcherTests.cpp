// The batching dispatcher against the recording collector, on the manual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATKBatchingDispatcher.h"
#include "AnalyticsKit/ATKCompressionUtil.h"
#include "AnalyticsKit/ATKThread.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "RecordingATKLogger.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"
#include "TestSupport/IdleTimeOut.h"
#include "TestSupport/Watchdog.h"

namespace {

// The manual clock starts here, so ages and timer steps are exact and do not depend on the
// machine's time.
constexpr double kNow = 1700000000.0;
constexpr char kClientId[] = "35009a79-1a05-49d7-b876-2b884d0f825b";

// Builds hit parameters from literals. The values become NSString objects, and a repeated key
// keeps its last value.
std::shared_ptr<NSDictionary> pairs(std::initializer_list<std::pair<const char*, std::string>> entries) {
    auto map = NSMutableDictionary::dictionary();
    for (const auto& [key, value] : entries) {
        map->setObjectForKey(NSStr(value), key);
    }
    return map;
}

// Gives each test a temporary home, a manual clock, a recording collector and a dispatcher over a
// fresh store. Real network traffic runs against the collector, while timers move only when a test
// calls advance(). Most checks therefore follow one pattern: queue, settle() so that the worker
// thread has caught up, then advance or dispatch, then wait for the request or for the store's
// count.
class ATKDispatcherTest : public TemporaryHomeTest {
protected:
    ATKDispatcherTest() : trusted_("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()) {}
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        // The date is set before the store and the dispatcher are made, so that neither starts out
        // on another time.
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kNow));
        store_ = ATKDataStore::dataStore();
        dispatcher_ = ATKBatchingDispatcher::dispatcherWithDataStore(store_);
        // Both endpoints are set because a hit with "useSecure" of "0" goes to the plain one and
        // the others here go to the secure one.
        dispatcher_->setHttpsURL(NSStr(collector_.secureBaseURL() + "collect"));
        dispatcher_->setHttpURL(NSStr(collector_.plainBaseURL() + "collect"));
    }
    void TearDown() override {
        // The dispatcher stops before its store is closed. The drain in between lets work already
        // posted to the main loop finish while the store is still open.
        dispatcher_->tearDown();
        drainMainRunLoop();
        store_->close();
        TemporaryHomeTest::TearDown();
    }
    // Waits for the work posted to "ATKThread" so far.
    static void settle() {
        // The block is empty on purpose: waiting for it to finish means the blocks queued ahead of
        // it have run.
        ATKPerformOnWorkerThread([] {}, true);
    }
    // Lets virtual time pass on "ATKThread", where the timers are.
    void advance(double seconds) {
        // The call waits for the block, which keeps the captured reference to `seconds` valid
        // while it is used.
        performOnThread(
            ATKWorkerThread(), [&] { clock_.advance(seconds); }, true);
    }
    long stored() { return store_->hitCount(nullptr); }
    void waitUntilStored(long count) {
        // Waits for exactly this count by running the loop, since hits are deleted asynchronously
        // after an answer. A count that jumps past the value would not end the wait.
        runCurrentLoopUntil([&] { return stored() == count; }, "the store to hold " + std::to_string(count));
    }
    // A stored hit of the given age whose wire text is exactly `length` bytes.
    std::shared_ptr<NSDictionary> hitOfLength(double age, std::size_t length, const char* session = "other") {
        // Builds the same hit with a chosen amount of padding. An 'x' needs no escaping, so each
        // one adds exactly one byte to the wire text.
        auto make = [&](std::size_t pad) {
            return NSDictionary::dictionaryWithPairs(
                {{NSStr("timestamp"), NSDate::dateWithTimeIntervalSince1970(kNow - age)},
                 {NSStr("parameters"), pairs({{"&sc", session}, {"&cd", std::string(pad, 'x')}})}});
        };
        // One character of padding, so that "cd" is written with its "=".
        const std::size_t base = dispatcher_->requestBuilder()->parametersForHit(make(1))->length() - 1;
        // The first hit measures the fixed part. If the text with one 'x' is 60 bytes, the base is
        // 59, and a length of 140 takes 81 characters. The length must not be smaller than the
        // base, because the unsigned difference would wrap.
        return make(length - base);
    }

    // Declared ahead of the collector and the dispatcher, so the certificate setting is in place
    // before either is constructed.
    ScopedEnvironment trusted_;
    NSManualClock clock_;
    AnalyticsCollector collector_;
    std::shared_ptr<ATKDataStore> store_;
    std::shared_ptr<ATKBatchingDispatcher> dispatcher_;
};

// Follows one event from the queue through the store and the timer to the collector, then checks
// that the answer empties the store and is logged.
TEST_F(ATKDispatcherTest, WithTheAppSettingsOneEventLeavesAsOneGetWithinTwentySeconds) {
    ScopedRecordingLogger logger;
    logger->setLogLevel(kATKLogLevelInfo);
    dispatcher_->setDispatchInterval(20);
    dispatcher_->queueDispatch(pairs({{"&t", "event"},
                                      {"&ec", "Application"},
                                      {"&ea", "Started"},
                                      {"&cid", kClientId},
                                      {"&z", "42"},
                                      {"gaVersionChecker", "3.07"}}));
    settle();
    // The event waits in the store until the interval has passed.
    EXPECT_EQ(stored(), 1);
    advance(20);
    auto request = collector_.waitForSecureRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->request.method, "GET");
    ASSERT_EQ(request->hits.size(), 1u);
    const AnalyticsPairs& hit = request->hits[0];
    // Six entries went in. "gaVersionChecker" is not sent, which leaves five, and the dispatcher
    // adds "ht" and "qt", which makes seven.
    ASSERT_EQ(hit.size(), 7u);
    // The order of the first four pairs is left open, so they are compared as a set. The positions
    // of "ht", "qt" and "z" after them are fixed.
    EXPECT_EQ((std::set<std::pair<std::string, std::string>>(hit.begin(), hit.begin() + 4)),
              (std::set<std::pair<std::string, std::string>>{
                  {"t", "event"}, {"ec", "Application"}, {"ea", "Started"}, {"cid", kClientId}}));
    EXPECT_EQ(hit[4].first, "ht");
    EXPECT_EQ(hit[5].first, "qt");
    EXPECT_EQ(hit[6], (std::pair<std::string, std::string>{"z", "42"}));
    waitUntilStored(0);
    // The log line need not be there yet when the store becomes empty, so it is waited for
    // separately.
    runCurrentLoopUntil(
        [&] {
            auto texts = logger->texts();
            return std::find(texts.begin(), texts.end(), "info|Hit(s) dispatched: HTTP status 200") != texts.end();
        },
        "the dispatch log line");
    EXPECT_EQ(collector_.secureServer().requestCount(), 1u);
}

// With an interval of 0 and no call to dispatch(), kept hits pile up in the store, so the growing
// count shows whether each one was dropped.
TEST_F(ATKDispatcherTest, SamplingByTheHashOfTheClientId) {
    dispatcher_->setDispatchInterval(0);
    struct Case {
        const char* rate;
        bool kept;
    };
    long expected = 0;
    // gaHash of the client id mod 10000 is 9748.
    for (const Case& c : {Case{"97.48", false}, Case{"97.49", true}, Case{"0", false}, Case{"100", true},
                          Case{"abc", true}, Case{"50%", true}}) {
        SCOPED_TRACE(c.rate);
        // A rate is compared in hundredths of a percent: "97.48" gives 9748, which the hash of
        // 9748 is not below, so the hit is dropped, while "97.49" gives 9749 and keeps it. "abc"
        // and "50%" are not numbers and sample nothing out; read as 50, the second would have
        // dropped this client.
        dispatcher_->queueDispatch(pairs({{"&t", "event"}, {"&cid", kClientId}, {"&sf", c.rate}}));
        settle();
        expected += c.kept ? 1 : 0;
        EXPECT_EQ(stored(), expected);
    }
}

// Stores a known row of hits for each case and asks the dispatcher how many it would take for its
// next batch. Nothing is sent.
TEST_F(ATKDispatcherTest, BatchStrategiesPickTheirBatchLengths) {
    dispatcher_->setDispatchInterval(0);
    // Ages with gaps of 1 s and 5 s (the later 5 s gap before the fifth hit).
    const double ages[] = {90, 89, 84, 83, 78, 77, 76, 75};
    struct Case {
        const char* name;
        unsigned strategy;
        unsigned maxBodySize;
        std::vector<std::size_t> lengths;
        // Pairs of a hit's index and its session mark; hits not listed get "other".
        std::vector<std::pair<std::size_t, const char*>> sessions;
        std::size_t expected;
    };
    // Eight hits of 140 bytes make 1120 in all. Under a limit of 1000, seven fit with 980, and
    // under 500, three fit with 420 while a fourth would make 560.
    const std::vector<std::size_t> eight(8, 140);
    // The equal 5 s gaps follow the second and the fourth hit, and the later one wins, giving 4. A
    // "start" mark at index 5 ends the batch before that hit, giving 5, while an "end" mark at
    // index 2 is included, giving 3. Without a mark the size limit decides, giving 7. A limit of 0
    // does not hold the batch back, and an unknown strategy sends single hits, as no batching
    // does.
    const Case cases[] = {
        {"none", kATKBatchingNone, 1000, eight, {}, 1},
        {"all fit", kATKBatchingBySize, 0, eight, {}, 8},
        {"by size", kATKBatchingBySize, 1000, eight, {}, 7},
        {"by time gap", kATKBatchingByTimeGap, 1000, eight, {}, 4},
        {"halves", kATKBatchingHalves, 1000, eight, {}, 3},
        {"halves over twice the limit", kATKBatchingHalves, 500, eight, {}, 3},
        {"halves, first pair over half", kATKBatchingHalves, 1000, {600, 600, 100}, {}, 1},
        {"halve count", kATKBatchingHalveCount, 1000, eight, {}, 4},
        {"session start", kATKBatchingSessionSplit, 1000, eight, {{5, "start"}}, 5},
        {"session end", kATKBatchingSessionSplit, 1000, eight, {{2, "end"}}, 3},
        {"no session mark", kATKBatchingSessionSplit, 1000, eight, {}, 7},
        {"unknown", 9, 1000, eight, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hits of the previous case would otherwise be older neighbours and change the batch.
        ASSERT_TRUE(store_->deleteAllHits(nullptr));
        ASSERT_TRUE(store_->save(nullptr));
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            const char* session = "other";
            for (const auto& [index, mark] : c.sessions) {
                if (index == i) {
                    session = mark;
                }
            }
            store_->addHit(hitOfLength(ages[i], c.lengths[i], session));
        }
        ASSERT_TRUE(store_->save(nullptr));
        dispatcher_->batchingStrategy = c.strategy;
        dispatcher_->maxBodySize = c.maxBodySize;
        std::size_t length = 0;
        // The batch is chosen on the worker thread, as in a real dispatch. Waiting for it means
        // `length` is set before it is checked.
        ATKPerformOnWorkerThread(
            [&] {
                auto batch = dispatcher_->hitsForDispatch();
                // No case expects 999, so a missing batch fails the check and cannot be confused
                // with an empty one.
                length = batch ? (*batch)->count() : 999;
            },
            true);
        EXPECT_EQ(length, c.expected);
    }
}

// Covers both sides of the GET limit, 1999 and 2000 bytes, and shows that a compressed hit is
// posted even when its 300 bytes would fit a GET.
TEST_F(ATKDispatcherTest, GetBelowTwoThousandBytesElsePostAndCompressedBodiesInflateExactly) {
    dispatcher_->setDispatchInterval(0);
    struct Case {
        std::size_t length;
        unsigned compression;
        const char* method;
        const char* encoding;
    };
    // The collector keeps its requests from case to case, so each case waits for the next number.
    std::size_t number = 0;
    for (const Case& c :
         {Case{1999, kATKCompressionNone, "GET", ""}, Case{2000, kATKCompressionNone, "POST", ""},
          Case{300, kATKCompressionGzip, "POST", "gzip"}, Case{300, kATKCompressionDeflate, "POST", "deflate"}}) {
        SCOPED_TRACE(c.length);
        dispatcher_->compressionStrategy = c.compression;
        auto hit = hitOfLength(10, c.length);
        const std::string wire = dispatcher_->requestBuilder()->parametersForHit(hit)->text();
        // Checks the padding first, because the 1999 and 2000 cases mean nothing if the length is
        // off by one.
        ASSERT_EQ(wire.size(), c.length);
        // The stored map may come back in another order: compare the pairs.
        auto sorted = [](AnalyticsPairs pairs) {
            std::sort(pairs.begin(), pairs.end());
            return pairs;
        };
        store_->addHit(hit);
        ASSERT_TRUE(store_->save(nullptr));
        // The hit was put straight into the store, past queueDispatch(), so the dispatcher has to
        // be told that there is something to send.
        dispatcher_->setHasHits(true);
        dispatcher_->dispatch();
        auto request = collector_.waitForSecureRequest(++number);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->request.method, c.method);
        EXPECT_EQ(request->request.header("Content-Encoding"), c.encoding);
        if (std::string(c.method) == "GET") {
            EXPECT_EQ(sorted(decodeAnalyticsForm(request->query)), sorted(decodeAnalyticsForm(wire)));
        } else {
            // Content-Length counts the bytes on the wire, that is, the compressed ones, while the
            // inflated body has to match the original text. For the uncompressed POST both are the
            // same size.
            EXPECT_EQ(request->request.header("Content-Length"), std::to_string(request->request.body.size()));
            EXPECT_EQ(request->request.inflatedBody.size(), wire.size());
            EXPECT_EQ(sorted(decodeAnalyticsForm(request->request.inflatedBody)), sorted(decodeAnalyticsForm(wire)));
        }
        // The hit must be gone before the next case, or the next request could carry it again.
        waitUntilStored(0);
    }
}

// One dispatch has to get past the oversized hit by itself: it is dropped with an error, and the
// small one follows without a second call.
TEST_F(ATKDispatcherTest, AHitOverTheSizeLimitIsDeletedUnsentAndTheNextGoesOut) {
    ScopedRecordingLogger logger;
    dispatcher_->setDispatchInterval(0);
    // A 1 MiB label: its wire text is far over the 8192 bytes of one hit.
    dispatcher_->queueDispatch(pairs({{"&t", "event"}, {"&el", std::string(1 << 20, 'l')}}));
    dispatcher_->queueDispatch(pairs({{"&t", "event"}, {"&el", "small"}}));
    dispatcher_->dispatch();
    auto request = collector_.waitForSecureRequest(1);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->hits.size(), 1u);
    EXPECT_EQ(analyticsValue(request->hits[0], "el"), "small");
    waitUntilStored(0);
    // The oversized hit must not have caused a request of its own.
    EXPECT_EQ(collector_.secureServer().requestCount(), 1u);
    EXPECT_THAT(logger->texts(), ::testing::Contains("error|Failed to generate request for hit(s)."));
}

// An HTTP error still counts as delivery, so the hit is deleted. A connection that fails gives no
// answer, so the hit stays for a later try.
TEST_F(ATKDispatcherTest, ErrorStatusesDeleteHitsAndAFailedConnectionKeepsThem) {
    dispatcher_->setDispatchInterval(0);
    collector_.answer(TestAnswer().withStatus(500));
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    dispatcher_->dispatch();
    ASSERT_TRUE(collector_.waitForSecureRequest(1));
    waitUntilStored(0);

    // With its server stopped, the secure endpoint no longer takes connections, and the next
    // dispatch ends in an error.
    collector_.secureServer().stop();
    ScopedRecordingLogger logger;
    logger->setLogLevel(kATKLogLevelInfo);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    dispatcher_->dispatch();
    runCurrentLoopUntil(
        [&] {
            for (const std::string& text : logger->texts()) {
                // Searching backwards from position 0 tests for a prefix. The error text after it
                // is left open.
                if (text.rfind("info|Dispatch error: ", 0) == 0) {
                    return true;
                }
            }
            return false;
        },
        "the failed dispatch");
    // Lets the worker finish handling the failure, so that a count of 1 means the hit was kept and
    // not merely that its deletion is still to come.
    settle();
    EXPECT_EQ(stored(), 1);
}

// Any HTTP answer deletes the batch, also one whose body is cut off or never
// ends after the headers; without an answer (no headers before the time-out,
// a redirect loop) the hits stay for the next tick. The idle time-out of the
// URL loading passes on the manual clock, but the connection's set-up is bounded
// by the same time-out in real time, so the hits go to the plain endpoint (a TLS
// handshake under a loaded sanitizer build can take seconds).
TEST_F(ATKDispatcherTest, AnyAnswerDeletesTheHitsAndNoAnswerKeepsThem) {
    dispatcher_->setDispatchInterval(0);
    // Shortens the time-out to 3 s, the same value that is passed to letIdleTimeOutPass() below.
    // The two have to change together.
    dispatcher_->setConnectionFactory([](const std::shared_ptr<NSURLRequest>& request,
                                         std::shared_ptr<NSOperationQueue> queue,
                                         ATKURLConnection::CompletionHandler handler) {
        // The request is handed in as const, so the time-out is changed on a copy.
        auto quick = request->mutableCopy();
        quick->setTimeoutInterval(3);
        return ATKURLConnection::connectionWithRequest(quick, std::move(queue), std::move(handler));
    });
    // Far longer than the 16 bytes after which two of the cases cut or stall the answer, so those
    // bodies are surely incomplete.
    const std::string body(4096, 'b');
    struct Case {
        const char* what;
        TestAnswer answer;
        bool deleted;
    };
    const Case cases[] = {
        {"404", TestAnswer().withStatus(404), true},
        {"reset after the headers", TestAnswer().withBody(body).withResetAfter(16), true},
        {"stalled after the headers", TestAnswer().withBody(body).withStallAfter(16), true},
        {"stalled before the headers", TestAnswer().withHold(), false},
        {"redirect loop", TestAnswer().withRedirect(collector_.plainServer().url("/collect")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        collector_.answer(c.answer);
        // Clearing lets waitForRequest(1) and the count below refer to this case alone.
        collector_.plainServer().clearRequests();
        // A fresh logger for each case: `ended` would otherwise be satisfied by a line from the
        // case before.
        ScopedRecordingLogger logger;
        logger->setLogLevel(kATKLogLevelInfo);
        // "useSecure" of "0" routes the hit to the plain endpoint.
        dispatcher_->queueDispatch(pairs({{"&t", "event"}, {"&cd", c.what}, {"useSecure", "0"}}));
        settle();
        dispatcher_->dispatch();
        // Either line marks the end of a dispatch, so the same wait serves the cases that succeed
        // and those that fail.
        auto ended = [&] {
            for (const std::string& text : logger->texts()) {
                if (text.rfind("info|Dispatch error: ", 0) == 0 || text.rfind("info|Hit(s) dispatched: ", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        // The held and the stalled answers end by the time-out and need virtual time to pass. The
        // other cases end by themselves.
        if (c.answer.hold || c.answer.stallAfter != TestAnswer::kNever) {
            // The idle time-out passes on the manual clock once the server has sent what it sends.
            if (c.answer.hold) {
                // A held answer sends nothing, so the arrival of the request is the last event
                // that can be waited for.
                ASSERT_TRUE(collector_.plainServer().waitForRequest(1));
            } else {
                // Time may move only after the first bytes have been sent, or the case would turn
                // into the one without headers.
                ASSERT_TRUE(collector_.plainServer().waitUntilStalled("/collect"));
            }
            EXPECT_TRUE(letIdleTimeOutPass(
                3, [&](double seconds) { advance(seconds); }, ended));
        }
        runCurrentLoopUntil(ended, "the dispatch's end");
        settle();
        // A redirect loop makes several requests, hence at least one and not exactly one.
        ASSERT_GE(collector_.plainServer().requestCount(), 1u) << ::testing::PrintToString(logger->texts());
        EXPECT_EQ(stored(), c.deleted ? 0 : 1);
        // Ends the held or stalled answer, so that it does not reach into the next case.
        collector_.plainServer().release("/collect");
        // The cases that keep their hit would otherwise leave it for the next case, which expects
        // a count of 0 or 1.
        dispatcher_->deleteAllHits();
        settle();
    }
}

// Opting out deletes what is stored and refuses new hits. A dry run goes through the usual steps,
// log line included, without touching the network.
TEST_F(ATKDispatcherTest, OptOutEmptiesTheStoreAndDryRunDeletesAsIfAnswered) {
    dispatcher_->setDispatchInterval(0);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    settle();
    ASSERT_EQ(stored(), 1);
    dispatcher_->setOptOut(true);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    settle();
    EXPECT_EQ(stored(), 0);
    // Opting in again brings back neither the deleted hit nor the one refused meanwhile.
    dispatcher_->setOptOut(false);
    settle();
    EXPECT_EQ(stored(), 0);

    ScopedRecordingLogger logger;
    logger->setLogLevel(kATKLogLevelInfo);
    // The flag is static and applies to the whole process, so it has to be switched off again
    // before other tests run.
    ATKURLConnection::setDryRun(true);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    dispatcher_->dispatch();
    // The flag must stay on until the hit is gone; switched off earlier, the dispatch could become
    // a real request.
    waitUntilStored(0);
    ATKURLConnection::setDryRun(false);
    drainMainRunLoop();
    EXPECT_THAT(logger->texts(), ::testing::Contains("info|Hit(s) dispatched: HTTP status 200"));
    EXPECT_EQ(collector_.secureServer().requestCount(), 0u);
}

// Regaining the network starts a new interval. Had the 5 s left over from the first one been
// carried on, a request would go out within the 19 s that are checked to be silent.
TEST_F(ATKDispatcherTest, LosingReachabilityStopsTheTimerAndRegainingRestartsTheFullInterval) {
    dispatcher_->setDispatchInterval(20);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    settle();
    advance(15);
    dispatcher_->reachabilityStatusChanged(dispatcher_->reachability(), kATKReachabilityNotReachable);
    settle();
    // Starts as true so that the check fails if the block below does not set it.
    bool scheduled = true;
    ATKPerformOnWorkerThread([&] { scheduled = dispatcher_->isTimerScheduled(); }, true);
    EXPECT_FALSE(scheduled);
    // Three full intervals pass without a request.
    advance(60);
    EXPECT_EQ(collector_.secureServer().requestCount(), 0u);
    dispatcher_->reachabilityStatusChanged(dispatcher_->reachability(), kATKReachabilityReachable);
    settle();
    advance(19);
    EXPECT_EQ(collector_.secureServer().requestCount(), 0u);
    advance(1);
    EXPECT_TRUE(collector_.waitForSecureRequest(1));
    waitUntilStored(0);
}

// Tears down a dispatcher that has a hit waiting, then checks that it is released, that its timer
// does not fire, and that the hit stays in the store.
TEST_F(ATKDispatcherTest, ATornDownDispatcherNeverSendsAndIsFreed) {
    dispatcher_->setDispatchInterval(5);
    dispatcher_->queueDispatch(pairs({{"&t", "event"}}));
    settle();
    dispatcher_->tearDown();
    std::weak_ptr<ATKBatchingDispatcher> weak = dispatcher_;
    // Replacing the pointer gives up the test's own reference, and leaves the fixture's TearDown a
    // live dispatcher to work with.
    dispatcher_ = ATKBatchingDispatcher::dispatcherWithDataStore(store_);
    dispatcher_->setDispatchInterval(0);
    // Blocks already queued on the worker thread or the main loop may still hold the old
    // dispatcher, so both are emptied before the weak pointer is checked.
    settle();
    drainMainRunLoop();
    EXPECT_TRUE(weak.expired());
    // Six of the old dispatcher's 5 s intervals; the new one has an interval of 0 and sends
    // nothing here either.
    advance(30);
    EXPECT_EQ(collector_.secureServer().requestCount(), 0u);
    EXPECT_EQ(stored(), 1);
}

}  // namespace

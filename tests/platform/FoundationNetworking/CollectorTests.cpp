// The connection collector against the test server: a body in many chunks, an
// empty body, a failure after some data, a cancel while loading, from the
// completion and from the delegate's own calls, redirects followed and refused,
// the cache switch, the queue form, and a nil request; each completion runs
// once and the collector is released after it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLError.h"
#include "RecordingDelegate.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"

namespace {

// What a completion handed over. The count is kept beside the values because a second completion
// would otherwise just overwrite the first unseen.
struct Outcome {
    int calls = 0;
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSData> data;
    std::shared_ptr<NSError> error;

    long status() const {
        auto http = as<NSHTTPURLResponse>(response);
        // 0 stands for no HTTP response, which the tests expect after a cancel.
        return http ? http->statusCode() : 0;
    }
    std::string body() const {
        // "(nil)" keeps missing data apart from an empty body, which gives "". The length is
        // passed along, so the bytes need no terminator.
        return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(nil)";
    }
    NSURLConnectionCollector::Completion recorder() {
        // Captures the bare `this`, so the Outcome has to live until the completion has run; the
        // tests hold it through a shared_ptr.
        return [this](const auto& answer, const auto& bytes, const auto& failure) {
            ++calls;
            response = answer;
            data = bytes;
            error = failure;
        };
    }
};

// A delegate built on the collector that interrupts its own load from one of its calls, refuses
// redirects when asked, and counts the events that reach it.
class InterruptingCollector final : public NSURLConnectionCollector {
public:
    // The first word picks the call made, cancel() or failWithError(), and the last word the
    // delegate event it is made from.
    enum class Interrupt { None, CancelOnResponse, FailOnResponse, CancelOnData, FailOnData };
    InterruptingCollector(Interrupt interrupt, bool refuseRedirects, Completion completion)
        : NSURLConnectionCollector(std::move(completion)), interrupt_(interrupt), refuseRedirects_(refuseRedirects) {}

    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        // A null redirectResponse means that the request does not come from a redirect; it is then
        // neither counted nor refused. Counting comes before refusing, so a refused redirect
        // counts too.
        if (redirectResponse) ++redirects;
        // Returns an optional that holds a null request, which is not the same as an empty
        // optional. The load then ends with the redirect's own answer.
        if (redirectResponse && refuseRedirects_) return std::shared_ptr<NSURLRequest>();
        return request;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override {
        // Counted before any interruption, so the event that interrupts is included: 1 when it is
        // the response, 2 when it is the first data.
        ++events;
        // The base class gets the response first, so that a failure raised just below can still
        // hand it to the completion.
        NSURLConnectionCollector::connectionDidReceiveResponse(connection, response);
        if (interrupt_ == Interrupt::CancelOnResponse) cancel();
        if (interrupt_ == Interrupt::FailOnResponse) failWithError(ownError());
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& data) override {
        ++events;
        // As with the response, the chunk goes to the base class first; a failure from here then
        // hands over the data received so far, this chunk included.
        NSURLConnectionCollector::connectionDidReceiveData(connection, data);
        if (interrupt_ == Interrupt::CancelOnData) cancel();
        if (interrupt_ == Interrupt::FailOnData) failWithError(ownError());
        // A second interruption changes nothing.
        if (interrupt_ != Interrupt::None) cancel();
    }

    // A domain and code of its own, so the tests can tell this error from the NSURLError codes
    // that the loading itself reports.
    static std::shared_ptr<NSError> ownError() { return NSError::errorWithDomain("Interrupted", 7, nullptr); }

    int events = 0;
    int redirects = 0;

private:
    Interrupt interrupt_;
    bool refuseRedirects_;
};

// Each test gets a new fixture and with it a new server. The run loop is shared by all of them, so
// it is drained on both sides to keep leftover work of one test out of the next.
class Collector : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }

    // Starts a collection whose completion records into `outcome`; the test keeps only a weak reference.
    std::weak_ptr<NSURLConnectionCollector> collect(const std::shared_ptr<NSURLRequest>& request,
                                                    const std::shared_ptr<Outcome>& outcome,
                                                    std::function<void()> also = nullptr) {
        // Turning the result into a weak pointer drops the caller's only strong one, so the
        // running load has to keep the collector alive by itself. The completion shares ownership
        // of the outcome and can run after the caller has let go of it.
        return NSURLConnectionCollector::collectRequest(
            request, NSDefaultRunLoopMode, [outcome, also](const auto& response, const auto& data, const auto& error) {
                ++outcome->calls;
                outcome->response = response;
                outcome->data = data;
                outcome->error = error;
                if (also) also();
            });
    }
    // Runs the run loop until the collector has gone (after its completion), then a later load, after
    // which nothing of the first could still come.
    void settle(const std::weak_ptr<NSURLConnectionCollector>& collector) {
        // Expiry is the sign that the load is over, so the caller must have dropped its own strong
        // references first; otherwise this waits in vain.
        runCurrentLoopUntil([&] { return collector.expired(); }, "the collector's release");
        // A test that settles must have given "/after" an answer. This load takes the loop through
        // a whole further request, so a stray second completion would show up in the call count.
        load(requestFor(server.url("/after")), std::make_shared<RecordingDelegate>());
        drainMainRunLoop();
    }

    TestServer server;
};

TEST_F(Collector, FinishedLoadsHandOverTheWholeBodyOnce) {
    // 307200 bytes sent in chunks, so the collector has to join several pieces in order to match
    // the whole string.
    const std::string large(300 * 1024, 'b');
    server.answer("/chunks", TestAnswer().withChunks().withBody(large));
    server.answer("/empty", TestAnswer().withStatus(204));
    server.answer("/missing", TestAnswer().withStatus(404).withBody("none"));
    server.answer("/after", TestAnswer().withBody("after"));
    struct Case {
        std::string path;
        long status;
        std::string body;
    };
    // The 404 case is a finished load like the others: it brings its status and body and no error.
    for (const auto& c : std::vector<Case>{{"/chunks", 200, large}, {"/empty", 204, ""}, {"/missing", 404, "none"}}) {
        SCOPED_TRACE(c.path);
        auto outcome = std::make_shared<Outcome>();
        settle(collect(requestFor(server.url(c.path)), outcome));
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(outcome->status(), c.status);
        // Required for the 204 answer as well: an empty body is handed over as an empty data
        // object, not as nil.
        ASSERT_TRUE(outcome->data);
        EXPECT_EQ(outcome->body(), c.body);
    }
}

TEST_F(Collector, AFailureAfterDataHandsOverWhatCameAndTheError) {
    // The answer is 256 KiB long but the connection is reset after 64 KiB, so the failure comes
    // when the response and part of the body may already be there.
    server.answer("/reset", TestAnswer().withSize(256 * 1024).withBody("r").withResetAfter(64 * 1024));
    server.answer("/after", TestAnswer().withBody("after"));
    auto outcome = std::make_shared<Outcome>();
    settle(collect(requestFor(server.url("/reset")), outcome));
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), NSURLErrorNetworkConnectionLost);
    EXPECT_EQ(outcome->status(), 200);
    ASSERT_TRUE(outcome->data);
    // Only an upper bound, because bytes sent shortly before a reset need not reach the reader.
    EXPECT_LE(outcome->data->length(), 64u * 1024);

    // A second server, stopped before use, gives an address where nothing answers; the fixture's
    // own has to keep running for settle(). With no connection made there is neither response nor
    // data, only the error.
    TestServer closed;
    const std::string url = closed.url("/gone");
    closed.stop();
    auto refused = std::make_shared<Outcome>();
    settle(collect(requestFor(url), refused));
    EXPECT_EQ(refused->calls, 1);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code(), NSURLErrorCannotConnectToHost);
    EXPECT_FALSE(refused->response);
    EXPECT_FALSE(refused->data);
}

TEST_F(Collector, ACancelEndsTheLoadWithOneCancelledCompletion) {
    // The answer is held back until release(), so the load is certain to be pending when it is
    // cancelled.
    server.answer("/held", TestAnswer().withBody("late").withHold());
    server.answer("/after", TestAnswer().withBody("after"));
    auto outcome = std::make_shared<Outcome>();
    auto collector =
        NSURLConnectionCollector::collectRequest(requestFor(server.url("/held")), NSDefaultRunLoopMode,
                                                 [outcome](const auto& response, const auto& data, const auto& error) {
                                                     ++outcome->calls;
                                                     outcome->response = response;
                                                     outcome->data = data;
                                                     outcome->error = error;
                                                 });
    NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);  // the request leaves
    // Makes sure that the request has reached the server, so the cancel meets a load under way and
    // not one still to be sent.
    ASSERT_TRUE(server.waitForRequest(1));
    collector->cancel();
    // The second cancel must not bring a second completion; the count below stays at 1.
    collector->cancel();
    // Lets the held body go out after the cancel. None of it may reach the completion, which is
    // checked by the missing response and data.
    server.release("/held");
    std::weak_ptr<NSURLConnectionCollector> weak = collector;
    collector.reset();
    settle(weak);
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), NSURLErrorCancelled);
    EXPECT_FALSE(outcome->response);
    EXPECT_FALSE(outcome->data);
}

TEST_F(Collector, ACancelFromTheCompletionChangesNothing) {
    server.answer("/small", TestAnswer().withBody("small"));
    server.answer("/after", TestAnswer().withBody("after"));
    auto outcome = std::make_shared<Outcome>();
    // Captured by reference because the completion is built before the collector exists. It is
    // filled in after collectRequest returns, in time because the completion runs from the run
    // loop, which only settle() drives.
    std::shared_ptr<NSURLConnectionCollector> self;
    auto collector = NSURLConnectionCollector::collectRequest(
        requestFor(server.url("/small")), NSDefaultRunLoopMode,
        [outcome, &self](const auto& response, const auto& data, const auto& error) {
            ++outcome->calls;
            outcome->response = response;
            outcome->data = data;
            outcome->error = error;
            // The load has already finished, so this must neither run the completion again nor
            // replace the result with a cancelled error.
            self->cancel();
            // Drops the test's last strong reference from inside the completion. Without it the
            // collector would not expire and settle() would not get past its first wait.
            self.reset();
        });
    self = collector;
    std::weak_ptr<NSURLConnectionCollector> weak = collector;
    collector.reset();
    settle(weak);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->body(), "small");
}

TEST_F(Collector, ACancelOrFailureFromTheDelegatesOwnCallsEndsTheLoadOnce) {
    using Interrupt = InterruptingCollector::Interrupt;
    // Half a mebibyte in chunks, so that much of the body is still to come when the first data
    // interrupts the load.
    const std::string large(512 * 1024, 'i');
    server.answer("/large", TestAnswer().withChunks().withBody(large));
    server.answer("/after", TestAnswer().withBody("after"));
    struct Case {
        const char* name;
        Interrupt interrupt;
        long code;           // of the error
        bool keepsResponse;  // the completion gets the response
        int events;          // the delegate's events, none after the interruption
    };
    // A cancel drops the response while a failure keeps it, and the 7 is the code of ownError().
    // The data cases expect 2 events: the response and the one chunk that interrupts.
    for (const auto& c :
         std::vector<Case>{{"cancel on response", Interrupt::CancelOnResponse, NSURLErrorCancelled, false, 1},
                           {"fail on response", Interrupt::FailOnResponse, 7, true, 1},
                           {"cancel on data", Interrupt::CancelOnData, NSURLErrorCancelled, false, 2},
                           {"fail on data", Interrupt::FailOnData, 7, true, 2}}) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<Outcome>();
        auto collector = std::make_shared<InterruptingCollector>(c.interrupt, false, outcome->recorder());
        collector->start(requestFor(server.url("/large")), NSDefaultRunLoopMode);
        std::weak_ptr<NSURLConnectionCollector> weak = collector;
        // A plain pointer that is good only while `collector` holds the object, so it is used
        // before the reset below.
        auto* counted = collector.get();
        // Waits for the completion and not for expiry, since the test still holds the collector to
        // read its counters.
        runCurrentLoopUntil([&] { return outcome->calls > 0; }, "the interrupted load's completion");
        EXPECT_EQ(counted->events, c.events);
        EXPECT_TRUE(counted->isFinished());
        collector.reset();
        settle(weak);
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), c.code);
        // status() gives 0 when the completion got no response, as after a cancel.
        EXPECT_EQ(outcome->status(), c.keepsResponse ? 200 : 0);
        if (c.interrupt == Interrupt::FailOnData) {
            ASSERT_TRUE(outcome->data);
            EXPECT_GT(outcome->data->length(), 0u);
            // More than nothing but less than the 524288 bytes of the whole body shows that the
            // partial data was handed over.
            EXPECT_LT(outcome->data->length(), large.size());
        }
    }
}

TEST_F(Collector, RedirectsAreFollowedUnlessRefusedWhenTheRedirectAnswerIsTheAnswer) {
    server.answer("/final", TestAnswer().withBody("final"));
    // The redirect has a body of its own, so the test can tell which of the two answers was
    // collected.
    server.answer("/moved", TestAnswer().withRedirect(server.url("/final")).withBody("moved"));
    server.answer("/after", TestAnswer().withBody("after"));
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "followed");
        auto outcome = std::make_shared<Outcome>();
        // With Interrupt::None this class only counts and, in the second round, refuses the
        // redirect.
        auto collector = std::make_shared<InterruptingCollector>(InterruptingCollector::Interrupt::None, refuse,
                                                                 outcome->recorder());
        collector->start(requestFor(server.url("/moved")), NSDefaultRunLoopMode);
        std::weak_ptr<NSURLConnectionCollector> weak = collector;
        runCurrentLoopUntil([&] { return outcome->calls > 0; }, "the redirected load's completion");
        // One in both rounds: the refused redirect was offered to the delegate as well. It is read
        // before the reset, while the collector is still held.
        EXPECT_EQ(collector->redirects, 1);
        collector.reset();
        settle(weak);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->error);
        // Refusing is no error: the completion gets the 302 itself with "moved", while following
        // gives 200 with "final".
        EXPECT_EQ(outcome->status(), refuse ? 302 : 200);
        EXPECT_EQ(outcome->body(), refuse ? "moved" : "final");
    }
}

TEST_F(Collector, TheAnswerGoesToTheCacheOnlyWhenAllowed) {
    server.answer("/cacheable", TestAnswer().withBody("kept"));
    server.answer("/after", TestAnswer().withBody("after"));
    auto cache = NSURLCache::sharedURLCache();
    for (bool caches : {false, true}) {
        SCOPED_TRACE(caches ? "caching" : "not caching");
        // The shared cache may hold entries from earlier loads, so each round starts empty and
        // finds only what its own load stored.
        cache->removeAllCachedResponses();
        auto request = requestFor(server.url("/cacheable"));
        auto outcome = std::make_shared<Outcome>();
        auto collector = std::make_shared<NSURLConnectionCollector>(outcome->recorder());
        // Set before the start, so the choice is in place before any answer can arrive.
        collector->setCachesResponse(caches);
        collector->start(request, NSDefaultRunLoopMode);
        std::weak_ptr<NSURLConnectionCollector> weak = collector;
        // The load has just begun and keeps the collector alive from here on; settle() needs this
        // reference gone.
        collector.reset();
        settle(weak);
        EXPECT_EQ(outcome->body(), "kept");
        auto cached = cache->cachedResponseForRequest(request);
        EXPECT_EQ(cached != nullptr, caches);
        if (cached) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached->data()->bytes()), cached->data()->length()),
                      "kept");
        }
    }
    // The shared cache outlives the test, so the entry of the caching round is removed.
    cache->removeAllCachedResponses();
}

TEST_F(Collector, TheQueueFormAnswersOnItsQueueWithTheBodyOnlyWhenTheLoadFinished) {
    const std::string large(300 * 1024, 'q');
    server.answer("/chunks", TestAnswer().withChunks().withBody(large));
    server.answer("/reset", TestAnswer().withSize(256 * 1024).withBody("r").withResetAfter(64 * 1024));
    auto queue = std::make_shared<NSOperationQueue>();
    struct Case {
        std::string path;
        bool fails;
    };
    for (const auto& c : std::vector<Case>{{"/chunks", false}, {"/reset", true}}) {
        SCOPED_TRACE(c.path);
        // Shared with the handler, which outlives this iteration when it comes too late.
        struct Answer {
            Outcome outcome;
            bool onQueue = false;
            // Fulfilled last in the handler, so that once the future is ready the outcome and the
            // queue flag are complete and can be read from this thread.
            std::promise<void> done;
        };
        auto answer = std::make_shared<Answer>();
        auto finished = answer->done.get_future();
        NSURLConnection::sendAsynchronousRequest(requestFor(server.url(c.path)), queue,
                                                 [answer, queue](auto response, auto data, auto error) {
                                                     answer->onQueue = NSOperationQueue::currentQueue() == queue;
                                                     // The recorder points into the Answer, which the
                                                     // handler's own shared pointer keeps alive during
                                                     // the call.
                                                     answer->outcome.recorder()(response, data, error);
                                                     answer->done.set_value();
                                                 });
        // The queue form needs no run loop of the caller's.
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto& outcome = answer->outcome;
        EXPECT_TRUE(answer->onQueue);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.status(), 200);
        EXPECT_EQ(outcome.error != nullptr, c.fails);
        // On a failure the queue form passes no data even though part of the body may have come;
        // the collector's own completion hands that part over. The response is kept in both cases.
        EXPECT_EQ(outcome.body(), c.fails ? "(nil)" : large);
    }
}

TEST_F(Collector, ANilRequestFailsOnTheRunLoop) {
    server.answer("/after", TestAnswer().withBody("after"));
    auto outcome = std::make_shared<Outcome>();
    auto weak = collect(nullptr, outcome);
    // The failure is not reported from inside the call: the completion has not run yet and comes
    // only when settle() runs the loop, as with any other load here.
    EXPECT_EQ(outcome->calls, 0);
    settle(weak);
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), NSURLErrorBadURL);
}

}  // namespace

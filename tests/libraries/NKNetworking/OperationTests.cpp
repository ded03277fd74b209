// URL connection operations against a real server on 127.0.0.1: the state
// machine and its notices, cancel, pause and resume, the decision blocks
// (redirect, challenge, protection space), progress and the response text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "Loading.h"
#include "NKNetworking/NKJSONRequestOperation.h"
#include "TestServer/TestServer.h"
#include "TestSupport/KeyValueRecorder.h"

namespace {

::testing::Environment* const warmUp = ::testing::AddGlobalTestEnvironment(new TestServerWarmUp);

// gtest builds a new fixture for each test, so none shares a server or queue with another.
// Draining the main run loop before and after keeps blocks left by one test out of the middle of
// the next, and TearDown runs while the server and the queue still exist.
class Operation : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
    TestServer server;
    std::shared_ptr<NSOperationQueue> queue = std::make_shared<NSOperationQueue>();
};

TEST_F(Operation, AQueuedGetMovesThroughItsStatesWithNoticesAndEndsWithTheBody) {
    server.answer("/hello", TestAnswer().withHeader("Content-Type", "text/plain").withBody("hello, world"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/hello")));
    auto recorder = std::make_shared<KeyValueRecorder>();
    // With the prior option a change is reported twice, before and after it happens; the recorder
    // marks the first report with "prior".
    recorder->observe(operation, {"isReady", "isExecuting", "isFinished"}, NSKeyValueObservingOptionPrior);
    NotificationRecorder notifications(operation);
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });

    EXPECT_EQ(operation->state(), NKOperationReady);
    queue->addOperation(operation);
    runUntilFinished(operation);
    // This blocks the calling thread, so it comes after the run loop has been turned until the
    // finish. Blocking the main thread earlier would keep its loop from handling anything.
    operation->waitUntilFinished();

    // Two transitions give four lines each, nested like brackets: the key of the new state opens
    // first and closes last, around the key of the old one. Ready to executing is isExecuting
    // around isReady, and executing to finished is isFinished around isExecuting.
    EXPECT_EQ(recorder->lines(),
              (std::vector<std::string>{"prior isExecuting", "prior isReady", "isReady", "isExecuting",
                                        "prior isFinished", "prior isExecuting", "isExecuting", "isFinished"}));
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(completions.load(), 1);
    EXPECT_FALSE(operation->completionBlock());  // cleared after its one run
    EXPECT_FALSE(operation->error());
    ASSERT_TRUE(operation->responseData());
    EXPECT_EQ(operation->responseString()->text(), "hello, world");
    EXPECT_EQ(operation->totalBytesRead(), 12);
    EXPECT_EQ(as<NSHTTPURLResponse>(operation->response())->statusCode(), 200);
}

TEST_F(Operation, EveryConnectionRunsOnTheOneNetworkThread) {
    auto thread = NKURLConnectionOperation::networkRequestThread();
    EXPECT_EQ(thread, NKURLConnectionOperation::networkRequestThread());
    server.answer("/a", TestAnswer().withBody("a"));
    std::vector<std::shared_ptr<NKURLConnectionOperation>> operations;
    std::mutex mutex;
    std::vector<std::shared_ptr<NSThread>> threads;
    for (int i = 0; i < 3; ++i) {
        auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/a")));
        // The block is also asked about the first request of a load, before any redirect, so it
        // serves here as a probe of the thread the connection runs on. Returning the request
        // unchanged lets the load go on.
        operation->setRedirectResponseBlock([&](const auto&, const auto& request, const auto&) {
            // If connections did run on several threads, their calls could overlap; the lock keeps
            // the list intact so that the test fails on its comparison and not through a data
            // race.
            std::lock_guard<std::mutex> guard(mutex);
            threads.push_back(NSThread::currentThread());
            return request;
        });
        operations.push_back(operation);
        queue->addOperation(operation);
    }
    // Waiting in list order is enough even if a later operation finishes first, because the wait
    // checks the operation's state and does not depend on catching its notice.
    for (const auto& operation : operations) runUntilFinished(operation);
    // Three loads without redirects ask the block once each. The count is asserted first because
    // the loop below would pass on an empty list without comparing anything.
    ASSERT_EQ(threads.size(), 3u);
    for (const auto& seen : threads) EXPECT_EQ(seen, thread);
}

TEST_F(Operation, CancelledBeforeItsStartItPostsBothNoticesAndSendsNothing) {
    server.answer("/never", TestAnswer().withBody("x"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/never")));
    NotificationRecorder notifications(operation);
    bool redirectAsked = false;
    operation->setRedirectResponseBlock([&](const auto&, const auto& request, const auto&) {
        redirectAsked = true;
        return request;
    });
    // The cancel comes before the operation is queued, so the queue is handed one that is already
    // cancelled. It still has to reach the finished state, or the wait below would not end. No
    // connection was made, so there is no error, unlike a cancel in flight.
    operation->cancel();
    queue->addOperation(operation);
    runUntilFinished(operation);

    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(redirectAsked);
    EXPECT_FALSE(operation->error());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Operation, CancelInFlightEndsWithTheCancelledErrorAndItsURL) {
    server.answer("/held", TestAnswer().withHold().withBody("late"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/held")));
    queue->addOperation(operation);
    // Once the request is at the server, the held answer keeps the operation executing. The cancel
    // therefore meets a load in flight, not an operation that is still ready or already finished.
    ASSERT_TRUE(server.waitForRequest(1));
    operation->cancel();
    runUntilFinished(operation);
    // The answer is let go only after the finish, so it cannot arrive ahead of the cancel and
    // complete the load.
    server.release("/held");

    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->domain(), NSURLErrorDomain);
    EXPECT_EQ(operation->error()->code(), NSURLErrorCancelled);
    auto failing = as<NSURL>(operation->error()->userInfo()->objectForKey(NSURLErrorFailingURLErrorKey));
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->absoluteString()->text(), server.url("/held"));
    EXPECT_FALSE(operation->responseData());
}

TEST_F(Operation, CancelAfterTheFinishChangesNothing) {
    server.answer("/done", TestAnswer().withBody("done"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/done")));
    queue->addOperation(operation);
    runUntilFinished(operation);
    // Both recorders are attached after the finish, so whatever they recorded could come only from
    // the late cancel.
    NotificationRecorder notifications(operation);
    auto recorder = std::make_shared<KeyValueRecorder>();
    recorder->observe(operation, {"isCancelled", "isFinished"}, 0);
    operation->cancel();
    // Gives anything the cancel put on the main queue a turn to run before the checks that nothing
    // happened.
    drainMainRunLoop();
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_TRUE(recorder->lines().empty());
    EXPECT_TRUE(notifications.lines().empty());
    EXPECT_FALSE(operation->error());
}

TEST_F(Operation, PauseOnAReadyOperationParksItAndResumeStartsIt) {
    server.answer("/later", TestAnswer().withBody("later"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/later")));
    NotificationRecorder notifications(operation);
    // Paused is a state of its own, in which isReady is false. Nothing has started yet, so this
    // pause posts no finish notice, unlike a pause in flight.
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_FALSE(operation->isReady());
    EXPECT_TRUE(notifications.lines().empty());
    operation->start();  // a paused operation does not start
    EXPECT_TRUE(operation->isPaused());
    // Resume starts the load by itself; no further call to start follows. The start that was
    // ignored above posted nothing, so there is a single pair of notices at the end.
    operation->resume();
    runUntilFinished(operation);
    EXPECT_EQ(operation->responseString()->text(), "later");
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish"}));
}

TEST_F(Operation, PauseInFlightPostsTheFinishNoticeAndResumeLoadsAgain) {
    server.answer("/held", TestAnswer().withHold().withBody("held"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/held")));
    NotificationRecorder notifications(operation);
    operation->start();
    ASSERT_TRUE(server.waitForRequest(1));
    operation->pause();
    EXPECT_TRUE(operation->isPaused());
    // The run loop gets no turn between the pause and this check, so the finish notice has to be
    // posted before pause returns.
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish"}));

    // Gives the same path a new answer without a hold while the first one is still held. The text
    // "again" then proves that resume sent a second request instead of picking up the first, and
    // the request count of 2 agrees.
    server.answer("/held", TestAnswer().withBody("again"));
    operation->resume();
    runUntilFinished(operation);
    server.release("/held");
    EXPECT_FALSE(operation->error());
    EXPECT_EQ(operation->responseString()->text(), "again");
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(Operation, CancellingAPausedOperationFinishesIt) {
    server.answer("/held", TestAnswer().withHold().withBody("held"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/held")));
    NotificationRecorder notifications(operation);
    queue->addOperation(operation);
    ASSERT_TRUE(server.waitForRequest(1));
    operation->pause();
    // The pause has already ended the load with a finish notice, but a paused operation is not
    // finished. The cancel takes it through a second start and finish without contacting the
    // server, so there are four notices and still one request.
    operation->cancel();
    runUntilFinished(operation);
    server.release("/held");
    operation->waitUntilFinished();  // the queue lets it go
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(notifications.lines(), (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(Operation, ARedirectBlockThatRefusesTheFirstRequestEndsTheOperation) {
    server.answer("/refused", TestAnswer().withBody("x"));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/refused")));
    // The block is asked before the first request goes out, and null at that point ends the
    // operation with the cancelled error and nothing sent. The lambda returns nullptr_t, which
    // converts to an empty request pointer.
    operation->setRedirectResponseBlock([](const auto&, const auto&, const auto&) { return nullptr; });
    operation->start();
    runUntilFinished(operation);
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->code(), NSURLErrorCancelled);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Operation, TheRedirectBlockChoosesWhereARedirectGoes) {
    server.answer("/moved", TestAnswer().withRedirect("/old"));
    server.answer("/old", TestAnswer().withBody("old"));
    server.answer("/new", TestAnswer().withBody("new"));
    struct Case {
        const char* name;
        const char* replacement;  // nullptr refuses the redirect
        const char* body;
        int status;
    };
    // In the first case /moved points to /old, the block sends the load to /new instead, and the
    // result is "new" with status 200. In the second the block returns null, and the redirect
    // answer itself becomes the response: status 302 and no error, unlike a refusal of the first
    // request.
    for (const Case& c : {Case{"changed", "/new", "new", 200}, Case{"refused", nullptr, "", 302}}) {
        SCOPED_TRACE(c.name);
        auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/moved")));
        std::vector<std::string> seen;
        // The return type is spelled out because the return statements have different types: the
        // given request, nullptr and a new mutable request.
        operation->setRedirectResponseBlock(
            [&](const auto&, const std::shared_ptr<NSURLRequest>& request,
                const std::shared_ptr<NSURLResponse>& redirect) -> std::shared_ptr<NSURLRequest> {
                // Without a redirect response this is the question about the original request,
                // which must be let through or the load would end before /moved is reached. Only
                // real redirects are recorded, each with the target the server named.
                if (!redirect) return request;
                seen.push_back(request->URL()->path()->text());
                if (!c.replacement) return nullptr;
                return requestFor(server.url(c.replacement));
            });
        operation->start();
        runUntilFinished(operation);
        EXPECT_EQ(seen, std::vector<std::string>{"/old"});
        EXPECT_FALSE(operation->error());
        EXPECT_EQ(as<NSHTTPURLResponse>(operation->response())->statusCode(), c.status);
        if (c.status == 200) {
            EXPECT_EQ(operation->responseString()->text(), c.body);
        }
    }
}

TEST_F(Operation, TheURLsCredentialAnswersABasicChallengeOnce) {
    // The answer depends on the request: without the expected header the server replies 401 with a
    // Basic challenge, which is what makes the client look for a credential.
    server.route("/private", [](const TestRequest& request) {
        // "user:secret"
        if (request.header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return TestAnswer().withBody("welcome");
        return TestAnswer().withStatus(401).withHeader("WWW-Authenticate", "Basic realm=\"tests\"").withBody("no");
    });
    struct Case {
        const char* password;
        int status;
        const char* body;
    };
    // The right password turns the challenge into a 200. The wrong one is not offered again and
    // again: the 401 and its body "no" become the final response, and a refused login is not a
    // transport error.
    for (const Case& c : {Case{"secret", 200, "welcome"}, Case{"wrong", 401, "no"}}) {
        SCOPED_TRACE(c.password);
        std::string url = server.url("/private");
        url.insert(url.find("//") + 2, std::string("user:") + c.password + "@");
        auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(url));
        operation->start();
        runUntilFinished(operation);
        EXPECT_FALSE(operation->error());
        EXPECT_EQ(as<NSHTTPURLResponse>(operation->response())->statusCode(), c.status);
        EXPECT_EQ(operation->responseString()->text(), c.body);
    }
}

TEST_F(Operation, WithoutAProtectionSpaceBlockOnlyTrustAndClientCertificateAreDeclined) {
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/")));
    // The operation is asked directly, with a null connection, so the default for each method is
    // checked without a real challenge or any request to the server.
    for (const auto& [method, offered] :
         {std::pair{NSURLAuthenticationMethodServerTrust, false},
          std::pair{NSURLAuthenticationMethodClientCertificate, false},
          std::pair{NSURLAuthenticationMethodHTTPBasic, true}, std::pair{NSURLAuthenticationMethodDefault, true}}) {
        SCOPED_TRACE(method);
        auto space = std::make_shared<NSURLProtectionSpace>("127.0.0.1", server.port(), "http", "", method);
        EXPECT_EQ(operation->connectionCanAuthenticateAgainstProtectionSpace(nullptr, space), offered);
    }
    // Once a block is set, its answer replaces the default: server trust, declined in the loop
    // above, is now accepted.
    operation->setAuthenticationAgainstProtectionSpaceBlock([](const auto&, const auto&) { return true; });
    auto trust = std::make_shared<NSURLProtectionSpace>("127.0.0.1", server.port(), "https", "",
                                                        NSURLAuthenticationMethodServerTrust);
    EXPECT_EQ(operation->connectionCanAuthenticateAgainstProtectionSpace(nullptr, trust), true);
}

TEST_F(Operation, ProgressBlocksRunOnTheMainThreadWithTheRunningTotals) {
    const std::size_t size = 256 * 1024;
    server.answer("/big", TestAnswer().withBody("0123456789abcdef").withSize(size));
    server.answer("/upload", TestAnswer().withBody("thanks"));
    auto download = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/big")));
    // Plain variables are enough because the blocks are expected on the main thread, the same one
    // that turns the run loop and then reads the results.
    long long sum = 0, lastTotal = 0, expected = 0;
    bool offMain = false;
    download->setDownloadProgressBlock([&](long long bytes, long long total, long long totalExpected) {
        // The or keeps a true from any call, so one block run on another thread is enough to fail
        // the check after the load.
        offMain |= !NSThread::isMainThread();
        sum += bytes;
        lastTotal = total;
        expected = totalExpected;
    });
    download->start();
    runUntilFinished(download);
    EXPECT_FALSE(offMain);
    // The sum of the single steps and the last running total must both reach 262144 (256 * 1024):
    // a lost step would lower the first, a wrong running count the second. The wait has drained
    // the main queue, so the last block has run by now.
    EXPECT_EQ(sum, static_cast<long long>(size));
    EXPECT_EQ(lastTotal, static_cast<long long>(size));
    EXPECT_EQ(expected, static_cast<long long>(size));
    EXPECT_EQ(download->responseData()->length(), size);

    auto post = requestFor(server.url("/upload"));
    post->setHTTPMethod("POST");
    post->setHTTPBody(NSData::dataWithBytes(std::string(100000, 'u').data(), 100000));
    auto upload = NKURLConnectionOperation::operationWithRequest(post);
    long long written = 0, writtenExpected = 0;
    // The size of the single step is ignored; the last total reaching 100000 shows that the whole
    // body was counted.
    upload->setUploadProgressBlock([&](long long, long long total, long long totalExpected) {
        offMain |= !NSThread::isMainThread();
        written = total;
        writtenExpected = totalExpected;
    });
    upload->start();
    runUntilFinished(upload);
    EXPECT_FALSE(offMain);
    EXPECT_EQ(written, 100000);
    EXPECT_EQ(writtenExpected, 100000);
}

TEST_F(Operation, TheResponseTextUsesTheAnswersEncodingOrUTF8) {
    struct Case {
        const char* contentType;
        std::string body;
        const char* text;
    };
    // The first body names no charset and is read as UTF-8, so it comes out unchanged. In the
    // second, the single ISO-8859-1 byte E9 is the letter that UTF-8 writes as C3 A9, so four
    // received bytes become five in the text.
    for (const Case& c : {Case{"text/plain", "caf\xC3\xA9", "caf\xC3\xA9"},
                          Case{"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"}}) {
        SCOPED_TRACE(c.contentType);
        // Each turn sets the answer for the same path again, so the second case is served its own
        // header and body.
        server.answer("/text", TestAnswer().withHeader("Content-Type", c.contentType).withBody(c.body));
        auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/text")));
        operation->start();
        runUntilFinished(operation);
        ASSERT_TRUE(operation->responseString());
        EXPECT_EQ(operation->responseString()->text(), c.text);
    }
}

TEST_F(Operation, TransportFailuresEndFinishedWithThePlatformsError) {
    // The answer is 4096 bytes long but the connection is reset after 100, so the load breaks off
    // with most of the body outstanding.
    server.answer("/reset", TestAnswer().withBody(std::string(4096, 'r')).withResetAfter(100));
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/reset")));
    operation->start();
    runUntilFinished(operation);
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->domain(), NSURLErrorDomain);
    // A failed load must still end in the finished state, or a queue and whoever waits for the
    // operation would be stuck. The error's exact code is left open; only its domain is fixed.
    EXPECT_EQ(operation->state(), NKOperationFinished);
}

TEST_F(Operation, ACopyIsANewOperationOfTheSameClassWithTheSameBlocks) {
    server.answer("/copy", TestAnswer().withHeader("Content-Type", "application/json").withBody("[1]"));
    auto original = std::make_shared<NKJSONRequestOperation>(requestFor(server.url("/copy")));
    // Captured by reference, so the original and its copy add to the same counter. It goes from 1
    // to 2 when the copy runs, which shows that the copy took the block along.
    int redirectsAsked = 0;
    original->setRedirectResponseBlock([&](const auto&, const auto& request, const auto&) {
        ++redirectsAsked;
        return request;
    });
    original->start();
    runUntilFinished(original);
    EXPECT_EQ(redirectsAsked, 1);

    // Copied after the original has finished, so the checks below show that the state, response
    // and data stay behind: the copy is ready and empty, and can be started although the original
    // cannot run again.
    auto copied = original->copy();
    EXPECT_EQ(copied->className(), "NKJSONRequestOperation");
    EXPECT_NE(copied, original);
    EXPECT_TRUE(copied->request()->isEqual(original->request()));
    EXPECT_EQ(copied->state(), NKOperationReady);
    EXPECT_FALSE(copied->response());
    EXPECT_FALSE(copied->responseData());
    copied->start();
    runUntilFinished(copied);
    EXPECT_EQ(redirectsAsked, 2);
    // copy is used through the base class here, so the cast is needed to reach responseJSON; the
    // class name checked above is what justifies it. The body [1] parses to an array of one
    // element.
    EXPECT_EQ(as<NSArray>(std::static_pointer_cast<NKJSONRequestOperation>(copied)->responseJSON())->count(), 1u);
}

TEST_F(Operation, TheDescriptionNamesTheStateAndTheRequest) {
    auto operation = NKURLConnectionOperation::operationWithRequest(requestFor(server.url("/d")));
    auto text = operation->description()->text();
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this. The address after 0x differs from run to run and is left out.
    EXPECT_EQ(text.rfind("<NKURLConnectionOperation: 0x", 0), 0u) << text;
    // The operation is never started, so the description must show it as ready and not cancelled.
    EXPECT_NE(text.find("state: isReady, cancelled: NO request: "), std::string::npos) << text;
    EXPECT_NE(text.find(server.url("/d")), std::string::npos) << text;
}

}  // namespace

// The kit client's operations against the demo distribution service on
// 127.0.0.1: what goes over the wire, completions on the main thread, the
// state notices, cancelling (before the start, while running, by path and
// method, by destroying the client) and transport failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKHTTPOperation.h"
#include "DistKit/DKKitClient.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"
#include "TestSupport/KeyValueRecorder.h"
#include "TestSupport/Watchdog.h"

namespace DKHTTPOperationTests {
namespace {

// What one completion saw.
struct Outcome {
    // A count rather than a flag, so a completion that runs twice shows up as 2, and zero stands
    // for an operation that stayed silent.
    int calls = 0;
    // Starts out false, so the check for the main thread cannot pass unless a completion has run
    // and written it.
    bool onMainThread = false;
    std::shared_ptr<NSData> data;
    std::shared_ptr<NSError> error;
    // Missing data reads "<nil>" and an empty body reads "". The 201 case below, which expects "",
    // therefore demands a data object that is present but empty.
    std::string body() const { return data ? std::string(data->view()) : "<nil>"; }
};

// The returned completion holds its own reference to the outcome, so a call that comes late still
// writes to a live object. Each call overwrites the thread, data and error of the one before and
// adds to the count.
DKHTTPOperation::Completion recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](const std::shared_ptr<DKHTTPOperation>&, const std::shared_ptr<NSData>& data,
                     const std::shared_ptr<NSError>& error) {
        ++outcome->calls;
        outcome->onMainThread = NSThread::isMainThread();
        outcome->data = data;
        outcome->error = error;
    };
}

// Returns as soon as the first call is seen. A test that must rule out a second or late call has
// to drain the main run loop afterwards and then look at the count.
void runUntilCalled(const std::shared_ptr<Outcome>& outcome, const std::string& what) {
    runCurrentLoopUntil([&] { return outcome->calls > 0; }, what);
}

// Fixed texts, the time included, so nothing in the pings varies with the clock or the machine.
std::shared_ptr<NSDictionary> pingParameters() {
    return NSDictionary::dictionaryWithPairs({{NSStr("timestamp"), NSStr("2026-12-13T22:00:00+0000")},
                                              {NSStr("sdk"), NSStr("DistKit")},
                                              {NSStr("sdk_version"), NSStr("3.5.5")},
                                              {NSStr("bundle_version"), NSStr("42")}});
}

class DKHTTPOperationTest : public ::testing::Test {
protected:
    // Work that an earlier test left on the main run loop runs here, before this test creates
    // operations whose completions it counts.
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override {
        // The service stops before the loop is drained, so whatever its end puts on the main run
        // loop still runs while the fixture's members exist.
        service.stop();
        drainMainRunLoop();
    }

    // The base gets a closing slash because the paths given to the client start without one: "/"
    // and "api/3/apps/next/integration" make the target the service logs.
    std::shared_ptr<DKKitClient> clientFor(const DemoDistributionService& server) {
        return DKKitClient::initWithBaseURL(NSURL::URLWithString(server.baseURL() + "/"));
    }
    // A queued POST without parameters whose answer the service holds until released; running once this returns.
    // Its arrival wakes the main run loop, which has to run meanwhile: the connection asks there about the
    // server's certificate.
    std::shared_ptr<DKHTTPOperation> runningHeldOperation(DKKitClient& kitClient,
                                                          const std::shared_ptr<Outcome>& outcome) {
        // substr(1) drops the leading slash, "/api/2/apps/held/versions" becoming
        // "api/2/apps/held/versions". Endpoints and the client's paths are written that way;
        // release() gets the path with its slash.
        service.addEndpoint("held", "POST", kHeldPath.substr(1), [](const TestRequest&, const std::string&) {
            // The block is empty because only its arrival matters: it makes the waiting main run
            // loop turn and look at the request count again. With false the handler does not wait
            // for it to run.
            performOnMainThread([] {}, false);
            return TestAnswer().withHold();
        });
        // Read before the operation is queued. The log may already hold requests, so arrival is
        // told by growth and not by a fixed number; reading it afterwards could count this request
        // already and wait for ever.
        const std::size_t before = service.requestCount();
        auto operation = kitClient.operationWithURLRequest(
            kitClient.requestWithMethod("POST", kHeldPath.substr(1), nullptr), recordInto(outcome));
        kitClient.enqeueHTTPOperation(operation);
        // Waiting for the arrival, and not just for the start, guarantees that the request is on
        // the service's side, so a cancel that follows hits an operation with its answer pending.
        runCurrentLoopUntil([&] { return service.requestCount() > before; }, "the held request");
        EXPECT_TRUE(operation->isExecuting());
        return operation;
    }

    const std::string kHeldPath = "/api/2/apps/held/versions";
    // Members are built in the order they are declared. The certificate authority must be in the
    // environment before the service and the client below exist, and it stays there until both are
    // gone.
    ScopedEnvironment trusted{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    DemoDistributionService service;
    // Takes its address from the service, so it has to be declared after it.
    std::shared_ptr<DKKitClient> client = clientFor(service);
};

TEST_F(DKHTTPOperationTest, AQueuedPostGoesOutAsBuiltAndCompletesOnTheMainThreadWithTheAnswer) {
    struct Case {
        int status;
        std::string body;
    };
    // Every HTTP status is an answer, not a transport error.
    for (const auto& c : std::vector<Case>{{201, ""}, {200, "known"}, {400, "no such app"}, {500, "busy"}}) {
        SCOPED_TRACE(c.status);
        // The log starts empty in each round, so waitForRequest(1) further down yields this
        // round's request and not the one from the first case.
        service.clearRequests();
        service.setAnswer(DemoDistributionService::kIntegrationEndpoint,
                          TestAnswer().withStatus(c.status).withBody(c.body));
        auto request =
            client->requestWithMethod("POST", std::string("api/3/apps/0123abcd/integration"), pingParameters());
        auto outcome = std::make_shared<Outcome>();
        auto operation = client->operationWithURLRequest(request, recordInto(outcome));
        auto notices = std::make_shared<KeyValueRecorder>();
        // Observed before queueing, or the start could be missed. The prior option adds a notice
        // ahead of each change, which makes the order in which changes open and close visible.
        notices->observe(operation, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionPrior);
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_FALSE(operation->isFinished());
        EXPECT_TRUE(operation->isConcurrent());

        client->enqeueHTTPOperation(operation);
        runUntilCalled(outcome, "the ping's completion");

        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_EQ(outcome->body(), c.body);
        EXPECT_FALSE(outcome->error);
        // Fatal on purpose: the next line goes through the response, which would be null had none
        // arrived.
        ASSERT_TRUE(operation->response());
        EXPECT_EQ(operation->response()->statusCode(), c.status);
        EXPECT_TRUE(operation->isFinished());
        // The start gives one plain pair. At the end the two changes are nested: isExecuting
        // opens, isFinished opens and closes inside it, and isExecuting closes last. Swapping the
        // calls in the operation would change these six lines.
        EXPECT_EQ(notices->lines(), (std::vector<std::string>{"prior isExecuting", "isExecuting", "prior isExecuting",
                                                              "prior isFinished", "isFinished", "isExecuting"}));

        auto received = service.waitForRequest(1);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->method, "POST");
        EXPECT_EQ(received->target, "/api/3/apps/0123abcd/integration");
        EXPECT_EQ(received->header("Content-type"), "multipart/form-data; boundary=----FOO");
        // Compared with the request's own bytes, since the point here is that sending alters
        // nothing; the order of the parts follows the dictionary and is not spelled out.
        EXPECT_EQ(received->body, std::string(request->HTTPBody()->view()));
        // The closing line is 13 bytes long: six hyphens, FOO, two hyphens, CR and LF. Its last
        // occurrence has to begin exactly that far from the end, so nothing follows it.
        EXPECT_EQ(received->body.rfind("------FOO--\r\n"), received->body.size() - 13);
    }
}

TEST_F(DKHTTPOperationTest, AnOperationCancelledBeforeItStartsOpensNoConnectionAndCallsNoCompletion) {
    auto cancelledOutcome = std::make_shared<Outcome>();
    auto cancelled = client->operationWithURLRequest(
        client->requestWithMethod("POST", std::string("api/3/apps/cancelled/integration"), pingParameters()),
        recordInto(cancelledOutcome));
    auto notices = std::make_shared<KeyValueRecorder>();
    notices->observe(cancelled, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionPrior);
    // Cancelled first and queued second: the operation is handed to the queue in its cancelled
    // state, so the queue itself has to get rid of it.
    cancelled->cancel();
    client->enqeueHTTPOperation(cancelled);
    auto nextOutcome = std::make_shared<Outcome>();
    // A second operation behind the cancelled one serves as the signal. Its completion shows that
    // the queue got past the first, which has no completion of its own to wait for.
    client->postPath(std::string("api/3/apps/next/integration"), pingParameters(), recordInto(nextOutcome));
    runUntilCalled(nextOutcome, "the next operation's completion");
    // Gives a completion of the cancelled operation that is merely late the chance to run before
    // the count is checked against zero.
    drainMainRunLoop();

    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_FALSE(cancelled->isExecuting());
    EXPECT_EQ(cancelledOutcome->calls, 0);
    EXPECT_FALSE(cancelled->response());
    // It never executed, and still announced the end, so that the queue let it go.
    EXPECT_EQ(notices->lines(),
              (std::vector<std::string>{"prior isExecuting", "prior isFinished", "isFinished", "isExecuting"}));
    // One request for two queued operations. The size check is fatal because the next line reads
    // the first entry.
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(service.requests()[0].target, "/api/3/apps/next/integration");
}

TEST_F(DKHTTPOperationTest, ATransportFailureCompletesWithTheErrorAndNoData) {
    std::shared_ptr<DKKitClient> refused;
    {
        // Exists just long enough to lend its address. The client made from it keeps pointing at
        // that port after the service is destroyed.
        DemoDistributionService gone;
        refused = clientFor(gone);
    }  // nothing listens on its port any more
    struct Case {
        const char* what;
        std::shared_ptr<DKKitClient> client;
        std::shared_ptr<NSDictionary> parameters;
        long code;
    };
    const std::vector<Case> cases = {
        {"connection refused", refused, nullptr, NSURLErrorCannotConnectToHost},
        // Query values are not escaped: this one leaves the request without a URL.
        {"no URL", client, NSDictionary::dictionaryWithPairs({{NSStr("q"), NSStr("a b")}}), NSURLErrorBadURL},
    };
    for (const auto& c : cases) {
        auto outcome = std::make_shared<Outcome>();
        // Both cases use the same path, so the client and the parameters alone decide which error
        // results.
        c.client->getPath(std::string("api/2/apps/abc"), c.parameters, recordInto(outcome));
        runUntilCalled(outcome, c.what);
        EXPECT_EQ(outcome->calls, 1) << c.what;
        EXPECT_TRUE(outcome->onMainThread) << c.what;
        EXPECT_FALSE(outcome->data) << c.what;
        ASSERT_TRUE(outcome->error) << c.what;
        EXPECT_EQ(outcome->error->domain(), std::string(NSURLErrorDomain)) << c.what;
        EXPECT_EQ(outcome->error->code(), c.code) << c.what;
    }
    // The client of the "no URL" case points at this running service. Zero requests show that the
    // failure came before anything was sent.
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(DKHTTPOperationTest, CancellingByPathAndMethodCountsTheMatchingQueuedOperations) {
    auto heldOutcome = std::make_shared<Outcome>();
    // The held operation keeps the serial queue busy, so the four operations added below are all
    // still waiting when they are cancelled and the counts are exact.
    auto held = runningHeldOperation(*client, heldOutcome);
    // Shared by both POSTs to A: a completion of either one would lift the count above the
    // expected zero.
    auto cancelledPosts = std::make_shared<Outcome>();
    auto cancelledGet = std::make_shared<Outcome>();
    auto other = std::make_shared<Outcome>();
    const std::string pingA = "api/3/apps/A/integration";
    client->postPath(pingA, pingParameters(), recordInto(cancelledPosts));
    client->postPath(pingA, pingParameters(), recordInto(cancelledPosts));
    client->getPath(pingA, nullptr, recordInto(cancelledGet));
    client->postPath(std::string("api/3/apps/B/integration"), pingParameters(), recordInto(other));

    // The held request's path with another method matches nothing, the running one included.
    EXPECT_EQ(client->cancelOperationsWithPath(kHeldPath.substr(1), std::string("GET")), 0u);
    // Path and method both have to match: the two POSTs to A count, while the GET to A and the
    // POST to B stay queued.
    EXPECT_EQ(client->cancelOperationsWithPath(pingA, std::string("POST")), 2u);
    // No path means any path. With the POSTs to A gone, the GET to A is the one GET left, and the
    // held POST is spared by its method.
    EXPECT_EQ(client->cancelOperationsWithPath(std::nullopt, std::string("GET")), 1u);
    EXPECT_FALSE(held->isCancelled());

    // Lets the held operation complete, which frees the queue for what is left in it, the POST to
    // B.
    service.server().release(kHeldPath);
    runUntilCalled(other, "the uncancelled ping");
    drainMainRunLoop();
    EXPECT_EQ(heldOutcome->calls, 1);
    EXPECT_EQ(other->calls, 1);
    EXPECT_EQ(cancelledPosts->calls, 0);
    EXPECT_EQ(cancelledGet->calls, 0);
    // Two of the five operations reached the service: the held one first, then B, hence index 1
    // below.
    ASSERT_EQ(service.requestCount(), 2u);
    EXPECT_EQ(service.requests()[1].target, "/api/3/apps/B/integration");
}

TEST_F(DKHTTPOperationTest, ARunningOperationThatIsCancelledFinishesSoTheSerialQueueMovesOn) {
    // Both rounds use the same client and service, so the second also shows that the queue still
    // works after a running operation was cancelled.
    for (bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread ? "cancelled from another thread" : "cancelled on the main thread");
        service.clearRequests();
        auto heldOutcome = std::make_shared<Outcome>();
        auto held = runningHeldOperation(*client, heldOutcome);
        auto nextOutcome = std::make_shared<Outcome>();
        client->postPath(std::string("api/3/apps/next/integration"), pingParameters(), recordInto(nextOutcome));

        if (fromAnotherThread) {
            std::thread([&] { held->cancel(); }).join();
            // The join proves that cancel() has returned, not that the operation has ended. Off
            // the main thread the end may come later, so the loop runs until it does.
            runCurrentLoopUntil([&] { return held->isFinished(); }, "the cancelled operation's end");
        } else {
            held->cancel();
            EXPECT_TRUE(held->isFinished());  // at once
        }
        EXPECT_FALSE(held->isExecuting());
        // The held answer has not been released at this point. The next operation can only
        // complete because the cancel freed the queue.
        runUntilCalled(nextOutcome, "the next operation's completion");
        drainMainRunLoop();
        EXPECT_EQ(heldOutcome->calls, 0);
        EXPECT_EQ(nextOutcome->calls, 1);
        // The answer that comes after the cancel reaches nobody.
        service.server().release(kHeldPath);
        drainMainRunLoop();
        EXPECT_EQ(heldOutcome->calls, 0);
    }
}

TEST_F(DKHTTPOperationTest, DestroyingTheClientCancelsItsOperations) {
    // A client of its own and not the fixture's, because the test has to destroy it while the
    // service goes on.
    auto kitClient = clientFor(service);
    auto runningOutcome = std::make_shared<Outcome>();
    auto running = runningHeldOperation(*kitClient, runningOutcome);
    auto queuedOutcome = std::make_shared<Outcome>();
    auto queued = kitClient->operationWithURLRequest(
        kitClient->requestWithMethod("POST", std::string("api/3/apps/queued/integration"), pingParameters()),
        recordInto(queuedOutcome));
    kitClient->enqeueHTTPOperation(queued);

    // Drops the test's reference to the client. The operations are held separately, so their state
    // can still be read afterwards.
    kitClient.reset();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(queued->isCancelled());
    // Being cancelled and being finished are separate states: the first is expected right after
    // the client is gone, the second once the main run loop has had its turn.
    runCurrentLoopUntil([&] { return running->isFinished() && queued->isFinished(); }, "the cancelled operations");
    drainMainRunLoop();
    EXPECT_EQ(runningOutcome->calls, 0);
    EXPECT_EQ(queuedOutcome->calls, 0);
    // The one request is the held one; the queued operation never reached the service. The held
    // answer is not released here, so TearDown stops the service with it pending.
    EXPECT_EQ(service.requestCount(), 1u);
}

}  // namespace
}  // namespace DKHTTPOperationTests

// URL connections against real servers on 127.0.0.1: events and their thread,
// requests as sent, redirects, bodies, broken answers, cancellation, the
// synchronous and queue forms, the network switch, cookies, the cache and HTTP
// authentication.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSStream.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLError.h"
#include "RecordingDelegate.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"

namespace {

// Each test gets a new fixture object and so its own server: the answers set on its paths and its
// count of requests start afresh. The cookie storage, the shared cache, the offline switch and the
// count of awaited work belong to the whole process instead, so a test that changes one of them
// has to put it back.
class Connection : public ::testing::Test {
protected:
    // The loop is drained on both sides of a test, so that what one test left on the main run loop
    // does not run in the middle of the next.
    void SetUp() override { drainMainRunLoop(); }
    // Runs before the fixture's members are destroyed, so work still due on the main run loop is
    // handled while the server exists.
    void TearDown() override { drainMainRunLoop(); }
    TestServer server;
};

TEST_F(Connection, AGetDeliversItsEventsInOrderOnTheRunLoopThread) {
    // The charset is in capitals and X-Twice is sent as two fields, so the checks below can see
    // both being normalised: the encoding name comes back in lower case, and the two fields come
    // back as one value, "a, b", whatever the case of the name asked for.
    server.answer("/hello", TestAnswer()
                                .withHeader("Content-Type", "text/plain; charset=ISO-8859-1")
                                .withHeader("X-Twice", "a")
                                .withHeader("X-Twice", "b")
                                .withBody("hello, world"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto connection = load(requestFor(server.url("/hello")), delegate);

    // The delegate records no event for body data, which is why the list goes from the response
    // straight to will-cache; the bytes are checked through its data instead.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"will-send " + server.url("/hello"), "response", "will-cache", "finished"}));
    EXPECT_EQ(delegate->threadOfEvents, std::this_thread::get_id());
    EXPECT_FALSE(delegate->eventsOnOtherThreads);
    EXPECT_EQ(delegate->data, "hello, world");
    auto response = delegate->httpResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(response->MIMEType()->text(), "text/plain");
    EXPECT_EQ(response->textEncodingName()->text(), "iso-8859-1");
    // The length of "hello, world": 5 letters, a comma, a space and 5 letters make 12.
    EXPECT_EQ(response->expectedContentLength(), 12);
    EXPECT_EQ(response->valueForHTTPHeaderField("x-twice")->text(), "a, b");
    EXPECT_EQ(response->URL()->absoluteString()->text(), server.url("/hello"));
    EXPECT_EQ(response->suggestedFilename()->text(), "hello");
    // Without a redirect, and with a delegate that leaves the request as it is, the current
    // request must still equal the original one.
    EXPECT_TRUE(connection->currentRequest()->isEqual(connection->originalRequest()));
}

TEST_F(Connection, EveryStatusIsAResponse) {
    // An error status is no load error: a 404 or 503 has a response and ends in "finished" just as
    // a 201 does. The statuses 204 and 304 carry no body in HTTP, so their answers are given an
    // empty one.
    for (int status : {201, 204, 304, 400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        server.answer("/status", TestAnswer().withStatus(status).withBody(status == 204 || status == 304 ? "" : "x"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(server.url("/status")), delegate);
        EXPECT_FALSE(delegate->error);
        EXPECT_EQ(delegate->statusCode(), status);
        EXPECT_EQ(delegate->events.back(), "finished");
    }
}

TEST_F(Connection, SendsTheURLExactlyAsBuilt) {
    // The targets hold what a careless URL rewrite would change: an escaped slash, escaped
    // reserved characters, dot segments, a double slash, an escaped tilde and a repeated query
    // name. No answer is set for them, as only the request that arrives matters.
    for (const char* target :
         {"/a%2Fb/c?q=a%20b&x=%3D%26&y=caf%C3%A9", "/path/../twice//slash?%7E=~", "/x?a=1&a=2#frag"}) {
        SCOPED_TRACE(target);
        // Requests are numbered from the last clearing, so after this waitForRequest(1) means the
        // request of this round and not that of the first target.
        server.clearRequests();
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(server.url(target)), delegate);
        auto request = server.waitForRequest(1);
        ASSERT_TRUE(request);
        std::string sent = target;
        // A fragment stays with the client and is not sent: "/x?a=1&a=2#frag" has to arrive as
        // "/x?a=1&a=2". For a target without '#', find gives npos and substr keeps the whole
        // string.
        sent = sent.substr(0, sent.find('#'));
        EXPECT_EQ(request->target, sent);
    }
}

TEST_F(Connection, MethodsHeadersAndBodiesReachTheServer) {
    // The method comes back as the answer's body, so delegate->data shows that the answer belongs
    // to the request just sent.
    server.setFallback([](const TestRequest& request) { return TestAnswer().withBody(request.method); });
    struct Case {
        const char* method;
        const char* body;  // nullptr: none
    };
    // The last three cases have no body. They include a POST, whose method allows one, and it must
    // reach the server as a POST with an empty body.
    for (const Case& c : {Case{"POST", "a=1&b=2"}, Case{"PUT", "{\"x\":1}"}, Case{"PATCH", "p"},
                          Case{"DELETE", nullptr}, Case{"POST", nullptr}, Case{"GET", nullptr}}) {
        SCOPED_TRACE(c.method);
        server.clearRequests();
        auto request = requestFor(server.url("/echo"));
        request->setHTTPMethod(c.method);
        if (c.body) request->setHTTPBody(NSData::dataWithString(c.body));
        request->setValueForHTTPHeaderField(NSStr("application/json"), "Accept");
        // Adding to a field appends to it, and names are compared without regard to case, so
        // "X-List" and "x-list" become one field. The request joins the values with a bare comma,
        // "first,second", whereas the response in the first test joins its repeated fields with a
        // comma and a space.
        request->addValueForHTTPHeaderField(NSStr("first"), "X-List");
        request->addValueForHTTPHeaderField(NSStr("second"), "x-list");
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        auto seen = server.waitForRequest(1);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->method, c.method);
        EXPECT_EQ(seen->body, c.body ? c.body : "");
        EXPECT_EQ(seen->header("Accept"), "application/json");
        EXPECT_EQ(seen->header("X-List"), "first,second");
        // An Expect header would have the client wait for an interim answer before it sends the
        // body; no request may carry one, with a body or without.
        EXPECT_FALSE(seen->hasHeader("Expect"));
        EXPECT_EQ(delegate->data, c.method);
        // Upload progress is checked only where there is something to upload. The bodies are plain
        // ASCII, so strlen gives their size in bytes: "a=1&b=2" has to end at 7 sent of 7
        // expected.
        if (c.body) {
            EXPECT_EQ(delegate->sentTotal, static_cast<long long>(std::strlen(c.body)));
            EXPECT_EQ(delegate->sentExpected, static_cast<long long>(std::strlen(c.body)));
        }
    }
}

TEST_F(Connection, HeadAsksForNoBody) {
    // The answer has a body on purpose: the delegate must end with empty data because of the
    // method, not because the server had nothing to give.
    server.answer("/head", TestAnswer().withHeader("Content-Type", "text/plain").withBody("not sent"));
    auto request = requestFor(server.url("/head"));
    request->setHTTPMethod("HEAD");
    auto delegate = std::make_shared<RecordingDelegate>();
    load(request, delegate);
    EXPECT_EQ(server.waitForRequest(1)->method, "HEAD");
    EXPECT_EQ(delegate->statusCode(), 200);
    EXPECT_EQ(delegate->data, "");
}

TEST_F(Connection, ABodyStreamIsSent) {
    server.answer("/upload", TestAnswer().withStatus(201));
    // At 200000 bytes the body spans many network packets, so an upload that stops after a first
    // piece shows up in the comparison below.
    const std::string body(200000, 'u');
    // A stream does not tell its length beforehand. The body must arrive complete both when the
    // caller states the length in a header and when nobody does.
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength);
        server.clearRequests();
        auto request = requestFor(server.url("/upload"));
        request->setHTTPMethod("POST");
        // Reading uses a stream up, so each round makes a new one over the same bytes.
        request->setHTTPBodyStream(NSInputStream::inputStreamWithData(NSData::dataWithString(body)));
        if (withLength) request->setValueForHTTPHeaderField(NSStr(std::to_string(body.size())), "Content-Length");
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        EXPECT_EQ(delegate->statusCode(), 201);
        auto seen = server.waitForRequest(1);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->body, body);
        EXPECT_EQ(delegate->sentTotal, static_cast<long long>(body.size()));
    }
}

TEST_F(Connection, RedirectsGoThroughTheDelegate) {
    // The escaped slash in the target's query must survive the redirect: it is expected as "%2F"
    // both in the event and in the request the server sees.
    server.answer("/from", TestAnswer().withRedirect("/to?x=%2F").withBody("moved"));
    server.route("/to", [](const TestRequest& request) {
        return TestAnswer().withBody("arrived " + request.method + " " + request.header("X-Added"));
    });

    auto follow = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/from")), follow);
    // The first request is announced with will-send and the proposed one with redirect. The 302 in
    // between produces no response event, and its body "moved" does not mix with the data of the
    // final answer.
    EXPECT_EQ(follow->events,
              (std::vector<std::string>{"will-send " + server.url("/from"), "redirect " + server.url("/to?x=%2F"),
                                        "response", "will-cache", "finished"}));
    // The trailing space is right: this request has no X-Added field, and the route puts an empty
    // value after the space.
    EXPECT_EQ(follow->data, "arrived GET ");
    EXPECT_EQ(server.waitForRequest(2)->target, "/to?x=%2F");

    auto change = std::make_shared<RecordingDelegate>();
    // What the callback returns is sent in place of the proposed request. It changes a mutable
    // copy, and the added header then shows up in the body that the route builds.
    change->onRedirect = [](const std::shared_ptr<NSURLRequest>& proposed, const std::shared_ptr<NSURLResponse>&) {
        auto changed = proposed->mutableCopy();
        changed->addValueForHTTPHeaderField(NSStr("yes"), "X-Added");
        return std::shared_ptr<NSURLRequest>(changed);
    };
    load(requestFor(server.url("/from")), change);
    EXPECT_EQ(change->data, "arrived GET yes");

    auto refuse = std::make_shared<RecordingDelegate>();
    // A null request refuses the redirect. The 302 then becomes the final response, with its own
    // body, and the load ends in "finished" rather than in an error.
    refuse->onRedirect = [](const auto&, const auto&) { return std::shared_ptr<NSURLRequest>(); };
    load(requestFor(server.url("/from")), refuse);
    EXPECT_EQ(refuse->statusCode(), 302);
    EXPECT_EQ(refuse->data, "moved");
    EXPECT_EQ(refuse->events.back(), "finished");
}

TEST_F(Connection, RedirectMethodsFollowTheStatus) {
    // The route answers with the method and the body it received, so a single string shows whether
    // the redirect kept both: "GET:" for a POST turned into a GET without a body, "POST:data" for
    // one that was repeated.
    server.route("/target",
                 [](const TestRequest& request) { return TestAnswer().withBody(request.method + ":" + request.body); });
    struct Case {
        int status;
        const char* expected;
    };
    // A 301, 302 or 303 turns the POST into a GET and drops its body; a 307 or 308 must repeat the
    // request as it was, which means the body has to be available for sending a second time.
    for (const Case& c :
         {Case{301, "GET:"}, Case{302, "GET:"}, Case{303, "GET:"}, Case{307, "POST:data"}, Case{308, "POST:data"}}) {
        SCOPED_TRACE(c.status);
        server.answer("/post", TestAnswer().withStatus(c.status).withRedirect("/target"));
        auto request = requestFor(server.url("/post"));
        request->setHTTPMethod("POST");
        request->setHTTPBody(NSData::dataWithString("data"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(request, delegate);
        EXPECT_EQ(delegate->data, c.expected);
    }
}

TEST_F(Connection, OnlyWebSchemesAreLoadedAlsoAfterARedirect) {
    server.answer("/elsewhere", TestAnswer().withRedirect("ftp://127.0.0.1/file"));
    // This path redirects to itself, so the load can end only by reaching the limit on redirects.
    server.answer("/loop", TestAnswer().withRedirect("/loop"));
    struct Case {
        std::string url;
        long code;
        std::string failing;
    };
    // The failing URL is the one that could not be loaded, not the one first asked for: a load of
    // /elsewhere reports the ftp address it was sent to. For /loop the two are the same.
    for (const Case& c :
         {Case{"ftp://127.0.0.1/x", NSURLErrorUnsupportedURL, "ftp://127.0.0.1/x"},
          Case{"mailto:someone@example.invalid", NSURLErrorUnsupportedURL, "mailto:someone@example.invalid"},
          Case{server.url("/elsewhere"), NSURLErrorUnsupportedURL, "ftp://127.0.0.1/file"},
          Case{server.url("/loop"), NSURLErrorHTTPTooManyRedirects, server.url("/loop")}}) {
        SCOPED_TRACE(c.url);
        // canHandleRequest judges the given request alone. It says yes to /elsewhere and /loop,
        // whose loads fail later, and no to the ftp and mailto addresses, which fail from the
        // outset.
        EXPECT_EQ(NSURLConnection::canHandleRequest(requestFor(c.url)), c.url.starts_with("http"));
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(c.url), delegate);
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->domain(), NSURLErrorDomain);
        EXPECT_EQ(delegate->error->code(), c.code);
        // The error names the failing URL under two keys, once as a string and once as an NSURL,
        // and callers may read either.
        auto info = delegate->error->userInfo();
        EXPECT_EQ(as<NSString>(info->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)))->text(),
                  c.failing);
        EXPECT_TRUE(as<NSURL>(info->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey))));
    }
}

TEST_F(Connection, CompressedAndChunkedBodiesArriveDecoded) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    server.answer("/gzip", TestAnswer().withBody(text).withGzip());
    server.answer("/chunked-gzip", TestAnswer().withBody(text).withGzip().withChunks());
    server.answer("/chunked", TestAnswer().withBody(text).withChunks());
    for (const char* path : {"/gzip", "/chunked-gzip", "/chunked"}) {
        SCOPED_TRACE(path);
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(server.url(path)), delegate);
        EXPECT_EQ(delegate->data, text);
        // No usable length is known beforehand in any of the three cases: with gzip a stated
        // length would count the compressed bytes and not those delivered, and a chunked answer
        // states none.
        EXPECT_EQ(delegate->httpResponse()->expectedContentLength(), NSURLResponseUnknownLength);
    }
    // The requests were not cleared in the loop, so number 1 is the one for /gzip. The test set no
    // such header; the loader itself offers the two encodings.
    EXPECT_EQ(server.waitForRequest(1)->header("Accept-Encoding"), "gzip, deflate");
}

TEST_F(Connection, ALargeDownloadArrivesWhole) {
    const std::string pattern = "0123456789abcdef";
    // The pattern is 16 bytes long and divides 8 MiB evenly, so the 5 extra bytes start it anew.
    // That is why the last five must be "01234", which an answer shifted by some bytes would not
    // give.
    const std::size_t size = 8 * 1024 * 1024 + 5;
    server.answer("/large", TestAnswer().withBody(pattern).withSize(size));
    auto delegate = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/large")), delegate);
    // An ASSERT and not an EXPECT: substr below throws when the data is shorter than the position
    // it is given.
    ASSERT_EQ(delegate->data.size(), size);
    EXPECT_EQ(delegate->httpResponse()->expectedContentLength(), static_cast<long long>(size));
    EXPECT_EQ(delegate->data.substr(size - 5), "01234");
}

TEST_F(Connection, BrokenAnswersEndInTheRightError) {
    // Three ways for an answer to break: the connection is reset after 70000 of 300000 bytes, the
    // server falls silent after 10 of 100, or the answer is held back entirely. The first must be
    // reported as a lost connection, the other two as a timeout.
    server.answer("/reset", TestAnswer().withBody(std::string(300000, 'r')).withResetAfter(70000));
    server.answer("/stall", TestAnswer().withBody(std::string(100, 's')).withStallAfter(10));
    server.answer("/silent", TestAnswer().withHold());
    // This server is started only to get a port and stopped again at once, so that nothing listens
    // there and connecting is refused. The URL is taken while the server still runs.
    TestServer stopped;
    std::string closedURL = stopped.url("/gone");
    stopped.stop();
    struct Case {
        std::string url;
        double timeout;
        long code;
    };
    // The cases that are not about time get a limit of 30 seconds, so that their own error comes
    // long before a timeout could.
    for (const Case& c :
         {Case{server.url("/reset"), 30, NSURLErrorNetworkConnectionLost},
          Case{server.url("/stall"), 0.5, NSURLErrorTimedOut}, Case{server.url("/silent"), 0.5, NSURLErrorTimedOut},
          Case{closedURL, 30, NSURLErrorCannotConnectToHost}}) {
        SCOPED_TRACE(c.url);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto started = std::chrono::steady_clock::now();
        load(requestFor(c.url, c.timeout), delegate);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code(), c.code);
        if (c.code == NSURLErrorTimedOut) {
            // A limit of 0.5 seconds has to end the load between 0.45 and 2.5 seconds. The lower
            // bound catches a load that reports a timeout without having waited for it.
            EXPECT_GE(elapsed, c.timeout * 0.9);
            EXPECT_LT(elapsed, c.timeout + 2.0);  // ends within its limit (and some scheduling slack)
        }
    }
    // The load has timed out, but the server still holds its answer; it is let go before the
    // fixture takes the server down.
    server.release("/silent");
}

// A server that answers one connection with bytes that are no HTTP answer.
class GarbageServer {
public:
    GarbageServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces set the port to zero, which makes bind choose a free one; getsockname then
        // reads back which it was, and ntohs turns it from network into host byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        // Listening starts before the constructor returns, so a client may connect as soon as it
        // has the URL: the system queues the connection until the thread reaches accept.
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            int connection = accept(listener_, nullptr, nullptr);
            char buffer[4096];
            // The request is read before anything is sent. Closing a socket that still has unread
            // input can send a reset, and the client might then see a lost connection instead of
            // the garbage.
            ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            (void)got;
            const char garbage[] = "SPEAKING SOMETHING ELSE\r\n\r\n";
            // The size less one leaves out the terminating null, so 27 of the array's 28 bytes are
            // sent. MSG_NOSIGNAL turns a client that has already gone into an error return, where
            // a SIGPIPE would end the test process.
            ssize_t sent = send(connection, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
            (void)sent;
            close(connection);
        });
    }
    ~GarbageServer() {
        // The thread ends only after it has served a connection, so whoever makes this server must
        // load from it once, or the join waits in accept. The listener is closed afterwards
        // because the thread uses it until then.
        thread_.join();
        close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Connection, AnAnswerThatIsNoHTTPIsABadServerResponse) {
    GarbageServer garbage;
    auto delegate = std::make_shared<RecordingDelegate>();
    load(requestFor(garbage.url()), delegate);
    ASSERT_TRUE(delegate->error);
    // The server did answer, and the connection worked: bytes that do not begin with an HTTP
    // status line count as a bad answer, not as a lost connection.
    EXPECT_EQ(delegate->error->code(), NSURLErrorBadServerResponse);
}

TEST_F(Connection, ACancelledConnectionCallsNothingMore) {
    server.answer("/held", TestAnswer().withBody("late").withHold());
    server.answer("/next", TestAnswer().withBody("next"));
    auto cancelled = std::make_shared<RecordingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), cancelled);
    // The request leaves only after the delegate has handled will-send, so the loop runs until
    // that event. Waiting for the server to have the request then makes sure that the cancel meets
    // a load under way.
    runCurrentLoopUntil([&] { return !cancelled->events.empty(); }, "will-send");
    ASSERT_TRUE(server.waitForRequest(1));
    connection->cancel();
    // The answer is let go only after the cancel, so it reaches a load that has already been
    // cancelled.
    server.release("/held");

    // Whatever the cancelled load could still have done would come before the next load ends.
    auto next = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/next")), next);
    EXPECT_EQ(next->data, "next");
    drainMainRunLoop();
    EXPECT_EQ(cancelled->events, (std::vector<std::string>{"will-send " + server.url("/held")}));
    EXPECT_FALSE(cancelled->finished);
}

TEST_F(Connection, EventsFollowTheScheduledRunLoopAndModes) {
    server.answer("/mode", TestAnswer().withBody("in mode"));
    const std::string mode = "wayminder.test.mode";
    auto delegate = std::make_shared<RecordingDelegate>();
    // The last argument keeps the connection from starting, and the run below shows that it is not
    // in the default mode either. This leaves room to choose a mode before start.
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/mode")), delegate, false);
    connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), mode);
    connection->start();
    // The default mode does not see the connection's events (not even the first, before the request leaves).
    NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(server.requestCount(), 0u);
    // Each turn of the loop below may wait for up to 1e9 seconds, so the watchdog is what stops a
    // load that never ends.
    Watchdog watchdog("the load in a custom mode");
    // The load ends (the run loop lets go of the connection) in a turn of that mode after the last event:
    // the mode runs until then, or the load would stay awaited for the rest of the process.
    std::weak_ptr<NSURLConnection> loading = connection;
    // The test gives up its own reference, or the weak pointer could not expire and the loop below
    // would not end.
    connection.reset();
    while (!delegate->finished || !loading.expired()) NSRunLoop::currentRunLoop()->runInMode(mode, 1e9, true);
    EXPECT_EQ(delegate->data, "in mode");
}

TEST_F(Connection, AConnectionMadeOnAnotherThreadDeliversThere) {
    server.answer("/thread", TestAnswer().withBody("there"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto finished = dispatch_semaphore_create(0);
    // Written on the new thread and read on this one only after the semaphore has been waited for,
    // so the two accesses cannot overlap.
    std::thread::id loadingThread;
    NSThread::detachNewThread([&] {
        loadingThread = std::this_thread::get_id();
        // Scheduled in the common modes, as the HTTP library's network thread does.
        auto connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/thread")), delegate, false);
        // The default mode is one of the common modes, so running the loop in the default mode
        // below delivers the connection's events.
        connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
        connection->start();
        // The connection lets go of itself and its delegate in a turn of this run loop after the last event;
        // the thread keeps its loop running until then, as the HTTP library's network thread does.
        std::weak_ptr<NSURLConnection> loading = connection;
        connection.reset();
        while (!delegate->finished || !loading.expired())
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        // Signalled last: the thread works on this test's locals by reference, and the test must
        // not return while they are in use.
        dispatch_semaphore_signal(finished);
    });
    Watchdog watchdog("the load on another thread");
    dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(delegate->threadOfEvents, loadingThread);
    EXPECT_FALSE(delegate->eventsOnOtherThreads);
    EXPECT_EQ(delegate->data, "there");
}

// A thread that ends while its connection loads never runs the connection's events, the last of which
// (the connection letting go of itself) among them: the connection must go away all the same.
TEST_F(Connection, AConnectionWhoseThreadEndsWhileItLoadsGoesAway) {
    server.answer("/orphan", TestAnswer().withBody("orphan"));
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<NSURLConnection> loading;
    auto started = dispatch_semaphore_create(0);
    // The thread starts the connection and returns without ever running its loop. Its local
    // reference goes with it, so whatever still keeps the connection after that has to let go by
    // itself.
    NSThread::detachNewThread([&] {
        auto connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/orphan")), delegate, false);
        connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        connection->start();
        // Set before the signal, so that the waiting thread does not look at an empty weak
        // pointer, which would count as expired.
        loading = connection;
        dispatch_semaphore_signal(started);
    });
    Watchdog watchdog("a connection whose thread ended");
    dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
    while (!loading.expired()) std::this_thread::yield();
    // Not even will-send may have been delivered: it too needs a turn of the run loop of the
    // thread that has ended.
    EXPECT_TRUE(delegate->events.empty());
}

// Whatever becomes of a thread's connections (loading, taken off their run loop, never started, scheduled
// in a mode the thread never runs), none outlives the thread, nor keeps its delegate.
TEST_F(Connection, AThousandConnectionsOfAThreadThatEndsAreAllReleased) {
    server.answer("/many", TestAnswer().withBody("many"));
    const std::string mode = "wayminder.test.unrun";
    // The new thread fills both lists, and this one reads them only after the semaphore. They hold
    // weak pointers, so the lists themselves keep nothing alive.
    std::vector<std::weak_ptr<NSURLConnection>> connections;
    std::vector<std::weak_ptr<NSURLConnectionDelegate>> delegates;
    auto made = dispatch_semaphore_create(0);
    NSThread::detachNewThread([&] {
        auto loop = NSRunLoop::currentRunLoop();
        for (int i = 0; i < 1000; ++i) {
            auto delegate = std::make_shared<RecordingDelegate>();
            std::shared_ptr<NSURLConnection> connection;
            // The remainder gives each of the four situations 250 of the thousand connections.
            switch (i % 4) {
                case 0:  // loading in the default mode
                    connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/many")), delegate);
                    break;
                case 1:  // taken off its run loop, then started: its events wait
                    connection =
                        NSURLConnection::connectionWithRequest(requestFor(server.url("/many")), delegate, false);
                    connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
                    connection->unscheduleFromRunLoop(loop, NSDefaultRunLoopMode);
                    connection->start();
                    break;
                case 2:  // never started
                    connection =
                        NSURLConnection::connectionWithRequest(requestFor(server.url("/many")), delegate, false);
                    break;
                default:  // started in a mode the thread never runs
                    connection =
                        NSURLConnection::connectionWithRequest(requestFor(server.url("/many")), delegate, false);
                    connection->scheduleInRunLoop(loop, mode);
                    connection->start();
                    break;
            }
            connections.push_back(connection);
            delegates.push_back(delegate);
        }
        dispatch_semaphore_signal(made);
    });
    Watchdog watchdog("the connections of a thread that ended", std::chrono::seconds(30));
    dispatch_semaphore_wait(made, DISPATCH_TIME_FOREVER);
    // The list is a generic parameter because connections and delegates are weak pointers of
    // different types. Both lists are polled, as a delegate could still be held after its
    // connection has gone.
    auto expired = [](const auto& list) {
        return std::all_of(list.begin(), list.end(), [](const auto& weak) { return weak.expired(); });
    };
    while (!expired(connections) || !expired(delegates)) std::this_thread::yield();
    // A request leaves only after will-send has been handled on the run loop, and this thread
    // never ran its loop, so not one of the started connections may have reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

// While it loads, a connection is held by its run loop: one that nobody else holds still loads to its end,
// and is released with its delegate when it has finished.
TEST_F(Connection, ARunLoopHoldsItsConnectionsWhileTheyLoad) {
    server.answer("/held", TestAnswer().withBody("held"));
    auto delegate = std::make_shared<RecordingDelegate>();
    // The returned shared pointer lives only to the end of this statement. That the weak one is
    // still valid below shows that the run loop holds the connection.
    std::weak_ptr<NSURLConnection> connection =
        NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), delegate);
    std::weak_ptr<NSURLConnectionDelegate> weakDelegate = delegate;
    EXPECT_FALSE(connection.expired());
    runCurrentLoopUntil([&] { return connection.expired(); }, "a connection that only its run loop holds");
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(delegate->data, "held");
    // This drops the test's own reference, the last one there should be. If the delegate lives on,
    // something of the finished load still keeps it.
    delegate.reset();
    EXPECT_TRUE(weakDelegate.expired());

    // Taken off its run loop, a connection that is still held keeps its events for a run loop again.
    auto waiting = std::make_shared<RecordingDelegate>();
    auto paused = NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), waiting, false);
    auto loop = NSRunLoop::currentRunLoop();
    paused->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
    paused->unscheduleFromRunLoop(loop, NSDefaultRunLoopMode);
    paused->start();
    loop->runInMode(NSDefaultRunLoopMode, 0, false);
    EXPECT_TRUE(waiting->events.empty());
    EXPECT_EQ(server.requestCount(), 1u);  // the first load's only
    // There is no second start: the earlier one still counts, and the load goes ahead once its
    // events have a run loop to be delivered on.
    paused->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
    std::weak_ptr<NSURLConnection> resumed = paused;
    paused.reset();
    runCurrentLoopUntil([&] { return resumed.expired(); }, "a connection scheduled again");
    EXPECT_TRUE(waiting->finished);
    EXPECT_EQ(waiting->data, "held");
}

// A delegate that cancels its connection from one of its calls. Only the connection holds it; after the
// cancel it has the loading thread handle a synchronous request (which comes after whatever the cancel
// asked of that thread) and then still uses itself, as a delegate may after a cancel.
class CancellingDelegate : public RecordingDelegate {
public:
    // The first argument names the event at which to cancel, the second the URL of the synchronous
    // request made after it. The log is shared with the test because the test reads it when this
    // delegate has already been released.
    CancellingDelegate(std::string at, std::string lateURL, std::shared_ptr<std::vector<std::string>> log)
        : at_(std::move(at)), lateURL_(std::move(lateURL)), log_(std::move(log)) {}
    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        // The recording part goes first, as in the other overrides, so the event is complete
        // before note may cancel. After a cancel the answer is still returned, and the connection
        // must not act on it.
        auto answer = RecordingDelegate::connectionWillSendRequest(connection, request, redirectResponse);
        note(connection, "will-send");
        return answer;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override {
        RecordingDelegate::connectionDidReceiveResponse(connection, response);
        note(connection, "response");
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& chunk) override {
        RecordingDelegate::connectionDidReceiveData(connection, chunk);
        note(connection, "data");
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override {
        RecordingDelegate::connectionDidFinishLoading(connection);
        note(connection, "finished");
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const std::shared_ptr<NSError>& error) override {
        RecordingDelegate::connectionDidFailWithError(connection, error);
        note(connection, "failed");
    }

private:
    // Every override ends here. Each event is logged, and the chosen one cancels from within the
    // delegate's own call, which means the connection must keep the delegate alive until that call
    // has returned.
    void note(const std::shared_ptr<NSURLConnection>& connection, const std::string& event) {
        log_->push_back(event);
        // The body may come in several pieces, so the chosen event can occur more than once; the
        // flag lets only the first of them cancel.
        if (event != at_ || cancelled_) return;
        connection->cancel();
        // The result and the error are not looked at. What counts is that the loading thread has
        // got through this request, and with it through whatever the cancel asked for before.
        std::shared_ptr<NSError> error;
        (void)NSURLConnection::sendSynchronousRequest(requestFor(lateURL_), nullptr, &error);
        // These two lines touch the delegate's own members after the cancel. If the cancel
        // released the delegate too early, they would use an object that is gone.
        cancelled_ = true;
        log_->push_back("cancelled");
    }

    std::string at_, lateURL_;
    std::shared_ptr<std::vector<std::string>> log_;
    bool cancelled_ = false;
};

TEST_F(Connection, AConnectionCancelledFromItsDelegatesCallStopsThereAndIsReleased) {
    server.answer("/small", TestAnswer().withBody("small"));
    // A body of 1 << 20 bytes, 1048576, is meant to arrive in several pieces, so that a cancel at
    // the first one leaves more data to come. The expected log has just one "data" for it.
    server.answer("/large", TestAnswer().withBody(std::string(1 << 20, 'x')));
    server.answer("/late", TestAnswer().withBody("late"));
    // A case holds the event to cancel at, the path to load and the complete log. The "finished"
    // case cancels a load that is already over, which must release everything just the same.
    struct Case {
        std::string at, path;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"will-send", "/small", {"will-send", "cancelled"}},
        {"response", "/small", {"will-send", "response", "cancelled"}},
        {"data", "/large", {"will-send", "response", "data", "cancelled"}},
        {"finished", "/small", {"will-send", "response", "data", "finished", "cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        auto log = std::make_shared<std::vector<std::string>>();
        auto delegate = std::make_shared<CancellingDelegate>(c.at, server.url("/late"), log);
        std::weak_ptr<NSURLConnectionDelegate> weakDelegate = delegate;
        std::weak_ptr<NSURLConnection> connection =
            NSURLConnection::connectionWithRequest(requestFor(server.url(c.path)), delegate);
        // From here on only the connection holds the delegate, and nothing in the test holds the
        // connection, so both weak pointers tell what the loading code itself keeps.
        delegate.reset();
        runCurrentLoopUntil([&] { return !log->empty() && log->back() == "cancelled"; }, "the cancel of " + c.at);
        // Released as soon as the call that cancelled has returned.
        EXPECT_TRUE(connection.expired());
        EXPECT_TRUE(weakDelegate.expired());
        // Nothing comes after the cancel (a later load ends after whatever the cancelled one could still do).
        auto next = std::make_shared<RecordingDelegate>();
        load(requestFor(server.url("/small")), next);
        drainMainRunLoop();
        // Compared only after another load has ended and the main run loop has been drained, so
        // that a late call of the cancelled connection would be in the log.
        EXPECT_EQ(*log, c.log);
    }
}

TEST_F(Connection, SynchronousAndQueueForms) {
    server.answer("/sync", TestAnswer().withStatus(404).withHeader("Content-Type", "application/json").withBody("{}"));
    std::shared_ptr<NSURLResponse> response;
    std::shared_ptr<NSError> error;
    // As with a delegate, a 404 is a response and not an error: the call returns the data and
    // leaves the error null.
    auto data = NSURLConnection::sendSynchronousRequest(requestFor(server.url("/sync")), &response, &error);
    ASSERT_TRUE(data);
    EXPECT_FALSE(error);
    // NSData has a length and no terminating null, so the string is built from both.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "{}");
    EXPECT_EQ(as<NSHTTPURLResponse>(response)->statusCode(), 404);

    TestServer stopped;
    std::string closedURL = stopped.url("/gone");
    stopped.stop();
    // The same variables are used again, now for a load that cannot connect: no data comes back,
    // and the error is set.
    data = NSURLConnection::sendSynchronousRequest(requestFor(closedURL), &response, &error);
    EXPECT_FALSE(data);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSURLErrorCannotConnectToHost);

    bool called = false;
    bool onMainThread = false;
    std::string body;
    // The handler writes to locals of this test by reference, so the wait below has to see it run
    // before the test may end. It runs on the main queue, which is why the current loop must be
    // run for it.
    NSURLConnection::sendAsynchronousRequest(
        requestFor(server.url("/sync")), NSOperationQueue::mainQueue(), [&](auto answer, auto bytes, auto failure) {
            called = true;
            onMainThread = NSThread::isMainThread();
            EXPECT_FALSE(failure);
            EXPECT_EQ(as<NSHTTPURLResponse>(answer)->statusCode(), 404);
            body.assign(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
        });
    runCurrentLoopUntil([&] { return called; }, "the queue form's handler");
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(body, "{}");
}

// A load is awaited work from its start until its end has been handled on its run loop's thread, after
// the delegate's last call; a cancel ends it at once; the queue form's load ends only once its handler is
// on the queue. A stepped clock holds still on that count, so none may end early or be left over.
TEST_F(Connection, ALoadIsAwaitedFromItsStartUntilItsEndIsHandled) {
    // Reads the count inside the delegate's last call, where the load must still be counted. The
    // initial -1 is no possible count, so a call that never came would show.
    class CountingDelegate : public RecordingDelegate {
    public:
        void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override {
            countAtFinish = NSAwaitedWorkCount();
            RecordingDelegate::connectionDidFinishLoading(connection);
        }
        long countAtFinish = -1;
    };
    // An earlier test's load in this process ends on its run loop's thread after its handler has run.
    // That thread need not be this one, and the end does not wake this run loop: the count is polled
    // while this run loop handles what is due, and one that never ended fails the test here.
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (NSAwaitedWorkCount() != 0 && std::chrono::steady_clock::now() < limit) {
            NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(NSAwaitedWorkCount(), 0) << "the earlier loads of the process did not end";
    }
    server.answer("/held", TestAnswer().withBody("late").withHold());
    auto delegate = std::make_shared<CountingDelegate>();
    auto connection = NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), delegate);
    // The count rises within the call that starts the connection, before any run loop has turned.
    EXPECT_EQ(NSAwaitedWorkCount(), 1);
    runCurrentLoopUntil([&] { return !delegate->events.empty(); }, "will-send");
    ASSERT_TRUE(server.waitForRequest(1));
    EXPECT_EQ(NSAwaitedWorkCount(), 1);
    server.release("/held");
    // The loop runs until the count is zero and not until the delegate has finished, because the
    // load's end is handled only after the delegate's last call.
    runCurrentLoopUntil([&] { return NSAwaitedWorkCount() == 0; }, "the load's end");
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(delegate->countAtFinish, 1) << "still awaited during the delegate's last call";

    // This connection was never started and so never counted; if its cancel counted down all the
    // same, the count would be 0 instead of 1 after the next start.
    auto unstarted = NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), delegate, false);
    unstarted->cancel();
    auto cancelled = NSURLConnection::connectionWithRequest(requestFor(server.url("/held")), delegate);
    EXPECT_EQ(NSAwaitedWorkCount(), 1);
    cancelled->cancel();
    // The second cancel must change nothing: the count goes from 1 to 0 with the first and has to
    // stay there instead of reaching -1.
    cancelled->cancel();
    EXPECT_EQ(NSAwaitedWorkCount(), 0) << "a cancel ends it once; an unstarted one was never counted";

    bool called = false;
    // Held until it has been counted: an answer at once could end the load before the count is read.
    server.answer("/queued", TestAnswer().withBody("queued").withHold());
    NSURLConnection::sendAsynchronousRequest(requestFor(server.url("/queued")), NSOperationQueue::mainQueue(),
                                             [&](auto, auto, auto) { called = true; });
    EXPECT_EQ(NSAwaitedWorkCount(), 1);
    // Waited for without running the main run loop: its end comes on the loading thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Looks for the path instead of a request number, so the wait does not depend on how many of
    // this test's earlier loads reached the server.
    const auto arrived = [this] {
        for (const auto& request : server.requests())
            if (request.path == "/queued") return true;
        return false;
    };
    while (!arrived() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.release("/queued");
    while (NSAwaitedWorkCount() != 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(NSAwaitedWorkCount(), 0);
    // The main run loop has not run since the request was made, so the handler can only be waiting
    // on the queue, although the load has already ended.
    EXPECT_FALSE(called);
    drainMainRunLoop();
    EXPECT_TRUE(called) << "the handler was on the main queue when the load ended";
}

TEST_F(Connection, WithTheNetworkAwayEveryLoadFails) {
    server.answer("/online", TestAnswer().withBody("on"));
    {
        // The switch is turned back before the first ASSERT, since a failed one leaves the test at
        // once and would keep later tests offline.
        SCNetworkSetOfflineForTesting(true);
        auto delegate = std::make_shared<RecordingDelegate>();
        load(requestFor(server.url("/online")), delegate);
        SCNetworkSetOfflineForTesting(false);
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code(), NSURLErrorNotConnectedToInternet);
    }
    {
        // The environment variable is the second way to be offline. The object confines it to this
        // block, and the synchronous form must obey it as well.
        ScopedEnvironment offline("WAYMINDER_NETWORK_OFFLINE", "1");
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(NSURLConnection::sendSynchronousRequest(requestFor(server.url("/online")), nullptr, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), NSURLErrorNotConnectedToInternet);
    }
    // Both loads have to fail before anything is sent. The same URL then loads without trouble,
    // which shows that the failures came from the switch and not from the server.
    EXPECT_EQ(server.requestCount(), 0u);
    auto delegate = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/online")), delegate);
    EXPECT_EQ(delegate->data, "on");
}

TEST_F(Connection, CookiesAreStoredAndSent) {
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    // The two cookies differ in path: session goes to every path of the host, pref only to those
    // below /account.
    server.answer("/login",
                  TestAnswer()
                      .withHeader("Set-Cookie", "session=abc; Path=/")
                      .withHeader("Set-Cookie", "pref=x; Path=/account; Expires=Wed, 09 Jun 2100 10:18:14 GMT")
                      .withBody("ok"));
    server.answer("/account/page", TestAnswer().withBody("page"));
    server.answer("/other", TestAnswer().withBody("other"));
    load(requestFor(server.url("/login")), std::make_shared<RecordingDelegate>());
    auto cookies = storage->cookiesForURL(NSURL::URLWithString(server.url("/account/page")));
    ASSERT_EQ(cookies->count(), 2u);
    // The cookie with the longer path comes first: pref with /account stands before session with
    // /, although the server set them the other way round.
    EXPECT_EQ(as<NSHTTPCookie>(cookies->objectAtIndex(0))->name()->text(), "pref");

    load(requestFor(server.url("/account/page")), std::make_shared<RecordingDelegate>());
    load(requestFor(server.url("/other")), std::make_shared<RecordingDelegate>());
    auto withoutCookies = requestFor(server.url("/other"));
    withoutCookies->setHTTPShouldHandleCookies(false);
    load(withoutCookies, std::make_shared<RecordingDelegate>());
    // Request 1 was the login. Request 2 is within both paths and carries both cookies, request 3
    // is outside /account and carries only session, and request 4 has cookies switched off.
    EXPECT_EQ(server.waitForRequest(2)->header("Cookie"), "pref=x; session=abc");
    EXPECT_EQ(server.waitForRequest(3)->header("Cookie"), "session=abc");
    EXPECT_FALSE(server.waitForRequest(4)->hasHeader("Cookie"));
    // The storage outlives this test, and cookies are not kept apart by port, so those left behind
    // would also be sent to the servers of later tests on the same address.
    for (std::size_t i = 0; i < cookies->count(); ++i)
        storage->deleteCookie(as<NSHTTPCookie>(cookies->objectAtIndex(i)));
}

TEST_F(Connection, TheCacheAnswersWhenThePolicySaysSo) {
    auto cache = std::make_shared<NSURLCache>(1024 * 1024, 5 * 1024 * 1024, "");
    // The test puts a cache of its own in place, so that entries stored elsewhere cannot decide
    // the result, and keeps the previous one to restore it at the end.
    auto previous = NSURLCache::sharedURLCache();
    NSURLCache::setSharedURLCache(cache);
    server.answer("/cached", TestAnswer().withHeader("Content-Type", "text/plain").withBody("kept"));
    server.answer("/private", TestAnswer().withHeader("Cache-Control", "no-store").withBody("private"));

    auto first = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/cached")), first);
    auto fromCache = requestFor(server.url("/cached"));
    // With this policy a stored answer is used without asking the server. The load must look like
    // any other, with status and data, while the count of requests stays at 1.
    fromCache->setCachePolicy(NSURLRequestReturnCacheDataElseLoad);
    auto second = std::make_shared<RecordingDelegate>();
    load(fromCache, second);
    EXPECT_EQ(second->data, "kept");
    EXPECT_EQ(second->statusCode(), 200);
    EXPECT_EQ(server.requestCount(), 1u);

    auto refused = std::make_shared<RecordingDelegate>();
    // This callback would refuse to store the answer, but it must not even be asked: no-store
    // settles the matter first, which is why the count of will-cache events below is 0.
    refused->onCache = [](const auto&) { return std::shared_ptr<NSCachedURLResponse>(); };
    load(requestFor(server.url("/private")), refused);
    auto onlyCache = requestFor(server.url("/private"));
    // This policy never goes to the network, so an answer that is not in the cache ends in an
    // error instead of a request.
    onlyCache->setCachePolicy(NSURLRequestReturnCacheDataDontLoad);
    auto missing = std::make_shared<RecordingDelegate>();
    load(onlyCache, missing);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code(), NSURLErrorResourceUnavailable);
    EXPECT_EQ(std::count(refused->events.begin(), refused->events.end(), "will-cache"), 0);
    NSURLCache::setSharedURLCache(previous);
}

TEST_F(Connection, BasicAuthenticationChallenges) {
    server.route("/private", [](const TestRequest& request) {
        // "user:secret"
        if (request.header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return TestAnswer().withBody("welcome");
        // Every request without the right credentials gets this answer, so each load below starts
        // with a challenge and has to deal with it in its own way.
        return TestAnswer()
            .withStatus(401)
            .withHeader("WWW-Authenticate", "Basic realm=\"Members\"")
            .withBody("denied");
    });

    auto answered = std::make_shared<RecordingDelegate>();
    answered->onChallenge = [](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
        // The first challenge has a failure count of 0 and gets the wrong password; that makes the
        // server refuse again, and the second challenge, with a count of 1, gets the right one.
        // Each must be recorded exactly once.
        std::string password = challenge->previousFailureCount() == 0 ? "wrong" : "secret";
        EXPECT_EQ(challenge->protectionSpace()->realm()->text(), "Members");
        EXPECT_EQ(as<NSHTTPURLResponse>(challenge->failureResponse())->statusCode(), 401);
        // The credential is given without persistence, so it is not stored where the loads that
        // follow could find it; they have to be challenged themselves.
        challenge->sender()->useCredential(
            NSURLCredential::credentialWithUser("user", password, NSURLCredentialPersistence::None), challenge);
    };
    load(requestFor(server.url("/private")), answered);
    EXPECT_EQ(answered->data, "welcome");
    EXPECT_EQ(
        std::count(answered->events.begin(), answered->events.end(), "challenge NSURLAuthenticationMethodHTTPBasic 0"),
        1);
    EXPECT_EQ(
        std::count(answered->events.begin(), answered->events.end(), "challenge NSURLAuthenticationMethodHTTPBasic 1"),
        1);

    auto without = std::make_shared<RecordingDelegate>();
    without->onChallenge = [](const auto& challenge) {
        // Going on without a credential accepts the refusal: the 401 and its body are delivered
        // like any other answer.
        challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
    };
    load(requestFor(server.url("/private")), without);
    EXPECT_EQ(without->statusCode(), 401);
    EXPECT_EQ(without->data, "denied");

    auto cancelled = std::make_shared<RecordingDelegate>();
    cancelled->onChallenge = [](const auto& challenge) {
        // Cancelling the challenge ends the whole load with an error, unlike going on without a
        // credential.
        challenge->sender()->cancelAuthenticationChallenge(challenge);
    };
    load(requestFor(server.url("/private")), cancelled);
    ASSERT_TRUE(cancelled->error);
    EXPECT_EQ(cancelled->error->code(), NSURLErrorUserCancelledAuthentication);

    // Without a challenge method, the URL's user and password answer the first challenge.
    std::string withUser = server.baseURL().replace(0, 7, "http://user:secret@") + "/private";
    auto byURL = std::make_shared<RecordingDelegate>();
    load(requestFor(withUser), byURL);
    EXPECT_EQ(byURL->data, "welcome");
    std::string wrongUser = server.baseURL().replace(0, 7, "http://user:wrong@") + "/private";
    auto refused = std::make_shared<RecordingDelegate>();
    // The wrong password from the URL is used for the first challenge only. When that fails
    // nothing else is at hand, and the load ends with the 401 as its response.
    load(requestFor(wrongUser), refused);
    EXPECT_EQ(refused->statusCode(), 401);
}

}  // namespace

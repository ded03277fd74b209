// Requests per second of GET against the loopback test server: through
// NSURLConnection (asynchronous, events on the main run loop), through the HTTP
// library's request operations (connection on the network thread, the success
// block on the main queue; started directly, and put on an operation queue as
// the HTTP client does), and through plain libcurl doing the same requests (one
// easy handle, the connection kept). All keep their connection alive, over
// plain HTTP and over TLS. BM_OperationQueueRoundTrip is the queue's own share:
// an empty block operation whose end is reported to the main run loop.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"

namespace {

// 512 bytes, the size every GET is checked against: a load that delivers any other count is
// reported as an error.
const std::string kBody(512, 'b');

// Both servers are built on the first call, whichever one is asked for, because both statics are
// initialized before the return picks one. They are never deleted, so they outlive every benchmark
// that uses them.
TestServer& server(bool tls) {
    static TestServer* plain = [] {
        auto* s = new TestServer();
        s->answer("/bench", TestAnswer().withHeader("Content-Type", "application/json").withBody(kBody));
        return s;
    }();
    static TestServer* secure = [] {
        // Replaces any value already in the process's environment, and is set before the TLS
        // server exists, so that it precedes the first TLS request.
        setenv("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str(), 1);
        auto* s = new TestServer({.tls = true});
        s->answer("/bench", TestAnswer().withHeader("Content-Type", "application/json").withBody(kBody));
        return s;
    }();
    return tls ? *secure : *plain;
}

// Collects the outcome of one load. The benchmark's loop waits on done alone and looks at failed
// and bytes afterwards.
class Counting : public NSURLConnectionDelegate {
public:
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                  const std::shared_ptr<NSData>& data) override {
        // A body may arrive in several pieces, so the lengths are summed.
        bytes += data->length();
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override { done = true; }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSError>&) override {
        // A failure must set done too, or the waiting loop would never end.
        failed = done = true;
    }
    std::size_t bytes = 0;
    bool done = false;
    bool failed = false;
};

void BM_NSURLConnectionGet(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    // Built before the timed loop, so starting the servers is not measured.
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server(tls).url("/bench")));
    auto loop = NSRunLoop::currentRunLoop();
    for (auto _ : state) {
        // A fresh delegate for each request, so that bytes and done start from zero.
        auto delegate = std::make_shared<Counting>();
        auto connection = NSURLConnection::connectionWithRequest(request, delegate);
        while (!delegate->done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        if (delegate->failed || delegate->bytes != kBody.size()) state.SkipWithError("the load failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NKHTTPRequestOperationGet(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(server(tls).url("/bench")));
    auto queue = std::make_shared<NSOperationQueue>();
    auto loop = NSRunLoop::currentRunLoop();
    for (auto _ : state) {
        auto operation = std::make_shared<NKHTTPRequestOperation>(request);
        std::size_t bytes = 0;
        bool done = false, failed = false;
        // The blocks hold references to this iteration's locals. That holds because the iteration
        // does not end before one of them has set done.
        operation->setCompletionBlockWithSuccess(
            [&](const auto&, const id& body) {
                bytes = as<NSData>(body)->length();
                done = true;
            },
            [&](const auto&, const auto&) { failed = done = true; });
        // The second argument picks the path: 1 goes through the queue, 0 starts the operation
        // directly from this thread.
        if (state.range(1))
            queue->addOperation(operation);
        else
            operation->start();
        while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        if (failed || bytes != kBody.size()) state.SkipWithError("the operation failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OperationQueueRoundTrip(benchmark::State& state) {
    auto queue = std::make_shared<NSOperationQueue>();
    auto loop = NSRunLoop::currentRunLoop();
    for (auto _ : state) {
        bool done = false;
        // done is set from the main queue, not in the operation itself, so the time covers both
        // hops: onto the operation queue and back.
        queue->addOperationWithBlock([&] { dispatch_async(dispatch_get_main_queue(), [&] { done = true; }); });
        while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    }
    state.SetItemsProcessed(state.iterations());
}

// libcurl's write callback: it keeps only the count, in the size_t given as CURLOPT_WRITEDATA.
std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    // Any other number would make libcurl abort the transfer with a write error.
    return size * count;
}

void BM_PlainLibcurlGet(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    std::string url = server(tls).url("/bench");
    // One handle serves all iterations, as its connection cache is what lets later requests skip
    // the connect and the TLS handshake.
    CURL* easy = curl_easy_init();
    std::size_t bytes = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // This reference is given the test authority explicitly; libcurl copies the string, so the
    // temporary path may go.
    if (tls) curl_easy_setopt(easy, CURLOPT_CAINFO, TestPKI::path("ca.pem").c_str());
    for (auto _ : state) {
        // The callback only adds: without the reset the second request would end at 1024, not 512.
        bytes = 0;
        if (curl_easy_perform(easy) != CURLE_OK || bytes != kBody.size()) state.SkipWithError("the request failed");
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}

// Wall time, since much of a request is spent waiting or on other threads, which this thread's CPU
// time would leave out.
BENCHMARK(BM_NSURLConnectionGet)->Arg(0)->Arg(1)->ArgName("tls")->UseRealTime();
// The product gives four runs: plain and TLS, each started directly and queued.
BENCHMARK(BM_NKHTTPRequestOperationGet)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"tls", "queued"})->UseRealTime();
BENCHMARK(BM_OperationQueueRoundTrip)->UseRealTime();
BENCHMARK(BM_PlainLibcurlGet)->Arg(0)->Arg(1)->ArgName("tls")->UseRealTime();

}  // namespace

// URL connections: one request loaded by libcurl on the URL-loading thread
// (one thread for the process), its events delivered to a delegate on the run
// loop the connection is scheduled in, in the modes it is scheduled in.
//
// - Only http and https URLs are loaded, also after a redirect; any other
//   scheme fails with NSURLErrorUnsupportedURL. The URL is sent exactly as
//   built: its escapes are never changed.
// - Every HTTP answer is a response, whatever its status. Redirects (301, 302,
//   303, 307, 308 with a Location) go through connectionWillSendRequest; the
//   delegate may change the new request or refuse it, and then receives the
//   redirect answer itself. 401 answers that name Basic or Digest
//   authentication become challenges.
// - TLS challenges come from the handshake itself: the server's certificate
//   chain (NSURLAuthenticationMethodServerTrust) and, when the server asks for
//   one, a client certificate (NSURLAuthenticationMethodClientCertificate).
//   While a TLS challenge waits for its answer the loading thread waits too
//   (at most the request's time-out), so answer it promptly.
// - Default handling: server trust is evaluated with SecTrustEvaluate (OpenSSL's
//   default verify paths, honouring SSL_CERT_FILE and SSL_CERT_DIR) and the host
//   name; a client certificate is the credential storage's default for the
//   space, or none; HTTP authentication uses the URL's user and password on the
//   first attempt, then the storage's default credential, else goes on without.
// - gzip and deflate bodies are decoded on the way; cookies of requests that
//   handle cookies are sent and stored (NSHTTPCookieStorage).
// - Ownership, as on the platform: while a connection loads, the run loops it is
//   scheduled in hold it (and it holds its delegate); the hold ends when it
//   finishes, fails or is cancelled, also from one of its own delegate's calls.
//   A connection that nobody holds any more (unscheduled from every mode and
//   dropped, or its run loop's thread ended) ends its load.
// - The "network away" switch of SystemConfiguration (SCNetworkSetOfflineForTesting,
//   WAYMINDER_NETWORK_OFFLINE=1) makes every load fail with NSURLErrorNotConnectedToInternet.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "FoundationNetworking/NSURLConnectionDelegate.h"

class NSCachedURLResponse;
class NSData;
class NSError;
class NSOperationQueue;
class NSRunLoop;
class NSURLAuthenticationChallenge;
class NSURLConnection;
class NSURLProtectionSpace;
class NSURLRequest;
class NSURLResponse;

class NSURLConnection : public NSObject {
public:
    // A connection for the request, started at once in the current run loop's default mode.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(
        const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSURLConnectionDelegate>& delegate);
    // initWithRequest:delegate:startImmediately:. Not started: schedule it, then start().
    static std::shared_ptr<NSURLConnection> connectionWithRequest(
        const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSURLConnectionDelegate>& delegate,
        bool startImmediately);

    // Whether a connection can load the request (an http or https URL).
    static bool canHandleRequest(const std::shared_ptr<NSURLRequest>& request);

    // Loads the request, blocking the calling thread; the body, or nil with *error set.
    // *response receives the answer when one came (also with an HTTP error status).
    [[nodiscard]] static std::shared_ptr<NSData> sendSynchronousRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                        std::shared_ptr<NSURLResponse>* response,
                                                                        std::shared_ptr<NSError>* error);
    // Loads the request and then runs the handler on the queue with the answer,
    // the body (nil on failure) and the error (nil on success).
    static void sendAsynchronousRequest(
        const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSOperationQueue>& queue,
        std::function<void(std::shared_ptr<NSURLResponse>, std::shared_ptr<NSData>, std::shared_ptr<NSError>)> handler);

    // The delegate's events go to this run loop in these modes (several modes add
    // up; scheduling in another run loop moves the connection there). Unscheduled
    // from every mode, events wait until it is scheduled again.
    void scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    void unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
    // Starts loading (once); unscheduled, it is scheduled in the current run loop's default mode.
    void start();
    // Stops loading; no delegate method is called after it returns (on the
    // connection's run-loop thread) or after the events queued at that moment are
    // dropped (from other threads). The delegate hears of no error.
    void cancel();

    std::shared_ptr<NSURLRequest> originalRequest() const;
    // The request being loaded (after redirects and the delegate's changes).
    std::shared_ptr<NSURLRequest> currentRequest() const;

    std::string className() const override { return "NSURLConnection"; }

    struct Core;
    explicit NSURLConnection(std::shared_ptr<Core> core);
    ~NSURLConnection() override;

private:
    std::shared_ptr<Core> core_;
};

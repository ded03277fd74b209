// URL connections on the loading thread (URLLoader). One load may take several
// exchanges (curl transfers): redirects and answers to HTTP authentication
// start new ones. The loading thread owns the exchanges; the delegate's events
// hop to the connection's run loop (or run on the loading thread for the
// synchronous and queue forms, whose internal delegate only collects).
#include "FoundationNetworking/NSURLConnection.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "HeaderFields.h"
#include "Security/SecOpenSSL.h"
#include "Security/SecTrust.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "URLLoader.h"

// --- Delegate defaults ---------------------------------------------------------------------------

std::optional<bool> NSURLConnectionDelegate::connectionCanAuthenticateAgainstProtectionSpace(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLProtectionSpace>&) {
    // No opinion. Core::challenge() then still offers HTTP challenges to the delegate, but gives
    // TLS challenges the default answer.
    return std::nullopt;
}
bool NSURLConnectionDelegate::connectionDidReceiveAuthenticationChallenge(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLAuthenticationChallenge>&) {
    // False means that the challenge was not taken up, and Core::challenge() then answers it with
    // the default handling.
    return false;
}
std::optional<std::shared_ptr<NSURLRequest>> NSURLConnectionDelegate::connectionWillSendRequest(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLRequest>&,
    const std::shared_ptr<NSURLResponse>&) {
    // An empty optional accepts the proposed request through value_or(). It differs from an
    // optional that holds a null request, which refuses the request or the redirect.
    return std::nullopt;
}
void NSURLConnectionDelegate::connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>&, long long, long long,
                                                        long long) {}
void NSURLConnectionDelegate::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                                           const std::shared_ptr<NSURLResponse>&) {}
void NSURLConnectionDelegate::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                                       const std::shared_ptr<NSData>&) {}
std::optional<std::shared_ptr<NSCachedURLResponse>> NSURLConnectionDelegate::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSCachedURLResponse>&) {
    // As with connectionWillSendRequest(), an empty optional accepts the proposal, while an
    // optional holding null keeps the answer out of the cache.
    return std::nullopt;
}
void NSURLConnectionDelegate::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) {}
void NSURLConnectionDelegate::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                                         const std::shared_ptr<NSError>&) {}

namespace {

// Counted over the whole load, not per exchange: sixteen redirects are followed and the
// seventeenth fails the load.
constexpr int kMaximumRedirects = 16;

// Default and ContinueWithout part ways in Exchange::authenticate(): Default may fall back on the
// URL's user information or a stored credential, while ContinueWithout uses none. For a server's
// trust both lead to the default evaluation.
enum class AnswerKind { UseCredential, ContinueWithout, Cancel, Default };
struct ChallengeAnswer {
    AnswerKind kind = AnswerKind::Default;
    std::shared_ptr<NSURLCredential> credential;
};
using Resolve = std::function<void(ChallengeAnswer)>;

// The sender of one challenge: the first answer counts.
class ChallengeSender final : public NSURLAuthenticationChallengeSender {
public:
    explicit ChallengeSender(Resolve resolve) : resolve_(std::move(resolve)) {}
    void useCredential(const std::shared_ptr<NSURLCredential>& credential,
                       const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer({AnswerKind::UseCredential, credential});
    }
    void continueWithoutCredentialForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer({AnswerKind::ContinueWithout, nullptr});
    }
    void cancelAuthenticationChallenge(const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer({AnswerKind::Cancel, nullptr});
    }
    void performDefaultHandlingForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>&) override {
        answer({AnswerKind::Default, nullptr});
    }
    void answer(ChallengeAnswer value) {
        // The atomic exchange lets one caller through, whichever thread it is on. A delegate that
        // answers and then also returns false is covered too, since the default answer that
        // follows is ignored.
        if (answered_.exchange(true)) return;
        resolve_(std::move(value));
    }

private:
    Resolve resolve_;
    std::atomic<bool> answered_{false};
};

// A TLS challenge answer awaited on the loading thread.
struct Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    std::optional<ChallengeAnswer> answer;
    // The first value stays. The delegate's answer and the Cancel from endLoad() can arrive
    // together from different threads, and the later one must not replace what the waiting thread
    // may already be reading.
    void set(ChallengeAnswer value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (answer) return;
            answer = std::move(value);
        }
        // Notified after the lock is released, so that the woken thread does not at once block on
        // the mutex.
        condition.notify_all();
    }
};

// A null URL or one without a scheme gives false. The comparison ignores case, so "HTTPS" counts
// as a web scheme.
bool isWebScheme(const std::shared_ptr<NSURL>& url) {
    auto scheme = url ? url->scheme() : nullptr;
    if (!scheme) return false;
    std::string text = lowercased(scheme->text());
    return text == "http" || text == "https";
}

// An explicit port wins; otherwise https gives 443 and everything else 80. The URL must have a
// scheme, since it is dereferenced without a check.
long defaultPort(const NSURL& url) {
    if (auto port = url.port()) return port->longValue();
    return lowercased(url.scheme()->text()) == "https" ? 443 : 80;
}

// The URL as given to libcurl: the text as built, without user information
// (which libcurl would send as credentials) and without the fragment.
std::string wireURL(const NSURL& url) {
    std::string text = url.absoluteString()->text();
    if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::size_t authority = text.find("//");
    if (authority == std::string::npos) return text;
    authority += 2;
    std::size_t end = text.find_first_of("/?", authority);
    std::size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
    if (at != std::string::npos && at >= authority) text.erase(authority, at + 1 - authority);
    return text;
}

// Encodes three bytes as four characters: "a:b" is 0x61 0x3a 0x62, whose 6-bit groups 24, 19, 41
// and 34 give "YTpi".
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts through uint8_t keep bytes of 0x80 and above from being sign-extended, which
        // would set bits in the neighbouring groups.
        unsigned n =
            (unsigned(uint8_t(bytes[i])) << 16) | (unsigned(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One or two bytes are left over, and '=' pads the group to four characters: "a" becomes
    // "YQ==" and "a:" becomes "YTo=".
    if (i < bytes.size()) {
        unsigned n = unsigned(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= unsigned(uint8_t(bytes[i + 1])) << 8;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// What the TLS callbacks learn about one connection. Owned by the connection's
// SSL_CTX (freed with it) and by the exchange that made it.
struct TLSState;

// The slot number under which an SSL_CTX carries its TLSState, allocated once for the process.
// OpenSSL calls the registered function when a context is freed; it deletes the heap-allocated
// shared_ptr that setUpTLS() stored, and deleting null is harmless for contexts that have none.
int tlsStateIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr,
                                                [](void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
                                                    delete static_cast<std::shared_ptr<TLSState>*>(pointer);
                                                });
    return index;
}

}  // namespace

struct Exchange;

// The state of one load, apart from the connection object so that posted events and loader
// callbacks can hold it after the connection has gone. A load runs from begin() through one or
// more startExchange() calls to endLoad(), which is the single way out for success, failure and
// cancellation.
struct NSURLConnection::Core : std::enable_shared_from_this<NSURLConnection::Core> {
    // Nothing here holds the connection while it loads except, as on the platform, the run loops it is
    // scheduled in: `holder`, a run-loop source that is never signalled, sits in each of its modes and
    // holds the connection. The load's end takes it out, and so does a run loop that closes with its
    // thread; a connection that nobody else holds then goes away, and its destructor ends the load.
    std::weak_ptr<NSURLConnection> owner;
    // Set before start() and not changed afterwards, because deliver() reads it without the lock.
    bool direct = false;  // events run on the loading thread

    mutable std::mutex mutex;                           // guards the members up to `cancelled`
    std::shared_ptr<NSURLConnectionDelegate> delegate;  // until the load ends
    std::weak_ptr<NSRunLoopSource> holder;
    std::shared_ptr<NSURLConnection> directHold;  // the synchronous and queue forms: held until the end
    std::shared_ptr<NSURLRequest> original;
    std::shared_ptr<NSURLRequest> current;
    std::weak_ptr<NSRunLoop> runLoop;
    std::vector<std::string> modes;
    // These are already wrapped by deliver(), with their check for cancellation and their
    // DeliveryWatch, so scheduleInRunLoop() can hand them to a run loop as they are.
    std::vector<std::function<void()>> pending;  // events while unscheduled
    // Entries stay here until the load ends, even when already answered; setting such a waiter
    // again has no effect.
    std::vector<std::shared_ptr<Waiter>> waiters;
    std::atomic<bool> started{false};
    // True once the load has ended for whatever reason, a normal finish included. Events still
    // queued at that point are skipped.
    std::atomic<bool> cancelled{false};
    // Whoever turns this from true to false calls NSAwaitedWorkEnd(), which keeps begin and end
    // paired when start() and endLoad() overlap.
    std::atomic<bool> awaited{false};  // counted in NSAwaitedWorkCount from the start to the end

    // Loading thread only.
    std::shared_ptr<Exchange> exchange;
    int redirects = 0;
    // The number of credentials already tried. Once it is above zero, the default handling no
    // longer picks a credential by itself.
    long authenticationFailures = 0;
    std::string authorization;  // an Authorization value answering a Basic challenge

    void deliver(std::function<void()> event);
    void deliverToDelegate(std::function<void(const std::shared_ptr<NSURLConnection>&, NSURLConnectionDelegate&)> call);
    void begin();
    void startExchange(std::shared_ptr<NSURLRequest> request);
    void fail(std::shared_ptr<NSError> error);
    void finishWithBody(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> body);
    void release();
    // Ends the load (finished, failed or cancelled): no further event, the loading thread lets go of the
    // transfer, and the connection lets go of its delegate and of its hold on itself. Any thread, once.
    void endLoad();
    // Puts the connection's hold on itself into the modes it is scheduled in, while it loads.
    void holdWhileLoading(const std::shared_ptr<NSURLConnection>& connection);
    // Returns a strong reference taken under the lock, so the delegate survives the caller's use
    // of it even if endLoad() lets go of it meanwhile.
    std::shared_ptr<NSURLConnectionDelegate> currentDelegate() const {
        std::lock_guard<std::mutex> lock(mutex);
        return delegate;
    }
    // Offers a challenge to the delegate (on its thread); `resolve` gets the answer on any thread.
    void challenge(std::shared_ptr<NSURLProtectionSpace> space, std::shared_ptr<NSURLCredential> proposed,
                   long failures, std::shared_ptr<NSURLResponse> failureResponse, Resolve resolve);
    // The same, waited for on the loading thread (TLS callbacks) for at most `limit` seconds.
    ChallengeAnswer challengeAndWait(std::shared_ptr<NSURLProtectionSpace> space,
                                     std::shared_ptr<NSURLCredential> proposed, double limit);
    std::shared_ptr<NSURLRequest> currentRequest() const {
        std::lock_guard<std::mutex> lock(mutex);
        return current;
    }
};

namespace {

// Carries facts from the handshake callbacks to onHeader(), onProgress() and errorFor(), which
// libcurl's result code alone could not tell apart.
struct TLSState {
    // Weak, because the SSL_CTX that holds this state belongs to a libcurl connection, which can
    // be kept for reuse after the load has ended.
    std::weak_ptr<NSURLConnection::Core> core;
    std::string host;
    long port = 443;
    double timeout = 60;
    // The description code of the last fatal alert received, or -1 for none. Codes fit in one
    // byte, so -1 cannot be mistaken for one.
    std::atomic<int> fatalAlert{-1};
    std::atomic<bool> clientCertificateRequested{false};
    std::atomic<bool> clientCertificateSent{false};
    std::atomic<bool> trustRejected{false};
    // Kept apart from trustRejected because it becomes a different error, and because it makes
    // onProgress() abort a transfer whose handshake would otherwise go on without a client
    // certificate.
    std::atomic<bool> challengeCancelled{false};
    // The delegate accepted a trust that the default evaluation might refuse: the
    // connection is not kept for loads whose delegates were not asked.
    std::atomic<bool> acceptedByDelegate{false};
};

// Returns its own reference, so the state lives through the callback that asked. The result is
// null for a context without a state.
std::shared_ptr<TLSState> tlsStateOf(const SSL* ssl) {
    auto* holder = static_cast<std::shared_ptr<TLSState>*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsStateIndex()));
    return holder ? *holder : nullptr;
}

}  // namespace

// One libcurl transfer with its request, upload and answer. The core holds it in `exchange` and it
// holds the core, a cycle that must be broken at the end: done(), the timeout callback and the
// work posted by endLoad() each reset `exchange`. The libcurl callbacks get a raw pointer to it,
// which that hold keeps valid.
struct Exchange {
    std::shared_ptr<NSURLConnection::Core> core;
    std::shared_ptr<NSURLRequest> request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Held for the whole transfer because CURLOPT_POSTFIELDS makes libcurl read these bytes in
    // place.
    std::shared_ptr<NSData> body;
    std::shared_ptr<NSInputStream> bodyStream;
    // -1 means that the length is unknown, and the delegate gets it in that form as the expected
    // total.
    long long bodyLength = -1;
    // The upload count last reported to the delegate; onProgress() reports the difference from it.
    long long uploaded = 0;
    long long streamed = 0;  // bytes read from the body stream (the upload counts chunk framing too)
    // The time of the last traffic, handed to the loader through the activity function that
    // startExchange() passes to add().
    std::atomic<double> lastActivity{0};
    std::shared_ptr<TLSState> tls;

    long status = 0;
    std::string version;
    HeaderList headers;
    bool headersDone = false;
    // While an answer may yet be replaced by another exchange, its response and body are kept from
    // the delegate. The body gathers in `held` and is shown only if the redirect is refused or the
    // challenge yields no usable credential.
    enum class Hold { None, Redirect, Authentication } hold = Hold::None;
    std::string held;
    std::shared_ptr<NSHTTPURLResponse> response;
    // Null when the answer is not to be cached, and also from the moment its body outgrows
    // collectLimit.
    std::shared_ptr<NSMutableData> collected;  // for the cache
    std::size_t collectLimit = 0;

    ~Exchange() {
        // The handle goes first, since libcurl does not copy the header list and may refer to it
        // as long as the handle exists.
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
    void touch() { lastActivity.store(URLLoaderNow()); }
    void headersComplete();
    void done(CURLcode result);
    std::shared_ptr<NSError> errorFor(CURLcode result) const;
    void redirect();
    void authenticate();
};

// --- Delivering events ---------------------------------------------------------------------------

namespace {

// Watches one event: when it is destroyed without having run, its run loop went away with its thread
// (a closed run loop drops what it holds and refuses what comes later). The load can then never go
// on, since every step of it passes through that thread, and the connection ends as if cancelled;
// otherwise it would keep itself alive forever.
struct DeliveryWatch {
    std::shared_ptr<NSURLConnection::Core> core;
    std::atomic<bool> ran{false};
    ~DeliveryWatch() {
        if (!ran.load()) core->endLoad();
    }
};

}  // namespace

void NSURLConnection::Core::deliver(std::function<void()> event) {
    auto self = shared_from_this();
    // A std::function can be copied, so the flag sits behind a shared pointer: the copies share
    // one watch, and its destructor speaks for the last of them.
    auto watch = std::make_shared<DeliveryWatch>();
    watch->core = self;
    auto guarded = [self, watch, event = std::move(event)] {
        // Marked as run even when the event is then skipped for cancellation, since the run loop
        // did its part.
        watch->ran.store(true);
        if (!self->cancelled.load()) event();
    };
    // Runs at once on the calling thread. That is the loading thread for a transfer's events, but
    // the caller of start() for the event that begin() delivers.
    if (direct) return guarded();
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> inModes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        loop = runLoop.lock();
        inModes = modes;
        // Unscheduled from every mode: the events wait until the connection is scheduled again.
        if (loop && inModes.empty()) {
            pending.push_back(std::move(guarded));
            return;
        }
    }
    // A connection is scheduled before it starts, so no loop here means that its run loop went away
    // with its thread: nothing can deliver the event any more, and it is dropped.
    if (!loop) return;
    // The mutex is free again here, and has to be: if the loop refuses the block, the watch is
    // destroyed as this function returns and calls endLoad(), which locks the same mutex.
    loop->performBlock(inModes, std::move(guarded));
}

void NSURLConnection::Core::deliverToDelegate(
    std::function<void(const std::shared_ptr<NSURLConnection>&, NSURLConnectionDelegate&)> call) {
    deliver([self = shared_from_this(), call = std::move(call)] {
        // Both held for the call: a delegate that cancels the connection keeps itself and it to the end.
        auto connection = self->owner.lock();
        // Looked up when the event runs, not when it is queued, so a delegate that endLoad() has
        // released meanwhile is not called.
        auto delegate = self->currentDelegate();
        if (connection && delegate) call(connection, *delegate);
    });
}

// Ends the load on the delegate's thread, after the last event.
void NSURLConnection::Core::release() {
    // Sent through deliver() so that it queues behind the events before it. A direct call to
    // endLoad() would set `cancelled` at once and silence those still waiting to run.
    deliver([self = shared_from_this()] { self->endLoad(); });
}

void NSURLConnection::Core::fail(std::shared_ptr<NSError> error) {
    deliverToDelegate([error](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidFailWithError(connection, error);
    });
    // A separate event that needs neither the connection nor the delegate, so the load also ends
    // when there was nobody to tell about the error.
    release();
}

// Delivers a complete answer that is already at hand: one from the cache, or a 401 for which no
// usable credential was given.
void NSURLConnection::Core::finishWithBody(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> body) {
    // One event each, so that a cancel from one of them stops the next.
    deliverToDelegate([response](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidReceiveResponse(connection, response);
    });
    // An empty or null body brings no data event; the delegate goes straight from the response to
    // the finish.
    if (body && body->length() > 0)
        deliverToDelegate([body](const auto& connection, NSURLConnectionDelegate& delegate) {
            delegate.connectionDidReceiveData(connection, body);
        });
    deliverToDelegate([](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidFinishLoading(connection);
    });
    release();
}

// Wraps `resolve` in a sender, then asks the delegate in two steps on its own thread: first
// whether it handles this protection space, then with the challenge itself. Any step that leads
// nowhere answers Default. The delegate may also keep the challenge and answer after this event
// has returned.
void NSURLConnection::Core::challenge(std::shared_ptr<NSURLProtectionSpace> space,
                                      std::shared_ptr<NSURLCredential> proposed, long failures,
                                      std::shared_ptr<NSURLResponse> failureResponse, Resolve resolve) {
    auto self = shared_from_this();
    auto sender = std::make_shared<ChallengeSender>(std::move(resolve));
    deliver([self, space, proposed, failures, failureResponse, sender] {
        auto connection = self->owner.lock();
        auto delegate = self->currentDelegate();
        if (!connection || !delegate) return sender->answer({AnswerKind::Default, nullptr});
        std::string method = space->authenticationMethod()->text();
        bool tls =
            method == NSURLAuthenticationMethodServerTrust || method == NSURLAuthenticationMethodClientCertificate;
        std::optional<bool> can = delegate->connectionCanAuthenticateAgainstProtectionSpace(connection, space);
        // An explicit no settles it for either type of challenge. Without an opinion, a TLS
        // challenge takes the default, while an HTTP one goes on to the delegate.
        if (can == false || (!can && tls)) return sender->answer({AnswerKind::Default, nullptr});
        auto challenge =
            std::make_shared<NSURLAuthenticationChallenge>(space, proposed, failures, failureResponse, nullptr, sender);
        // If the delegate has already answered and still returns false, the sender ignores this
        // second answer.
        if (!delegate->connectionDidReceiveAuthenticationChallenge(connection, challenge))
            sender->answer({AnswerKind::Default, nullptr});
    });
}

ChallengeAnswer NSURLConnection::Core::challengeAndWait(std::shared_ptr<NSURLProtectionSpace> space,
                                                        std::shared_ptr<NSURLCredential> proposed, double limit) {
    // Shared with the resolve function, because the delegate may answer after the wait has timed
    // out and this call has returned.
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Checked under the mutex because endLoad() sets `cancelled` before it takes the waiters
        // under the same mutex. Either the flag is seen here, or endLoad() finds this waiter and
        // wakes it; no order of the two leaves it asleep.
        if (cancelled.load()) return {AnswerKind::Cancel, nullptr};
        waiters.push_back(waiter);
    }
    challenge(space, proposed, 0, nullptr, [waiter](ChallengeAnswer answer) { waiter->set(std::move(answer)); });
    std::unique_lock<std::mutex> lock(waiter->mutex);
    // The predicate is tested before sleeping, so an answer that came within challenge() itself,
    // as in the direct form, is not missed. Silence up to the limit counts as Cancel. The loading
    // thread is blocked meanwhile.
    if (!waiter->condition.wait_for(lock, std::chrono::duration<double>(limit),
                                    [&] { return waiter->answer.has_value(); }))
        return {AnswerKind::Cancel, nullptr};
    return *waiter->answer;
}

// --- TLS callbacks (loading thread, inside the handshake) ----------------------------------------

namespace {

// The realm is empty, as TLS has none. A trust comes along for a server's challenge and is null
// for a client certificate.
std::shared_ptr<NSURLProtectionSpace> tlsSpace(const TLSState& tls, const std::string& method, SecTrustRef trust) {
    return std::make_shared<NSURLProtectionSpace>(tls.host, tls.port, NSURLProtectionSpaceHTTPS, "", method,
                                                  std::move(trust));
}

// Unspecified is the ordinary success, a valid chain without an explicit user setting; Proceed is
// an explicit approval. Every other result, and a failed evaluation, counts as untrusted.
bool trustedByDefault(const SecTrustRef& trust) {
    SecTrustResultType result = kSecTrustResultInvalid;
    return SecTrustEvaluate(trust, &result) == errSecSuccess &&
           (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed);
}

// Stands in for OpenSSL's own chain verification: returns 1 to go on with the handshake and 0 to
// break it off. It builds a SecTrust from the certificates the server sent, offers it to the
// delegate, and evaluates it by default unless the delegate accepts or cancels.
int verifyServer(X509_STORE_CTX* context, void*) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto tls = ssl ? tlsStateOf(ssl) : nullptr;
    auto core = tls ? tls->core.lock() : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(context);
    // Without a state, a running load or a certificate there is nothing to decide with, and the
    // server is refused.
    if (!tls || !core || !leaf) return 0;
    // The server's own certificate has to come first, since SecTrust evaluates the first of the
    // array and uses the others to build the chain.
    std::vector<id> chain{SecCertificateCreateWithX509(leaf)};
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context);
    for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i) {
        X509* certificate = sk_X509_value(untrusted, i);
        // OpenSSL's list of the received certificates can include the server's own, which is
        // already at the front.
        if (X509_cmp(certificate, leaf) != 0) chain.push_back(SecCertificateCreateWithX509(certificate));
    }
    SecTrustRef trust;
    // The host name enters the evaluation through this policy. It is the place where the name is
    // matched, as startExchange() turns libcurl's own check off.
    SecTrustCreateWithCertificates(NSArray::arrayWithObjects(chain), SecPolicyCreateSSL(true, NSStr(tls->host)),
                                   &trust);
    ChallengeAnswer answer =
        core->challengeAndWait(tlsSpace(*tls, NSURLAuthenticationMethodServerTrust, trust), nullptr, tls->timeout);
    bool accepted = false;
    switch (answer.kind) {
        case AnswerKind::Cancel:
            tls->challengeCancelled = true;
            break;
        case AnswerKind::UseCredential:
            // A credential for this trust accepts it; any other (an identity) leaves it to the default evaluation.
            if (answer.credential && answer.credential->trust()) {
                accepted = true;
                // Makes onHeader() forbid reuse of this connection, so another load does not
                // inherit this delegate's decision.
                tls->acceptedByDelegate = true;
            } else {
                accepted = trustedByDefault(trust);
            }
            break;
        case AnswerKind::ContinueWithout:
        case AnswerKind::Default:
            accepted = trustedByDefault(trust);
            break;
    }
    if (accepted) {
        // Also sets the result that SSL_get_verify_result() reports later, so it agrees with the
        // returned 1.
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    // Keeps a cancelled challenge apart from a refused certificate, so that errorFor() can report
    // each as its own error.
    if (!tls->challengeCancelled) tls->trustRejected = true;
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_UNTRUSTED);
    return 0;
}

// Called when the server asks for a client certificate. Returning 1 hands over the certificate and
// key; returning 0 continues the handshake without one and leaves it to the server to accept that.
int provideClientCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    auto tls = tlsStateOf(ssl);
    auto core = tls ? tls->core.lock() : nullptr;
    if (!tls || !core) return 0;
    // Set before anything can return, because errorFor() needs it to read a later failure as a
    // missing or rejected client certificate.
    tls->clientCertificateRequested = true;
    auto space = tlsSpace(*tls, NSURLAuthenticationMethodClientCertificate, nullptr);
    // Proposed to the delegate and also used as it stands when the answer is Default, which
    // includes a delegate that does not handle such challenges.
    auto stored = NSURLCredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(space);
    ChallengeAnswer answer = core->challengeAndWait(space, stored, tls->timeout);
    std::shared_ptr<NSURLCredential> credential;
    if (answer.kind == AnswerKind::UseCredential) credential = answer.credential;
    if (answer.kind == AnswerKind::Default) credential = stored;
    // Returning 0 further down does not stop the handshake. onProgress() sees this flag and
    // aborts, and errorFor() turns it into the cancelled authentication.
    if (answer.kind == AnswerKind::Cancel) tls->challengeCancelled = true;
    SecIdentityRef identity = credential ? credential->identity() : nullptr;
    // A credential need not carry an identity; one with a user and password, for instance, leads
    // to no certificate here.
    if (!identity) return 0;
    X509* own = SecCertificateGetX509(identity->certificate());
    EVP_PKEY* privateKey = SecKeyGetEVPKey(identity->privateKey());
    if (!own || !privateKey) return 0;
    // Adds the certificates the server may need to reach its root. The own certificate is left out
    // because OpenSSL sends it anyway, and SSL_add1_chain_cert() takes its own reference, so
    // nothing is handed over.
    auto addChain = [&](const SecCertificateRef& extra) {
        X509* x509 = SecCertificateGetX509(extra);
        if (x509 && X509_cmp(x509, own) != 0) SSL_add1_chain_cert(ssl, x509);
    };
    for (const auto& intermediate : identity->intermediates()) addChain(intermediate);
    if (auto extra = credential->certificates())
        for (std::size_t i = 0; i < extra->count(); ++i)
            if (auto certificateRef = as<SecCertificate>(extra->objectAtIndex(i))) addChain(certificateRef);
    // OpenSSL releases both objects after this callback. The extra references pay for that, so the
    // identity keeps the ones it has.
    X509_up_ref(own);
    EVP_PKEY_up_ref(privateKey);
    *certificate = own;
    *key = privateKey;
    tls->clientCertificateSent = true;
    return 1;
}

void watchAlerts(const SSL* ssl, int where, int value) {
    // The value holds the alert's level in its high byte and the description in its low byte:
    // 0x0230 is level 2, fatal, with description 48. Warnings and alerts sent from this side are
    // passed over.
    if (!(where & SSL_CB_READ_ALERT) || (value >> 8) != SSL3_AL_FATAL) return;
    if (auto tls = tlsStateOf(ssl)) tls->fatalAlert = value & 0xff;
}

// libcurl calls this for a new SSL_CTX, before the handshake. A transfer on a reused connection
// does no handshake, so its own TLSState then keeps its initial values.
CURLcode setUpTLS(CURL*, void* context, void* pointer) {
    auto* exchange = static_cast<Exchange*>(pointer);
    auto* ssl = static_cast<SSL_CTX*>(context);
    // The context gets a heap-allocated shared_ptr of its own, since it can outlive the exchange;
    // the function registered in tlsStateIndex() deletes it.
    SSL_CTX_set_ex_data(ssl, tlsStateIndex(), new std::shared_ptr<TLSState>(exchange->tls));
    SSL_CTX_set_cert_verify_callback(ssl, verifyServer, nullptr);
    SSL_CTX_set_client_cert_cb(ssl, provideClientCertificate);
    SSL_CTX_set_info_callback(ssl, watchAlerts);
    return CURLE_OK;
}

// --- libcurl callbacks (loading thread) ----------------------------------------------------------

std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* pointer) {
    auto* exchange = static_cast<Exchange*>(pointer);
    std::size_t length = size * count;
    // Any count other than the length passed in makes libcurl abort the transfer. done() then sees
    // `cancelled` and reports nothing.
    if (exchange->core->cancelled.load()) return 0;
    exchange->touch();
    std::string_view line(buffer, length);
    if (line.starts_with("HTTP/")) {
        // The handshake is over by the first status line, so the flag has its final value. The
        // option has libcurl close the connection after this transfer.
        if (exchange->tls && exchange->tls->acceptedByDelegate.load())
            curl_easy_setopt(exchange->easy, CURLOPT_FORBID_REUSE, 1L);
        // Drops the fields of an interim answer, so they do not mix with those of the final one.
        exchange->headers.clear();
        exchange->headersDone = false;
        std::size_t space = line.find(' ');
        exchange->version = std::string(line.substr(0, space));
        // In "HTTP/1.1 200 OK" the space is at 8, so the version is "HTTP/1.1" and the three
        // characters from 9 give 200. A line without a space gives status 0, which never counts as
        // a final answer.
        exchange->status =
            space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        // Interim answers such as 100 are below 200 and are passed over. The flag stops a later
        // empty line, as after trailer fields, from announcing the response twice.
        if (exchange->status >= 200 && !exchange->headersDone) {
            exchange->headersDone = true;
            exchange->headersComplete();
        }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        exchange->headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return length;
}

std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* pointer) {
    auto* exchange = static_cast<Exchange*>(pointer);
    std::size_t length = size * count;
    if (exchange->core->cancelled.load()) return 0;
    exchange->touch();
    // The body of a redirect or a challenge: the delegate sees it only if this answer turns out to
    // be the final one.
    if (exchange->hold != Exchange::Hold::None) {
        exchange->held.append(buffer, length);
        return length;
    }
    if (exchange->collected) {
        // A body that outgrows the limit gives up its copy for the cache. The reset pointer makes
        // later pieces skip this step, and the delegate still receives all of them.
        if (exchange->collected->length() + length <= exchange->collectLimit)
            exchange->collected->appendBytes(buffer, length);
        else
            exchange->collected.reset();
    }
    // libcurl's buffer is valid only during this call, while the event may run later on another
    // thread, so the bytes are copied.
    auto data = NSData::dataWithBytes(buffer, length);
    exchange->core->deliverToDelegate([data](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidReceiveData(connection, data);
    });
    return length;
}

// Installed only for requests with a body stream. Returning 0 tells libcurl that the upload is
// complete, so a read error has to be reported as an abort and not as an empty read.
std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* pointer) {
    auto* exchange = static_cast<Exchange*>(pointer);
    exchange->touch();
    long read = exchange->bodyStream->read(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (read < 0) return CURL_READFUNC_ABORT;
    exchange->streamed += read;
    return static_cast<std::size_t>(read);
}

// libcurl calls this regularly, even when no data moves, which is how a cancel reaches a stalled
// transfer. A nonzero result aborts it.
int onProgress(void* pointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedOnTheWire) {
    auto* exchange = static_cast<Exchange*>(pointer);
    long long uploadedNow = exchange->bodyStream ? exchange->streamed : uploadedOnTheWire;
    if (exchange->core->cancelled.load() || (exchange->tls && exchange->tls->challengeCancelled.load())) return 1;
    // Only growth is reported: after 1000 bytes, a count of 1500 gives a step of 500 and a total
    // of 1500. Calls without growth do not touch the activity time, so an idle upload can still
    // time out.
    if (uploadedNow > exchange->uploaded) {
        exchange->touch();
        long long step = uploadedNow - exchange->uploaded, total = uploadedNow, expected = exchange->bodyLength;
        exchange->uploaded = uploadedNow;
        exchange->core->deliverToDelegate([step, total, expected](const auto& connection, NSURLConnectionDelegate& d) {
            d.connectionDidSendBodyData(connection, step, total, expected);
        });
    }
    return 0;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// --- Exchanges -----------------------------------------------------------------------------------

void Exchange::headersComplete() {
    auto url = request->URL();
    response = std::make_shared<NSHTTPURLResponse>(url, status, version, headers);
    // Cookies are stored before the redirect is looked at, so one set by a redirecting answer can
    // already go out with the next exchange.
    if (request->HTTPShouldHandleCookies()) {
        auto cookies = NSHTTPCookie::cookiesWithResponseHeaderFields(response->allHeaderFields(), url);
        if (cookies->count() > 0) NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies, url, nullptr);
    }
    bool hasLocation = false;
    joinedField(headers, "Location", &hasLocation);
    bool hasChallenge = false;
    std::string challenge = lowercased(joinedField(headers, "WWW-Authenticate", &hasChallenge));
    // A redirect status without a Location has nowhere to go and is delivered as an ordinary
    // answer.
    if (isRedirect(status) && hasLocation) {
        hold = Hold::Redirect;
        return;
    }
    // The scheme must stand at the start of the joined field. A 401 that begins with another
    // scheme, such as Bearer, goes to the delegate as an ordinary response.
    if (status == 401 && hasChallenge && (challenge.starts_with("basic") || challenge.starts_with("digest"))) {
        hold = Hold::Authentication;
        return;
    }
    auto cache = NSURLCache::sharedURLCache();
    bool noStore = lowercased(joinedField(headers, "Cache-Control", nullptr)).find("no-store") != std::string::npos;
    if (status == 200 && request->HTTPMethod()->text() == "GET" && !noStore && cache->memoryCapacity() > 0) {
        // One body may take at most a twentieth of the cache: with a capacity of 524288 bytes the
        // limit is 26214.
        collectLimit = cache->memoryCapacity() / 20;
        collected = NSMutableData::data();
    }
    // The event captures this local copy rather than the exchange, which may be gone by the time
    // it runs.
    auto answer = response;
    core->deliverToDelegate([answer](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidReceiveResponse(connection, answer);
    });
}

// The flags set by the TLS callbacks come first, because libcurl reports just a failed handshake
// or a lost connection where they know the cause. What they do not explain is translated from
// libcurl's code.
std::shared_ptr<NSError> Exchange::errorFor(CURLcode result) const {
    auto url = request->URL();
    if (tls && tls->challengeCancelled.load()) return NSURLErrorWithCode(NSURLErrorUserCancelledAuthentication, url);
    if (tls && tls->trustRejected.load()) return NSURLErrorWithCode(NSURLErrorServerCertificateUntrusted, url);
    // Once an answer's header has arrived, the server has accepted the handshake, and a later
    // failure is judged by libcurl's code alone.
    if (tls && tls->clientCertificateRequested.load() && !headersDone) {
        int alert = tls->fatalAlert.load();
        bool sent = tls->clientCertificateSent.load();
        // An alert from this list is blamed on the client certificate; `sent` then decides between
        // rejected and required. With any other alert the switch below decides.
        bool certificateAlert = alert == 40 || alert == 42 || alert == 43 || alert == 44 || alert == 45 ||
                                alert == 46 || alert == 48 || alert == 49 || alert == 51 || alert == 116;
        // Under TLS 1.3 the refusal comes after the handshake; when the server's
        // reset overtakes its alert, the lost connection is the refusal.
        bool lost = alert < 0 && (result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR ||
                                  result == CURLE_GOT_NOTHING || result == CURLE_SSL_CONNECT_ERROR);
        if (certificateAlert || lost)
            return NSURLErrorWithCode(sent ? NSURLErrorClientCertificateRejected : NSURLErrorClientCertificateRequired,
                                      url);
    }
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return NSURLErrorWithCode(NSURLErrorTimedOut, url);
        case CURLE_COULDNT_RESOLVE_HOST:
            return NSURLErrorWithCode(NSURLErrorCannotFindHost, url);
        case CURLE_COULDNT_CONNECT:
            return NSURLErrorWithCode(NSURLErrorCannotConnectToHost, url);
        // The scheme was checked before the request left: libcurl says this of an answer that is no HTTP.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NSURLErrorWithCode(NSURLErrorBadServerResponse, url);
        case CURLE_URL_MALFORMAT:
            return NSURLErrorWithCode(NSURLErrorBadURL, url);
        case CURLE_PEER_FAILED_VERIFICATION:
            return NSURLErrorWithCode(NSURLErrorServerCertificateUntrusted, url);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return NSURLErrorWithCode(NSURLErrorSecureConnectionFailed, url);
        case CURLE_BAD_CONTENT_ENCODING:
            return NSURLErrorWithCode(NSURLErrorCannotDecodeRawData, url);
        case CURLE_WEIRD_SERVER_REPLY:
            return NSURLErrorWithCode(NSURLErrorBadServerResponse, url);
        case CURLE_ABORTED_BY_CALLBACK:
            return NSURLErrorWithCode(NSURLErrorCancelled, url);
        case CURLE_PARTIAL_FILE:
        // The connection broke after it had been made, unlike CURLE_COULDNT_CONNECT above. A reset
        // during a client certificate handshake was already dealt with before the switch.
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return NSURLErrorWithCode(NSURLErrorNetworkConnectionLost, url);
        default:
            // libcurl's own text goes along, as the code NSURLErrorUnknown says nothing about the
            // cause.
            return NSURLErrorWithCode(NSURLErrorUnknown, url, curl_easy_strerror(result));
    }
}

// The loader's completion callback, on the loading thread. The order of the checks matters: a
// cancelled load stays silent, a failed transfer reports its error even if the answer was being
// held, and only a complete answer leads to a redirect, to authentication or to the finish.
void Exchange::done(CURLcode result) {
    auto self = core->exchange;  // keeps this exchange alive to the end of the call
    // Breaks the cycle between core and exchange, and leaves the place free for the exchange that
    // a redirect or an authentication starts.
    core->exchange.reset();
    if (core->cancelled.load()) return;
    if (result != CURLE_OK) return core->fail(errorFor(result));
    if (hold == Hold::Redirect) return redirect();
    if (hold == Hold::Authentication) return authenticate();
    // The transfer ended without an error but no final header was seen, so there is no response to
    // deliver.
    if (!headersDone) return core->fail(NSURLErrorWithCode(NSURLErrorBadServerResponse, request->URL()));
    if (collected) {
        auto proposed = std::make_shared<NSCachedURLResponse>(response, collected);
        auto cacheRequest = request;
        // Proposed only after the whole body has arrived, so a broken transfer leaves nothing in
        // the cache. The event is queued before the finish, because release() ends the load and
        // nothing is delivered after that.
        core->deliverToDelegate([proposed, cacheRequest](const auto& connection, NSURLConnectionDelegate& delegate) {
            auto chosen = delegate.connectionWillCacheResponse(connection, proposed).value_or(proposed);
            if (chosen) NSURLCache::sharedURLCache()->storeCachedResponse(chosen, cacheRequest);
        });
    }
    core->deliverToDelegate([](const auto& connection, NSURLConnectionDelegate& delegate) {
        delegate.connectionDidFinishLoading(connection);
    });
    core->release();
}

// Builds the next request from the redirect and proposes it to the delegate, which may accept it,
// change it or refuse it. The next exchange starts only after that answer.
void Exchange::redirect() {
    auto url = request->URL();
    if (++core->redirects > kMaximumRedirects)
        return core->fail(NSURLErrorWithCode(NSURLErrorHTTPTooManyRedirects, url));
    std::string location = joinedField(headers, "Location", nullptr);
    auto target = NSURL::URLWithString(location, url);
    if (!target) return core->fail(NSURLErrorWithCode(NSURLErrorBadURL, url));
    target = target->absoluteURL();
    // Checked before the delegate is asked, so a redirect to a scheme other than http or https
    // fails the load.
    if (!isWebScheme(target)) return core->fail(NSURLErrorWithCode(NSURLErrorUnsupportedURL, target));
    auto next = request->mutableCopy();
    next->setURL(target);
    std::string method = request->HTTPMethod()->text();
    // A 303 turns any method but HEAD into GET; a 301 or 302 does so for POST only. A 307 or 308
    // repeats the method and the body. Fields that describe the body go with it, or the GET would
    // announce content that it does not send.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next->setHTTPMethod("GET");
        next->setHTTPBody(nullptr);
        next->setValueForHTTPHeaderField(nullptr, "Content-Type");
        next->setValueForHTTPHeaderField(nullptr, "Content-Length");
    }
    auto redirectResponse = response;
    // Copied out because the exchange, and `held` with it, may be destroyed before the event runs.
    auto body = NSData::dataWithBytes(held.data(), held.size());
    auto owner = core;
    std::shared_ptr<NSURLRequest> proposed = next;
    core->deliverToDelegate(
        [owner, proposed, redirectResponse, body](const auto& connection, NSURLConnectionDelegate& delegate) {
            auto chosen = delegate.connectionWillSendRequest(connection, proposed, redirectResponse).value_or(proposed);
            if (!chosen) {
                // Refused: the redirect answer is the answer (a cancel from any of its events ends it there).
                if (owner->cancelled.load()) return;
                delegate.connectionDidReceiveResponse(connection, redirectResponse);
                if (owner->cancelled.load()) return;
                if (body->length() > 0) delegate.connectionDidReceiveData(connection, body);
                if (owner->cancelled.load()) return;
                delegate.connectionDidFinishLoading(connection);
                // Called directly, not through release(): this already runs on the delegate's
                // thread, after the last event.
                owner->endLoad();
                return;
            }
            // Exchanges belong to the loading thread, so the delegate's choice goes back there.
            // startExchange() checks it again, since the delegate may have changed the URL.
            URLLoader::shared().post([owner, chosen] { owner->startExchange(chosen); });
        });
}

// Answers a 401. The challenge goes to the delegate with a stored credential as the proposal; a
// usable credential repeats the request as a new exchange, and otherwise the 401 itself becomes
// the answer of the load.
void Exchange::authenticate() {
    auto url = request->URL();
    std::string field = joinedField(headers, "WWW-Authenticate", nullptr);
    bool basic = lowercased(field).starts_with("basic");
    // Cuts off the scheme and puts "x;" in its place, which gives fieldParameter() a value
    // followed by parameters: Basic realm="a" becomes x;realm="a". A field without a space leaves
    // just "x;".
    std::string realm = fieldParameter(
        "x;" + field.substr(field.find(' ') == std::string::npos ? field.size() : field.find(' ') + 1), "realm");
    auto space = std::make_shared<NSURLProtectionSpace>(
        url->host()->text(), defaultPort(*url), lowercased(url->scheme()->text()), realm,
        basic ? NSURLAuthenticationMethodHTTPBasic : NSURLAuthenticationMethodHTTPDigest);
    auto storage = NSURLCredentialStorage::sharedCredentialStorage();
    auto proposed = storage->defaultCredentialForProtectionSpace(space);
    long failures = core->authenticationFailures;
    auto owner = core;
    auto failedRequest = request;
    auto answerResponse = response;
    auto body = NSData::dataWithBytes(held.data(), held.size());
    // Both lambdas use local copies only. Naming a member such as `request` in them would capture
    // `this`, and the exchange can be gone by the time the answer comes.
    core->challenge(space, proposed, failures, response, [=](ChallengeAnswer answer) {
        // The answer may come on any thread, while the members changed below belong to the loading
        // thread.
        URLLoader::shared().post([=] {
            if (owner->cancelled.load()) return;
            std::shared_ptr<NSURLCredential> credential;
            if (answer.kind == AnswerKind::Cancel)
                return owner->fail(NSURLErrorWithCode(NSURLErrorUserCancelledAuthentication, url));
            if (answer.kind == AnswerKind::UseCredential) credential = answer.credential;
            // Only the first challenge is answered by default. After a failure the same credential
            // would be chosen and refused again, in a loop without end.
            if (answer.kind == AnswerKind::Default && failures == 0) {
                // User information in the URL goes before a stored credential. wireURL() had
                // removed it from the URL sent, so this is where it comes into use.
                auto user = url->user();
                auto password = url->password();
                if (user && password)
                    credential = NSURLCredential::credentialWithUser(user->text(), password->text(),
                                                                     NSURLCredentialPersistence::None);
                else
                    credential = proposed;
            }
            // Without a user and password, or for a scheme other than Basic, the load does not
            // fail: the delegate receives the 401 response with its body and then the finish.
            if (!credential || !credential->user() || !credential->hasPassword() || !basic)
                return owner->finishWithBody(answerResponse, body);
            storage->setCredential(credential, space);
            // The next 401 of this load then reports one more failure to the delegate and rules
            // out the default choice above.
            owner->authenticationFailures = failures + 1;
            // User "a" with password "b" gives "a:b", and so the value "Basic YTpi".
            owner->authorization = "Basic " + base64(credential->user()->text() + ":" + credential->password()->text());
            owner->startExchange(failedRequest);
        });
    });
}

// --- Starting loads ------------------------------------------------------------------------------

void NSURLConnection::Core::begin() {
    auto self = shared_from_this();
    auto request = currentRequest();
    deliver([self, request] {
        std::shared_ptr<NSURLRequest> chosen = request;
        auto connection = self->owner.lock();
        auto delegate = self->currentDelegate();
        if (connection && delegate)
            chosen = delegate->connectionWillSendRequest(connection, request, nullptr).value_or(request);
        if (self->cancelled.load()) return;   // cancelled from the delegate's call
        if (!chosen) return self->endLoad();  // refused before anything was sent: the connection ends quietly
        URLLoader::shared().post([self, chosen] { self->startExchange(chosen); });
    });
}

// Starts one transfer on the loading thread, for the first request as well as after a redirect or
// an authentication. It refuses what cannot be loaded, tries the cache if the policy says so, then
// sets up a libcurl handle and gives it to the loader.
void NSURLConnection::Core::startExchange(std::shared_ptr<NSURLRequest> request) {
    if (cancelled.load()) return;
    {
        // currentRequest() can be called from other threads, so the change is made under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        current = request;
    }
    auto url = request ? request->URL() : nullptr;
    if (!url) return fail(NSURLErrorWithCode(NSURLErrorBadURL, nullptr));
    if (!isWebScheme(url) || !url->host()) return fail(NSURLErrorWithCode(NSURLErrorUnsupportedURL, url));
    if (SCNetworkIsOfflineForTesting()) return fail(NSURLErrorWithCode(NSURLErrorNotConnectedToInternet, url));

    // Only these two policies read the cache here. They take a stored answer without looking at
    // its age, and differ on a miss: one goes on to the network, the other fails.
    NSURLRequestCachePolicy policy = request->cachePolicy();
    if (policy == NSURLRequestReturnCacheDataElseLoad || policy == NSURLRequestReturnCacheDataDontLoad) {
        if (auto cached = NSURLCache::sharedURLCache()->cachedResponseForRequest(request))
            return finishWithBody(cached->response(), cached->data());
        if (policy == NSURLRequestReturnCacheDataDontLoad)
            return fail(NSURLErrorWithCode(NSURLErrorResourceUnavailable, url));
    }

    auto next = std::make_shared<Exchange>();
    next->core = shared_from_this();
    next->request = request;
    // Starts the activity clock. Otherwise it would stand at 0 and the new transfer would look
    // long idle.
    next->touch();
    CURL* easy = curl_easy_init();
    next->easy = easy;
    std::string method = request->HTTPMethod()->text();
    std::string target = wireURL(*url);
    // libcurl copies string options, so `target` need not outlive this function.
    // CURLOPT_POSTFIELDS below is an exception.
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    // Sends a path like /a/../b as written, where libcurl would otherwise shorten it to /b.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // libcurl undoes these encodings, so onData() and the cache see the decoded body.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // The interval is in seconds: 60 becomes 60000 milliseconds.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->timeoutInterval() * 1000));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, next.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, next.get());
    // Without this libcurl does not call onProgress(), and neither upload progress nor the abort
    // of a stalled transfer would work.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, next.get());
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, request->HTTPShouldUsePipelining() ? 1L : 0L);

    if (lowercased(url->scheme()->text()) == "https") {
        next->tls = std::make_shared<TLSState>();
        next->tls->core = shared_from_this();
        next->tls->host = url->host()->text();
        next->tls->port = defaultPort(*url);
        // Limits how long a TLS callback waits for the delegate, and so how long it can block the
        // loading thread.
        next->tls->timeout = request->timeoutInterval();
        // The handshake's verification is ours (verifyServer): it asks the delegate and evaluates the trust.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // The policy that verifyServer() builds with the host name does this check. libcurl's own
        // would also turn down a certificate that the delegate had accepted.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        // A resumed TLS session does not send the server's certificate again, so verifyServer()
        // would not be called and this load's delegate would not be asked.
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        // verifyServer replaces OpenSSL's chain verification (SecTrust keeps its own store of the
        // default verify paths), so libcurl's CA bundle would never be consulted; yet libcurl would
        // parse it into every new TLS context, the system's bundle of some 150 certificates taking
        // tens of milliseconds per connection under OpenSSL 3. Load none.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, setUpTLS);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, next.get());
    }

    // Method and body.
    next->body = request->HTTPBody();
    next->bodyStream = request->HTTPBodyStream();
    // NOBODY also tells libcurl not to wait for a body, whatever Content-Length the answer states.
    // A body set on the request is not sent.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (next->body || next->bodyStream || (method != "GET")) {
        // A stream takes precedence if the request has both a stream and a body.
        if (next->bodyStream) {
            next->bodyStream->open();
            auto length = request->valueForHTTPHeaderField("Content-Length");
            // Without a Content-Length field the size is -1, and libcurl then sends the stream in
            // chunks.
            next->bodyLength = length ? std::atoll(length->UTF8String()) : -1;
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, next.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(next->bodyLength));
        } else if (next->body) {
            next->bodyLength = static_cast<long long>(next->body->length());
            // The size has to be given, because libcurl would otherwise take the body for a C
            // string and stop at its first zero byte.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(next->body->length()));
            // The bytes are not copied; the reference in next->body keeps them in place until the
            // exchange is destroyed.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, next->body->bytes());
        } else if (method == "POST" || method == "PUT" || method == "PATCH") {
            // These methods announce an empty body with a length of 0. Others, such as DELETE,
            // send none at all.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
        // The options above make the request a POST, or a GET if none was set; this puts the real
        // name on it, as for a PUT with a body or a DELETE without one.
        if (method != "POST" || !(next->body || next->bodyStream))
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // Header fields: the request's, the stored cookies, the answer to a Basic challenge.
    auto add = [&](const std::string& name, const std::string& value) {
        // libcurl reads "Name:" as an order to leave the field out and "Name;" as a field with an
        // empty value, so an empty value needs the semicolon.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        next->headerList = curl_slist_append(next->headerList, line.c_str());
    };
    bool hasExpect = false, hasCookie = false, hasAuthorization = false;
    for (const auto& [name, value] : request->headerFields()) {
        add(name, value);
        hasExpect = hasExpect || sameFieldName(name, "Expect");
        hasCookie = hasCookie || sameFieldName(name, "Cookie");
        hasAuthorization = hasAuthorization || sameFieldName(name, "Authorization");
    }
    // Stops libcurl from adding "Expect: 100-continue" to larger uploads, which would hold the
    // body back to wait for the server. A request that sets the field itself keeps it.
    if (!hasExpect) next->headerList = curl_slist_append(next->headerList, "Expect:");
    // A Cookie field set on the request replaces the stored cookies; the two are not merged.
    if (request->HTTPShouldHandleCookies() && !hasCookie) {
        auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url);
        auto fields = NSHTTPCookie::requestHeaderFieldsWithCookies(cookies);
        if (auto header = as<NSString>(fields->objectForKey(std::string_view("Cookie")))) add("Cookie", header->text());
    }
    // The request's own Authorization field wins over the answer to a challenge, so that only one
    // is sent.
    if (!authorization.empty() && !hasAuthorization) add("Authorization", authorization);
    // libcurl keeps the pointer and does not copy the list, which is why the exchange owns it and
    // frees it after the handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, next->headerList);

    // Stored before add(), since from then on the loader and libcurl hold raw pointers that only
    // this reference keeps valid.
    exchange = next;
    auto owner = shared_from_this();
    Exchange* raw = next.get();
    URLLoader::shared().add(
        easy, [raw](CURLcode result) { raw->done(result); }, request->timeoutInterval(),
        [raw] { return raw->lastActivity.load(); },
        [owner, url] {
            // The timeout path, which does not go through done(). The reset destroys the exchange,
            // so this function captures the core and the URL instead of `raw`.
            owner->exchange.reset();
            if (!owner->cancelled.load()) owner->fail(NSURLErrorWithCode(NSURLErrorTimedOut, url));
        });
}

// --- The connection ------------------------------------------------------------------------------

NSURLConnection::NSURLConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}
// Nobody holds the connection any more, not even a run loop: nothing could deliver its events.
NSURLConnection::~NSURLConnection() { core_->endLoad(); }

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSURLConnectionDelegate>& delegate) {
    return connectionWithRequest(request, delegate, true);
}

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSURLConnectionDelegate>& delegate,
    bool startImmediately) {
    // The one case in which no connection is made; the synchronous and queue forms turn it into a
    // bad URL error.
    if (!request) return nullptr;
    auto core = std::make_shared<Core>();
    core->delegate = delegate;
    // Copied, so that changes the caller makes to a mutable request later do not reach the load.
    core->original = request->copy();
    core->current = core->original;
    auto connection = std::make_shared<NSURLConnection>(core);
    // Weak, because the connection owns the core; a strong reference back would keep both alive
    // forever.
    core->owner = connection;
    if (startImmediately) {
        // Events then arrive on the calling thread, provided that its run loop runs in the default
        // mode.
        connection->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        connection->start();
    }
    return connection;
}

// Looks at the scheme only. A web URL without a host passes here and fails later in
// startExchange().
bool NSURLConnection::canHandleRequest(const std::shared_ptr<NSURLRequest>& request) {
    return request && isWebScheme(request->URL());
}

// A connection belongs to one run loop at a time, in any number of its modes. Naming another loop
// drops the modes of the old one and moves the hold; naming the same loop adds a mode. Events that
// waited while it was unscheduled are then posted in their order.
void NSURLConnection::scheduleInRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    if (!runLoop) return;
    std::vector<std::function<void()>> waiting;
    std::shared_ptr<NSRunLoop> previous;
    std::vector<std::string> previousModes;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (auto current = core_->runLoop.lock(); current != runLoop) {
            previous = current;
            previousModes.swap(core_->modes);
        }
        core_->runLoop = runLoop;
        if (std::find(core_->modes.begin(), core_->modes.end(), mode) == core_->modes.end())
            core_->modes.push_back(mode);
        // Taken under the lock but posted after it, for the same reason as in deliver(): a block
        // that the loop refuses ends the load, and that needs the mutex.
        waiting.swap(core_->pending);
    }
    core_->holdWhileLoading(as<NSURLConnection>(self()));
    // Moved: the hold leaves the old run loop once it is in the new one.
    if (auto holder = previous ? core_->holder.lock() : nullptr)
        for (const auto& oldMode : previousModes) previous->removeSource(holder, oldMode);
    for (auto& event : waiting) runLoop->performBlock({mode}, std::move(event));
}

void NSURLConnection::unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    std::shared_ptr<NSRunLoopSource> holder;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // A run loop that the connection is not scheduled in leaves everything as it is.
        if (!runLoop || core_->runLoop.lock() != runLoop) return;
        // When the last mode goes, deliver() starts to queue events in `pending` until the
        // connection is scheduled again.
        std::erase(core_->modes, mode);
        holder = core_->holder.lock();
    }
    // Done outside the lock: the source may go with its last mode and release the connection,
    // whose destructor calls endLoad() and locks the mutex.
    if (holder) runLoop->removeSource(holder, mode);
}

void NSURLConnection::Core::holdWhileLoading(const std::shared_ptr<NSURLConnection>& connection) {
    std::shared_ptr<NSRunLoop> loop;
    std::vector<std::string> inModes;
    std::shared_ptr<NSRunLoopSource> hold;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A connection that has not started is not held, so one that is created and dropped simply
        // goes away. The direct form uses directHold instead.
        if (direct || !started.load() || cancelled.load()) return;
        loop = runLoop.lock();
        inModes = modes;
        if (!loop || inModes.empty()) return;
        hold = holder.lock();
        if (!hold) {
            // The empty function is there for its capture, which is the strong reference to the
            // connection. As `holder` is weak, the local `hold` keeps the source alive until a run
            // loop has it.
            hold = std::make_shared<NSRunLoopSource>([connection] {});
            holder = hold;
        }
    }
    for (const auto& mode : inModes) loop->addSource(hold, mode);
    // An end that came meanwhile may have missed the source just added.
    if (cancelled.load()) hold->invalidate();
}

// Works once; later calls, and a start after cancel(), do nothing. `started` has to be set before
// the scheduling below, because holdWhileLoading() does nothing without it.
void NSURLConnection::start() {
    if (core_->started.exchange(true) || core_->cancelled.load()) return;
    bool scheduled;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        scheduled = core_->direct || core_->runLoop.lock() != nullptr;
        if (core_->direct) core_->directHold = as<NSURLConnection>(self());
    }
    // Awaited from here to the end of the load; an end that came meanwhile may have missed the count.
    NSAwaitedWorkBegin();
    core_->awaited.store(true);
    // If endLoad() ran before the store above, it found `awaited` false and did not count down, so
    // it is done here. The exchange lets just one of the two do it.
    if (core_->cancelled.load() && core_->awaited.exchange(false)) NSAwaitedWorkEnd();
    // A connection that was never scheduled gets the current run loop in the default mode, and
    // scheduleInRunLoop() takes the hold as well.
    if (!scheduled)
        scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    else
        core_->holdWhileLoading(as<NSURLConnection>(self()));
    // Comes after the hold is in place, so the connection cannot vanish between its start and its
    // first event.
    core_->begin();
}

// The delegate is not told: endLoad() silences whatever is still queued, and no error event
// follows.
void NSURLConnection::cancel() { core_->endLoad(); }

void NSURLConnection::Core::endLoad() {
    // Reached from the last event, cancel(), the destructor and a lost run loop, possibly at the
    // same time; the first caller does the work.
    if (cancelled.exchange(true)) return;
    if (awaited.exchange(false)) NSAwaitedWorkEnd();
    auto core = shared_from_this();  // the connection, and with it this core, may go with its hold
    std::vector<std::shared_ptr<Waiter>> waiting;
    std::vector<std::function<void()>> dropped;
    std::shared_ptr<NSURLConnectionDelegate> released;
    std::shared_ptr<NSRunLoopSource> hold;
    std::shared_ptr<NSURLConnection> directlyHeld;
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting.swap(waiters);
        dropped.swap(pending);
        // Leaves `delegate` null, so currentDelegate() finds nobody from here on and a cycle
        // between delegate and connection is broken.
        released = std::move(delegate);
        hold = holder.lock();
        holder.reset();
        directlyHeld = std::move(directHold);
    }
    // Comes before the post below because a TLS callback may be blocking the loading thread; until
    // it wakes, the posted work cannot run.
    for (auto& waiter : waiting) waiter->set({AnswerKind::Cancel, nullptr});
    URLLoader::shared().post([core] {
        if (core->exchange) {
            // The loader has to let go of the handle before the reset destroys the exchange, which
            // cleans that handle up.
            URLLoader::shared().remove(core->exchange->easy);
            core->exchange.reset();
        }
    });
    if (hold) hold->invalidate();
    // The events that waited, the delegate and the connection's holds are let go of here, outside the lock.
}

// Read without the lock, as it is set before the connection is handed out and not changed
// afterwards.
std::shared_ptr<NSURLRequest> NSURLConnection::originalRequest() const { return core_->original; }
std::shared_ptr<NSURLRequest> NSURLConnection::currentRequest() const { return core_->currentRequest(); }

// --- Synchronous and queue forms -----------------------------------------------------------------

namespace {

// A connection that collects its answer on the loading thread and hands it to `done`: the body is nil
// on failure, and the answer may go to the cache as for any delegate that does not decide.
std::shared_ptr<NSURLConnection> startCollecting(
    const std::shared_ptr<NSURLRequest>& request,
    std::function<void(std::shared_ptr<NSURLResponse>, std::shared_ptr<NSData>, std::shared_ptr<NSError>)> done) {
    auto collector = std::make_shared<NSURLConnectionCollector>(
        [done = std::move(done)](const auto& response, const auto& data, const auto& error) {
            // Part of a body may have arrived before a failure; it is dropped here, so the
            // receiver gets either data or an error.
            done(response, error ? nullptr : data, error);
        });
    collector->setCachesResponse(true);
    // Not started yet, because the callers first have to set `direct`.
    return NSURLConnection::connectionWithRequest(request, collector, false);
}

}  // namespace

// Starts a direct connection and blocks until its collector reports. It must not be called on the
// loading thread, which would then wait for work that only it can do.
std::shared_ptr<NSData> NSURLConnection::sendSynchronousRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                std::shared_ptr<NSURLResponse>* response,
                                                                std::shared_ptr<NSError>* error) {
    struct Result {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
        std::shared_ptr<NSURLResponse> response;
        std::shared_ptr<NSData> data;
        std::shared_ptr<NSError> error;
    };
    // Shared with the collector's function, which may still be inside notify_all() when the
    // waiting thread has already returned.
    auto result = std::make_shared<Result>();
    auto connection = startCollecting(request, [result](auto answer, auto data, auto failure) {
        {
            std::lock_guard<std::mutex> lock(result->mutex);
            result->response = answer;
            result->data = data;
            result->error = failure;
            result->done = true;
        }
        result->condition.notify_all();
    });
    if (!connection) {
        NSSetError(error, NSURLErrorWithCode(NSURLErrorBadURL, nullptr));
        return nullptr;
    }
    // Must come before start(), which reads it to choose between directHold and a run loop.
    connection->core_->direct = true;
    connection->start();
    std::unique_lock<std::mutex> lock(result->mutex);
    // The predicate covers a load that finished before the wait began, for instance one that
    // failed at once.
    result->condition.wait(lock, [&] { return result->done; });
    if (response) *response = result->response;
    NSSetError(error, result->error);
    return result->data;
}

void NSURLConnection::sendAsynchronousRequest(
    const std::shared_ptr<NSURLRequest>& request, const std::shared_ptr<NSOperationQueue>& queue,
    std::function<void(std::shared_ptr<NSURLResponse>, std::shared_ptr<NSData>, std::shared_ptr<NSError>)> handler) {
    auto target = queue ? queue : NSOperationQueue::mainQueue();
    auto connection = startCollecting(request, [target, handler](auto answer, auto data, auto failure) {
        // The answer arrives on the loading thread, or within start() itself if the load ends
        // there; the handler runs on the queue instead, so slow work in it does not hold up other
        // loads.
        target->addOperationWithBlock([handler, answer, data, failure] {
            if (handler) handler(answer, data, failure);
        });
    });
    if (!connection) {
        target->addOperationWithBlock(
            [handler] { handler(nullptr, nullptr, NSURLErrorWithCode(NSURLErrorBadURL, nullptr)); });
        return;
    }
    // No run loop is needed. start() makes the connection hold itself through directHold until
    // endLoad(), so it outlives the local pointer here.
    connection->core_->direct = true;
    connection->start();
}

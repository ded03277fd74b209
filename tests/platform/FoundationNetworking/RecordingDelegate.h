// A connection delegate that records its events on the thread they arrive on,
// with optional answers for the decisions a delegate takes, and a helper that
// runs the current run loop until the load has ended.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "TestSupport/Watchdog.h"

// Turns the callbacks of a connection into state that a test can check after the load. Most
// callbacks append a line to events through record, which also watches the calling thread; body
// and upload progress go to data and the sent counters instead. A test sets the answer functions
// first, then load starts the connection and runs the loop until finished is set by success or
// failure. Since finished never goes back to false, a second load needs a fresh delegate, or its
// wait would be over at once.
class RecordingDelegate : public NSURLConnectionDelegate {
public:
    // Answers; unset ones answer "not implemented".
    std::function<std::optional<bool>(const std::shared_ptr<NSURLProtectionSpace>&)> canAuthenticate;
    // May return before the challenge is answered; the answer goes through the challenge's sender,
    // possibly later and from another thread.
    std::function<void(const std::shared_ptr<NSURLAuthenticationChallenge>&)> onChallenge;
    std::function<std::shared_ptr<NSURLRequest>(const std::shared_ptr<NSURLRequest>&,
                                                const std::shared_ptr<NSURLResponse>&)>
        onRedirect;  // called for redirects only (redirectResponse not nil)
    std::function<std::shared_ptr<NSCachedURLResponse>(const std::shared_ptr<NSCachedURLResponse>&)> onCache;
    std::function<void()> onFirstData;

    std::optional<bool> connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLProtectionSpace>& space) override {
        // Recorded before the answer is computed, so the question shows up in events even when
        // canAuthenticate is unset.
        record("can-authenticate " + space->authenticationMethod()->text());
        return canAuthenticate ? canAuthenticate(space) : std::nullopt;
    }
    bool connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>&,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        record("challenge " + challenge->protectionSpace()->authenticationMethod()->text() + " " +
               std::to_string(challenge->previousFailureCount()));
        // Kept before the handler runs, so a test can inspect the protection space afterwards
        // whatever the handler did, or if there was none.
        challenges.push_back(challenge);
        if (!onChallenge) return false;
        onChallenge(challenge);
        // True says that the delegate took the challenge, not that it has already answered it.
        return true;
    }
    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        record(std::string(redirectResponse ? "redirect " : "will-send ") + request->URL()->absoluteString()->text());
        // The first request of a load comes through here too, with a null redirectResponse; it is
        // recorded as "will-send" and never reaches onRedirect.
        if (!redirectResponse || !onRedirect) return std::nullopt;
        // A null request from the handler still fills the optional, so it stays distinct from the
        // nullopt of an unset handler.
        return onRedirect(request, redirectResponse);
    }
    void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>&, long long, long long total,
                                   long long expected) override {
        // These hold the totals of the latest call and add nothing to events, so the number of
        // upload steps does not shift the positions tests index into.
        sentTotal = total;
        sentExpected = expected;
    }
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                      const std::shared_ptr<NSURLResponse>& value) override {
        record("response");
        response = value;
        // A later response starts the body afresh, so data holds what arrived after the last
        // response; it also arms onFirstData again.
        data.clear();
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                  const std::shared_ptr<NSData>& chunk) override {
        // Must come before the append: empty data is what marks the first chunk.
        if (data.empty() && onFirstData) onFirstData();
        data.append(reinterpret_cast<const char*>(chunk->bytes()), chunk->length());
    }
    std::optional<std::shared_ptr<NSCachedURLResponse>> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSCachedURLResponse>& cached) override {
        record("will-cache");
        if (!onCache) return std::nullopt;
        return onCache(cached);
    }
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) override {
        record("finished");
        // Set last, after the event is recorded; in the failure callback it likewise follows the
        // error, so whoever sees finished as true finds the outcome in place.
        finished = true;
    }
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                    const std::shared_ptr<NSError>& value) override {
        record("failed " + std::to_string(value->code()));
        error = value;
        finished = true;
    }

    void record(const std::string& event) {
        events.push_back(event);
        // A default-constructed id belongs to no thread, so it serves as "no event yet"; the first
        // event fixes the thread that later ones are compared with.
        if (threadOfEvents == std::thread::id()) threadOfEvents = std::this_thread::get_id();
        // Never reset, so one stray event stays visible to the end of the test.
        if (threadOfEvents != std::this_thread::get_id()) eventsOnOtherThreads = true;
    }

    // Events and answer, touched only on the connection's run-loop thread.
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NSURLAuthenticationChallenge>> challenges;
    std::shared_ptr<NSURLResponse> response;
    std::string data;
    std::shared_ptr<NSError> error;
    long long sentTotal = 0, sentExpected = 0;
    std::thread::id threadOfEvents;
    bool eventsOnOtherThreads = false;
    std::atomic<bool> finished{false};

    std::shared_ptr<NSHTTPURLResponse> httpResponse() const { return as<NSHTTPURLResponse>(response); }
    // 0 stands for no HTTP response, as when a load fails during the handshake.
    long statusCode() const { return httpResponse() ? httpResponse()->statusCode() : 0; }
};

// The timeout is in seconds. The request is mutable so that a caller can add to it before passing
// it to load.
inline std::shared_ptr<NSMutableURLRequest> requestFor(const std::string& url, double timeout = 30) {
    auto parsed = NSURL::URLWithString(url);
    return NSMutableURLRequest::requestWithURL(parsed, NSURLRequestUseProtocolCachePolicy, timeout);
}

// Starts a connection on the current run loop and runs it until the load ends.
inline std::shared_ptr<NSURLConnection> load(const std::shared_ptr<NSURLRequest>& request,
                                             const std::shared_ptr<RecordingDelegate>& delegate) {
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    // Capturing by reference is fine here because the wait ends before this function returns.
    runCurrentLoopUntil([&] { return delegate->finished.load(); }, "the load of " + request->description()->text());
    return connection;
}

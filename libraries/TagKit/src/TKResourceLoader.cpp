/*
 * Downloads a container's resource and decides when to do so. The scheduler keeps the settings and
 * a single pending timer under its mutex; when the timer fires on the main run loop, it copies the
 * settings into a fresh loader. The loader builds the url, starts the connection and turns the
 * HTTP status and the bytes into one call to the load callback. The scheduler's callback has to be
 * set before the timer fires, or the request raises an exception.
 */
#include "TagKit/TKResourceLoader.h"

#include <atomic>
#include <cstdio>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURLCharacters.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPFormat.h"

namespace {

// The runtime's version number (the "_rv" macro's answer).
constexpr long kVersionNumber = 65606237;

// Shared by all loaders of the process; zero or less leaves the request its default timeout.
std::atomic<double> requestTimeoutForTesting{0};

}  // namespace

// Loader ---------------------------------------------------------------------

std::shared_ptr<NSString> TKResourceLoader::sdkVersion() { return NSString::stringWithFormat("i%ld", kVersionNumber); }

std::shared_ptr<NSString> TKResourceLoader::defaultCtfeServerAddress() {
    // The path appended later begins with "/", so slashes at the end of the base would be doubled
    // in the url.
    std::string address = serviceBaseURLString(WayminderService::Container);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return NSStr(address);
}

std::string TKResourceLoader::escapedPreviousVersion(const std::string& fingerprint) {
    return NSURLPercentEncoded(fingerprint, NSURLAllowedCharacters::query(), NSURLPercentEncodingKeepEscapes);
}

// The default path is built from the member, since the parameter has been moved from by then;
// containerId_ therefore has to be declared before that field in the class. A nil id gives
// "/r?id=" with nothing after it.
TKResourceLoader::TKResourceLoader(std::shared_ptr<NSString> containerId)
    : containerId_(std::move(containerId)),
      ctfeServerAddress_(defaultCtfeServerAddress()),
      defaultCtfeUrlPathAndQuery_(NSStr("/r?id=" + (containerId_ ? containerId_->text() : std::string()))) {
    ctfeUrlPathAndQuery_ = defaultCtfeUrlPathAndQuery_;
}

std::shared_ptr<TKResourceLoader> TKResourceLoader::loaderWithContainerId(std::shared_ptr<NSString> containerId) {
    return std::make_shared<TKResourceLoader>(std::move(containerId));
}

// Nil clears the address rather than bringing the default back, and ctfeUrl() then starts with the
// path. The scheduler for this reason calls the setter only when it has an address.
void TKResourceLoader::setCtfeServerAddress(const std::shared_ptr<NSString>& address) {
    ctfeServerAddress_ = address ? NSStr(address->text()) : nullptr;
}

// Unlike the address, nil here restores the default path, so a loader returns from a preview path
// to "/r?id=" and its container.
void TKResourceLoader::setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery) {
    ctfeUrlPathAndQuery_ = pathAndQuery ? NSStr(pathAndQuery->text()) : defaultCtfeUrlPathAndQuery_;
}

void TKResourceLoader::setPreviousVersion(const std::shared_ptr<NSString>& version) {
    previousVersion_ = version ? NSStr(version->text()) : nullptr;
}

// Joins address, path and version. With the path "/r?id=X" and the previous version "12" the url
// ends in "/r?id=X&v=i65606237&pv=12". The parameters are added with "&", so the path must already
// carry its "?".
std::shared_ptr<NSString> TKResourceLoader::ctfeUrl() const {
    std::string url = (ctfeServerAddress_ ? ctfeServerAddress_->text() : std::string()) +
                      (ctfeUrlPathAndQuery_ ? ctfeUrlPathAndQuery_->text() : std::string()) +
                      "&v=" + sdkVersion()->text();
    // A version of nothing but white space is left out. The trimming serves this test alone: the
    // text that is sent is the untrimmed one, escaped.
    if (previousVersion_ &&
        previousVersion_->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceAndNewlineCharacterSet())
                ->length() > 0) {
        url += "&pv=" + escapedPreviousVersion(previousVersion_->text());
    }
    return NSStr(url);
}

void TKResourceLoader::setRequestTimeoutForTesting(double seconds) { requestTimeoutForTesting.store(seconds); }

// The outcome arrives later through the callback, except when ctfeUrl() does not form a url: then
// onFailure is called before this method returns, without a startLoad.
void TKResourceLoader::loadResourceAsync() {
    const auto url = NSURL::URLWithString(ctfeUrl());
    std::shared_ptr<NSURLConnectionCollector> load;
    if (url) {
        const double timeout = requestTimeoutForTesting.load();
        const auto request = timeout > 0
                                 ? NSURLRequest::requestWithURL(url, NSURLRequestUseProtocolCachePolicy, timeout)
                                 : NSURLRequest::requestWithURL(url);
        // The block below holds this reference, which keeps the loader alive for the block even if
        // the caller drops it at once.
        const auto self = as<TKResourceLoader>(NSObject::self());
        load = std::make_shared<NSURLConnectionCollector>(
            [self](const auto& response, const auto& data, const auto& error) {
                // The status is stored before the outcome is handled because loadDidFinish chooses
                // its branch by it.
                if (const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response)) {
                    self->statusCode_ = http->statusCode();
                }
                if (error) {
                    self->loadDidFail(error);
                } else {
                    self->loadDidFinish(data);
                }
            });
        load->setCachesResponse(true);
        load->start(request, NSDefaultRunLoopMode);
    }
    // Events of the connection are delivered by the run loop, so startLoad comes first.
    const auto callback = callback_;
    if (load) {
        if (callback) callback->startLoad();
    } else if (callback) {
        callback->onFailure(kTKLoadFailureNotAvailable);
    }
}

// A connection that failed reports the same code as a url that could not be formed.
void TKResourceLoader::loadDidFail(const std::shared_ptr<NSError>& error) {
    TKLog::warning(NSString::stringWithFormat("Error when loading resources from url: %@ %@", ctfeUrl(),
                                              error ? error->description() : NSStr("(null)")));
    if (callback_) callback_->onFailure(kTKLoadFailureNotAvailable);
}

// Maps the answer to the callback: 404 and a 200 with unreadable bytes are server errors, another
// status is an I/O error, and a 200 that parses is a success. Without a callback the result is
// merely logged.
void TKResourceLoader::loadDidFinish(const std::shared_ptr<NSData>& data) {
    const auto callback = callback_;
    if (statusCode_ == 404) {
        TKLog::warning(NSString::stringWithFormat(
            "No data was retrieved from the given url:%@. Make sure container_id:%@ is correct.", ctfeUrl(),
            containerId_));
        if (callback) callback->onFailure(kTKLoadFailureServerError);
    } else if (statusCode_ != 200) {
        TKLog::warning(NSString::stringWithFormat("Error when loading resources from url: %@ status code = %ld",
                                                  ctfeUrl(), statusCode_));
        if (callback) callback->onFailure(kTKLoadFailureIOError);
    } else {
        auto answer = std::make_shared<tkp::TKPSupplementedResource>();
        // Missing required fields count as bytes that do not parse.
        if (TKPParse(*answer, data->bytes(), data->length()) && answer->IsInitialized()) {
            // The level is tested first so that the whole resource is not turned into text for a
            // line nobody logs.
            if (TKLog::logLevel() <= kTKLogLevelVerbose) {
                TKLog::verbose(NSStr("Successfully loaded supplemented resource: " + answer->ShortDebugString()));
            }
            // An answer with neither resource nor supplementals means nothing changed. It still
            // goes to onSuccess, so the receiver has to check has_resource() before using the
            // resource.
            if (!answer->has_resource() && answer->supplemental_size() == 0) {
                TKLog::verbose(NSStr("No change for container: " + containerId_->text()));
            }
            if (callback) callback->onSuccess(answer);
        } else {
            TKLog::warning(NSStr("Error when parsing downloaded resources from url: " + ctfeUrl()->text()));
            if (callback) callback->onFailure(kTKLoadFailureServerError);
        }
    }
    if (statusCode_ == 200) TKLog::verbose(NSStr("Load resource from network finished"));
}

// Scheduler ------------------------------------------------------------------

TKResourceLoaderScheduler::TKResourceLoaderScheduler(std::shared_ptr<NSString> containerId)
    : containerId_(std::move(containerId)) {}

std::shared_ptr<TKResourceLoaderScheduler> TKResourceLoaderScheduler::schedulerWithContainerId(
    std::shared_ptr<NSString> containerId) {
    return std::make_shared<TKResourceLoaderScheduler>(std::move(containerId));
}

std::shared_ptr<TKLoadCallback> TKResourceLoaderScheduler::loadCallback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadCallback_;
}

void TKResourceLoaderScheduler::setLoadCallback(std::shared_ptr<TKLoadCallback> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadCallback_ = std::move(callback);
}

std::shared_ptr<NSString> TKResourceLoaderScheduler::ctfeServerAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ctfeServerAddress_;
}

void TKResourceLoaderScheduler::setCtfeServerAddress(const std::shared_ptr<NSString>& address) {
    // The text is copied before the lock is taken, which keeps the locked part to a pointer move.
    auto copy = address ? NSStr(address->text()) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    ctfeServerAddress_ = std::move(copy);
}

std::shared_ptr<NSString> TKResourceLoaderScheduler::ctfeUrlPathAndQuery() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ctfeUrlPathAndQuery_;
}

void TKResourceLoaderScheduler::setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery) {
    auto copy = pathAndQuery ? NSStr(pathAndQuery->text()) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    ctfeUrlPathAndQuery_ = std::move(copy);
}

std::shared_ptr<NSString> TKResourceLoaderScheduler::previousVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return previousVersion_;
}

std::shared_ptr<NSTimer> TKResourceLoaderScheduler::timer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timer_;
}

// A new call replaces the pending timer along with its version, so of several calls in a row the
// last one counts. After close() the call does nothing.
void TKResourceLoaderScheduler::loadAfterDelay(double milliseconds, const std::shared_ptr<NSString>& previousVersion) {
    auto version = previousVersion ? NSStr(previousVersion->text()) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    TKLog::verbose(NSString::stringWithFormat("scheduleTask: containerId=%@ delay=%f", containerId_, milliseconds));
    cancelTimer();
    previousVersion_ = std::move(version);
    scheduleTimerWithDelay(milliseconds);
}

// The caller must hold mutex_, as for cancelTimer(); neither locks it, because loadAfterDelay
// already has. Milliseconds become seconds, 1500 giving 1.5, and a negative delay counts as zero.
void TKResourceLoaderScheduler::scheduleTimerWithDelay(double milliseconds) {
    const double seconds = milliseconds > 0 ? milliseconds / 1000.0 : 0;
    timer_ = NSTimer::timerWithTimeInterval(
        seconds, self(),
        [](const id& target, const std::shared_ptr<NSTimer>& timer) {
            as<TKResourceLoaderScheduler>(target)->timerFired(timer);
        },
        nullptr, false);
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSDefaultRunLoopMode);
}

void TKResourceLoaderScheduler::cancelTimer() {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void TKResourceLoaderScheduler::timerFired(const std::shared_ptr<NSTimer>& timer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A timer replaced or cancelled while its action was on its way does nothing.
        if (closed_ || timer_ != timer) return;
        timer_ = nullptr;
    }
    // The block above has released the mutex by now; requestResource() locks it again, which would
    // deadlock if it were still held.
    requestResource();
}

void TKResourceLoaderScheduler::requestResource() {
    std::shared_ptr<TKLoadCallback> callback;
    std::shared_ptr<NSString> address;
    std::shared_ptr<NSString> pathAndQuery;
    std::shared_ptr<NSString> version;
    {
        // The settings are copied in one locked step so they belong together. The load then runs
        // unlocked, because the callback may be called from within it and may want to schedule the
        // next load here.
        std::lock_guard<std::mutex> lock(mutex_);
        callback = loadCallback_;
        address = ctfeServerAddress_;
        pathAndQuery = ctfeUrlPathAndQuery_;
        version = previousVersion_;
    }
    if (!callback) {
        NSException::raise("IllegalStateException", "Callback must be set before scheduleTaskWithDelay is called.");
    }
    const auto loader = TKResourceLoader::loaderWithContainerId(containerId_);
    loader->setCallback(callback);
    if (address) {
        TKLog::debug(NSStr("Setting CTFE server address to " + address->text()));
        loader->setCtfeServerAddress(address);
    }
    if (pathAndQuery) TKLog::debug(NSStr("Setting CTFE url path to " + pathAndQuery->text()));
    // Passed on even when nil, since the loader then falls back to its default path.
    loader->setCtfeUrlPathAndQuery(pathAndQuery);
    loader->setPreviousVersion(version);
    loader->loadResourceAsync();
}

// Stops a pending timer and refuses later ones; nothing here reopens the scheduler. A load that
// has already started is not cancelled and still reports to its callback.
void TKResourceLoaderScheduler::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    cancelTimer();
}

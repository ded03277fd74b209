/*
 * Builds HTTP requests against a base URL, runs them as operations on the client's own queue, and
 * watches whether the base URL's host is reachable. A call such as getPath goes through
 * requestWithMethod, which applies the default headers and encodes the parameters, then
 * HTTPRequestOperationWithRequest, which picks the operation class, and ends in
 * enqueueHTTPRequestOperation. mutex_ guards the encodings, the default headers and the registered
 * class names, while the reachability state has a mutex of its own in a shared monitor. Neither
 * mutex is recursive, so callers' blocks run outside both.
 */
#include "NKNetworking/NKHTTPClient.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>

#include "Foundation/CFStringEncoding.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKIdentifiers.h"
#include "NKNetworking/NKJSON.h"
#include "NKNetworking/NKMultipartFormData.h"
#include "NKNetworking/NKQueryStringPair.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

const NSNotificationName NKNetworkingReachabilityDidChangeNotification = NKIdentifier("networking.reachability.change");

NKReachabilityStatus NKReachabilityStatusForFlags(SCNetworkReachabilityFlags flags) {
    // Both bits are tested at once: a host is reachable only with Reachable set and
    // ConnectionRequired clear. Reachable together with ConnectionRequired gives NotReachable,
    // even when IsWWAN is set as well.
    if ((flags & (kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired)) !=
        kSCNetworkReachabilityFlagsReachable)
        return NKReachabilityStatusNotReachable;
    return (flags & kSCNetworkReachabilityFlagsIsWWAN) ? NKReachabilityStatusViaWWAN : NKReachabilityStatusViaWiFi;
}

// The monitor: the target, and the status and block the callback reaches. The
// callback holds it weakly, so nothing runs after the client is gone.
struct NKHTTPClient::Reachability {
    std::mutex mutex;
    SCNetworkReachabilityRef target;
    NKReachabilityStatus status = NKReachabilityStatusUnknown;
    ReachabilityStatusBlock block;

    void report(NKReachabilityStatus newStatus) {
        ReachabilityStatusBlock current;
        {
            std::lock_guard<std::mutex> lock(mutex);
            status = newStatus;
            // Copied here and called after the mutex is released, so the block may itself call
            // networkReachabilityStatus, which already gives the new status, or replace itself
            // through setReachabilityStatusChangeBlock; both lock this mutex and would otherwise
            // deadlock.
            current = block;
        }
        if (current) current(newStatus);
    }
};

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 with padding: three bytes form one 24-bit group, written as four 6-bit indexes into the
// alphabet. For "a:b" the group is 0x613A62, the indexes are 24, 19, 41 and 34, and the text is
// "YTpi".
std::string base64(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        // Bytes missing at the end count as zero bits in the group and show as '=' here: "a:"
        // gives the indexes 24, 19 and 40 and one '=', so "YTo=".
        text += i + 1 < bytes.size() ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}

bool isNumericHost(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Text that came out of an encoder as UTF-8, in the client's encoding.
std::shared_ptr<NSData> reencoded(const std::shared_ptr<NSData>& utf8, NSStringEncoding encoding) {
    auto text = NSString::stringWithData(utf8, NSUTF8StringEncoding);
    return text ? text->dataUsingEncoding(encoding) : nullptr;
}

std::shared_ptr<NSString> userAgent() {
    auto bundle = NSBundle::mainBundle();
    id executable = bundle->objectForInfoDictionaryKey("CFBundleExecutable");
    if (!executable) executable = bundle->bundleIdentifier();
    auto screen = UIScreen::mainScreen();
    double scale = screen ? screen->scale() : 1.0;
    auto device = UIDevice::currentDevice();
    return NSString::stringWithFormat("%@/%@ (%@; iOS %@; Scale/%0.2f)", executable,
                                      bundle->objectForInfoDictionaryKey("CFBundleVersion"), device->model(),
                                      device->systemVersion(), scale);
}

}  // namespace

NKHTTPClient::NKHTTPClient(std::shared_ptr<NSURL> baseURL)
    : reachability_(std::make_shared<Reachability>()),
      stringEncoding_(NSUTF8StringEncoding),
      defaultHeaders_(NSMutableDictionary::dictionary()) {
    // A base path needs a closing slash, or resolving a relative path would replace its last
    // segment: "users" against "/v1" gives "/users", but against "/v1/" it gives "/v1/users". An
    // empty path is left as it is.
    if (baseURL && baseURL->path() && baseURL->path()->length() > 0 &&
        !baseURL->absoluteString()->text().ends_with("/"))
        baseURL = baseURL->URLByAppendingPathComponent("");
    baseURL_ = std::move(baseURL);

    auto languages = NSLocale::preferredLanguages();
    // The preferred languages carry no q value and so rank at 1, ahead of US English as a
    // fallback: "fr" and "de" give "fr, de, en-us;q=0.8".
    setDefaultHeader("Accept-Language",
                     NSString::stringWithFormat("%@, en-us;q=0.8", languages->componentsJoinedByString(", ")));
    setDefaultHeader("User-Agent", userAgent());

    startMonitoringNetworkReachability();
    operationQueue_ = std::make_shared<NSOperationQueue>();
}

std::shared_ptr<NKHTTPClient> NKHTTPClient::clientWithBaseURL(const std::shared_ptr<NSURL>& baseURL) {
    return std::make_shared<NKHTTPClient>(baseURL);
}

NKHTTPClient::~NKHTTPClient() { stopMonitoringNetworkReachability(); }

NSStringEncoding NKHTTPClient::stringEncoding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stringEncoding_;
}

void NKHTTPClient::setStringEncoding(NSStringEncoding encoding) {
    std::lock_guard<std::mutex> lock(mutex_);
    stringEncoding_ = encoding;
}

NKParameterEncoding NKHTTPClient::parameterEncoding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parameterEncoding_;
}

void NKHTTPClient::setParameterEncoding(NKParameterEncoding encoding) {
    std::lock_guard<std::mutex> lock(mutex_);
    parameterEncoding_ = encoding;
}

// --- Operation classes ---------------------------------------------------------------------------

bool NKHTTPClient::registerHTTPOperationClass(const std::string& className) {
    if (!NKHTTPOperationClassNamed(className)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing first keeps each name in the list once. HTTPRequestOperationWithRequest walks the
    // list from its end, so the front is asked last: registering A and then B gives {B, A}, and A
    // is asked first.
    std::erase(registeredClassNames_, className);
    registeredClassNames_.insert(registeredClassNames_.begin(), className);
    return true;
}

void NKHTTPClient::unregisterHTTPOperationClass(const std::string& className) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(registeredClassNames_, className);
}

std::vector<std::string> NKHTTPClient::registeredHTTPOperationClassNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registeredClassNames_;
}

// --- Headers -------------------------------------------------------------------------------------

std::shared_ptr<NSString> NKHTTPClient::defaultValueForHeader(const std::string& header) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return as<NSString>(defaultHeaders_->objectForKey(std::string_view(header)));
}

void NKHTTPClient::setDefaultHeader(const std::string& header, const std::shared_ptr<NSString>& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null value removes the header, which clearAuthorizationHeader relies on.
    if (value)
        defaultHeaders_->setObjectForKey(value, std::string_view(header));
    else
        defaultHeaders_->removeObjectForKey(std::string_view(header));
}

void NKHTTPClient::setAuthorizationHeaderWithUsername(const std::string& username, const std::string& password) {
    setDefaultHeader("Authorization", NSStr("Basic " + base64(username + ":" + password)));
}

void NKHTTPClient::setAuthorizationHeaderWithToken(const std::string& token) {
    setDefaultHeader("Authorization", NSString::stringWithFormat("Token token=\"%@\"", token));
}

void NKHTTPClient::clearAuthorizationHeader() { setDefaultHeader("Authorization", nullptr); }

// --- Requests ------------------------------------------------------------------------------------

std::shared_ptr<NSMutableURLRequest> NKHTTPClient::requestWithMethod(const std::string& method, const std::string& path,
                                                                     const std::shared_ptr<NSDictionary>& parameters) {
    // With a base path of "/v1/", "users" leads to "/v1/users", while "/users" drops the base path
    // and leads to "/users".
    auto url = NSURL::URLWithString(path, baseURL_);
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod(method);
    NSStringEncoding encoding;
    NKParameterEncoding parameterEncoding;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The headers are copied and both encodings read under one lock, so the request sees one
        // consistent state and later changes to the defaults do not reach it.
        request->setAllHTTPHeaderFields(defaultHeaders_->copy());
        encoding = stringEncoding_;
        parameterEncoding = parameterEncoding_;
    }
    if (method == "GET" || method == "HEAD") request->setHTTPShouldUsePipelining(true);
    if (!parameters) return request;

    // These methods carry their parameters in the query, whatever parameter encoding is set; the
    // others carry them in the body.
    if (method == "GET" || method == "HEAD" || method == "DELETE") {
        auto query = NKQueryStringFromParametersWithEncoding(parameters, encoding);
        // A path that already has a query is extended: "items?page=2" with a size of 10 becomes
        // "items?page=2&size=10", while "items" becomes "items?size=10".
        const char* joiner = path.find('?') == std::string::npos ? "?" : "&";
        request->setURL(NSURL::URLWithString(url->absoluteString()->text() + joiner + query->text()));
        return request;
    }
    auto charset = CFStringConvertEncodingToIANACharSetName(CFStringConvertNSStringEncodingToEncoding(encoding));
    std::shared_ptr<NSError> error;
    switch (parameterEncoding) {
        case NKParameterEncodingFormURL:
            request->setValueForHTTPHeaderField(
                NSString::stringWithFormat("application/x-www-form-urlencoded; charset=%@", charset), "Content-Type");
            request->setHTTPBody(
                NKQueryStringFromParametersWithEncoding(parameters, encoding)->dataUsingEncoding(encoding));
            break;
        case NKParameterEncodingJSON: {
            request->setValueForHTTPHeaderField(NSString::stringWithFormat("application/json; charset=%@", charset),
                                                "Content-Type");
            auto json = NKJSONEncode(parameters, &error);
            // The encoder's UTF-8 is converted because the header above names the client's
            // charset, and the body has to match it.
            if (!error && json) request->setHTTPBody(reencoded(json, encoding));
            break;
        }
        case NKParameterEncodingPropertyList: {
            request->setValueForHTTPHeaderField(NSString::stringWithFormat("application/x-plist; charset=%@", charset),
                                                "Content-Type");
            auto plist =
                NSPropertyListSerialization::dataWithPropertyList(parameters, NSPropertyListXMLFormat_v1_0, 0, &error);
            // Converting works because the XML format is text; a binary property list could not
            // pass through reencoded.
            if (!error && plist) request->setHTTPBody(reencoded(plist, encoding));
            break;
        }
        // Any other value adds neither a body nor a Content-Type.
        default:
            break;
    }
    return request;
}

std::shared_ptr<NSMutableURLRequest> NKHTTPClient::multipartFormRequestWithMethod(
    const std::string& method, const std::string& path, const std::shared_ptr<NSDictionary>& parameters,
    const ConstructingBodyBlock& block) {
    // The parameters are held back, because requestWithMethod would put them into the query or a
    // body of its own; here they become parts of the form.
    auto request = requestWithMethod(method, path, nullptr);
    auto formData = std::make_shared<NKMultipartFormData>(request, stringEncoding());
    if (parameters) {
        for (const auto& pair : NKQueryStringPairsFromKeyAndValue(nullptr, parameters)) {
            // NSData goes in byte for byte and any other value as its description, so the number
            // 42 becomes the text "42". A pair that yields no data is left out, and one without a
            // field gets an empty name.
            auto data = as<NSData>(pair->value());
            if (!data && pair->value()) data = pair->value()->description()->dataUsingEncoding(stringEncoding());
            if (data) formData->appendPartWithFormData(data, pair->field() ? pair->field()->description()->text() : "");
        }
    }
    // The block's parts follow the parameters; it has to add them before it returns, as the form
    // is finalized right after.
    if (block) block(formData);
    return formData->requestByFinalizingMultipartFormData();
}

// --- Operations ----------------------------------------------------------------------------------

std::shared_ptr<NKHTTPRequestOperation> NKHTTPClient::HTTPRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, Success success, Failure failure) {
    std::shared_ptr<NKHTTPRequestOperation> operation;
    auto names = registeredHTTPOperationClassNames();
    // The names are a copy, so mutex_ is not held while the classes are asked and build their
    // operation. The walk ends at the first class that accepts the request and returns an
    // operation; if none does, the plain HTTP operation is used.
    for (auto name = names.rbegin(); name != names.rend() && !operation; ++name) {
        auto operationClass = NKHTTPOperationClassNamed(*name);
        if (operationClass && operationClass->canProcessRequest(request))
            operation = operationClass->operationWithRequest(request);
    }
    if (!operation) operation = std::make_shared<NKHTTPRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    return operation;
}

void NKHTTPClient::enqueueHTTPRequestOperation(const std::shared_ptr<NKHTTPRequestOperation>& operation) {
    operationQueue_->addOperation(operation);
}

// An empty method matches every method. The path is compared with the whole path of the request's
// URL, without its query, and is not resolved against the base: with a base path of "/v1/", a
// request made from "users" matches "/v1/users".
void NKHTTPClient::cancelAllHTTPOperationsWithMethod(const std::string& method, const std::string& path) {
    for (const auto& queued : operationQueue_->operations()) {
        auto operation = std::dynamic_pointer_cast<NKHTTPRequestOperation>(queued);
        if (!operation) continue;
        auto request = operation->request();
        if (!method.empty() && method != request->HTTPMethod()->text()) continue;
        auto url = request->URL();
        if (url && url->path() && url->path()->text() == path) operation->cancel();
    }
}

void NKHTTPClient::enqueueBatchOfHTTPRequestOperationsWithRequests(
    const std::vector<std::shared_ptr<NSURLRequest>>& requests, BatchProgressBlock progress,
    BatchCompletionBlock completion) {
    std::vector<std::shared_ptr<NKHTTPRequestOperation>> operations;
    for (const auto& request : requests)
        operations.push_back(HTTPRequestOperationWithRequest(request, nullptr, nullptr));
    enqueueBatchOfHTTPRequestOperations(operations, std::move(progress), std::move(completion));
}

// Tracks the batch with a dispatch group: each operation enters it before it is queued and leaves
// it after its progress call, so completion follows the last progress call. An empty list leaves
// the group empty, and completion is called on the main queue with no progress call before it.
void NKHTTPClient::enqueueBatchOfHTTPRequestOperations(
    const std::vector<std::shared_ptr<NKHTTPRequestOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion) {
    auto group = dispatch_group_create();
    // Runs after all the operations, which are its dependencies below. A notification registered
    // while the group was still empty would fire at once.
    auto batched = NSBlockOperation::blockOperationWithBlock([group, completion, operations] {
        dispatch_group_notify(group, dispatch_get_main_queue(), [completion, operations] {
            if (completion) completion(operations);
        });
    });
    // The list as the blocks see it: weak, so that the operations do not hold each other.
    auto list =
        std::make_shared<std::vector<std::weak_ptr<NKHTTPRequestOperation>>>(operations.begin(), operations.end());
    for (const auto& operation : operations) {
        // The block already set is kept and called ahead of progress; setting the new one would
        // otherwise lose it.
        auto kept = operation->completionBlock();
        std::weak_ptr<NKHTTPRequestOperation> weak = operation;
        operation->setCompletionBlock([weak, kept, group, list, progress] {
            auto finishing = weak.lock();
            auto queue = finishing ? finishing->successCallbackQueue() : nullptr;
            dispatch_async(queue ? queue : dispatch_get_main_queue(), [kept, group, list, progress] {
                if (kept) kept();
                // Counted anew from all members at each call, not raised by one, so a number can
                // repeat: if two of three operations end before the first call runs, progress can
                // report 2, 2 and 3. An operation that no longer exists counts as finished.
                std::size_t finished = std::count_if(list->begin(), list->end(), [](const auto& entry) {
                    auto member = entry.lock();
                    return !member || member->isFinished();
                });
                if (progress) progress(finished, list->size());
                dispatch_group_leave(group);
            });
        });
        // Entered before the operation is queued, as a fast one could otherwise leave the group
        // before entering it, which dispatch treats as an error.
        dispatch_group_enter(group);
        batched->addDependency(operation);
        enqueueHTTPRequestOperation(operation);
    }
    // Queued last, once all its dependencies are set; queued earlier, it could start without
    // waiting for them.
    operationQueue_->addOperation(batched);
}

void NKHTTPClient::enqueueWithMethod(const std::string& method, const std::string& path,
                                     const std::shared_ptr<NSDictionary>& parameters, Success success,
                                     Failure failure) {
    auto request = requestWithMethod(method, path, parameters);
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure)));
}

void NKHTTPClient::getPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                           Failure failure) {
    enqueueWithMethod("GET", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::postPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                            Failure failure) {
    enqueueWithMethod("POST", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::putPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                           Failure failure) {
    enqueueWithMethod("PUT", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::deletePath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                              Failure failure) {
    enqueueWithMethod("DELETE", path, parameters, std::move(success), std::move(failure));
}

void NKHTTPClient::patchPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                             Failure failure) {
    enqueueWithMethod("PATCH", path, parameters, std::move(success), std::move(failure));
}

// --- Reachability --------------------------------------------------------------------------------

void NKHTTPClient::startMonitoringNetworkReachability() {
    // Stopping first keeps at most one target scheduled. If no host is found below, the status
    // keeps its last value, which is Unknown in a new client.
    stopMonitoringNetworkReachability();
    if (!baseURL_ || !baseURL_->host()) return;
    std::string host = baseURL_->host()->text();
    auto target = SCNetworkReachabilityCreateWithName(host);
    if (!target) return;
    std::weak_ptr<Reachability> weak = reachability_;
    SCNetworkReachabilityContext context;
    context.infoOwner = reachability_;
    SCNetworkReachabilitySetCallback(
        target,
        [weak](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void*) {
            auto monitor = weak.lock();
            if (!monitor) return;
            NKReachabilityStatus status = NKReachabilityStatusForFlags(flags);
            monitor->report(status);
            NSNotificationCenter::defaultCenter()->postNotificationName(
                NKNetworkingReachabilityDidChangeNotification, nullptr,
                NSDictionary::dictionaryWithPairs(
                    {{NSStr(NKNetworkingReachabilityNotificationStatusItem), NSNumber::numberWithInt(status)}}));
        },
        &context);
    // On the main run loop the callback, and with it the block and the notification, runs on the
    // main thread; the common modes let it run during scrolling too.
    SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    {
        std::lock_guard<std::mutex> lock(reachability_->mutex);
        reachability_->target = target;
    }
    // An address needs no name lookup, so its flags can be read right away. The result goes
    // through the main queue, so the block runs there as it does from the callback. This path
    // updates the status and calls the block; the notification is posted by the callback.
    if (isNumericHost(host)) {
        SCNetworkReachabilityFlags flags = 0;
        // Fails only for a nil target; the flags then stay 0, which reads as not reachable.
        (void)SCNetworkReachabilityGetFlags(target, &flags);
        NKReachabilityStatus status = NKReachabilityStatusForFlags(flags);
        dispatch_async(dispatch_get_main_queue(), [weak, status] {
            if (auto monitor = weak.lock()) monitor->report(status);
        });
    }
}

void NKHTTPClient::stopMonitoringNetworkReachability() {
    SCNetworkReachabilityRef target;
    {
        std::lock_guard<std::mutex> lock(reachability_->mutex);
        // Taking the target out under the lock means that only one caller gets to unschedule it. A
        // call with no monitoring running finds null and returns, so the destructor and
        // startMonitoringNetworkReachability need not check first.
        target = std::exchange(reachability_->target, nullptr);
    }
    if (!target) return;
    SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    SCNetworkReachabilitySetCallback(target, nullptr, nullptr);
}

void NKHTTPClient::setReachabilityStatusChangeBlock(ReachabilityStatusBlock block) {
    std::lock_guard<std::mutex> lock(reachability_->mutex);
    reachability_->block = std::move(block);
}

NKReachabilityStatus NKHTTPClient::networkReachabilityStatus() const {
    std::lock_guard<std::mutex> lock(reachability_->mutex);
    return reachability_->status;
}

// --- Copying and description ---------------------------------------------------------------------

std::shared_ptr<NKHTTPClient> NKHTTPClient::copy() const {
    // Going through the constructor gives the copy its own monitor, with a status that starts at
    // Unknown, and its own empty queue; operations queued here stay here. baseURL_ already has its
    // closing slash and is not extended again.
    auto copied = std::make_shared<NKHTTPClient>(baseURL_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copied->stringEncoding_ = stringEncoding_;
        copied->parameterEncoding_ = parameterEncoding_;
        copied->registeredClassNames_ = registeredClassNames_;
        // A separate dictionary, so header changes in one client do not show in the other.
        copied->defaultHeaders_ = defaultHeaders_->mutableCopy();
    }
    std::lock_guard<std::mutex> lock(reachability_->mutex);
    copied->setReachabilityStatusChangeBlock(reachability_->block);
    return copied;
}

// The lock is held through the formatting, because that reads defaultHeaders_, which
// setDefaultHeader changes in place.
std::shared_ptr<NSString> NKHTTPClient::description() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string classes;
    for (const auto& name : registeredClassNames_) classes += (classes.empty() ? "" : ", ") + name;
    return NSString::stringWithFormat(
        "<%@: %p, baseURL: %@, defaultHeaders: %@, registeredOperationClasses: (%@), operationQueue: %@>", className(),
        static_cast<const void*>(this), baseURL_, defaultHeaders_, classes, operationQueue_);
}

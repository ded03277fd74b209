/*
 * Sends the app's requests to the apps API and turns the answers into result objects or errors.
 * JSON calls and binary downloads go through enqueueRequest; answerArrived then parses the body,
 * while transportFailed takes over when the operation fails. These two report to the caller or
 * send the same request again, after a renewed log-in or with the other client certificate. Image
 * downloads build their own operations and skip that logic. The log-in renewal and the imported
 * identities are shared by the whole process, the retry count and the repeated requests by the
 * calls of one client.
 */
#include "HTTPClient/ORBAPIClient.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <mutex>

#include "CoreLocation/CLLocation.h"
#include "DataObjects/ORBBinaryObject.h"
#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLCharacters.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "NKNetworking/NKImageRequestOperation.h"
#include "NKNetworking/NKJSONRequestOperation.h"
#include "NKNetworking/NKNetworkActivityIndicatorManager.h"
#include "Security/SecIdentity.h"
#include "Security/SecImportExport.h"
#include "Security/SecTrust.h"
#include "ServiceAddress/ServiceAddress.h"
#include "UIDeviceAddition/UIDevice+IdentifierAddition.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImage.h"

namespace {

constexpr const char* kLogTag = "ORBAPI";

std::shared_ptr<NSString> methodOf(const std::shared_ptr<NSURLRequest>& request) {
    return request ? request->HTTPMethod() : nullptr;
}

// Gives nil when the request or its URL is missing; answerArrived tests for that before it
// searches the text for the log-in path.
std::shared_ptr<NSString> absoluteURLOf(const std::shared_ptr<NSURLRequest>& request) {
    return request && request->URL() ? request->URL()->absoluteString() : nullptr;
}

// When the strings table lacks the key, the text shown is "DIALOG_ERROR" itself, unlike
// ORBLocalizedText, which gives an empty text.
std::shared_ptr<NSString> localizedDialogError() {
    return NSBundle::mainBundle()->localizedStringForKey("DIALOG_ERROR", "", "");
}

// A request is in repeatedRequests by value (URL, method, headers, body): the
// second sending is a request equal to the first.
bool sameRequest(const std::shared_ptr<NSURLRequest>& a, const std::shared_ptr<NSURLRequest>& b) {
    // A null request equals nothing, not even another null, so it is never found in
    // repeatedRequests_ or removed from it.
    return a && b && a->isEqual(b);
}

// The imports that succeeded, one per certificate choice: the files do not
// change while the process runs, and importing at every challenge would cost
// a PKCS#12 decoding per connection. A failed import is tried again next time.
struct IdentityCache {
    // Guards both slots, and is held only while a slot is read or written, not during an import.
    std::mutex mutex;
    // Indexed by the useNewCertificate flag: 0 holds the deprecated certificate's identity, 1 the
    // new one's. An empty slot means no import has succeeded yet.
    std::optional<ORBClientIdentity> identities[2];
};

IdentityCache& identityCache() {
    static IdentityCache cache;
    return cache;
}

// The protection-space rule: the client answers server-trust and client-certificate challenges.
bool acceptsServerTrustAndClientCertificate(const std::shared_ptr<NSURLConnection>&,
                                            const std::shared_ptr<NSURLProtectionSpace>& space) {
    // The texts are compared, not the pointers. A missing space or any other method, such as basic
    // authentication, is declined here.
    auto method = space ? space->authenticationMethod() : nullptr;
    return method && (method->text() == std::string_view(NSURLAuthenticationMethodServerTrust) ||
                      method->text() == std::string_view(NSURLAuthenticationMethodClientCertificate));
}

// The protection-space and challenge rules of every operation of the client
// (held weakly): server-trust and client-certificate challenges get the client identity.
void installChallengeRules(NKURLConnectionOperation& operation, const std::weak_ptr<ORBAPIClient>& weak) {
    // Both rules have to be set before the operation is queued, as the three callers do; a
    // connection could otherwise meet a challenge without them.
    operation.setAuthenticationAgainstProtectionSpaceBlock(acceptsServerTrustAndClientCertificate);
    operation.setAuthenticationChallengeBlock([weak](const std::shared_ptr<NSURLConnection>&,
                                                     const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
        // The operation must not keep the client alive, hence the weak pointer. With the client
        // gone the challenge still gets an answer, since a connection waits until its challenge is
        // settled.
        if (auto client = weak.lock()) {
            client->authenticate(challenge);
        } else if (challenge && challenge->sender()) {
            challenge->sender()->performDefaultHandlingForAuthenticationChallenge(challenge);
        }
    });
}

// Installed before main runs (by the users' layer) and only read afterwards.
ORBLogInRenewal& logInRenewal() {
    // A static inside the function is built at first use. A global could still be unbuilt when the
    // users' layer, which runs before main, stores its renewal here.
    static ORBLogInRenewal installed;
    return installed;
}

bool canTryToLogIn() {
    // Calling an empty std::function throws, so it is tested first. Without a renewal the answer
    // is false, and answerArrived treats the revalidate and renew codes like other failures.
    const auto& canTry = logInRenewal().canTryToLogIn;
    return canTry && canTry();
}

// Without a renewal there is no user to log out: the completion runs at once.
void logOutWithInvalidToken(std::function<void()> completion) {
    // The completion is moved into the call, so the return below is needed: the line after it
    // would otherwise use a moved-from function.
    if (const auto& logOut = logInRenewal().logOutWithInvalidToken) {
        logOut(std::move(completion));
        return;
    }
    if (completion) completion();
}

}  // namespace

// The slash is escaped too, so "a/b" becomes "a%2Fb" and stays one segment. A nil text gives an
// empty segment.
std::string ORBEscapedPathSegment(const std::shared_ptr<NSString>& text) {
    return text ? NSURLPercentEncoded(text->text(), NSURLAllowedCharacters::unreserved()) : std::string();
}

std::string ORBCoordinateText(double degrees) {
    // "%f" of the C library follows LC_NUMERIC; the apps API wants a "." always.
    char buffer[64];
    // "%f" writes six decimals, so 52.5 becomes "52.500000". The buffer is ample for coordinates
    // ("-180.000000" takes 11 characters), and snprintf cuts off anything longer.
    std::snprintf(buffer, sizeof buffer, "%f", degrees);
    std::string text = buffer;
    const char* point = std::localeconv()->decimal_point;
    if (point && std::string_view(point) != ".") {
        auto at = text.find(point);
        // Under a locale with a decimal comma "52,500000" becomes "52.500000". The length of the
        // separator is taken from the locale because it may be more than one byte.
        if (at != std::string::npos) text.replace(at, std::string_view(point).size(), ".");
    }
    return text;
}

// Latitude 52.5 and longitude 13.25 give "13.250000/52.500000" with LongitudeFirst, and the two
// parts swapped otherwise. A nil location gives "0.000000/0.000000", so the path keeps its two
// segments.
std::string ORBLocationPath(const std::shared_ptr<CLLocation>& location, ORBCoordinateOrder order) {
    double latitude = location ? location->coordinate().latitude : 0;
    double longitude = location ? location->coordinate().longitude : 0;
    return order == ORBCoordinateOrder::LongitudeFirst
               ? ORBCoordinateText(longitude) + "/" + ORBCoordinateText(latitude)
               : ORBCoordinateText(latitude) + "/" + ORBCoordinateText(longitude);
}

// Both keys are set even for a nil location, then as "0.000000". The values are texts, not
// numbers, and replace earlier values under the same keys.
void ORBAddLocationParameters(NSMutableDictionary& parameters, const std::shared_ptr<CLLocation>& location) {
    double latitude = location ? location->coordinate().latitude : 0;
    double longitude = location ? location->coordinate().longitude : 0;
    parameters.setObjectForKey(NSStr(ORBCoordinateText(latitude)), NSStr("latitude"));
    parameters.setObjectForKey(NSStr(ORBCoordinateText(longitude)), NSStr("longitude"));
}

// Gives the client identity of the chosen certificate, from the cache or by importing the bundled
// file. A missing or unreadable file gives errSecParam, a failed import its own status, and an
// import without an identity errSecDecode. `out` may be null and is written only on success.
OSStatus extractIdentityAndTrustAndCertificates(bool useNewCertificate, ORBClientIdentity* out) {
    auto& cache = identityCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        // The bool serves as the array index, false as 0 and true as 1.
        if (cache.identities[useNewCertificate]) {
            if (out) *out = *cache.identities[useNewCertificate];
            return errSecSuccess;
        }
    }
    auto path = NSBundle::mainBundle()->pathForResource(
        useNewCertificate ? kORBNewCertificateResource : kORBDeprecatedCertificateResource, "p12");
    auto data = path ? NSData::dataWithContentsOfFile(path->text()) : nullptr;
    if (!data) return errSecParam;
    auto options = NSDictionary::dictionaryWithPairs(
        {{NSStr(kSecImportExportPassphrase),
          NSStr(useNewCertificate ? kORBNewCertificatePassphrase : kORBDeprecatedCertificatePassphrase)}});
    std::shared_ptr<NSArray> items;
    // Runs without the lock, so two threads may import the same file at once; both get a valid
    // result, and the later one simply overwrites the slot.
    OSStatus status = SecPKCS12Import(data, options, &items);
    if (status != errSecSuccess) return status;
    auto item = items && items->count() > 0 ? as<NSDictionary>(items->objectAtIndex(0)) : nullptr;
    if (!item) return errSecDecode;
    ORBClientIdentity identity{as<SecIdentity>(item->objectForKey(std::string_view(kSecImportItemIdentity))),
                               as<SecTrust>(item->objectForKey(std::string_view(kSecImportItemTrust))),
                               as<NSArray>(item->objectForKey(std::string_view(kSecImportItemCertChain)))};
    // Only the identity is required. The trust and the certificate chain may be nil in a
    // successful result, so users of them have to check.
    if (!identity.identity) return errSecDecode;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.identities[useNewCertificate] = identity;
    }
    if (out) *out = identity;
    return errSecSuccess;
}

std::shared_ptr<ORBAPIClient> ORBAPIClient::sharedClient() {
    static std::once_flag once;
    static std::shared_ptr<ORBAPIClient> shared;
    // Threads that arrive during the first call wait until the client is built. The static pointer
    // is not reset afterwards, so the shared client lives as long as the process.
    std::call_once(once, [] {
        // The status bar shows every request of the app from now on.
        NKNetworkActivityIndicatorManager::sharedManager()->setEnabled(true);
        shared = make(defaultBaseURL());
    });
    return shared;
}

std::shared_ptr<NSURL> ORBAPIClient::defaultBaseURL() { return serviceBaseURL(WayminderService::API); }

// Requests take a shared pointer to their client through self(), so a client has to be owned by
// one from the start; it is therefore made here and not on the stack.
std::shared_ptr<ORBAPIClient> ORBAPIClient::make(const std::shared_ptr<NSURL>& baseURL) {
    return std::make_shared<ORBAPIClient>(Private{}, baseURL);
}

ORBAPIClient::ORBAPIClient(Private, std::shared_ptr<NSURL> baseURL) : NKHTTPClient(std::move(baseURL)) {
    (void)registerHTTPOperationClass<NKJSONRequestOperation>();  // a known class: registration cannot fail
    setDefaultHeader("Accept", NSStr("application/json"));
    setDefaultHeader("X-UDID", uniqueDeviceIdentifier(*UIDevice::currentDevice()));
    auto languages = NSLocale::preferredLanguages();
    // Only the first preferred language is sent; with an empty list the header is not set here.
    if (languages && languages->count() > 0) setDefaultHeader("Locale", as<NSString>(languages->objectAtIndex(0)));
    setParameterEncoding(NKParameterEncodingJSON);
    // Both the user and the password are needed. If either is empty, no Authorization header is
    // set here, and enqueueRequest then has none to repeat on redirects.
    if (!std::string_view(kORBBasicUser).empty() && !std::string_view(kORBBasicPassword).empty())
        setAuthorizationHeaderWithUsername(std::string(kORBBasicUser), std::string(kORBBasicPassword));
}

ORBAPIClient::~ORBAPIClient() = default;

std::shared_ptr<NSMutableURLRequest> ORBAPIClient::requestWithMethod(const std::string& method, const std::string& path,
                                                                     const std::shared_ptr<NSDictionary>& parameters) {
    auto request = NKHTTPClient::requestWithMethod(method, path, parameters);
    // The comparison is exact, so the method has to be spelled "GET", as getPath and the downloads
    // spell it. Other requests keep the timeout the base class gave them.
    if (method == "GET") request->setTimeoutInterval(kORBGetTimeoutInterval);
    return request;
}

// Success depends on the status code inside the JSON, not on HTTP alone: an answer that arrives
// with a negative code does not reach `success`.
void ORBAPIClient::postPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters,
                            ResultSuccess success, Failure failure) {
    enqueueRequest(requestWithMethod("POST", path, parameters), &ORBAPIClient::parseJsonObject, std::move(success),
                   std::move(failure));
}

void ORBAPIClient::getPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters,
                           ResultSuccess success, Failure failure) {
    enqueueRequest(requestWithMethod("GET", path, parameters), &ORBAPIClient::parseJsonObject, std::move(success),
                   std::move(failure));
}

void ORBAPIClient::downloadHtmlDataAtPath(const std::string& path, ResultSuccess success, Failure failure) {
    auto request = requestWithMethod("GET", path, nullptr);
    // Replaces the client's default "application/json" for this request only; the default header
    // stays for the others.
    request->setValueForHTTPHeaderField(
        NSStr("text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"), "Accept");
    enqueueRequest(request, &ORBAPIClient::parseBinaryObject, std::move(success), std::move(failure));
}

// Works like downloadHtmlDataAtPath with another Accept type. A non-empty body counts as success,
// since parseBinaryObject does not check that it really is a pass.
void ORBAPIClient::downloadPKPassDataAtPath(const std::string& path, ResultSuccess success, Failure failure) {
    auto request = requestWithMethod("GET", path, nullptr);
    request->setValueForHTTPHeaderField(NSStr("application/vnd.apple.pkpass"), "Accept");
    enqueueRequest(request, &ORBAPIClient::parseBinaryObject, std::move(success), std::move(failure));
}

// Hands over the decoded image encoded again as PNG, so the bytes may differ from what the server
// sent; downloadImageDataAtPath gives the original ones.
void ORBAPIClient::downloadImageAtPath(const std::string& path, ImageSuccess success, ImageFailure failure) {
    downloadDecodedImageAtPath(
        path,
        [success = std::move(success)](const std::shared_ptr<UIImage>&, const std::shared_ptr<NSData>& png) {
            if (success) success(png);
        },
        std::move(failure));
}

// Does not go through enqueueRequest: there is no result envelope to read, no log-in renewal and
// no second sending after a rejected certificate.
void ORBAPIClient::downloadDecodedImageAtPath(const std::string& path, DecodedImageSuccess success,
                                              ImageFailure failure) {
    auto request = requestWithMethod("GET", path, nullptr);
    std::weak_ptr<ORBAPIClient> weak = std::static_pointer_cast<ORBAPIClient>(self());
    auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
        request, nullptr,
        [success, failure](const std::shared_ptr<NSURLRequest>&, const std::shared_ptr<NSHTTPURLResponse>& response,
                           const std::shared_ptr<UIImage>& image) {
            long status = response ? response->statusCode() : 0;
            auto png = image ? UIImagePNGRepresentation(image) : nullptr;
            // Only 200 counts, so even a 206 with a readable image fails. The error's code is the
            // HTTP status, or 0 without a response, and it carries no message.
            if (status != 200 || !png) {
                if (failure)
                    failure(ORBErrorHelper::errorWithDescriptionForErrorCode(static_cast<int32_t>(status), nullptr,
                                                                             nullptr));
                return;
            }
            if (success) success(image, png);
        },
        [failure](const std::shared_ptr<NSURLRequest>&, const std::shared_ptr<NSHTTPURLResponse>&,
                  const std::shared_ptr<NSError>& error) {
            if (failure) failure(error);
        });
    installChallengeRules(*operation, weak);
    enqueueHTTPRequestOperation(operation);
}

// Skips enqueueRequest like the decoded download, but neither decodes nor encodes the image:
// `success` gets the body itself.
void ORBAPIClient::downloadImageDataAtPath(const std::string& path, ImageSuccess success, ImageFailure failure) {
    auto request = requestWithMethod("GET", path, nullptr);
    std::weak_ptr<ORBAPIClient> weak = std::static_pointer_cast<ORBAPIClient>(self());
    auto operation = std::make_shared<NKImageRequestOperation>(request);
    // The image operation judges the answer (its status codes and image
    // content types); the plain HTTP completion hands over the body as it
    // came, where the image operation's own would decode it first.
    operation->NKHTTPRequestOperation::setCompletionBlockWithSuccess(
        [success, failure](const std::shared_ptr<NKHTTPRequestOperation>& answered, const id& responseObject) {
            auto response = answered ? answered->HTTPResponse() : nullptr;
            const long status = response ? response->statusCode() : 0;
            auto body = as<NSData>(responseObject);
            // An empty body fails even with status 200, so `success` can count on at least one
            // byte.
            if (status != 200 || !body || body->length() == 0) {
                if (failure)
                    failure(ORBErrorHelper::errorWithDescriptionForErrorCode(static_cast<int32_t>(status), nullptr,
                                                                             nullptr));
                return;
            }
            if (success) success(body);
        },
        [failure](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            if (failure) failure(error);
        });
    installChallengeRules(*operation, weak);
    enqueueHTTPRequestOperation(operation);
}

// The one way into the queue for JSON calls and binary downloads, first sendings and repeats
// alike. The parse handler and both callbacks travel with the request, so that a repeat ends at
// the same caller.
void ORBAPIClient::enqueueRequest(const std::shared_ptr<NSURLRequest>& request, ParseHandler parse,
                                  ResultSuccess success, Failure failure) {
    if (!request || !request->URL()) {
        // A path that makes no URL: the caller hears of it like of any transport failure.
        auto error = NSError::errorWithDescription(std::string(NSURLErrorDomain), NSURLErrorBadURL, "bad URL");
        // Reported asynchronously, so `failure` does not run before this method has returned. It
        // gets a null operation here and must cope with that.
        dispatch_async(dispatch_get_main_queue(), [failure, error] {
            if (failure) failure(nullptr, error);
        });
        return;
    }
    // The queued operation holds these callbacks, so a strong pointer would keep the client alive.
    // If the client is gone when the answer comes, neither callback runs.
    std::weak_ptr<ORBAPIClient> weak = std::static_pointer_cast<ORBAPIClient>(self());
    auto operation = HTTPRequestOperationWithRequest(
        request,
        [weak, parse, success, failure](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                        const id& responseObject) {
            if (auto client = weak.lock()) client->answerArrived(operation, responseObject, parse, success, failure);
        },
        [weak, parse, success, failure](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                        const std::shared_ptr<NSError>& error) {
            if (auto client = weak.lock()) client->transportFailed(operation, error, parse, success, failure);
        });
    installChallengeRules(*operation, weak);
    auto basic = defaultValueForHeader("Authorization");
    // The Authorization value was read when the request was queued, so a later change of the
    // default header does not affect it. Without a redirect response this is no redirect, and the
    // request passes unchanged.
    operation->setRedirectResponseBlock(
        [basic](const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSURLRequest>& redirected,
                const std::shared_ptr<NSURLResponse>& redirectResponse) -> std::shared_ptr<NSURLRequest> {
            if (!redirectResponse || !redirected || !basic) return redirected;
            auto copy = redirected->mutableCopy();
            copy->addValueForHTTPHeaderField(basic, "Authorization");
            return copy;
        });
    enqueueHTTPRequestOperation(operation);
}

// Judges an answer by the status code of its parsed result. Zero or more is success; a negative
// code is tried in order as a revalidation, as a log-in renewal, as a failed log-in and last as a
// plain failure.
void ORBAPIClient::answerArrived(const std::shared_ptr<NKHTTPRequestOperation>& operation, const id& responseObject,
                                 const ParseHandler& parse, const ResultSuccess& success, const Failure& failure) {
    auto request = operation ? operation->request() : nullptr;
    // Comes before the code is judged: an answer of any kind shows that the connection worked, so
    // the request may be sent again should its certificate be rejected later.
    removeRepeatedRequest(request);
    auto result = parse ? parse(responseObject) : nullptr;
    // The parse handler may be empty or return null. parseJsonObject always returns an object, so
    // the lines below can use the result without a check.
    if (!result) result = parseJsonObject(responseObject);
    int32_t code = result->statusCode();
    if (code >= 0) {
        NSLogFormat("[%@] %@ success, no error: %@ %s[#%d] ", NSStr(kLogTag), methodOf(request), absoluteURLOf(request),
                    __func__, __LINE__);
        if (success) success(operation, result);
        return;
    }
    // Without a description the list is nil, and the error then carries only its code.
    auto messages = result->message() ? NSArray::arrayWithObjects({result->message()}) : nullptr;
    auto error = ORBErrorHelper::errorWithDescriptionForErrorCode(code, messages, nullptr);

    if (code == kORBStatusRevalidateUser && canTryToLogIn()) {
        NSLogFormat("[%@] %@ success, must revalidate user: %@ %s[#%d] ", NSStr(kLogTag), methodOf(request),
                    absoluteURLOf(request), __func__, __LINE__);
        // Cancels the client's whole queue, not just this request. Neither callback of this
        // request runs on this branch; the notification, with the result as its object, is the
        // only word of it.
        operationQueue()->cancelAllOperations();
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBErrorRevalidateUser, result);
        return;
    }
    // The count belongs to the client, not to one request. At 0, 1 or 2 a renewal starts; at 3 the
    // same code falls through to the failure branches, which set the count back to 0. This keeps a
    // server that refuses again and again from causing an endless loop.
    if (code == kORBStatusRenewLogIn && canTryToLogIn() && retryLoginCount_ < 3) {
        NSLogFormat("[%@] %@ success, will retry login: %@, login count: %i %s[#%d] ", NSStr(kLogTag),
                    methodOf(request), absoluteURLOf(request), retryLoginCount_, __func__, __LINE__);
        ++retryLoginCount_;
        loginUserAndRetryRequest(request, parse, success, failure, error, operation);
        return;
    }
    auto url = absoluteURLOf(request);
    // The path is searched for anywhere in the URL, so query parameters do not matter. Reaching
    // this point with it means the log-in itself was refused.
    if (url && url->text().find(std::string_view(kLoginUserPath)) != std::string::npos) {
        std::weak_ptr<ORBAPIClient> weak = std::static_pointer_cast<ORBAPIClient>(self());
        // The caller hears of the failure only after the log-out has completed. Without an
        // installed renewal the completion runs at once, before this method returns.
        logOutWithInvalidToken([weak, result, code, request, operation, failure, error = error] {
            // The blocked-user notification is tied to the log-in request; the same code on
            // another path is reported as a plain failure below.
            if (code == kORBStatusUserBlocked)
                NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUserIsBlocked, result);
            NSLogFormat("[%@] %@ success, coult not login, did logout: %@ %s[#%d] ", NSStr(kLogTag), methodOf(request),
                        absoluteURLOf(request), __func__, __LINE__);
            if (auto client = weak.lock()) client->retryLoginCount_ = 0;
            if (failure) failure(operation, error);
        });
        return;
    }
    NSLogFormat("[%@] %@ success: %@, not processed error: %i %s[#%d] ", NSStr(kLogTag), methodOf(request),
                absoluteURLOf(request), code, __func__, __LINE__);
    // A failure that ends here closes the series of renewals, so the next one may again try three
    // times.
    retryLoginCount_ = 0;
    if (failure) failure(operation, error);
}

// Handles requests that ended without a usable answer. Only a rejected client certificate leads to
// a second sending; other errors go to the caller at once.
void ORBAPIClient::transportFailed(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                   const std::shared_ptr<NSError>& error, const ParseHandler& parse,
                                   const ResultSuccess& success, const Failure& failure) {
    auto request = operation ? operation->request() : nullptr;
    NSLogFormat("[%@] %@ fail: %@ %s[#%d] ", NSStr(kLogTag), methodOf(request), absoluteURLOf(request), __func__,
                __LINE__);
    if (error && error->domain() == NSURLErrorDomain && error->code() == NSURLErrorClientCertificateRejected) {
        // The switch holds for the client's later challenges too, not just for this request, and
        // nothing in this method turns it back.
        useNewCertificate_ = true;
        // The list is what stops a loop: the first rejection records the request and sends it
        // again, the second finds it there and reports the failure. The request has to be recorded
        // before it is queued.
        if (request && !isRepeatedRequest(request)) {
            repeatedRequests_.push_back(request);
            enqueueRequest(request, parse, success, failure);
            return;
        }
        if (failure) failure(operation, error);
        return;
    }
    // The mark is dropped after any other error, so an equal request sent later gets its own
    // second sending.
    removeRepeatedRequest(request);
    if (failure) failure(operation, error);
}

// Renews the log-in and then sends the original request again with the same handlers. Its answer
// passes through answerArrived once more, where the retry count limits how often this can repeat.
void ORBAPIClient::loginUserAndRetryRequest(const std::shared_ptr<NSURLRequest>& request, ParseHandler parse,
                                            ResultSuccess success, Failure failure,
                                            const std::shared_ptr<NSError>& causeError,
                                            const std::shared_ptr<NKHTTPRequestOperation>& originalOperation) {
    const auto& logInAgain = logInRenewal().logInAgain;
    // canTryToLogIn and logInAgain are separate functions, so the first can allow a renewal while
    // the second is not installed; the caller then gets the original error.
    if (!logInAgain) {
        if (failure) failure(originalOperation, causeError);
        return;
    }
    std::weak_ptr<ORBAPIClient> weak = std::static_pointer_cast<ORBAPIClient>(self());
    logInAgain([weak, request, parse, success, failure, causeError, originalOperation](bool loggedIn) {
        if (loggedIn) {
            if (auto client = weak.lock()) client->enqueueRequest(request, parse, success, failure);
            return;
        }
        // A failed renewal reports the error and the operation of the original answer, not those
        // of the log-in attempt.
        if (failure) failure(originalOperation, causeError);
    });
}

// Replaces all functions of the renewal at once and takes no lock, so calling it while requests
// are running would race with the code that reads them.
void ORBAPIClient::setLogInRenewal(ORBLogInRenewal renewal) { logInRenewal() = std::move(renewal); }

void ORBAPIClient::authenticate(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    if (!challenge || !challenge->sender()) return;
    ORBClientIdentity identity;
    // The certificate is chosen anew at each challenge, so a request sent again by transportFailed
    // is answered with the new one.
    OSStatus status = extractIdentityAndTrustAndCertificates(useNewCertificate(), &identity);
    if (status != errSecSuccess) {
        NSLogFormat("[PROD] ERROR: Could not import certificate %s[#%d] ", __func__, __LINE__);
        // Without an identity there is nothing to offer: the server's trust is
        // judged as usual, and a server that wants a client certificate refuses us.
        challenge->sender()->performDefaultHandlingForAuthenticationChallenge(challenge);
        return;
    }
    if (identity.trust) {
        SecTrustResultType result = kSecTrustResultInvalid;
        OSStatus evaluation = SecTrustEvaluate(identity.trust, &result);
        if (result == kSecTrustResultRecoverableTrustFailure)
            NSLogFormat("[PROD] ERROR: Something went wrong with SecTrusEvaluation: %ld %s[#%d] ",
                        static_cast<long>(evaluation), __func__, __LINE__);
    }
    auto credential = NSURLCredential::credentialWithIdentity(identity.identity, identity.certificates,
                                                              NSURLCredentialPersistence::Permanent);
    challenge->sender()->useCredential(credential, challenge);
}

// Reads the status code and message from the "Result" dictionary and keeps the whole answer as the
// JSON, even when the envelope is missing. The `result` slot is not filled here.
std::shared_ptr<ORBJsonObject> ORBAPIClient::parseJsonObject(const id& responseObject) {
    auto result = std::make_shared<ORBJsonObject>();
    result->setJson(responseObject);
    // A root or a "Result" that is no dictionary has no envelope either (the
    // look-up would otherwise be sent to an array, a text or a number).
    auto root = as<NSDictionary>(responseObject);
    auto envelope = root ? as<NSDictionary>(root->objectForKey("Result")) : nullptr;
    if (!envelope) {
        // This code is negative, so a missing envelope ends as a failure with the general error
        // text as its message.
        result->setStatusCode(kORBStatusMissingEnvelope);
        result->setMessage(localizedDialogError());
        return result;
    }
    result->setMessage(as<NSString>(envelope->objectForKey("Description")));
    auto code = envelope->objectForKey("Code");
    // The code may come as a number or as text: -100 and "-100" both give -100. When it is absent
    // or of another kind the status stays 0, which counts as success.
    if (auto number = as<NSNumber>(code)) {
        result->setStatusCode(number->intValue());
    } else if (auto text = as<NSString>(code)) {
        result->setStatusCode(text->intValue());
    }
    return result;
}

std::shared_ptr<ORBBaseObject> ORBAPIClient::parseBinaryObject(const id& responseObject) {
    auto result = std::make_shared<ORBBinaryObject>();
    auto data = as<NSData>(responseObject);
    result->setData(data);
    // A body with content keeps status 0 and no message. An empty one, or a value that is not
    // data, gets the negative missing-envelope code and so takes the failure path in
    // answerArrived.
    if (!data || data->length() == 0) {
        result->setStatusCode(kORBStatusMissingEnvelope);
        result->setMessage(localizedDialogError());
    }
    return result;
}

// Turns an error into the result a service callback expects. With a nil error the status stays 0,
// so the callback has to go by the false flag and not by the code.
void ORBAPIClient::callBackOnError(const std::shared_ptr<NSError>& error, const ORBServiceCallBack& callBack) {
    auto result = std::make_shared<ORBJsonObject>();
    if (error) {
        result->setStatusCode(static_cast<int32_t>(error->code()));
        // For errors made by errorWithDescriptionForErrorCode this text ends in a line break: the
        // message "No seat" arrives as "No seat\n".
        result->setMessage(as<NSString>(error->userInfo()->objectForKey(std::string_view(NSLocalizedDescriptionKey))));
        result->setError(error);
    }
    if (callBack) callBack(false, result);
}

// Applies the same success rule as answerArrived to an answer already at hand, but without log-in
// renewal, log-out or notifications: a negative code goes straight to `failure`.
void ORBAPIClient::handleSuccess(const id& responseObject, const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                 const ResultSuccess& success, const Failure& failure) {
    auto result = parseJsonObject(responseObject);
    if (result->statusCode() < 0) {
        auto messages = result->message() ? NSArray::arrayWithObjects({result->message()}) : nullptr;
        if (failure)
            failure(operation,
                    ORBErrorHelper::errorWithDescriptionForErrorCode(result->statusCode(), messages, nullptr));
        return;
    }
    if (success) success(operation, result);
}

void ORBAPIClient::removeRepeatedRequest(const std::shared_ptr<NSURLRequest>& request) {
    // std::remove_if only moves the kept requests to the front; erase then cuts off the rest. All
    // equal entries go, and an absent one changes nothing.
    repeatedRequests_.erase(std::remove_if(repeatedRequests_.begin(), repeatedRequests_.end(),
                                           [&](const auto& repeated) { return sameRequest(repeated, request); }),
                            repeatedRequests_.end());
}

bool ORBAPIClient::isRepeatedRequest(const std::shared_ptr<NSURLRequest>& request) const {
    // Compares by value, so the copy that comes back with the operation matches the stored request
    // even if it is another object.
    return std::any_of(repeatedRequests_.begin(), repeatedRequests_.end(),
                       [&](const auto& repeated) { return sameRequest(repeated, request); });
}

// The one client through which the app talks to its backend, the apps API.
//
// On top of the HTTP client base it adds what is particular to this backend:
// - default headers "Accept" (application/json), "X-UDID" (the device
//   identifier), "Locale" (the first preferred language), the HTTP Basic
//   "Authorization", and JSON request bodies; GET requests time out after 60 s;
// - a client certificate from the main bundle's resources, given to
//   server-trust and client-certificate challenges alike: the deprecated one
//   until the server rejects a certificate (-1205), the new one from then on for
//   the rest of the process; a rejected request is sent once more;
// - the result envelope every JSON answer carries ("Result" {"Code",
//   "Description"}), and the rules for negative codes: -12 re-validates the
//   user, -100 logs in again silently (three times at most between two
//   failures) and repeats the request, a failed log-in logs the user out
//   locally (-13: the user is blocked), anything else is handed to the caller
//   as an error of ORBErrorDomain;
// - downloads of HTML pages, passes and images.
//
// The base URL is "https://127.0.0.1:8443/" (the demo apps API), or
// WAYMINDER_API_URL when that is set (read once, at the first use).
//
// Threads: requests may be made from any thread; the challenge, protection-space
// and redirect rules run on the network thread; the answer rules and every
// handler of a caller run on the main queue, which is the only place where
// retryLoginCount and repeatedRequests are touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSStringConstant.h"
#include "HTTPClient/ORBLogInRenewal.h"
#include "NKNetworking/NKHTTPClient.h"
#include "Security/SecBase.h"

class CLLocation;
class NSMutableURLRequest;
class NSURLAuthenticationChallenge;
class NSURLRequest;
class ORBJsonObject;
class UIImage;

// A request whose absolute URL contains this path is a log-in request.
inline constexpr NSStringConstant kLoginUserPath{"V1/Profile/LoginUser"};
// Posted on the main thread with the result object when the server asks to
// re-validate the user (code -12 while a silent log-in is possible).
inline constexpr NSStringConstant ORBErrorRevalidateUser{"ORBErrorRevalidateUser"};
// Posted on the main thread with the result object when a log-in was refused
// because the user is blocked (code -13).
inline constexpr NSStringConstant ORBNotificationUserIsBlocked{"ORBNotificationUserIsBlocked"};

// The fixed HTTP Basic credential of the apps API.
inline constexpr NSStringConstant kORBBasicUser{"cargoUi"};
inline constexpr NSStringConstant kORBBasicPassword{"Toh3ruva"};
// The client certificates: main-bundle resources of type "p12" and their passphrases.
inline constexpr NSStringConstant kORBNewCertificateResource{"Certificates-Prod-New"};
inline constexpr NSStringConstant kORBNewCertificatePassphrase{"RmWqxbLz"};
inline constexpr NSStringConstant kORBDeprecatedCertificateResource{"Certificates-Prod-Deprecated"};
inline constexpr NSStringConstant kORBDeprecatedCertificatePassphrase{"Hq4vTNB8kswmae"};
inline constexpr double kORBGetTimeoutInterval = 60.0;

// The client identity imported from one of the PKCS#12 resources.
struct ORBClientIdentity {
    SecIdentityRef identity;
    SecTrustRef trust;
    std::shared_ptr<NSArray> certificates;  // the chain, the identity's certificate first
};
// Imports the new or the deprecated certificate of the main bundle; the status
// of the import (0 on success; errSecParam when the resource is missing).
[[nodiscard]] OSStatus extractIdentityAndTrustAndCertificates(bool useNewCertificate, ORBClientIdentity* out);

// Caller text (a reference, a name, an echo text) as one path segment: its
// UTF-8 bytes with everything but the unreserved characters (letters, digits,
// "-", ".", "_", "~") percent-escaped, so that a blank, "/", "?", "#" or a
// non-ASCII letter stays inside its segment.
std::string ORBEscapedPathSegment(const std::shared_ptr<NSString>& text);
// A coordinate as the apps API reads it: "%f", six decimals and a "." whatever the locale.
std::string ORBCoordinateText(double degrees);
// The position that ends GET paths: "V1/Profile/" and "V1/Config/" take the
// longitude first, "V1/Travel/" the latitude first. Without a location both are 0.
enum class ORBCoordinateOrder { LongitudeFirst, LatitudeFirst };
std::string ORBLocationPath(const std::shared_ptr<CLLocation>& location, ORBCoordinateOrder order);
// Puts "latitude" and "longitude" (ORBCoordinateText) into a request body; zeros without a location.
void ORBAddLocationParameters(NSMutableDictionary& parameters, const std::shared_ptr<CLLocation>& location);

class ORBAPIClient : public NKHTTPClient {
    struct Private {};

public:
    // Makes the result object of an answer (the parsed JSON, or the body bytes of a download).
    using ParseHandler = std::function<std::shared_ptr<ORBBaseObject>(const id& responseObject)>;
    using ResultSuccess = std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                             const std::shared_ptr<ORBBaseObject>& result)>;
    using Failure = NKHTTPClient::Failure;
    // The image download: the PNG bytes of the image, or an error.
    using ImageSuccess = std::function<void(const std::shared_ptr<NSData>& png)>;
    using ImageFailure = std::function<void(const std::shared_ptr<NSError>& error)>;
    // The same download's image as the client decoded it (at the screen's
    // scale, off the main thread), and its PNG bytes.
    using DecodedImageSuccess =
        std::function<void(const std::shared_ptr<UIImage>& image, const std::shared_ptr<NSData>& png)>;

    // The shared client on the base URL, made once per process.
    static std::shared_ptr<ORBAPIClient> sharedClient();
    // The base URL of the apps API (see above).
    static std::shared_ptr<NSURL> defaultBaseURL();
    // A client of its own on a base URL (initWithBaseURL:).
    static std::shared_ptr<ORBAPIClient> make(const std::shared_ptr<NSURL>& baseURL);
    ORBAPIClient(Private, std::shared_ptr<NSURL> baseURL);
    ~ORBAPIClient() override;

    // The renewal of a refused log-in (ORBLogInRenewal), for every client of the process.
    static void setLogInRenewal(ORBLogInRenewal renewal);

    int32_t retryLoginCount() const { return retryLoginCount_; }
    // Which certificate answers challenges: false the deprecated, true the new one.
    bool useNewCertificate() const { return useNewCertificate_.load(); }
    void setUseNewCertificate(bool useNew) { useNewCertificate_.store(useNew); }
    // The requests sent a second time after a certificate rejection, whose answer has not come yet.
    const std::vector<std::shared_ptr<NSURLRequest>>& repeatedRequests() const { return repeatedRequests_; }

    // The base class's request; GET requests get a 60 s timeout.
    std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method, const std::string& path,
                                                           const std::shared_ptr<NSDictionary>& parameters) override;

    // JSON calls: the answer's envelope is read by parseJsonObject and passes the code rules.
    void postPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, ResultSuccess success,
                  Failure failure);
    void getPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, ResultSuccess success,
                 Failure failure);
    // Downloads without parameters, answered with an ORBBinaryObject (empty: -333444).
    void downloadHtmlDataAtPath(const std::string& path, ResultSuccess success, Failure failure);
    void downloadPKPassDataAtPath(const std::string& path, ResultSuccess success, Failure failure);
    // An image outside the envelope rules: the success block gets its PNG
    // bytes; an HTTP status other than 200 or an undecodable image fails with
    // the status code as an ORBErrorDomain error.
    void downloadImageAtPath(const std::string& path, ImageSuccess success, ImageFailure failure);
    // The same download, whose success block also gets the decoded image, so
    // that a caller showing it decodes nothing again on the main thread.
    void downloadDecodedImageAtPath(const std::string& path, DecodedImageSuccess success, ImageFailure failure);
    // The same download judged as an image's answer (status 200, an image's
    // content type) but not decoded: the success block gets the body's bytes
    // as they came, non-empty, for a caller that may already hold their image.
    // Bytes that are no image are the caller's to find.
    void downloadImageDataAtPath(const std::string& path, ImageSuccess success, ImageFailure failure);

    // One request operation with the answer, transport-failure, challenge and
    // redirect rules, added to the operation queue; returns at once.
    void enqueueRequest(const std::shared_ptr<NSURLRequest>& request, ParseHandler parse, ResultSuccess success,
                        Failure failure);
    // The silent re-login of code -100, then the request again, or its failure
    // with the -100 answer's operation and error.
    void loginUserAndRetryRequest(const std::shared_ptr<NSURLRequest>& request, ParseHandler parse,
                                  ResultSuccess success, Failure failure, const std::shared_ptr<NSError>& causeError,
                                  const std::shared_ptr<NKHTTPRequestOperation>& originalOperation);
    // Answers a challenge with the current client certificate.
    void authenticate(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);

    // The envelope: json = the whole answer; "Result" {"Code", "Description"}
    // gives the status code and message; without it (or not a dictionary):
    // -333444 and the localised "DIALOG_ERROR".
    static std::shared_ptr<ORBJsonObject> parseJsonObject(const id& responseObject);
    // A download's bytes; missing or empty: -333444 and the localised "DIALOG_ERROR".
    static std::shared_ptr<ORBBaseObject> parseBinaryObject(const id& responseObject);
    // The callback with NO and a result holding the error's code, localised description and the error.
    static void callBackOnError(const std::shared_ptr<NSError>& error, const ORBServiceCallBack& callBack);
    // The envelope rules without the code rules: a negative code calls failure.
    void handleSuccess(const id& responseObject, const std::shared_ptr<NKHTTPRequestOperation>& operation,
                       const ResultSuccess& success, const Failure& failure);

    std::string className() const override { return "ORBAPIClient"; }

private:
    void answerArrived(const std::shared_ptr<NKHTTPRequestOperation>& operation, const id& responseObject,
                       const ParseHandler& parse, const ResultSuccess& success, const Failure& failure);
    void transportFailed(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                         const std::shared_ptr<NSError>& error, const ParseHandler& parse, const ResultSuccess& success,
                         const Failure& failure);
    void removeRepeatedRequest(const std::shared_ptr<NSURLRequest>& request);
    bool isRepeatedRequest(const std::shared_ptr<NSURLRequest>& request) const;

    int32_t retryLoginCount_ = 0;
    std::atomic<bool> useNewCertificate_{false};
    std::vector<std::shared_ptr<NSURLRequest>> repeatedRequests_;
};

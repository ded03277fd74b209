// The base of the API clients: a base URL, default headers, string and
// parameter encodings, registered operation classes, an operation queue and a
// reachability monitor of the base URL's host.
//
// - Requests: the path is resolved against the base URL; the default headers
//   replace the request's; GET and HEAD use pipelining. GET, HEAD and DELETE
//   carry parameters in the query ("?" or, when the path has one, "&"); other
//   methods in the body, by parameterEncoding (form, JSON, XML property list,
//   with "charset=" the encoding's IANA name). An encoder's error leaves the body out.
// - Default headers: "Accept-Language" (the preferred languages, then
//   "en-us;q=0.8") and "User-Agent" ("<executable>/<version> (<model>; iOS
//   <system version>; Scale/<scale>)").
// - Operation classes: the earliest registered class whose canProcessRequest
//   takes the request makes the operation; a plain NKHTTPRequestOperation otherwise.
// - Reachability: from creation on, on the main run loop; every change stores
//   the status, calls the status block and posts
//   NKNetworkingReachabilityDidChangeNotification with the status under
//   NKNetworkingReachabilityNotificationStatusItem. A numeric host gives no first
//   callback from the system: its flags are read at once and the block called
//   on the main queue (without notification).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSNotification.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSStringConstant.h"
#include "NKNetworking/NKHTTPOperationClass.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "SystemConfiguration/SCNetworkReachability.h"

class NSDictionary;
class NSMutableDictionary;
class NSMutableURLRequest;
class NSOperationQueue;
class NSURL;
class NKMultipartFormData;

using NKParameterEncoding = int32_t;
enum : NKParameterEncoding {
    NKParameterEncodingFormURL = 0,
    NKParameterEncodingJSON = 1,
    NKParameterEncodingPropertyList = 2,
};

using NKReachabilityStatus = int32_t;
enum : NKReachabilityStatus {
    NKReachabilityStatusUnknown = -1,
    NKReachabilityStatusNotReachable = 0,
    NKReachabilityStatusViaWWAN = 1,
    NKReachabilityStatusViaWiFi = 2,
};

extern const NSNotificationName NKNetworkingReachabilityDidChangeNotification;
inline constexpr NSStringConstant NKNetworkingReachabilityNotificationStatusItem{
    "NKNetworkingReachabilityNotificationStatusItem"};

// The status the flags mean: reachable without a connection required, by WWAN or not.
NKReachabilityStatus NKReachabilityStatusForFlags(SCNetworkReachabilityFlags flags);

class NKHTTPClient : public NSObject {
public:
    using Success = NKHTTPRequestOperation::Success;
    using Failure = NKHTTPRequestOperation::Failure;
    using ReachabilityStatusBlock = std::function<void(NKReachabilityStatus status)>;
    using ConstructingBodyBlock = std::function<void(const std::shared_ptr<NKMultipartFormData>& formData)>;
    using BatchProgressBlock = std::function<void(std::size_t finished, std::size_t total)>;
    using BatchCompletionBlock =
        std::function<void(const std::vector<std::shared_ptr<NKHTTPRequestOperation>>& operations)>;

    explicit NKHTTPClient(std::shared_ptr<NSURL> baseURL);
    static std::shared_ptr<NKHTTPClient> clientWithBaseURL(const std::shared_ptr<NSURL>& baseURL);
    ~NKHTTPClient() override;

    // Ends in "/" whenever it has a path.
    std::shared_ptr<NSURL> baseURL() const { return baseURL_; }
    NSStringEncoding stringEncoding() const;
    void setStringEncoding(NSStringEncoding encoding);
    NKParameterEncoding parameterEncoding() const;
    void setParameterEncoding(NKParameterEncoding encoding);
    std::shared_ptr<NSOperationQueue> operationQueue() const { return operationQueue_; }

    // Makes T a candidate for the operations of this client.
    template <class T>
    bool registerHTTPOperationClass() {
        return registerHTTPOperationClass(NKHTTPOperationClassOf<T>().name);
    }
    // False (and nothing registered) for a name that is no known HTTP operation class.
    bool registerHTTPOperationClass(const std::string& className);
    template <class T>
    void unregisterHTTPOperationClass() {
        unregisterHTTPOperationClass(std::string(T::kClassName));
    }
    void unregisterHTTPOperationClass(const std::string& className);
    // Latest registration first.
    std::vector<std::string> registeredHTTPOperationClassNames() const;

    std::shared_ptr<NSString> defaultValueForHeader(const std::string& header) const;
    // A nil value removes the header.
    void setDefaultHeader(const std::string& header, const std::shared_ptr<NSString>& value);
    // "Basic " and the Base64 of "username:password" in UTF-8.
    void setAuthorizationHeaderWithUsername(const std::string& username, const std::string& password);
    // Token token="<token>"
    void setAuthorizationHeaderWithToken(const std::string& token);
    void clearAuthorizationHeader();

    virtual std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method, const std::string& path,
                                                                   const std::shared_ptr<NSDictionary>& parameters);
    // A request whose body holds the parameters as form parts and what block appends.
    std::shared_ptr<NSMutableURLRequest> multipartFormRequestWithMethod(const std::string& method,
                                                                        const std::string& path,
                                                                        const std::shared_ptr<NSDictionary>& parameters,
                                                                        const ConstructingBodyBlock& block);

    virtual std::shared_ptr<NKHTTPRequestOperation> HTTPRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, Success success, Failure failure);
    void enqueueHTTPRequestOperation(const std::shared_ptr<NKHTTPRequestOperation>& operation);
    // Cancels the queued operations for the path (the request URL's path), of
    // that method when one is given (non-empty).
    void cancelAllHTTPOperationsWithMethod(const std::string& method, const std::string& path);

    // Runs the operations; progress after each one (on its success callback
    // queue, main by default), completion on the main queue after all.
    void enqueueBatchOfHTTPRequestOperationsWithRequests(const std::vector<std::shared_ptr<NSURLRequest>>& requests,
                                                         BatchProgressBlock progress, BatchCompletionBlock completion);
    void enqueueBatchOfHTTPRequestOperations(const std::vector<std::shared_ptr<NKHTTPRequestOperation>>& operations,
                                             BatchProgressBlock progress, BatchCompletionBlock completion);

    void getPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                 Failure failure);
    void postPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                  Failure failure);
    void putPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                 Failure failure);
    void deletePath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                    Failure failure);
    void patchPath(const std::string& path, const std::shared_ptr<NSDictionary>& parameters, Success success,
                   Failure failure);

    void startMonitoringNetworkReachability();
    // Harmless when not monitoring.
    void stopMonitoringNetworkReachability();
    void setReachabilityStatusChangeBlock(ReachabilityStatusBlock block);
    NKReachabilityStatus networkReachabilityStatus() const;

    // A client of the same class on the same base URL with the same encodings,
    // class names, headers and status block.
    virtual std::shared_ptr<NKHTTPClient> copy() const;
    std::string className() const override { return "NKHTTPClient"; }
    std::shared_ptr<NSString> description() const override;

private:
    struct Reachability;
    void enqueueWithMethod(const std::string& method, const std::string& path,
                           const std::shared_ptr<NSDictionary>& parameters, Success success, Failure failure);

    std::shared_ptr<NSURL> baseURL_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    std::shared_ptr<Reachability> reachability_;

    mutable std::mutex mutex_;  // guards what follows
    NSStringEncoding stringEncoding_;
    NKParameterEncoding parameterEncoding_ = NKParameterEncodingFormURL;
    std::vector<std::string> registeredClassNames_;
    std::shared_ptr<NSMutableDictionary> defaultHeaders_;
};

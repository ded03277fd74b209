// What a URL connection asks and tells the object that follows it.
#pragma once

#include <memory>
#include <optional>

class NSCachedURLResponse;
class NSData;
class NSError;
class NSURLAuthenticationChallenge;
class NSURLConnection;
class NSURLProtectionSpace;
class NSURLRequest;
class NSURLResponse;

// The delegate. Every method has a default: the void ones do nothing; the
// others answer "not implemented" (nullopt or false), and the connection then
// does what it does for a delegate without the method.
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;

    // Whether the delegate wants a challenge for this space. Not implemented:
    // server-trust and client-certificate spaces get default handling, others
    // are offered to connectionDidReceiveAuthenticationChallenge.
    virtual std::optional<bool> connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLProtectionSpace>& space);
    // Answer through challenge->sender(), now or later. Return false for "not
    // implemented" (the default): the connection then handles the challenge.
    virtual bool connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge);
    // Called with the request about to be sent (redirectResponse nil) and with
    // every redirect. Return the request to send (possibly another) or nil to
    // refuse a redirect; nullopt (the default) sends the proposed request.
    virtual std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse);
    virtual void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& connection, long long bytesWritten,
                                           long long totalBytesWritten, long long totalBytesExpectedToWrite);
    virtual void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                              const std::shared_ptr<NSURLResponse>& response);
    virtual void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                          const std::shared_ptr<NSData>& data);
    // Return the answer to cache (possibly another) or nil to cache nothing;
    // nullopt (the default) caches the proposed one.
    virtual std::optional<std::shared_ptr<NSCachedURLResponse>> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSCachedURLResponse>& cached);
    virtual void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection);
    virtual void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                            const std::shared_ptr<NSError>& error);
};

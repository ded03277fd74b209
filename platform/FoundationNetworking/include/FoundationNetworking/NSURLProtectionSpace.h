// Where authentication is asked for: host, port, protocol, realm and method.
#pragma once

#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "Security/SecBase.h"

class NSString;

inline constexpr NSStringConstant NSURLProtectionSpaceHTTP{"http"};
inline constexpr NSStringConstant NSURLProtectionSpaceHTTPS{"https"};

inline constexpr NSStringConstant NSURLAuthenticationMethodDefault{"NSURLAuthenticationMethodDefault"};
inline constexpr NSStringConstant NSURLAuthenticationMethodHTTPBasic{"NSURLAuthenticationMethodHTTPBasic"};
inline constexpr NSStringConstant NSURLAuthenticationMethodHTTPDigest{"NSURLAuthenticationMethodHTTPDigest"};
inline constexpr NSStringConstant NSURLAuthenticationMethodServerTrust{"NSURLAuthenticationMethodServerTrust"};
inline constexpr NSStringConstant NSURLAuthenticationMethodClientCertificate{
    "NSURLAuthenticationMethodClientCertificate"};

class NSURLProtectionSpace : public NSObject {
public:
    NSURLProtectionSpace(std::string host, long port, std::string protocol, std::string realm,
                         std::string authenticationMethod, SecTrustRef serverTrust = nullptr);

    std::shared_ptr<NSString> host() const;
    long port() const { return port_; }
    std::shared_ptr<NSString> protocol() const;
    // nil when the server named none.
    std::shared_ptr<NSString> realm() const;
    std::shared_ptr<NSString> authenticationMethod() const;
    bool receivesCredentialSecurely() const { return protocol_ == NSURLProtectionSpaceHTTPS; }
    // The server's certificate chain, for the server-trust method; nil otherwise.
    SecTrustRef serverTrust() const { return serverTrust_; }

    std::string className() const override { return "NSURLProtectionSpace"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    // Equal when host (without case), port, protocol, realm and method are equal.
    bool equals(const NSObject& other) const override;

private:
    std::string host_;
    long port_;
    std::string protocol_;
    std::string realm_;
    bool hasRealm_;
    std::string method_;
    SecTrustRef serverTrust_;
};

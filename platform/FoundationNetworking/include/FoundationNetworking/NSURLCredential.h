// Credentials: a user and password, a client identity with its certificates,
// or the acceptance of a server's trust.
#pragma once

#include "Foundation/NSObject.h"
#include "Security/SecBase.h"

class NSArray;
class NSString;

enum class NSURLCredentialPersistence {
    None = 0,        // used for this request only, never stored
    ForSession = 1,  // kept by the credential storage for the life of the process
    Permanent = 2,   // kept like ForSession (nothing is written to a keychain)
    Synchronizable = 3,
};

class NSURLCredential : public NSObject {
public:
    static std::shared_ptr<NSURLCredential> credentialWithUser(const std::string& user, const std::string& password,
                                                               NSURLCredentialPersistence persistence);
    // A client identity and the certificates to send after its own (may be nil).
    static std::shared_ptr<NSURLCredential> credentialWithIdentity(const SecIdentityRef& identity,
                                                                   const std::shared_ptr<NSArray>& certificates,
                                                                   NSURLCredentialPersistence persistence);
    // Accepts the server trust of a server-trust challenge.
    static std::shared_ptr<NSURLCredential> credentialForTrust(const SecTrustRef& trust);

    NSURLCredential() = default;

    std::shared_ptr<NSString> user() const;
    std::shared_ptr<NSString> password() const;
    bool hasPassword() const { return hasPassword_; }
    SecIdentityRef identity() const { return identity_; }
    std::shared_ptr<NSArray> certificates() const { return certificates_; }
    // The trust this credential accepts; nil unless made by credentialForTrust.
    SecTrustRef trust() const { return trust_; }
    NSURLCredentialPersistence persistence() const { return persistence_; }

    std::string className() const override { return "NSURLCredential"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;

private:
    bool hasUser_ = false;
    std::string user_;
    bool hasPassword_ = false;
    std::string password_;
    SecIdentityRef identity_;
    std::shared_ptr<NSArray> certificates_;
    SecTrustRef trust_;
    NSURLCredentialPersistence persistence_ = NSURLCredentialPersistence::None;
};

// Protection spaces, credentials, the credential storage and challenges.
#include <functional>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "HeaderFields.h"

// hasRealm_ is computed from the member realm_, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so realm_ must stay declared before
// hasRealm_. An empty realm counts as none.
NSURLProtectionSpace::NSURLProtectionSpace(std::string host, long port, std::string protocol, std::string realm,
                                           std::string authenticationMethod, SecTrustRef serverTrust)
    : host_(std::move(host)),
      port_(port),
      protocol_(std::move(protocol)),
      realm_(std::move(realm)),
      hasRealm_(!realm_.empty()),
      method_(std::move(authenticationMethod)),
      serverTrust_(std::move(serverTrust)) {}

std::shared_ptr<NSString> NSURLProtectionSpace::host() const { return NSStr(host_); }
std::shared_ptr<NSString> NSURLProtectionSpace::protocol() const { return NSStr(protocol_); }
// An empty realm is reported as nil, never as an empty string.
std::shared_ptr<NSString> NSURLProtectionSpace::realm() const { return hasRealm_ ? NSStr(realm_) : nullptr; }
std::shared_ptr<NSString> NSURLProtectionSpace::authenticationMethod() const { return NSStr(method_); }

std::shared_ptr<NSString> NSURLProtectionSpace::description() const {
    return NSStr("<NSURLProtectionSpace: Host:" + host_ + ", Server:" + protocol_ + ", Auth-Scheme:" + method_ +
                 ", Realm:" + (hasRealm_ ? realm_ : "(null)") + ", Port:" + std::to_string(port_) + ">");
}

// The host is lowercased because equals ignores its case; otherwise "Example.com" and
// "example.com" would be equal with different hashes. Protocol and realm are left out, which only
// means that spaces differing in them share a hash.
std::size_t NSURLProtectionSpace::hash() const {
    return std::hash<std::string>()(lowercased(host_)) ^ (std::hash<std::string>()(method_) * 31) ^
           static_cast<std::size_t>(port_);
}

// The server trust is not compared, so credentials stored for a space are found again through a
// space that carries another trust object. The protocol is compared with case, unlike the host.
bool NSURLProtectionSpace::equals(const NSObject& other) const {
    auto* space = dynamic_cast<const NSURLProtectionSpace*>(&other);
    return space && sameFieldName(host_, space->host_) && port_ == space->port_ && protocol_ == space->protocol_ &&
           realm_ == space->realm_ && method_ == space->method_;
}

std::shared_ptr<NSURLCredential> NSURLCredential::credentialWithUser(const std::string& user,
                                                                     const std::string& password,
                                                                     NSURLCredentialPersistence persistence) {
    auto credential = std::make_shared<NSURLCredential>();
    // The flags record that a user and a password were given, even if empty: user() then returns
    // an empty string, not nil.
    credential->hasUser_ = credential->hasPassword_ = true;
    credential->user_ = user;
    credential->password_ = password;
    credential->persistence_ = persistence;
    return credential;
}

// Makes a credential from an identity and its certificates. Neither user flag is set here, and the
// arguments are stored without a check for null.
std::shared_ptr<NSURLCredential> NSURLCredential::credentialWithIdentity(const SecIdentityRef& identity,
                                                                         const std::shared_ptr<NSArray>& certificates,
                                                                         NSURLCredentialPersistence persistence) {
    auto credential = std::make_shared<NSURLCredential>();
    credential->identity_ = identity;
    credential->certificates_ = certificates;
    credential->persistence_ = persistence;
    return credential;
}

std::shared_ptr<NSURLCredential> NSURLCredential::credentialForTrust(const SecTrustRef& trust) {
    auto credential = std::make_shared<NSURLCredential>();
    credential->trust_ = trust;
    // The caller has no say in the persistence here, unlike in the other two factories. ForSession
    // is not None, so setCredential accepts such a credential.
    credential->persistence_ = NSURLCredentialPersistence::ForSession;
    return credential;
}

std::shared_ptr<NSString> NSURLCredential::user() const { return hasUser_ ? NSStr(user_) : nullptr; }
std::shared_ptr<NSString> NSURLCredential::password() const { return hasPassword_ ? NSStr(password_) : nullptr; }

// Names the user and says whether an identity or a trust is present; the password does not appear
// in the text.
std::shared_ptr<NSString> NSURLCredential::description() const {
    return NSStr("<NSURLCredential: user " + (hasUser_ ? user_ : "(null)") + (identity_ ? ", with identity" : "") +
                 (trust_ ? ", for trust" : "") + ">");
}

// Identity and trust are hashed by address, in line with equals, which compares the pointers. The
// password is left out, so credentials differing only in it share a hash and are told apart by
// equals.
std::size_t NSURLCredential::hash() const {
    return std::hash<std::string>()(user_) ^ std::hash<const void*>()(identity_.get()) ^
           std::hash<const void*>()(trust_.get());
}

// The password counts: the same user with another password is a different credential.
// removeCredential depends on this, while setCredential matches by user alone.
bool NSURLCredential::equals(const NSObject& other) const {
    auto* credential = dynamic_cast<const NSURLCredential*>(&other);
    return credential && hasUser_ == credential->hasUser_ && user_ == credential->user_ &&
           password_ == credential->password_ && identity_ == credential->identity_ && trust_ == credential->trust_;
}

std::shared_ptr<NSURLCredentialStorage> NSURLCredentialStorage::sharedCredentialStorage() {
    static auto storage = std::make_shared<NSURLCredentialStorage>();
    return storage;
}

// Finds the entry by equality of the space, so a newly built but equal space reaches the same
// credentials. The caller must hold mutex_ and use the pointer only while holding it, since adding
// an entry may move the others. With create set the result is never null.
NSURLCredentialStorage::Entry* NSURLCredentialStorage::entryFor(const std::shared_ptr<NSURLProtectionSpace>& space,
                                                                bool create) {
    for (auto& entry : entries_)
        if (entry.space->isEqual(space)) return &entry;
    if (!create) return nullptr;
    entries_.push_back(Entry{space, {}, nullptr});
    return &entries_.back();
}

std::shared_ptr<NSDictionary> NSURLCredentialStorage::credentialsForProtectionSpace(
    const std::shared_ptr<NSURLProtectionSpace>& space) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = space ? entryFor(space, false) : nullptr;
    // An entry can outlive its credentials, because removeCredential leaves it in place. An empty
    // one is reported as nil, like an unknown space.
    if (!entry || entry->credentials.empty()) return nullptr;
    auto result = NSMutableDictionary::dictionary();
    for (const auto& credential : entry->credentials)
        result->setObjectForKey(credential, credential->user() ? credential->user() : NSStr(""));
    return result->copy();
}

void NSURLCredentialStorage::setCredential(const std::shared_ptr<NSURLCredential>& credential,
                                           const std::shared_ptr<NSURLProtectionSpace>& space) {
    // A credential with persistence None is meant for a single use and is ignored here without an
    // error.
    if (!credential || !space || credential->persistence() == NSURLCredentialPersistence::None) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = entryFor(space, true);
    for (auto& existing : entry->credentials)
        if (isEqualObjects(existing->user(), credential->user())) {
            // This must come before the assignment below: existing refers to the slot in the list,
            // so afterwards the old pointer would be gone. Updating the default as well keeps it
            // from offering the old password once the user has a new one.
            if (entry->defaultCredential == existing) entry->defaultCredential = credential;
            existing = credential;
            return;
        }
    entry->credentials.push_back(credential);
}

void NSURLCredentialStorage::removeCredential(const std::shared_ptr<NSURLCredential>& credential,
                                              const std::shared_ptr<NSURLProtectionSpace>& space) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = space ? entryFor(space, false) : nullptr;
    if (!entry || !credential) return;
    // Matches by full equality, so a credential with the right user but another password removes
    // nothing.
    std::erase_if(entry->credentials, [&](const auto& existing) { return existing->isEqual(credential); });
    // The default is a pointer of its own beside the list; unless it is cleared too, the removed
    // credential would still be offered.
    if (entry->defaultCredential && entry->defaultCredential->isEqual(credential)) entry->defaultCredential.reset();
}

std::shared_ptr<NSURLCredential> NSURLCredentialStorage::defaultCredentialForProtectionSpace(
    const std::shared_ptr<NSURLProtectionSpace>& space) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = space ? entryFor(space, false) : nullptr;
    // Nil for an unknown space and also for one whose credentials were stored without choosing a
    // default; setCredential does not pick one.
    return entry ? entry->defaultCredential : nullptr;
}

void NSURLCredentialStorage::setDefaultCredential(const std::shared_ptr<NSURLCredential>& credential,
                                                  const std::shared_ptr<NSURLProtectionSpace>& space) {
    if (!credential || !space || credential->persistence() == NSURLCredentialPersistence::None) return;
    // Stores the credential first, so that the default is also listed for its user. This must run
    // before the lock below is taken: setCredential locks the same mutex, which is not recursive,
    // and would block forever.
    setCredential(credential, space);
    std::lock_guard<std::mutex> lock(mutex_);
    // Asking for creation guarantees a valid pointer, so it can be used without a null test.
    entryFor(space, true)->defaultCredential = credential;
}

// Takes its arguments by value and moves them into the members, so the caller's own pointers stay
// as they were. Nothing is checked for null, and the failure count is stored as given rather than
// counted here.
NSURLAuthenticationChallenge::NSURLAuthenticationChallenge(std::shared_ptr<NSURLProtectionSpace> space,
                                                           std::shared_ptr<NSURLCredential> proposedCredential,
                                                           long previousFailureCount,
                                                           std::shared_ptr<NSURLResponse> failureResponse,
                                                           std::shared_ptr<NSError> error,
                                                           std::shared_ptr<NSURLAuthenticationChallengeSender> sender)
    : space_(std::move(space)),
      proposedCredential_(std::move(proposedCredential)),
      previousFailureCount_(previousFailureCount),
      failureResponse_(std::move(failureResponse)),
      error_(std::move(error)),
      sender_(std::move(sender)) {}

// The process's credentials by protection space (in memory).
#pragma once

#include <mutex>
#include <vector>

#include "Foundation/NSObject.h"

class NSDictionary;
class NSURLCredential;
class NSURLProtectionSpace;

class NSURLCredentialStorage : public NSObject {
public:
    static std::shared_ptr<NSURLCredentialStorage> sharedCredentialStorage();

    // The credentials of a space by user name (NSString → NSURLCredential); nil when none.
    std::shared_ptr<NSDictionary> credentialsForProtectionSpace(const std::shared_ptr<NSURLProtectionSpace>& space);
    // Stores a credential (replacing one of the same user); credentials with
    // persistence None are not stored.
    void setCredential(const std::shared_ptr<NSURLCredential>& credential,
                       const std::shared_ptr<NSURLProtectionSpace>& space);
    void removeCredential(const std::shared_ptr<NSURLCredential>& credential,
                          const std::shared_ptr<NSURLProtectionSpace>& space);
    std::shared_ptr<NSURLCredential> defaultCredentialForProtectionSpace(
        const std::shared_ptr<NSURLProtectionSpace>& space);
    // Stores the credential and makes it the space's default.
    void setDefaultCredential(const std::shared_ptr<NSURLCredential>& credential,
                              const std::shared_ptr<NSURLProtectionSpace>& space);

    std::string className() const override { return "NSURLCredentialStorage"; }

private:
    struct Entry {
        std::shared_ptr<NSURLProtectionSpace> space;
        std::vector<std::shared_ptr<NSURLCredential>> credentials;
        std::shared_ptr<NSURLCredential> defaultCredential;
    };
    Entry* entryFor(const std::shared_ptr<NSURLProtectionSpace>& space, bool create);
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The browsing back-ends behind CFNetServiceBrowser: avahi-daemon and the test network.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CFNetwork/CFNetServices.h"

namespace CFNetworkInternal {

// Called from any thread with a found or removed domain (NSString) or service.
using BrowseReporter = std::function<void(CFOptionFlags flags, const id& item)>;
// Stops a running search; no report follows once it has returned.
using BrowseStopper = std::function<void()>;

class BrowseBackend {
public:
    virtual ~BrowseBackend() = default;
    // Empty domain: browsable domains. Otherwise the services of `type` in `domain`.
    virtual bool search(const std::string& domain, const std::string& type, BrowseReporter reporter,
                        BrowseStopper* stopper, CFStreamError* error) = 0;
};

// The avahi-daemon back-end (one client on its own threaded poll, made on first use).
BrowseBackend& avahiBackend();

}  // namespace CFNetworkInternal

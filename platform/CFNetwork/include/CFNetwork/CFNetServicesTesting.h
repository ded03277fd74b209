// The test network for DNS service discovery: while an instance exists, every
// browser search browses it instead of avahi-daemon. Tests publish domains and
// services (with TXT records and resolutions) and withdraw them; the browsers
// that search a matching domain and type report them on their run loops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFNetwork/CFNetServices.h"

class CFNetServiceTestNetwork {
public:
    // Installs the network; only one may exist at a time (a second raises
    // NSInternalInconsistencyException).
    CFNetServiceTestNetwork();
    ~CFNetServiceTestNetwork();
    CFNetServiceTestNetwork(const CFNetServiceTestNetwork&) = delete;
    CFNetServiceTestNetwork& operator=(const CFNetServiceTestNetwork&) = delete;

    // A browsable domain ("local." is there from the start).
    void addDomain(const std::string& domain);
    void removeDomain(const std::string& domain);
    // Publishes a service; a service of the same name, type and domain is replaced.
    CFNetServiceRef publish(const std::string& name, const std::string& type, const std::string& domain,
                            std::vector<uint8_t> txtRecord, std::vector<std::string> addresses, uint16_t port);
    void withdraw(const std::string& name, const std::string& type, const std::string& domain);
    // Searches running now (domain searches and service searches).
    std::size_t activeSearches() const;
    // Service searches started so far, for "type in domain" ("_x._tcp in local.").
    std::vector<std::string> serviceSearchesStarted() const;

    // Builds TXT wire data from entries ("key=value", or "key" alone).
    static std::vector<uint8_t> txtRecord(const std::vector<std::string>& entries);

    struct State;

private:
    std::shared_ptr<State> state_;
};

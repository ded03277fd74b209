// DNS service discovery: browsing for browsable domains and for the services
// of a type in a domain, and the found services with their TXT records and
// resolutions.
//
// A browser reports on the run loop it is scheduled on (one run loop, in the
// modes given): a domain or a service found, or (kCFNetServiceFlagRemove)
// removed, with kCFNetServiceFlagMoreComing when more reports follow at once.
// A found service comes resolved: its addresses and port and its TXT record are
// there when the browser reports it.
//
// The browsing back-end is avahi-daemon, reached through Avahi's client library
// over the system D-Bus (its own thread; every report hops to the browser's run
// loop). Without a reachable daemon a search does not start and says why. While
// a CFNetServiceTestNetwork (CFNetServicesTesting.h) exists, searches browse
// that network instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CFNetwork/CFStream.h"
#include "Foundation/NSObject.h"

class NSDictionary;
class NSRunLoop;

inline constexpr CFOptionFlags kCFNetServiceFlagMoreComing = 1;
inline constexpr CFOptionFlags kCFNetServiceFlagIsDomain = 2;
inline constexpr CFOptionFlags kCFNetServiceFlagIsDefault = 4;
inline constexpr CFOptionFlags kCFNetServiceFlagRemove = 8;

// A search that could not start: no daemon (the Avahi error code), or a browser
// that is not scheduled or already searching (-72003).
inline constexpr int32_t kCFNetServicesErrorInProgress = -72003;
inline constexpr int32_t kCFNetServicesErrorNotFound = -72002;

// A service as found: its name, type ("_x._tcp") and domain ("local."), its TXT
// record in wire form and its resolution (numeric addresses and a port).
class CFNetService : public NSObject {
public:
    CFNetService(std::string name, std::string type, std::string domain, std::vector<uint8_t> txtRecord,
                 std::vector<std::string> addresses, uint16_t port);
    std::string className() const override { return "CFNetService"; }
    std::shared_ptr<NSString> description() const override;

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }
    const std::vector<uint8_t>& txtRecord() const { return txtRecord_; }
    const std::vector<std::string>& addresses() const { return addresses_; }
    uint16_t port() const { return port_; }
    bool isCancelled() const;
    void cancel();

private:
    const std::string name_, type_, domain_;
    const std::vector<uint8_t> txtRecord_;
    const std::vector<std::string> addresses_;
    const uint16_t port_;
    std::atomic<bool> cancelled_{false};
};
using CFNetServiceRef = std::shared_ptr<CFNetService>;

std::string CFNetServiceGetName(const CFNetServiceRef& service);
std::string CFNetServiceGetType(const CFNetServiceRef& service);
std::string CFNetServiceGetDomain(const CFNetServiceRef& service);
// The TXT record in wire form (length-prefixed "key=value" strings).
std::vector<uint8_t> CFNetServiceGetTXTData(const CFNetServiceRef& service);
// The TXT record as keys (NSString) to values (NSData; an entry without "="
// gives an empty value; the first of repeated keys counts). An empty record
// gives an empty dictionary; a malformed one (a length past the end, an empty
// key, a key that is not UTF-8) gives nil.
std::shared_ptr<NSDictionary> CFNetServiceCreateDictionaryWithTXTData(const std::vector<uint8_t>& txtRecord);
// Marks the service as no longer wanted: a stream to it that has not connected
// yet fails.
void CFNetServiceCancel(const CFNetServiceRef& service);

class CFNetServiceBrowser;
using CFNetServiceBrowserRef = std::shared_ptr<CFNetServiceBrowser>;
// domainOrService is an NSString (a domain, with kCFNetServiceFlagIsDomain) or a CFNetService.
using CFNetServiceBrowserClientCallBack =
    std::function<void(const CFNetServiceBrowserRef& browser, CFOptionFlags flags, const id& domainOrService,
                       const CFStreamError* error, void* info)>;

struct CFNetServiceSearch;
class CFNetServiceBrowser : public NSObject {
public:
    explicit CFNetServiceBrowser(std::shared_ptr<CFNetServiceSearch> search);
    ~CFNetServiceBrowser() override;
    std::string className() const override { return "CFNetServiceBrowser"; }
    const std::shared_ptr<CFNetServiceSearch>& search() const { return search_; }

private:
    std::shared_ptr<CFNetServiceSearch> search_;
};

[[nodiscard]] CFNetServiceBrowserRef CFNetServiceBrowserCreate(CFNetServiceBrowserClientCallBack callback, void* info);
void CFNetServiceBrowserScheduleWithRunLoop(const CFNetServiceBrowserRef& browser,
                                            const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
void CFNetServiceBrowserUnscheduleFromRunLoop(const CFNetServiceBrowserRef& browser,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
// Starts a search (the browser must be scheduled and idle); false and the error when it cannot start.
bool CFNetServiceBrowserSearchForDomains(const CFNetServiceBrowserRef& browser, bool registrationDomains,
                                         CFStreamError* error);
bool CFNetServiceBrowserSearchForServices(const CFNetServiceBrowserRef& browser, const std::string& domain,
                                          const std::string& serviceType, CFStreamError* error);
// Stops the search: no report reaches the callback afterwards.
void CFNetServiceBrowserStopSearch(const CFNetServiceBrowserRef& browser, CFStreamError* error);
// Stops the search and drops the callback for good.
void CFNetServiceBrowserInvalidate(const CFNetServiceBrowserRef& browser);

// Browsing through avahi-daemon: one Avahi client on an AvahiThreadedPoll,
// made when the first search starts (and tried again at the next search while
// no daemon answers). Avahi calls back on its own thread with the poll lock
// held; every report leaves through the search's reporter, which hops to the
// browser's run loop. A found service is resolved before it is reported, so
// that it carries its addresses, port and TXT record.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <mutex>
#include <set>

#include "Foundation/NSString.h"
#include "NetServiceBackends.h"

namespace CFNetworkInternal {
namespace {

struct AvahiSearch;

// Poll and client are stored together once both work, and then stay; a failed attempt leaves both
// null.
struct AvahiState {
    std::mutex mutex;  // guards making the client
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
};

// Lives until stopped; touched only on Avahi's thread or under the poll lock.
struct AvahiSearch {
    BrowseReporter reporter;
    // One of the two browsers is set, depending on whether the search is for domains or for
    // services. The stopper frees whichever is not null.
    AvahiDomainBrowser* domainBrowser = nullptr;
    AvahiServiceBrowser* serviceBrowser = nullptr;
    // Resolvers still waiting for an answer. A resolver that answers is taken out by resolved, so
    // the stopper frees just those left over.
    std::set<AvahiServiceResolver*> resolvers;
};

std::vector<uint8_t> txtWireForm(AvahiStringList* list) {
    // The first call, without a buffer, gives the size needed; the second fills it. The result is
    // the length-prefixed form that CFNetServiceCreateDictionaryWithTXTData takes apart.
    std::vector<uint8_t> out(avahi_string_list_serialize(list, nullptr, 0));
    if (!out.empty()) avahi_string_list_serialize(list, out.data(), out.size());
    return out;
}

// Takes one answer per resolver: a found service is reported with the single address that came
// with it, a failure ends without a report. The resolver is freed either way, so a service
// announced on two interfaces can be reported twice, through two resolvers.
void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
              const char* type, const char* domain, const char*, const AvahiAddress* address, uint16_t port,
              AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* search = static_cast<AvahiSearch*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        search->reporter(0, std::make_shared<CFNetService>(name, type, domain, txtWireForm(txt),
                                                           std::vector<std::string>{text}, port));
    }
    // The entry goes before the resolver does: a pointer left in the set would be freed a second
    // time by the stopper.
    search->resolvers.erase(resolver);
    avahi_service_resolver_free(resolver);
}

void serviceEvent(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                  const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* search = static_cast<AvahiSearch*>(userdata);
    if (event == AVAHI_BROWSER_NEW) {
        // The resolver asks on the interface and protocol the service was seen on, while the
        // address it brings may be of either family.
        AvahiServiceResolver* resolver =
            avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type,
                                       domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), resolved, search);
        if (resolver) search->resolvers.insert(resolver);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        // A removal is reported without resolving and carries names only, so a receiver has to
        // match it by name, type and domain, not by object or address.
        search->reporter(
            kCFNetServiceFlagRemove,
            std::make_shared<CFNetService>(name, type, domain, std::vector<uint8_t>(), std::vector<std::string>(), 0));
    }
}

void domainEvent(AvahiDomainBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* domain,
                 AvahiLookupResultFlags, void* userdata) {
    auto* search = static_cast<AvahiSearch*>(userdata);
    std::string text = domain ? domain : "";
    // "local" is reported as "local."; search takes that dot off again when the name comes back as
    // a domain to search.
    if (!text.empty() && text.back() != '.') text += '.';
    if (event == AVAHI_BROWSER_NEW)
        search->reporter(kCFNetServiceFlagIsDomain, NSString::stringWithText(text));
    else if (event == AVAHI_BROWSER_REMOVE)
        search->reporter(kCFNetServiceFlagIsDomain | kCFNetServiceFlagRemove, NSString::stringWithText(text));
}

void clientEvent(AvahiClient*, AvahiClientState, void*) {}

class AvahiBackend : public BrowseBackend {
public:
    bool search(const std::string& domain, const std::string& type, BrowseReporter reporter, BrowseStopper* stopper,
                CFStreamError* error) override {
        std::lock_guard lock(state_.mutex);
        if (!state_.client) {
            int code = 0;
            AvahiThreadedPoll* poll = avahi_threaded_poll_new();
            AvahiClient* client =
                poll ? avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), clientEvent, nullptr, &code)
                     : nullptr;
            if (!client || avahi_threaded_poll_start(poll) < 0) {
                if (client) avahi_client_free(client);
                if (poll) avahi_threaded_poll_free(poll);
                // The code is still 0 when the poll could not be made or its thread not started;
                // the general failure code then keeps the error from reading as none.
                if (error) *error = CFStreamError{kCFStreamErrorDomainNetServices, code ? code : AVAHI_ERR_FAILURE};
                return false;
            }
            state_.poll = poll;
            state_.client = client;
        }
        // Dots ending the names are Avahi's business.
        std::string avahiDomain = domain;
        if (!avahiDomain.empty() && avahiDomain.back() == '.') avahiDomain.pop_back();
        auto* search = new AvahiSearch{std::move(reporter), nullptr, nullptr, {}};
        // Holding the poll lock keeps Avahi's thread from calling back with this search before its
        // browser pointer is stored.
        avahi_threaded_poll_lock(state_.poll);
        if (domain.empty())
            search->domainBrowser =
                avahi_domain_browser_new(state_.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, nullptr,
                                         AVAHI_DOMAIN_BROWSER_BROWSE, AvahiLookupFlags(0), domainEvent, search);
        else
            search->serviceBrowser =
                avahi_service_browser_new(state_.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                          avahiDomain.c_str(), AvahiLookupFlags(0), serviceEvent, search);
        const bool started = search->domainBrowser || search->serviceBrowser;
        // Read before the lock is released, since later work on the shared client may change its
        // last error.
        const int code = started ? 0 : avahi_client_errno(state_.client);
        avahi_threaded_poll_unlock(state_.poll);
        if (!started) {
            delete search;
            if (error) *error = CFStreamError{kCFStreamErrorDomainNetServices, code};
            return false;
        }
        AvahiThreadedPoll* poll = state_.poll;
        *stopper = [poll, search] {
            // With the lock held no Avahi callback is running, and the freed browsers and
            // resolvers make no more, so the search can be deleted afterwards. It deletes what it
            // captured, so it must run once, and not on Avahi's own thread, where taking this lock
            // is not allowed.
            avahi_threaded_poll_lock(poll);
            if (search->domainBrowser) avahi_domain_browser_free(search->domainBrowser);
            if (search->serviceBrowser) avahi_service_browser_free(search->serviceBrowser);
            for (auto* resolver : search->resolvers) avahi_service_resolver_free(resolver);
            avahi_threaded_poll_unlock(poll);
            delete search;
        };
        return true;
    }

private:
    AvahiState state_;
};

}  // namespace

BrowseBackend& avahiBackend() {
    // Allocated and not destroyed at exit, so a stopper that runs late still finds its poll.
    static AvahiBackend* backend = new AvahiBackend;
    return *backend;
}

}  // namespace CFNetworkInternal

/*
 * Runs a browser's searches for domains or services and carries what a back-end finds to the
 * client's callback on the browser's run loop. A browser has to be scheduled before a search
 * starts; the search then goes to the test network if one exists, otherwise to Avahi. Back-ends
 * report from whatever thread they like, through a reporter tied to one search number, and
 * stopping moves that number on so that late reports fall away. The search's mutex guards its
 * state and is released before client code is called. The same code also decodes TXT records and
 * implements the in-memory test network.
 */
#include "CFNetwork/CFNetServices.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "CFNetwork/CFNetServicesTesting.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "NetServiceBackends.h"

using CFNetworkInternal::BrowseBackend;
using CFNetworkInternal::BrowseReporter;
using CFNetworkInternal::BrowseStopper;

CFNetService::CFNetService(std::string name, std::string type, std::string domain, std::vector<uint8_t> txtRecord,
                           std::vector<std::string> addresses, uint16_t port)
    : name_(std::move(name)),
      type_(std::move(type)),
      domain_(std::move(domain)),
      txtRecord_(std::move(txtRecord)),
      addresses_(std::move(addresses)),
      port_(port) {}

std::shared_ptr<NSString> CFNetService::description() const {
    // No dot is put between type and domain, as a type is expected to bring its own: "Printer",
    // "_http._tcp." and "local." give "<CFNetService Printer._http._tcp.local.>".
    return NSString::stringWithText("<CFNetService " + name_ + "." + type_ + domain_ + ">");
}

bool CFNetService::isCancelled() const { return cancelled_.load(); }

// Sets a flag and nothing more. A socket stream looks at it when it opens and fails the open if it
// is set; a connection already under way is not touched.
void CFNetService::cancel() { cancelled_.store(true); }

std::string CFNetServiceGetName(const CFNetServiceRef& service) { return service ? service->name() : std::string(); }
std::string CFNetServiceGetType(const CFNetServiceRef& service) { return service ? service->type() : std::string(); }
std::string CFNetServiceGetDomain(const CFNetServiceRef& service) {
    return service ? service->domain() : std::string();
}
std::vector<uint8_t> CFNetServiceGetTXTData(const CFNetServiceRef& service) {
    return service ? service->txtRecord() : std::vector<uint8_t>();
}
void CFNetServiceCancel(const CFNetServiceRef& service) {
    if (service) service->cancel();
}

// Decodes a sequence of strings, each led by a length byte, into keys and data values. The bytes 3
// 'a' '=' '1' 1 'b' give "a" with the data "1" and "b" with empty data. An empty record gives an
// empty dictionary; a malformed one gives null, with nothing kept of the entries before the fault.
std::shared_ptr<NSDictionary> CFNetServiceCreateDictionaryWithTXTData(const std::vector<uint8_t>& txtRecord) {
    auto result = NSMutableDictionary::dictionary();
    std::size_t at = 0;
    while (at < txtRecord.size()) {
        const std::size_t length = txtRecord[at++];
        // Checked before the bytes are touched: in a record of 4 bytes that starts with the length
        // 5, 1 + 5 is past the end and the whole record is refused.
        if (at + length > txtRecord.size()) return nullptr;
        const std::string entry(reinterpret_cast<const char*>(txtRecord.data() + at), length);
        at += length;
        if (length == 0) continue;  // an empty string is allowed and carries nothing
        const std::size_t equals = entry.find('=');
        // The first '=' splits the entry, so "a=1=2" has the value "1=2". Without one, the whole
        // entry is the key, since substr then runs to the end.
        const std::string keyText = entry.substr(0, equals);
        if (keyText.empty()) return nullptr;
        auto key = NSString::stringWithUTF8Bytes(keyText.data(), keyText.size());
        if (!key) return nullptr;
        // The first entry for a key wins; later ones with the same key are skipped without making
        // the record invalid.
        if (result->objectForKey(id(key))) continue;
        const std::string value = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
        result->setObjectForKey(NSData::dataWithBytes(value.data(), value.size()), id(key));
    }
    return result;
}

// A browser's search: what the back-end reports to, from any thread.
struct CFNetServiceSearch : std::enable_shared_from_this<CFNetServiceSearch> {
    std::mutex mutex;
    std::shared_ptr<NSRunLoop> runLoop;
    std::set<std::string> modes;
    CFNetServiceBrowserClientCallBack callback;
    void* info = nullptr;
    // Weak, because the browser owns this search; a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<CFNetServiceBrowser> browser;
    // Goes up at each start and each stop, so a number names one run of the search: the first
    // start gives 1, its stop 2, the next start 3. A report made for 1 matches neither afterwards.
    unsigned searchNumber = 0;
    bool searching = false;
    BrowseStopper stopper;

    // Makes the function a back-end reports to. It checks the search number twice: on the
    // reporting thread, to spare the run loop a useless block, and again in the block, because the
    // search may have been stopped or restarted while the block waited. It holds the search
    // weakly, so a back-end that keeps its reporter does not keep the search alive.
    BrowseReporter reporterFor(unsigned number) {
        std::weak_ptr<CFNetServiceSearch> weak = shared_from_this();
        return [weak, number](CFOptionFlags flags, const id& item) {
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<NSRunLoop> loop;
            std::vector<std::string> inModes;
            {
                std::lock_guard lock(self->mutex);
                if (!self->searching || self->searchNumber != number || !self->runLoop) return;
                loop = self->runLoop;
                // The modes are copied at the time of the report; a mode added later applies to
                // later reports.
                inModes.assign(self->modes.begin(), self->modes.end());
            }
            loop->performBlock(inModes, [weak, number, flags, item] {
                auto search = weak.lock();
                if (!search) return;
                CFNetServiceBrowserClientCallBack call;
                void* info;
                CFNetServiceBrowserRef browser;
                {
                    std::lock_guard lock(search->mutex);
                    if (!search->searching || search->searchNumber != number) return;
                    call = search->callback;
                    info = search->info;
                    browser = search->browser.lock();
                }
                // Called without the mutex, so the callback may stop this search or start another.
                // The strong browser pointer keeps the browser alive until the callback returns.
                if (call && browser) call(browser, flags, item, nullptr, info);
            });
        };
    }

    // Ends the current search, if there is one; calling it again does no harm beyond moving the
    // number on. Blocks already queued on the run loop find a different number and do nothing.
    void stop() {
        BrowseStopper stopNow;
        {
            std::lock_guard lock(mutex);
            searching = false;
            ++searchNumber;
            stopNow = std::move(stopper);
            stopper = nullptr;
        }
        // Run after the mutex is released: Avahi's stopper waits for the poll lock, and the thread
        // holding that lock may be in a reporter, waiting for this mutex.
        if (stopNow) stopNow();
    }
};

CFNetServiceBrowser::CFNetServiceBrowser(std::shared_ptr<CFNetServiceSearch> search) : search_(std::move(search)) {}
CFNetServiceBrowser::~CFNetServiceBrowser() { search_->stop(); }

// ---- The test network ----

struct CFNetServiceTestNetwork::State {
    // One running search. A search for domains is stored with both strings empty, which is why
    // domain changes ask for reportersFor("", "").
    struct Search {
        std::string domain, type;
        BrowseReporter reporter;
    };
    mutable std::mutex mutex;
    std::set<std::string> domains{"local."};
    std::map<std::string, CFNetServiceRef> services;
    std::map<unsigned, Search> searches;
    // A log of the service searches, such as "_http._tcp. in local."; searches for domains are not
    // entered, and stopping a search leaves its entry.
    std::vector<std::string> started;
    unsigned nextSearch = 1;

    static std::string keyOf(const std::string& name, const std::string& type, const std::string& domain) {
        // The line breaks keep the parts apart; plain joining would give name "a" with type "bc"
        // the same key as name "ab" with type "c".
        return name + '\n' + type + '\n' + domain;
    }
    // The caller must hold the mutex. It gets copies, so that it can call them after letting the
    // mutex go.
    std::vector<BrowseReporter> reportersFor(const std::string& domain, const std::string& type) const {
        std::vector<BrowseReporter> out;
        for (const auto& [number, search] : searches)
            if (search.domain == domain && search.type == type) out.push_back(search.reporter);
        return out;
    }
};

namespace {

std::mutex gTestNetworkMutex;
std::shared_ptr<CFNetServiceTestNetwork::State> gTestNetwork;

class TestNetworkBackend : public BrowseBackend {
public:
    explicit TestNetworkBackend(std::shared_ptr<CFNetServiceTestNetwork::State> state) : state_(std::move(state)) {}

    bool search(const std::string& domain, const std::string& type, BrowseReporter reporter, BrowseStopper* stopper,
                CFStreamError*) override {
        // The items already there are collected under the same lock that registers the search. A
        // service published meanwhile is thus either in this list or reported by publish, not lost
        // and not reported twice.
        std::vector<id> present;
        unsigned number;
        {
            std::lock_guard lock(state_->mutex);
            number = state_->nextSearch++;
            state_->searches[number] = {domain, type, reporter};
            if (domain.empty()) {
                for (const auto& d : state_->domains) present.push_back(NSString::stringWithText(d));
            } else {
                state_->started.push_back(type + " in " + domain);
                for (const auto& [key, service] : state_->services)
                    if (service->domain() == domain && service->type() == type) present.push_back(service);
            }
        }
        const CFOptionFlags domainFlag = domain.empty() ? kCFNetServiceFlagIsDomain : 0;
        // Every item but the last says that more are coming: three services get the flag, the
        // flag, and none. Without items nothing is reported.
        for (std::size_t i = 0; i < present.size(); ++i)
            reporter(domainFlag | (i + 1 < present.size() ? kCFNetServiceFlagMoreComing : 0), present[i]);
        // The stopper holds the state weakly and by number, not through this back-end, which is a
        // local object of startSearch and gone when the stopper runs.
        std::weak_ptr<CFNetServiceTestNetwork::State> weak = state_;
        *stopper = [weak, number] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->searches.erase(number);
            }
        };
        return true;
    }

private:
    std::shared_ptr<CFNetServiceTestNetwork::State> state_;
};

}  // namespace

CFNetServiceTestNetwork::CFNetServiceTestNetwork() : state_(std::make_shared<State>()) {
    std::lock_guard lock(gTestNetworkMutex);
    // Raised before the global is set, so the network that exists already stays registered.
    if (gTestNetwork) NSException::raise(NSInternalInconsistencyException, "a test network exists already");
    gTestNetwork = state_;
}

CFNetServiceTestNetwork::~CFNetServiceTestNetwork() {
    std::lock_guard lock(gTestNetworkMutex);
    gTestNetwork = nullptr;
}

void CFNetServiceTestNetwork::addDomain(const std::string& domain) {
    std::vector<BrowseReporter> reporters;
    {
        std::lock_guard lock(state_->mutex);
        // A domain already present is not reported again.
        if (!state_->domains.insert(domain).second) return;
        reporters = state_->reportersFor("", "");
    }
    for (auto& r : reporters) r(kCFNetServiceFlagIsDomain, NSString::stringWithText(domain));
}

void CFNetServiceTestNetwork::removeDomain(const std::string& domain) {
    std::vector<BrowseReporter> reporters;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->domains.erase(domain)) return;
        reporters = state_->reportersFor("", "");
    }
    for (auto& r : reporters) r(kCFNetServiceFlagIsDomain | kCFNetServiceFlagRemove, NSString::stringWithText(domain));
}

CFNetServiceRef CFNetServiceTestNetwork::publish(const std::string& name, const std::string& type,
                                                 const std::string& domain, std::vector<uint8_t> txtRecord,
                                                 std::vector<std::string> addresses, uint16_t port) {
    auto service = std::make_shared<CFNetService>(name, type, domain, std::move(txtRecord), std::move(addresses), port);
    std::vector<BrowseReporter> reporters;
    {
        std::lock_guard lock(state_->mutex);
        // Publishing the same name, type and domain again replaces the stored service and reports
        // the new one, without a removal for the old one.
        state_->services[State::keyOf(name, type, domain)] = service;
        reporters = state_->reportersFor(domain, type);
    }
    for (auto& r : reporters) r(0, service);
    return service;
}

void CFNetServiceTestNetwork::withdraw(const std::string& name, const std::string& type, const std::string& domain) {
    CFNetServiceRef service;
    std::vector<BrowseReporter> reporters;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->services.find(State::keyOf(name, type, domain));
        if (it == state_->services.end()) return;
        // The removal carries the very object that was published, with its addresses and TXT
        // record; it is held here because the map entry is erased before the reports go out.
        service = it->second;
        state_->services.erase(it);
        reporters = state_->reportersFor(domain, type);
    }
    for (auto& r : reporters) r(kCFNetServiceFlagRemove, service);
}

std::size_t CFNetServiceTestNetwork::activeSearches() const {
    std::lock_guard lock(state_->mutex);
    return state_->searches.size();
}

std::vector<std::string> CFNetServiceTestNetwork::serviceSearchesStarted() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

// Builds the form the TXT decoder reads: "a=1" becomes 3 'a' '=' '1'. One byte holds the length,
// so an entry of 300 bytes is cut to its first 255.
std::vector<uint8_t> CFNetServiceTestNetwork::txtRecord(const std::vector<std::string>& entries) {
    std::vector<uint8_t> out;
    for (const auto& e : entries) {
        out.push_back(static_cast<uint8_t>(std::min<std::size_t>(e.size(), 255)));
        out.insert(out.end(), e.begin(), e.begin() + static_cast<long>(std::min<std::size_t>(e.size(), 255)));
    }
    return out;
}

// ---- Browsers ----

namespace {

// Starts a search with the back-end in charge now. An empty domain and type ask for domains. The
// browser must be scheduled, have a callback and have no search running; otherwise the start is
// refused, with the in-progress error for all three cases.
bool startSearch(const CFNetServiceBrowserRef& browser, const std::string& domain, const std::string& type,
                 CFStreamError* error) {
    if (!browser) return false;
    auto& search = *browser->search();
    unsigned number;
    {
        std::lock_guard lock(search.mutex);
        if (search.searching || !search.runLoop || !search.callback) {
            if (error) *error = CFStreamError{kCFStreamErrorDomainNetServices, kCFNetServicesErrorInProgress};
            return false;
        }
        // Set before the back-end starts, because the test network reports from inside search()
        // and the reporter drops what arrives while no search is on. The mutex is released for
        // that call for the same reason: the reporter takes it.
        search.searching = true;
        number = ++search.searchNumber;
    }
    std::shared_ptr<CFNetServiceTestNetwork::State> network;
    {
        std::lock_guard lock(gTestNetworkMutex);
        network = gTestNetwork;
    }
    TestNetworkBackend testBackend(network);
    BrowseBackend& backend = network ? static_cast<BrowseBackend&>(testBackend) : CFNetworkInternal::avahiBackend();
    BrowseStopper stopper;
    CFStreamError failure;
    const bool started = backend.search(domain, type, search.reporterFor(number), &stopper, &failure);
    std::lock_guard lock(search.mutex);
    // A number that moved on means the search was stopped while the back-end was still starting,
    // before there was a stopper to call. The searching flag is reset only if the number is still
    // ours; otherwise it may already belong to a newer search.
    if (!started || search.searchNumber != number) {
        if (search.searchNumber == number) search.searching = false;
        if (error) *error = failure;
        if (stopper) stopper();
        return false;
    }
    search.stopper = std::move(stopper);
    return true;
}

}  // namespace

CFNetServiceBrowserRef CFNetServiceBrowserCreate(CFNetServiceBrowserClientCallBack callback, void* info) {
    if (!callback) return nullptr;
    auto search = std::make_shared<CFNetServiceSearch>();
    search->callback = std::move(callback);
    search->info = info;
    auto browser = std::make_shared<CFNetServiceBrowser>(search);
    search->browser = browser;
    return browser;
}

void CFNetServiceBrowserScheduleWithRunLoop(const CFNetServiceBrowserRef& browser,
                                            const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    if (!browser || !runLoop) return;
    auto& search = *browser->search();
    std::lock_guard lock(search.mutex);
    // A browser stays with one run loop: a different one is ignored until the last mode has been
    // unscheduled.
    if (search.runLoop && search.runLoop != runLoop) return;
    search.runLoop = runLoop;
    search.modes.insert(mode);
}

void CFNetServiceBrowserUnscheduleFromRunLoop(const CFNetServiceBrowserRef& browser,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    if (!browser) return;
    auto& search = *browser->search();
    std::lock_guard lock(search.mutex);
    if (search.runLoop != runLoop) return;
    search.modes.erase(mode);
    // Without a run loop, reports are dropped and a new search is refused, but a running back-end
    // search goes on until it is stopped.
    if (search.modes.empty()) search.runLoop = nullptr;
}

bool CFNetServiceBrowserSearchForDomains(const CFNetServiceBrowserRef& browser, bool, CFStreamError* error) {
    return startSearch(browser, "", "", error);
}

bool CFNetServiceBrowserSearchForServices(const CFNetServiceBrowserRef& browser, const std::string& domain,
                                          const std::string& serviceType, CFStreamError* error) {
    // An empty domain has to be refused here, since startSearch and the back-ends would take it
    // for a search for domains.
    if (domain.empty() || serviceType.empty()) {
        if (error) *error = CFStreamError{kCFStreamErrorDomainNetServices, kCFNetServicesErrorNotFound};
        return false;
    }
    return startSearch(browser, domain, serviceType, error);
}

void CFNetServiceBrowserStopSearch(const CFNetServiceBrowserRef& browser, CFStreamError* error) {
    if (error) *error = CFStreamError{};
    if (browser) browser->search()->stop();
}

void CFNetServiceBrowserInvalidate(const CFNetServiceBrowserRef& browser) {
    if (!browser) return;
    browser->search()->stop();
    std::lock_guard lock(browser->search()->mutex);
    // Nothing sets the callback again, so later searches on this browser are refused. The lock is
    // taken after stop(), which takes and releases it itself.
    browser->search()->callback = nullptr;
}

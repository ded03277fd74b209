/*
 * Starts the demo servers one after another, notes the ports that differ from the preferred ones
 * and connects request logs and the mail outbox. Each server goes through startPreferring(), which
 * retries its construction with free ports until one attempt succeeds. Logs are attached once a
 * server exists, because its observer needs the base URL it really has. environment() then reads
 * the addresses back from the running servers, and stop() ends them while the objects stay in
 * place.
 */
#include "DemoServers/DemoServerSet.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "DemoServers/RequestLogFile.h"
#include "TestPKI/TestPKI.h"

namespace {

// The port a server prefers: its default port's place after the apps API's, counted from the first port.
int preferredPort(int firstPort, int defaultPort) {
    // With first port 9000, a service whose default port is four above the apps API's prefers
    // 9004. A first port of 0 stays 0 for each server, which asks for a free port.
    return firstPort == 0 ? 0 : firstPort + defaultPort - DemoBackend::kDefaultPort;
}

// Makes a server with `make(ports)` on its preferred ports or, where one cannot
// be had, on free ones (0): first with every preferred port, then with one
// free port, and so on. The last failure is raised when no choice works, so a
// failure that is not about a port (a missing PKI) still comes through.
template <class Make>
auto startPreferring(const std::vector<int>& preferred, Make make) -> decltype(make(preferred)) {
    std::vector<unsigned> choices;  // bit i: port i is free instead of preferred
    for (unsigned choice = 0; choice < (1u << preferred.size()); ++choice) {
        bool changes = true;
        // Freeing a port that is already 0 would only repeat another choice, so such choices are
        // left out. With both ports 0 a single attempt remains; choice 0 always stays, so make()
        // is called at least once.
        for (std::size_t i = 0; i < preferred.size(); ++i)
            if ((choice >> i & 1u) && preferred[i] == 0) changes = false;
        if (changes) choices.push_back(choice);
    }
    // Fewest freed ports first. Two ports already come in the order 0, 1, 2, 3, but with three,
    // choice 3 (two freed) would precede choice 4 (one freed). If only the second of two ports is
    // taken, choices 0 and 1 fail and choice 2 keeps the first port as preferred.
    std::stable_sort(choices.begin(), choices.end(),
                     [](unsigned a, unsigned b) { return std::popcount(a) < std::popcount(b); });
    std::runtime_error failure("no port to listen on");
    for (unsigned choice : choices) {
        std::vector<int> ports = preferred;
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (choice >> i & 1u) ports[i] = 0;
        try {
            // Any std::runtime_error leads to the next choice, whatever its cause, so make() must
            // leave nothing behind when it throws. Other exceptions end the search at once.
            return make(ports);
        } catch (const std::runtime_error& error) {
            failure = error;
        }
    }
    throw failure;
}

}  // namespace

// The destructor does not run when a step here throws. The members made so far are then destroyed
// in reverse order of declaration, the servers before logs_.
DemoServerSet::DemoServerSet(Options options) {
    const std::string pki = options.pkiFolder.empty() ? TestPKI::folder() : options.pkiFolder;
    // Made absolute so that the path in SSL_CERT_FILE also holds for a process with another
    // working directory.
    authorityFile_ = (std::filesystem::absolute(pki) / "ca.pem").string();

    // Each server's request log, when there is a log folder.
    const auto logInto = [&](const char* name) -> std::shared_ptr<RequestLogFile> {
        if (options.logFolder.empty()) return nullptr;
        // Opening a log empties the file, so each name may be opened only once per set.
        auto log = std::make_shared<RequestLogFile>(options.logFolder + "/" + name);
        logs_.push_back(log);
        return log;
    };
    const auto follow = [](const std::shared_ptr<RequestLogFile>& log, TestServer& server) {
        if (log) RequestLogFile::follow(log, server);
    };
    const auto note = [&](const char* service, int preferred, int port) {
        // A preferred port of 0 asked for any port, so there is nothing to note.
        if (preferred != 0 && port != preferred)
            portNotes_.push_back("port " + std::to_string(preferred) + " is taken: the " + service +
                                 " listens on port " + std::to_string(port));
    };
    // The folder has to exist before the first logInto(), since opening a log does not create
    // folders. One that already exists is no error.
    if (!options.logFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.logFolder, error);
        if (error) throw std::runtime_error("cannot make the log folder " + options.logFolder + ": " + error.message());
    }

    const int apiPort = preferredPort(options.firstPort, DemoBackend::kDefaultPort);
    const int portalPort = preferredPort(options.firstPort, DemoBackend::kDefaultPortalPort);
    // Both ports belong to one object, so a failure on either one makes the whole backend anew
    // with the next choice.
    appsAPI_ = startPreferring({apiPort, portalPort}, [&](const std::vector<int>& ports) {
        return std::make_unique<DemoBackend>(DemoBackend::Options{.port = ports[0],
                                                                  .portalPort = ports[1],
                                                                  .pkiFolder = pki,
                                                                  .clientCertificates = DemoClientCertificates::Both,
                                                                  .now = options.now,
                                                                  .revalidationAges = options.revalidationAges});
    });
    for (const auto& [key, value] : options.settings) appsAPI_->setConfigurationValue(key, value);
    note("demo apps API", apiPort, appsAPI_->port());
    note("web portal", portalPort, appsAPI_->portalServer().port());
    follow(logInto(kAppsAPILog), appsAPI_->server());
    follow(logInto(kPortalLog), appsAPI_->portalServer());
    // The observer holds the outbox by shared pointer, so the file stays open as long as the
    // observer can be called. Without a log folder no observer is set.
    if (const auto outbox = logInto(kOutboxLog))
        appsAPI_->observeMail([outbox](const DemoMail& mail) { outbox->appendLine(outboxLine(mail)); });

    const int distributionPort = preferredPort(options.firstPort, DemoDistributionService::kDefaultPort);
    distribution_ = startPreferring({distributionPort}, [&](const std::vector<int>& ports) {
        return std::make_unique<DemoDistributionService>(
            DemoDistributionService::Options{.tls = true, .port = ports[0], .pkiFolder = pki});
    });
    note("demo distribution service", distributionPort, distribution_->port());
    follow(logInto(kDistributionLog), distribution_->server());

    const int lookupPort = preferredPort(options.firstPort, DemoAppStoreLookup::kDefaultPort);
    storeLookup_ = startPreferring({lookupPort}, [&](const std::vector<int>& ports) {
        return std::make_unique<DemoAppStoreLookup>(DemoAppStoreLookup::Options{.port = ports[0]});
    });
    // The catalogue is set from the one record before the constructor returns, so callers find the
    // lookup already filled.
    storeLookup_->setCatalogue({options.storeRecord});
    note("demo store lookup", lookupPort, storeLookup_->port());
    follow(logInto(kStoreLookupLog), storeLookup_->server());

    const int securePort = preferredPort(options.firstPort, AnalyticsCollector::kDefaultSecurePort);
    const int plainPort = preferredPort(options.firstPort, AnalyticsCollector::kDefaultPlainPort);
    collector_ = startPreferring({securePort, plainPort}, [&](const std::vector<int>& ports) {
        return std::make_unique<AnalyticsCollector>(
            AnalyticsCollector::Options{.securePort = ports[0], .plainPort = ports[1], .pkiFolder = pki});
    });
    note("analytics collector (TLS)", securePort, collector_->securePort());
    note("analytics collector (plain)", plainPort, collector_->plainPort());
    // Opened once and shared: a second logInto() with this name would empty the file again. The
    // log's mutex keeps lines from the two endpoints whole.
    const auto analytics = logInto(kAnalyticsLog);
    follow(analytics, collector_->secureServer());
    follow(analytics, collector_->plainServer());
}

// Stops all servers before the first member is destroyed, so none is still serving while another
// is torn down.
DemoServerSet::~DemoServerSet() { stop(); }

int DemoServerSet::highestFirstPort() {
    const int last = std::max({DemoBackend::kDefaultPort, DemoDistributionService::kDefaultPort,
                               DemoAppStoreLookup::kDefaultPort, AnalyticsCollector::kDefaultSecurePort,
                               AnalyticsCollector::kDefaultPlainPort, DemoBackend::kDefaultPortalPort});
    // If the highest default port lies six above the apps API's, the result is 65535 - 6 = 65529.
    // A new server with a default port of its own has to join the list above.
    return 65535 - (last - DemoBackend::kDefaultPort);
}

std::string DemoServerSet::outboxLine(const DemoMail& mail) {
    const nlohmann::json entry = {{"time", RequestLogFile::timeText(mail.sent)},
                                  {"address", mail.address},
                                  {"userName", mail.userName},
                                  {"subject", mail.subject},
                                  {"body", mail.body},
                                  {"password", mail.password}};
    // The indent of -1 keeps the entry on one line, and line breaks in the mail's body are
    // escaped. Without the replace handler, dump() would throw on invalid UTF-8. The keys come out
    // in alphabetical order, not in the order written above.
    return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::pair<std::string, std::string>> DemoServerSet::environment() const {
    return {
        {"WAYMINDER_API_URL", appsAPI_->baseURL()},
        {"WAYMINDER_DISTRIBUTION_URL", distribution_->baseURL() + "/"},
        {"WAYMINDER_ANALYTICS_URL", collector_->secureBaseURL()},
        {"WAYMINDER_ANALYTICS_PLAIN_URL", collector_->plainBaseURL()},
        {"WAYMINDER_STORE_LOOKUP_URL", storeLookup_->baseURL() + "/"},
        {"SSL_CERT_FILE", authorityFile_},
        {"WAYMINDER_LOCATION", kDemoLocation},
    };
}

// Runs again from the destructor after an explicit call, so each server's stop() must accept being
// repeated. The pointers are not reset, which keeps references from the accessors valid.
void DemoServerSet::stop() {
    if (appsAPI_) appsAPI_->stop();
    if (distribution_) distribution_->stop();
    if (storeLookup_) storeLookup_->stop();
    if (collector_) {
        collector_->secureServer().stop();
        collector_->plainServer().stop();
    }
}

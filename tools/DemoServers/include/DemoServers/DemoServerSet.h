// The demo servers of a run, started together on 127.0.0.1 with the test PKI:
// the demo apps API (both of the app's client certificates accepted), the demo
// distribution service, the demo store lookup answering one app record, and
// the analytics collector's TLS and plain endpoints.
//
// Each server listens on its preferred port when that port can be had and on
// a free one otherwise; the preferred ports are the services' default ports
// (8443 to 8447, where the app's compiled-in addresses point, and 8449 for the
// apps API's web portal, after the container server's 8448), or the ones that
// follow another first port, so that the addresses a run's home keeps from an
// earlier run still work. environment() gives the variables that
// point the app at the servers as they listen.
//
//     DemoServerSet servers({.storeRecord = demoStoreRecord(app, storeId, false)});
//     for (const auto& [name, value] : servers.environment()) ...
//
// Thread safety: the servers answer on threads of their own; the members are
// called from one thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "DemoBackend/DemoBackend.h"
#include "DemoDistributionService/DemoDistributionService.h"

class RequestLogFile;

class DemoServerSet {
public:
    // The position the app's location stand-in reports in a run, "latitude,longitude":
    // at Oslo Gardermoen (OSL of the demo apps API's destinations).
    static constexpr const char* kDemoLocation = "60.1976,11.1004";

    // The request logs' file names in the log folder. The collector's two
    // endpoints share one log; each line's "url" tells them apart.
    static constexpr const char* kAppsAPILog = "apps-api.jsonl";
    static constexpr const char* kPortalLog = "portal.jsonl";
    static constexpr const char* kDistributionLog = "distribution.jsonl";
    static constexpr const char* kStoreLookupLog = "store-lookup.jsonl";
    static constexpr const char* kAnalyticsLog = "analytics.jsonl";
    // The apps API's outbox: one line per mail it sent (outboxLine()).
    static constexpr const char* kOutboxLog = "outbox.jsonl";

    struct Options {
        // The folder of the test PKI's files; "" for the build's own.
        std::string pkiFolder{};
        // The apps API's preferred port; the other servers prefer the ports
        // after it, in the order of their default ports. 0: free ports for all.
        int firstPort = DemoBackend::kDefaultPort;
        // Where the request logs are written (made when missing); "" for none.
        std::string logFolder{};
        // The one app the store lookup knows.
        StoreAppRecord storeRecord{};
        // The apps API's fixed reference instant, which the fixtures' dates are
        // rendered against; nullopt for the system clock.
        std::optional<std::chrono::system_clock::time_point> now{};
        // Settings of the apps API's configuration, key and value, set in
        // this order (DemoBackend::setConfigurationValue).
        std::vector<std::pair<std::string, std::string>> settings{};
        // Whether the apps API's profiles' "RevalidateAfter" ages apply
        // (DemoBackend::Options::revalidationAges).
        bool revalidationAges = false;
    };

    // Starts every server. Raises std::runtime_error with the reason when one
    // cannot start (the PKI or a fixture is missing, the log folder cannot be
    // written); the servers already started are stopped.
    explicit DemoServerSet(Options options);
    ~DemoServerSet();
    DemoServerSet(const DemoServerSet&) = delete;
    DemoServerSet& operator=(const DemoServerSet&) = delete;

    // The highest first port: the last server's preferred port must exist.
    static int highestFirstPort();

    // A mail's line in the outbox: {"time" (when it was sent, as the request
    // logs' times), "address", "userName", "subject", "body", "password"}.
    static std::string outboxLine(const DemoMail& mail);

    // Name and value of each variable, in this order: WAYMINDER_API_URL,
    // WAYMINDER_DISTRIBUTION_URL, WAYMINDER_ANALYTICS_URL,
    // WAYMINDER_ANALYTICS_PLAIN_URL, WAYMINDER_STORE_LOOKUP_URL (each a base URL
    // ending in "/", as the app's address settings hold them), SSL_CERT_FILE
    // (the PKI's authority, an absolute path) and WAYMINDER_LOCATION.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // A line for each server that listens elsewhere than on its preferred port.
    const std::vector<std::string>& portNotes() const { return portNotes_; }

    DemoBackend& appsAPI() { return *appsAPI_; }
    DemoDistributionService& distribution() { return *distribution_; }
    DemoAppStoreLookup& storeLookup() { return *storeLookup_; }
    AnalyticsCollector& collector() { return *collector_; }

    // Stops every server. Idempotent.
    void stop();

private:
    std::string authorityFile_;
    std::vector<std::string> portNotes_;
    // The logs before the servers: they outlive them.
    std::vector<std::shared_ptr<RequestLogFile>> logs_;
    std::unique_ptr<DemoBackend> appsAPI_;
    std::unique_ptr<DemoDistributionService> distribution_;
    std::unique_ptr<DemoAppStoreLookup> storeLookup_;
    std::unique_ptr<AnalyticsCollector> collector_;
};

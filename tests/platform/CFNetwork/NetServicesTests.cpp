/*
 * Tests the reading of TXT records into dictionaries and the browsing for domains and services.
 * The browser tests search through a recorder whose callback turns each reported item into text,
 * and they run the current run loop until enough reports are in. With a test network in place they
 * check the order and flags of the reports and that a stopped search stays silent; without one
 * they check that a search with no daemon to ask fails with an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFNetwork/CFNetServices.h"
#include "CFNetwork/CFNetServicesTesting.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

std::string dataText(const id& value) {
    auto data = as<NSData>(value);
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<none>";
}

TEST(CFNetServiceTXT, ReadsKeysToBytes) {
    // Five strings give three keys: the repeated key counts once and the empty string adds none.
    // An entry is split at its first equals sign, so "path=/a=b" keeps "/a=b" as its value.
    const auto dictionary = CFNetServiceCreateDictionaryWithTXTData(
        CFNetServiceTestNetwork::txtRecord({"filterClients=1", "flag", "path=/a=b", "filterClients=0", ""}));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), 3u);
    EXPECT_EQ(dataText(dictionary->objectForKey("filterClients")), "1");  // the first of repeated keys
    EXPECT_EQ(dataText(dictionary->objectForKey("flag")), "");
    EXPECT_EQ(dataText(dictionary->objectForKey("path")), "/a=b");
    // An empty record is valid and gives an empty dictionary, unlike a malformed one, which gives
    // nil.
    ASSERT_TRUE(CFNetServiceCreateDictionaryWithTXTData({}));
    EXPECT_EQ(CFNetServiceCreateDictionaryWithTXTData({})->count(), 0u);
}

TEST(CFNetServiceTXT, MalformedRecordsGiveNil) {
    // The first record announces 5 bytes and has 3. In the other two the length byte is right, so
    // it is the key alone that gets them refused.
    const std::vector<std::vector<uint8_t>> malformed = {
        {5, 'a', '=', 'b'},   // a length past the end
        {2, '=', 'x'},        // an empty key
        {3, 0xff, '=', '1'},  // a key that is not UTF-8
    };
    for (const auto& record : malformed) EXPECT_FALSE(CFNetServiceCreateDictionaryWithTXTData(record));
}

struct Report {
    CFOptionFlags flags;
    std::string item;
};

// The browser gets a bare pointer to this recorder, so the recorder must stay where it was built:
// callbacks for a copy would still write into the first one. The reports are declared before the
// browser and so exist before it does.
struct BrowserRecorder {
    std::vector<Report> reports;
    CFNetServiceBrowserRef browser = CFNetServiceBrowserCreate(
        [](const CFNetServiceBrowserRef&, CFOptionFlags flags, const id& item, const CFStreamError*, void* info) {
            auto* self = static_cast<BrowserRecorder*>(info);
            if (auto service = as<CFNetService>(item)) {
                std::string text = service->name() + "@" + service->domain();
                for (const auto& a : service->addresses()) text += " " + a + ":" + std::to_string(service->port());
                self->reports.push_back({flags, text});
            } else if (auto domain = as<NSString>(item)) {
                self->reports.push_back({flags, domain->text()});
            }
        },
        this);
    BrowserRecorder() {
        CFNetServiceBrowserScheduleWithRunLoop(browser, NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    }
    void awaitReports(std::size_t count) {
        runCurrentLoopUntil([&] { return reports.size() >= count; }, "browser reports");
    }
};

TEST(CFNetServiceBrowser, ReportsDomainsAndServicesOfTheTestNetworkOnItsRunLoop) {
    CFNetServiceTestNetwork network;
    // Only this domain is added, yet two are expected below, because "local." is reported as well.
    network.addDomain("example.test.");
    network.publish("Desk", "_remotelogger-ssl._tcp", "local.", {}, {"127.0.0.1"}, 50000);
    // Must not turn up in the service reports, as the search asks for the other type.
    network.publish("Other type", "_http._tcp", "local.", {}, {"127.0.0.1"}, 80);
    Watchdog watchdog("browsing");

    BrowserRecorder domains;
    ASSERT_TRUE(CFNetServiceBrowserSearchForDomains(domains.browser, false, nullptr));
    domains.awaitReports(2);
    EXPECT_EQ(domains.reports[0].item, "example.test.");
    // The flag says that another report follows at once, so the first of the two domains carries
    // it and the last does not.
    EXPECT_EQ(domains.reports[0].flags, kCFNetServiceFlagIsDomain | kCFNetServiceFlagMoreComing);
    EXPECT_EQ(domains.reports[1].item, "local.");
    EXPECT_EQ(domains.reports[1].flags, kCFNetServiceFlagIsDomain);

    BrowserRecorder services;
    CFStreamError error;
    ASSERT_TRUE(CFNetServiceBrowserSearchForServices(services.browser, "local.", "_remotelogger-ssl._tcp", &error));
    // A browser runs one search at a time. The refused call must leave the first search running,
    // which the reports awaited next depend on.
    EXPECT_FALSE(CFNetServiceBrowserSearchForServices(services.browser, "local.", "_remotelogger-ssl._tcp", &error));
    EXPECT_EQ(error.error, kCFNetServicesErrorInProgress);
    // Waits for Desk before changing the network, so that its arrival and its removal are two
    // separate reports.
    services.awaitReports(1);
    network.publish("Laptop", "_remotelogger-ssl._tcp", "local.", {}, {"127.0.0.2", "::1"}, 50001);
    network.withdraw("Desk", "_remotelogger-ssl._tcp", "local.");
    services.awaitReports(3);
    ASSERT_EQ(services.reports.size(), 3u);
    EXPECT_EQ(services.reports[0].item, "Desk@local. 127.0.0.1:50000");
    EXPECT_EQ(services.reports[0].flags, 0u);
    EXPECT_EQ(services.reports[1].item, "Laptop@local. 127.0.0.2:50001 ::1:50001");
    EXPECT_EQ(services.reports[2].flags, kCFNetServiceFlagRemove);
    // The domain search still counts after its reports are in, and the refused second service
    // search does not.
    EXPECT_EQ(network.activeSearches(), 2u);

    // Stopped: nothing more arrives, also what the network had already handed over.
    network.publish("Late", "_remotelogger-ssl._tcp", "local.", {}, {"127.0.0.1"}, 1);
    // The loop has not run since Late was published, so its report can only be pending. Stopping
    // has to drop it.
    CFNetServiceBrowserStopSearch(services.browser, nullptr);
    EXPECT_EQ(network.activeSearches(), 1u);
    network.publish("Later", "_remotelogger-ssl._tcp", "local.", {}, {"127.0.0.1"}, 1);
    // Gives a stray report the chance to arrive; without this the unchanged count would prove
    // nothing.
    drainMainRunLoop();
    EXPECT_EQ(services.reports.size(), 3u);
    // Invalidating ends a running search without a stop before it.
    CFNetServiceBrowserInvalidate(domains.browser);
    EXPECT_EQ(network.activeSearches(), 0u);
}

// Without a test network the searches go to avahi-daemon over the system bus;
// where no daemon answers, they do not start and say so.
TEST(CFNetServiceBrowser, AvahiSearchesFailWithoutADaemon) {
    // Points the system bus at a socket that does not exist, so the outcome does not depend on a
    // daemon running on the machine.
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wayminder-test-bus");
    BrowserRecorder domains;
    CFStreamError error;
    EXPECT_FALSE(CFNetServiceBrowserSearchForDomains(domains.browser, false, &error));
    EXPECT_EQ(error.domain, kCFStreamErrorDomainNetServices);
    EXPECT_NE(error.error, 0);
    BrowserRecorder services;
    EXPECT_FALSE(CFNetServiceBrowserSearchForServices(services.browser, "local.", "_remotelogger-ssl._tcp", &error));
    // Not scheduled: nowhere to report to.
    auto unscheduled = CFNetServiceBrowserCreate(
        [](const CFNetServiceBrowserRef&, CFOptionFlags, const id&, const CFStreamError*, void*) {}, nullptr);
    EXPECT_FALSE(CFNetServiceBrowserSearchForDomains(unscheduled, false, &error));
}

}  // namespace

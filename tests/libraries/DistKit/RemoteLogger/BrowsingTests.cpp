// Viewers found on the test network: a configured service type and name, a
// service removed before its turn, a service that resolves to no address, a
// connection lost to reachability in the middle of sending, and the default
// logger as the app starts it (in a child program: it captures the console).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CFNetwork/CFNetServicesTesting.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "LoggerTestHelpers.h"
#include "LoggerViewer/LoggerViewer.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Watchdog.h"

namespace BrowsingTests {

using namespace LoggerTestHelpers;

constexpr uint32_t kBrowseTLS =
    kLoggerOption_BrowseBonjour | kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection;
const std::string kType = "_remotelogger-ssl._tcp";

// A logger made for one test and stopped at its end.
struct BrowsingLogger {
    Logger* logger = LoggerInit();
    explicit BrowsingLogger(uint32_t options, const std::string& serviceType = "", const std::string& name = "") {
        LoggerSetOptionsForTesting(logger, options);
        LoggerSetServiceForTesting(logger, serviceType, name);
    }
    ~BrowsingLogger() { LoggerStopForTesting(logger); }
    BrowsingLogger(const BrowsingLogger&) = delete;
    BrowsingLogger& operator=(const BrowsingLogger&) = delete;
};

// With a service name configured, only a viewer of that name (ignoring case and
// accents) and of the configured type is taken, whatever its TXT record says.
TEST(LoggerBrowsing, AConfiguredServiceNameAndTypeChooseTheViewer) {
    CFNetServiceTestNetwork network;
    const std::string type = "_viewer-ssl._tcp";
    LoggerViewer longer, shorter, otherType, matching;
    BrowsingLogger test(kBrowseTLS | kLoggerOption_BrowseOnlyLocalDomain, type, "Caf\u00e9 Viewer");
    Watchdog watchdog("service name");
    LogMessageTo(test.logger, "", 0, "to the named viewer");
    network.publish("Cafe Viewers", type, "local.", {}, {"127.0.0.1"}, longer.port());
    network.publish("Caf\u00e9", type, "local.", {}, {"127.0.0.1"}, shorter.port());
    network.publish("CAFE VIEWER", kType, "local.", {}, {"127.0.0.1"}, otherType.port());
    network.publish("CAF\u00c9 viewer", type, "local.", CFNetServiceTestNetwork::txtRecord({"filterClients=0"}),
                    {"127.0.0.1"}, matching.port());
    ASSERT_TRUE(matching.waitForMessages(2));
    EXPECT_TRUE(isClientInformation(matching.messages()[0]));
    EXPECT_EQ(MessageParts(matching.messages()[1]).text(PART_KEY_MESSAGE), "to the named viewer");
    EXPECT_EQ(longer.connections() + shorter.connections() + otherType.connections(), 0u);
    EXPECT_EQ(network.serviceSearchesStarted(), (std::vector<std::string>{type + " in local."}));
}

// A service found while another stream opens waits its turn; removed before
// then, it is never tried when the open is given up.
TEST(LoggerBrowsing, AServiceRemovedBeforeItsTurnIsNeverTried) {
    CFNetServiceTestNetwork network;
    NSManualClock clock;
    LoggerViewer::Options stallingOptions;
    stallingOptions.misbehaviour = LoggerViewer::Misbehaviour::NeverAnswer;
    LoggerViewer stalling(stallingOptions);
    LoggerViewer removed;
    BrowsingLogger test(kBrowseTLS);
    Watchdog watchdog("service removed");
    LogMessageTo(test.logger, "", 0, "after the stalled open");
    network.publish("Stalling", kType, "local.", {}, {"127.0.0.1"}, stalling.port());
    ASSERT_TRUE(stalling.waitForConnections(1));
    network.publish("Removed", kType, "local.", {}, {"127.0.0.1"}, removed.port());
    network.withdraw("Removed", kType, "local.");
    // Both reports have been handled once a search started after them has begun.
    network.addDomain("later.");
    awaitWorker([&] { return network.serviceSearchesStarted().size() >= 2; });
    clock.advance(5.0);
    awaitWorker([&] { return LoggerStreamsEndedForTesting(test.logger) == 1; });
    LoggerViewer good;
    network.publish("Good", kType, "local.", {}, {"127.0.0.1"}, good.port());
    ASSERT_TRUE(good.waitForMessages(2));
    EXPECT_EQ(MessageParts(good.messages()[1]).text(PART_KEY_MESSAGE), "after the stalled open");
    EXPECT_EQ(removed.connections(), 0u);
}

// A service without addresses and with an empty TXT record is taken, fails to
// open, and the logger goes on browsing; a viewer published later gets every
// entry.
TEST(LoggerBrowsing, AServiceWithoutAddressesEndsInRetry) {
    CFNetServiceTestNetwork network;
    LoggerViewer good;
    BrowsingLogger test(kBrowseTLS | kLoggerOption_BrowseOnlyLocalDomain);
    Watchdog watchdog("no addresses");
    LogMessageTo(test.logger, "", 0, "kept while no viewer answers");
    network.publish("Nowhere", kType, "local.", {}, {}, 4);
    awaitWorker([&] { return LoggerStreamsEndedForTesting(test.logger) >= 1; });
    network.withdraw("Nowhere", kType, "local.");
    network.publish("Good", kType, "local.", {}, {"127.0.0.1"}, good.port());
    ASSERT_TRUE(good.waitForMessages(2));
    EXPECT_TRUE(isClientInformation(good.messages()[0]));
    EXPECT_EQ(MessageParts(good.messages()[1]).text(PART_KEY_MESSAGE), "kept while no viewer answers");
}

// Reachability lost while the viewer does not read and the logger's buffers
// are full: the connection ends, and the next one begins with the client
// information and carries, in order, every entry the first did not deliver
// whole. What the first connection had written reaches the viewer once it
// reads again (the close is orderly, never a reset that would throw it away),
// so no entry is lost or sent twice.
TEST(LoggerConnection, ReachabilityLostMidSendDeliversEveryEntryOnce) {
    LoggerViewer::Options options;
    options.receiveBuffer = 4096;
    LoggerViewer viewer(options);
    Logger* logger = LoggerInit();
    LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection);
    LoggerSetViewerHostForTesting(logger, "127.0.0.1", viewer.port());
    Watchdog watchdog("reachability mid-send");
    LoggerStart(logger);
    awaitWorker([&] { return LoggerIsConnectedForTesting(logger); });
    viewer.pause();
    // About 7 MB: more than the sockets hold, less than the queue's bound.
    constexpr uint32_t kEntries = 7000;
    const auto text = NSString::stringWithText(std::string(1000, 'r'));
    for (uint32_t i = 0; i < kEntries; ++i) LogMessageTo(logger, "", 0, "%@", text);
    SCNetworkSetOfflineForTesting(true);
    awaitWorker([&] { return !LoggerIsConnectedForTesting(logger); });
    SCNetworkSetOfflineForTesting(false);
    viewer.resume();
    ASSERT_TRUE(viewer.waitForConnections(2));
    awaitWorker([&] {
        const auto second = viewer.messagesByConnection().at(1);
        return !second.empty() && LoggerMessageGetSeq(second.back()) == kEntries;
    });
    const auto byConnection = viewer.messagesByConnection();
    const auto first = sequences(byConnection[0]);
    const auto second = sequences(byConnection[1]);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(isClientInformation(byConnection[1][0]));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    std::multiset<uint32_t> delivered(first.begin(), first.end());
    delivered.insert(second.begin(), second.end());
    for (uint32_t i = 1; i <= kEntries; ++i) ASSERT_EQ(delivered.count(i), 1u) << "entry " << i;
    LoggerStopForTesting(logger);
}

// What the app does: the default logger, started by the first banner image,
// finds the viewer on the (test) network, and the banner image and the lines
// written to standard output and standard error reach it, the client
// information first and then in sequence order.
TEST(LoggerDefault, BannerImagesAndConsoleLinesReachAViewerFoundByBrowsing) {
    LoggerViewer viewer;
    ChildProcess::Options options;
    options.arguments = {"default", std::to_string(viewer.port())};
    const auto result = runChild(testChildPath("RemoteLoggerConsoleChild"), options);
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("a banner was shown\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("and a line on standard error\n"), std::string::npos) << result.output;
    ASSERT_TRUE(viewer.waitForMessages(4));
    const auto messages = viewer.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_TRUE(isClientInformation(messages[0]));
    EXPECT_EQ(sequences(messages), (std::vector<uint32_t>{0, 1, 2, 3}));
    const MessageParts banner(messages[1]);
    EXPECT_EQ(banner.text(PART_KEY_TAG), "graphics");
    EXPECT_EQ(banner.number(PART_KEY_IMAGE_WIDTH), 320);
    EXPECT_EQ(banner.number(PART_KEY_IMAGE_HEIGHT), 140);
    EXPECT_EQ(banner.byKey.at(PART_KEY_MESSAGE), (std::pair<int, Bytes>{PART_TYPE_IMAGE, Bytes{0x89, 'P', 'N', 'G'}}));
    EXPECT_EQ(MessageParts(messages[2]).text(PART_KEY_TAG), "stdout");
    EXPECT_EQ(MessageParts(messages[2]).text(PART_KEY_MESSAGE), "a banner was shown");
    EXPECT_EQ(MessageParts(messages[3]).text(PART_KEY_TAG), "stderr");
    EXPECT_EQ(MessageParts(messages[3]).text(PART_KEY_MESSAGE), "and a line on standard error");
}

}  // namespace BrowsingTests

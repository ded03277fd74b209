// The logger against the test viewer: connecting by host or by browsing the test
// network, the client information first, sequence order, a stalled viewer,
// failing viewers with the reconnect timer on the manual clock, reachability,
// the console fallback without a daemon, and the console capture in a child.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CFNetwork/CFNetServicesTesting.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "LoggerViewer/LoggerViewer.h"
#include "MessageParts.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::map<int, std::pair<int, Bytes>> partsOf(const Bytes& m) { return MessageParts(m).byKey; }

std::string textOf(const Bytes& m, int key) { return MessageParts(m).text(key); }

bool isClientInfo(const Bytes& m) {
    const auto parts = partsOf(m);
    return LoggerMessageGetSeq(m) == 0 && parts.count(PART_KEY_MESSAGE_TYPE) &&
           parts.at(PART_KEY_MESSAGE_TYPE).second == Bytes{0, 0, 0, LOGMSG_TYPE_CLIENTINFO};
}

std::vector<uint32_t> sequencesOf(const std::vector<Bytes>& messages) {
    std::vector<uint32_t> out;
    for (const auto& m : messages) out.push_back(LoggerMessageGetSeq(m));
    return out;
}

// Spins (under the caller's watchdog) until the logger's worker got somewhere.
void awaitLogger(const std::function<bool()>& done) {
    while (!done()) std::this_thread::yield();
}

// A logger made for one test (the default one while it lives) and stopped at its end.
struct TestLogger {
    Logger* logger = LoggerInit();
    TestLogger(uint32_t options, const std::string& host = "", uint16_t port = 0) {
        LoggerSetOptionsForTesting(logger, options);
        if (!host.empty()) LoggerSetViewerHostForTesting(logger, host, port);
    }
    ~TestLogger() { LoggerStopForTesting(logger); }
    TestLogger(const TestLogger&) = delete;
    TestLogger& operator=(const TestLogger&) = delete;
};

constexpr uint32_t kHostTLS = kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection;

TEST(LoggerConnection, SendsClientInformationFirstThenEntriesInSequenceOrder) {
    LoggerViewer viewer;
    TestLogger test(kHostTLS, "127.0.0.1", viewer.port());
    Watchdog watchdog("connection");
    for (int i = 1; i <= 5; ++i) LogMessageTo(test.logger, "tag", 0, "entry %d", i);
    ASSERT_TRUE(viewer.waitForMessages(6));
    auto messages = viewer.messages();
    ASSERT_TRUE(isClientInfo(messages[0]));
    const auto device = UIDevice::currentDevice();
    EXPECT_EQ(textOf(messages[0], PART_KEY_UNIQUEID), device->name()->text());
    EXPECT_EQ(textOf(messages[0], PART_KEY_OS_VERSION), device->systemVersion()->text());
    EXPECT_EQ(textOf(messages[0], PART_KEY_OS_NAME), device->systemName()->text());
    EXPECT_EQ(textOf(messages[0], PART_KEY_CLIENT_MODEL), device->model()->text());
    if (auto name = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleName"))) {
        EXPECT_EQ(textOf(messages[0], PART_KEY_CLIENT_NAME), name->text());
    }
    EXPECT_EQ(sequencesOf(messages), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(textOf(messages[3], PART_KEY_MESSAGE), "entry 3");

    // Connected: a flush waits until the queue is handed over.
    for (int i = 6; i <= 50; ++i) LogMessageTo(test.logger, "tag", 0, "entry %d", i);
    LoggerFlush(test.logger, false);
    EXPECT_TRUE(LoggerQueuedMessagesForTesting(test.logger).empty());
    ASSERT_TRUE(viewer.waitForMessages(51));
    messages = viewer.messages();
    for (uint32_t i = 1; i <= 50; ++i) EXPECT_EQ(LoggerMessageGetSeq(messages[i]), i);
    EXPECT_EQ(viewer.connections(), 1u);
}

// Callers only insert into the queue: against a viewer that does not read,
// logging goes on (the watchdog would report a blocked caller), and once the
// viewer reads again every entry arrives whole and in order, the large images
// written from their own bytes through short writes.
TEST(LoggerConnection, AStalledViewerNeverBlocksCallers) {
    LoggerViewer::Options options;
    options.tls = false;
    options.receiveBuffer = 4096;
    LoggerViewer viewer(options);
    TestLogger test(kLoggerOption_BufferLogsUntilConnection, "127.0.0.1", viewer.port());
    ASSERT_EQ(LoggerGetDefaultLogger(), test.logger);
    Watchdog watchdog("stalled viewer");
    LoggerStart(test.logger);
    awaitLogger([&] { return LoggerIsConnectedForTesting(test.logger); });
    viewer.pause();
    // About 5.8 MB: more than the socket buffers hold (up to 4 MiB of sending
    // buffer), less than the queue's bound.
    constexpr int kRounds = 160;
    Bytes image(10000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    const auto data = NSData::dataWithBytes(image.data(), image.size());
    for (int round = 0; round < kRounds; ++round) {
        LogImageData("graphics", 0, 320, 140, data);
        for (int i = 0; i < 100; ++i)
            LogMessageTo(test.logger, "stdout", 0, "%@", NSString::stringWithText(std::string(200, 'x')));
    }
    viewer.resume();
    ASSERT_TRUE(viewer.waitForMessages(1 + kRounds * 101));
    const auto messages = viewer.messages();
    ASSERT_TRUE(isClientInfo(messages[0]));
    for (uint32_t i = 1; i < messages.size(); ++i) {
        ASSERT_EQ(LoggerMessageGetSeq(messages[i]), i);
        if ((i - 1) % 101 == 0) {
            const auto parts = partsOf(messages[i]);
            EXPECT_EQ(parts.at(PART_KEY_MESSAGE), (std::pair<int, Bytes>{PART_TYPE_IMAGE, image})) << i;
        }
    }
}

// A viewer that fails its first connection: the attempt ends, the reconnect
// timer (5 s on the manual clock) connects again, and the new connection starts
// with the client information; what was still queued arrives whole and in order.
TEST(LoggerConnection, FailingViewersEndInTerminationAndReconnect) {
    struct Case {
        const char* name;
        LoggerViewer::Misbehaviour misbehaviour;
        bool sentBeforeFailure;  // entries may have left with the first connection
    };
    const Case cases[] = {
        {"closes mid-message", LoggerViewer::Misbehaviour::CloseAfterBytes, true},
        {"resets mid-message", LoggerViewer::Misbehaviour::ResetAfterBytes, true},
        {"refuses the handshake", LoggerViewer::Misbehaviour::RefuseHandshake, false},
        {"never answers", LoggerViewer::Misbehaviour::NeverAnswer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerViewer::Options options;
        options.misbehaviour = c.misbehaviour;
        options.afterBytes = 5000;
        LoggerViewer viewer(options);
        NSManualClock clock;
        TestLogger test(kHostTLS, "127.0.0.1", viewer.port());
        Watchdog watchdog(c.name);
        const Bytes image(10000, 0x5a);
        for (int i = 0; i < 3; ++i)
            LogImageData("graphics", 0, 10, 10, NSData::dataWithBytes(image.data(), image.size()));
        ASSERT_TRUE(viewer.waitForConnections(1));
        // A viewer that never answers is given up when the timer comes round (5 s
        // after the open began); then the next tick connects again.
        if (c.misbehaviour == LoggerViewer::Misbehaviour::NeverAnswer) clock.advance(5.0);
        awaitLogger([&] { return LoggerStreamsEndedForTesting(test.logger) == 1; });
        EXPECT_EQ(viewer.connections(), 1u);
        clock.advance(5.0);
        ASSERT_TRUE(viewer.waitForConnections(2));
        LogMessageTo(test.logger, "after", 0, "reconnected");
        const auto second = [&] { return viewer.messagesByConnection().at(1); };
        ASSERT_TRUE(viewer.waitForMessages(c.sentBeforeFailure ? 2 : 5));
        awaitLogger([&] { return !second().empty() && LoggerMessageGetSeq(second().back()) == 4; });
        const auto messages = second();
        EXPECT_TRUE(isClientInfo(messages.front()));
        const auto sequences = sequencesOf(messages);
        if (!c.sentBeforeFailure) {
            EXPECT_EQ(sequences, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
        }
        EXPECT_TRUE(std::is_sorted(sequences.begin(), sequences.end()));
        for (const auto& m : messages)
            if (LoggerMessageGetSeq(m) >= 1 && LoggerMessageGetSeq(m) <= 3) {
                EXPECT_EQ(partsOf(m).at(PART_KEY_MESSAGE).second, image);
            }
    }
}

TEST(LoggerConnection, LosingReachabilityEndsTheConnectionAndKeepsTheQueue) {
    LoggerViewer viewer;
    TestLogger test(kHostTLS, "127.0.0.1", viewer.port());
    Watchdog watchdog("reachability");
    LogMessageTo(test.logger, "", 0, "before");
    ASSERT_TRUE(viewer.waitForMessages(2));
    SCNetworkSetOfflineForTesting(true);
    awaitLogger([&] { return !LoggerIsConnectedForTesting(test.logger); });
    LogMessageTo(test.logger, "", 0, "while offline");
    EXPECT_EQ(LoggerQueuedMessagesForTesting(test.logger).size(), 1u);
    SCNetworkSetOfflineForTesting(false);
    ASSERT_TRUE(viewer.waitForMessages(4));
    const auto second = viewer.messagesByConnection().at(1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(isClientInfo(second[0]));
    EXPECT_EQ(textOf(second[1], PART_KEY_MESSAGE), "while offline");
}

// Viewers found by browsing the test network: a viewer whose TXT record turns
// clients away is skipped; a service removed while its stream opens is given up
// at the next timer tick, and the next viewer found takes over.
TEST(LoggerBrowsing, ConnectsToAViewerFoundOnTheTestNetwork) {
    CFNetServiceTestNetwork network;
    NSManualClock clock;
    LoggerViewer filtered;
    LoggerViewer::Options stallingOptions;
    stallingOptions.misbehaviour = LoggerViewer::Misbehaviour::NeverAnswer;
    stallingOptions.firstConnectionOnly = false;
    LoggerViewer stalling(stallingOptions);
    LoggerViewer good;
    const std::string type = "_remotelogger-ssl._tcp";
    network.publish("Filtered", type, "local.", CFNetServiceTestNetwork::txtRecord({"filterClients=0"}), {"127.0.0.1"},
                    filtered.port());
    TestLogger test(kLoggerOption_BrowseBonjour | kHostTLS);
    Watchdog watchdog("browsing");
    LogMessageTo(test.logger, "", 0, "found by browsing");
    network.publish("Stalling", type, "local.", {0x09, 'a', '=', 'b'}, {"127.0.0.1"}, stalling.port());
    ASSERT_TRUE(stalling.waitForConnections(1));
    network.withdraw("Stalling", type, "local.");
    network.publish("Good", type, "local.", CFNetServiceTestNetwork::txtRecord({"filterClients=1"}), {"127.0.0.1"},
                    good.port());
    clock.advance(5.0);
    ASSERT_TRUE(good.waitForMessages(2));
    EXPECT_TRUE(isClientInfo(good.messages()[0]));
    EXPECT_EQ(textOf(good.messages()[1], PART_KEY_MESSAGE), "found by browsing");
    EXPECT_EQ(filtered.connections(), 0u);
    EXPECT_EQ(stalling.connections(), 1u);
    const auto searches = network.serviceSearchesStarted();
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches.front(), "_remotelogger-ssl._tcp in local.");
}

// Without avahi-daemon (the system bus points nowhere) browsing cannot start;
// with no viewer host the logger prints its entries instead.
TEST(LoggerBrowsing, WithoutADaemonTheLoggerPrintsToTheConsole) {
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wayminder-test-bus");
    TemporaryFolder folder;
    const std::string path = folder.path() + "/stderr.txt";
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    {
        TestLogger test(kLoggerOption_BrowseBonjour | kHostTLS);
        Watchdog watchdog("console fallback");
        LogMessageTo(test.logger, "", 0, "  printed instead  ");
        awaitLogger([&] {
            return (LoggerOptionsForTesting(test.logger) & kLoggerOption_LogToConsole) &&
                   LoggerQueuedMessagesForTesting(test.logger).empty();
        });
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    std::ifstream in(path);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(printed, ::testing::MatchesRegex("[0-9:.]+ +Main thread \\| printed instead\n"));
}

TEST(LoggerConsoleCapture, CapturedLinesReachTheViewerAndTheFormerDescriptors) {
    LoggerViewer viewer;
    const auto result =
        runChild(testChildPath("RemoteLoggerConsoleChild"), {{"capture", std::to_string(viewer.port())}, {}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("a line on standard output\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("a line on standard error\n"), std::string::npos) << result.output;
    // The exit flush handed both lines over before the process ended.
    ASSERT_TRUE(viewer.waitForMessages(3));
    std::map<std::string, std::string> byTag;
    for (const auto& m : viewer.messages())
        if (!isClientInfo(m)) byTag[textOf(m, PART_KEY_TAG)] = textOf(m, PART_KEY_MESSAGE);
    EXPECT_EQ(byTag["stdout"], "a line on standard output");
    EXPECT_EQ(byTag["stderr"], "a line on standard error");
    EXPECT_TRUE(isClientInfo(viewer.messages()[0]));
}

// Lines written just before the process exits reach the former descriptor in
// full and in order, although the thread that forwards them ends with it.
TEST(LoggerConsoleCapture, TheLastLinesBeforeTheExitAreNotLost) {
    const auto result = runChild(testChildPath("RemoteLoggerConsoleChild"), {{"exit"}, {}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const std::string output = "\n" + result.output;
    std::size_t at = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "\nline " + std::to_string(i) + "\n";
        const std::size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "line " << i << " missing or out of order";
        at = found + line.size() - 1;
    }
}

TEST(LoggerConsoleCapture, PrintedLinesDoNotComeBackAsEntries) {
    ChildProcess::Options options;
    options.arguments = {"printing"};
    options.environment = {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wayminder-test-bus"}};
    const auto result = runChild(testChildPath("RemoteLoggerConsoleChild"), options);
    EXPECT_TRUE(result.exitedWith(0)) << result.describe();
    for (const char* line : {"| first entry\n", "| from standard output\n", "| marker\n", "from standard output\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    // A printed line that came back would be printed again inside another line.
    std::size_t lines = 0, at = 0;
    while ((at = result.output.find(" | ", at)) != std::string::npos) {
        const std::size_t end = result.output.find('\n', at);
        EXPECT_EQ(result.output.find(" | ", at + 3), result.output.find(" | ", end)) << result.output;
        ++lines;
        at = end;
    }
    EXPECT_EQ(lines, 3u);
}

}  // namespace

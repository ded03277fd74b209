// The buffer file (entries kept on disk while no viewer is connected, sent
// first once one is) and the two settings sources of the worker, signalled when
// a test hands the worker a new buffer file or viewer host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LoggerTestHelpers.h"
#include "LoggerViewer/LoggerViewer.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace BufferFileTests {

using namespace LoggerTestHelpers;

constexpr uint32_t kKeepTLS = kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The framed messages of a buffer file; a cut message at its end fails the test.
std::vector<Bytes> messagesInFile(const std::string& path) {
    const std::string bytes = fileText(path);
    std::vector<Bytes> out;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const std::size_t length =
            4 + (std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3]);
        if (at + length > bytes.size()) break;
        out.emplace_back(p, p + length);
        at += length;
    }
    EXPECT_EQ(at, bytes.size()) << "the buffer file ends inside a message";
    return out;
}

// Standard error goes to a file while this lives (the logger prints its warnings there).
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::string& path)
        : path_(path), saved_(dup(STDERR_FILENO)), file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorToFile() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
    }
    std::string text() const { return fileText(path_); }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

private:
    std::string path_;
    int saved_;
    int file_;
};

// A logger made for one test, with a buffer file and no viewer yet, stopped at its end.
struct BufferingLogger {
    Logger* logger = LoggerInit();
    explicit BufferingLogger(const std::string& bufferFile, uint32_t options = kKeepTLS) {
        LoggerSetOptionsForTesting(logger, options);
        LoggerSetBufferFileForTesting(logger, bufferFile);
    }
    ~BufferingLogger() { LoggerStopForTesting(logger); }
    BufferingLogger(const BufferingLogger&) = delete;
    BufferingLogger& operator=(const BufferingLogger&) = delete;
};

TEST(LoggerBufferFile, KeepsEntriesOnDiskUntilAViewerTakesThemFirst) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/buffer.bin";
    LoggerViewer viewer;
    BufferingLogger test(path);
    Watchdog watchdog("buffer file");
    for (int i = 1; i <= 5; ++i) LogMessageTo(test.logger, "tag", 0, "buffered %d", i);
    awaitWorker(
        [&] { return LoggerQueuedMessagesForTesting(test.logger).empty() && messagesInFile(path).size() == 6; });
    const auto buffered = messagesInFile(path);
    EXPECT_TRUE(isClientInformation(buffered[0]));
    EXPECT_EQ(sequences(buffered), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(MessageParts(buffered[3]).text(PART_KEY_MESSAGE), "buffered 3");

    // A viewer: the file's content goes first (with its own client information),
    // then the queue (the client information of this connection first), and the
    // file is deleted once drained.
    LoggerSetViewerHostForTesting(test.logger, "127.0.0.1", viewer.port());
    ASSERT_TRUE(viewer.waitForMessages(7));
    for (int i = 6; i <= 8; ++i) LogMessageTo(test.logger, "tag", 0, "sent %d", i);
    ASSERT_TRUE(viewer.waitForMessages(10));
    const auto received = viewer.messages();
    EXPECT_EQ(Bytes(received[3]), buffered[3]);
    EXPECT_TRUE(isClientInformation(received[0]));
    EXPECT_TRUE(isClientInformation(received[6]));
    EXPECT_EQ(sequences(received), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 0, 6, 7, 8}));
    EXPECT_EQ(MessageParts(received[9]).text(PART_KEY_MESSAGE), "sent 8");
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(viewer.connections(), 1u);
}

// A buffer file that cannot be opened, or that refuses bytes (a full disk):
// the warning or the error is printed with the path, and the queue keeps every
// entry, which a viewer gets once it is there.
TEST(LoggerBufferFile, AFileThatFailsPrintsWhyAndLosesNothing) {
    struct Case {
        const char* name;
        std::string path;
        std::string printed;
    };
    TemporaryFolder folder;
    const Case cases[] = {
        {"cannot be opened", folder.path() + "/missing/buffer.bin",
         "RemoteLogger Warning: failed opening buffer file for writing: " + folder.path() + "/missing/buffer.bin\n"},
        {"refuses bytes", "/dev/full",
         "RemoteLogger Error: failed flushing the whole queue to buffer file: /dev/full\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerViewer viewer;
        StandardErrorToFile standardError(folder.path() + "/stderr.txt");
        {
            BufferingLogger test(c.path);
            Watchdog watchdog(c.name);
            for (int i = 1; i <= 3; ++i) LogMessageTo(test.logger, "", 0, "kept %d", i);
            awaitWorker([&] { return standardError.text().find(c.printed) != std::string::npos; });
            awaitWorker([&] { return LoggerEntryCountForTesting(test.logger) == 3; });
            auto queued = sequences(LoggerQueuedMessagesForTesting(test.logger));
            // A file that was opened got the client information pushed to the front.
            if (!queued.empty() && queued.front() == 0) queued.erase(queued.begin());
            EXPECT_EQ(queued, (std::vector<uint32_t>{1, 2, 3}));
            // A flush comes back (the watchdog would tell): it waits for the next
            // attempt at the file, or not at all without an open file.
            LoggerFlush(test.logger, false);
            if (c.path == "/dev/full") continue;  // never read back (nor deleted)
            LoggerSetViewerHostForTesting(test.logger, "127.0.0.1", viewer.port());
            ASSERT_TRUE(viewer.waitForMessages(4));
            EXPECT_EQ(sequences(viewer.messages()), (std::vector<uint32_t>{0, 1, 2, 3}));
            EXPECT_EQ(MessageParts(viewer.messages()[2]).text(PART_KEY_MESSAGE), "kept 2");
        }
    }
}

// A file that takes part of a message and then fails (the file size limit of a
// child process): the message stays queued and its part is cut off again, so
// that the file holds whole messages only.
TEST(LoggerBufferFile, AFailedWriteLeavesNoPartOfAMessageInTheFile) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/buffer.bin";
    ChildProcess::Options options;
    options.arguments = {"file-size-limit", path};
    const auto result = runChild(testChildPath("RemoteLoggerBufferFileChild"), options);
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_NE(result.output.find("RemoteLogger Error: failed flushing the whole queue to buffer file: " + path),
              std::string::npos)
        << result.output;
    const auto messages = messagesInFile(path);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(isClientInformation(messages[0]));
    for (uint32_t i = 1; i < messages.size(); ++i) EXPECT_EQ(LoggerMessageGetSeq(messages[i]), i);
}

// The settings sources: a new viewer host ends the connection and connects to
// the new one; no host (and no browsing) leaves the logger unconnected and
// keeping its queue; a new buffer file takes the queue.
TEST(LoggerSettingsSources, TheWorkerTakesOverNewSettingsWhenSignalled) {
    TemporaryFolder folder;
    LoggerViewer first;
    LoggerViewer second;
    Logger* logger = LoggerInit();
    LoggerSetOptionsForTesting(logger, kKeepTLS);
    LoggerSetViewerHostForTesting(logger, "127.0.0.1", first.port());
    Watchdog watchdog("settings sources");
    LogMessageTo(logger, "", 0, "to the first viewer");
    ASSERT_TRUE(first.waitForMessages(2));

    LoggerSetViewerHostForTesting(logger, "127.0.0.1", second.port());
    ASSERT_TRUE(second.waitForMessages(1));
    EXPECT_TRUE(isClientInformation(second.messages()[0]));
    LogMessageTo(logger, "", 0, "to the second viewer");
    ASSERT_TRUE(second.waitForMessages(2));
    EXPECT_EQ(MessageParts(second.messages()[1]).text(PART_KEY_MESSAGE), "to the second viewer");
    EXPECT_EQ(first.messages().size(), 2u);
    EXPECT_EQ(LoggerStreamsEndedForTesting(logger), 1u);

    LoggerSetViewerHostForTesting(logger, "", 0);
    awaitWorker([&] { return LoggerStreamsEndedForTesting(logger) == 2 && !LoggerIsConnectedForTesting(logger); });
    LogMessageTo(logger, "", 0, "kept");
    awaitWorker([&] { return LoggerEntryCountForTesting(logger) == 3; });
    EXPECT_EQ(sequences(LoggerQueuedMessagesForTesting(logger)), (std::vector<uint32_t>{3}));

    const std::string path = folder.path() + "/buffer.bin";
    LoggerSetBufferFileForTesting(logger, path);
    awaitWorker([&] { return LoggerQueuedMessagesForTesting(logger).empty(); });
    const auto buffered = messagesInFile(path);
    EXPECT_EQ(sequences(buffered), (std::vector<uint32_t>{0, 3}));
    EXPECT_TRUE(isClientInformation(buffered[0]));

    EXPECT_EQ(first.connections() + second.connections(), 2u);
    LoggerStopForTesting(logger);
}

}  // namespace BufferFileTests

// Entries built on the caller's thread and queued by a running worker, and the thread text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "MessageParts.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "TestSupport/Watchdog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A running logger whose worker keeps everything queued: no browsing, no host, no capture.
struct QueuingLogger {
    // The logger is made first, then its options are set, and only then does the worker start, so
    // the worker never runs with other options that could browse or capture output.
    Logger* logger = LoggerInit();
    QueuingLogger() {
        LoggerSetOptionsForTesting(logger, kLoggerOption_BufferLogsUntilConnection);
        LoggerStart(logger);
    }
    ~QueuingLogger() { LoggerStopForTesting(logger); }
};

TEST(LoggerEntries, ImageAndTextEntriesCarryTheirParts) {
    QueuingLogger queued;  // the default logger: every test stops the loggers it makes
    // LogImageData takes no logger and goes to the default one. The test holds only if the logger
    // made here became the default, so it stops at once otherwise.
    ASSERT_EQ(LoggerGetDefaultLogger(), queued.logger);
    const Bytes png(10000, 0x42);
    // The arguments after the tag are level, width and height. Level 0 writes no level part, and a
    // zero width drops the height of 100 as well: the size is sent whole or not at all.
    LogImageData("graphics", 0, 0, 100, NSData::dataWithBytes(png.data(), png.size()));
    LogImageData("", 3, 320, 140, NSData::dataWithBytes(png.data(), 4));
    LogMessageTo(queued.logger, "net", -1, "%d items from %@", 3, NSString::stringWithText("caf\u00e9"));
    const auto messages = LoggerQueuedMessagesForTesting(queued.logger);
    // The checks below index messages 0 to 2, so a wrong count must end the test here.
    ASSERT_EQ(messages.size(), 3u);

    const MessageParts zeroWidth(messages[0]);
    EXPECT_EQ(zeroWidth.number(PART_KEY_MESSAGE_SEQ), 1);
    EXPECT_EQ(zeroWidth.number(PART_KEY_MESSAGE_TYPE), LOGMSG_TYPE_LOG);
    EXPECT_EQ(zeroWidth.text(PART_KEY_TAG), "graphics");
    EXPECT_FALSE(zeroWidth.has(PART_KEY_LEVEL));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_IMAGE_WIDTH));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_IMAGE_HEIGHT));
    // Type and content are compared together: all 10000 bytes must arrive, marked as an image and
    // not as binary data.
    EXPECT_EQ(zeroWidth.byKey.at(PART_KEY_MESSAGE), (std::pair<int, Bytes>{PART_TYPE_IMAGE, png}));
    EXPECT_EQ(zeroWidth.text(PART_KEY_THREAD_ID), "Main thread");
    EXPECT_TRUE(zeroWidth.has(PART_KEY_TIMESTAMP_S));
    EXPECT_TRUE(zeroWidth.has(PART_KEY_TIMESTAMP_US));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_FILENAME));

    const MessageParts sized(messages[1]);
    EXPECT_EQ(sized.number(PART_KEY_MESSAGE_SEQ), 2);
    // An empty tag is left out entirely and not sent as an empty text part.
    EXPECT_FALSE(sized.has(PART_KEY_TAG));
    EXPECT_EQ(sized.number(PART_KEY_LEVEL), 3);
    EXPECT_EQ(sized.number(PART_KEY_IMAGE_WIDTH), 320);
    EXPECT_EQ(sized.number(PART_KEY_IMAGE_HEIGHT), 140);

    const MessageParts text(messages[2]);
    // Unlike 0, level -1 is sent. It travels as 32 bits and is read back unsigned, hence
    // 0xffffffff.
    EXPECT_EQ(text.number(PART_KEY_LEVEL), 0xffffffff);
    EXPECT_EQ(text.byKey.at(PART_KEY_MESSAGE).first, PART_TYPE_STRING);
    EXPECT_EQ(text.text(PART_KEY_MESSAGE), "3 items from caf\xc3\xa9");
}

TEST(LoggerThreadText, NamesTheMainThreadNamedThreadsAndDescriptions) {
    EXPECT_EQ(LoggerThreadText(), "Main thread");
    std::string named, described, cached, cachedAfterRename;
    // Declared outside the block because the description of this thread is still needed after it
    // has finished.
    std::shared_ptr<NSThread> unnamed;
    {
        // The two loops waiting for isFinished have no time limit of their own, so the watchdog
        // covers the whole block.
        Watchdog watchdog("threads");
        auto first = std::make_shared<NSThread>([&] { named = LoggerThreadText(); });
        // The name has to be set before start, since the thread's body asks for its text straight
        // away.
        first->setName("banner loader");
        first->start();
        while (!first->isFinished()) std::this_thread::yield();
        unnamed = std::make_shared<NSThread>([&] {
            // This call must come first: it makes the text from the description, and the entry
            // stored next replaces what later calls return.
            described = LoggerThreadText();
            // Once made, the name is kept in the thread dictionary and used again.
            NSThread::currentThread()->threadDictionary()->setObjectForKey(
                NSString::stringWithText("Thread cached"), std::string_view("__$RemoteLoggerThreadName$__"));
            cached = LoggerThreadText();
        });
        unnamed->start();
        while (!unnamed->isFinished()) std::this_thread::yield();
    }
    EXPECT_EQ(named, "banner loader");
    const std::string description = unnamed->description()->text();
    // Skips the 9 characters of "number = " and keeps the rest. With number 5 that leaves "5, name
    // = (null)" plus one closing character, which the next line drops before putting "Thread " in
    // front.
    const std::string number = description.substr(description.find("number = ") + 9);
    EXPECT_EQ(described, "Thread " + number.substr(0, number.size() - 1));
    // Fixes the form independently, since the comparison above takes its expected value from the
    // description itself.
    EXPECT_THAT(described, ::testing::MatchesRegex("Thread [0-9]+, name = \\(null\\)"));
    EXPECT_EQ(cached, "Thread cached");
}

}  // namespace

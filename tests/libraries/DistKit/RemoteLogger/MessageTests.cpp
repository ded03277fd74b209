// The message encoding, the queue order and bound, the thread text and the console printer's lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "TestSupport/Watchdog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the message by value, so finalizing works on a copy and the caller could go on adding
// parts to its own.
Bytes finalized(LoggerMessage message) {
    LoggerMessageFinalize(message);
    return message;
}

// Each case adds its parts to an empty message and compares the finalized bytes one by one, so a
// change in part layout, byte order or text conversion shows up here.
TEST(LoggerMessageEncoding, GoldenBytes) {
    struct Case {
        const char* name;
        std::function<void(LoggerMessage&)> add;
        Bytes parts;  // the bytes after the 6-byte header of a message with sequence 0
        // Parts the message should count in its header; 0 where the add call is expected to leave
        // the message as it was.
        uint16_t count;
    };
    // A part is a key byte, a type byte and the value, big-endian; text and data put a 4-byte
    // length before the value. In the text that is not UTF-8, 0xff and the 0xc3 that has no
    // continuation byte each become '?', while the valid pair 0xc3 0xa9 is kept, which gives 6
    // bytes.
    const Case cases[] = {
        {"nothing", [](LoggerMessage&) {}, {}, 0},
        {"16-bit integer",
         [](LoggerMessage& m) { LoggerMessageAddInt16(m, -2, PART_KEY_TIMESTAMP_MS); },
         {2, 2, 0xff, 0xfe},
         1},
        {"32-bit integer",
         [](LoggerMessage& m) { LoggerMessageAddInt32(m, 0x01020304, PART_KEY_LEVEL); },
         {6, 3, 1, 2, 3, 4},
         1},
        {"64-bit integer",
         [](LoggerMessage& m) { LoggerMessageAddInt64(m, 0x0102030405060708, PART_KEY_TIMESTAMP_S); },
         {1, 4, 1, 2, 3, 4, 5, 6, 7, 8},
         1},
        {"text",
         [](LoggerMessage& m) { LoggerMessageAddString(m, "hi", PART_KEY_TAG); },
         {5, 0, 0, 0, 0, 2, 'h', 'i'},
         1},
        {"empty text",
         [](LoggerMessage& m) { LoggerMessageAddString(m, "", PART_KEY_MESSAGE); },
         {7, 0, 0, 0, 0, 0},
         1},
        {"text with bytes that are not UTF-8",
         [](LoggerMessage& m) { LoggerMessageAddString(m, "a\xff\xc3(\xc3\xa9", PART_KEY_MESSAGE); },
         {7, 0, 0, 0, 0, 6, 'a', '?', '?', '(', 0xc3, 0xa9},
         1},
        {"C string as ISO 8859-1",
         [](LoggerMessage& m) { LoggerMessageAddCString(m, "caf\xe9", PART_KEY_FILENAME); },
         {11, 0, 0, 0, 0, 5, 'c', 'a', 'f', 0xc3, 0xa9},
         1},
        {"empty and null C strings",
         [](LoggerMessage& m) {
             // Unlike the empty text above, which still writes a part of length 0, an empty or
             // null C string writes no part and leaves the count at 0.
             LoggerMessageAddCString(m, "", PART_KEY_FILENAME);
             LoggerMessageAddCString(m, nullptr, PART_KEY_FUNCTIONNAME);
         },
         {},
         0},
        {"binary data",
         [](LoggerMessage& m) {
             // The data call takes no key: its value goes under the message key, 7, and only the
             // type byte tells binary data (1) from an image (5).
             const uint8_t data[] = {0, 0xff};
             LoggerMessageAddData(m, data, 2, PART_TYPE_BINARY);
         },
         {7, 1, 0, 0, 0, 2, 0, 0xff},
         1},
        {"image",
         [](LoggerMessage& m) {
             const uint8_t data[] = {0x89, 'P'};
             LoggerMessageAddData(m, data, 2, PART_TYPE_IMAGE);
         },
         {7, 5, 0, 0, 0, 2, 0x89, 'P'},
         1},
        {"absent data", [](LoggerMessage& m) { LoggerMessageAddData(m, nullptr, 3, PART_TYPE_IMAGE); }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sequence 0 writes no sequence part, so the bytes after the header are just those the
        // case added.
        LoggerMessage message = LoggerMessageCreateBare(0);
        c.add(message);
        const Bytes bytes = finalized(message);
        // The length field counts the 2 count bytes and the parts but not its own 4 bytes. For the
        // text "hi" the parts take 8 bytes, so n is 10 and the header is 0 0 0 10 0 1.
        const uint32_t n = static_cast<uint32_t>(2 + c.parts.size());
        Bytes expected = {static_cast<uint8_t>(n >> 24),      static_cast<uint8_t>(n >> 16),
                          static_cast<uint8_t>(n >> 8),       static_cast<uint8_t>(n),
                          static_cast<uint8_t>(c.count >> 8), static_cast<uint8_t>(c.count)};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(bytes, expected);
    }
    // A numbered message begins with its sequence part.
    EXPECT_EQ(finalized(LoggerMessageCreateBare(0x01000002)), (Bytes{0, 0, 0, 8, 0, 1, 10, 3, 1, 0, 0, 2}));
    EXPECT_EQ(LoggerMessageGetSeq(finalized(LoggerMessageCreateBare(0x01000002))), 0x01000002u);
    // A message without a sequence part reads as 0, which is how unnumbered messages are told
    // apart.
    EXPECT_EQ(LoggerMessageGetSeq(finalized(LoggerMessageCreateBare(0))), 0u);
}

TEST(LoggerMessageEncoding, GrowsIn64ByteStepsAndKeepsLargeParts) {
    LoggerMessage message = LoggerMessageCreateBare(7);
    // Until it is finalized, the size of a message is the room reserved for it and not the length
    // of its content.
    EXPECT_EQ(message.size(), 64u);
    const std::string text(100, 'x');
    LoggerMessageAddString(message, text, PART_KEY_MESSAGE);
    // 4 + 8 + 106 bytes of content in the largest multiple of 64 not above 8 + 106 + 68.
    EXPECT_EQ(message.size(), 128u);
    const Bytes image(10000, 0xab);
    LoggerMessageAddData(message, image.data(), image.size(), PART_TYPE_IMAGE);
    const Bytes bytes = finalized(message);
    // Finalizing cuts off the unused room. What stays is 4 length bytes, 8 for the count and the
    // sequence part, 106 for the text (key, type, 4 length bytes, 100 characters) and 10006 for
    // the image, 10124 in all.
    ASSERT_EQ(bytes.size(), 4u + 8 + 106 + 10006);
    EXPECT_EQ(Bytes(bytes.end() - 10000, bytes.end()), image);
    EXPECT_EQ(LoggerMessageGetSeq(bytes), 7u);
}

// Reads the parts of a framed message by key (the last of a key wins).
struct Parts {
    std::map<int, std::pair<int, Bytes>> byKey;  // key -> (type, value bytes)
    // Expects a whole finalized message. Reading starts at 6, behind the length and the count, and
    // the count alone decides how many parts are read.
    explicit Parts(const Bytes& m) {
        std::size_t at = 6;
        const unsigned count = m[4] << 8 | m[5];
        for (unsigned i = 0; i < count; ++i) {
            const int key = m[at], type = m[at + 1];
            at += 2;
            // Types 2, 3 and 4 have fixed sizes of 2, 4 and 8 bytes; types 0, 1 and 5 carry their
            // own length, read below. The position must move past exactly these bytes, or the next
            // key is read from the middle of a value.
            std::size_t length = type == 2 ? 2 : type == 3 ? 4 : type == 4 ? 8 : 0;
            if (type == 0 || type == 1 || type == 5) {
                length =
                    std::size_t(m[at]) << 24 | std::size_t(m[at + 1]) << 16 | std::size_t(m[at + 2]) << 8 | m[at + 3];
                at += 4;
            }
            byKey[key] = {type, Bytes(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at + length))};
            at += length;
        }
    }
    bool has(int key) const { return byKey.count(key) > 0; }
    std::string text(int key) const {
        // A missing key throws here, so a test that expects a part to be absent has to ask has()
        // first.
        const auto& v = byKey.at(key).second;
        return std::string(v.begin(), v.end());
    }
    // Joins the value bytes big-endian without extending the sign, so a 4-byte -1 reads as
    // 4294967295.
    int64_t number(int key) const {
        int64_t value = 0;
        for (uint8_t b : byKey.at(key).second) value = value << 8 | b;
        return value;
    }
};

// A logger whose worker keeps everything queued: no browsing, no host, no capture.
struct QueueOnlyLogger {
    Logger* logger = LoggerInit();
    // The options are set before the start, so the worker never runs with the default ones. Tests
    // that push finished messages themselves pass false.
    explicit QueueOnlyLogger(bool start) {
        LoggerSetOptionsForTesting(logger, kLoggerOption_BufferLogsUntilConnection);
        if (start) LoggerStart(logger);
    }
    ~QueueOnlyLogger() { LoggerStopForTesting(logger); }
    // Sequence numbers from the front of the queue to its back, with 0 for messages that have
    // none.
    std::vector<uint32_t> sequences() const {
        std::vector<uint32_t> out;
        for (const auto& m : LoggerQueuedMessagesForTesting(logger)) out.push_back(LoggerMessageGetSeq(m));
        return out;
    }
};

TEST(LoggerEntries, ImageAndTextEntriesCarryTheirParts) {
    QueueOnlyLogger queued(true);  // the default logger, since the tests stop every logger they make
    // LogImageData takes no logger and goes to the default one; without this check its entries
    // could land in another queue than the one read below.
    ASSERT_EQ(LoggerGetDefaultLogger(), queued.logger);
    const Bytes png(10000, 0x42);
    // A width of 0 with a height of 100: the checks below expect both dimensions to be left out,
    // not just the zero one.
    LogImageData("graphics", 0, 0, 100, NSData::dataWithBytes(png.data(), png.size()));
    // An empty tag writes no tag part, while a level other than 0 and a full size do write theirs.
    LogImageData("", 3, 320, 140, NSData::dataWithBytes(png.data(), 4));
    LogMessageTo(queued.logger, "net", -1, "%d items from %@", 3, NSString::stringWithText("caf\u00e9"));
    const auto messages = LoggerQueuedMessagesForTesting(queued.logger);
    ASSERT_EQ(messages.size(), 3u);

    const Parts zeroWidth(messages[0]);
    EXPECT_EQ(zeroWidth.number(PART_KEY_MESSAGE_SEQ), 1);
    EXPECT_EQ(zeroWidth.number(PART_KEY_MESSAGE_TYPE), LOGMSG_TYPE_LOG);
    EXPECT_EQ(zeroWidth.text(PART_KEY_TAG), "graphics");
    // Level 0 is expressed by leaving the part out.
    EXPECT_FALSE(zeroWidth.has(PART_KEY_LEVEL));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_IMAGE_WIDTH));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_IMAGE_HEIGHT));
    EXPECT_EQ(zeroWidth.byKey.at(PART_KEY_MESSAGE), (std::pair<int, Bytes>{PART_TYPE_IMAGE, png}));
    EXPECT_EQ(zeroWidth.text(PART_KEY_THREAD_ID), "Main thread");
    EXPECT_TRUE(zeroWidth.has(PART_KEY_TIMESTAMP_S));
    EXPECT_TRUE(zeroWidth.has(PART_KEY_TIMESTAMP_US));
    EXPECT_FALSE(zeroWidth.has(PART_KEY_FILENAME));

    const Parts sized(messages[1]);
    EXPECT_EQ(sized.number(PART_KEY_MESSAGE_SEQ), 2);
    EXPECT_FALSE(sized.has(PART_KEY_TAG));
    EXPECT_EQ(sized.number(PART_KEY_LEVEL), 3);
    EXPECT_EQ(sized.number(PART_KEY_IMAGE_WIDTH), 320);
    EXPECT_EQ(sized.number(PART_KEY_IMAGE_HEIGHT), 140);

    const Parts text(messages[2]);
    // Level -1 is stored in 32 bits and number() does not extend the sign, hence the unsigned
    // value.
    EXPECT_EQ(text.number(PART_KEY_LEVEL), 0xffffffff);
    EXPECT_EQ(text.byKey.at(PART_KEY_MESSAGE).first, PART_TYPE_STRING);
    EXPECT_EQ(text.text(PART_KEY_MESSAGE), "3 items from caf\xc3\xa9");
}

TEST(LoggerQueue, OrdersBySequenceKeepingArrivalForEqualNumbers) {
    QueueOnlyLogger queued(false);
    // The marker travels in the line number part and tells messages with the same sequence number
    // apart.
    const auto push = [&](uint32_t sequence, int16_t marker) {
        LoggerMessage m = LoggerMessageCreateBare(sequence);
        LoggerMessageAddInt16(m, marker, PART_KEY_LINENUMBER);
        LoggerMessageFinalize(m);
        LoggerPushMessageToQueue(queued.logger, m);
    };
    push(3, 1);
    push(1, 2);
    push(2, 3);
    push(0, 4);
    push(2, 5);
    push(0, 6);
    std::vector<std::pair<uint32_t, int64_t>> order;
    for (const auto& m : LoggerQueuedMessagesForTesting(queued.logger))
        order.emplace_back(LoggerMessageGetSeq(m), Parts(m).number(PART_KEY_LINENUMBER));
    // The second 2 (marker 5) stays behind the first (marker 3), and the second 0 (marker 6) goes
    // behind the first 0 but ahead of all numbered messages.
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, int64_t>>{{0, 4}, {0, 6}, {1, 2}, {2, 3}, {2, 5}, {3, 1}}));
}

// Past 8 MiB the oldest numbered messages go; unnumbered ones (the client information) stay.
TEST(LoggerQueue, KeepsAtMostEightMebibytesDroppingTheOldestNumbered) {
    QueueOnlyLogger queued(false);
    // With 18 bytes of framing each message takes 1048594 bytes. Eight of them come to 8388752,
    // which is 144 above the bound of 8388608, so only seven fit.
    const Bytes block(1 << 20, 0);
    // This message has no type part: being unnumbered is enough for it to be kept.
    LoggerMessage clientInfo = LoggerMessageCreateBare(0);
    LoggerMessageFinalize(clientInfo);
    LoggerPushMessageToQueue(queued.logger, clientInfo);
    for (uint32_t sequence = 1; sequence <= 10; ++sequence) {
        LoggerMessage m = LoggerMessageCreateBare(sequence);
        LoggerMessageAddData(m, block.data(), block.size(), PART_TYPE_BINARY);
        LoggerMessageFinalize(m);
        LoggerPushMessageToQueue(queued.logger, m);
    }
    // Of ten numbered messages the last seven stay, so 1, 2 and 3 are gone, and the unnumbered one
    // is still in front.
    EXPECT_EQ(queued.sequences(), (std::vector<uint32_t>{0, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(LoggerThreadText, NamesTheMainThreadNamedThreadsAndDescriptions) {
    EXPECT_EQ(LoggerThreadText(), "Main thread");
    std::string named, described, cached, cachedAfterRename;
    std::shared_ptr<NSThread> unnamed;
    {
        // Guards the two waiting loops below, which would otherwise spin forever if a thread did
        // not finish.
        Watchdog watchdog("threads");
        auto first = std::make_shared<NSThread>([&] { named = LoggerThreadText(); });
        first->setName("banner loader");
        first->start();
        while (!first->isFinished()) std::this_thread::yield();
        // Declared outside the block because its description is compared after the thread has
        // ended.
        unnamed = std::make_shared<NSThread>([&] {
            described = LoggerThreadText();
            // Once made, the name is kept in the thread dictionary and used again.
            NSThread::currentThread()->threadDictionary()->setObjectForKey(
                NSString::stringWithText("Thread cached"), std::string_view("__$RemoteLoggerThreadName$__"));
            // The planted name comes back, which shows that the dictionary entry is read before a
            // name is made from the description.
            cached = LoggerThreadText();
        });
        unnamed->start();
        while (!unnamed->isFinished()) std::this_thread::yield();
    }
    EXPECT_EQ(named, "banner loader");
    const std::string description = unnamed->description()->text();
    // Skips the 9 characters of "number = ". The last character of the description closes it and
    // is dropped in the next line, leaving for example "5, name = (null)".
    const std::string number = description.substr(description.find("number = ") + 9);
    EXPECT_EQ(described, "Thread " + number.substr(0, number.size() - 1));
    EXPECT_THAT(described, ::testing::MatchesRegex("Thread [0-9]+, name = \\(null\\)"));
    EXPECT_EQ(cached, "Thread cached");
}

// Builds a log entry with its time first; the parts of the case come last, so a case can add a
// second time part after the microseconds.
Bytes entry(int64_t seconds, int64_t microseconds, const std::function<void(LoggerMessage&)>& add) {
    LoggerMessage m = LoggerMessageCreateBare(9);
    LoggerMessageAddInt64(m, seconds, PART_KEY_TIMESTAMP_S);
    LoggerMessageAddInt64(m, microseconds, PART_KEY_TIMESTAMP_US);
    LoggerMessageAddInt32(m, LOGMSG_TYPE_LOG, PART_KEY_MESSAGE_TYPE);
    add(m);
    LoggerMessageFinalize(m);
    return m;
}

TEST(LoggerConsolePrinter, GoldenLines) {
    const int64_t at = 1700000000;  // 22:13:20 UTC
    // 17 bytes, one more than a dump row holds, so the last goes to a second row. 0x00, 0x1f and
    // 0x80 have no printable form and appear as spaces in the quoted text.
    const uint8_t raw[] = {'H', 'i', 0x00, 0x1f, 0x80, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'Z'};
    struct Case {
        const char* name;
        Bytes message;
        std::string line;
    };
    const Case cases[] = {
        {"trimmed text with a named thread",
         entry(at, 123456,
               [](LoggerMessage& m) {
                   // The thread column is right-aligned to 16 characters, so "worker" gets 10
                   // spaces of padding besides the separating one. The fraction is milliseconds in
                   // four digits: 123456 microseconds print as 0123.
                   LoggerMessageAddString(m, "worker", PART_KEY_THREAD_ID);
                   LoggerMessageAddString(m, " \t hello\r\n", PART_KEY_MESSAGE);
               }),
         "22:13:20.0123           worker | hello"},
        {"a 64-bit handle",
         entry(at, 5000,
               [](LoggerMessage& m) {
                   // A 64-bit handle is printed in hex without leading zeros, a 32-bit one in the
                   // next case with eight digits.
                   LoggerMessageAddInt64(m, 0x7f00aa, PART_KEY_THREAD_ID);
                   LoggerMessageAddString(m, "x", PART_KEY_MESSAGE);
               }),
         "22:13:20.0005  thread 0x7f00aa | x"},
        {"a 32-bit handle and milliseconds",
         entry(at, 999999,
               [](LoggerMessage& m) {
                   LoggerMessageAddInt32(m, 0xab, PART_KEY_THREAD_ID);
                   // The later millisecond part decides the printed fraction, 0042, and not the
                   // 999999 microseconds.
                   LoggerMessageAddInt16(m, 42, PART_KEY_TIMESTAMP_MS);
                   LoggerMessageAddString(m, "y", PART_KEY_MESSAGE);
               }),
         "22:13:20.0042 thread 0x000000ab | y"},
        {"a long thread name and keys above 9 skipped",
         entry(at, 0,
               [](LoggerMessage& m) {
                   // 20 characters are more than the column holds; the name is printed whole and
                   // pushes the rest of the line to the right.
                   LoggerMessageAddString(m, "a thread name longer", PART_KEY_THREAD_ID);
                   LoggerMessageAddString(m, "f.cpp", PART_KEY_FILENAME);
                   LoggerMessageAddString(m, "z", PART_KEY_MESSAGE);
               }),
         "22:13:20.0000 a thread name longer | z"},
        {"one byte of raw data",
         entry(at, 0,
               [](LoggerMessage& m) {
                   // A single byte takes the singular "byte", and its row is padded so that the
                   // quoted text starts in the same column as in a full row.
                   const uint8_t one[] = {'A'};
                   LoggerMessageAddData(m, one, 1, PART_TYPE_BINARY);
               }),
         "22:13:20.0000                  | Raw data, 1 byte:\n 0000: 41                                              "
         "'A'"},
        {"raw data over two lines",
         entry(at, 0, [&](LoggerMessage& m) { LoggerMessageAddData(m, raw, sizeof raw, PART_TYPE_BINARY); }),
         "22:13:20.0000                  | Raw data, 17 bytes:\n"
         " 0000: 48 69 00 1f 80 61 62 63 64 65 66 67 68 69 6a 6b 'Hi   abcdefghijk'\n"
         " 0010: 5a                                              'Z'"},
        {"an image",
         entry(at, 0,
               [](LoggerMessage& m) {
                   // For an image only the size is printed, none of its bytes.
                   LoggerMessageAddInt32(m, 320, PART_KEY_IMAGE_WIDTH);
                   LoggerMessageAddInt32(m, 140, PART_KEY_IMAGE_HEIGHT);
                   const uint8_t png[] = {1, 2, 3};
                   LoggerMessageAddData(m, png, 3, PART_TYPE_IMAGE);
               }),
         "22:13:20.0000                  | <image width=320 height=140>"},
    };
    // The expected lines have no newline at their end, so whoever prints them has to add it.
    for (const auto& c : cases) EXPECT_EQ(LoggerConsoleLine(c.message), c.line) << c.name;

    // Client information is not printed.
    LoggerMessage info = LoggerMessageCreateBare(0);
    LoggerMessageAddInt32(info, LOGMSG_TYPE_CLIENTINFO, PART_KEY_MESSAGE_TYPE);
    LoggerMessageFinalize(info);
    EXPECT_EQ(LoggerConsoleLine(info), "");
    // An empty message has no header to read and gives this fixed text, unlike client information,
    // which gives an empty line.
    EXPECT_EQ(LoggerConsoleLine({}), "LoggerLogToConsole: data is NULL");
}

}  // namespace

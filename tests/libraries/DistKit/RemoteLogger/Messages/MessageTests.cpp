// The message encoding, the queue order and bound, and the console printer's lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "MessageParts.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The message is taken by value, so finalizing works on a copy and the caller's message could
// still be extended. Finalizing also cuts off unused buffer space: a bare message starts at 64
// bytes, yet the results compared here hold the content alone.
Bytes finalized(LoggerMessage message) {
    LoggerMessageFinalize(message);
    return message;
}

// Pins the wire layout byte by byte. A part is a key byte, a type byte and a value: integers are
// big-endian with the type giving their width, while text and data put a four-byte length before
// their bytes. Tag "hi" therefore becomes 5, 0, then 0 0 0 2, then the two letters.
TEST(LoggerMessageEncoding, GoldenBytes) {
    struct Case {
        const char* name;
        std::function<void(LoggerMessage&)> add;
        Bytes parts;  // the bytes after the 6-byte header of a message with sequence 0
        // Number of parts expected in the header. It is kept apart from the bytes because an add
        // call that is given nothing must leave both the bytes and this count unchanged.
        uint16_t count;
    };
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
             // An empty C string adds no part at all, unlike LoggerMessageAddString, which writes
             // a part of length 0 for empty text. The null pointer on the next line is skipped the
             // same way.
             LoggerMessageAddCString(m, "", PART_KEY_FILENAME);
             LoggerMessageAddCString(m, nullptr, PART_KEY_FUNCTIONNAME);
         },
         {},
         0},
        {"binary data",
         [](LoggerMessage& m) {
             // The array dies when the lambda returns, before the message is finalized, so the add
             // call has to copy the bytes.
             const uint8_t data[] = {0, 0xff};
             LoggerMessageAddData(m, data, 2, PART_TYPE_BINARY);
         },
         {7, 1, 0, 0, 0, 2, 0, 0xff},
         1},
        {"image",
         [](LoggerMessage& m) {
             const uint8_t data[] = {0x89, 'P'};
             // The data call takes no key: binary and image parts both land under key 7, the same
             // as message text, and only the type byte (1 or 5) tells them apart.
             LoggerMessageAddData(m, data, 2, PART_TYPE_IMAGE);
         },
         {7, 5, 0, 0, 0, 2, 0x89, 'P'},
         1},
        {"absent data", [](LoggerMessage& m) { LoggerMessageAddData(m, nullptr, 3, PART_TYPE_IMAGE); }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sequence 0 means unnumbered: no sequence part is written, so the expected bytes hold
        // just what the case adds.
        LoggerMessage message = LoggerMessageCreateBare(0);
        c.add(message);
        const Bytes bytes = finalized(message);
        // The length field counts the two count bytes and the parts but not its own four bytes.
        // For the 16-bit case that is 2 + 4 = 6, giving the header 0 0 0 6 0 1.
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
    // A message without a sequence part reads back as 0, the same value that asks for none to be
    // written.
    EXPECT_EQ(LoggerMessageGetSeq(finalized(LoggerMessageCreateBare(0))), 0u);
}

// The buffer is larger than its content while a message is being built, so size() tells the
// content length only after finalizing.
TEST(LoggerMessageEncoding, GrowsIn64ByteStepsAndKeepsLargeParts) {
    LoggerMessage message = LoggerMessageCreateBare(7);
    EXPECT_EQ(message.size(), 64u);
    const std::string text(100, 'x');
    LoggerMessageAddString(message, text, PART_KEY_MESSAGE);
    // 4 + 8 + 106 bytes of content in the largest multiple of 64 not above 8 + 106 + 68.
    EXPECT_EQ(message.size(), 128u);
    // One part far larger than a 64-byte step must make the buffer grow enough at once, without
    // losing the sequence and text already written.
    const Bytes image(10000, 0xab);
    LoggerMessageAddData(message, image.data(), image.size(), PART_TYPE_IMAGE);
    const Bytes bytes = finalized(message);
    // The text part takes 2 + 4 + 100 = 106 bytes and the image part 2 + 4 + 10000. This has to be
    // an ASSERT, because the next line steps back 10000 bytes from the end and would leave a
    // shorter vector.
    ASSERT_EQ(bytes.size(), 4u + 8 + 106 + 10006);
    EXPECT_EQ(Bytes(bytes.end() - 10000, bytes.end()), image);
    EXPECT_EQ(LoggerMessageGetSeq(bytes), 7u);
}

// A logger that is never started: what is pushed stays queued.
struct QueueOnlyLogger {
    Logger* logger = LoggerInit();
    QueueOnlyLogger() { LoggerSetOptionsForTesting(logger, kLoggerOption_BufferLogsUntilConnection); }
    ~QueueOnlyLogger() { LoggerStopForTesting(logger); }
    // Lists the sequence numbers from the front of the queue to its back; unnumbered messages show
    // up as 0.
    std::vector<uint32_t> sequences() const {
        std::vector<uint32_t> out;
        for (const auto& m : LoggerQueuedMessagesForTesting(logger)) out.push_back(LoggerMessageGetSeq(m));
        return out;
    }
};

TEST(LoggerQueue, OrdersBySequenceKeepingArrivalForEqualNumbers) {
    QueueOnlyLogger queued;
    // The marker records the order of arrival. It travels in the line number part so that two
    // messages with the same sequence can be told apart after queuing.
    const auto push = [&](uint32_t sequence, int16_t marker) {
        LoggerMessage m = LoggerMessageCreateBare(sequence);
        LoggerMessageAddInt16(m, marker, PART_KEY_LINENUMBER);
        LoggerMessageFinalize(m);
        LoggerPushMessageToQueue(queued.logger, m);
    };
    // Arrival order is deliberately mixed: 2 and 0 each come twice with other numbers between.
    // Message 0 with marker 4 must pass all three already queued, while the later 0 with marker 6
    // must stop behind it.
    push(3, 1);
    push(1, 2);
    push(2, 3);
    push(0, 4);
    push(2, 5);
    push(0, 6);
    std::vector<std::pair<uint32_t, int64_t>> order;
    for (const auto& m : LoggerQueuedMessagesForTesting(queued.logger))
        order.emplace_back(LoggerMessageGetSeq(m), MessageParts(m).number(PART_KEY_LINENUMBER));
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, int64_t>>{{0, 4}, {0, 6}, {1, 2}, {2, 3}, {2, 5}, {3, 1}}));
}

// Past 8 MiB the oldest numbered messages go; unnumbered ones (the client information) stay.
TEST(LoggerQueue, KeepsAtMostEightMebibytesDroppingTheOldestNumbered) {
    QueueOnlyLogger queued;
    // One block is exactly 1 MiB, but a finished message adds 6 header bytes, 6 for the sequence
    // part and 6 in front of the data. Eight of them come to 8 MiB + 144 bytes, over the bound, so
    // seven are the most that fit.
    const Bytes block(1 << 20, 0);
    LoggerMessage clientInfo = LoggerMessageCreateBare(0);
    LoggerMessageFinalize(clientInfo);
    LoggerPushMessageToQueue(queued.logger, clientInfo);
    for (uint32_t sequence = 1; sequence <= 10; ++sequence) {
        LoggerMessage m = LoggerMessageCreateBare(sequence);
        LoggerMessageAddData(m, block.data(), block.size(), PART_TYPE_BINARY);
        LoggerMessageFinalize(m);
        LoggerPushMessageToQueue(queued.logger, m);
    }
    // Ten blocks were pushed and seven fit, so 1, 2 and 3 are gone. The unnumbered message is at
    // the front and is the oldest, yet it survives, which shows that dropping skips sequence 0 and
    // doesn't simply pop the head.
    EXPECT_EQ(queued.sequences(), (std::vector<uint32_t>{0, 4, 5, 6, 7, 8, 9, 10}));
}

// Builds a finished log entry with a fixed sequence and time. The case's own parts go in after the
// timestamps and before finalizing, so a case can add a millisecond part that follows the
// microseconds.
Bytes entry(int64_t seconds, int64_t microseconds, const std::function<void(LoggerMessage&)>& add) {
    LoggerMessage m = LoggerMessageCreateBare(9);
    LoggerMessageAddInt64(m, seconds, PART_KEY_TIMESTAMP_S);
    LoggerMessageAddInt64(m, microseconds, PART_KEY_TIMESTAMP_US);
    LoggerMessageAddInt32(m, LOGMSG_TYPE_LOG, PART_KEY_MESSAGE_TYPE);
    add(m);
    LoggerMessageFinalize(m);
    return m;
}

// A line is the UTC time, the milliseconds in four digits, the thread right-aligned in 16 columns,
// a bar and the content. 123456 microseconds print as .0123 and 5000 as .0005. Longer thread texts
// are not cut; they push the bar to the right.
TEST(LoggerConsolePrinter, GoldenLines) {
    const int64_t at = 1700000000;  // 22:13:20 UTC
    // Seventeen bytes, one more than a dump line holds, so the last falls on a second line at
    // offset 0010. The bytes 0x00, 0x1f and 0x80 are not printable and appear as spaces in the
    // text column.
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
                   LoggerMessageAddString(m, "worker", PART_KEY_THREAD_ID);
                   LoggerMessageAddString(m, " \t hello\r\n", PART_KEY_MESSAGE);
               }),
         "22:13:20.0123           worker | hello"},
        {"a 64-bit handle",
         entry(at, 5000,
               [](LoggerMessage& m) {
                   // A 64-bit thread number prints in hexadecimal without leading zeros, whereas a
                   // 32-bit one is filled up to eight digits.
                   LoggerMessageAddInt64(m, 0x7f00aa, PART_KEY_THREAD_ID);
                   LoggerMessageAddString(m, "x", PART_KEY_MESSAGE);
               }),
         "22:13:20.0005  thread 0x7f00aa | x"},
        {"a 32-bit handle and milliseconds",
         entry(at, 999999,
               [](LoggerMessage& m) {
                   LoggerMessageAddInt32(m, 0xab, PART_KEY_THREAD_ID);
                   // These 42 milliseconds win over the 999999 microseconds set by entry(), which
                   // alone would have printed .0999.
                   LoggerMessageAddInt16(m, 42, PART_KEY_TIMESTAMP_MS);
                   LoggerMessageAddString(m, "y", PART_KEY_MESSAGE);
               }),
         "22:13:20.0042 thread 0x000000ab | y"},
        {"a long thread name and keys above 9 skipped",
         entry(at, 0,
               [](LoggerMessage& m) {
                   LoggerMessageAddString(m, "a thread name longer", PART_KEY_THREAD_ID);
                   // The file name has key 11, above the limit of 9, so it must leave no trace in
                   // the line.
                   LoggerMessageAddString(m, "f.cpp", PART_KEY_FILENAME);
                   LoggerMessageAddString(m, "z", PART_KEY_MESSAGE);
               }),
         "22:13:20.0000 a thread name longer | z"},
        {"one byte of raw data",
         entry(at, 0,
               [](LoggerMessage& m) {
                   // A single byte checks the singular "byte" and the padding that keeps the
                   // quoted text in the same column as on a full line.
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
                   // The printed size comes from these two parts; the image bytes themselves are
                   // neither dumped nor measured.
                   LoggerMessageAddInt32(m, 320, PART_KEY_IMAGE_WIDTH);
                   LoggerMessageAddInt32(m, 140, PART_KEY_IMAGE_HEIGHT);
                   const uint8_t png[] = {1, 2, 3};
                   LoggerMessageAddData(m, png, 3, PART_TYPE_IMAGE);
               }),
         "22:13:20.0000                  | <image width=320 height=140>"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoggerConsoleLine(c.message), c.line) << c.name;

    // Client information is not printed.
    LoggerMessage info = LoggerMessageCreateBare(0);
    LoggerMessageAddInt32(info, LOGMSG_TYPE_CLIENTINFO, PART_KEY_MESSAGE_TYPE);
    LoggerMessageFinalize(info);
    EXPECT_EQ(LoggerConsoleLine(info), "");
    // The braces make an empty message without even a header, which yields this fixed text instead
    // of a parse of missing bytes.
    EXPECT_EQ(LoggerConsoleLine({}), "LoggerLogToConsole: data is NULL");
}

}  // namespace

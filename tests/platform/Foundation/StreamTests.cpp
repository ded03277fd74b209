// Memory and file streams.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSStream.h"
#include "TestSupport/Environment.h"

namespace {

// Drains an open stream in reads of at most step bytes and returns what came. The step must not
// exceed the 64-byte buffer. Zero ends the loop as the end of the data; a negative count also ends
// it, but records a test failure first.
std::string readAll(NSInputStream& stream, std::size_t step) {
    std::string text;
    uint8_t buffer[64];
    for (;;) {
        long count = stream.read(buffer, step);
        EXPECT_GE(count, 0);
        if (count <= 0) break;
        text.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(count));
    }
    return text;
}

// Gives "(nil)" when the property holds no NSData, so a missing value can be told from empty data.
std::string bytesOf(const id& data) {
    auto bytes = as<NSData>(data);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()) : "(nil)";
}

TEST(Streams, MemoryStreamsReadAndCollect) {
    auto input = NSInputStream::inputStreamWithData(NSData::dataWithString("hello, streams"));
    uint8_t byte;
    EXPECT_EQ(input->read(&byte, 1), -1);  // not open yet
    input->open();
    EXPECT_EQ(input->streamStatus(), NSStreamStatus::Open);
    EXPECT_TRUE(input->hasBytesAvailable());
    // The 14 bytes arrive as 5, 5 and 4, and then a read of 0 ends the loop. The AtEnd status
    // below is checked after that last empty read.
    EXPECT_EQ(readAll(*input, 5), "hello, streams");
    EXPECT_EQ(input->streamStatus(), NSStreamStatus::AtEnd);
    EXPECT_FALSE(input->hasBytesAvailable());

    auto output = NSOutputStream::outputStreamToMemory();
    EXPECT_FALSE(output->hasSpaceAvailable());
    output->open();
    EXPECT_EQ(output->write(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
    EXPECT_EQ(output->write(reinterpret_cast<const uint8_t*>("de"), 2), 2);
    // The collected bytes can be fetched while the stream is still open, and again after closing,
    // when the refused write must not have added to them.
    EXPECT_EQ(bytesOf(output->propertyForKey(NSStreamDataWrittenToMemoryStreamKey)), "abcde");
    output->close();
    EXPECT_EQ(output->write(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    EXPECT_EQ(bytesOf(output->propertyForKey(NSStreamDataWrittenToMemoryStreamKey)), "abcde");
}

TEST(Streams, FileStreamsWriteAppendSeekAndRead) {
    TemporaryFolder folder;
    const std::string path = folder.path() + "/body.bin";
    // The first pass creates the file and the second appends to it, so the reported offset is 10
    // and then 20: it counts from the start of the file, not from where this stream began writing.
    for (bool append : {false, true}) {
        auto output = NSOutputStream::outputStreamToFileAtPath(path, append);
        output->open();
        ASSERT_EQ(output->streamStatus(), NSStreamStatus::Open);
        EXPECT_EQ(output->write(reinterpret_cast<const uint8_t*>("0123456789"), 10), 10);
        EXPECT_EQ(as<NSNumber>(output->propertyForKey(NSStreamFileCurrentOffsetKey))->longLongValue(),
                  append ? 20 : 10);
        // Closing here finishes one pass before the next opens the same path.
        output->close();
    }
    auto input = NSInputStream::inputStreamWithFileAtPath(path);
    input->open();
    EXPECT_EQ(readAll(*input, 7), "01234567890123456789");
    // Seeking works even after the stream has been read to its end. From offset 15 of 20 the last
    // five bytes are read again.
    ASSERT_TRUE(input->setPropertyForKey(NSNumber::numberWithInt(15), NSStreamFileCurrentOffsetKey));
    EXPECT_EQ(readAll(*input, 64), "56789");

    // Rewriting from the start, as a resumed download that starts over does.
    auto rewrite = NSOutputStream::outputStreamToFileAtPath(path, true);
    rewrite->open();
    // The stream was opened for appending, yet the offset must decide where the next write lands.
    // A descriptor in POSIX append mode would put "AB" at the end whatever the offset, and the
    // check below would see "0123".
    ASSERT_TRUE(rewrite->setPropertyForKey(NSNumber::numberWithInt(0), NSStreamFileCurrentOffsetKey));
    rewrite->write(reinterpret_cast<const uint8_t*>("AB"), 2);
    rewrite->close();
    auto check = NSInputStream::inputStreamWithFileAtPath(path);
    check->open();
    // Only the two bytes written over change; the rest of the old content stays, hence "AB23".
    EXPECT_EQ(readAll(*check, 64).substr(0, 4), "AB23");
}

TEST(Streams, MissingFilesFailWhenOpened) {
    auto input = NSInputStream::inputStreamWithFileAtPath("/nonexistent/folder/file");
    // Creating a stream for an unreachable path succeeds; the failure shows up here, as a status
    // and a POSIX error, and reads then return -1.
    input->open();
    EXPECT_EQ(input->streamStatus(), NSStreamStatus::Error);
    ASSERT_TRUE(input->streamError());
    EXPECT_EQ(input->streamError()->domain(), NSPOSIXErrorDomain);
    uint8_t byte;
    EXPECT_EQ(input->read(&byte, 1), -1);
    auto output = NSOutputStream::outputStreamToFileAtPath("/nonexistent/folder/file", false);
    output->open();
    EXPECT_EQ(output->streamStatus(), NSStreamStatus::Error);
    // An empty path is turned down earlier: the factory returns no stream at all, so there is
    // nothing to open.
    EXPECT_FALSE(NSInputStream::inputStreamWithFileAtPath(""));
    EXPECT_FALSE(NSOutputStream::outputStreamToFileAtPath("", false));
}

}  // namespace

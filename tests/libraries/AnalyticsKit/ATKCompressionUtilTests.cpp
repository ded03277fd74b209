// Compression of request bodies and its inflation, with damaged input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "AnalyticsKit/ATKCompressionUtil.h"

namespace {

// Twenty lines that differ only in their last number, 1000 to 1019, so the text repeats enough to
// shrink well.
std::string payload() {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "v=1&_v=mi3.0.7&t=event&ec=Application&ea=Started&cid=35009a79-1a05-49d7-b876-2b884d0f825b&z=" +
                std::to_string(1000 + i) + "\n";
    }
    return text;
}

// Null becomes "<nil>", so that a failed call is not mistaken for empty data.
std::string textOf(const std::shared_ptr<NSData>& data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string("<nil>");
}

using Deflater = std::shared_ptr<NSData> (*)(const std::shared_ptr<NSData>&, int);
using Inflater = std::shared_ptr<NSData> (*)(const std::shared_ptr<NSData>&);

TEST(ATKCompressionUtil, RoundTripsAtEveryLevelWithLevelsClamped) {
    const auto input = NSData::dataWithString(payload());
    struct Format {
        const char* name;
        Deflater deflate;
        Inflater inflate;
        // A gzip stream starts with 0x1f and a zlib stream with its usual 32 KB window with 0x78.
        // Raw deflate has no header, so -1 skips the check.
        int firstByte;
    };
    for (const Format& f :
         {Format{"gzip", ATKCompressionUtil::gzipData, ATKCompressionUtil::inflateData, 0x1f},
          Format{"deflate", ATKCompressionUtil::deflateData, ATKCompressionUtil::inflateData, 0x78},
          Format{"raw", ATKCompressionUtil::rawDeflateData, ATKCompressionUtil::rawInflateData, -1}}) {
        for (int level : {-1, 0, 1, 6, 9, 10, -5}) {
            SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(level));
            auto packed = f.deflate(input, level);
            ASSERT_TRUE(packed);
            // This must hold at level 0 too. Stored blocks would be slightly larger than the
            // input, so the check also proves that level 0 is not passed on to zlib.
            EXPECT_LT(packed->length(), input->length() / 4);
            if (f.firstByte >= 0) {
                EXPECT_EQ(packed->bytes()[0], f.firstByte);
            }
            EXPECT_EQ(textOf(f.inflate(packed)), payload());
        }
    }
    // Level 0 (stored blocks) is clamped to 1, so it compresses like level 1.
    EXPECT_EQ(textOf(ATKCompressionUtil::deflateData(input, 0)), textOf(ATKCompressionUtil::deflateData(input, 1)));
    EXPECT_EQ(textOf(ATKCompressionUtil::deflateData(input, 10)), textOf(ATKCompressionUtil::deflateData(input, 9)));
    EXPECT_EQ(textOf(ATKCompressionUtil::deflateData(input, -5)), textOf(ATKCompressionUtil::deflateData(input, 1)));
}

TEST(ATKCompressionUtil, InflatesOutputMuchLargerThanItsInput) {
    // A mebibyte of one character packs into a tiny fraction of its size, so the inflater has to
    // grow its output as it goes.
    const std::string zeros(1 << 20, '0');
    auto packed = ATKCompressionUtil::gzipBytes(zeros.data(), zeros.size());
    ASSERT_TRUE(packed);
    EXPECT_EQ(textOf(ATKCompressionUtil::inflateData(packed)), zeros);
}

TEST(ATKCompressionUtil, DamagedInputGivesNothing) {
    const auto input = NSData::dataWithString(payload());
    const std::string gzip = textOf(ATKCompressionUtil::gzipData(input));
    const std::string zlib = textOf(ATKCompressionUtil::deflateData(input));
    const std::string raw = textOf(ATKCompressionUtil::rawDeflateData(input));
    std::string flipped = zlib;
    // XOR with a nonzero value is sure to change the byte. The middle is chosen to hit the
    // compressed data and leave header and checksum alone.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        Inflater inflate;
    };
    // A gzip trailer holds a 4-byte checksum and a 4-byte length, so cutting 4 bytes removes the
    // length while all the data is still there. "tail" follows a complete stream, which shows that
    // leftover input is refused as well. Each format is also given to the other's inflater.
    const Case cases[] = {
        {"empty", "", ATKCompressionUtil::inflateData},
        {"empty raw", "", ATKCompressionUtil::rawInflateData},
        {"truncated gzip", gzip.substr(0, gzip.size() / 2), ATKCompressionUtil::inflateData},
        {"gzip without trailer", gzip.substr(0, gzip.size() - 4), ATKCompressionUtil::inflateData},
        {"truncated raw", raw.substr(0, raw.size() - 3), ATKCompressionUtil::rawInflateData},
        {"trailing bytes", zlib + "tail", ATKCompressionUtil::inflateData},
        {"raw into the zlib inflater", raw, ATKCompressionUtil::inflateData},
        {"zlib into the raw inflater", zlib, ATKCompressionUtil::rawInflateData},
        {"damaged", flipped, ATKCompressionUtil::inflateData},
        {"plain text", payload(), ATKCompressionUtil::inflateData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the messages of the expected failures out of the test output. gtest allows one
        // stderr capture at a time, so each has to be collected before the next round.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.inflate(NSData::dataWithString(c.bytes)), nullptr);
        testing::internal::GetCapturedStderr();
    }
    // Empty and null input both give null and not an empty stream.
    EXPECT_EQ(ATKCompressionUtil::gzipData(NSData::data()), nullptr);
    EXPECT_EQ(ATKCompressionUtil::deflateData(nullptr), nullptr);
}

}  // namespace

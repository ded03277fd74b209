/*
 * Compresses and expands byte buffers in memory with zlib and returns the results as NSData. The
 * public methods differ in the window-bits value they pass on; deflateWith and inflateWith do the
 * work, each running one z_stream to its end over a growing buffer and then releasing it. The
 * NSData forms unwrap their argument and call the byte forms. Null or empty input and a failed
 * zlib call give a null pointer, so callers must check the result before using it.
 */
#include "AnalyticsKit/ATKCompressionUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "Foundation/NSLog.h"

namespace {

// zlib reads the container format from this number as well as the window size. 15 alone means a
// zlib header, 15 + 16 = 31 means gzip, a negative value means raw deflate with no header or
// checksum, and 15 + 32 = 47 asks inflation to detect the header.
constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 31;
constexpr int kRawWindowBits = -15;
// Inflation detects a zlib or gzip header.
constexpr int kAutoDetectWindowBits = 47;
// avail_in is a uInt, usually 32 bits wide, so the cast of a longer input would silently drop its
// upper bits.
constexpr std::size_t kMaximumInput = 0xFFFFFFFFu;

// Level 0 becomes 1 and 12 becomes 9, so zlib's store-only level 0 cannot be selected; -1 is let
// through as zlib's own default.
int clampLevel(int level) { return level == -1 ? Z_DEFAULT_COMPRESSION : std::clamp(level, 1, 9); }

std::shared_ptr<NSData> deflateWith(const void* bytes, std::size_t length, int level, int windowBits) {
    if (!bytes || length == 0 || length > kMaximumInput) {
        return nullptr;
    }
    const int clamped = clampLevel(level);
    z_stream stream{};
    int status = deflateInit2(&stream, clamped, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) {
        NSLogFormat("Failed to init for deflate w/ level %d, error %d", clamped, status);
        return nullptr;
    }
    // The bound holds the whole output, so one call finishes the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(length)), '\0');
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    status = deflate(&stream, Z_FINISH);
    while (status == Z_OK || status == Z_BUF_ERROR) {
        // Only reached when the bound was not enough: grow and go on.
        const std::size_t written = out.size() - stream.avail_out;
        // Growing may move the buffer, so next_out is rebuilt from the written offset and not kept
        // from the previous round.
        out.resize(out.size() + 1024);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(out.size() - written);
        status = deflate(&stream, Z_FINISH);
    }
    if (status != Z_STREAM_END) {
        NSLogFormat("Error trying to deflate some of the payload, error %d", status);
        deflateEnd(&stream);
        return nullptr;
    }
    if (stream.avail_in != 0) {
        NSLogFormat("finished deflate w/o using all input, %u bytes left", stream.avail_in);
    }
    // The buffer was sized for the worst case; this cuts it to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return NSData::dataWithBytes(out.data(), out.size());
}

std::shared_ptr<NSData> inflateWith(const void* bytes, std::size_t length, int windowBits) {
    if (!bytes || length == 0 || length > kMaximumInput) {
        return nullptr;
    }
    z_stream stream{};
    int status = inflateInit2(&stream, windowBits);
    if (status != Z_OK) {
        NSLogFormat("Failed to init for inflate, error %d", status);
        return nullptr;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    stream.avail_in = static_cast<uInt>(length);
    // The output size is not known beforehand, so this is a first guess that doubles when full. An
    // input of 1000 bytes that expands to 10000 goes through buffers of 4000, 8000 and 16000.
    std::string out(std::max<std::size_t>(1024, length * 4), '\0');
    std::size_t written = 0;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(out.size() - written);
        const uInt availableBefore = stream.avail_in;
        const uInt roomBefore = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        written = out.size() - stream.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR alone is not fatal, as it can just mean a lack of room. A round that neither
        // reads input nor writes output would repeat forever, so it ends the loop.
        const bool progressed = stream.avail_in != availableBefore || stream.avail_out != roomBefore;
        if ((status != Z_OK && status != Z_BUF_ERROR) || !progressed) {
            // A damaged stream, or one cut short: no progress means it cannot end.
            NSLogFormat("Error trying to inflate some of the payload, error %d: %s", status,
                        stream.msg ? stream.msg : "input ended before the stream");
            inflateEnd(&stream);
            return nullptr;
        }
        if (stream.avail_out == 0) {
            out.resize(out.size() * 2);
        }
    }
    // Bytes after the end of the stream make the whole call fail, even though the data before them
    // expanded correctly.
    if (stream.avail_in != 0) {
        NSLogFormat("tfinished inflate w/o using all input, %u bytes left", stream.avail_in);
        inflateEnd(&stream);
        return nullptr;
    }
    inflateEnd(&stream);
    return NSData::dataWithBytes(out.data(), written);
}

}  // namespace

std::shared_ptr<NSData> ATKCompressionUtil::gzipBytes(const void* bytes, std::size_t length, int level) {
    return deflateWith(bytes, length, level, kGzipWindowBits);
}

std::shared_ptr<NSData> ATKCompressionUtil::deflateBytes(const void* bytes, std::size_t length, int level) {
    return deflateWith(bytes, length, level, kZlibWindowBits);
}

std::shared_ptr<NSData> ATKCompressionUtil::rawDeflateBytes(const void* bytes, std::size_t length, int level) {
    return deflateWith(bytes, length, level, kRawWindowBits);
}

std::shared_ptr<NSData> ATKCompressionUtil::gzipData(const std::shared_ptr<NSData>& data, int level) {
    return data ? gzipBytes(data->bytes(), data->length(), level) : nullptr;
}

std::shared_ptr<NSData> ATKCompressionUtil::deflateData(const std::shared_ptr<NSData>& data, int level) {
    return data ? deflateBytes(data->bytes(), data->length(), level) : nullptr;
}

std::shared_ptr<NSData> ATKCompressionUtil::rawDeflateData(const std::shared_ptr<NSData>& data, int level) {
    return data ? rawDeflateBytes(data->bytes(), data->length(), level) : nullptr;
}

// Takes zlib or gzip data. Raw deflate has no header to detect and needs rawInflateBytes.
std::shared_ptr<NSData> ATKCompressionUtil::inflateBytes(const void* bytes, std::size_t length) {
    return inflateWith(bytes, length, kAutoDetectWindowBits);
}

std::shared_ptr<NSData> ATKCompressionUtil::rawInflateBytes(const void* bytes, std::size_t length) {
    return inflateWith(bytes, length, kRawWindowBits);
}

std::shared_ptr<NSData> ATKCompressionUtil::inflateData(const std::shared_ptr<NSData>& data) {
    return data ? inflateBytes(data->bytes(), data->length()) : nullptr;
}

std::shared_ptr<NSData> ATKCompressionUtil::rawInflateData(const std::shared_ptr<NSData>& data) {
    return data ? rawInflateBytes(data->bytes(), data->length()) : nullptr;
}

// zlib compression of request bodies: deflate with the zlib wrapper, gzip and
// raw deflate, and their inflation.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSData.h"

class ATKCompressionUtil {
public:
    ATKCompressionUtil() = delete;

    // Level -1 is the library's default; any other level is clamped to 1...9.
    // nil for empty input, input over 4 GiB or a zlib failure (printed through NSLog).
    static std::shared_ptr<NSData> gzipData(const std::shared_ptr<NSData>& data, int level = -1);
    static std::shared_ptr<NSData> deflateData(const std::shared_ptr<NSData>& data, int level = -1);
    static std::shared_ptr<NSData> rawDeflateData(const std::shared_ptr<NSData>& data, int level = -1);
    static std::shared_ptr<NSData> gzipBytes(const void* bytes, std::size_t length, int level = -1);
    static std::shared_ptr<NSData> deflateBytes(const void* bytes, std::size_t length, int level = -1);
    static std::shared_ptr<NSData> rawDeflateBytes(const void* bytes, std::size_t length, int level = -1);

    // zlib or gzip input (told apart by its header), or raw deflate input. nil,
    // never partial data, for input that is empty, cut short, damaged, of the
    // other format, or followed by trailing bytes.
    static std::shared_ptr<NSData> inflateData(const std::shared_ptr<NSData>& data);
    static std::shared_ptr<NSData> rawInflateData(const std::shared_ptr<NSData>& data);
    static std::shared_ptr<NSData> inflateBytes(const void* bytes, std::size_t length);
    static std::shared_ptr<NSData> rawInflateBytes(const void* bytes, std::size_t length);
};

/*
 * Makes, parses and prints 16-byte UUIDs. New ones come from random bytes with the version and
 * variant bits forced in, parsed ones from the 36-character dashed form, and both end in the same
 * byte array that printing, hashing and comparing read.
 */
#include "Foundation/NSUUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "Foundation/NSString.h"
#include "NSTextCoding.h"

namespace {

void fillRandom(uint8_t* bytes, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length) {
        // The kernel may hand over fewer bytes than asked for, so the loop continues after those
        // already filled. An interrupted call is retried; another error leaves the rest to the
        // fallback below.
        ssize_t got = ::getrandom(bytes + filled, length - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < length) {
        // No kernel randomness: fall back to the library's source.
        std::random_device device;
        for (; filled < length; ++filled) bytes[filled] = static_cast<uint8_t>(device());
    }
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::shared_ptr<NSUUID> NSUUID::UUID() {
    Bytes bytes;
    fillRandom(bytes.data(), bytes.size());
    // Only the high bits change: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return std::make_shared<NSUUID>(bytes);
}

// Returns null unless the text has 32 hex digits in groups of 8-4-4-4-12 with dashes between them.
// The length check up front keeps each read of text[i + 1] within the string.
std::shared_ptr<NSUUID> NSUUID::initWithUUIDString(const std::string& text) {
    if (text.size() != 36) return nullptr;
    Bytes bytes;
    std::size_t out = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return nullptr;
            ++i;
            continue;
        }
        int high = NSTextCoding::hexDigitValue(text[i]);
        int low = NSTextCoding::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) return nullptr;
        bytes[out++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return std::make_shared<NSUUID>(bytes);
}

std::shared_ptr<NSString> NSUUID::UUIDString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // These byte indexes match isDashPosition: four bytes make 8 digits, so the first dash
        // lands at 8, and the next, after six bytes and one dash, at 13.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        NSTextCoding::appendHex(text, bytes_[i], true);
    }
    return NSString::stringWithText(std::move(text));
}

std::size_t NSUUID::hash() const {
    std::size_t h = 0;
    // Takes the leading bytes as they lie in memory, so equal UUIDs hash alike, but the number
    // depends on the machine's byte order and word size.
    std::memcpy(&h, bytes_.data(), sizeof h);
    return h;
}

bool NSUUID::equals(const NSObject& other) const {
    auto* uuid = dynamic_cast<const NSUUID*>(&other);
    return uuid && uuid->bytes_ == bytes_;
}

/*
 * Converts between UTF-8 and UTF-16 with ICU's macros, repairs and measures UTF-8, and handles
 * hexadecimal digits. The decoding loops share one rule: each malformed sequence counts as a
 * single U+FFFD, so the converted text, the repaired text and the measured length agree with one
 * another.
 */
#include "NSTextCoding.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace NSTextCoding {

void appendUTF8(std::string& out, char32_t c) {
    // The unsafe macro below does no checking of its own, so values without a UTF-8 form must be
    // replaced first.
    if (c > 0x10FFFF || U_IS_SURROGATE(c)) c = 0xFFFD;
    char buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    out.append(buffer, static_cast<std::size_t>(n));
}

std::string utf8FromUTF16(const char16_t* units, std::size_t length) {
    std::string out;
    // A lower bound, since a unit can need up to three bytes; the string grows when it has to.
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        UChar32 c;
        // A lone surrogate comes out as its own value, and appendUTF8 then turns it into U+FFFD.
        U16_NEXT(units, i, length, c);
        appendUTF8(out, static_cast<char32_t>(c));
    }
    return out;
}

std::u16string utf16FromUTF8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no sequence gives more units than it has bytes, four bytes giving two
    // at most.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0, n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Code points past U+FFFF take two units: U+1F600 becomes D83D DE00.
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::string wellFormedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t i = 0, n = static_cast<int32_t>(bytes.size());
    while (i < n) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            appendUTF8(out, 0xFFFD);
        } else {
            // Well-formed sequences are copied byte for byte from where they started, without
            // being encoded again.
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0, n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            ++units;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // A malformed sequence gives a negative c and so counts as one unit, matching the single
        // U+FFFD that utf16FromUTF8 writes.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

void appendHex(std::string& out, uint8_t byte, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace NSTextCoding

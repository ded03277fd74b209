// UTF-8 well-formedness as the codec checks it (used inside the codec only).
#pragma once

#include <cstddef>
#include <cstdint>

namespace jc {

struct UTF8Sequence {
    enum Status : uint8_t { Valid, Illegal, Truncated };
    Status status;
    // Valid: bytes of the sequence. Illegal: bytes of the longest ill-formed
    // prefix (at least 1), to be replaced as one unit.
    uint8_t length;
    uint32_t codePoint;
};

// True for code points the codec refuses although they are encodable:
// U+FDD0..U+FDEF and every code point ending in FFFE or FFFF.
inline bool isNoncharacter(uint32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Reads one multi-byte sequence starting at p (p[0] >= 0x80), with at most
// `available` bytes readable. Byte ranges follow the Unicode table of
// well-formed sequences: no overlong forms, no surrogates, nothing above
// U+10FFFF. With rejectNoncharacters those are ill-formed too.
inline UTF8Sequence decodeUTF8(const uint8_t* p, std::size_t available, bool rejectNoncharacters) {
    const uint8_t lead = p[0];
    uint8_t need;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    uint32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {UTF8Sequence::Illegal, 1, 0};
    }
    for (uint8_t i = 1; i < need; ++i) {
        if (i >= available) return {UTF8Sequence::Truncated, i, 0};
        const uint8_t b = p[i];
        const uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {UTF8Sequence::Illegal, i, 0};
        c = (c << 6) | (b & 0x3F);
    }
    if (rejectNoncharacters && isNoncharacter(c)) return {UTF8Sequence::Illegal, need, 0};
    return {UTF8Sequence::Valid, need, c};
}

// Appends the UTF-8 form of c (a Unicode scalar value) at out; returns its length.
inline std::size_t encodeUTF8(uint32_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace jc

/*
 * Tests whether a code point belongs to a set, either a named class or an explicit list of
 * characters. Named classes are decided by ICU's general category or fixed code points and store
 * no members; an explicit set keeps a sorted list and searches it. The shared sets are built on
 * first use, and inversion is a flag applied to the final answer, so it works alike for every
 * kind.
 */
#include "Foundation/NSCharacterSet.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

NSCharacterSet::NSCharacterSet(Kind kind, std::u32string members, bool inverted)
    : kind_(kind), members_(std::move(members)), inverted_(inverted) {}

namespace {
std::shared_ptr<NSCharacterSet> shared(NSCharacterSet::Kind kind) {
    return std::make_shared<NSCharacterSet>(kind, std::u32string(), false);
}

// Tab is tested by itself because Unicode classes it as a control character, not a space
// separator.
bool isWhitespace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }
bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
}  // namespace

std::shared_ptr<NSCharacterSet> NSCharacterSet::whitespaceCharacterSet() {
    static const auto set = shared(Kind::Whitespace);
    return set;
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::newlineCharacterSet() {
    static const auto set = shared(Kind::Newline);
    return set;
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::whitespaceAndNewlineCharacterSet() {
    static const auto set = shared(Kind::WhitespaceAndNewline);
    return set;
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::decimalDigitCharacterSet() {
    static const auto set = shared(Kind::DecimalDigit);
    return set;
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::letterCharacterSet() {
    static const auto set = shared(Kind::Letter);
    return set;
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    std::u32string members;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0, n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT yields a negative value for ill-formed UTF-8, and such bytes are skipped rather
        // than failing the whole set.
        if (c >= 0) members.push_back(static_cast<char32_t>(c));
    }
    // The binary search in longCharacterIsMember relies on this order. "banana" is stored as
    // "abn".
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return std::make_shared<NSCharacterSet>(Kind::Explicit, std::move(members), false);
}

std::shared_ptr<NSCharacterSet> NSCharacterSet::invertedSet() const {
    // Makes a new set and leaves this one alone, which matters because the class sets are shared.
    return std::make_shared<NSCharacterSet>(kind_, members_, !inverted_);
}

bool NSCharacterSet::longCharacterIsMember(char32_t c) const {
    bool member = false;
    switch (kind_) {
        case Kind::Whitespace:
            member = isWhitespace(c);
            break;
        case Kind::Newline:
            member = isNewline(c);
            break;
        case Kind::WhitespaceAndNewline:
            member = isWhitespace(c) || isNewline(c);
            break;
        case Kind::DecimalDigit:
            member = u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
            break;
        case Kind::Letter: {
            uint32_t mask = U_MASK(u_charType(static_cast<UChar32>(c)));
            // Combining marks count as letters too, so an accent stored as its own code point is a
            // member.
            member = (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
            break;
        }
        case Kind::Explicit:
            member = std::binary_search(members_.begin(), members_.end(), c);
            break;
    }
    // Comparing with the flag flips the answer for an inverted set and leaves it as it is
    // otherwise.
    return member != inverted_;
}

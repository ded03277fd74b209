/*
 * Implements an immutable string that stores UTF-8 bytes but speaks to callers in UTF-16 indexes
 * and ranges. Methods with a range check it first, then either map it to bytes or go through a
 * UTF-16 copy. Many operations have a quick road over the bytes for ASCII or other simple text and
 * a general road through ICU, and both must give the same result. Length and hash are worked out
 * on demand and cached, so code that alters the text must call textChanged. Substring, case and
 * path methods hand back string objects and leave this one as it was.
 */
#include "Foundation/NSString.h"

#include <pwd.h>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSScanner.h"
#include "Foundation/NSURLCharacters.h"
#include "NSStringGeneral.h"
#include "NSTextCoding.h"
#include "NSTextFolding.h"

// ---------------------------------------------------------------------------
// UTF conversions

namespace {

// A malformed UTF-8 sequence becomes U+FFFD.
std::u16string toUTF16(std::string_view utf8) { return NSTextCoding::utf16FromUTF8(utf8); }

// A lone surrogate has no UTF-8 form and becomes U+FFFD.
std::string toUTF8(const char16_t* units, std::size_t length) { return NSTextCoding::utf8FromUTF16(units, length); }

std::string toUTF8(const std::u16string& units) { return toUTF8(units.data(), units.size()); }

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isASCII(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Calls f(codePoint, byteStart, byteEnd) for each code point of UTF-8 text;
// invalid bytes come as U+FFFD. f returns false to stop.
template <class F>
void forEachCodePoint(std::string_view utf8, F f) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    // ICU's macros count in int32_t, so the text must be shorter than 2 GiB.
    int32_t i = 0, n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT reports a malformed sequence as a negative value but still moves i past it, so
        // the loop goes forward on bad bytes too.
        if (c < 0) c = 0xFFFD;
        if (!f(static_cast<char32_t>(c), static_cast<std::size_t>(start), static_cast<std::size_t>(i))) return;
    }
}

std::u16string fromUnicodeString(const icu::UnicodeString& u) {
    // The length is passed on because getBuffer does not promise a terminating zero.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

icu::UnicodeString toUnicodeString(std::u16string_view units) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and basic access

NSString::NSString(std::string utf8) : text_(std::move(utf8)) {}

std::shared_ptr<NSString> NSString::string() {
    // Never destroyed: worker threads may still use it while the process runs its exit handlers.
    static const auto& empty = *new std::shared_ptr<NSString>(std::make_shared<NSString>());
    return empty;
}

// Takes the bytes as they are, without a check. text_ can therefore hold malformed UTF-8, and the
// methods that decode it have to cope with that; stringWithUTF8Bytes is the strict way in.
std::shared_ptr<NSString> NSString::stringWithText(std::string utf8) {
    return std::make_shared<NSString>(std::move(utf8));
}

std::shared_ptr<NSString> NSString::stringWithUTF8String(const char* utf8) {
    if (!utf8) return nullptr;
    return stringWithUTF8Bytes(utf8, std::char_traits<char>::length(utf8));
}

std::shared_ptr<NSString> NSString::stringWithUTF8Bytes(const char* bytes, std::size_t length) {
    // A null pointer is accepted only together with a length of 0.
    if (!bytes && length) return nullptr;
    if (!isValidUTF8(bytes, length)) return nullptr;
    return std::make_shared<NSString>(std::string(bytes, length));
}

std::shared_ptr<NSString> NSString::stringWithCharacters(const unichar* characters, std::size_t length) {
    if (!characters && length) return nullptr;
    return std::make_shared<NSString>(toUTF8(characters, length));
}

std::shared_ptr<NSString> NSString::stringWithBytes(const void* bytes, std::size_t length, NSStringEncoding encoding) {
    if (!bytes && length) return nullptr;
    const auto* b = static_cast<const uint8_t*>(bytes);
    switch (encoding) {
        case NSUTF8StringEncoding:
            return stringWithUTF8Bytes(static_cast<const char*>(bytes), length);
        case NSASCIIStringEncoding:
            // ASCII bytes are UTF-8 already, so they are copied once they have passed; one byte of
            // 0x80 or above refuses the whole text.
            for (std::size_t i = 0; i < length; ++i)
                if (b[i] >= 0x80) return nullptr;
            return std::make_shared<NSString>(std::string(static_cast<const char*>(bytes), length));
        case NSISOLatin1StringEncoding: {
            std::string out;
            out.reserve(length);
            // A Latin-1 byte is its own code point, so 0xE9 becomes the two UTF-8 bytes C3 A9.
            for (std::size_t i = 0; i < length; ++i) NSTextCoding::appendUTF8(out, b[i]);
            return std::make_shared<NSString>(std::move(out));
        }
        default:
            return nullptr;
    }
}

std::shared_ptr<NSString> NSString::stringWithData(const std::shared_ptr<NSData>& data, NSStringEncoding encoding) {
    if (!data) return nullptr;
    return stringWithBytes(data->bytes(), data->length(), encoding);
}

std::shared_ptr<NSData> NSString::dataUsingEncoding(NSStringEncoding encoding) const {
    switch (encoding) {
        case NSUTF8StringEncoding:
            return NSData::dataWithBytes(text_.data(), text_.size());
        case NSASCIIStringEncoding:
        case NSISOLatin1StringEncoding: {
            // The first code point the encoding cannot hold: 0x80 for ASCII, 0x100 for Latin-1.
            const char32_t limit = encoding == NSASCIIStringEncoding ? 0x80 : 0x100;
            std::vector<uint8_t> bytes;
            bytes.reserve(text_.size());
            bool ok = true;
            forEachCodePoint(text_, [&](char32_t c, std::size_t, std::size_t) {
                // Notes the failure and stops the walk with one assignment. The caller then gets
                // null rather than text with characters lost.
                if (c >= limit) return ok = false;
                bytes.push_back(static_cast<uint8_t>(c));
                return true;
            });
            if (!ok) return nullptr;
            return std::make_shared<NSData>(std::move(bytes));
        }
        default:
            return nullptr;
    }
}

bool NSString::isValidUTF8(const char* bytes, std::size_t length) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        int32_t pos = 0;
        const uint8_t* p = s + i;
        // The window is cut to four bytes, the longest UTF-8 sequence. That keeps the int32_t
        // counters of the macro small whatever the full length is; pos counts from p, not from the
        // start.
        int32_t len = static_cast<int32_t>(std::min<std::size_t>(length - i, 4));
        U8_NEXT(p, pos, len, c);
        if (c < 0) return false;
        i += static_cast<std::size_t>(pos);
    }
    return true;
}

std::size_t NSString::length() const {
    // SIZE_MAX marks a length not yet counted. Two threads may both count it, but they store the
    // same number, so relaxed ordering is enough.
    std::size_t cached = length_.load(std::memory_order_relaxed);
    if (cached != SIZE_MAX) return cached;
    // Decodes as utf16() does, so that both agree even on malformed bytes.
    std::size_t units = NSTextCoding::utf16Length(text_);
    length_.store(units, std::memory_order_relaxed);
    return units;
}

std::u16string NSString::utf16() const { return toUTF16(text_); }

// Walks from the front, so the cost grows with the index; a loop over many indexes does better
// with one utf16() copy. A code point above U+FFFF takes two indexes: for U+1F600 at the start,
// index 0 gives D83D and index 1 gives DE00.
unichar NSString::characterAtIndex(std::size_t index) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    int32_t i = 0, n = static_cast<int32_t>(text_.size());
    std::size_t unit = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            if (unit == index) return static_cast<unichar>(c);
            ++unit;
        } else {
            if (unit == index) return static_cast<unichar>(U16_LEAD(c));
            if (unit + 1 == index) return static_cast<unichar>(U16_TRAIL(c));
            unit += 2;
        }
    }
    NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: Range or index out of bounds");
}

std::shared_ptr<NSString> NSString::copy() const { return std::make_shared<NSString>(text_); }

std::shared_ptr<NSMutableString> NSString::mutableCopy() const { return NSMutableString::stringWithString(text_); }

bool NSString::isEqualToString(const NSString* other) const {
    if (!other) return false;
    if (other == this) return true;
    return text_ == other->text_;
}

std::shared_ptr<NSString> NSString::description() const {
    // Returns this very object, so it has to be owned by a shared pointer. The cast drops const
    // only because the return type asks for it.
    return std::const_pointer_cast<NSString>(std::static_pointer_cast<const NSString>(self()));
}

bool NSString::equals(const NSObject& other) const {
    auto* s = dynamic_cast<const NSString*>(&other);
    // Equality is by bytes: a precomposed é and an e followed by U+0301 are different strings
    // here, although compare without options calls them the same.
    return s && s->text_ == text_;
}

std::size_t NSString::hash() const {
    std::size_t cached = hash_.load(std::memory_order_relaxed);
    if (cached) return cached;
    std::size_t h = std::hash<std::string_view>()(text_);
    // 0 means not computed yet, so a real hash of 0 is stored as 1. Otherwise such a string would
    // be hashed again at each call.
    if (!h) h = 1;
    hash_.store(h, std::memory_order_relaxed);
    return h;
}

// Puts both caches back to their unknown marks. Left out after a change to text_, it would let
// length, range checks and hash answer for the old text.
void NSString::textChanged() {
    hash_.store(0, std::memory_order_relaxed);
    length_.store(SIZE_MAX, std::memory_order_relaxed);
}

void NSString::checkRange(NSRange range, const char* method) const {
    std::size_t len = length();
    // Compares with len - location because location + length could wrap: for length 5 and the
    // range {3, SIZE_MAX} the sum would be 2, while SIZE_MAX > 5 - 3 is caught. The first test
    // keeps the subtraction from wrapping.
    if (range.location > len || range.length > len - range.location)
        NSException::raise(NSRangeException, std::string("-[NSString ") + method + "]: Range {" +
                                                 std::to_string(range.location) + ", " + std::to_string(range.length) +
                                                 "} out of bounds; string length " + std::to_string(len));
}

// ---------------------------------------------------------------------------
// Folding for comparison and search

namespace {

const icu::Normalizer2* nfd() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    // ICU may fail to supply the instance, so callers test the pointer and go on without
    // decomposition.
    return instance;
}

// A code point that is no combining mark and stays as it is under canonical
// composition: neither decomposed differently nor composed with what precedes.
bool isPlainCodePointByProperties(UChar32 c) {
    return u_getCombiningClass(c) == 0 && u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

// The answers for the code points of one and two bytes of UTF-8 (Latin,
// Greek, Cyrillic, Hebrew, Arabic...), looked up once.
const std::bitset<0x800>& plainTwoByteCodePoints() {
    static const std::bitset<0x800> table = [] {
        std::bitset<0x800> plain;
        for (UChar32 x = 0; x < 0x800; ++x) plain[static_cast<std::size_t>(x)] = isPlainCodePointByProperties(x);
        return plain;
    }();
    return table;
}

bool isPlainCodePoint(UChar32 c) {
    return c < 0x800 ? plainTwoByteCodePoints()[static_cast<std::size_t>(c)] : isPlainCodePointByProperties(c);
}

}  // namespace

std::u16string NSTextFolding::foldText(std::u16string_view text, NSStringCompareOptions options) {
    const bool caseless = options & NSCaseInsensitiveSearch;
    const bool diacritics = options & NSDiacriticInsensitiveSearch;
    // Literal search turns decomposition off, but ignoring diacritics needs it: the marks can be
    // dropped only once they are code points of their own.
    const bool decompose = !(options & NSLiteralSearch) || diacritics;
    // ASCII has no marks and does not change under decomposition, so lowering A to Z is all the
    // folding there is.
    if (isASCII(text)) {
        std::u16string out(text);
        if (caseless)
            for (auto& c : out)
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u = toUnicodeString(text);
    if (decompose && nfd()) u = nfd()->normalize(u, status);
    if (caseless) {
        u.foldCase();
        // Case folding can leave text that is no longer in decomposed form, so it is normalized a
        // second time; without this, equal texts could fold to different units.
        if (decompose && nfd()) u = nfd()->normalize(u, status);
    }
    std::u16string out = fromUnicodeString(u);
    // Drops the nonspacing marks from the decomposed text: é has become e and U+0301, and e is
    // what remains. A text of marks alone folds to nothing.
    if (diacritics) {
        std::u16string kept;
        kept.reserve(out.size());
        for (std::size_t i = 0; i < out.size();) {
            std::size_t start = i;
            UChar32 c;
            U16_NEXT(out.data(), i, out.size(), c);
            if (u_charType(c) != U_NON_SPACING_MARK) kept.append(out, start, i - start);
        }
        out.swap(kept);
    }
    return out;
}

namespace {

using NSTextFolding::foldText;

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1, 0 or 1. With numeric set, runs of ASCII digits are ordered by value, and other units
// one by one.
int compareUnits(std::u16string_view a, std::u16string_view b, bool numeric) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (numeric && isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isAsciiDigit(a[ei])) ++ei;
            while (ej < b.size() && isAsciiDigit(b[ej])) ++ej;
            // Leading zeros are skipped but the last digit is kept, so 000 counts as 0 and not as
            // an empty run.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0') ++si;
            while (sj + 1 < ej && b[sj] == u'0') ++sj;
            std::size_t li = ei - si, lj = ej - sj;
            // Without leading zeros the longer run is the larger number, which avoids any
            // overflow: 9 comes before 10 because 1 < 2 digits. Runs of equal length are settled
            // by their first differing digit.
            if (li != lj) return li < lj ? -1 : 1;
            for (std::size_t k = 0; k < li; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            // Equal values go on after both runs, whose lengths may differ: file007 and file7
            // compare as the same.
            i = ei;
            j = ej;
            continue;
        }
        // The order is that of code units, not code points: U+1F600 starts with D83D and so comes
        // before U+FF01.
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is the beginning of the other, the shorter comes first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

NSComparisonResult toResult(int c) {
    return c < 0   ? NSComparisonResult::NSOrderedAscending
           : c > 0 ? NSComparisonResult::NSOrderedDescending
                   : NSComparisonResult::NSOrderedSame;
}

// A stretch of text folded for searching, with the way back to the original
// UTF-16 indexes. Folding works per cluster (a base character with the
// combining marks after it), and matches must begin and end on cluster bounds,
// so "e" is not found inside "é" unless diacritics are ignored.
struct FoldedText {
    std::u16string units;
    std::vector<uint32_t> clusterOf;        // per folded unit
    std::vector<std::size_t> clusterStart;  // per cluster, plus the end

    // Folds s[from, to). The recorded cluster starts are indexes into the whole of s, so the
    // matches need no shift afterwards.
    FoldedText(const std::u16string& s, std::size_t from, std::size_t to, NSStringCompareOptions options) {
        const bool literal = options & NSLiteralSearch;
        std::size_t i = from;
        while (i < to) {
            std::size_t start = i;
            UChar32 c;
            U16_NEXT(s.data(), i, to, c);
            if (!literal) {
                // Looks one code point ahead with j and takes it in only if it is a combining
                // mark, so the next base character begins a new cluster. Literal search skips
                // this, and there a cluster is one code point.
                while (i < to) {
                    std::size_t j = i;
                    UChar32 d;
                    U16_NEXT(s.data(), j, to, d);
                    if (u_getCombiningClass(d) == 0) break;
                    i = j;
                }
            }
            auto cluster = static_cast<uint32_t>(clusterStart.size());
            clusterStart.push_back(start);
            // A lone ASCII character is folded on the spot, with the result foldText would give,
            // to spare a string per character.
            if (i - start == 1 && s[start] < 0x80) {
                char16_t u = s[start];
                if ((options & NSCaseInsensitiveSearch) && u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
                units.push_back(u);
                clusterOf.push_back(cluster);
            } else {
                std::u16string f = foldText(std::u16string_view(s).substr(start, i - start), options);
                units += f;
                // The units a cluster folds to share its number. With case ignored ß becomes ss,
                // both of one cluster, so a search for a single s does not hit half of it. A
                // cluster may also fold to no units.
                clusterOf.insert(clusterOf.end(), f.size(), cluster);
            }
        }
        // The extra entry lets original look up the start of the following cluster even for the
        // last one.
        clusterStart.push_back(to);
    }

    bool startsCluster(std::size_t i) const { return i == 0 || i >= units.size() || clusterOf[i] != clusterOf[i - 1]; }
    bool endsCluster(std::size_t e) const { return e == units.size() || e == 0 || clusterOf[e] != clusterOf[e - 1]; }
    bool matchesAt(std::size_t i, const std::u16string& needle) const {
        return i + needle.size() <= units.size() && units.compare(i, needle.size(), needle) == 0 && startsCluster(i) &&
               endsCluster(i + needle.size());
    }
    // Needs n of at least 1. For e, U+0301, a with diacritics ignored the folded text is ea; a
    // match of e at 0 starts at cluster start 0 and ends at cluster start 2, giving {0, 2} with
    // the mark included.
    NSRange original(std::size_t i, std::size_t n) const {
        std::size_t location = clusterStart[clusterOf[i]];
        std::size_t end = clusterStart[clusterOf[i + n - 1] + 1];
        return NSMakeRange(location, end - location);
    }
};

// Matches of needle in s[range] by plain comparison of code units.
std::vector<NSRange> unitMatches(const std::u16string& s, NSRange range, std::u16string_view needleText,
                                 NSStringCompareOptions options, bool all) {
    std::vector<NSRange> found;
    const bool backwards = options & NSBackwardsSearch;
    const bool anchored = options & NSAnchoredSearch;
    const std::size_t from = range.location, to = NSMaxRange(range);
    const std::size_t n = needleText.size();
    // Also keeps to - n from wrapping below the start of the range.
    if (n > range.length) return found;
    auto at = [&](std::size_t i) { return std::u16string_view(s).substr(i, n) == needleText; };
    if (anchored) {
        // An anchored search has one place to look: the end of the range when going backwards, its
        // start otherwise.
        std::size_t i = backwards ? to - n : from;
        if (at(i)) found.push_back(NSMakeRange(i, n));
        return found;
    }
    if (backwards && !all) {
        // Begins one past the last possible place because i is lowered before its use: the tests
        // run from to - n down to from, and the unsigned index does not drop below 0 inside the
        // loop.
        for (std::size_t i = to - n + 1; i-- > from;)
            if (at(i)) {
                found.push_back(NSMakeRange(i, n));
                break;
            }
        return found;
    }
    for (std::size_t i = from; i + n <= to;) {
        if (at(i)) {
            found.push_back(NSMakeRange(i, n));
            if (!all) break;
            // Goes on behind the match, so matches do not overlap: aa in aaaa is found at 0 and 2,
            // not at 1.
            i += n;
        } else {
            ++i;
        }
    }
    return found;
}

// Matches of needle in s[range]: the first (or last, with NSBackwardsSearch),
// or with all set every non-overlapping one from the front. Without case or
// diacritic folding, text and needle that canonical equivalence leaves as they
// are compare unit by unit.
std::vector<NSRange> findMatches(const std::u16string& s, NSRange range, std::u16string_view needleText,
                                 NSStringCompareOptions options, bool all) {
    if (needleText.empty() || range.length == 0) return {};
    const bool folding = options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch);
    // Folding is costly, so it is avoided when it would change nothing: in a literal search, or
    // when both needle and searched range are plain text.
    const bool plain =
        !folding && ((options & NSLiteralSearch) ||
                     (NSStringGeneral::isPlainText(needleText) &&
                      NSStringGeneral::isPlainText(std::u16string_view(s).substr(range.location, range.length))));
    if (plain) return unitMatches(s, range, needleText, options, all);
    return NSStringGeneral::foldedMatches(s, range, needleText, options, all);
}

}  // namespace

std::vector<NSRange> NSStringGeneral::foldedMatches(const std::u16string& s, NSRange range,
                                                    std::u16string_view needleText, NSStringCompareOptions options,
                                                    bool all) {
    std::vector<NSRange> found;
    if (needleText.empty() || range.length == 0) return found;
    const bool backwards = options & NSBackwardsSearch;
    const bool anchored = options & NSAnchoredSearch;
    const std::u16string needle = foldText(needleText, options);
    // A needle of combining marks alone folds to nothing when diacritics are ignored, and nothing
    // matches it.
    if (needle.empty()) return found;
    const FoldedText hay(s, range.location, NSMaxRange(range), options);
    const std::size_t n = needle.size();
    // Compares folded lengths, which may differ from the original ones; it also guards the
    // subtractions below.
    if (n > hay.units.size()) return found;
    if (anchored) {
        std::size_t i = backwards ? hay.units.size() - n : 0;
        if (hay.matchesAt(i, needle)) found.push_back(hay.original(i, n));
        return found;
    }
    if (backwards && !all) {
        // Tests the folded positions from the last possible one down to 0; the first hit is the
        // match furthest back.
        for (std::size_t i = hay.units.size() - n + 1; i-- > 0;)
            if (hay.matchesAt(i, needle)) {
                found.push_back(hay.original(i, n));
                break;
            }
        return found;
    }
    for (std::size_t i = 0; i + n <= hay.units.size();) {
        if (hay.matchesAt(i, needle)) {
            found.push_back(hay.original(i, n));
            if (!all) break;
            i += n;
        } else {
            ++i;
        }
    }
    return found;
}

bool NSStringGeneral::isPlainText(std::string_view utf8) {
    const auto& twoByte = plainTwoByteCodePoints();
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(utf8.size());
    while (i < n) {
        // Eight ASCII bytes at a time.
        for (uint64_t word; i + 8 <= n; i += 8) {
            // memcpy reads the word without asking for alignment. The mask picks the top bit of
            // each byte, which is clear in ASCII, so one test clears eight bytes; otherwise the
            // code below takes one code point and the loop tries again.
            std::memcpy(&word, s + i, sizeof word);
            if (word & 0x8080808080808080u) break;
        }
        if (i >= n) break;
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            ++i;
        } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // Joins five bits of the lead byte with six of the next: C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9. Leads below C2 are left to U8_NEXT, since they would be overlong forms.
            if (!twoByte[((lead & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)]) return false;
            i += 2;
        } else {
            UChar32 c;
            U8_NEXT(s, i, n, c);
            // Malformed bytes count as not plain, because decoding would turn them into U+FFFD and
            // the byte roads would not.
            if (c < 0 || !isPlainCodePoint(c)) return false;
        }
    }
    return true;
}

bool NSStringGeneral::isPlainText(std::u16string_view utf16) {
    const auto n = utf16.size();
    for (std::size_t i = 0; i < n;) {
        if (utf16[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U16_NEXT(utf16.data(), i, n, c);
        // A lone surrogate is likewise not plain, as it does not survive the way back to UTF-8.
        if (U_IS_SURROGATE(c) || !isPlainCodePoint(c)) return false;
    }
    return true;
}

namespace {

// The last text this thread judged plain or not, with the answer: a chain of
// steps over one name (an upper-casing, then replacements that find nothing
// and hand back the same string) judges it once. Steps whose result they know
// to be plain say so. Short texts only, compared whole.
struct PlainTextMemo {
    std::string text;
    bool plain = false;
    // Tells an empty text that was judged from a memo that was never filled.
    bool known = false;
};
// One memo per thread, so no lock is needed.
thread_local PlainTextMemo plainTextMemo;
constexpr std::size_t kPlainTextMemoLimit = 128;

void rememberPlainness(std::string_view text, bool plain) {
    // A longer text is not stored, and the memo keeps what it had.
    if (text.size() > kPlainTextMemoLimit) return;
    plainTextMemo.text.assign(text);
    plainTextMemo.plain = plain;
    plainTextMemo.known = true;
}

bool isPlainTextRemembered(std::string_view text) {
    if (plainTextMemo.known && plainTextMemo.text == text) return plainTextMemo.plain;
    const bool plain = NSStringGeneral::isPlainText(text);
    rememberPlainness(text, plain);
    return plain;
}

}  // namespace

// ---------------------------------------------------------------------------
// Comparison and search

NSComparisonResult NSString::compare(std::string_view other, NSStringCompareOptions options) const {
    const bool numeric = options & NSNumericSearch;
    // For ASCII the order of bytes is the order of UTF-16 units, and there is nothing to
    // decompose, so the bytes can be compared without conversion.
    if (!(options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch)) && isASCII(text_) && isASCII(other)) {
        if (!numeric) return toResult(std::string_view(text_).compare(other));
        std::u16string a = toUTF16(text_), b = toUTF16(other);
        return toResult(compareUnits(a, b, true));
    }
    const std::u16string a = toUTF16(text_), b = toUTF16(other);
    if ((options & NSLiteralSearch) && !(options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch)))
        return toResult(compareUnits(a, b, numeric));
    // Both sides are folded with the same options. Without literal search this makes a precomposed
    // é equal to e followed by U+0301.
    return toResult(compareUnits(foldText(a, options), foldText(b, options), numeric));
}

NSComparisonResult NSString::caseInsensitiveCompare(std::string_view other) const {
    return compare(other, NSCaseInsensitiveSearch);
}

NSComparisonResult NSString::localizedCaseInsensitiveCompare(std::string_view other) const {
    // One collator per thread, remade when the default locale changes.
    thread_local std::unique_ptr<icu::Collator> collator;
    thread_local std::string collatorLocale;
    const icu::Locale& current = icu::Locale::getDefault();
    const char* name = current.getName();
    if (!collator || collatorLocale != name) {
        // The POSIX variant (what a "C" environment gives) orders by code point,
        // upper case apart from lower case; collate as its language does instead.
        icu::Locale locale = std::string_view(current.getVariant()) == "POSIX"
                                 ? icu::Locale(current.getLanguage(), current.getCountry())
                                 : current;
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            // The collator stays empty, so the next call on this thread tries to create it again.
            return caseInsensitiveCompare(other);
        }
        // Secondary strength ignores case but heeds accents: a and A are the same, a and á are
        // not.
        collator->setStrength(icu::Collator::SECONDARY);
        collatorLocale = name;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r =
        collator->compareUTF8(icu::StringPiece(text_.data(), static_cast<int32_t>(text_.size())),
                              icu::StringPiece(other.data(), static_cast<int32_t>(other.size())), status);
    if (U_FAILURE(status)) return caseInsensitiveCompare(other);
    return toResult(r);
}

// Compares bytes, without any folding. An empty prefix gives false, not true.
bool NSString::hasPrefix(std::string_view prefix) const {
    return !prefix.empty() && std::string_view(text_).substr(0, prefix.size()) == prefix;
}

bool NSString::hasSuffix(std::string_view suffix) const {
    // The size test comes before the subtraction, which would wrap for a suffix longer than the
    // text.
    return !suffix.empty() && text_.size() >= suffix.size() &&
           std::string_view(text_).substr(text_.size() - suffix.size()) == suffix;
}

NSRange NSString::rangeOfString(std::string_view search, NSStringCompareOptions options) const {
    return rangeOfString(search, options, NSMakeRange(0, length()));
}

NSRange NSString::rangeOfString(std::string_view search, NSStringCompareOptions options, NSRange searchRange) const {
    checkRange(searchRange, "rangeOfString:options:range:");
    auto found = findMatches(utf16(), searchRange, toUTF16(search), options, false);
    // The range counts UTF-16 units from the start of the whole string, also when only a part was
    // searched. No match, which includes an empty search text, gives NSNotFound with length 0.
    return found.empty() ? NSMakeRange(NSNotFound, 0) : found.front();
}

bool NSString::containsString(std::string_view search) const { return rangeOfString(search).location != NSNotFound; }

// Finds the first character of the set, or the last with NSBackwardsSearch; anchored, it looks at
// one character and gives up. A character above U+FFFF gives a range of length 2.
NSRange NSStringGeneral::characterRange(std::string_view text, const NSCharacterSet& set,
                                        NSStringCompareOptions options) {
    const std::u16string s = toUTF16(text);
    const bool backwards = options & NSBackwardsSearch;
    const bool anchored = options & NSAnchoredSearch;
    if (!backwards) {
        for (std::size_t i = 0; i < s.size();) {
            std::size_t start = i;
            UChar32 c;
            U16_NEXT(s.data(), i, s.size(), c);
            if (set.longCharacterIsMember(static_cast<char32_t>(c))) return NSMakeRange(start, i - start);
            if (anchored) break;
        }
    } else {
        for (std::size_t i = s.size(); i > 0;) {
            std::size_t end = i;
            UChar32 c;
            U16_PREV(s.data(), 0, i, c);
            if (set.longCharacterIsMember(static_cast<char32_t>(c))) return NSMakeRange(i, end - i);
            if (anchored) break;
        }
    }
    return NSMakeRange(NSNotFound, 0);
}

// Decodes the UTF-8 bytes in place, counting UTF-16 units, as the UTF-16 form
// would give them; from the back, a malformed sequence (which the front-to-back
// decoding may cut differently) takes the general road.
NSRange NSString::rangeOfCharacterFromSet(const NSCharacterSet& set, NSStringCompareOptions options) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    const auto n = static_cast<int32_t>(text_.size());
    const bool anchored = options & NSAnchoredSearch;
    if (!(options & NSBackwardsSearch)) {
        std::size_t unit = 0;
        for (int32_t i = 0; i < n;) {
            UChar32 c;
            U8_NEXT(s, i, n, c);
            if (c < 0) c = 0xFFFD;
            // One or two units, so unit stays in step with the UTF-16 index while i runs over
            // bytes.
            const std::size_t width = U16_LENGTH(c);
            if (set.longCharacterIsMember(static_cast<char32_t>(c))) return NSMakeRange(unit, width);
            if (anchored) break;
            unit += width;
        }
        return NSMakeRange(NSNotFound, 0);
    }
    std::size_t fromEnd = 0;
    for (int32_t i = n; i > 0;) {
        UChar32 c;
        U8_PREV(s, 0, i, c);
        if (c < 0) return NSStringGeneral::characterRange(text_, set, options);
        const std::size_t width = U16_LENGTH(c);
        // The index is found from the back: in ab followed by U+1F600 the length is 4, and
        // reaching b with fromEnd 2 and width 1 gives 4 - 2 - 1 = 1.
        if (set.longCharacterIsMember(static_cast<char32_t>(c))) return NSMakeRange(length() - fromEnd - width, width);
        if (anchored) break;
        fromEnd += width;
    }
    return NSMakeRange(NSNotFound, 0);
}

// ---------------------------------------------------------------------------
// Substrings and new strings

std::shared_ptr<NSString> NSString::substringFromIndex(std::size_t index) const {
    // checkRange is called here just to raise with this method's name. It must come first, since
    // length() - index would wrap for an index past the end.
    if (index > length()) checkRange(NSMakeRange(index, 0), "substringFromIndex:");
    return substringWithRange(NSMakeRange(index, length() - index));
}

std::shared_ptr<NSString> NSString::substringToIndex(std::size_t index) const {
    // The range {0, index} is out of bounds exactly when index is past the end, so this call
    // raises.
    if (index > length()) checkRange(NSMakeRange(0, index), "substringToIndex:");
    return substringWithRange(NSMakeRange(0, index));
}

std::string NSStringGeneral::substring(std::string_view text, NSRange range) {
    const std::u16string s = toUTF16(text);
    // The range must have been checked. A surrogate pair cut in half leaves a lone surrogate,
    // which turns into U+FFFD in the result.
    return toUTF8(s.data() + range.location, range.length);
}

namespace {

// The bytes of UTF-16 range in well-formed UTF-8 text, walked from the front;
// false where the range cuts a surrogate pair or the walk meets malformed
// bytes.
bool byteRangeOf(std::string_view text, NSRange range, std::size_t& begin, std::size_t& end) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    const std::size_t first = range.location, last = NSMaxRange(range);
    std::size_t unit = 0;
    bool begun = false;
    for (int32_t i = 0;;) {
        // The start is tested before the end, so an empty range finds both at the same byte.
        if (!begun && unit == first) {
            begin = static_cast<std::size_t>(i);
            begun = true;
        }
        // If the range ends inside a surrogate pair, unit steps over last, this test fails from
        // then on, and the walk returns false at the end of the text.
        if (unit == last) {
            end = static_cast<std::size_t>(i);
            return begun;
        }
        if (i >= n) return false;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
        unit += U16_LENGTH(c);
        // The start was stepped over: it lies between the two halves of a pair and has no byte
        // position.
        if (!begun && unit > first) return false;
    }
}

}  // namespace

std::shared_ptr<NSString> NSString::substringWithRange(NSRange range) const {
    checkRange(range, "substringWithRange:");
    std::size_t begin = 0, end = 0;
    // The quick road copies bytes; what it cannot place on code point bounds is cut in UTF-16 form
    // instead.
    if (byteRangeOf(text_, range, begin, end)) return std::make_shared<NSString>(text_.substr(begin, end - begin));
    return std::make_shared<NSString>(NSStringGeneral::substring(text_, range));
}

std::shared_ptr<NSString> NSString::stringByAppendingString(std::string_view other) const {
    std::string out;
    out.reserve(text_.size() + other.size());
    out.append(text_).append(other);
    return std::make_shared<NSString>(std::move(out));
}

namespace {

// text with each of matches (UTF-16 ranges, in order) replaced, through UTF-16.
std::string splicedMatches(const std::u16string& s, const std::vector<NSRange>& matches, std::string_view replacement) {
    std::u16string out;
    const std::u16string with = toUTF16(replacement);
    std::size_t pos = 0;
    for (const auto& m : matches) {
        // Copies the text between the last match and this one, then the replacement. The matches
        // must be in ascending order without overlap, or m.location - pos would wrap.
        out.append(s, pos, m.location - pos).append(with);
        pos = NSMaxRange(m);
    }
    out.append(s, pos, std::u16string::npos);
    return toUTF8(out);
}

}  // namespace

std::string NSStringGeneral::replacedByFolding(std::string_view text, std::string_view target,
                                               std::string_view replacement, NSStringCompareOptions options,
                                               NSRange range, std::size_t* count) {
    const std::u16string s = toUTF16(text);
    // Asks for each match from the front, with positions in s, which is then cut with the same
    // ranges.
    const auto matches = foldedMatches(s, range, toUTF16(target), options, true);
    if (count) *count = matches.size();
    return matches.empty() ? std::string(text) : splicedMatches(s, matches, replacement);
}

namespace {

// The string itself where a result equals it and it cannot change (an
// immutable string is a value); a new string otherwise.
std::shared_ptr<NSString> sameString(const NSString& string) {
    // Tests for exactly NSString, because a subclass may be mutable and sharing it would let the
    // result change later.
    if (typeid(string) == typeid(NSString)) {
        try {
            return std::const_pointer_cast<NSString>(std::static_pointer_cast<const NSString>(string.self()));
        } catch (const std::bad_weak_ptr&) {
            // Not owned by a shared pointer: a copy it is.
        }
    }
    return std::make_shared<NSString>(string.text());
}

// Every occurrence of target in the whole text replaced in one pass of byte
// search, when nothing can fold: every match lies on UTF-8 code point bounds,
// and text and target that canonical equivalence leaves as they are match
// exactly where their bytes do. The replacement must come out as the general
// road's UTF-16 round trip gives it. False where the general road is needed;
// out is left alone when *count is 0.
bool replacedBytewise(const std::string& text, std::string_view target, std::string_view replacement,
                      NSStringCompareOptions options, std::string& out, std::size_t* count) {
    // These options need folding, or ask for a single anchored place or a backward search, which a
    // forward byte search cannot give.
    if (options & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSAnchoredSearch | NSBackwardsSearch))
        return false;
    // The cheap ASCII tests come first, and the judgement of the whole text last, with its answer
    // remembered for the next step of a chain. The replacement must be valid UTF-8 on the plain
    // text branch, since the UTF-16 road would turn bad bytes into U+FFFD.
    if (!(options & NSLiteralSearch) && !(isASCII(target) && isASCII(text)) &&
        !(NSStringGeneral::isPlainText(target) && NSString::isValidUTF8(replacement.data(), replacement.size()) &&
          isPlainTextRemembered(text)))
        return false;
    // An empty target counts as not found, as find would report a hit at 0 and the loop would not
    // advance.
    std::size_t hit = target.empty() ? std::string::npos : text.find(target);
    std::size_t pos = 0, n = 0;
    if (hit != std::string::npos) out.reserve(text.size() + replacement.size());
    // Copies the piece before the hit and then the replacement. For a-b-c with - replaced by +,
    // the hits are 1 and 3, pos moves to 2 and 4, and the rest from 4 is added after the loop.
    for (; hit != std::string::npos; pos = hit + target.size(), hit = text.find(target, pos), ++n)
        out.append(text, pos, hit - pos).append(replacement);
    if (n) {
        out.append(text, pos, std::string::npos);
        // Plain text with plain pieces put in stays plain.
        if (plainTextMemo.known && plainTextMemo.text == text && plainTextMemo.plain)
            rememberPlainness(out, NSStringGeneral::isPlainText(replacement));
    }
    *count = n;
    return true;
}

}  // namespace

std::string NSString::replacingOccurrences(std::string_view target, std::string_view replacement,
                                           NSStringCompareOptions options, NSRange searchRange,
                                           std::size_t* count) const {
    checkRange(searchRange, "replaceOccurrencesOfString:withString:options:range:");
    if (count) *count = 0;
    // An empty target replaces nothing, but a bad range has already raised by now.
    if (target.empty()) return text_;
    std::string out;
    std::size_t replaced = 0;
    // The byte road knows no ranges, so it is tried only when the search covers the whole string.
    if (searchRange.location == 0 && searchRange.length == length() &&
        replacedBytewise(text_, target, replacement, options, out, &replaced)) {
        if (count) *count = replaced;
        return replaced ? out : text_;
    }
    const std::u16string s = utf16();
    const auto matches = findMatches(s, searchRange, toUTF16(target), options, true);
    if (count) *count = matches.size();
    return matches.empty() ? text_ : splicedMatches(s, matches, replacement);
}

std::shared_ptr<NSString> NSString::stringByReplacingOccurrencesOfString(std::string_view target,
                                                                         std::string_view replacement,
                                                                         NSStringCompareOptions options) const {
    // The whole text: no range to check, no UTF-16 length to count.
    std::string out;
    std::size_t count = 0;
    // With nothing replaced an immutable string is handed back itself, which spares a copy; a
    // mutable one is copied.
    if (replacedBytewise(text_, target, replacement, options, out, &count))
        return count ? std::make_shared<NSString>(std::move(out)) : sameString(*this);
    return stringByReplacingOccurrencesOfString(target, replacement, options, NSMakeRange(0, length()));
}

std::shared_ptr<NSString> NSString::stringByReplacingOccurrencesOfString(std::string_view target,
                                                                         std::string_view replacement,
                                                                         NSStringCompareOptions options,
                                                                         NSRange searchRange) const {
    // Makes a new object even when nothing was replaced, unlike the form without a range.
    return std::make_shared<NSString>(replacingOccurrences(target, replacement, options, searchRange, nullptr));
}

std::shared_ptr<NSString> NSString::stringByReplacingCharactersInRange(NSRange range,
                                                                       std::string_view replacement) const {
    checkRange(range, "stringByReplacingCharactersInRange:withString:");
    // In ASCII text the UTF-16 index is the byte index, so the range applies to the bytes
    // directly. The replacement itself need not be ASCII.
    if (isASCII(text_)) {
        std::string out = text_;
        out.replace(range.location, range.length, replacement);
        return std::make_shared<NSString>(std::move(out));
    }
    std::u16string s = utf16();
    // Other text is changed in UTF-16 form, where a range that cuts a surrogate pair leaves half
    // of it behind, to become U+FFFD.
    s.replace(range.location, range.length, toUTF16(replacement));
    return std::make_shared<NSString>(toUTF8(s));
}

std::string NSStringGeneral::trimmed(std::string_view text, const NSCharacterSet& set) {
    // begin at the text's size means no kept character yet. For a, b between two spaces, begin
    // becomes 1 and end moves to 2 and then 3, which gives ab. With nothing kept, end stays 0 and
    // the result is empty.
    std::size_t begin = text.size(), end = 0;
    forEachCodePoint(text, [&](char32_t c, std::size_t start, std::size_t stop) {
        if (!set.longCharacterIsMember(c)) {
            if (begin == text.size()) begin = start;
            end = stop;
        }
        return true;
    });
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

// Looks only at the ends: from the front to the first character kept, from
// the back to the last. Decoding from the back agrees with decoding from the
// front on well-formed sequences; a malformed one takes the general road.
std::shared_ptr<NSString> NSString::stringByTrimmingCharactersInSet(const NSCharacterSet& set) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    const auto n = static_cast<int32_t>(text_.size());
    int32_t begin = 0;
    // Moves begin only past members of the set; next holds the trial position, so the character
    // that stops the loop is kept.
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        if (c < 0) c = 0xFFFD;
        if (!set.longCharacterIsMember(static_cast<char32_t>(c))) break;
        begin = next;
    }
    // Either the text was empty or the set covers it whole; the search from the back is not
    // needed.
    if (begin == n) return std::make_shared<NSString>();
    int32_t end = n;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // The backward step does not go below begin, where a kept character is known to start.
        U8_PREV(s, begin, previous, c);
        if (c < 0) return std::make_shared<NSString>(NSStringGeneral::trimmed(text_, set));
        if (!set.longCharacterIsMember(static_cast<char32_t>(c))) break;
        end = previous;
    }
    if (begin == 0 && end == n) return sameString(*this);
    return std::make_shared<NSString>(
        text_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string NSStringGeneral::upperCased(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result free of the user's language settings. The text can grow: ß
    // becomes SS.
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

namespace {

// The root locale's case mapping of well-formed UTF-8, straight on its bytes
// (one mapper per thread); false when it cannot be had.
bool upperCasedUTF8(std::string_view text, std::string& out) {
    thread_local const std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> mapper = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", 0, &status);
        if (U_FAILURE(status)) made = nullptr;
        return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(made, ucasemap_close);
    }();
    // The limit keeps the sizes, including the spare room added below, within ICU's int32_t.
    if (!mapper || text.size() > INT32_MAX / 4) return false;
    // Some spare room, because upper case can take more bytes than the original.
    out.resize(text.size() + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8ToUpper(mapper.get(), out.data(), static_cast<int32_t>(out.size()),
                                                    text.data(), static_cast<int32_t>(text.size()), &status);
        // On overflow ICU reports the length it needs, so the second round has a buffer that fits.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return false;
        out.resize(static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

// The upper case of each code point below U+0800 (one or two bytes of UTF-8),
// as the general road maps it, and whether that is plain text, looked up once.
// The longest (U+0390, U+03B0) are three code points in six bytes.
struct TwoByteUpperCase {
    char bytes[6];
    // Bytes used; kLongUpperCase when the mapping did not fit.
    std::uint8_t size;
    bool plain;
};
constexpr std::uint8_t kLongUpperCase = 0xFF;

const std::array<TwoByteUpperCase, 0x800>& upperCasesOfTwoByteCodePoints() {
    // Built once at first use and not destroyed, so threads still running at exit can read it.
    static const auto& table = *new std::array<TwoByteUpperCase, 0x800>([] {
        std::array<TwoByteUpperCase, 0x800> made{};
        for (char32_t c = 0; c < 0x800; ++c) {
            std::string one;
            NSTextCoding::appendUTF8(one, c);
            const std::string upper = NSStringGeneral::upperCased(one);
            auto& entry = made[c];
            // Kept with the entry so that uppercaseString can tell whether its result is plain
            // without going over it again.
            entry.plain = NSStringGeneral::isPlainText(upper);
            if (upper.size() > sizeof entry.bytes) {
                entry.size = kLongUpperCase;
                continue;
            }
            std::memcpy(entry.bytes, upper.data(), upper.size());
            entry.size = static_cast<std::uint8_t>(upper.size());
        }
        return made;
    }());
    return table;
}

// Eight ASCII bytes upper-cased at once: a byte from 'a' to 'z' loses 0x20.
// No byte is 0x80 or above, so the sums carry into no neighbour.
std::uint64_t upperCasedASCIIWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    // The sums set the top bit of bytes from 'a' up and of bytes past 'z': 0x61 + 0x1F = 0x80,
    // while 0x7A + 5 = 0x7F and 0x7B + 5 = 0x80.
    const std::uint64_t fromA = word + kOnes * (0x80 - 'a');
    const std::uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
    // Top bits set in the first sum only mark the lower-case letters. Shifted right by two, 0x80
    // becomes 0x20, and the exclusive or clears that bit: 0x61 turns into 0x41.
    return word ^ (((fromA & ~pastZ) & 0x8080808080808080u) >> 2);
}

}  // namespace

// Without a locale, case mapping looks at no neighbours: the text maps code
// point by code point, so the one- and two-byte code points come from the
// table (ASCII eight bytes at a time) and whatever follows the first longer
// (or malformed) one goes through ICU.
std::shared_ptr<NSString> NSString::uppercaseString() const {
    const auto& table = upperCasesOfTwoByteCodePoints();
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    const std::size_t n = text_.size();
    // A code point's upper case is at most three times its bytes (two to
    // six); a name's fits on the stack.
    char small[256];
    std::string large;
    char* o = small;
    // 256 / 3 is 85, so texts up to 85 bytes use the stack buffer, whose need is then at most 255
    // bytes.
    if (n > sizeof small / 3) {
        large.resize(n * 3);
        o = large.data();
    }
    std::size_t i = 0, w = 0;
    bool plain = true;
    while (i < n) {
        // i and w move separately, because an earlier two-byte character may have changed the
        // length. ASCII keeps its size, so both grow by 8.
        for (std::uint64_t word; i + 8 <= n; i += 8, w += 8) {
            std::memcpy(&word, s + i, sizeof word);
            if (word & 0x8080808080808080u) break;
            word = upperCasedASCIIWord(word);
            std::memcpy(o + w, &word, sizeof word);
        }
        if (i >= n) break;
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            o[w++] = static_cast<char>(lead >= 'a' && lead <= 'z' ? lead - 32 : lead);
            ++i;
        } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            const auto& upper = table[((lead & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)];
            // Leaves the loop without moving i, so this character goes to ICU with the rest.
            if (upper.size == kLongUpperCase) break;
            // All six bytes: w + 6 <= 3 * (i + 2) <= 3 * n.
            std::memcpy(o + w, upper.bytes, sizeof upper.bytes);
            w += upper.size;
            plain = plain && upper.plain;
            i += 2;
        } else {
            break;
        }
    }
    std::string out(o, w);
    // Only when the table covered the whole text is the answer known; a part mapped by ICU has not
    // been judged.
    if (i == n) rememberPlainness(out, plain);
    if (i < n) {
        const std::string_view rest = std::string_view(text_).substr(i);
        std::string mapped;
        // The byte mapper is for well-formed text. Anything else, or a mapper that fails, goes
        // through upperCased, where malformed bytes come out as U+FFFD.
        if (isValidUTF8(rest.data(), rest.size()) && upperCasedUTF8(rest, mapped))
            out += mapped;
        else
            out += NSStringGeneral::upperCased(rest);
    }
    return std::make_shared<NSString>(std::move(out));
}

std::shared_ptr<NSString> NSString::lowercaseString() const {
    // Goes through ICU as a whole, not character by character, because lower case can depend on
    // neighbours: a capital sigma at the end of a word becomes ς, elsewhere σ.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text_);
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return std::make_shared<NSString>(std::move(out));
}

std::shared_ptr<NSArray> NSString::componentsSeparatedByString(std::string_view separator) const {
    std::vector<id> parts;
    if (separator.empty()) {
        // There is nothing to split at, and a search for it would stand still, so the whole text
        // is the single part.
        parts.push_back(std::make_shared<NSString>(text_));
    } else {
        std::size_t pos = 0;
        // Gives one part more than there are separators: a,,b yields a, an empty string and b.
        // Text without a separator, even empty text, comes back as one part.
        for (std::size_t hit; (hit = text_.find(separator, pos)) != std::string::npos; pos = hit + separator.size())
            parts.push_back(std::make_shared<NSString>(text_.substr(pos, hit - pos)));
        parts.push_back(std::make_shared<NSString>(text_.substr(pos)));
    }
    return std::make_shared<NSArray>(std::move(parts));
}

std::shared_ptr<NSArray> NSString::componentsSeparatedByCharactersInSet(const NSCharacterSet& set) const {
    std::vector<id> parts;
    std::size_t pos = 0;
    forEachCodePoint(text_, [&](char32_t c, std::size_t start, std::size_t stop) {
        if (set.longCharacterIsMember(c)) {
            // The part ends where the separator starts and the next begins behind it, so
            // neighbouring separators have an empty string between them.
            parts.push_back(std::make_shared<NSString>(text_.substr(pos, start - pos)));
            pos = stop;
        }
        return true;
    });
    parts.push_back(std::make_shared<NSString>(text_.substr(pos)));
    return std::make_shared<NSArray>(std::move(parts));
}

// ---------------------------------------------------------------------------
// Numbers

int NSString::intValue() const {
    NSScanner scanner(text_);
    int value = 0;
    // Text the scanner does not accept as a number gives 0, which the caller cannot tell from a
    // real 0. The other number methods do the same.
    return scanner.scanInt(&value) ? value : 0;
}

long NSString::integerValue() const {
    NSScanner scanner(text_);
    long value = 0;
    return scanner.scanInteger(&value) ? value : 0;
}

long long NSString::longLongValue() const {
    NSScanner scanner(text_);
    long long value = 0;
    return scanner.scanLongLong(&value) ? value : 0;
}

double NSString::doubleValue() const {
    NSScanner scanner(text_);
    double value = 0;
    return scanner.scanDouble(&value) ? value : 0.0;
}

float NSString::floatValue() const { return static_cast<float>(doubleValue()); }

bool NSString::boolValue() const {
    const auto& whitespace = *NSCharacterSet::whitespaceCharacterSet();
    bool result = false;
    // Marks how far the walk has come: leading blanks, then one sign, then zeros. A blank is
    // skipped only before the sign and the zeros.
    enum { Space, Sign, Zeros } state = Space;
    forEachCodePoint(text_, [&](char32_t c, std::size_t, std::size_t) {
        if (state == Space && whitespace.longCharacterIsMember(c)) return true;
        if (state == Space && (c == U'+' || c == U'-')) {
            state = Sign;
            return true;
        }
        if (c == U'0') {
            state = Zeros;
            return true;
        }
        // The first character that is no blank, sign or zero decides. -007 skips the sign and the
        // zeros and meets 7, so it is true; 0 1 stops at the blank after the zero and is false.
        // Text that runs out first is false.
        result = c == U'Y' || c == U'y' || c == U'T' || c == U't' || (c >= U'1' && c <= U'9');
        return false;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Composed character sequences

namespace {

// One character break iterator per thread; creating one is costly.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation leaves null for the life of the thread, and clusterBounds then takes
        // its simpler way.
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Cluster bounds of units, from 0 to units.size().
std::vector<std::size_t> clusterBounds(const std::u16string& units) {
    std::vector<std::size_t> bounds;
    icu::BreakIterator* it = characterBreaks();
    if (!it) {
        // Without ICU's rules, fall back to code points.
        for (std::size_t i = 0; i < units.size();) {
            bounds.push_back(i);
            // Steps over a surrogate pair as one, so a bound does not fall between its halves.
            U16_FWD_1(units.data(), i, units.size());
        }
        bounds.push_back(units.size());
        return bounds;
    }
    icu::UnicodeString text = toUnicodeString(units);
    it->setText(text);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        bounds.push_back(static_cast<std::size_t>(b));
    // Callers read the end of the last cluster from the next entry, so the list has to close with
    // the full length. Empty text gives the single bound 0.
    if (bounds.empty() || bounds.back() != units.size()) bounds.push_back(units.size());
    it->setText(icu::UnicodeString());
    return bounds;
}

}  // namespace

NSRange NSString::rangeOfComposedCharacterSequenceAtIndex(std::size_t index) const {
    if (index >= length())
        NSException::raise(NSRangeException, "-[NSString rangeOfComposedCharacterSequenceAtIndex:]: Index " +
                                                 std::to_string(index) + " out of bounds; string length " +
                                                 std::to_string(length()));
    const std::u16string s = utf16();
    auto bounds = clusterBounds(s);
    // The first bound beyond index ends the cluster and the one before it starts it. With bounds
    // 0, 2, 3 and index 1 the result is {0, 2}. Both exist because 0 is the first bound and index
    // is below the last.
    auto next = std::upper_bound(bounds.begin(), bounds.end(), index);
    return NSMakeRange(*(next - 1), *next - *(next - 1));
}

void NSString::enumerateSubstringsInRange(NSRange range, NSStringEnumerationOptions options,
                                          const NSStringEnumerationBlock& block) const {
    // The low byte of the options names the unit to walk by; the flags lie above it.
    if ((options & 0xFF) != NSStringEnumerationByComposedCharacterSequences)
        NSException::raise(
            NSInvalidArgumentException,
            "-[NSString enumerateSubstringsInRange:options:usingBlock:]: only composed character sequences "
            "are supported as units");
    checkRange(range, "enumerateSubstringsInRange:options:usingBlock:");
    if (!block) return;
    const std::u16string all = utf16();
    // Clusters are found within the part alone, so a range that starts in the middle of one treats
    // the piece inside as a cluster of its own.
    const std::u16string part = all.substr(range.location, range.length);
    auto bounds = clusterBounds(part);
    const bool wantText = !(options & NSStringEnumerationSubstringNotRequired);
    bool stop = false;
    auto visit = [&](std::size_t k) {
        // The bounds count from the start of the part, and the block expects positions in the
        // whole string, hence the added location. The same range serves as substring range and
        // enclosing range.
        NSRange r = NSMakeRange(range.location + bounds[k], bounds[k + 1] - bounds[k]);
        std::shared_ptr<NSString> substring;
        // When the caller does not need the text, the block gets a null string and the conversion
        // is saved.
        if (wantText) substring = std::make_shared<NSString>(toUTF8(part.data() + bounds[k], r.length));
        block(substring, r, r, stop);
    };
    // One bound alone means an empty range: there is no cluster to visit.
    if (bounds.size() < 2) return;
    if (options & NSStringEnumerationReverse) {
        // n bounds enclose n - 1 clusters, so the walk starts at the last of them. The block sets
        // stop, which is looked at before the next visit.
        for (std::size_t k = bounds.size() - 1; k-- > 0 && !stop;) visit(k);
    } else {
        for (std::size_t k = 0; k + 1 < bounds.size() && !stop; ++k) visit(k);
    }
}

// ---------------------------------------------------------------------------
// Paths

namespace {

using NSPathSupport::cleaned;
using NSPathSupport::lastComponent;
using NSPathSupport::withoutTrailingSlashes;

// The extension of a last path component: after its last ".", which must not
// be its first character; empty when there is none.
std::string_view extensionOf(std::string_view component) {
    auto dot = component.rfind('.');
    // A leading dot marks a hidden file and not an extension: .profile has none, while
    // archive.tar.gz has gz.
    if (dot == std::string_view::npos || dot == 0 || component == "/") return {};
    return component.substr(dot + 1);
}

}  // namespace

std::shared_ptr<NSString> NSString::lastPathComponent() const {
    return std::make_shared<NSString>(std::string(lastComponent(text_)));
}

std::shared_ptr<NSString> NSString::pathExtension() const {
    return std::make_shared<NSString>(std::string(extensionOf(lastComponent(text_))));
}

std::shared_ptr<NSArray> NSString::pathComponents() const {
    std::vector<id> parts;
    std::string_view path = text_;
    if (path.empty()) return std::make_shared<NSArray>(std::move(parts));
    if (path.front() == '/') parts.push_back(NSStr("/"));
    std::size_t pos = 0;
    // Repeated slashes count as one separator and give no empty parts.
    while (pos < path.size()) {
        while (pos < path.size() && path[pos] == '/') ++pos;
        if (pos >= path.size()) break;
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        parts.push_back(NSStr(path.substr(pos, end - pos)));
        pos = end;
    }
    // A slash at the end is reported as a last part: /usr//bin/ gives /, usr, bin and /. The size
    // test keeps the root from being listed twice.
    if (path.size() > 1 && path.back() == '/') parts.push_back(NSStr("/"));
    return std::make_shared<NSArray>(std::move(parts));
}

std::shared_ptr<NSString> NSString::stringByAppendingPathComponent(std::string_view component) const {
    return std::make_shared<NSString>(NSPathSupport::appendingComponent(text_, component));
}

std::shared_ptr<NSString> NSString::stringByDeletingLastPathComponent() const {
    std::string_view path = withoutTrailingSlashes(text_);
    if (path == "/") return NSStr("/");
    auto slash = path.rfind('/');
    // A path of one component leaves an empty string; one directly under the root, such as /a,
    // leaves the root.
    if (slash == std::string_view::npos) return std::make_shared<NSString>();
    if (slash == 0) return NSStr("/");
    // Slashes may have been doubled before the last component, so they are stripped again: a//b
    // gives a.
    return std::make_shared<NSString>(std::string(withoutTrailingSlashes(path.substr(0, slash))));
}

std::shared_ptr<NSString> NSString::stringByDeletingPathExtension() const {
    std::string_view path = withoutTrailingSlashes(text_);
    std::string_view component = lastComponent(path);
    auto dot = component.rfind('.');
    if (component == "/" || dot == std::string_view::npos || dot == 0)
        return std::make_shared<NSString>(std::string(path));
    // Cuts from the last dot on: /tmp/a.tar.gz has 13 characters, its last component 8 with the
    // dot at 5, so 13 - 3 = 10 remain, /tmp/a.tar.
    return std::make_shared<NSString>(std::string(path.substr(0, path.size() - (component.size() - dot))));
}

std::shared_ptr<NSString> NSString::stringByAppendingPathExtension(std::string_view extension) const {
    std::string_view path = withoutTrailingSlashes(text_);
    // There must be a file name to extend, and a slash in the extension would start a new
    // component, so these cases give null.
    if (path.empty() || path == "/" || extension.find('/') != std::string_view::npos) return nullptr;
    std::string out(path);
    out.push_back('.');
    out.append(extension);
    return std::make_shared<NSString>(std::move(out));
}

std::shared_ptr<NSString> NSString::stringByAbbreviatingWithTildeInPath() const {
    const std::string home = NSPathSupport::userHome();
    // With the root as home, each absolute path would seem to lie in it, so nothing is shortened.
    if (home.empty() || home == "/") return std::make_shared<NSString>(text_);
    std::string_view path = withoutTrailingSlashes(text_);
    if (path == home) return NSStr("~");
    // The character after the home must be a slash. Otherwise a home of /home/u would also claim
    // /home/user2.
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/')
        return std::make_shared<NSString>("~" + std::string(path.substr(home.size())));
    return std::make_shared<NSString>(text_);
}

std::shared_ptr<NSString> NSString::stringByExpandingTildeInPath() const {
    if (text_.empty() || text_[0] != '~') return std::make_shared<NSString>(text_);
    std::size_t slash = text_.find('/');
    // The name between the tilde and the first slash: in ~user/x the slash is at 5, so 4
    // characters are taken. A bare tilde gives an empty name and means the current user.
    std::string user = text_.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        home = NSPathSupport::userHome();
    } else {
        struct passwd pw;
        struct passwd* found = nullptr;
        char buffer[4096];
        // The strings found lie in buffer, so the directory is turned into a string of its own
        // while buffer is still there. A failed lookup leaves home empty.
        if (getpwnam_r(user.c_str(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = cleaned(found->pw_dir);
    }
    // An unknown user or home leaves the path as it was, tilde included.
    if (home.empty()) return std::make_shared<NSString>(text_);
    std::string rest = slash == std::string::npos ? std::string() : text_.substr(slash);
    if (home == "/" && !rest.empty()) home.clear();  // no "//" for a home at the root
    return std::make_shared<NSString>(home + rest);
}

std::shared_ptr<NSString> NSString::stringByStandardizingPath() const {
    const std::string path = stringByExpandingTildeInPath()->text();
    if (path.empty()) return std::make_shared<NSString>();
    const bool absolute = path[0] == '/';
    // The parts are views into path, which must stay unchanged until they are joined again.
    std::vector<std::string_view> kept;
    std::string_view rest = path;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Drops empty parts, which come from doubled or trailing slashes, and single dots.
        if (part.empty() || part == ".") continue;
        // In an absolute path .. removes the part before it, and at the root it has no effect:
        // /a/./b/../c becomes /a/c. A relative path keeps its .. parts. This works on the text
        // alone and does not follow symbolic links.
        if (part == ".." && absolute) {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back('/');
        out.append(kept[i]);
    }
    return std::make_shared<NSString>(std::move(out));
}

// ---------------------------------------------------------------------------
// Percent escaping

namespace {

// Characters a URL may hold as they are; everything else is always escaped.
bool isURLLegal(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
    // The range test must come before the cast: U+012D cut down to a char would be 0x2D, a hyphen,
    // and pass as legal. The percent sign is in the list, so escapes already in the text are kept
    // by default.
    return c < 0x80 && std::string_view("-._~!*'();:@&=+$,/?%#[]").find(static_cast<char>(c)) != std::string_view::npos;
}

bool contains(std::string_view utf8Set, char32_t c) {
    bool found = false;
    // Assigns and tests in one step: the walk goes on while the member differs and ends at the
    // first match.
    forEachCodePoint(utf8Set, [&](char32_t member, std::size_t, std::size_t) { return !(found = member == c); });
    return found;
}

}  // namespace

std::shared_ptr<NSString> NSString::stringByAddingPercentEscapesUsingEncoding(NSStringEncoding encoding) const {
    return stringByAddingPercentEscapes({}, {}, encoding);
}

std::shared_ptr<NSString> NSString::stringByAddingPercentEscapes(std::string_view charactersToLeaveUnescaped,
                                                                 std::string_view legalCharactersToBeEscaped,
                                                                 NSStringEncoding encoding) const {
    if (encoding != NSUTF8StringEncoding && encoding != NSASCIIStringEncoding && encoding != NSISOLatin1StringEncoding)
        return nullptr;
    std::string out;
    out.reserve(text_.size() * 3 / 2);
    bool ok = true;
    forEachCodePoint(text_, [&](char32_t c, std::size_t start, std::size_t stop) {
        // The characters to leave alone win over those to be escaped when one stands in both sets.
        bool escape =
            !contains(charactersToLeaveUnescaped, c) && (contains(legalCharactersToBeEscaped, c) || !isURLLegal(c));
        if (!escape) {
            out.append(text_, start, stop - start);
            return true;
        }
        std::string bytes;
        if (encoding == NSUTF8StringEncoding) {
            // The escapes depend on the encoding: é is the bytes C3 A9 in UTF-8 but the single
            // byte E9 in Latin-1.
            NSTextCoding::appendUTF8(bytes, c);
        } else if (c < (encoding == NSASCIIStringEncoding ? 0x80u : 0x100u)) {
            bytes.push_back(static_cast<char>(c));
        } else {
            // A character the encoding cannot hold ends the walk, and the whole call returns null
            // rather than a partial result.
            return ok = false;
        }
        out += NSURLPercentEncoded(bytes, NSURLAllowedCharacters());
        return true;
    });
    if (!ok) return nullptr;
    return std::make_shared<NSString>(std::move(out));
}

std::shared_ptr<NSString> NSString::stringByReplacingPercentEscapesUsingEncoding(NSStringEncoding encoding) const {
    std::string out;
    out.reserve(text_.size());
    std::size_t i = 0;
    while (i < text_.size()) {
        if (text_[i] != '%') {
            // Text up to the next percent sign is copied in one piece.
            std::size_t next = text_.find('%', i);
            if (next == std::string::npos) next = text_.size();
            out.append(text_, i, next - i);
            i = next;
            continue;
        }
        // A run of escapes is decoded as one byte sequence in the encoding.
        std::size_t end = i;
        while (end < text_.size() && text_[end] == '%') end = std::min(end + 3, text_.size());
        // The run has to be decoded as a whole because a character may span several escapes: in
        // %C3%A9 neither byte is valid UTF-8 by itself. An escape cut short by the end of the text
        // is handed over as it is.
        const auto bytes = NSURLPercentDecoded(std::string_view(text_).substr(i, end - i));
        if (!bytes) return nullptr;
        i = end;
        auto decoded = stringWithBytes(bytes->data(), bytes->size(), encoding);
        // The bytes form no valid text in the encoding, so the call gives up and returns null.
        if (!decoded) return nullptr;
        out.append(decoded->text());
    }
    return std::make_shared<NSString>(std::move(out));
}

std::shared_ptr<NSString> NSString::stringByRemovingPercentEncoding() const {
    return stringByReplacingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
}

std::shared_ptr<NSString> NSString::stringByAddingPercentEncodingWithAllowedCharacters(
    const NSURLAllowedCharacters& allowed) const {
    // Works on the stored UTF-8 bytes, so there is no encoding to choose and no character that
    // cannot be expressed.
    return std::make_shared<NSString>(NSURLPercentEncoded(text_, allowed));
}

/*
 * Stores text as UTF-8 while answering lengths and indexes in UTF-16 units, so those answers come
 * from scanning the bytes. The checked factories validate input and return nil when it is
 * malformed; the constructor and stringWithText take bytes as they are, which is why the decoders
 * substitute U+FFFD for bad sequences. Hash and length are computed on first use and cached in
 * atomics, and textChanged must reset them whenever text_ changes.
 */
#include "Foundation/NSString.h"

#include <unicode/utf8.h>
#include <unicode/utf16.h>

#include "Foundation/NSException.h"

NSString::NSString(std::string utf8) : text_(std::move(utf8)) {}

std::shared_ptr<NSString> NSString::string() {
    static const std::shared_ptr<NSString> empty = std::make_shared<NSString>();
    return empty;
}

std::shared_ptr<NSString> NSString::stringWithText(std::string utf8) { return std::make_shared<NSString>(std::move(utf8)); }

std::shared_ptr<NSString> NSString::stringWithUTF8String(const char* utf8) {
    if (!utf8) return nullptr;
    return stringWithUTF8Bytes(utf8, std::char_traits<char>::length(utf8));
}

std::shared_ptr<NSString> NSString::stringWithUTF8Bytes(const char* bytes, std::size_t length) {
    if (!bytes && length) return nullptr;
    if (!isValidUTF8(bytes, length)) return nullptr;
    return std::make_shared<NSString>(std::string(bytes, length));
}

std::shared_ptr<NSString> NSString::stringWithCharacters(const unichar* characters, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        UChar32 c;
        // U16_NEXT moves i past one unit, or two for a surrogate pair: D83D DE00 becomes U+1F600,
        // stored as four bytes.
        U16_NEXT(characters, i, length, c);
        if (U_IS_SURROGATE(c)) c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        char buf[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, c);
        out.append(buf, n);
    }
    return std::make_shared<NSString>(std::move(out));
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
        int32_t pos = static_cast<int32_t>(0);
        const uint8_t* p = s + i;
        // Each character is decoded in its own window of at most four bytes, so the 32-bit
        // positions cannot overflow however long the input is.
        int32_t len = static_cast<int32_t>(std::min<std::size_t>(length - i, 4));
        U8_NEXT(p, pos, len, c);
        if (c < 0) return false;
        i += static_cast<std::size_t>(pos);
    }
    return true;
}

std::size_t NSString::length() const {
    std::size_t cached = length_.load(std::memory_order_relaxed);
    // SIZE_MAX marks a length not yet computed. Relaxed order is enough because threads racing
    // here on unchanged text store the same number.
    if (cached != SIZE_MAX) return cached;
    std::size_t units = 0;
    // Counts without decoding, which matches utf16() for well-formed text: "a" adds 1, a
    // three-byte "€" adds 1, and a four-byte U+1F600 adds 2.
    for (unsigned char c : text_) {
        if ((c & 0xC0) != 0x80) ++units;       // one unit per lead byte
        if ((c & 0xF8) == 0xF0) ++units;       // four-byte sequences need a surrogate pair
    }
    length_.store(units, std::memory_order_relaxed);
    return units;
}

std::u16string NSString::utf16() const {
    std::u16string out;
    // The byte count is an upper bound, since no sequence yields more units than it has bytes.
    out.reserve(text_.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    int32_t i = 0, n = static_cast<int32_t>(text_.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

unichar NSString::characterAtIndex(std::size_t index) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    int32_t i = 0, n = static_cast<int32_t>(text_.size());
    std::size_t unit = 0;
    // Scans from the start on every call, so visiting all indexes this way takes quadratic time;
    // use utf16() for that. In "a" followed by U+1F600, index 0 is "a", 1 the lead surrogate, 2
    // the trail, and 3 raises.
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

bool NSString::isEqualToString(const NSString* other) const {
    if (!other) return false;
    if (other == this) return true;
    return text_ == other->text_;
}

std::shared_ptr<NSString> NSString::description() const {
    // Returns this same object, not a copy, so the caller shares any later change made by a
    // mutable subclass.
    return std::const_pointer_cast<NSString>(std::static_pointer_cast<const NSString>(self()));
}

bool NSString::equals(const NSObject& other) const {
    // The cast accepts subclasses too, so strings of different classes are equal when their bytes
    // match. No Unicode normalisation takes place.
    auto* s = dynamic_cast<const NSString*>(&other);
    return s && s->text_ == text_;
}

std::size_t NSString::hash() const {
    std::size_t cached = hash_.load(std::memory_order_relaxed);
    if (cached) return cached;
    std::size_t h = std::hash<std::string_view>()(text_);
    // Zero means "not computed" in the cache, so a real hash of 0 is stored as 1.
    if (!h) h = 1;
    hash_.store(h, std::memory_order_relaxed);
    return h;
}

void NSString::textChanged() {
    // Must run after the change, because a hash() or length() call in between would cache the old
    // text's value again.
    hash_.store(0, std::memory_order_relaxed);
    length_.store(SIZE_MAX, std::memory_order_relaxed);
}

/*
 * Turns a tree of Foundation objects into JSON text. serializeObject builds one JCEncodeState per
 * call; encodeTop checks the kind of the root, and encode then picks the writer for each object,
 * with arrays and dictionaries calling back into it. The writers append to one shared buffer,
 * where length_ marks the end of the text and the buffer's size is merely room. Scalars already
 * written are copied from their earlier place in the output, found by object address. The first
 * failure is recorded, makes each level return false and ends the call without a result.
 */
#include "JSONCodecLocal/JCSerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JCDoubleText.h"
#include "JCUTF8.h"
#include "JSONCodecLocal/JCArray.h"
#include "JSONCodecLocal/JCDictionary.h"

namespace {

// Must match the mask in cacheIndex, which yields 0 to 1023.
constexpr std::size_t kEncodeCacheSize = 1024;

constexpr char kHex[] = "0123456789abcdef";

// Short escapes for control characters; 0 where \u00xx is written.
constexpr char kControlEscapes[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0};

// The first byte at or after p that cannot be copied as it is: a quote, a
// backslash, a control character, a byte of 0x80 or more, and "/" when asked.
inline const char* findPlainEnd(const char* p, const char* end, bool slash) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // When slashes may stay, this compares with the quote a second time, which changes nothing.
    const __m128i solidus = _mm_set1_epi8(slash ? '/' : '"');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The unsigned minimum of a byte and 0x1F equals the byte just when it is a control
        // character.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, solidus), _mm_cmpeq_epi8(_mm_min_epu8(v, control), v)));
        // The second term takes the top bit of each byte and so marks those of 0x80 or more. The
        // lowest set bit is the first special byte: a mask of 0x10 means p + 4.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special) | _mm_movemask_epi8(v));
        if (mask) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    // Handles the last bytes, fewer than 16, or the whole text without SSE2.
    while (p < end) {
        const auto c = static_cast<uint8_t>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80 || (slash && c == '/')) return p;
        ++p;
    }
    return end;
}

std::string classNameOf(const NSObject* object) { return object ? object->className() : "(null)"; }

// Copies n bytes; texts of up to 32 bytes (most keys and numbers) without a
// library call.
inline void copyText(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n > 16) {
        // Two blocks that may overlap cover every length in the range: for 20 bytes they are 0 to
        // 15 and 4 to 19. The 8-byte case below works alike.
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Asks for the memory of an object that is written next while the current one
// is written: its class and, for a collection of the codec, the storage that
// follows it. A decoded tree lies in memory in the order it was read, so what
// follows is mostly what is written after it.
inline void prefetchObject(const NSObject* object) {
    const char* at = reinterpret_cast<const char*>(object);
    // Covers 512 bytes from the object's start. A prefetch is only a hint and does not fault, so
    // running past the object's end does no harm.
    for (int line = 0; line < 8; ++line) __builtin_prefetch(at + 64 * line);
}

}  // namespace

namespace {
// The output is written into a buffer that the thread keeps from call to call:
// a fresh buffer for every call costs page faults that outweigh copying the
// finished text into the result. A call made while the thread's buffer is in
// use (by a formatter that encodes) gets a buffer of its own.
constexpr std::size_t kKeptBufferLimit = 1 << 20;
thread_local std::string threadBuffer;
// Set while a state holds threadBuffer. Without it, a nested call would write over the text of the
// outer one.
thread_local bool threadBufferInUse = false;
}  // namespace

// The state of one encoding call.
class JCEncodeState {
public:
    // The state keeps references to block, delegate and selector, so it must not outlive the call
    // that passed them.
    JCEncodeState(JCSerializeOptionFlags options, const JCUnsupportedClassBlock& block, const id& delegate,
                  const JCUnsupportedClassSelector& selector)
        : options_(options),
          block_(block),
          delegate_(delegate),
          selector_(selector),
          yes_(NSNumber::numberWithBool(true).get()),
          no_(NSNumber::numberWithBool(false).get()),
          ownsThreadBuffer_(!threadBufferInUse),
          out_(ownsThreadBuffer_ ? threadBuffer : localBuffer_) {
        if (ownsThreadBuffer_) threadBufferInUse = true;
        // The string's size serves as capacity; text left by an earlier call is simply
        // overwritten, as length_ starts at 0.
        if (out_.size() < 4096) out_.resize(4096);
    }
    ~JCEncodeState() {
        if (!ownsThreadBuffer_) return;
        // One very large document does not leave its buffer with the thread for good: above 1 MiB
        // the memory is released.
        if (out_.size() > kKeptBufferLimit) std::string().swap(out_);
        threadBufferInUse = false;
    }
    JCEncodeState(const JCEncodeState&) = delete;
    JCEncodeState& operator=(const JCEncodeState&) = delete;

    // Encodes a top-level object; false with error() set on failure.
    bool encodeTop(const NSObject* object, JCEncodeOptionType encodeOption);
    // The text written.
    const char* bytes() const { return out_.data(); }
    std::size_t length() const { return length_; }
    const std::shared_ptr<NSError>& error() const { return error_; }
    // Keeps the first message, so a later failure cannot hide the cause.
    void fail(const std::string& message) {
        if (!error_) error_ = NSError::errorWithDescription(JCErrorDomain, -1, message);
    }

private:
    bool encode(const NSObject* object, const NSObject* replacedObject);
    bool encodeString(const NSString& string, bool quotes);
    bool encodeNumber(const NSNumber& number);
    bool encodeArray(const NSArray& array);
    bool encodeDictionary(const NSDictionary& dictionary);
    bool encodeEntry(const NSObject* key, const NSObject* object, bool first);
    bool encodeUnsupported(const NSObject* object, const NSObject* replacedObject);

    // Returns where the next n bytes go but does not count them: the caller adds to length_ what
    // it wrote. The pointer is good only until the next reserve, which may move the buffer.
    char* reserve(std::size_t n) {
        if (out_.size() - length_ < n) grow(n);
        return out_.data() + length_;
    }
    void grow(std::size_t n) {
        // At least doubles, then rounds up to a multiple of 32 KiB. A full buffer of 4096 bytes
        // asked for 1 more wants 8193 and becomes 32768.
        std::size_t capacity = std::max(out_.size() * 2, length_ + n + 4096);
        capacity = (capacity + 32767) / 32768 * 32768;
        out_.resize(capacity);
    }
    void put(char c) {
        *reserve(1) = c;
        ++length_;
    }
    void write(const char* text, std::size_t n) {
        std::memcpy(reserve(n), text, n);
        length_ += n;
    }
    void newlineAndIndent() {
        char* p = reserve(1 + 2 * depth_);
        *p = '\n';
        std::memset(p + 1, ' ', 2 * depth_);
        length_ += 1 + 2 * depth_;
    }
    // Bounds the recursion, and so also ends a collection that contains itself. The level is given
    // back only on success, since a failure ends the whole encoding.
    bool enter() {
        if (depth_ == JCMaximumNestingDepth) {
            fail("Unable to serialize an object nesting arrays and dictionaries deeper than " +
                 std::to_string(JCMaximumNestingDepth) + " levels.");
            return false;
        }
        ++depth_;
        return true;
    }

    // Where an object's text lies in the output. It is an offset and not a pointer because the
    // buffer can move when it grows.
    struct CacheItem {
        const NSObject* object = nullptr;
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    // Folds the low 32 bits of the address into a slot: 0x1000 gives (0 ^ 8) + 0x100 = 0x108.
    // Objects that share a slot push each other out, which costs only a fresh encoding.
    static std::size_t cacheIndex(const NSObject* object) {
        const auto a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
        return ((((a >> 21) & 0x7FF) ^ (a >> 9)) + (a >> 4)) & 0x3FF;
    }

    const JCSerializeOptionFlags options_;
    const JCUnsupportedClassBlock& block_;
    const id& delegate_;
    const JCUnsupportedClassSelector& selector_;
    const NSObject* const yes_;
    const NSObject* const no_;

    // Declared before out_ because members are initialized in this order and out_ is chosen by
    // this flag. The flag itself reads threadBufferInUse before the constructor's body sets it.
    const bool ownsThreadBuffer_;
    std::string localBuffer_;
    std::string& out_;
    std::size_t length_ = 0;
    std::size_t depth_ = 0;
    std::shared_ptr<NSError> error_;
    bool trimTopLevelQuotes_ = false;
    CacheItem cache_[kEncodeCacheSize];
    // Objects that only this call holds (formatter replacements, elements handed
    // out by collections with storage of their own): the cache refers to them
    // by address, so they stay alive until the call ends.
    std::vector<id> keepAlive_;
};

// The kind restrictions look at the object as given, so a root of an unsupported class is refused
// here, before a formatter could replace it, when a collection or a string is demanded.
bool JCEncodeState::encodeTop(const NSObject* object, JCEncodeOptionType encodeOption) {
    const NSValueKind kind = object ? object->valueKind() : NSValueKind::Other;
    if ((encodeOption & JCEncodeOptionCollectionObj) && kind != NSValueKind::Array && kind != NSValueKind::Dictionary) {
        fail("Unable to serialize object class " + classNameOf(object) + ", expected a NSArray or NSDictionary.");
        return false;
    }
    if ((encodeOption & JCEncodeOptionStringObj) && kind != NSValueKind::String) {
        fail("Unable to serialize object class " + classNameOf(object) + ", expected a NSString.");
        return false;
    }
    if (!object) {
        fail("Unable to serialize object class (null).");
        return false;
    }
    // Can be set only for a string at the root, which has nothing below it, so no other string
    // loses its quotes.
    trimTopLevelQuotes_ = (encodeOption & JCEncodeOptionStringObjTrimQuotes) && kind == NSValueKind::String;
    return encode(object, nullptr);
}

// A non-null replacedObject says that object is a formatter's answer for it; elements of
// collections are passed with null.
bool JCEncodeState::encode(const NSObject* object, const NSObject* replacedObject) {
    const std::size_t slot = cacheIndex(object);
    if (cache_[slot].object == object) {
        const CacheItem item = cache_[slot];
        // Room is made first and the source address worked out afterwards, since reserve may move
        // the text being copied. The source ends at or before length_, so the two ranges do not
        // overlap.
        char* to = reserve(item.length);
        copyText(to, out_.data() + item.offset, item.length);
        length_ += item.length;
        return true;
    }

    const std::size_t start = length_;
    switch (object->valueKind()) {
        case NSValueKind::String: {
            const bool quotes = !trimTopLevelQuotes_;
            trimTopLevelQuotes_ = false;
            if (!encodeString(*static_cast<const NSString*>(object), quotes)) return false;
            break;
        }
        case NSValueKind::Number:
            if (!encodeNumber(*static_cast<const NSNumber*>(object))) return false;
            break;
        case NSValueKind::Null:
            write("null", 4);
            break;
        case NSValueKind::Array:
            // Collections return without entering the cache, so one that occurs twice is walked
            // twice, though its strings and numbers can still be copied.
            return encodeArray(*static_cast<const NSArray*>(object));
        case NSValueKind::Dictionary:
            return encodeDictionary(*static_cast<const NSDictionary*>(object));
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Set:
        case NSValueKind::UID:
        case NSValueKind::Other:
            // The result is not cached under the original object, so the formatters are asked
            // again at each occurrence.
            return encodeUnsupported(object, replacedObject);
    }
    // Reached only after a scalar was written in full; a failed one never enters the cache.
    cache_[slot] = {object, start, length_ - start};
    return true;
}

// An object JSON has no form for goes to the formatters, which may replace it once.
bool JCEncodeState::encodeUnsupported(const NSObject* object, const NSObject* replacedObject) {
    // A replacement that is itself unsupported fails here, which prevents an endless chain.
    // Unsupported elements inside a replacement collection still get their own turn with the
    // formatters.
    if (replacedObject) {
        fail("Unable to serialize object class " + object->className() +
             " that was returned by the unsupported class formatter.  Original object class was " +
             replacedObject->className() + ".");
        return false;
    }
    // The formatters get the object as an id (an element of a collection always is owned by one).
    const id original = std::const_pointer_cast<NSObject>(object->weak_from_this().lock());
    id replacement;
    // The block goes first; the delegate is asked only if the block is absent or gave nothing.
    // Both are passed over for an object that no shared_ptr owns, which then fails as unsupported.
    if (block_ && original) replacement = block_(original);
    if (!replacement && delegate_ && original) replacement = selector_(*delegate_, original);
    if (!replacement) {
        fail("Unable to serialize object class " + object->className() + ".");
        return false;
    }
    // Held before it is encoded: were it released, a new object at the same address would be given
    // its cached text.
    keepAlive_.push_back(replacement);
    return encode(replacement.get(), object);
}

// Writes through a local pointer into room reserved once for the worst case, and adds to length_
// only at the end. Nothing in between may call reserve, or begin and out would point into the old
// buffer.
bool JCEncodeState::encodeString(const NSString& string, bool quotes) {
    const std::string& text = string.text();
    const bool escapeUnicode = options_ & JCSerializeOptionEscapeUnicode;
    const bool escapeSlash = options_ & JCSerializeOptionEscapeForwardSlashes;
    // Every byte takes at most six characters (\u00xx, or 12 for the escaped pair of a 4-byte sequence).
    char* const begin = reserve(text.size() * 6 + 2);
    char* out = begin;
    if (quotes) *out++ = '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = findPlainEnd(p, end, escapeSlash);
        // Without \u escapes a well-formed multi-byte sequence is copied as it
        // is: the run goes on over it and the plain bytes after it.
        while (!escapeUnicode && run < end && static_cast<uint8_t>(*run) >= 0x80) {
            const auto s =
                jc::decodeUTF8(reinterpret_cast<const uint8_t*>(run), static_cast<std::size_t>(end - run), false);
            if (s.status != jc::UTF8Sequence::Valid) {
                fail("An error occurred converting the contents of a NSString to UTF8.");
                return false;
            }
            run += s.length;
            // Only before a plain byte is the scan worth starting again; another multi-byte
            // sequence is decoded by the next round of this loop.
            if (run < end && static_cast<uint8_t>(*run) < 0x80) run = findPlainEnd(run, end, escapeSlash);
        }
        // Copies the whole run at once. It is empty when p already stands on a byte that needs an
        // escape.
        std::memcpy(out, p, static_cast<std::size_t>(run - p));
        out += run - p;
        p = run;
        if (p == end) break;
        const auto c = static_cast<uint8_t>(*p);
        if (c < 0x20) {
            *out++ = '\\';
            if (kControlEscapes[c]) {
                *out++ = kControlEscapes[c];
            } else {
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHex[c >> 4];
                *out++ = kHex[c & 15];
            }
            ++p;
        } else if (c < 0x80) {  // quote, backslash, slash
            *out++ = '\\';
            *out++ = static_cast<char>(c);
            ++p;
        } else {
            const auto s =
                jc::decodeUTF8(reinterpret_cast<const uint8_t*>(p), static_cast<std::size_t>(end - p), escapeUnicode);
            if (s.status != jc::UTF8Sequence::Valid) {
                fail(escapeUnicode ? "Error converting UTF8."
                                   : "An error occurred converting the contents of a NSString to UTF8.");
                return false;
            }
            if (!escapeUnicode) {
                std::memcpy(out, p, s.length);
                out += s.length;
            } else {
                auto unit = [&](uint32_t u) {
                    *out++ = '\\';
                    *out++ = 'u';
                    *out++ = kHex[(u >> 12) & 15];
                    *out++ = kHex[(u >> 8) & 15];
                    *out++ = kHex[(u >> 4) & 15];
                    *out++ = kHex[u & 15];
                };
                if (s.codePoint <= 0xFFFF) {
                    unit(s.codePoint);
                } else {
                    const uint32_t v = s.codePoint - 0x10000;
                    unit(0xD800 + (v >> 10));
                    unit(0xDC00 + (v & 0x3FF));
                }
            }
            p += s.length;
        }
    }
    if (quotes) *out++ = '"';
    length_ += static_cast<std::size_t>(out - begin);
    return true;
}

bool JCEncodeState::encodeNumber(const NSNumber& number) {
    // Must come before the type is looked at, or the booleans would be written as digits.
    if (&number == yes_) {
        write("true", 4);
        return true;
    }
    if (&number == no_) {
        write("false", 5);
        return true;
    }
    const char* type = number.objCType();
    // Only a type of exactly one character goes on to the switch; null, empty and longer ones
    // fail.
    if (!type || !type[0] || type[1]) {
        char message[96];
        std::snprintf(message, sizeof message, "NSNumber conversion error, unknown type.  Type: '%s'",
                      type ? type : "");
        fail(message);
        return false;
    }
    // Enough for 20 characters, the longest integer text: -9223372036854775808 or
    // 18446744073709551615.
    char digits[32];
    char* const last = digits + sizeof digits;
    switch (type[0]) {
        case 'c':
        case 'i':
        case 'l':
        case 'q':
        case 's':
        case 'B':
        case 'C':
        case 'I':
        case 'L':
        case 'Q':
        case 'S': {
            // Among the letters of this case the lower-case ones are the signed types, and in
            // ASCII they sort after the capitals.
            const bool isSigned = type[0] >= 'a';
            const long long signedValue = isSigned ? number.longLongValue() : 0;
            // The magnitude is formed in unsigned arithmetic, because negating the lowest long
            // long would overflow; this way it gives 9223372036854775808.
            unsigned long long value = isSigned ? (signedValue < 0 ? 0ull - static_cast<unsigned long long>(signedValue)
                                                                   : static_cast<unsigned long long>(signedValue))
                                                : number.unsignedLongLongValue();
            char* p = last;
            // Digits come out lowest first, so they are written backwards from the end. The loop
            // runs at least once, which gives 0 its digit.
            do {
                *--p = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value);
            if (isSigned && signedValue < 0) *--p = '-';
            write(p, static_cast<std::size_t>(last - p));
            return true;
        }
        case 'd':
        case 'f': {
            const double value = number.doubleValue();
            // writeDouble takes finite values only, so this test has to come first.
            if (!std::isfinite(value)) {
                fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
                return false;
            }
            char* const begin = reserve(jc::kDoubleTextMax);
            // The digits go straight into the output. A whole value has no decimal point, so 1.0
            // is written as 1.
            length_ += static_cast<std::size_t>(jc::writeDouble(value, begin) - begin);
            return true;
        }
        default: {
            char message[96];
            std::snprintf(message, sizeof message, "NSNumber conversion error, unknown type.  Type: '%c' / 0x%2.2x",
                          type[0], static_cast<unsigned>(static_cast<uint8_t>(type[0])));
            fail(message);
            return false;
        }
    }
}

bool JCEncodeState::encodeArray(const NSArray& array) {
    if (!enter()) return false;
    const bool pretty = options_ & JCSerializeOptionPretty;
    put('[');
    if (pretty) newlineAndIndent();
    // The exact class is asked for, because a subclass may override objectAtIndex and its elements
    // must then come through that method.
    if (typeid(array) == typeid(JCArray)) {
        const auto* own = static_cast<const JCArray*>(&array);
        for (std::size_t i = 0; i < own->count_; ++i) {
            if (i + 1 < own->count_) prefetchObject(own->storage_[i + 1].get());
            if (i) {
                put(',');
                if (pretty) newlineAndIndent();
            }
            if (!encode(own->storage_[i].get(), nullptr)) return false;
        }
    } else {
        const std::size_t count = array.count();
        for (std::size_t i = 0; i < count; ++i) {
            if (i) {
                put(',');
                if (pretty) newlineAndIndent();
            }
            // The array may make the element for this call alone, so it is held until the end. A
            // nested call may enlarge keepAlive_, but the object stays at its address.
            keepAlive_.push_back(array.objectAtIndex(i));
            if (!encode(keepAlive_.back().get(), nullptr)) return false;
        }
    }
    // Lowered before the line break, so that the closing bracket lines up with the line that
    // opened the array.
    --depth_;
    if (pretty) newlineAndIndent();
    put(']');
    return true;
}

bool JCEncodeState::encodeEntry(const NSObject* key, const NSObject* object, bool first) {
    const bool pretty = options_ & JCSerializeOptionPretty;
    if (!first) {
        put(',');
        if (pretty) newlineAndIndent();
    }
    // encode would accept a number or null as a key too, so the kind is tested here. The comma
    // already written does not matter, as a failure discards the text.
    if (key->valueKind() != NSValueKind::String) {
        fail("Key must be a string object.");
        return false;
    }
    // Keys go through the cache as well, so a key object shared by many dictionaries is escaped
    // once and then copied, as long as it keeps its slot.
    if (!encode(key, nullptr)) return false;
    if (pretty) {
        write(": ", 2);
    } else {
        put(':');
    }
    return encode(object, nullptr);
}

// Compact output of a JCDictionary reads its entries directly, in storage order. Pretty output and
// other dictionary classes first gather pointers to keys and objects, which allows sorting.
bool JCEncodeState::encodeDictionary(const NSDictionary& dictionary) {
    if (!enter()) return false;
    const bool pretty = options_ & JCSerializeOptionPretty;
    put('{');
    if (pretty) newlineAndIndent();
    // As with arrays, only the exact class may be read through its storage.
    const auto* own =
        typeid(dictionary) == typeid(JCDictionary) ? static_cast<const JCDictionary*>(&dictionary) : nullptr;
    if (!pretty && own) {
        bool first = true;
        for (std::size_t i = 0; i < own->count_; ++i) {
            if (i + 1 < own->count_) prefetchObject(own->entries_[i + 1].object.get());
            const auto& entry = own->entries_[i];
            if (!encodeEntry(entry.key.get(), entry.object.get(), first)) return false;
            first = false;
        }
    } else {
        // Entries as the dictionary hands them out; kept alive unless they sit in the
        // dictionary's own storage.
        const bool stored =
            own || typeid(dictionary) == typeid(NSDictionary) || typeid(dictionary) == typeid(NSMutableDictionary);
        std::vector<std::pair<const NSObject*, const NSObject*>> entries;
        entries.reserve(dictionary.count());
        dictionary.enumerateKeysAndObjects([&](const id& key, const id& object, bool&) {
            if (!stored) {
                keepAlive_.push_back(key);
                keepAlive_.push_back(object);
            }
            entries.emplace_back(key.get(), object.get());
        });
        if (pretty) {
            // All keys are tested before the sort, whose comparison casts them to NSString
            // unchecked.
            for (const auto& entry : entries) {
                if (entry.first->valueKind() != NSValueKind::String) {
                    fail("Key must be a string object.");
                    return false;
                }
            }
            // Ascending by code point, the order of a literal string comparison.
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                // std::string compares bytes as unsigned values, and UTF-8 keeps code point order
                // under that: é, which starts with 0xC3, sorts after z, 0x7A.
                return static_cast<const NSString*>(a.first)->text() < static_cast<const NSString*>(b.first)->text();
            });
        }
        bool first = true;
        for (const auto& [key, object] : entries) {
            if (!encodeEntry(key, object, first)) return false;
            first = false;
        }
    }
    --depth_;
    if (pretty) newlineAndIndent();
    put('}');
    return true;
}

// Gives the text as NSData or NSString, or null with error set. A delegate without a selector
// raises instead of returning an error.
id JCSerializer::serializeObject(const NSObject* object, JCSerializeOptionFlags options,
                                 JCEncodeOptionType encodeOption, const JCUnsupportedClassBlock& block,
                                 const id& delegate, const JCUnsupportedClassSelector& selector,
                                 std::shared_ptr<NSError>* error) {
    // Clears an error left from an earlier call, so that after success the caller finds none.
    NSSetError(error, nullptr);
    if (delegate && !selector) {
        NSException::raise(NSInvalidArgumentException,
                           "The delegate argument is not NULL, but the selector argument is NULL.");
    }
    // The cache alone takes 1024 x 24 bytes = 24 KiB with 64-bit pointers, which the heap carries
    // here instead of the stack.
    auto state = std::make_unique<JCEncodeState>(options, block, delegate, selector);
    if (state->encodeTop(object, encodeOption)) {
        switch (encodeOption & JCEncodeOptionAsTypeMask) {
            case JCEncodeOptionAsData:
                // The result takes its bytes while state still lives, because the next call on
                // this thread may write over the buffer.
                return std::make_shared<NSData>(state->bytes(), state->length());
            case JCEncodeOptionAsString:
                return std::make_shared<NSString>(std::string(state->bytes(), state->length()));
            default:
                // An unknown result type is noticed only after the object was encoded; an encoding
                // error is therefore reported in preference to it.
                state->fail("Unknown encode as type.");
                break;
        }
    }
    NSSetError(error, state->error());
    return nullptr;
}

id JCSerializer::serializeObject(const id& object, JCSerializeOptionFlags options, JCEncodeOptionType encodeOption,
                                 const JCUnsupportedClassBlock& block, const id& delegate,
                                 const JCUnsupportedClassSelector& selector, std::shared_ptr<NSError>* error) {
    // A null id arrives as a null pointer and is reported as an error by encodeTop.
    return serializeObject(object.get(), options, encodeOption, block, delegate, selector, error);
}

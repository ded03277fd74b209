#include "JSONCodecLocal/JSONDecoder.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Foundation/NSBurstAllocator.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JCUTF8.h"
#include "JSONCodecLocal/JCArray.h"
#include "JSONCodecLocal/JCDictionary.h"

namespace {

enum class Token : uint8_t {
    Number,
    String,
    ObjectBegin,
    ObjectEnd,
    ArrayBegin,
    ArrayEnd,
    Colon,
    Comma,
    True,
    False,
    Null
};

inline bool isValueToken(Token t) {
    return t == Token::Number || t == Token::String || t == Token::ObjectBegin || t == Token::ArrayBegin ||
           t == Token::True || t == Token::False || t == Token::Null;
}

// Value types of scalar tokens; their numbers also step the cache probe.
enum class ValueType : uint8_t { None = 0, String = 1, LongLong = 2, UnsignedLongLong = 3, Double = 4 };

// What a collection accepts next.
enum : uint8_t { AcceptValue = 1, AcceptComma = 2, AcceptEnd = 4 };

constexpr std::size_t kCacheSize = 1024;
constexpr std::size_t kCacheProbes = 4;
constexpr uint32_t kRandomMask = 0x80200003u;

inline bool isDigit(uint8_t c) { return static_cast<uint8_t>(c - '0') < 10; }

inline uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

inline uint64_t hashBytes(const uint8_t* p, std::size_t n) {
    auto load8 = [](const uint8_t* q) {
        uint64_t v;
        std::memcpy(&v, q, 8);
        return v;
    };
    auto load4 = [](const uint8_t* q) {
        uint32_t v;
        std::memcpy(&v, q, 4);
        return static_cast<uint64_t>(v);
    };
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            h = (h ^ load8(p + i)) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        return mix(h ^ load8(p + n - 8));  // the last word may overlap the one before
    }
    if (n >= 4) return mix(h ^ (load4(p) << 32 | load4(p + n - 4)));
    uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w = (w << 8) | p[i];
    return mix(h ^ w);
}

// The first byte at or after p that ends a plain run inside a string: a quote,
// a backslash, a control character or a byte of a multi-byte sequence.
inline const uint8_t* findStringSpecial(const uint8_t* p, const uint8_t* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special) | _mm_movemask_epi8(v));
        if (mask) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end) {
        const uint8_t c = *p;
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
        ++p;
    }
    return end;
}

// The double of a number read as digits * 10^exponent, when it has at most 19
// significant digits, its digits make an integer of at most 2^53 and the power
// of ten is at most 10^22: the integer and the power are then both exact
// doubles and one multiplication or division rounds correctly. False when the
// number is outside that range (from_chars reads it then).
inline bool exactDouble(uint64_t digits, int significant, long exponent, bool negative, double& out) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significant > 19 || digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    double value = static_cast<double>(digits);
    value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
    out = negative ? -value : value;
    return true;
}

// How many of the 8 bytes of chunk, from the first, are ASCII digits before
// another byte (the bytes as read from memory: the first is the lowest). A
// subtraction's borrow or an addition's carry only crosses from a byte that is
// not a digit, so it cannot hide the first one that is not.
inline int leadingDigits(uint64_t chunk) {
    const uint64_t notDigit =
        ((chunk - 0x3030303030303030ull) | (chunk + 0x4646464646464646ull) | chunk) & 0x8080808080808080ull;
    return notDigit ? __builtin_ctzll(notDigit) / 8 : 8;
}

// The value of the first n (1 to 8) bytes of chunk as decimal digits: they are
// moved to the top, below them come zeros (leading zero digits), and pairs,
// then fours, then all eight are combined by multiplication.
inline uint64_t digitsValue(uint64_t chunk, int n) {
    uint64_t v = (chunk - 0x3030303030303030ull) << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    return ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
            ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
           32;
}

inline int hexValue(uint8_t c) {
    if (isDigit(c)) return c - '0';
    const uint8_t lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, pattern, args);
    va_end(args);
    return out;
}

// Messages quote input text; keep them well-formed UTF-8 whatever the input.
std::string wellFormed(std::string text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        auto s = jc::decodeUTF8(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, false);
        if (s.status == jc::UTF8Sequence::Valid) {
            i += s.length;
        } else {
            text[i++] = '?';
        }
    }
    return text;
}

// Allocates an object together with `extra` bytes after it, whose address it
// leaves in *extraAddress: a collection and its element storage in one block.
template <class T>
struct TrailingAllocator {
    using value_type = T;
    std::size_t extra;
    void** extraAddress;

    TrailingAllocator(std::size_t extraBytes, void** address) : extra(extraBytes), extraAddress(address) {}
    template <class U>
    TrailingAllocator(const TrailingAllocator<U>& other) : extra(other.extra), extraAddress(other.extraAddress) {}

    T* allocate(std::size_t n) {
        const std::size_t head = (n * sizeof(T) + 15) & ~std::size_t{15};
        char* block = static_cast<char*>(NSBurstAllocate(head + extra));
        *extraAddress = block + head;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept {
        NSBurstFree(block, ((n * sizeof(T) + 15) & ~std::size_t{15}) + extra);
    }
    template <class U>
    bool operator==(const TrailingAllocator<U>& other) const {
        return extra == other.extra && extraAddress == other.extraAddress;
    }
};

}  // namespace

// The state of one decoder: scanner position, current token, scratch buffers,
// the stacks of the collections being built and the value cache.
class JCParseState {
public:
    // keepsValues: the cache holds its values from document to document (a
    // JSONDecoder). Otherwise it lives for one document and only refers to the
    // values that document holds, which costs no reference counting.
    JCParseState(JCParseOptionFlags options, bool keepsValues)
        : options_(options),
          keepsValues_(keepsValues),
          cache_(std::make_unique<CacheItem[]>(kCacheSize)),
          kept_(keepsValues ? std::make_unique<id[]>(kCacheSize) : nullptr),
          yes_(NSNumber::numberWithBool(true)),
          no_(NSNumber::numberWithBool(false)),
          null_(NSNull::null()),
          empty_(NSString::string()),
          shapes_(JCMaximumNestingDepth + 1) {
        std::memset(tags_, 0, sizeof tags_);
        std::memset(ages_, 0, sizeof ages_);
    }

    id parse(const uint8_t* bytes, std::size_t length, bool mutableCollections, std::shared_ptr<NSError>* error);
    void clearCache();
    void setOptions(JCParseOptionFlags options) { options_ = options; }
    // Gives back buffers that a very large document left behind.
    void trimBuffers() {
        if (arrayStack_.capacity() > 65536) std::vector<id>().swap(arrayStack_);
        if (dictionaryStack_.capacity() > 16384) std::vector<JCDictionary::Entry>().swap(dictionaryStack_);
        if (released_.capacity() > 16384) std::vector<id>().swap(released_);
        if (scratch_.capacity() > (1u << 20)) std::string().swap(scratch_);
        for (auto& shape : shapes_) {
            if (shape.keys.capacity() > 256) std::vector<ShapeKey>().swap(shape.keys);
        }
    }

private:
    // One cache line per item: the value's bytes are kept in the item when
    // short, so that a lookup touches nothing else. The items' hashes sit in a
    // table of their own, so that probing passes over other items without
    // loading them.
    static constexpr std::size_t kInlineBytes = 43;
    struct alignas(64) CacheItem {
        NSObject* object = nullptr;
        std::size_t objectHash = 0;  // the object's hash() once it served as a key
        uint32_t length = 0;
        ValueType type = ValueType::None;
        // A short string's bytes or a number's value; for a longer string the
        // address of its own bytes (the object keeps them).
        uint8_t bytes[kInlineBytes] = {};
    };
    static_assert(sizeof(CacheItem) == 64);
    // The tag of a value's hash: never 0, which marks an empty item.
    static uint64_t tagOf(uint64_t hash) { return hash | 1; }
    const uint8_t* itemBytes(const CacheItem& item) const {
        if (item.length <= kInlineBytes) return item.bytes;
        const uint8_t* text;
        std::memcpy(&text, item.bytes, sizeof text);
        return text;
    }

    // A key of the object last finished at some depth: the object, its hash()
    // and its text.
    struct ShapeKey {
        NSObject* key;
        std::size_t keyHash;
        const char* text;
        std::size_t length;
    };
    // The keys of the object last finished at some depth, in order, and the
    // dictionary made of them when no key was repeated in it.
    struct Shape {
        std::vector<ShapeKey> keys;
        const JCDictionary* dictionary = nullptr;
    };
    // The key for the current string token, the key-th of an object at depth:
    // the previous object's key there when the texts are equal (then expected
    // is set), else from the cache.
    id objectKey(std::size_t depth, std::size_t number, std::size_t& keyHash, bool& expected);
    void rememberShape(std::size_t depth, const JCDictionary::Entry* entries, std::size_t count);
    void forgetShapes();

    bool nextToken();
    void skipWhitespace();
    bool skipCommentOrUnicodeNewline();
    bool takeLineBreak();
    bool scanString();
    bool scanEscapedString(const uint8_t* start, const uint8_t* p);
    bool readHex4(const uint8_t* p, uint32_t& unit);
    bool scanNumber();
    bool scanLiteral(const char* text, std::size_t length, Token token);
    id parseValue();
    id parseArray();
    id parseObject();
    // The object for the current string or number token; with keyHash, also its hash().
    id cachedScalar(std::size_t* keyHash = nullptr);
    id makeScalar() const;
    template <class T, class... Args>
    id make(Args&&... args) const;
    uint32_t nextRandom();

    void fail(std::string message);
    void failUnexpectedToken();
    void failExpected(uint8_t accepted, const char* valueName, const char* endName);
    void failNesting();
    static void appendReplacement(std::string& out) { out.append("\xEF\xBF\xBD"); }

    // Options and input.
    JCParseOptionFlags options_;
    const uint8_t* buf_ = nullptr;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    bool mutable_ = false;
    std::size_t depth_ = 0;
    std::shared_ptr<NSError> error_;

    // Current token and its value.
    Token token_ = Token::Null;
    std::size_t tokenStart_ = 0;
    std::size_t tokenLength_ = 0;
    ValueType valueType_ = ValueType::None;
    const uint8_t* valueBytes_ = nullptr;
    std::size_t valueLength_ = 0;
    union {
        int64_t i;
        uint64_t u;
        double d;
    } number_{};

    // Unescaped string text and the entries of the open collections.
    std::string scratch_;
    std::vector<id> arrayStack_;
    std::vector<JCDictionary::Entry> dictionaryStack_;

    // Value cache with ageing; the ages are halved at pseudo-random items too.
    // Without keepsValues_ the items refer to objects of the document being
    // parsed, which holds them until the parse ends; what it lets go of before
    // (the earlier value of a repeated key) waits in released_ until then.
    const bool keepsValues_;
    uint64_t tags_[kCacheSize];
    std::unique_ptr<CacheItem[]> cache_;
    std::unique_ptr<id[]> kept_;    // the cached objects, with keepsValues_
    std::vector<uint16_t> filled_;  // items holding an object, for a quick clear
    std::vector<id> released_;
    uint8_t ages_[kCacheSize];
    uint32_t random_ = 1;

    const id yes_, no_, null_, empty_;

    // Objects in an array mostly have the same keys in the same order: by
    // depth, the keys of the object last finished there, in order. They refer
    // to objects of the document being parsed (held until it ends, as the
    // cache's), and are forgotten with it; shapesUsed_ is one past the deepest
    // depth that holds keys.
    std::vector<Shape> shapes_;
    std::size_t shapesUsed_ = 0;
};

// ---------------------------------------------------------------------------
// Errors

void JCParseState::fail(std::string message) {
    if (error_) return;  // the first error of a parse is the one reported
    auto userInfo = NSDictionary::dictionaryWithPairs({
        {NSStr(NSLocalizedDescriptionKey), NSString::stringWithText(wellFormed(std::move(message)))},
        {NSStr(JCAtIndexKey), NSNumber::numberWithUnsignedLong(pos_)},
        {NSStr(JCLineNumberKey), NSNumber::numberWithUnsignedLong(line_)},
    });
    error_ = NSError::errorWithDomain(JCErrorDomain, -1, std::move(userInfo));
}

void JCParseState::failUnexpectedToken() {
    fail("Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.");
}

void JCParseState::failExpected(uint8_t accepted, const char* valueName, const char* endName) {
    if (error_) return;
    const char* names[3];
    int n = 0;
    if (accepted & AcceptValue) names[n++] = valueName;
    if (accepted & AcceptComma) names[n++] = "a comma";
    if (accepted & AcceptEnd) names[n++] = endName;
    const int length = static_cast<int>(tokenLength_);
    const char* text = reinterpret_cast<const char*>(buf_ + tokenStart_);
    switch (n) {
        case 1:
            fail(format("Expected %s, not '%.*s'", names[0], length, text));
            break;
        case 2:
            fail(format("Expected %s or %s, not '%.*s'", names[0], names[1], length, text));
            break;
        default:
            fail(format("Expected %s, %s, or %s, not '%.*s", names[0], names[1], names[2], length, text));
            break;
    }
}

void JCParseState::failNesting() {
    fail(format("The document nests arrays and objects deeper than %zu levels.", JCMaximumNestingDepth));
}

// ---------------------------------------------------------------------------
// Scanner

bool JCParseState::takeLineBreak() {
    const uint8_t c = buf_[pos_];
    if (c == '\n') {
        ++pos_;
    } else if (c == '\r') {
        ++pos_;
        if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;  // CR LF is one line break
    } else if ((options_ & JCParseOptionUnicodeNewlines) && c == 0xC2 && pos_ + 1 < len_ && buf_[pos_ + 1] == 0x85) {
        pos_ += 2;  // U+0085
    } else if ((options_ & JCParseOptionUnicodeNewlines) && c == 0xE2 && pos_ + 2 < len_ && buf_[pos_ + 1] == 0x80 &&
               (buf_[pos_ + 2] == 0xA8 || buf_[pos_ + 2] == 0xA9)) {
        pos_ += 3;  // U+2028, U+2029
    } else {
        return false;
    }
    ++line_;
    return true;
}

bool JCParseState::skipCommentOrUnicodeNewline() {
    if ((options_ & JCParseOptionComments) && buf_[pos_] == '/' && pos_ + 1 < len_) {
        if (buf_[pos_ + 1] == '*') {
            pos_ += 2;
            while (pos_ < len_) {
                if (buf_[pos_] == '*' && pos_ + 1 < len_ && buf_[pos_ + 1] == '/') {
                    pos_ += 2;
                    return true;
                }
                if (!takeLineBreak()) ++pos_;
            }
            return true;  // an unterminated comment runs to the end
        }
        if (buf_[pos_ + 1] == '/') {
            pos_ += 2;
            while (pos_ < len_ && !takeLineBreak()) ++pos_;
            return true;
        }
        return false;
    }
    return (options_ & JCParseOptionUnicodeNewlines) && takeLineBreak();
}

inline void JCParseState::skipWhitespace() {
    while (pos_ < len_) {
        const uint8_t c = buf_[pos_];
        if (c == ' ' || c == '\t') {
            ++pos_;
        } else if (c == '\n' || c == '\r') {
            takeLineBreak();
        } else if (!(options_ & (JCParseOptionComments | JCParseOptionUnicodeNewlines)) ||
                   !skipCommentOrUnicodeNewline()) {
            return;
        }
    }
}

inline bool JCParseState::nextToken() {
    if (pos_ >= len_) return false;  // the caller reports the end of the buffer
    skipWhitespace();
    if (pos_ >= len_) {
        failUnexpectedToken();
        return false;
    }
    tokenStart_ = pos_;
    tokenLength_ = 1;
    switch (buf_[pos_]) {
        case '{':
            token_ = Token::ObjectBegin;
            ++pos_;
            return true;
        case '}':
            token_ = Token::ObjectEnd;
            ++pos_;
            return true;
        case '[':
            token_ = Token::ArrayBegin;
            ++pos_;
            return true;
        case ']':
            token_ = Token::ArrayEnd;
            ++pos_;
            return true;
        case ',':
            token_ = Token::Comma;
            ++pos_;
            return true;
        case ':':
            token_ = Token::Colon;
            ++pos_;
            return true;
        case '"':
            return scanString();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return scanNumber();
        case 't':
            return scanLiteral("true", 4, Token::True);
        case 'f':
            return scanLiteral("false", 5, Token::False);
        case 'n':
            return scanLiteral("null", 4, Token::Null);
        default:
            failUnexpectedToken();
            return false;
    }
}

bool JCParseState::scanLiteral(const char* text, std::size_t length, Token token) {
    // A literal must be followed by at least one more byte.
    if (len_ - pos_ > length && std::memcmp(buf_ + pos_, text, length) == 0) {
        token_ = token;
        tokenLength_ = length;
        pos_ += length;
        return true;
    }
    failUnexpectedToken();
    return false;
}

bool JCParseState::scanString() {
    const uint8_t* const start = buf_ + pos_ + 1;
    const uint8_t* const end = buf_ + len_;
    const uint8_t* p = start;
    for (;;) {
        p = findStringSpecial(p, end);
        if (p == end) {
            pos_ = len_;  // no closing quote: the end of the buffer is reported
            return false;
        }
        const uint8_t c = *p;
        if (c == '"') break;
        if (c >= 0x80) {
            const auto s = jc::decodeUTF8(p, static_cast<std::size_t>(end - p), true);
            if (s.status == jc::UTF8Sequence::Valid) {
                p += s.length;
                continue;
            }
            if (s.status == jc::UTF8Sequence::Illegal && (options_ & JCParseOptionLooseUnicode)) {
                return scanEscapedString(start, p);
            }
            pos_ = static_cast<std::size_t>(p - buf_);
            fail(s.status == jc::UTF8Sequence::Truncated ? "End of buffer reached while parsing UTF8 in \"\" string."
                                                         : "Illegal UTF8 sequence found in \"\" string.");
            return false;
        }
        if (c == '\\') return scanEscapedString(start, p);
        pos_ = static_cast<std::size_t>(p - buf_);
        fail(format("Invalid character < 0x20 found in string: 0x%2.2x.", c));
        return false;
    }
    // No escapes: the value is the input between the quotes.
    token_ = Token::String;
    valueType_ = ValueType::String;
    valueBytes_ = start;
    valueLength_ = static_cast<std::size_t>(p - start);
    pos_ = static_cast<std::size_t>(p + 1 - buf_);
    tokenLength_ = pos_ - tokenStart_;
    return true;
}

bool JCParseState::readHex4(const uint8_t* p, uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        if (p + i >= buf_ + len_) {
            pos_ = len_;
            return false;
        }
        const int h = hexValue(p[i]);
        if (h < 0) {
            pos_ = static_cast<std::size_t>(p + i - buf_);
            const uint8_t c = p[i];
            fail(format("Unexpected character found in \\u Unicode escape sequence.  Found '%c', expected [0-9a-fA-F].",
                        c >= 0x20 && c < 0x7F ? c : '?'));
            return false;
        }
        unit = (unit << 4) | static_cast<uint32_t>(h);
    }
    return true;
}

// The string from start holds an escape or (with loose Unicode) ill-formed
// UTF-8 at p: unescape into the scratch buffer.
bool JCParseState::scanEscapedString(const uint8_t* start, const uint8_t* p) {
    const uint8_t* const end = buf_ + len_;
    const bool loose = options_ & JCParseOptionLooseUnicode;
    scratch_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    auto illegal = [&](const uint8_t* at, const char* message) {
        if (loose) {
            appendReplacement(scratch_);
            return true;
        }
        pos_ = static_cast<std::size_t>(at - buf_);
        fail(message);
        return false;
    };
    for (;;) {
        const uint8_t* run = p;
        p = findStringSpecial(p, end);
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) {
            pos_ = len_;
            return false;
        }
        const uint8_t c = *p;
        if (c == '"') break;
        if (c == '\\') {
            if (end - p < 2) {
                pos_ = len_;
                return false;
            }
            char plain;
            switch (p[1]) {
                case '"':
                    plain = '"';
                    break;
                case '\\':
                    plain = '\\';
                    break;
                case '/':
                    plain = '/';
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u':
                    plain = 0;
                    break;
                default:
                    pos_ = static_cast<std::size_t>(p + 1 - buf_);
                    fail("Invalid escape sequence found in \"\" string.");
                    return false;
            }
            if (plain) {
                scratch_.push_back(plain);
                p += 2;
                continue;
            }
            const uint8_t* escape = p;
            uint32_t unit;
            if (!readHex4(p + 2, unit)) return false;
            p += 6;
            uint32_t code = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (p == end || (p[0] == '\\' && p + 1 == end)) {
                    pos_ = len_;
                    return false;
                }
                if (p[0] != '\\' || p[1] != 'u') {
                    // With loose Unicode the lone half becomes U+FFFD and whatever follows is read as usual.
                    if (!illegal(p,
                                 "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
                                 "escape sequence."))
                        return false;
                    continue;
                }
                uint32_t low;
                if (!readHex4(p + 2, low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) {
                    // The second escape is read again on its own.
                    if (!illegal(p, "Illegal \\u Unicode escape sequence.")) return false;
                    continue;
                }
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) {
                if (!illegal(escape, "Illegal \\u Unicode escape sequence.")) return false;
                continue;
            }
            if (jc::isNoncharacter(code)) {
                if (!illegal(escape, "Illegal \\u Unicode escape sequence.")) return false;
                continue;
            }
            uint8_t bytes[4];
            scratch_.append(reinterpret_cast<const char*>(bytes), jc::encodeUTF8(code, bytes));
            continue;
        }
        if (c < 0x80) {
            pos_ = static_cast<std::size_t>(p - buf_);
            fail(format("Invalid character < 0x20 found in string: 0x%2.2x.", c));
            return false;
        }
        const auto s = jc::decodeUTF8(p, static_cast<std::size_t>(end - p), true);
        if (s.status == jc::UTF8Sequence::Valid) {
            scratch_.append(reinterpret_cast<const char*>(p), s.length);
        } else if (s.status == jc::UTF8Sequence::Truncated) {
            pos_ = static_cast<std::size_t>(p - buf_);
            fail("End of buffer reached while parsing UTF8 in \"\" string.");
            return false;
        } else if (!illegal(p, "Illegal UTF8 sequence found in \"\" string.")) {
            return false;
        }
        p += s.length;
    }
    token_ = Token::String;
    valueType_ = ValueType::String;
    valueBytes_ = reinterpret_cast<const uint8_t*>(scratch_.data());
    valueLength_ = scratch_.size();
    pos_ = static_cast<std::size_t>(p + 1 - buf_);
    tokenLength_ = pos_ - tokenStart_;
    return true;
}

bool JCParseState::scanNumber() {
    const uint8_t* const start = buf_ + pos_;
    const uint8_t* const end = buf_ + len_;
    const uint8_t* p = start;
    auto cutShort = [&] {
        pos_ = static_cast<std::size_t>(p - buf_);
        fail("Invalid number.");
        return false;
    };
    // The digits are gathered while the number is checked: digits holds the
    // first 19 significant ones exactly (later ones make significant > 19, and
    // then digits is not used).
    uint64_t digits = 0;
    int significant = 0;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end) return cutShort();
    const uint8_t* const integerStart = p;
    if (*p == '0') {
        ++p;  // a digit after a leading zero ends the number
    } else if (isDigit(*p)) {
        // Up to eight digits at once where eight bytes can be read, then one by one.
        if (end - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            const int n = leadingDigits(chunk);
            digits = digitsValue(chunk, n);
            p += n;
        }
        while (p < end && isDigit(*p)) {
            digits = digits * 10 + (*p - '0');
            ++p;
        }
        significant = static_cast<int>(p - integerStart);
    } else {
        return cutShort();
    }
    bool integer = true;
    long exponent = 0;
    if (p < end && *p == '.') {
        integer = false;
        ++p;
        if (p == end || !isDigit(*p)) return cutShort();
        const uint8_t* const fractionStart = p;
        // After a significant digit every digit is significant: up to eight at
        // once while they keep within the 19 that digits holds exactly. Zeros
        // before the first significant digit ("0.0005") go one by one.
        if (digits && end - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            const int n = leadingDigits(chunk);
            if (significant + n <= 19) {
                static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
                digits = digits * kScale[n] + digitsValue(chunk, n);
                significant += n;
                p += n;
            }
        }
        while (p < end && isDigit(*p)) {
            if (digits || *p != '0') {
                digits = digits * 10 + (*p - '0');
                ++significant;
            }
            ++p;
        }
        exponent = -static_cast<long>(p - fractionStart);
    }
    if (p < end && (*p | 0x20) == 'e') {
        integer = false;
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !isDigit(*p)) return cutShort();
        long written = 0;
        do {
            if (written < 100000) written = written * 10 + (*p - '0');
            ++p;
        } while (p < end && isDigit(*p));
        exponent += negativeExponent ? -written : written;
    }
    if (p == end) return cutShort();  // a number may not end the input

    token_ = Token::Number;
    tokenLength_ = static_cast<std::size_t>(p - start);
    pos_ = static_cast<std::size_t>(p - buf_);
    auto text = [&] { return std::string(reinterpret_cast<const char*>(start), tokenLength_); };

    if (integer) {
        if (negative && significant == 0) {
            valueType_ = ValueType::Double;  // "-0" is the double negative zero
            number_.d = -0.0;
            return true;
        }
        // Up to 19 digits always fit in 64 bits; longer ones are checked digit by digit.
        const uint64_t limit = negative ? 9223372036854775808ull : UINT64_MAX;
        uint64_t value = digits;
        bool fits = significant <= 19 && value <= limit;
        if (significant > 19) {
            fits = true;
            value = 0;
            for (const uint8_t* digit = integerStart; digit < p; ++digit) {
                const unsigned d = *digit - '0';
                if (value > (limit - d) / 10) {
                    fits = false;
                    break;
                }
                value = value * 10 + d;
            }
        }
        if (!fits) {
            if (negative) {
                fail(format("The value '%s' exceeded the minimum value that could be represented: %lld.",
                            text().c_str(), static_cast<long long>(INT64_MIN)));
            } else {
                fail(format("The value '%s' exceeded the maximum value that could be represented: %llu.",
                            text().c_str(), static_cast<unsigned long long>(UINT64_MAX)));
            }
            return false;
        }
        if (negative) {
            valueType_ = ValueType::LongLong;
            number_.i = static_cast<int64_t>(0 - value);
        } else {
            valueType_ = ValueType::UnsignedLongLong;
            number_.u = value;
        }
        return true;
    }

    if (exactDouble(digits, significant, exponent, negative, number_.d)) {
        valueType_ = ValueType::Double;
        return true;
    }
    double value = 0;
    const auto result = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range: too large when the first significant digit stands at 10^0 or above.
        long exponent = 0;
        long position = 0, firstSignificant = -1, integerDigits = 0;
        bool fraction = false;
        const uint8_t* q = negative ? start + 1 : start;
        for (; q < p && (*q | 0x20) != 'e'; ++q) {
            if (*q == '.') {
                fraction = true;
                continue;
            }
            if (!fraction) ++integerDigits;
            if (*q != '0' && firstSignificant < 0) firstSignificant = position;
            ++position;
        }
        if (q < p) {
            ++q;
            const bool negativeExponent = *q == '-';
            if (*q == '+' || *q == '-') ++q;
            for (; q < p; ++q) exponent = exponent < 100000000 ? exponent * 10 + (*q - '0') : exponent;
            if (negativeExponent) exponent = -exponent;
        }
        const bool tooLarge = integerDigits - 1 - firstSignificant + exponent >= 0;
        fail(format("The value '%s' could not be represented as a 'double' due to %s.", text().c_str(),
                    tooLarge ? "overflow" : "underflow"));
        return false;
    }
    if (result.ec != std::errc()) {
        fail("Invalid number.");
        return false;
    }
    if (result.ptr != reinterpret_cast<const char*>(p)) {
        fail("The conversion function did not consume all of the number tokens characters.");
        return false;
    }
    valueType_ = ValueType::Double;
    number_.d = value;
    return true;
}

// ---------------------------------------------------------------------------
// Values

uint32_t JCParseState::nextRandom() {
    const uint32_t out = random_ & 1u;
    random_ >>= 1;
    if (out) random_ ^= kRandomMask;
    return random_ % kCacheSize;
}

// Values are made in the thread's burst, next to the rest of the document;
// a decoder whose cache keeps values for later documents makes them on their
// own, so that a kept value does not keep the span of a document long gone.
template <class T, class... Args>
id JCParseState::make(Args&&... args) const {
    if (keepsValues_) return std::make_shared<T>(std::forward<Args>(args)...);
    return NSMakeBurstObject<T>(std::forward<Args>(args)...);
}

id JCParseState::makeScalar() const {
    switch (valueType_) {
        case ValueType::String:
            return make<NSString>(std::string(reinterpret_cast<const char*>(valueBytes_), valueLength_));
        case ValueType::LongLong:
            return make<NSNumber>(NSNumber::Kind::LongLong, number_.i);
        case ValueType::UnsignedLongLong:
            if (number_.u <= static_cast<uint64_t>(INT64_MAX)) {
                return make<NSNumber>(NSNumber::Kind::LongLong, static_cast<int64_t>(number_.u));
            }
            return make<NSNumber>(NSNumber::Kind::UnsignedLongLong, number_.u, true);
        case ValueType::Double:
            return make<NSNumber>(NSNumber::Kind::Double, number_.d);
        case ValueType::None:
            break;
    }
    return nullptr;
}

// Equality of n bytes without a library call: overlapping word loads, all
// inside both ranges.
inline bool equalBytes(const uint8_t* a, const uint8_t* b, std::size_t n) {
    auto load8 = [](const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            if (load8(a + i) != load8(b + i)) return false;
        }
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The object for the current string or number token: from the cache when an
// equal value is there, else made and remembered.
id JCParseState::cachedScalar(std::size_t* keyHash) {
    const bool isString = valueType_ == ValueType::String;
    if (isString && valueLength_ == 0) {
        if (keyHash) *keyHash = empty_->hash();
        return empty_;
    }
    const uint8_t* const bytes = isString ? valueBytes_ : reinterpret_cast<const uint8_t*>(&number_.u);
    const std::size_t length = isString ? valueLength_ : sizeof(uint64_t);
    const uint64_t hash =
        isString ? hashBytes(valueBytes_, valueLength_) : mix(number_.u + static_cast<uint64_t>(valueType_));
    const uint64_t tag = tagOf(hash);
    const std::size_t step = length + static_cast<std::size_t>(valueType_) + 3;
    std::size_t chosen = kCacheSize;
    for (std::size_t i = 0; i < kCacheProbes; ++i) {
        const std::size_t index = (hash + step * i) % kCacheSize;
        const uint64_t itemTag = tags_[index];
        if (!itemTag) {
            if (chosen == kCacheSize) chosen = index;
            break;
        }
        if (itemTag == tag) {
            CacheItem& item = cache_[index];
            if (item.type == valueType_ && item.length == length && equalBytes(itemBytes(item), bytes, length)) {
                ages_[index] = static_cast<uint8_t>((ages_[index] << 1) | 1);
                if (keyHash) {
                    if (!item.objectHash) item.objectHash = item.object->hash();
                    *keyHash = item.objectHash;
                }
                return keepsValues_ ? kept_[index] : item.object->self();
            }
        }
        if (chosen == kCacheSize) {
            if (ages_[index] == 0) {
                chosen = index;
            } else {
                ages_[index] >>= 1;
                ages_[nextRandom()] >>= 1;
                ages_[nextRandom()] >>= 1;
            }
        }
    }
    id object = makeScalar();
    const std::size_t objectHash = keyHash ? object->hash() : 0;
    if (keyHash) *keyHash = objectHash;
    if (chosen != kCacheSize) {
        if (!tags_[chosen]) filled_.push_back(static_cast<uint16_t>(chosen));
        tags_[chosen] = tag;
        CacheItem& item = cache_[chosen];
        item.object = object.get();
        item.objectHash = objectHash;
        item.length = static_cast<uint32_t>(length);
        item.type = valueType_;
        if (length <= kInlineBytes) {
            std::memcpy(item.bytes, bytes, length);
        } else {
            const char* text = static_cast<const NSString&>(*object).text().data();
            std::memcpy(item.bytes, &text, sizeof text);
        }
        if (keepsValues_) kept_[chosen] = object;
        ages_[chosen] = 0;
    }
    return object;
}

void JCParseState::clearCache() {
    for (uint16_t index : filled_) {
        tags_[index] = 0;
        cache_[index].object = nullptr;
        if (keepsValues_) kept_[index].reset();
    }
    filled_.clear();
    std::memset(ages_, 0, sizeof ages_);
}

inline id JCParseState::objectKey(std::size_t depth, std::size_t number, std::size_t& keyHash, bool& expected) {
    const auto& keys = shapes_[depth].keys;
    if (number < keys.size()) {
        const ShapeKey& key = keys[number];
        if (key.length == valueLength_ &&
            equalBytes(reinterpret_cast<const uint8_t*>(key.text), valueBytes_, valueLength_)) {
            keyHash = key.keyHash;
            expected = true;
            return key.key->self();
        }
    }
    expected = false;
    return cachedScalar(&keyHash);
}

void JCParseState::rememberShape(std::size_t depth, const JCDictionary::Entry* entries, std::size_t count) {
    auto& shape = shapes_[depth].keys;
    shape.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& text = static_cast<const NSString&>(*entries[i].key).text();
        shape[i] = {entries[i].key.get(), entries[i].keyHash, text.data(), text.size()};
    }
    if (depth >= shapesUsed_) shapesUsed_ = depth + 1;
}

void JCParseState::forgetShapes() {
    for (std::size_t depth = 0; depth < shapesUsed_; ++depth) {
        shapes_[depth].keys.clear();
        shapes_[depth].dictionary = nullptr;
    }
    shapesUsed_ = 0;
}

inline id JCParseState::parseValue() {
    switch (token_) {
        case Token::String:
        case Token::Number:
            return cachedScalar();
        case Token::ArrayBegin:
            return parseArray();
        case Token::ObjectBegin:
            return parseObject();
        case Token::True:
            return yes_;
        case Token::False:
            return no_;
        case Token::Null:
            return null_;
        default:
            return nullptr;
    }
}

id JCParseState::parseArray() {
    if (depth_ == JCMaximumNestingDepth) {
        failNesting();
        return nullptr;
    }
    ++depth_;
    const std::size_t base = arrayStack_.size();
    uint8_t accepted = AcceptValue | AcceptEnd;
    for (;;) {
        if (!nextToken()) break;
        const Token token = token_;
        if (isValueToken(token)) {
            if (!(accepted & AcceptValue)) {
                failExpected(accepted, "a value", "a ']'");
                break;
            }
            id value = parseValue();
            if (!value) break;
            arrayStack_.push_back(std::move(value));
            accepted = AcceptComma | AcceptEnd;
        } else if (token == Token::Comma) {
            if (!(accepted & AcceptComma)) {
                fail("Unexpected ','.");
                break;
            }
            accepted = AcceptValue;
        } else if (token == Token::ArrayEnd) {
            if (!(accepted & AcceptEnd)) {
                fail("Unexpected ']'.");
                break;
            }
            const std::size_t count = arrayStack_.size() - base;
            void* storage = nullptr;
            auto array =
                std::allocate_shared<JCArray>(TrailingAllocator<JCArray>(count * sizeof(id), &storage), JCArray::Key(),
                                              arrayStack_.data() + base, count, mutable_, &storage);
            arrayStack_.resize(base);
            --depth_;
            return array;
        } else {
            failExpected(accepted, "a value", "a ']'");
            break;
        }
    }
    arrayStack_.resize(base);
    --depth_;
    return nullptr;
}

id JCParseState::parseObject() {
    if (depth_ == JCMaximumNestingDepth) {
        failNesting();
        return nullptr;
    }
    const std::size_t depth = ++depth_;
    const std::size_t base = dictionaryStack_.size();
    bool expectedKeys = true;                    // every key so far the one expected
    uint8_t accepted = AcceptValue | AcceptEnd;  // AcceptValue: a key
    for (;;) {
        if (!nextToken()) break;
        const Token token = token_;
        if (token == Token::String) {
            if (!(accepted & AcceptValue)) {
                failExpected(accepted, "a \"STRING\"", "a '}'");
                break;
            }
            std::size_t keyHash;
            bool expected;
            id key = objectKey(depth, dictionaryStack_.size() - base, keyHash, expected);
            if (!key) break;
            expectedKeys &= expected;
            if (!nextToken()) break;
            if (token_ != Token::Colon) {
                fail("Expected ':'.");
                break;
            }
            if (!nextToken()) break;
            if (!isValueToken(token_)) {
                failExpected(accepted, "a value", "a '}'");
                break;
            }
            id value = parseValue();
            if (!value) break;
            dictionaryStack_.push_back({keyHash, std::move(key), std::move(value)});
            accepted = AcceptComma | AcceptEnd;
        } else if (token == Token::Comma) {
            if (!(accepted & AcceptComma)) {
                fail("Unexpected ','.");
                break;
            }
            accepted = AcceptValue;
        } else if (token == Token::ObjectEnd) {
            if (!(accepted & AcceptEnd)) {
                fail("Unexpected '}'.");
                break;
            }
            const std::size_t count = dictionaryStack_.size() - base;
            Shape& shape = shapes_[depth];
            // The same keys, in the same order, as a dictionary without repeats.
            const JCDictionary* const sameKeys =
                expectedKeys && count == shape.keys.size() ? shape.dictionary : nullptr;
            rememberShape(depth, dictionaryStack_.data() + base, count);
            const std::size_t capacity = JCDictionary::capacityForCount(count);
            void* storage = nullptr;
            auto dictionary = std::allocate_shared<JCDictionary>(
                TrailingAllocator<JCDictionary>(JCDictionary::storageSize(count, capacity), &storage),
                JCDictionary::Key(), count, capacity, mutable_, &storage);
            if (sameKeys && sameKeys->capacity() == capacity) {
                dictionary->takeEntriesIndexedAs(*sameKeys, dictionaryStack_.data() + base);
            } else {
                for (std::size_t i = base; i < base + count; ++i) {
                    auto& entry = dictionaryStack_[i];
                    dictionary->insert(entry.keyHash, std::move(entry.key), std::move(entry.object), &released_);
                }
            }
            shape.dictionary = dictionary->count() == count ? dictionary.get() : nullptr;
            dictionaryStack_.resize(base);
            --depth_;
            return dictionary;
        } else {
            failExpected(accepted, "a \"STRING\"", "a '}'");
            break;
        }
    }
    dictionaryStack_.resize(base);
    --depth_;
    return nullptr;
}

id JCParseState::parse(const uint8_t* bytes, std::size_t length, bool mutableCollections,
                       std::shared_ptr<NSError>* error) {
    buf_ = bytes;
    len_ = length;
    pos_ = 0;
    line_ = 1;
    depth_ = 0;
    mutable_ = mutableCollections;
    error_.reset();
    arrayStack_.clear();
    dictionaryStack_.clear();
    // A cache of one document forgets it before the objects it refers to may go.
    struct EndOfDocument {
        JCParseState& state;
        ~EndOfDocument() {
            state.forgetShapes();
            if (!state.keepsValues_) state.clearCache();
            state.released_.clear();
        }
    } endOfDocument{*this};

    id result;
    if (nextToken()) {
        if (token_ == Token::ArrayBegin) {
            result = parseArray();
        } else if (token_ == Token::ObjectBegin) {
            result = parseObject();
        } else {
            fail("Expected either '[' or '{'.");
        }
        if (result) {
            skipWhitespace();
            if (pos_ < len_ && !(options_ & JCParseOptionPermitTextAfterValidJSON)) {
                fail("A valid JSON object was parsed but there were additional non-white-space characters remaining.");
                result.reset();
            }
        }
    }
    if (!result) {
        if (pos_ == len_) fail("Reached the end of the buffer.");
        fail("Unable to parse JSON.");
        if (error) *error = error_;
    }
    error_.reset();
    buf_ = nullptr;
    len_ = pos_ = 0;
    line_ = 1;
    return result;
}

// ---------------------------------------------------------------------------
// One document with a cache of its own (the category operations)

namespace {
thread_local std::unique_ptr<JCParseState> threadState;
thread_local bool threadStateInUse = false;
}  // namespace

id jcDecodeDocument(const char* bytes, std::size_t length, JCParseOptionFlags options, bool mutableCollections,
                    std::shared_ptr<NSError>* error) {
    if (options > JCParseOptionValidFlags) NSException::raise(NSInvalidArgumentException, "Invalid parse options.");
    static const char nothing = 0;
    const auto* input = reinterpret_cast<const uint8_t*>(length ? bytes : &nothing);
    if (threadStateInUse) {
        JCParseState state(options, false);
        return state.parse(input, length, mutableCollections, error);
    }
    // The thread's state keeps its buffers from document to document; its cache
    // lasts for one document.
    if (!threadState) threadState = std::make_unique<JCParseState>(options, false);
    struct Use {
        Use() { threadStateInUse = true; }
        ~Use() {
            threadState->trimBuffers();
            threadStateInUse = false;
        }
    } use;
    threadState->setOptions(options);
    return threadState->parse(input, length, mutableCollections, error);
}

// ---------------------------------------------------------------------------
// JSONDecoder

JSONDecoder::JSONDecoder(JCParseOptionFlags parseOptions) {
    if (parseOptions > JCParseOptionValidFlags)
        NSException::raise(NSInvalidArgumentException, "Invalid parse options.");
    state_ = std::make_unique<JCParseState>(parseOptions, true);
}

JSONDecoder::~JSONDecoder() = default;

std::shared_ptr<JSONDecoder> JSONDecoder::decoderWithParseOptions(JCParseOptionFlags parseOptions) {
    return std::make_shared<JSONDecoder>(parseOptions);
}

id JSONDecoder::parse(const char* string, std::size_t length, bool mutableCollections,
                      std::shared_ptr<NSError>* error) {
    static const char nothing = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(string ? string : &nothing);
    return state_->parse(bytes, string ? length : 0, mutableCollections, error);
}

id JSONDecoder::objectWithUTF8String(const char* string, std::size_t length, std::shared_ptr<NSError>* error) {
    if (!string) NSException::raise(NSInvalidArgumentException, "The string argument is NULL.");
    return parse(string, length, false, error);
}

id JSONDecoder::mutableObjectWithUTF8String(const char* string, std::size_t length, std::shared_ptr<NSError>* error) {
    if (!string) NSException::raise(NSInvalidArgumentException, "The string argument is NULL.");
    return parse(string, length, true, error);
}

id JSONDecoder::objectWithData(const std::shared_ptr<NSData>& jsonData, std::shared_ptr<NSError>* error) {
    if (!jsonData) NSException::raise(NSInvalidArgumentException, "The jsonData argument is NULL.");
    return parse(reinterpret_cast<const char*>(jsonData->bytes()), jsonData->length(), false, error);
}

id JSONDecoder::mutableObjectWithData(const std::shared_ptr<NSData>& jsonData, std::shared_ptr<NSError>* error) {
    if (!jsonData) NSException::raise(NSInvalidArgumentException, "The jsonData argument is NULL.");
    return parse(reinterpret_cast<const char*>(jsonData->bytes()), jsonData->length(), true, error);
}

void JSONDecoder::clearCache() { state_->clearCache(); }

// The characters that the parts of a URL may carry as they are (RFC 3986): the
// one table that NSURL checks the URLs it is given against, and by which code
// that builds URL text escapes every other character. Beside it, the one
// percent-encoding, percent-decoding and query splitting of bytes, for every
// layer above (the tools' servers included), which picks its allowed set and
// its handling of "+" and of bad escapes by argument.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Letters, digits, "-", ".", "_" and "~".
bool NSURLIsUnreservedCharacter(unsigned char c);
// The sub-delimiters "!$&'()*+,;=".
bool NSURLIsSubDelimiter(unsigned char c);
// A path's: the unreserved characters, the sub-delimiters, ":", "@" and "/".
bool NSURLPathAllowsCharacter(unsigned char c);
// A query's (and a fragment's): a path's and "?".
bool NSURLQueryAllowsCharacter(unsigned char c);

// The bytes that percent-encoding leaves as they are; every other byte is
// written "%XX". A value type, usable in constant expressions:
//     constexpr auto kValue = NSURLAllowedCharacters::unreserved().with("'");
class NSURLAllowedCharacters {
public:
    // No byte: everything is escaped.
    constexpr NSURLAllowedCharacters() = default;

    // Letters, digits, "-", ".", "_" and "~": text that stays one path segment
    // or one query value whatever it holds.
    static constexpr NSURLAllowedCharacters unreserved() {
        NSURLAllowedCharacters set;
        for (int c = 'a'; c <= 'z'; ++c) set.add(static_cast<unsigned char>(c));
        for (int c = 'A'; c <= 'Z'; ++c) set.add(static_cast<unsigned char>(c));
        for (int c = '0'; c <= '9'; ++c) set.add(static_cast<unsigned char>(c));
        return set.with("-._~");
    }
    // The sub-delimiters "!$&'()*+,;=".
    static constexpr NSURLAllowedCharacters subDelimiters() { return NSURLAllowedCharacters().with("!$&'()*+,;="); }
    // What a path holds as it is: the unreserved characters, the sub-delimiters, ":", "@" and "/".
    static constexpr NSURLAllowedCharacters path() { return unreserved().with(subDelimiters()).with(":@/"); }
    // What a query (or a fragment) holds as it is: a path's characters and "?".
    static constexpr NSURLAllowedCharacters query() { return path().with("?"); }
    // Every byte (non-ASCII and control bytes too) except the given characters.
    static constexpr NSURLAllowedCharacters allExcept(std::string_view characters) {
        NSURLAllowedCharacters set;
        for (auto& word : set.bits_) word = ~std::uint64_t{0};
        return set.without(characters);
    }

    constexpr NSURLAllowedCharacters with(std::string_view characters) const {
        NSURLAllowedCharacters set = *this;
        for (char c : characters) set.add(static_cast<unsigned char>(c));
        return set;
    }
    constexpr NSURLAllowedCharacters with(const NSURLAllowedCharacters& other) const {
        NSURLAllowedCharacters set = *this;
        for (std::size_t i = 0; i < set.bits_.size(); ++i) set.bits_[i] |= other.bits_[i];
        return set;
    }
    constexpr NSURLAllowedCharacters without(std::string_view characters) const {
        NSURLAllowedCharacters set = *this;
        for (char c : characters) {
            const auto byte = static_cast<unsigned char>(c);
            set.bits_[byte >> 6] &= ~(std::uint64_t{1} << (byte & 63));
        }
        return set;
    }
    constexpr bool contains(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

private:
    constexpr void add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
    std::array<std::uint64_t, 4> bits_{};
};

// How NSURLPercentEncoded writes; combine with |.
using NSURLPercentEncodingOptions = unsigned;
enum : NSURLPercentEncodingOptions {
    // A blank that the set does not allow becomes "+" (form text) instead of "%20".
    NSURLPercentEncodingSpaceAsPlus = 1,
    // A "%" followed by two hexadecimal digits stays as it is, so that text
    // that may be escaped already is not escaped twice; any other "%" is escaped.
    NSURLPercentEncodingKeepEscapes = 2,
};

// The bytes with every byte outside `allowed` written "%XX" (upper-case hex).
// The bytes are taken as they are: UTF-8 text gives the escapes of its UTF-8
// form; no byte is checked or replaced.
std::string NSURLPercentEncoded(std::string_view bytes, const NSURLAllowedCharacters& allowed,
                                NSURLPercentEncodingOptions options = 0);

// How NSURLPercentDecoded reads; combine with |.
using NSURLPercentDecodingOptions = unsigned;
enum : NSURLPercentDecodingOptions {
    // "+" is a blank (form text); otherwise it stays "+". "%2B" is "+" either way.
    NSURLPercentDecodingPlusAsSpace = 1,
    // A "%" not followed by two hexadecimal digits stays as written; otherwise
    // the text does not decode.
    NSURLPercentDecodingKeepBadEscapes = 2,
};

// The bytes the text stands for: every "%XX" (hex digits in either case)
// becomes its byte. nullopt for a "%" without two hexadecimal digits after it
// (unless NSURLPercentDecodingKeepBadEscapes). The bytes are not checked for
// UTF-8; callers that want text check them (NSString::stringWithUTF8Bytes).
[[nodiscard]] std::optional<std::string> NSURLPercentDecoded(std::string_view text,
                                                             NSURLPercentDecodingOptions options = 0);

// One piece of a query, as written (nothing decoded); its views point into the query.
struct NSURLQueryPiece {
    // The text between two "&" (or an end of the query).
    std::string_view text;
    // Before the piece's first "=", or the whole piece without one.
    std::string_view name;
    // After the first "=" (more "=" included); nullopt for a piece without "=".
    std::optional<std::string_view> value;
};

// Every piece of a query ("a=1&b=2", without the "?"), split at each "&", in
// order; empty pieces are kept: "" is one empty piece, "a&" ends in one.
std::vector<NSURLQueryPiece> NSURLQueryPieces(std::string_view query);

// The name-value pairs of a query, in order and with repeated names kept:
// empty pieces are left out, a piece without "=" has the value "", and both
// halves are percent-decoded with `options`, a bad escape staying as written
// (NSURLPercentDecodingKeepBadEscapes is implied). Bytes, not checked for UTF-8.
std::vector<std::pair<std::string, std::string>> NSURLQueryPairs(std::string_view query,
                                                                 NSURLPercentDecodingOptions options = 0);

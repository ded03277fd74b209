// The shared percent-encoding, percent-decoding and query splitting of bytes
// (Foundation/NSURLCharacters.h) that every layer's escaping goes through.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSString.h"
#include "Foundation/NSURLCharacters.h"

namespace URLPercentCodingTests {

using namespace std::string_literals;

// Sets are values usable at compile time, so callers keep theirs as constants.
static_assert(NSURLAllowedCharacters::unreserved().contains('~'));
static_assert(!NSURLAllowedCharacters::unreserved().contains('%'));
static_assert(NSURLAllowedCharacters::query().contains('?') && !NSURLAllowedCharacters::path().contains('?'));
static_assert(!NSURLAllowedCharacters().contains('a'));

constexpr auto kUnreserved = NSURLAllowedCharacters::unreserved();
constexpr auto kQuery = NSURLAllowedCharacters::query();
constexpr auto kReserved = ":/?#[]@!$&'()*+,;=";

TEST(URLPercentCoding, EncodesEveryByteOutsideTheAllowedSet) {
    struct Case {
        const char* name;
        std::string bytes;
        NSURLAllowedCharacters allowed;
        NSURLPercentEncodingOptions options;
        std::string encoded;
    };
    const Case cases[] = {
        {"empty", "", kUnreserved, 0, ""},
        {"unreserved stays", "AZaz09-._~", kUnreserved, 0, "AZaz09-._~"},
        {"all reserved", kReserved, kUnreserved, 0, "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
        {"percent itself", "100%", kUnreserved, 0, "100%25"},
        {"an escape is escaped again", "a%20b", kUnreserved, 0, "a%2520b"},
        {"UTF-8 two bytes", "Z\xC3\xBCrich", kUnreserved, 0, "Z%C3%BCrich"},
        {"UTF-8 four bytes", "\xF0\x9F\x98\x80", kUnreserved, 0, "%F0%9F%98%80"},
        {"bytes as they are", "\xFF\x80", kUnreserved, 0, "%FF%80"},
        {"NUL and controls", "a\0b\n"s, kUnreserved, 0, "a%00b%0A"},
        {"blank", "a b", kUnreserved, 0, "a%20b"},
        {"blank as plus", "a b+c", kUnreserved, NSURLPercentEncodingSpaceAsPlus, "a+b%2Bc"},
        {"allowed blank stays", "a b", kUnreserved.with(" "), NSURLPercentEncodingSpaceAsPlus, "a b"},
        {"query set", "a=1&b=/x?y", kQuery, 0, "a=1&b=/x?y"},
        {"query set escapes what ends a query", "a#b[c]%", kQuery, 0, "a%23b%5Bc%5D%25"},
        {"path set without colon", "c:d/e", NSURLAllowedCharacters::path().without(":"), 0, "c%3Ad/e"},
        {"added character", "it's", kUnreserved.with("'"), 0, "it's"},
        {"nothing allowed", "ab", NSURLAllowedCharacters(), 0, "%61%62"},
        {"every byte but some", "a/b%c\0\xC3\xA9"s, NSURLAllowedCharacters::allExcept("%/\0"s), 0,
         "a%2Fb%25c%00\xC3\xA9"},
        {"kept escapes", "a%20b c%zz%4", kQuery, NSURLPercentEncodingKeepEscapes, "a%20b%20c%25zz%254"},
        {"kept escape at the end", "%41", kUnreserved, NSURLPercentEncodingKeepEscapes, "%41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSURLPercentEncoded(c.bytes, c.allowed, c.options), c.encoded);
    }
}

// The named sets are the table NSURL judges URLs by, byte for byte.
TEST(URLPercentCoding, NamedSetsAreTheURLTable) {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        SCOPED_TRACE(b);
        EXPECT_EQ(kUnreserved.contains(c), NSURLIsUnreservedCharacter(c));
        EXPECT_EQ(NSURLAllowedCharacters::subDelimiters().contains(c), NSURLIsSubDelimiter(c));
        EXPECT_EQ(NSURLAllowedCharacters::path().contains(c), NSURLPathAllowsCharacter(c));
        EXPECT_EQ(kQuery.contains(c), NSURLQueryAllowsCharacter(c));
        EXPECT_EQ(NSURLAllowedCharacters::allExcept("%").contains(c), c != '%');
        EXPECT_EQ(NSURLPercentEncoded(std::string(1, static_cast<char>(c)), kUnreserved).size(),
                  NSURLIsUnreservedCharacter(c) ? 1u : 3u);
    }
}

TEST(URLPercentCoding, DecodesEscapesPlusAndBadEscapesAsTold) {
    constexpr auto kPlus = NSURLPercentDecodingPlusAsSpace;
    constexpr auto kKeep = NSURLPercentDecodingKeepBadEscapes;
    struct Case {
        std::string text;
        NSURLPercentDecodingOptions options;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"plain", 0, "plain"},
        {"a%20b", 0, "a b"},
        {"%c3%A9", 0, "\xC3\xA9"},
        {"%F0%9F%98%80", 0, "\xF0\x9F\x98\x80"},
        {"%25", 0, "%"},
        {"%2525", 0, "%25"},  // decoded once
        {"%00", 0, "\0"s},
        {"%FF", 0, "\xFF"},  // bytes: not checked for UTF-8
        {"a+b", 0, "a+b"},
        {"a+b", kPlus, "a b"},
        {"%2B+", kPlus, "+ "},
        {"%3D%26", 0, "=&"},
        // Bad escapes.
        {"100%", 0, std::nullopt},
        {"%2", 0, std::nullopt},
        {"%zz", 0, std::nullopt},
        {"%2G", 0, std::nullopt},
        {"ok%", 0, std::nullopt},
        {"100%", kKeep, "100%"},
        {"%2", kKeep, "%2"},
        {"%G1%", kKeep, "%G1%"},
        {"%%41", kKeep, "%A"},
        {"100%+off", kPlus | kKeep, "100% off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " options " + std::to_string(c.options));
        EXPECT_EQ(NSURLPercentDecoded(c.text, c.options), c.decoded);
    }
}

TEST(URLPercentCoding, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (const auto& allowed :
         {NSURLAllowedCharacters(), kUnreserved, kQuery, NSURLAllowedCharacters::allExcept("%")}) {
        EXPECT_EQ(NSURLPercentDecoded(NSURLPercentEncoded(all, allowed)), all);
    }
    EXPECT_EQ(NSURLPercentDecoded(NSURLPercentEncoded(all, kUnreserved, NSURLPercentEncodingSpaceAsPlus),
                                  NSURLPercentDecodingPlusAsSpace),
              all);
}

TEST(URLPercentCoding, SplitsAQueryIntoPiecesAsWritten) {
    struct Piece {
        std::string text;
        std::string name;
        std::optional<std::string> value;
        bool operator==(const Piece&) const = default;
    };
    auto piecesOf = [](std::string_view query) {
        std::vector<Piece> pieces;
        for (const auto& piece : NSURLQueryPieces(query)) {
            pieces.push_back({std::string(piece.text), std::string(piece.name),
                              piece.value ? std::optional<std::string>(*piece.value) : std::nullopt});
        }
        return pieces;
    };
    struct Case {
        const char* query;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"", {{"", "", std::nullopt}}},
        {"a=1&b", {{"a=1", "a", "1"}, {"b", "b", std::nullopt}}},
        {"a=", {{"a=", "a", ""}}},
        {"=v", {{"=v", "", "v"}}},
        {"a=b=c", {{"a=b=c", "a", "b=c"}}},
        {"a%3D=%26", {{"a%3D=%26", "a%3D", "%26"}}},  // nothing decoded
        {"a=1&", {{"a=1", "a", "1"}, {"", "", std::nullopt}}},
        {"&&", {{"", "", std::nullopt}, {"", "", std::nullopt}, {"", "", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(piecesOf(c.query), c.pieces);
    }
}

TEST(URLPercentCoding, QueryPairsAreDecodedInOrder) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* query;
        NSURLPercentDecodingOptions options;
        Pairs pairs;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"a=1&a=2", 0, {{"a", "1"}, {"a", "2"}}},  // repeated names kept in order
        {"a=&b", 0, {{"a", ""}, {"b", ""}}},
        {"a=1&", 0, {{"a", "1"}}},
        {"&&a=1&&", 0, {{"a", "1"}}},
        {"=v", 0, {{"", "v"}}},
        {"c=d=e", 0, {{"c", "d=e"}}},
        {"x%3D1=%26&%C3%A9=%F0%9F%98%80", 0, {{"x=1", "&"}, {"\xC3\xA9", "\xF0\x9F\x98\x80"}}},
        {"b=x+y%2B", 0, {{"b", "x+y+"}}},
        {"b=x+y%2B", NSURLPercentDecodingPlusAsSpace, {{"b", "x y+"}}},
        {"bad=%G1%&ok=%41", 0, {{"bad", "%G1%"}, {"ok", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(NSURLQueryPairs(c.query, c.options), c.pairs);
    }
}

TEST(URLPercentCoding, NSStringEncodesItsUTF8FormWithTheSet) {
    EXPECT_EQ(NSStr("a b/\xC3\xBC~")->stringByAddingPercentEncodingWithAllowedCharacters(kUnreserved)->text(),
              "a%20b%2F%C3%BC~");
    EXPECT_EQ(NSStr("")->stringByAddingPercentEncodingWithAllowedCharacters(kUnreserved)->text(), "");
    EXPECT_EQ(NSStr("a=b?c")->stringByAddingPercentEncodingWithAllowedCharacters(kQuery)->text(), "a=b?c");
}

}  // namespace URLPercentCodingTests

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "Foundation/Foundation.h"

namespace {

std::optional<std::string> text(const std::shared_ptr<NSString>& s) {
    return s ? std::optional<std::string>(s->text()) : std::nullopt;
}

// The characters a URL may hold that the general URL escaping is told to escape too.
constexpr const char* kReserved = "!*'();:@&=+$,/?%#[]";

TEST(PercentEscaping, URLEscapingTable) {
    struct Case {
        const char* text;
        NSStringEncoding encoding;
        std::optional<std::string> escaped;
    } cases[] = {
        {"a b", NSUTF8StringEncoding, "a%20b"},
        {"M\u00FCller", NSUTF8StringEncoding, "M%C3%BCller"},
        {"a#b?c=d&e/f;g%h", NSUTF8StringEncoding, "a#b?c=d&e/f;g%h"},  // legal in a URL
        {"<>\"{}|\\^`", NSUTF8StringEncoding, "%3C%3E%22%7B%7D%7C%5C%5E%60"},
        {"line\n", NSUTF8StringEncoding, "line%0A"},
        {"\U0001F600", NSUTF8StringEncoding, "%F0%9F%98%80"},
        {"\u00E9", NSISOLatin1StringEncoding, "%E9"},
        {"\u00E9", NSASCIIStringEncoding, std::nullopt},
        {"\u20AC", NSISOLatin1StringEncoding, std::nullopt},
        {"", NSUTF8StringEncoding, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(NSStr(c.text)->stringByAddingPercentEscapesUsingEncoding(c.encoding)), c.escaped) << c.text;
}

// Escaping with the reserved characters added leaves exactly the letters,
// digits and "-._~" alone; every other byte becomes %XX in upper-case hex.
TEST(PercentEscaping, ReservedSetLeavesOnlyUnreservedBytes) {
    auto encode = [](const std::string& s) { return NSStr(s)->stringByAddingPercentEscapes("", kReserved)->text(); };
    for (int b = 1; b < 128; ++b) {
        std::string one(1, static_cast<char>(b));
        bool unreserved = std::isalnum(b) || one == "-" || one == "." || one == "_" || one == "~";
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02X", b);
        EXPECT_EQ(encode(one), unreserved ? one : std::string(expected)) << "byte " << b;
    }
    EXPECT_EQ(encode("a b/c?d=\u00E9"), "a%20b%2Fc%3Fd%3D%C3%A9");
    EXPECT_EQ(encode("-._~"), "-._~");
    EXPECT_EQ(encode("!*"), "%21%2A");
    EXPECT_EQ(encode("a b"), "a%20b");  // never "+"
    // Twice: the percent sign of the first pass is escaped by the second.
    EXPECT_EQ(encode(encode(" ")), "%2520");
}

TEST(PercentEscaping, ExtraAndLeftAloneSets) {
    // Query values: ":/.?&=;+!@$()~" escaped as well.
    EXPECT_EQ(NSStr("a.b~c:d")->stringByAddingPercentEscapes("", ":/.?&=;+!@$()~")->text(), "a%2Eb%7Ec%3Ad");
    // Analytics wire text: the space left alone (then turned into "+"), the
    // typographic apostrophe escaped, the ASCII one not named and so kept.
    auto wire = NSStr("a b+c\u2019d'e")->stringByAddingPercentEscapes(" ", ":/?#[]@!$&\u2019()*+,;=");
    EXPECT_EQ(wire->text(), "a b%2Bc%E2%80%99d'e");
    EXPECT_EQ(wire->stringByReplacingOccurrencesOfString(" ", "+")->text(), "a+b%2Bc%E2%80%99d'e");
    // Left alone wins over escaped.
    EXPECT_EQ(NSStr("a/b")->stringByAddingPercentEscapes("/", "/")->text(), "a/b");
}

TEST(PercentEscaping, DecodingTable) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"a%20b", "a b"},
        {"%C3%A9", "\u00E9"},
        {"%c3%a9", "\u00E9"},
        {"a+b", "a+b"},
        {"%25", "%"},
        {"M%C3%9CLLER", "M\u00DCLLER"},
        {"plain", "plain"},
        {"", ""},
        {"\u00E5%20", "\u00E5 "},
        // Malformed escapes or bytes that are not UTF-8.
        {"100%", std::nullopt},
        {"%2", std::nullopt},
        {"%zz", std::nullopt},
        {"%2G", std::nullopt},
        {"%C3", std::nullopt},
        {"%FF", std::nullopt},
        {"%C3%28", std::nullopt},
        {"%ED%A0%80", std::nullopt},
        {"ok%", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(NSStr(c.text)->stringByRemovingPercentEncoding()), c.decoded) << c.text;
        EXPECT_EQ(text(NSStr(c.text)->stringByReplacingPercentEscapesUsingEncoding(NSUTF8StringEncoding)), c.decoded)
            << c.text;
    }
    EXPECT_EQ(text(NSStr("%E9t%E9")->stringByReplacingPercentEscapesUsingEncoding(NSISOLatin1StringEncoding)),
              "\u00E9t\u00E9");
    EXPECT_EQ(text(NSStr("%E9")->stringByReplacingPercentEscapesUsingEncoding(NSASCIIStringEncoding)), std::nullopt);
}

TEST(PercentEscaping, RoundTrip) {
    const char* samples[] = {"M\u00FCller & S\u00F8n", "a/b?c=d#e", "\U0001F600 100%", "~!*'()"};
    for (const char* s : samples) {
        auto escaped = NSStr(s)->stringByAddingPercentEscapes("", kReserved);
        EXPECT_EQ(text(escaped->stringByRemovingPercentEncoding()), s) << s;
    }
}

}  // namespace

/*
 * Feeds JSON texts to the decoder and checks the trees, errors, shared values and mutations that
 * come back. The decode helper gives the object together with the error's message, byte index and
 * line, and compact writes a tree back as text so that a whole result can be compared at once.
 * Error and option cases are tables that run through one parameterised body each. Later tests set
 * a JSONDecoder, whose cache lasts from document to document, beside the category functions, whose
 * cache lasts for one call. The last ones read and release trees and values on other threads,
 * where the order of release, thread end and join is what is being tested.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSBurstAllocator.h"
#include "JSONCodecLocal/JCArray.h"
#include "JSONCodecLocal/JCDictionary.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "JSONCodecTestSupport.h"
#include "TestSupport/Raises.h"

using namespace jctest;

namespace {

// The callers dereference the result at once, so the element at the index has to be a string; the
// casts give null for another class.
std::shared_ptr<NSString> stringAt(const id& array, std::size_t index) {
    return as<NSString>(as<NSArray>(array)->objectAtIndex(index));
}

// The keys of every dictionary in the tree, each looked up with an equal key
// of its own, that do not lead to the value enumerated with them.
std::vector<std::string> keysNotFound(const id& object) {
    // Recursion ends at strings, numbers and literals, which match neither cast and add nothing.
    // An empty result therefore means that the lookups in the whole tree worked.
    std::vector<std::string> missing;
    if (auto array = as<NSArray>(object)) {
        for (std::size_t i = 0; i < array->count(); ++i) {
            for (auto& key : keysNotFound(array->objectAtIndex(i))) missing.push_back(std::move(key));
        }
    } else if (auto dictionary = as<NSDictionary>(object)) {
        dictionary->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            const std::string text = as<NSString>(key)->text();
            // The key is built anew from its text, so the lookup has to succeed by hash and
            // equality and cannot lean on the stored key's address. The values are compared as
            // pointers: an equal value from another entry would count as missing.
            if (dictionary->objectForKey(NSString::stringWithText(text)) != value) missing.push_back(text);
            for (auto& inner : keysNotFound(value)) missing.push_back(std::move(inner));
        });
        // A key that is in no document must give null. This finds an index that answers an absent
        // key with some other entry, or a search that does not stop.
        if (dictionary->objectForKey(NSStr("not a key of any test document"))) missing.push_back("(absent key)");
    }
    return missing;
}

// Random digit strings for the number tests, the same on every run.
struct DigitSource {
    // The seed is given where the source is made, and each draw replaces it, so adding or removing
    // a draw changes the texts that follow.
    uint64_t state;
    uint64_t next(uint64_t bound) {
        // The product wraps modulo 2^64, as unsigned arithmetic does. The low bits of such a
        // generator repeat after short periods, so the shift drops 33 of them and leaves 31 bits
        // for the remainder. The bound must not be zero.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    }
    // A leading digit 1 to 9 and then up to maxMore - 1 more digits.
    std::string digits(uint64_t maxMore) {
        // 1 + next(9) is 1 to 9, so the text has no leading zero, which JSON would not read as
        // part of the number.
        std::string text = std::to_string(1 + next(9));
        // The count is drawn once, before the loop. With maxMore 21 it is 0 to 20, so the whole
        // text has 1 to 21 digits.
        for (uint64_t n = next(maxMore); n > 0; --n) text += static_cast<char>('0' + next(10));
        return text;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// What each kind of JSON value becomes

TEST(JSONDecoder, ValuesBecomeTheDocumentedClassesAndNumberKinds) {
    auto parsed =
        decode(R"([{}, [], "text", "", 1, -1, 0, 9223372036854775807, 9223372036854775808, 18446744073709551615,
                            -9223372036854775808, 1.5, -0, 0.0, 1e2, 2E-1, true, false, null])");
    ASSERT_TRUE(parsed.object) << parsed.message();
    auto array = as<NSArray>(parsed.object);
    // The concrete class is checked once here; the elements below are reached through the NSArray
    // interface.
    ASSERT_TRUE(isKind<JCArray>(array));
    ASSERT_EQ(array->count(), 19u);
    EXPECT_TRUE(isKind<JCDictionary>(array->objectAtIndex(0)));
    EXPECT_TRUE(isKind<JCArray>(array->objectAtIndex(1)));
    EXPECT_EQ(stringAt(array, 2)->text(), "text");
    // Compares addresses, so a separate empty string with the same contents would fail.
    EXPECT_EQ(array->objectAtIndex(3), id(NSString::string())) << "the empty string is the shared constant";

    // The type codes are those of objCType: q for a signed and Q for an unsigned 64-bit integer, d
    // for a double. An integer is q as long as it fits, so 9223372036854775807 is q and the next
    // one, 2^63, is Q. A fraction or an exponent makes a double even when the value is whole: 1e2
    // is d and prints as 100.
    struct NumberCase {
        std::size_t index;
        const char* type;
        const char* description;
    } numbers[] = {
        {4, "q", "1"},
        {5, "q", "-1"},
        {6, "q", "0"},
        {7, "q", "9223372036854775807"},
        {8, "Q", "9223372036854775808"},
        {9, "Q", "18446744073709551615"},
        {10, "q", "-9223372036854775808"},
        {11, "d", "1.5"},
        {12, "d", "-0"},
        {13, "d", "0"},
        {14, "d", "100"},
        {15, "d", "0.2"},
    };
    // The index is streamed into each check because the rows share these lines, and a failure
    // would not otherwise tell which number it was.
    for (const auto& c : numbers) {
        auto number = as<NSNumber>(array->objectAtIndex(c.index));
        ASSERT_TRUE(number) << c.index;
        EXPECT_STREQ(number->objCType(), c.type) << c.index;
        EXPECT_EQ(number->descriptionText(), c.description) << c.index;
    }
    // The sign bit is read directly because -0.0 == 0.0 holds, so comparing values could not tell
    // the two zeros apart.
    EXPECT_TRUE(std::signbit(as<NSNumber>(array->objectAtIndex(12))->doubleValue()))
        << "-0 is the double negative zero";
    // Booleans and null are compared by address with the shared constants; an equal object made
    // for this document would not pass.
    EXPECT_EQ(array->objectAtIndex(16), id(NSNumber::numberWithBool(true)));
    EXPECT_EQ(array->objectAtIndex(17), id(NSNumber::numberWithBool(false)));
    EXPECT_EQ(array->objectAtIndex(18), id(NSNull::null()));
}

TEST(JSONDecoder, IntegersAreTheLibrarysReadingOrRefusedOutOfRange) {
    // Integers of up to 19 digits are taken as they are scanned, longer ones
    // digit by digit: around both limits, and at random lengths of 1 to 21
    // digits, every integer reads as strtoll / strtoull read it, and one they
    // find out of range is refused.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "9999999999999999999",
                                      "-9999999999999999999",
                                      "10000000000000000000",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "-9223372036854775807",
                                      "-9223372036854775808",
                                      "-9223372036854775809",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "99999999999999999999",
                                      "100000000000000000000"};
    // A fixed seed gives the same 5000 texts on each run, so a failure can be repeated.
    DigitSource source{20261215};
    for (int i = 0; i < 5000; ++i) {
        std::string digits = source.digits(21);
        // The draw is 0 or 1, so about half of the integers are negative. The random digits start
        // with 1 to 9, which leaves the "-0" in the list above as the only negative zero.
        texts.push_back(source.next(2) ? digits : "-" + digits);
    }
    for (const auto& text : texts) {
        // The number stands in an array because a document must be an array or an object at its
        // top level. The bracket after it also matters: a number that ends the input is refused.
        const Parsed parsed = decode("[" + text + "]");
        // The library functions set errno on a range error but do not clear it on success, so a
        // value left from the round before would be taken for a new error.
        errno = 0;
        const bool negative = text[0] == '-';
        // The sign picks the function. strtoull would accept a minus sign and return the negated
        // value as unsigned, so negative texts go to strtoll and the other result stays 0.
        const long long asSigned = negative ? std::strtoll(text.c_str(), nullptr, 10) : 0;
        const unsigned long long asUnsigned = negative ? 0 : std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            ASSERT_FALSE(parsed.object) << text;
            // Only the words common to both messages are searched for, since the text may have
            // passed the maximum, as 18446744073709551616 does, or the minimum, as
            // -9223372036854775809 does.
            EXPECT_NE(parsed.message().find("exceeded the"), std::string::npos) << text << ": " << parsed.message();
            continue;
        }
        ASSERT_TRUE(parsed.object) << text << ": " << parsed.message();
        auto number = as<NSNumber>(as<NSArray>(parsed.object)->objectAtIndex(0));
        // strtoll reads this as plain 0 and loses the sign, so its result is no guide here; the
        // decoder keeps the sign by giving a double.
        if (text == "-0") {
            EXPECT_STREQ(number->objCType(), "d");
        } else if (negative) {
            ASSERT_STREQ(number->objCType(), "q") << text;
            EXPECT_EQ(number->longLongValue(), asSigned) << text;
        } else {
            // The kind changes just above INT64_MAX: 9223372036854775807 stays q,
            // 9223372036854775808 becomes Q. Both are read back as unsigned, which holds either
            // one.
            EXPECT_STREQ(number->objCType(), asUnsigned > INT64_MAX ? "Q" : "q") << text;
            EXPECT_EQ(number->unsignedLongLongValue(), asUnsigned) << text;
        }
    }
}

TEST(JSONDecoder, DoublesAreTheNearestDoubleToTheirText) {
    // Short numbers are read with one exact multiplication or division, others
    // by the library; both must give strtod's double. Around and across the
    // bounds of the short form: 19 significant digits, 2^53, 10^22.
    std::vector<std::string> texts = {"0.1",
                                      "0.3",
                                      "-2.5e-3",
                                      "9007199254740992.5",
                                      "9007199254740993.0",
                                      "1234567890123456789.5",
                                      "12345678901234567890.5",
                                      "1e22",
                                      "1.0e23",
                                      "1e-22",
                                      "3e-23",
                                      "4.9406564584124654e-324",
                                      "1.7976931348623157e308",
                                      "0.000000000000000000000000001",
                                      "123456.789e-10",
                                      "2.2250738585072014e-308",
                                      "5e-324",
                                      "8.98846567431158e307",
                                      "0.0000001234567890123456789",
                                      "1E+2",
                                      "1e0",
                                      "-0.0"};
    // The lambda draws from this one source, so digits, point, exponent and sign all come from a
    // single repeatable sequence.
    DigitSource source{20240601};
    auto next = [&](uint64_t bound) { return source.next(bound); };
    for (int i = 0; i < 20000; ++i) {
        std::string digits = source.digits(22);
        // The point falls after 1 to digits.size() digits, so there is a digit before it in any
        // case. When it falls after the last one, a 0 is added, because JSON wants a digit after
        // the point: "123" with point 3 becomes "123.0".
        const std::size_t point = 1 + next(digits.size());
        std::string text = digits.substr(0, point) + "." + (point < digits.size() ? digits.substr(point) : "0");
        // The exponent is -30 to 29, which reaches past 10^22 and 10^-22 on both sides and stays
        // far from overflow and underflow.
        if (next(2)) text += "e" + std::to_string(static_cast<int>(next(60)) - 30);
        texts.push_back(next(4) ? text : "-" + text);
    }
    // The texts go into one array, so element i belongs to texts[i]. The loop leaves a comma after
    // the last number, and the closing bracket overwrites it.
    std::string json = "[";
    for (const auto& text : texts) json += text + ",";
    json.back() = ']';
    auto array = as<NSArray>(decode(json).object);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto number = as<NSNumber>(array->objectAtIndex(i));
        ASSERT_TRUE(number) << texts[i];
        ASSERT_STREQ(number->objCType(), "d") << texts[i];
        const double expected = std::strtod(texts[i].c_str(), nullptr);
        const double decoded = number->doubleValue();
        // The bytes are compared instead of the values: a result one unit off in the last place
        // fails, and so does -0.0 read as 0.0, which == would let through.
        ASSERT_EQ(std::memcmp(&expected, &decoded, sizeof expected), 0) << texts[i] << " gave " << decoded;
    }
}

TEST(JSONDecoder, ANumberEndsAtTheFirstByteThatIsNotADigit) {
    // Digits are read up to eight at a time. Whatever byte follows a run of
    // digits, of any length and in either part of the number, the document
    // reads as it does with a space between: the same tree, or the same error
    // one byte earlier.
    const char* const numbers[] = {
        "7",         "1234567",   "12345678",         "123456789", "1234567890123456789", "0.5",
        "1.2345678", "12.345678", "3.14159265358979", "0.0001234", "9.000000001",         "-98765432.1234"};
    for (const char* number : numbers) {
        // The loop variable is an int so that it can pass 255 and end; a char would wrap round.
        // Byte 0 is among those tried and becomes a real byte of the text, since it is appended as
        // a character.
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            if (std::isdigit(byte) || c == '.' || c == 'e' || c == 'E') continue;  // these continue the number
            // Trailing spaces, so that eight bytes can be read after every digit.
            const std::string text = "[" + std::string(number) + c + "0]        ";
            // Only the space differs. For 7 followed by x the texts are "[7x0]" and "[7 x0]": the
            // x is refused at byte 2 in the first and at byte 3 in the second, which is the
            // difference of one checked below.
            const std::string spaced = "[" + std::string(number) + " " + c + "0]        ";
            SCOPED_TRACE(testing::Message() << number << " then byte " << byte);
            const Parsed read = decode(text);
            const Parsed reference = decode(spaced);
            // Whether the byte is legal here is left to the reference. A comma gives two trees,
            // most other bytes two errors, and the only failure is a disagreement.
            ASSERT_EQ(read.object != nullptr, reference.object != nullptr) << read.message();
            if (read.object) {
                EXPECT_TRUE(read.object->isEqual(reference.object));
                continue;
            }
            EXPECT_EQ(read.message(), reference.message());
            EXPECT_EQ(read.index() + 1, reference.index());
        }
    }
}

TEST(JSONDecoder, StringsAreUnescapedAndDecoded) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"(["plain"])", "plain"},
        {R"(["\"\\\/\b\f\n\r\t"])", "\"\\/\b\f\n\r\t"},
        {R"(["\u00e9\u00E9 \u20ac"])", "\xC3\xA9\xC3\xA9 \xE2\x82\xAC"},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},  // U+1F600 from its surrogate pair
        {"[\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {R"(["a\nb and more text after the escape to cross a sixteen byte block"])",
         "a\nb and more text after the escape to cross a sixteen byte block"},
    };
    // The message shows the JSON as written, with its escapes, which is easier to tell apart than
    // the decoded text.
    for (const auto& c : cases) {
        auto parsed = decode(c.json);
        ASSERT_TRUE(parsed.object) << c.json << ": " << parsed.message();
        EXPECT_EQ(stringAt(parsed.object, 0)->text(), c.text) << c.json;
    }
}

// The count is checked as well as the value: a decoder that appended the second "a" would report 3
// entries even if the lookup found the right one.
TEST(JSONDecoder, ALaterDuplicateKeyReplacesTheEarlierOne) {
    auto parsed = decode(R"({"a": 1, "b": 2, "a": 3})");
    auto dictionary = as<NSDictionary>(parsed.object);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(as<NSNumber>(dictionary->objectForKey("a"))->intValue(), 3);
    EXPECT_EQ(as<NSNumber>(dictionary->objectForKey("b"))->intValue(), 2);
}

TEST(JSONDecoder, DictionariesKeepTheOrderOfTheDocument) {
    // Includes an empty key and nested containers. The text has no spaces, so it can be compared
    // directly with what compact writes.
    const std::string json = R"({"Zulu":1,"alpha":[{"y":true,"x":null}],"Mike":"m","":0,"Bravo":{}})";
    EXPECT_EQ(compact(decode(json).object), json);
    // The replaced key keeps its first place: a is written before b although its final value came
    // last.
    EXPECT_EQ(compact(decode(R"({"a":1,"b":2,"a":3})").object), R"({"a":3,"b":2})");
    auto mutableResult = as<JCDictionary>(mutableObjectFromJSONData(*NSData::dataWithString(json)));
    // Removing alpha, the second of five entries, moves Bravo from the end into its place, which
    // gives Zulu, Bravo, Mike and the empty key. The new key then goes to the end. So the order of
    // the document holds only until the first removal.
    mutableResult->removeObjectForKey(NSStr("alpha"));  // the last entry takes the removed one's place
    mutableResult->setObjectForKey(NSNum(2), NSStr("new"));
    EXPECT_EQ(compact(mutableResult), R"({"Zulu":1,"Bravo":{},"Mike":"m","":0,"new":2})");
}

// The first row shows that no entries need no slots. From 1 to 3 entries give 3 slots, but 7
// entries already give 13 and not 7, so the smallest table is the one that may be filled
// completely.
TEST(JSONDecoder, DictionariesAreSizedFromTheCapacityTable) {
    struct Case {
        std::size_t count, capacity;
    } cases[] = {{0, 0}, {1, 3},  {2, 3},     {3, 3},       {4, 7},
                 {6, 7}, {7, 13}, {100, 191}, {1000, 1723}, {355000000, 472907251}};
    for (const auto& c : cases) EXPECT_EQ(JCDictionary::capacityForCount(c.count), c.capacity) << c.count;

    // Three entries fill all three slots: a missing key must still be answered.
    auto full = as<JCDictionary>(decode(R"({"a":1,"b":2,"c":3})").object);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->capacity(), 3u);
    EXPECT_EQ(as<NSNumber>(full->objectForKey("c"))->intValue(), 3);
    // With all slots taken there is no empty one to end the search, so the lookup has to stop
    // after it has gone round the table. A search that waits for an empty slot would hang here.
    EXPECT_FALSE(full->objectForKey("missing"));
    // An empty object has no slots at all, so the lookup has to answer before it uses the
    // capacity, for instance as a divisor.
    auto empty = as<JCDictionary>(decode("{}").object);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_FALSE(empty->objectForKey("a"));
}

// ---------------------------------------------------------------------------
// Errors: message, byte index and line

struct ErrorCase {
    // Becomes part of the test's name, so it must be made of letters, digits and underscores and
    // be unique within its suite.
    const char* name;
    std::string json;
    JCParseOptionFlags options;
    std::string message;
    // Counts bytes from 0. Where it points depends on the error: an unreadable token is reported
    // at its first byte, a readable token in the wrong place at the byte after it, and the end of
    // the buffer at the size of the input.
    std::size_t index;
    std::size_t line;
};

// GoogleTest finds this by its name and argument types and prints the case's name with a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it exists so that the three tables below can share one test body.
class JSONDecoderErrors : public ::testing::TestWithParam<ErrorCase> {};

// The domain and code are the same for all the cases, so callers can tell parse errors apart only
// by message, index and line.
TEST_P(JSONDecoderErrors, GiveNilAndTheMessageAtItsPosition) {
    const auto& c = GetParam();
    auto parsed = decode(c.json, c.options);
    EXPECT_FALSE(parsed.object);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->domain(), "JCErrorDomain");
    EXPECT_EQ(parsed.error->code(), -1);
    EXPECT_EQ(parsed.message(), c.message);
    EXPECT_EQ(parsed.index(), c.index);
    EXPECT_EQ(parsed.line(), c.line);
}

// The message is compared whole, spacing and quotes included, so a change to the decoder's wording
// has to be made here too.
const std::string kUnexpectedToken =
    "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";
const std::string kIllegalEscape = "Illegal \\u Unicode escape sequence.";
const std::string kIllegalUTF8 = "Illegal UTF8 sequence found in \"\" string.";
// Also expected further down, where empty data is passed to an entry point.
const std::string kEnd = "Reached the end of the buffer.";

INSTANTIATE_TEST_SUITE_P(
    Document, JSONDecoderErrors,
    ::testing::Values(
        ErrorCase{"Empty", "", 0, kEnd, 0, 1}, ErrorCase{"OnlyWhiteSpace", " \n ", 0, kUnexpectedToken, 3, 2},
        ErrorCase{"TopLevelNumber", "1 ", 0, "Expected either '[' or '{'.", 1, 1},
        ErrorCase{"TopLevelString", "\"a\"", 0, "Expected either '[' or '{'.", 3, 1},
        ErrorCase{"TopLevelLiteral", "true\n", 0, "Expected either '[' or '{'.", 4, 1},
        ErrorCase{"TrailingText", "[] x", 0,
                  "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 3,
                  1},
        ErrorCase{"TruncatedArray", "[1,", 0, kEnd, 3, 1}, ErrorCase{"TruncatedObject", "{\"a\":", 0, kEnd, 5, 1},
        ErrorCase{"UnterminatedString", "[\"abc", 0, kEnd, 5, 1}, ErrorCase{"EscapeAtTheEnd", "[\"ab\\", 0, kEnd, 5, 1},
        ErrorCase{"UnicodeEscapeAtTheEnd", "[\"\\u12", 0, kEnd, 6, 1},
        ErrorCase{"LiteralCutShort", "[tru", 0, kUnexpectedToken, 1, 1},
        ErrorCase{"LiteralEndingTheInput", "[true", 0, kUnexpectedToken, 1, 1},
        ErrorCase{"UnknownCharacter", "[x]", 0, kUnexpectedToken, 1, 1},
        ErrorCase{"LineFeeds", "[1,\n2,\nx]", 0, kUnexpectedToken, 7, 3},
        ErrorCase{"CarriageReturns", "[1,\r\n2,\rx]", 0, kUnexpectedToken, 8, 3},
        ErrorCase{"CommentWithoutTheOption", "[/**/1]", 0, kUnexpectedToken, 1, 1},
        ErrorCase{"UnicodeNewlineWithoutTheOption", "[1,\xE2\x80\xA8 2]", 0, kUnexpectedToken, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The tokens here are readable but misplaced, so the index is the byte after them: in "[1 2]" the
// 2 is byte 3 and the index 4, and in KeyWithoutComma the key fills bytes 7 to 9 and the index is
// 10. The wording depends on what could still follow: a first key may be replaced by a closing
// brace, while after a comma only a string will do.
INSTANTIATE_TEST_SUITE_P(
    Structure, JSONDecoderErrors,
    ::testing::Values(ErrorCase{"CommaBeforeBracket", "[1,]", 0, "Unexpected ']'.", 4, 1},
                      ErrorCase{"CommaBeforeBrace", "{\"a\":1,}", 0, "Unexpected '}'.", 8, 1},
                      ErrorCase{"MissingComma", "[1 2]", 0, "Expected a comma or a ']', not '2'", 4, 1},
                      ErrorCase{"LeadingComma", "[,1]", 0, "Unexpected ','.", 2, 1},
                      ErrorCase{"DoubleComma", "[1,,2]", 0, "Unexpected ','.", 4, 1},
                      ErrorCase{"CommaOpensObject", "{,}", 0, "Unexpected ','.", 2, 1},
                      ErrorCase{"BraceClosesArray", "[}", 0, "Expected a value or a ']', not '}'", 2, 1},
                      ErrorCase{"ColonInArray", "[1:2]", 0, "Expected a comma or a ']', not ':'", 3, 1},
                      ErrorCase{"MissingColon", "{\"a\" 1}", 0, "Expected ':'.", 6, 1},
                      ErrorCase{"NumberKey", "{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'", 2, 1},
                      ErrorCase{"KeyWithoutComma", "{\"a\":1 \"b\":2}", 0, "Expected a comma or a '}', not '\"b\"'", 10,
                                1},
                      ErrorCase{"NumberAfterComma", "{\"a\":1,2}", 0, "Expected a \"STRING\", not '2'", 8, 1},
                      ErrorCase{"MissingValue", "{\"a\":}", 0, "Expected a value or a '}', not '}'", 6, 1},
                      ErrorCase{"MissingValueAfterComma", "{\"a\":1,\"b\":]", 0, "Expected a value, not ']'", 12, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// "[1" is refused because the input ends before the number does; another digit might have
// followed. "[01]" fails differently: 0 is a complete number, so the 1 is a second value without a
// comma. Range errors carry the whole text of the number and point behind it: the 20 digits of
// 18446744073709551616 fill bytes 1 to 20, giving 21. In the last case the number has 2 + 400 + 1
// characters, giving 404.
INSTANTIATE_TEST_SUITE_P(
    Numbers, JSONDecoderErrors,
    ::testing::Values(
        ErrorCase{"EndsTheInput", "[1", 0, "Invalid number.", 2, 1},
        ErrorCase{"LoneMinus", "[-]", 0, "Invalid number.", 2, 1},
        ErrorCase{"NoFractionDigits", "[1.]", 0, "Invalid number.", 3, 1},
        ErrorCase{"NoExponentDigits", "[1e]", 0, "Invalid number.", 3, 1},
        ErrorCase{"SignedExponentWithoutDigits", "[1e+]", 0, "Invalid number.", 4, 1},
        ErrorCase{"LeadingZero", "[01]", 0, "Expected a comma or a ']', not '1'", 3, 1},
        ErrorCase{"LeadingPoint", "[.5]", 0, kUnexpectedToken, 1, 1},
        ErrorCase{"AboveUnsigned64", "[18446744073709551616]", 0,
                  "The value '18446744073709551616' exceeded the maximum value that could be represented: "
                  "18446744073709551615.",
                  21, 1},
        ErrorCase{"BelowSigned64", "[-9223372036854775809]", 0,
                  "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
                  "-9223372036854775808.",
                  21, 1},
        ErrorCase{"DoubleOverflow", "[1e999]", 0,
                  "The value '1e999' could not be represented as a 'double' due to overflow.", 6, 1},
        ErrorCase{"NegativeDoubleOverflow", "[-1.5e400]", 0,
                  "The value '-1.5e400' could not be represented as a 'double' due to overflow.", 9, 1},
        ErrorCase{"DoubleUnderflow", "[1e-999]", 0,
                  "The value '1e-999' could not be represented as a 'double' due to underflow.", 7, 1},
        ErrorCase{
            "ManyLeadingZerosUnderflow", "[0." + std::string(400, '0') + "1]", 0,
            "The value '0." + std::string(400, '0') + "1' could not be represented as a 'double' due to underflow.",
            404, 1}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Strings, JSONDecoderErrors,
    ::testing::Values(
        ErrorCase{"RawTab", "[\"a\tb\"]", 0, "Invalid character < 0x20 found in string: 0x09.", 3, 1},
        ErrorCase{"RawLineFeedAfterEscape", "[\"\\n\nb\"]", 0, "Invalid character < 0x20 found in string: 0x0a.", 4, 1},
        ErrorCase{"UnknownEscape", "[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string.", 3, 1},
        ErrorCase{"BadHexDigit", "[\"\\u12G4\"]", 0,
                  "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F].", 6, 1},
        ErrorCase{"ControlCharacterInHex",
                  "[\"\\u1\x01"
                  "23\"]",
                  0, "Unexpected character found in \\u Unicode escape sequence.  Found '?', expected [0-9a-fA-F].", 5,
                  1},
        ErrorCase{"LoneHighSurrogate", "[\"\\ud83d\"]", 0,
                  "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.", 8,
                  1},
        ErrorCase{"HighSurrogateBeforeOtherEscape", "[\"\\ud83d\\n\"]", 0,
                  "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.", 8,
                  1},
        ErrorCase{"HighSurrogateThenNoLowHalf", "[\"\\ud83d\\u0041\"]", 0, kIllegalEscape, 8, 1},
        ErrorCase{"LoneLowSurrogate", "[\"\\udc00\"]", 0, kIllegalEscape, 2, 1},
        ErrorCase{"EscapedZero", "[\"\\u0000\"]", 0, kIllegalEscape, 2, 1},
        ErrorCase{"EscapedNoncharacter", "[\"\\ufdd0\"]", 0, kIllegalEscape, 2, 1},
        ErrorCase{"EscapedFFFF", "[\"\\uffff\"]", 0, kIllegalEscape, 2, 1},
        ErrorCase{"EscapedPairNoncharacter", "[\"\\ud83f\\udffe\"]", 0, kIllegalEscape, 2, 1},
        ErrorCase{"StrayByte", "[\"\xFF\"]", 0, kIllegalUTF8, 2, 1},
        ErrorCase{"ContinuationWithoutLead", "[\"a\x80\"]", 0, kIllegalUTF8, 3, 1},
        ErrorCase{"Overlong", "[\"\xC0\xAF\"]", 0, kIllegalUTF8, 2, 1},
        ErrorCase{"EncodedSurrogate", "[\"\xED\xA0\x80\"]", 0, kIllegalUTF8, 2, 1},
        ErrorCase{"AboveUnicode", "[\"\xF4\x90\x80\x80\"]", 0, kIllegalUTF8, 2, 1},
        ErrorCase{"EncodedNoncharacter", "[\"\xEF\xBF\xBE\"]", 0, kIllegalUTF8, 2, 1},
        ErrorCase{"IllegalAfterEscape", "[\"\\n\xFF\"]", 0, kIllegalUTF8, 4, 1},
        ErrorCase{"SequenceCutByTheEnd", "[\"\xE2\x82", 0, "End of buffer reached while parsing UTF8 in \"\" string.",
                  2, 1},
        ErrorCase{"SequenceCutByTheEndWithLooseUnicode", "[\"\xE2\x82", JCParseOptionLooseUnicode,
                  "End of buffer reached while parsing UTF8 in \"\" string.", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JSONDecoder, OnlyTheFirstErrorIsKeptAndSuccessLeavesTheErrorAlone) {
    // The string error comes first; the end of the buffer is reached afterwards.
    auto parsed = decode("[\"\\x");
    // The first message is the useful one: by the time the end of the buffer is reached the string
    // has already been refused, and a later report must not overwrite that.
    EXPECT_EQ(parsed.message(), "Invalid escape sequence found in \"\" string.");

    auto data = NSData::dataWithString("[1]");
    // The out-parameter starts with an unrelated error to show that a success does not reset it.
    // Callers must therefore judge by the returned object and not by whether the error is set.
    std::shared_ptr<NSError> error = NSError::errorWithDescription("Earlier", 1, "kept");
    EXPECT_TRUE(objectFromJSONDataWithParseOptions(*data, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "Earlier");
    EXPECT_TRUE(objectFromJSONDataWithParseOptions(*data, 0, nullptr)) << "the error out-parameter is optional";
}

// ---------------------------------------------------------------------------
// Nesting and hostile input

TEST(JSONDecoder, NestingBeyondTheLimitIsAnErrorNotACrash) {
    // Exactly at the limit the document still decodes, which fixes the boundary from the accepting
    // side; the cases below start one level further.
    const std::string deepest = std::string(JCMaximumNestingDepth, '[') + std::string(JCMaximumNestingDepth, ']');
    auto parsed = decode(deepest);
    ASSERT_TRUE(parsed.object) << parsed.message();
    id level = parsed.object;
    // The top level is already in hand, so the loop takes one step fewer than the depth. The array
    // it arrives at is the innermost one, which has to be empty.
    for (std::size_t i = 1; i < JCMaximumNestingDepth; ++i) level = as<NSArray>(level)->objectAtIndex(0);
    EXPECT_EQ(as<NSArray>(level)->count(), 0u);

    // The limit stands in this text as a number, while the indexes come from
    // JCMaximumNestingDepth, so the two have to be kept in step.
    const std::string message = "The document nests arrays and objects deeper than 512 levels.";
    struct Case {
        const char* name;
        std::string json;
        // The byte after the bracket or brace that goes one level too deep. Inputs that are not
        // closed still give the nesting error, because the limit is met long before the input
        // ends.
        std::size_t index;
    } cases[] = {
        {"one level too deep",
         std::string(JCMaximumNestingDepth + 1, '[') + std::string(JCMaximumNestingDepth + 1, ']'),
         JCMaximumNestingDepth + 1},
        {"100000 brackets", std::string(100000, '['), JCMaximumNestingDepth + 1},
        {"100000 objects",
         [] {
             // One level takes the five bytes {"a": so 512 levels fill bytes 0 to 2559, the brace
             // too many is byte 2560 and the index is 2561.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "{\"a\":";
             return s;
         }(),
         JCMaximumNestingDepth * 5 + 1},
        {"alternating",
         [] {
             // Six bytes open two levels here, an array and an object. 512 levels are 256 repeats
             // or 1536 bytes, so the bracket too many is byte 1536 and the index is 1537.
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "[{\"k\":";
             return s;
         }(),
         JCMaximumNestingDepth / 2 * 6 + 1},
    };
    // The rows share the checks, so the name is streamed to tell which input failed.
    for (const auto& c : cases) {
        auto failed = decode(c.json);
        EXPECT_FALSE(failed.object) << c.name;
        EXPECT_EQ(failed.message(), message) << c.name;
        EXPECT_EQ(failed.index(), c.index) << c.name;
    }
}

TEST(JSONDecoder, EveryPrefixOfADocumentFailsCleanly) {
    const std::string json =
        R"({"Result":{"Code":0,"Description":"OK \u00e9\ud83d\ude00"},"List":[1,-2.5e3,true,false,null,"caf)"
        "\xC3\xA9\",{}]}";
    // The whole document must decode first; otherwise its prefixes could fail for a reason that
    // has nothing to do with being cut short.
    ASSERT_TRUE(decode(json).object) << decode(json).message();
    // Starts with the empty input and stops one byte short of the whole. On the way the cut falls
    // inside keys, numbers, literals, both escapes of the surrogate pair and the two bytes of the
    // é.
    for (std::size_t n = 0; n < json.size(); ++n) {
        auto parsed = decode(json.substr(0, n));
        EXPECT_FALSE(parsed.object) << n;
        EXPECT_TRUE(parsed.error) << n;
        // The index may equal n, the end of the cut input, but not pass it; a larger one would
        // mean that the decoder had counted bytes it was not given.
        EXPECT_LE(parsed.index(), n) << n;
    }
}

// ---------------------------------------------------------------------------
// Parse options

struct OptionCase {
    // Used as the test's name under the same rules as in ErrorCase.
    const char* name;
    std::string json;
    // Flags that can be combined with |, as the case with a Unicode newline inside a comment does.
    JCParseOptionFlags options;
    std::string expected;  // the result written back compactly, or the error message
    std::size_t line;      // line of the error, 0 for a success
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

// Separate from the error fixture because its parameter is of another type, and a case here may
// succeed.
class JSONDecoderOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(JSONDecoderOptions, ChangeWhatIsAccepted) {
    const auto& c = GetParam();
    auto parsed = decode(c.json, c.options);
    // Lines are counted from 1, so 0 is free to mark a case that must succeed. It also decides how
    // expected is read.
    if (c.line == 0) {
        ASSERT_TRUE(parsed.object) << parsed.message();
        EXPECT_EQ(compact(parsed.object), c.expected);
    } else {
        EXPECT_FALSE(parsed.object);
        EXPECT_EQ(parsed.message(), c.expected);
        EXPECT_EQ(parsed.line(), c.line);
    }
}

// EF BF BD is U+FFFD, which the loose option puts in place of what it cannot decode. It replaces
// as little as possible: in b E2 28 A1 the E2 lacks its continuation and is replaced, 28 stays as
// an opening parenthesis, and the stray A1 is replaced on its own. Likewise a lone high surrogate
// does not use up the escape after it. Hex digits that are not hex remain an error. Some literals
// are split so that a following letter is not read into the \x escape.
INSTANTIATE_TEST_SUITE_P(
    All, JSONDecoderOptions,
    ::testing::Values(
        OptionCase{"BlockAndLineComments", "[1,/* two\n */2] // after", JCParseOptionComments, "[1,2]", 0},
        OptionCase{"CommentBeforeTheDocument", "// answer\n{\"a\"/*k*/:/*v*/1}", JCParseOptionComments, "{\"a\":1}", 0},
        OptionCase{"LineBreaksInCommentsCount", "[/*\n\n*/x]", JCParseOptionComments, kUnexpectedToken, 3},
        OptionCase{"UnterminatedComment", "[1/* open", JCParseOptionComments, kUnexpectedToken, 1},
        OptionCase{"LoneSlash", "[1/2]", JCParseOptionComments, kUnexpectedToken, 1},
        OptionCase{"UnicodeNewlines", "[1,\xE2\x80\xA8 2,\xE2\x80\xA9\xC2\x85 3]", JCParseOptionUnicodeNewlines,
                   "[1,2,3]", 0},
        OptionCase{"UnicodeNewlinesCountLines", "[\xE2\x80\xA8\xC2\x85x]", JCParseOptionUnicodeNewlines,
                   kUnexpectedToken, 3},
        OptionCase{"UnicodeNewlineInComment", "[//\xE2\x80\xA9x\n1]",
                   JCParseOptionComments | JCParseOptionUnicodeNewlines, kUnexpectedToken, 2},
        OptionCase{"LooseLoneHighSurrogate", R"(["\ud83d"])", JCParseOptionLooseUnicode, "[\"\xEF\xBF\xBD\"]", 0},
        OptionCase{"LooseHighSurrogateKeepsTheNextEscape", R"(["\ud83d\n"])", JCParseOptionLooseUnicode,
                   "[\"\xEF\xBF\xBD\\n\"]", 0},
        OptionCase{"LooseHighSurrogateThenOtherEscape", R"(["\ud83d\u0041"])", JCParseOptionLooseUnicode,
                   "[\"\xEF\xBF\xBD"
                   "A\"]",
                   0},
        OptionCase{"LooseIllegalEscapes", R"(["\u0000\udc00\uffff"])", JCParseOptionLooseUnicode,
                   "[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]", 0},
        OptionCase{"LooseIllegalBytes",
                   "[\"a\xFF"
                   "b\xE2\x28\xA1\"]",
                   JCParseOptionLooseUnicode,
                   "[\"a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD(\xEF\xBF\xBD\"]",
                   0},
        OptionCase{"LooseIllegalBytesInKey", "{\"\xC0\":1}", JCParseOptionLooseUnicode, "{\"\xEF\xBF\xBD\":1}", 0},
        OptionCase{"LooseStillRejectsBadHex", R"(["\uzzzz"])", JCParseOptionLooseUnicode,
                   "Unexpected character found in \\u Unicode escape sequence.  Found 'z', expected [0-9a-fA-F].", 1},
        OptionCase{"TextAfterTheDocument", "[1] and then some", JCParseOptionPermitTextAfterValidJSON, "[1]", 0},
        OptionCase{"DocumentsInARow", "{\"a\":1}{\"b\":2}", JCParseOptionPermitTextAfterValidJSON, "{\"a\":1}", 0},
        OptionCase{"AllOptions", "/**/[\"\\ud83d\"]\xE2\x80\xA8 tail", JCParseOptionValidFlags, "[\"\xEF\xBF\xBD\"]",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JSONDecoder, ParseOptionsOf16OrMoreRaise) {
    // 17 combines an unknown bit with a valid one: a single unknown bit is enough for a refusal,
    // even next to flags that are accepted alone.
    for (JCParseOptionFlags options : {JCParseOptionFlags{16}, JCParseOptionFlags{17}, ~JCParseOptionFlags{0}}) {
        // The constructor itself raises, so no decoder with bad options comes into being.
        EXPECT_RAISES_REASON(NSInvalidArgumentException, "Invalid parse options.", JSONDecoder decoder(options));
        auto data = NSData::dataWithString("[]");
        // The data is a correct document, so what is raised can only come from the options.
        EXPECT_RAISES_REASON(NSInvalidArgumentException, "Invalid parse options.",
                             (void)objectFromJSONDataWithParseOptions(*data, options));
    }
    // The union of the valid flags is the largest value that must pass, which fixes the boundary
    // from the other side.
    EXPECT_NO_THROW(JSONDecoder decoder(JCParseOptionValidFlags));
}

// ---------------------------------------------------------------------------
// The value cache

TEST(JSONDecoder, RepeatedKeysAndValuesAreOneSharedObject) {
    auto parsed = decode(R"([{"Code":"OK","Rate":1.5,"Count":7,"Big":18446744073709551615},
                              {"Code":"OK","Rate":1.5,"Count":7,"Big":18446744073709551615},
                              "OK", "O\u004b", 7, 7.0, -7, "7"])");
    auto array = as<NSArray>(parsed.object);
    ASSERT_TRUE(array) << parsed.message();
    auto first = as<NSDictionary>(array->objectAtIndex(0));
    auto second = as<NSDictionary>(array->objectAtIndex(1));
    // objectForKey gives only the value, so the stored key object has to be found by enumeration.
    // The flag ends the search at the first match; a name that is not there gives null.
    auto keyObject = [](const std::shared_ptr<NSDictionary>& d, std::string_view name) {
        id found;
        d->enumerateKeysAndObjects([&](const id& key, const id&, bool& stop) {
            if (as<NSString>(key)->text() == name) {
                found = key;
                stop = true;
            }
        });
        return found;
    };
    // These comparisons are between addresses. Two equal objects made separately would fail, which
    // is the point: the second record must reuse the objects of the first. The four values cover a
    // string, a double, and a signed and an unsigned integer.
    for (const char* key : {"Code", "Rate", "Count", "Big"}) {
        EXPECT_EQ(keyObject(first, key), keyObject(second, key)) << key << ": keys are shared";
        EXPECT_EQ(first->objectForKey(key), second->objectForKey(key)) << key << ": values are shared";
    }
    EXPECT_EQ(array->objectAtIndex(2), first->objectForKey("Code")) << "a value equal to an earlier one is that object";
    EXPECT_EQ(array->objectAtIndex(3), array->objectAtIndex(2)) << "escaped and plain spellings of one value share";
    EXPECT_EQ(array->objectAtIndex(4), first->objectForKey("Count"));
    EXPECT_NE(array->objectAtIndex(5), array->objectAtIndex(4)) << "7.0 is a double, 7 an integer";
    EXPECT_NE(array->objectAtIndex(6), array->objectAtIndex(4));
    EXPECT_NE(array->objectAtIndex(7), array->objectAtIndex(4)) << "the string \"7\" is not the number 7";
}

TEST(JSONDecoder, KeysAreReadAgainstTheObjectBeforeAtTheirDepth) {
    // An object's keys are first compared with the keys, in order, of the
    // object finished last at its depth, and an object with all of them takes
    // the index of that object's dictionary. Every way a key can differ from
    // the expected one must still give the key of the text, and every key of
    // every dictionary must be found.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"a":1,"b":2},{"a":3,"b":4},{"a":5,"b":6}])", R"([{"a":1,"b":2},{"a":3,"b":4},{"a":5,"b":6}])"},
        {R"([{},{},{"a":1},{}])", R"([{},{},{"a":1},{}])"},
        // Same length and different bytes, a prefix, longer, empty.
        {R"([{"ab":1},{"ac":2},{"a":3},{"abc":4},{"":5},{"":6,"ab":7}])",
         R"([{"ab":1},{"ac":2},{"a":3},{"abc":4},{"":5},{"":6,"ab":7}])"},
        {R"([{"a long key, past eight bytes":1},{"a long key, past eight byteZ":2}])",
         R"([{"a long key, past eight bytes":1},{"a long key, past eight byteZ":2}])"},
        // Fewer, more and reordered keys.
        {R"([{"a":1,"b":2,"c":3},{"a":4},{"a":5,"b":6,"c":7,"d":8},{"c":9,"a":10}])",
         R"([{"a":1,"b":2,"c":3},{"a":4},{"a":5,"b":6,"c":7,"d":8},{"c":9,"a":10}])"},
        // A repeated key inside an object: the later value stays.
        {R"([{"k":1,"k":2},{"k":3,"k":4,"j":5},{"k":6,"k":7,"j":8},{"k":9,"j":10},{"k":11,"j":12}])",
         R"([{"k":2},{"k":4,"j":5},{"k":7,"j":8},{"k":9,"j":10},{"k":11,"j":12}])"},
        // Escaped spellings: equal to the expected key, and not.
        {R"([{"ab":1},{"a\u0062":2},{"a\\b":3}])", R"([{"ab":1},{"ab":2},{"a\\b":3}])"},
        // Objects inside objects do not disturb the keys expected one level up.
        {R"([{"x":{"y":1,"z":2},"w":3},{"x":{"z":4,"y":5},"w":6},{"w":7,"x":{}}])",
         R"([{"x":{"y":1,"z":2},"w":3},{"x":{"z":4,"y":5},"w":6},{"w":7,"x":{}}])"},
        {R"({"a":{"a":{"a":1}},"b":{"b":{"b":2}}})", R"({"a":{"a":{"a":1}},"b":{"b":{"b":2}}})"},
    };
    // One decoder serves the whole table, so its cache already holds keys such as "a" from earlier
    // cases, while the category functions start with an empty cache on each call.
    auto decoder = JSONDecoder::decoder();
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const auto data = NSData::dataWithString(input);
        // The same text goes through both kinds of cache and through the mutable form, and the
        // three trees must agree.
        for (const id& tree :
             {objectFromJSONData(*data), decoder->objectWithData(data), mutableObjectFromJSONData(*data)}) {
            ASSERT_TRUE(tree);
            // The text shows contents and order. The lookup check is separate because entries can
            // be stored in the right order while the index taken over from the object before leads
            // to the wrong one.
            EXPECT_EQ(compact(tree), expected);
            EXPECT_EQ(keysNotFound(tree), std::vector<std::string>());
        }
    }

    // The expected keys belong to one document: a later document read by the
    // same decoder, after the earlier tree and the cache are gone or after a
    // document that failed part way, makes its keys again.
    const std::string records = R"([{"id":1,"name":"first"},{"id":2,"name":"second"}])";
    for (int round = 0; round < 3; ++round) {
        // The input breaks off after the second "id", when the first record is finished and its
        // keys are what the next object is compared with. None of that may reach the document
        // decoded next.
        EXPECT_FALSE(decoder->objectWithData(NSData::dataWithString(R"([{"id":1,"name":"x"},{"id":)")));
        decoder->clearCache();
        id tree = decoder->objectWithData(NSData::dataWithString(records));
        EXPECT_EQ(compact(tree), records);
        // Letting go of the tree before clearing the cache leaves this test with no holder of the
        // old keys, so a reference kept from that document would now point at released objects.
        tree.reset();
        decoder->clearCache();
        // Repeats the document through the category function on the same thread, straight after
        // the decoder has let its own objects go.
        EXPECT_EQ(compact(objectFromJSONData(*NSData::dataWithString(records))), records);
    }
}

TEST(JSONDecoder, TheCacheBelongsToOneDecoder) {
    auto data = NSData::dataWithString(R"(["shared value"])");
    auto decoder = JSONDecoder::decoder();
    // Both trees are kept until the end, so the address comparisons below are between live
    // objects.
    auto a = as<NSArray>(decoder->objectWithData(data));
    auto b = as<NSArray>(decoder->objectWithData(data));
    EXPECT_EQ(a->objectAtIndex(0), b->objectAtIndex(0)) << "one decoder shares across its documents";

    auto c = as<NSArray>(objectFromJSONData(*data));
    auto d = as<NSArray>(objectFromJSONData(*data));
    // c still holds its string when d is decoded, so the second string cannot happen to get the
    // first one's address, and different addresses do mean different objects.
    EXPECT_NE(c->objectAtIndex(0), d->objectAtIndex(0)) << "each category call has a cache of its own";

    // A value met first as an array element serves later as a key.
    auto keys = as<NSDictionary>(decoder->objectWithData(NSData::dataWithString(R"({"shared value":true})")));
    ASSERT_TRUE(keys);
    // The cache makes no distinction between the two uses: the string object that was an element
    // is stored as the key itself.
    EXPECT_EQ(keys->allKeys()->objectAtIndex(0), a->objectAtIndex(0));
    EXPECT_EQ(keys->objectForKey("shared value"), id(NSNumber::numberWithBool(true)));

    decoder->clearCache();
    auto e = as<NSArray>(decoder->objectWithData(data));
    // a keeps the old string alive across clearCache, so the new one must have another address.
    // Clearing drops the cache's hold and does not touch trees already handed out.
    EXPECT_NE(e->objectAtIndex(0), a->objectAtIndex(0)) << "a cleared cache forgets its values";
    EXPECT_EQ(as<NSString>(e->objectAtIndex(0))->text(), "shared value");
}

TEST(JSONDecoder, ValuesKeptInADecoderCacheDoNotKeepTheDocumentsMemory) {
    // A document's objects are made one after the other in spans that go back
    // when all of them are released; the values a JSONDecoder keeps for later
    // documents are made apart, so they hold no span of a released document.
    std::string json = "[";
    // 3000 records with a name and a number of their own give enough objects that the span count
    // has to rise while the tree is alive.
    for (int i = 0; i < 3000; ++i)
        json += R"({"name":"value number )" + std::to_string(i) + R"(","n":)" + std::to_string(i) + "},";
    json.back() = ']';
    // Taken before any decoding in this test, and compared again after the thread has ended; only
    // the difference counts, since earlier tests may have left spans in use.
    const std::size_t spansBefore = NSBurstSpanCount();
    auto decoder = JSONDecoder::decoder();
    // The decoding has a thread of its own, so that the trees and the thread's allocation state
    // are both gone after the join. The decoder lives outside it and keeps its cached values,
    // which are then the only thing left that could hold a span.
    std::thread([&] {
        id object = decoder->objectWithData(NSData::dataWithString(json));
        ASSERT_TRUE(object);
        EXPECT_GT(NSBurstSpanCount(), spansBefore);
        // The second tree comes from a category call, so the memory of both roads is covered by
        // the same count.
        id again = objectFromJSONData(*NSData::dataWithString(json));
        ASSERT_TRUE(again);
    }).join();
    EXPECT_EQ(NSBurstSpanCount(), spansBefore);
    // Asks for a text from the document already released. Whether the cache still has it or makes
    // it again, the string must be whole.
    auto later = as<NSArray>(decoder->objectWithData(NSData::dataWithString(R"(["value number 2999"])")));
    ASSERT_TRUE(later);
    EXPECT_EQ(stringAt(later, 0)->text(), "value number 2999");
}

TEST(JSONDecoder, ACacheUnderPressureStillGivesTheRightValues) {
    // Far more distinct values than cache items, each repeated at a distance.
    std::string json = "[";
    for (int round = 0; round < 3; ++round) {
        // One round adds 3000 strings and 3000 numbers, so an equal value comes back only after
        // 6000 others, by when its cache item may have been given to something else.
        for (int i = 0; i < 3000; ++i) json += "\"v" + std::to_string(i) + "\"," + std::to_string(i * 7) + ",";
    }
    // The loops end with a comma, and this last 0 gives it an element to precede. It also makes
    // the count 3 * 6000 + 1.
    json += "0]";
    auto array = as<NSArray>(decode(json).object);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 18001u);
    for (std::size_t k = 0; k < 18000; k += 2) {
        // Strings are at even places with their number just behind. The remainder takes the place
        // back into its round: k 6002 is pair 3001, so i is 1 and the elements must be "v1" and 7.
        const int i = static_cast<int>((k / 2) % 3000);
        ASSERT_EQ(stringAt(array, k)->text(), "v" + std::to_string(i));
        ASSERT_EQ(as<NSNumber>(array->objectAtIndex(k + 1))->intValue(), i * 7);
    }
}

TEST(JSONDecoder, ValuesLetGoOfDuringADocumentStillServeLaterValues) {
    // The first values of "k" and "n" are replaced by later ones while the
    // document is read; equal values after that must still get them whole.
    const std::string longText = "a text longer than what a cache item holds in itself, " + std::string(40, 'x');
    // Reads as an object whose k and n are first the long text and 12.75 and then "b" and 0,
    // followed by the long text, 12.75 and another object with the long text. When the second k
    // arrives, the dictionary lets go of the text that the next element needs again.
    const std::string json = R"([{"k":")" + longText + R"(","n":12.75,"k":"b","n":0},")" + longText +
                             R"(",12.75,{"k":")" + longText + R"("}])";
    // Stops after the colon of a key, with the long text and 12.75 already read and two containers
    // still open, so the decoder has to drop a half-built tree.
    const std::string broken = R"([")" + longText + R"(",12.75,{"k":)";
    auto decoder = JSONDecoder::decoder();
    // The two roads differ in what holds a replaced value: the category call has a cache for one
    // document, the decoder one that also carries over from the rounds before.
    auto decoders = std::vector<std::function<id(bool)>>{
        [&](bool mutableResult) {
            auto data = NSData::dataWithString(json);
            return mutableResult ? mutableObjectFromJSONData(*data) : objectFromJSONData(*data);
        },
        [&](bool mutableResult) {
            auto data = NSData::dataWithString(json);
            return mutableResult ? decoder->mutableObjectWithData(data) : decoder->objectWithData(data);
        },
    };
    for (std::size_t d = 0; d < decoders.size(); ++d) {
        for (bool mutableResult : {false, true}) {
            // A document that fails on the way leaves nothing behind for the next.
            EXPECT_FALSE(objectFromJSONData(*NSData::dataWithString(broken)));
            // The shared decoder gets the broken document as well, so its lasting cache has met
            // the long text in a failed parse before the good document asks for it.
            EXPECT_FALSE(decoder->objectWithData(NSData::dataWithString(broken)));
            auto array = as<NSArray>(decoders[d](mutableResult));
            ASSERT_TRUE(array) << d;
            auto first = as<NSDictionary>(array->objectAtIndex(0));
            EXPECT_EQ(as<NSString>(first->objectForKey("k"))->text(), "b");
            EXPECT_EQ(as<NSNumber>(first->objectForKey("n"))->intValue(), 0);
            EXPECT_EQ(stringAt(array, 1)->text(), longText) << d;
            EXPECT_EQ(as<NSNumber>(array->objectAtIndex(2))->doubleValue(), 12.75) << d;
            auto last = as<NSDictionary>(array->objectAtIndex(3));
            // An address comparison: the text has to be whole, and it also has to be the same
            // object as element 1, so the replacement did not stop values from being shared.
            EXPECT_EQ(last->objectForKey("k"), array->objectAtIndex(1)) << "repeated values still share";
        }
    }
}

// ---------------------------------------------------------------------------
// Immutable and mutable results

TEST(JSONDecoder, ImmutableResultsRaiseOnEveryMutation) {
    auto data = NSData::dataWithString(R"({"list":[1,2],"key":"value"})");
    auto dictionary = as<JCDictionary>(objectFromJSONData(*data));
    ASSERT_TRUE(dictionary);
    auto array = as<JCArray>(dictionary->objectForKey("list"));
    ASSERT_TRUE(array);
    // A count of 0 marks an immutable collection; a mutable one starts at 1, as the next test
    // shows. The count thus serves as the switch as well as the counter.
    EXPECT_EQ(dictionary->mutations(), 0u);
    EXPECT_EQ(array->mutations(), 0u);

    struct Case {
        // The method named in the message, which is not always the one called: addObject reports
        // insertObject:atIndex: and setValueForKey reports setObject:forKey:, because the raise
        // comes from the method they lead to.
        const char* selector;
        // Wrapped so that the calls can stand in a table and run inside the macro that catches
        // what they raise. The lambdas refer to the two collections above, which outlive the
        // table.
        std::function<void()> mutate;
    } cases[] = {
        {"JCArray insertObject:atIndex:", [&] { array->insertObject(NSNum(3), 0); }},
        {"JCArray insertObject:atIndex:", [&] { array->addObject(NSNum(3)); }},
        {"JCArray removeObjectAtIndex:", [&] { array->removeObjectAtIndex(0); }},
        {"JCArray replaceObjectAtIndex:withObject:", [&] { array->replaceObjectAtIndex(0, NSNum(3)); }},
        {"JCArray removeLastObject", [&] { array->removeLastObject(); }},
        {"JCDictionary setObject:forKey:", [&] { dictionary->setObjectForKey(NSNum(3), NSStr("other")); }},
        {"JCDictionary setObject:forKey:", [&] { dictionary->setValueForKey(NSNum(3), "key"); }},
        {"JCDictionary removeObjectForKey:", [&] { dictionary->removeObjectForKey(NSStr("key")); }},
        {"JCDictionary removeAllObjects", [&] { dictionary->removeAllObjects(); }},
    };
    for (const auto& c : cases) {
        EXPECT_RAISES_REASON(NSInternalInconsistencyException,
                             std::string("*** -[") + c.selector + "]: mutating method sent to immutable object",
                             c.mutate());
    }
    // The same collections went through all nine attempts, so unchanged counts show that a refusal
    // comes before any change is made.
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(dictionary->mutations(), 0u);
}

TEST(JSONDecoder, MutableResultsChangeAndCountTheirMutations) {
    auto data = NSData::dataWithString(R"({"list":[1,2],"key":"value"})");
    auto dictionary = as<JCDictionary>(mutableObjectFromJSONData(*data));
    ASSERT_TRUE(dictionary);
    auto array = as<JCArray>(dictionary->objectForKey("list"));
    ASSERT_TRUE(array);
    // The nested array is mutable too, not only the top level, and both start at 1 so that 0
    // remains the mark of an immutable collection.
    EXPECT_EQ(array->mutations(), 1u);
    EXPECT_EQ(dictionary->mutations(), 1u);

    for (int i = 3; i <= 40; ++i) array->addObject(NSNum(i));  // grows past its exact size
    // Insertion turns 1 to 40 into 0 to 40. The replacement then puts "one" where 1 was, the
    // removal at index 2 takes out 2, and removeLastObject takes out 40, leaving 0, "one" and 3 to
    // 39.
    array->insertObject(NSNum(0), 0);
    array->replaceObjectAtIndex(1, NSStr("one"));
    array->removeObjectAtIndex(2);
    array->removeLastObject();
    EXPECT_EQ(
        compact(array), "[0,\"one\"" + [] {
            std::string s;
            for (int i = 3; i <= 39; ++i) s += "," + std::to_string(i);
            return s;
        }() + "]");
    // Starts at 1, then 38 additions for 3 to 40 and one each for the insertion, the replacement
    // and the two removals, which makes 43.
    EXPECT_EQ(array->mutations(), 1u + 38 + 4);

    dictionary->setObjectForKey(NSStr("changed"), NSStr("key"));
    dictionary->setObjectForKey(NSNum(5), NSStr("added"));
    // The dictionary gives up the list, but the pointer taken above still owns the array, so it
    // can be used again below.
    dictionary->removeObjectForKey(NSStr("list"));
    // Removing a key that is not there is allowed and is not counted. That is why the count ends
    // at 4: the initial 1, two sets and one removal that found its key.
    dictionary->removeObjectForKey(NSStr("missing"));
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(as<NSString>(dictionary->objectForKey("key"))->text(), "changed");
    EXPECT_EQ(as<NSNumber>(dictionary->objectForKey("added"))->intValue(), 5);
    EXPECT_EQ(dictionary->mutations(), 4u);

    // A copy is an independent immutable collection.
    auto copied = dictionary->copy();
    // Emptying the original after the copy is made shows that the copy has entries of its own; had
    // they been shared, its count would drop to 0 as well.
    dictionary->removeAllObjects();
    EXPECT_EQ(dictionary->count(), 0u);
    EXPECT_EQ(copied->count(), 2u);
    EXPECT_FALSE(isKind<NSMutableDictionary>(copied));
    auto arrayCopy = array->copy();
    array->removeObjectAtIndex(0);
    // The copy still has the element that was just removed from the original, hence one more.
    EXPECT_EQ(arrayCopy->count(), array->count() + 1);
    EXPECT_FALSE(isKind<NSMutableArray>(arrayCopy));
}

TEST(JSONDecoder, MutableCollectionsRefuseNilAndBadIndexes) {
    auto data = NSData::dataWithString(R"([[1,2],{"a":1}])");
    auto outer = as<NSArray>(mutableObjectFromJSONData(*data));
    auto array = as<JCArray>(outer->objectAtIndex(0));
    auto dictionary = as<JCDictionary>(outer->objectAtIndex(1));
    // addObject is reported under the insertion it leads to, so the message names
    // insertObject:atIndex:.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "*** -[JCArray insertObject:atIndex:]: attempt to insert nil",
                         array->addObject(nullptr));
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         "*** -[JCArray replaceObjectAtIndex:withObject:]: attempt to insert nil",
                         array->replaceObjectAtIndex(0, nullptr));
    // The bound for an insertion is one more than the count, since inserting at the count itself
    // appends. With two elements the indexes 0 to 2 are valid and 3 is the first refused, while
    // reading, removing and replacing already refuse 2.
    EXPECT_RAISES_REASON(NSRangeException, "*** -[JCArray insertObject:atIndex:]: index (3) beyond bounds (3)",
                         array->insertObject(NSNum(1), 3));
    EXPECT_RAISES_REASON(NSRangeException, "*** -[JCArray objectAtIndex:]: index (2) beyond bounds (2)",
                         array->objectAtIndex(2));
    EXPECT_RAISES_REASON(NSRangeException, "*** -[JCArray removeObjectAtIndex:]: index (5) beyond bounds (2)",
                         array->removeObjectAtIndex(5));
    EXPECT_RAISES_REASON(NSRangeException,
                         "*** -[JCArray replaceObjectAtIndex:withObject:]: index (2) beyond bounds (2)",
                         array->replaceObjectAtIndex(2, NSNum(1)));
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "*** -[JCDictionary setObject:forKey:]: attempt to insert nil key",
                         dictionary->setObjectForKey(NSNum(1), id()));
    // With a valid key and no value the message names the key, so the two nil cases can be told
    // apart.
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         "*** -[JCDictionary setObject:forKey:]: attempt to insert nil value (key: b)",
                         dictionary->setObjectForKey(id(), NSStr("b")));
    EXPECT_RAISES_REASON(NSInvalidArgumentException,
                         "*** -[JCDictionary removeObjectForKey:]: attempt to remove nil key",
                         dictionary->removeObjectForKey(id()));
    // Both counts are still at their starting value: the arguments are checked before a mutation
    // is counted.
    EXPECT_EQ(array->mutations(), 1u);
    EXPECT_EQ(dictionary->mutations(), 1u);
}

TEST(JSONDecoder, ChangingAMutableDictionaryWhileEnumeratingItRaises) {
    auto data = NSData::dataWithString(R"({"a":1,"b":2,"c":3})");
    auto dictionary = as<JCDictionary>(mutableObjectFromJSONData(*data));
    int visited = 0;
    // Only the end of the message is compared; what stands before it is left open.
    EXPECT_RAISES_REASON(NSGenericException, ::testing::HasSubstr("was mutated while being enumerated."),
                         dictionary->enumerateKeysAndObjects([&](const id& key, const id&, bool&) {
                             ++visited;
                             dictionary->removeObjectForKey(key);
                         }));
    // The change is noticed after the first visit and before a second one. The removal itself had
    // already taken effect, so two entries remain; the exception does not undo it.
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(dictionary->count(), 2u);
}

TEST(JSONDecoder, AMutableDictionaryBehavesLikeAMapUnderManyChanges) {
    auto data = NSData::dataWithString(R"({"k0":-1,"k1":-2})");
    auto dictionary = as<JCDictionary>(mutableObjectFromJSONData(*data));
    ASSERT_TRUE(dictionary);
    // Starts with the same two entries as the JSON and then gets the same operations, so it serves
    // as the expected state throughout.
    std::map<std::string, int> model{{"k0", -1}, {"k1", -2}};
    uint32_t random = 12345;
    // The state wraps at 32 bits, and the shift drops the low 8 bits, which repeat soonest. The
    // result is 0 to 199, few enough keys that replacements and removals of present keys are
    // common in 5000 steps.
    auto next = [&] { return random = random * 1103515245u + 12345u, (random >> 8) % 200; };
    for (int step = 0; step < 5000; ++step) {
        const std::string key = "k" + std::to_string(next());
        // A second draw decides: a multiple of 3, about one time in three, removes and the rest
        // set. The key may be absent in either structure, so removing nothing is exercised too.
        if (next() % 3 == 0) {
            dictionary->removeObjectForKey(NSStr(key));
            model.erase(key);
        } else {
            dictionary->setObjectForKey(NSNum(step), NSStr(key));
            model[key] = step;
        }
        // Compared after each step, so a lost or doubled entry is reported at the step that caused
        // it and not only at the end.
        ASSERT_EQ(dictionary->count(), model.size()) << step;
    }
    // Goes through the whole range of keys and not just those in the model, so that removed keys
    // are shown to be gone.
    for (int k = 0; k < 200; ++k) {
        const std::string key = "k" + std::to_string(k);
        auto found = as<NSNumber>(dictionary->objectForKey(key));
        auto it = model.find(key);
        if (it == model.end()) {
            EXPECT_FALSE(found) << key;
        } else {
            ASSERT_TRUE(found) << key;
            EXPECT_EQ(found->intValue(), it->second) << key;
        }
    }
    std::size_t enumerated = 0;
    dictionary->enumerateKeysAndObjects([&](const id&, const id&, bool&) { ++enumerated; });
    // Lookups alone would not show an entry left behind in the list after its removal from the
    // index; the number of visits does.
    EXPECT_EQ(enumerated, model.size());
}

TEST(JSONDecoder, MutableStringKeysAreCopied) {
    // Stands for a string whose text can change after it has been used as a key. It inherits the
    // constructors, so it can be made directly from text.
    class EditableString : public NSString {
    public:
        using NSString::NSString;
        void setText(std::string text) {
            // The new text is in place before textChanged is called, so whatever that call does,
            // it sees the final contents.
            text_ = std::move(text);
            textChanged();
        }
    };
    auto dictionary = as<JCDictionary>(mutableObjectFromJSONData(*NSData::dataWithString("{}")));
    auto key = std::make_shared<EditableString>("before");
    dictionary->setObjectForKey(NSNum(1), key);
    // Had the dictionary kept this object, its entry would now carry the text "after" in a place
    // chosen for "before", and neither lookup could be relied on. With a copy, only the old text
    // finds the entry.
    key->setText("after");
    EXPECT_TRUE(dictionary->objectForKey("before"));
    EXPECT_FALSE(dictionary->objectForKey("after"));
}

// ---------------------------------------------------------------------------
// Entry points

TEST(JSONDecoder, EntryPointsAgreeAndCheckTheirArguments) {
    const std::string json = R"({"a":[1,"b"]})";
    auto data = NSData::dataWithString(json);
    auto text = NSStr(json);
    auto decoder = JSONDecoder::decoder();
    // The order matters: the check below knows the mutable results by their place in this list, so
    // a new entry point has to go at the end or the indexes there must be adjusted.
    const id results[] = {
        objectFromJSONData(*data),
        objectFromJSONDataWithParseOptions(*data, JCParseOptionComments),
        mutableObjectFromJSONData(*data),
        mutableObjectFromJSONDataWithParseOptions(*data, 0),
        objectFromJSONString(*text),
        objectFromJSONStringWithParseOptions(*text, 0),
        mutableObjectFromJSONString(*text),
        mutableObjectFromJSONStringWithParseOptions(*text, 0),
        decoder->objectWithUTF8String(json.data(), json.size()),
        decoder->mutableObjectWithUTF8String(json.data(), json.size()),
        decoder->objectWithData(data),
        decoder->mutableObjectWithData(data),
        decoder->parseUTF8String(json.data(), json.size()),
        decoder->parseJSONData(data),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(compact(results[i]), json) << i;
        // A mutation count other than 0 marks a mutable result. Places 2, 3, 6, 7, 9 and 11 are
        // the calls with mutable in their name; the two parse calls at 12 and 13 give immutable
        // ones.
        EXPECT_EQ(as<JCDictionary>(results[i])->mutations() != 0,
                  i == 2 || i == 3 || i == 6 || i == 7 || i == 9 || i == 11)
            << i;
    }

    // A null pointer is refused even with length 0, so it is not treated as an empty document.
    // That case, just below, is a parse error and not an exception.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "The string argument is NULL.",
                         (void)decoder->objectWithUTF8String(nullptr, 0));
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "The string argument is NULL.",
                         (void)decoder->mutableObjectWithUTF8String(nullptr, 3));
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "The jsonData argument is NULL.",
                         (void)decoder->objectWithData(nullptr));
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "The jsonData argument is NULL.",
                         (void)decoder->mutableObjectWithData(nullptr));

    std::shared_ptr<NSError> error;
    // Empty data is a valid argument, so nothing is raised; the result is nil with the error that
    // any input gets when it ends too early.
    EXPECT_FALSE(objectFromJSONDataWithParseOptions(*NSData::data(), 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription()->text(), kEnd);
}

TEST(JSONDecoder, AStringThatIsNotUTF8IsAConversionError) {
    // The byte FF cannot occur in UTF-8. The string is checked before parsing begins, so the error
    // speaks of conversion and not of an illegal sequence at an index, as the same bytes passed as
    // data would give.
    NSString broken(std::string("[\"\xFF\"]"));
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(objectFromJSONStringWithParseOptions(broken, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "JCErrorDomain");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription()->text(),
              "An error occurred converting the contents of a NSString to UTF8.");
    // The mutable form refuses the string too, here without an error argument.
    EXPECT_FALSE(mutableObjectFromJSONString(broken));
}

TEST(JSONDecoder, ThreadsDecodeAtTheSameTime) {
    const std::string json =
        R"({"Result":{"Code":0,"Description":"OK"},"booking":[{"Reference":"ABC123","Price":12.5,"Paid":true},)"
        R"({"Reference":"DEF456","Price":7,"Paid":false,"Note":"caf\u00e9"}]})";
    // Made before the threads start and only read by them, so it needs no lock.
    const std::string expected = compact(decode(json).object, JCSerializeOptionPretty);
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element. The counts are read
    // only after the joins.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs; the rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            auto data = NSData::dataWithString(json);
            for (int i = 0; i < 200; ++i) {
                // Odd rounds make immutable trees and even rounds mutable ones, so both forms are
                // decoded side by side.
                id object = i % 2 ? objectFromJSONData(*data) : mutableObjectFromJSONData(*data);
                if (object && compact(object, JCSerializeOptionPretty) == expected) ++good[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 200) << t;
}

// Decoded objects recycle their memory per thread; a tree may outlive the
// thread that made it and be released anywhere, also while a thread ends.
namespace {
// Puts a tree into thread-local storage so that its release falls into the thread's shutdown.
// Threads that do not set seen get a holder that does nothing at its end.
struct TreeHolder {
    id tree;
    std::string* seen = nullptr;
    ~TreeHolder() {
        // The tree is written out before it is released, which shows that it can still be read
        // this late. The text goes to a string owned by the test's thread, which has to outlive
        // this one.
        if (seen && tree) *seen = compact(tree, JCSerializeOptionPretty);
        tree.reset();
    }
};
// Each thread has its own, constructed at the latest when the thread first uses it. Thread-local
// objects are destroyed in the reverse order of their construction, so a holder touched before the
// decoder is destroyed after the decoder's own thread state.
thread_local TreeHolder heldUntilThreadExit;
}  // namespace

TEST(JSONDecoder, TreesOutliveTheirThreadAndAreReleasedOnOthers) {
    const std::string json =
        R"({"RouteDescription":"Amsterdam Schiphol to Lisbon","Flights":[{"FlightNumber":"KL1691","Seats":)"
        R"([1,2,3.5,18446744073709551615,-7],"Operator":"a carrier with a rather long name"}],"Empty":{}})";
    const std::string expected = compact(decode(json).object, JCSerializeOptionPretty);

    // Made on threads that have ended by the time the trees are read and released.
    std::vector<id> trees(8);
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < 4; ++t) {
            makers.emplace_back([&, t] {
                // Thread t writes places 2t and 2t + 1 only, so the four threads fill the eight
                // places without sharing one: thread 3 writes 6 and 7.
                trees[2 * t] = objectFromJSONData(*NSData::dataWithString(json));
                trees[2 * t + 1] = mutableObjectFromJSONData(*NSData::dataWithString(json));
            });
        }
        // The joins come before the trees are read, so the writes are visible here and the makers'
        // per-thread state is gone.
        for (auto& thread : makers) thread.join();
    }
    for (const id& tree : trees) EXPECT_EQ(compact(tree, JCSerializeOptionPretty), expected);

    // Released on other threads, which decode meanwhile and so reuse the blocks.
    std::vector<int> good(4, 0);
    {
        std::vector<std::thread> releasers;
        for (int t = 0; t < 4; ++t) {
            releasers.emplace_back([&, t] {
                // The immutable tree is released before this thread decodes, so its blocks can be
                // reused in the loop; the mutable one is released after it, when the thread has
                // blocks of its own in use.
                trees[2 * t].reset();
                for (int i = 0; i < 50; ++i) {
                    id object = objectFromJSONData(*NSData::dataWithString(json));
                    if (compact(object, JCSerializeOptionPretty) == expected) ++good[t];
                }
                trees[2 * t + 1].reset();
            });
        }
        for (auto& thread : releasers) thread.join();
    }
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 50) << t;

    // Released by a thread-local destructor that runs after the thread's own
    // free lists are gone.
    std::string seen;
    std::thread ending([&] {
        heldUntilThreadExit.seen = &seen;  // constructed before the decoder's per-thread state
        heldUntilThreadExit.tree = objectFromJSONData(*NSData::dataWithString(json));
    });
    // The join returns after the thread's local objects have been destroyed, so seen is complete
    // when it is compared.
    ending.join();
    EXPECT_EQ(seen, expected);
}

// A value taken out of a tree keeps its memory when the tree goes, whichever
// thread holds it, while both threads go on decoding (and so reuse spans).
TEST(JSONDecoder, ValuesHeldOnAnotherThreadOutliveTheirTree) {
    std::string json = R"({"Sectors":[)";
    for (int i = 0; i < 400; ++i) {
        json += R"({"Id":)" + std::to_string(4000 + i) + R"(,"Name":"Sector number )" + std::to_string(i) +
                R"(","Ring":[[8.1234567,54.7654321],[-0.5,1e-7]]},)";
    }
    // Overwrites the comma after the last sector with the bracket that closes the list; the brace
    // of the outer object follows.
    json.back() = ']';
    json += "}";

    // One value of each sort from a sector: a number, a string and a whole nested array. Nothing
    // here refers to the tree they came from.
    struct Held {
        id number, text, pair;
    };
    std::vector<Held> held(400);
    // Orders the two threads: 0 while the values are being collected, 1 once the tree is gone and
    // the holder may read them, 2 when the holder has finished. The store of 1 also makes the
    // plain writes to held visible to the other thread.
    std::atomic<int> stage{0};
    std::vector<std::string> failures;
    std::thread holder([&] {
        while (stage.load() != 1) std::this_thread::yield();
        // The tree is gone; only what this thread holds keeps the values.
        for (int round = 0; round < 5; ++round) {
            // Decoding the same document between the checks gives freed memory new contents, so a
            // value that had lost its memory would be seen to change.
            id other = objectFromJSONData(*NSData::dataWithString(json));
            for (std::size_t i = 0; i < held.size(); ++i) {
                // The casts are tested for null before they are used, so a value that has lost its
                // class is reported as a change too.
                auto number = as<NSNumber>(held[i].number);
                auto text = as<NSString>(held[i].text);
                if (!number || number->longLongValue() != 4000 + static_cast<long long>(i) || !text ||
                    text->text() != "Sector number " + std::to_string(i) ||
                    compact(held[i].pair) != "[-0.5,9.9999999999999995e-08]") {
                    // Collected here and judged after the join. The early return leaves stage at
                    // 1, so the check for 2 fails as well.
                    failures.push_back("value " + std::to_string(i) + " changed in round " + std::to_string(round));
                    return;
                }
            }
        }
        // Every second entry is released on this thread while the other may still be decoding; the
        // odd ones stay for the thread that made them.
        for (std::size_t i = 0; i < held.size(); i += 2) held[i] = Held{};  // released here, the others there
        stage.store(2);
    });
    {
        // The block ends the life of the tree, the list and the last sector before stage is set to
        // 1, so from then on held is the only owner left in this test.
        auto tree = as<NSDictionary>(objectFromJSONData(*NSData::dataWithString(json)));
        ASSERT_TRUE(tree);
        auto sectors = as<NSArray>(tree->objectForKey("Sectors"));
        ASSERT_EQ(sectors->count(), held.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            auto sector = as<NSDictionary>(sectors->objectAtIndex(i));
            // Takes the second pair of Ring, [-0.5,1e-7]. The holder compares it as text, where
            // 1e-7 is written with 17 significant digits as 9.9999999999999995e-08.
            held[i] = {sector->objectForKey("Id"), sector->objectForKey("Name"),
                       as<NSArray>(sector->objectForKey("Ring"))->objectAtIndex(1)};
        }
    }
    stage.store(1);
    // Runs while the holder decodes and checks, so both threads take and return memory at the same
    // time.
    for (int round = 0; round < 5; ++round) ASSERT_TRUE(objectFromJSONData(*NSData::dataWithString(json)));
    holder.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The odd entries were not released by the holder, so they must still be whole after it has
    // ended and after the even ones have gone.
    for (std::size_t i = 1; i < held.size(); i += 2) {
        EXPECT_EQ(as<NSNumber>(held[i].number)->longLongValue(), 4000 + static_cast<long long>(i));
    }
    // Lets the remaining values go on the thread that decoded them, after the other thread has
    // ended.
    held.clear();
}

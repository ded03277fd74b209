/*
 * Checks the JSON serializer by exact output text for given object trees and by exact error
 * messages for input it must refuse. Plain output is compared through compact, which renders any
 * value as a string, while the local helpers make NSData printable, build dictionaries and pull
 * the message out of a failed encoding. Later tests supply a block, or a delegate with a selector,
 * to convert objects that JSON cannot express, and then probe the nesting limit. The last test
 * sends encoded data back through the decoder and compares the trees. The tests share no
 * variables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/JCSerializer.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"
#include "JSONCodecTestSupport.h"
#include "TestSupport/Raises.h"

using namespace jctest;

namespace {

// Null data becomes "(nil)", so a failed encoding shows up as a text mismatch instead of a null
// dereference.
std::string textOf(const std::shared_ptr<NSData>& data) { return data ? std::string(data->view()) : "(nil)"; }

// Keys are typed id, not string, which lets ErrorsNameTheProblem build a dictionary keyed by a
// number.
std::shared_ptr<NSDictionary> dict(std::initializer_list<std::pair<id, id>> pairs) {
    return NSDictionary::dictionaryWithPairs(pairs);
}

// Encodes an array that must be refused and returns the error message for the caller to compare.
// What these failures have in common is checked here once: no data, the domain JCErrorDomain and
// the code -1.
std::string encodeError(const NSArray& array, JCSerializeOptionFlags options = 0) {
    std::shared_ptr<NSError> error;
    auto data = JSONDataWithOptions(array, options, &error);
    EXPECT_FALSE(data);
    // The lines below dereference the error, so a missing one has to leave here; the returned text
    // then fails the caller's comparison.
    if (!error) return "(no error)";
    EXPECT_EQ(error->domain(), "JCErrorDomain");
    EXPECT_EQ(error->code(), -1);
    return error->localizedDescription()->text();
}

}  // namespace

// ---------------------------------------------------------------------------
// Output forms

TEST(JCSerializer, WritesEachKindOfValue) {
    // One row per output form. Without the pretty option the rows use at most one key per
    // dictionary, so they do not depend on the order in which keys are enumerated; the row with
    // two keys is pretty printed, where sorting fixes the order.
    struct Case {
        const char* name;
        // The kind of number decides its text: a char 'A' is written as 65, and the float 0.1f is
        // widened to double first, giving 0.10000000149011612 where the double 0.1 gives
        // 0.10000000000000001.
        id object;
        JCSerializeOptionFlags options;
        // The exact text, byte for byte. With Unicode escaping, a character above U+FFFF needs a
        // surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose upper ten bits 0x3D give d83d and
        // lower ten bits 0x200 give de00. Pretty output puts a line break and indentation inside
        // empty collections too, hence "[\n  \n]".
        std::string json;
    } cases[] = {
        {"empty dictionary", NSDictionary::dictionary(), 0, "{}"},
        {"empty array", NSArray::array(), 0, "[]"},
        {"escapes", NSArr({NSStr("a\nb\tc\"d\\e\x01\x1F\b\f\r")}), 0, R"(["a\nb\tc\"d\\e\u0001\u001f\b\f\r"])"},
        {"slash as it is", NSArr({NSStr("a/b")}), 0, R"(["a/b"])"},
        {"escaped slash", NSArr({NSStr("a/b")}), JCSerializeOptionEscapeForwardSlashes, R"(["a\/b"])"},
        {"UTF-8 copied", NSArr({NSStr("caf\xC3\xA9 \xF0\x9F\x98\x80")}), 0, "[\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]"},
        {"UTF-8 runs with escapes between",
         NSArr({NSStr("\xCE\xB1\xCE\xB2\"\xE6\x88\x90/\n\xF0\x9F\x9B\xAB\xC3\xA5 x\\\xCE\xB3")}), 0,
         "[\"\xCE\xB1\xCE\xB2\\\"\xE6\x88\x90/\\n\xF0\x9F\x9B\xAB\xC3\xA5 x\\\\\xCE\xB3\"]"},
        {"escaped Unicode", NSArr({NSStr("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")}), JCSerializeOptionEscapeUnicode,
         R"(["\u00e9\u20ac\ud83d\ude00"])"},
        {"long plain text", NSArr({NSStr(std::string(100, 'x') + "\"" + std::string(40, 'y'))}), 0,
         "[\"" + std::string(100, 'x') + "\\\"" + std::string(40, 'y') + "\"]"},
        {"integers",
         NSArr({NSNum(0), NSNum(-5), NSNumber::numberWithLongLong(std::numeric_limits<long long>::min()),
                NSNumber::numberWithLongLong(std::numeric_limits<long long>::max()),
                NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()),
                NSNumber::numberWithChar('A'), NSNumber::numberWithUnsignedChar(200), NSNumber::numberWithShort(-300),
                NSNumber::numberWithUnsignedInt(4000000000u)}),
         0, "[0,-5,-9223372036854775808,9223372036854775807,18446744073709551615,65,200,-300,4000000000]"},
        {"doubles as %.17g",
         NSArr({NSNum(0.1), NSNum(1.5), NSNum(-0.0), NSNum(1e300), NSNumber::numberWithFloat(0.1f)}), 0,
         "[0.10000000000000001,1.5,-0,1.0000000000000001e+300,0.10000000149011612]"},
        {"booleans and null", NSArr({NSBool(true), NSBool(false), NSNull::null()}), 0, "[true,false,null]"},
        {"nested", dict({{NSStr("k"), NSArr({dict({{NSStr("x"), NSArr({})}})})}}), 0, R"({"k":[{"x":[]}]})"},
        {"pretty sorts keys", dict({{NSStr("b"), NSNum(1)}, {NSStr("a"), NSArr({NSNum(2), NSStr("c")})}}),
         JCSerializeOptionPretty, "{\n  \"a\": [\n    2,\n    \"c\"\n  ],\n  \"b\": 1\n}"},
        {"pretty empty array", NSArray::array(), JCSerializeOptionPretty, "[\n  \n]"},
        {"pretty empty dictionary inside", NSArr({NSDictionary::dictionary()}), JCSerializeOptionPretty,
         "[\n  {\n    \n  }\n]"},
    };
    // The row name is printed on a mismatch, since the texts alone may not tell which row failed.
    // An encoding error also appears here as text, because compact returns the message in place of
    // JSON.
    for (const auto& c : cases) EXPECT_EQ(compact(c.object, c.options), c.json) << c.name;
}

// Compares the serializer with snprintf's %.17g over many thousands of doubles. Some literals are
// rounded before they get here: 99999999999999999.0 becomes 1e17, and 9007199254740993.0, which is
// 2^53 + 1, becomes 9007199254740992.
TEST(JCSerializer, EveryDoubleIsWrittenAsPrintfWritesIt) {
    // Edges of the exact forms (1e-16, 1e17, 2^128), the ends of the double
    // range, ties at the 17th digit (2^-25 is 2.98023223876953125e-08),
    // numbers just below a power of ten, and a spread of random bit patterns
    // and decimal-looking values.
    std::vector<double> values = {1e-16,
                                  9.9999999999999998e-17,
                                  1e17,
                                  99999999999999999.0,
                                  0x1p128,
                                  0x1p127 * 1.5,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  0x1p-25,
                                  0x1p-26,
                                  1e-4,
                                  9.9999999999999991e-5,
                                  123456789012345678.0,
                                  0.5,
                                  -2.5,
                                  1e16,
                                  9007199254740993.0};
    // A fixed start value lets a failing number turn up again on the next run.
    uint64_t state = 17;
    auto next = [&] {
        // The arithmetic is unsigned, so overflow wraps modulo 2^64 and is well defined.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = next();
        double value;
        // Copying the bytes reinterprets the 64 bits as a double without breaking the aliasing
        // rules, as a pointer cast would.
        std::memcpy(&value, &bits, sizeof value);
        // Random bits can form a NaN or an infinity. The serializer refuses both, and a single one
        // would turn the output for the whole array into an error.
        if (std::isfinite(value)) values.push_back(value);
        // The cast to a signed type comes before the subtraction, so that the numerator can be
        // negative; it runs from -1000000000 to 999999999. The divisor is 10^0 to 10^23. For
        // example, a remainder of 1123456789 gives 123456789, and dividing by 10^5 gives
        // 1234.56789.
        values.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000000000) - 1000000000) /
                         std::pow(10.0, static_cast<double>(next() % 24)));
    }
    for (int p = -20; p <= 40; ++p) {
        values.push_back(std::pow(10.0, p));
        // The neighbour just below a power of ten can need another form than the power itself. At
        // p = 17, 1e17 prints as 1e+17, while the double below it, 99999999999999984, still has 17
        // digits and prints without an exponent.
        values.push_back(std::nextafter(std::pow(10.0, p), 0.0));
    }
    auto array = NSMutableArray::array();
    std::string expected = "[";
    for (double value : values) {
        // The longest %.17g text has 24 characters: a sign, 17 digits, a point and an exponent
        // such as e-308. With the comma and the terminator that makes 26, so 40 is enough.
        char text[40];
        std::snprintf(text, sizeof text, "%.17g,", value);
        expected += text;
        array->addObject(NSNum(value));
    }
    // Turns the comma after the last number into the closing bracket. This relies on the list not
    // being empty, which the literal values ensure.
    expected.back() = ']';
    const std::string written = compact(array);
    // Comparing everything in one array is the quick path, and it also exercises numbers written
    // one after another into the same output. The slower loop below runs just to find the culprit.
    if (written == expected) return;
    for (double value : values) {  // name the first value written otherwise
        char text[40];
        std::snprintf(text, sizeof text, "[%.17g]", value);
        // ASSERT stops at the first mismatch, and the hexfloat form shows the exact bits of the
        // value, which decimal text could hide.
        ASSERT_EQ(compact(NSArr({NSNum(value)})), text) << std::hexfloat << value;
    }
    // Reached when the long array differs although each number is right by itself, which points to
    // something that depends on position or on earlier output rather than on formatting a value.
    FAIL() << "the values differ together but not alone";
}

// The same string and number objects appear as array elements, as a dictionary key and as a value.
// JSON has no back references, so every occurrence must be spelled out, and an object met twice
// must not be mistaken for a cycle. The pretty form repeats them at two depths, so the indentation
// must follow the place and not the object.
TEST(JCSerializer, RepeatedObjectsAreWrittenAgainInFull) {
    auto shared = NSStr("a \"quoted\" value");
    auto number = NSNum(0.25);
    auto array = NSArr({shared, number, dict({{shared, number}}), shared, number, NSBool(true), NSBool(true),
                        NSNull::null(), NSNull::null()});
    const std::string expected =
        R"(["a \"quoted\" value",0.25,{"a \"quoted\" value":0.25},"a \"quoted\" value",0.25,true,true,null,null])";
    EXPECT_EQ(compact(array), expected);
    EXPECT_EQ(compact(array, JCSerializeOptionPretty),
              "[\n  \"a \\\"quoted\\\" value\",\n  0.25,\n  {\n    \"a \\\"quoted\\\" value\": 0.25\n  },\n  \"a "
              "\\\"quoted\\\" value\",\n  0.25,"
              "\n  true,\n  true,\n  null,\n  null\n]");
}

// Covers the free functions that wrap the serializer for dictionaries, arrays and strings, in
// their data and string forms, with and without options.
TEST(JCSerializer, CategoryOperationsGiveDataOrStringWithTheirForms) {
    auto dictionary = dict({{NSStr("a"), NSNum(1)}});
    auto array = NSArr({NSStr("x")});
    EXPECT_EQ(textOf(JSONData(*dictionary)), R"({"a":1})");
    EXPECT_EQ(textOf(JSONData(*array)), R"(["x"])");
    EXPECT_EQ(JSONString(*dictionary)->text(), R"({"a":1})");
    EXPECT_EQ(JSONString(*array)->text(), R"(["x"])");
    EXPECT_EQ(JSONStringWithOptions(*array, JCSerializeOptionPretty)->text(), "[\n  \"x\"\n]");
    EXPECT_EQ(textOf(JSONDataWithOptions(*dictionary, JCSerializeOptionPretty)), "{\n  \"a\": 1\n}");

    // For a string the last argument says whether the surrounding quotes are kept; the short forms
    // keep them. Dropping the quotes does not turn escaping off: with the slash option a/bc still
    // becomes a\/bc.
    auto abc = NSStr("a/bc");
    EXPECT_EQ(JSONString(*abc)->text(), "\"a/bc\"");
    EXPECT_EQ(textOf(JSONData(*abc)), "\"a/bc\"");
    EXPECT_EQ(JSONStringWithOptions(*abc, JCSerializeOptionEscapeForwardSlashes, false)->text(), "a\\/bc");
    EXPECT_EQ(textOf(JSONDataWithOptions(*abc, 0, false)), "a/bc");
    EXPECT_EQ(textOf(JSONDataWithOptions(*abc, 0, true)), "\"a/bc\"");
}

// Calls serializeObject directly, since the encode option is what selects the result type and
// restricts the top-level object. One error variable serves all the calls; neighbouring failures
// expect different messages, so a call that failed to set it would be caught by the stale text.
TEST(JCSerializer, TheEncodeOptionChecksTheTopLevelObjectAndTheResultType) {
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(JCSerializer::serializeObject(NSNum(1), 0, JCEncodeOptionAsData | JCEncodeOptionCollectionObj, nullptr,
                                               nullptr, nullptr, &error));
    EXPECT_EQ(error->localizedDescription()->text(),
              "Unable to serialize object class NSNumber, expected a NSArray or NSDictionary.");
    EXPECT_FALSE(JCSerializer::serializeObject(NSArray::array(), 0, JCEncodeOptionAsString | JCEncodeOptionStringObj,
                                               nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error->localizedDescription()->text(), "Unable to serialize object class NSArray, expected a NSString.");
    // A value that the serializer does not accept as a result type gives an error rather than
    // falling back to data or string.
    EXPECT_FALSE(JCSerializer::serializeObject(NSArray::array(), 0, 3, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error->localizedDescription()->text(), "Unknown encode as type.");
    // A null object is reported like an unsupported class, with (null) in place of the class name.
    EXPECT_FALSE(JCSerializer::serializeObject(id(), 0, JCEncodeOptionAsData, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error->localizedDescription()->text(), "Unable to serialize object class (null).");

    // Only a top-level string loses its quotes.
    auto array = JCSerializer::serializeObject(NSArr({NSStr("a")}), 0,
                                               JCEncodeOptionAsString | JCEncodeOptionStringObjTrimQuotes, nullptr,
                                               nullptr, nullptr, &error);
    EXPECT_EQ(as<NSString>(array)->text(), R"(["a"])");

    // Scalars may stand at the top level when no collection is demanded.
    auto number = JCSerializer::serializeObject(NSNum(7), 0, JCEncodeOptionAsString, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(as<NSString>(number)->text(), "7");
    // This check means something because the failures above left the variable set; it is null here
    // because a later successful call reset it.
    EXPECT_FALSE(error) << "a success clears the error out-parameter";
}

// ---------------------------------------------------------------------------
// Errors and unsupported classes

TEST(JCSerializer, ErrorsNameTheProblem) {
    // The key check is tried in compact and in pretty form because pretty output also sorts the
    // keys, so a key that is not a string must be refused on that path too.
    EXPECT_EQ(encodeError(*NSArr({dict({{NSNum(1), NSStr("v")}})})), "Key must be a string object.");
    EXPECT_EQ(encodeError(*NSArr({dict({{NSNum(1), NSStr("v")}})}), JCSerializeOptionPretty),
              "Key must be a string object.");
    EXPECT_EQ(encodeError(*NSArr({NSNum(std::nan(""))})),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
    EXPECT_EQ(encodeError(*NSArr({NSNum(HUGE_VAL)})),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
    EXPECT_EQ(encodeError(*NSArr({NSNum(1), NSDate::dateWithTimeIntervalSinceReferenceDate(0)})),
              "Unable to serialize object class NSDate.");
    // The byte FF cannot occur in UTF-8. The same bytes give a different message once Unicode
    // escaping is on, so the two expectations are not interchangeable.
    EXPECT_EQ(encodeError(*NSArr({NSStr(std::string("bad \xFF byte"))})),
              "An error occurred converting the contents of a NSString to UTF8.");
    EXPECT_EQ(encodeError(*NSArr({NSStr(std::string("bad \xFF byte"))}), JCSerializeOptionEscapeUnicode),
              "Error converting UTF8.");
    // Ill-formed bytes after well-formed multi-byte text, or a sequence cut short by the end.
    for (const char* bad : {"\xC3\xA9\xFF", "\xCE\xB1\xCE\xB2\xE6\x88", "caf\xC3\xA9\xED\xA0\x80 x", "\xF0\x9F\x98"}) {
        // In order, the inputs hold a stray FF after a valid character, a three-byte sequence with
        // two bytes, the surrogate U+D800 encoded as ED A0 80, which UTF-8 forbids, and a
        // four-byte sequence with three bytes.
        EXPECT_EQ(encodeError(*NSArr({NSStr(std::string(bad))})),
                  "An error occurred converting the contents of a NSString to UTF8.")
            << bad;
    }

    // Only the first error is reported, and no output comes with it.
    std::shared_ptr<NSError> error;
    // Both elements are unencodable; the message must be the one for the NaN, which comes first.
    auto array = NSArr({NSNum(std::nan("")), NSDate::date()});
    EXPECT_FALSE(JSONStringWithOptions(*array, 0, &error));
    EXPECT_EQ(error->localizedDescription()->text(),
              "Floating point values must be finite.  JSON does not support NaN or Infinity.");
}

// Follows an NSDate, which JSON cannot express, through the two ways of replacing it. The object
// that the block or the delegate returns is encoded in place of the original, and null means that
// it has no replacement.
TEST(JCSerializer, UnsupportedObjectsGoToTheBlockThenTheDelegate) {
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(86400);
    auto array = NSArr({date, NSNum(1)});
    int blockCalls = 0;
    JCUnsupportedClassBlock asSeconds = [&](const id& object) -> id {
        ++blockCalls;
        // The callback must receive the very object from the tree; the number beside it needs no
        // help and must not arrive here.
        EXPECT_EQ(object, id(date));
        return NSNum(static_cast<long long>(as<NSDate>(object)->timeIntervalSinceReferenceDate()));
    };
    EXPECT_EQ(textOf(JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(*array, 0, asSeconds)), "[86400,1]");
    EXPECT_EQ(
        JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(*dict({{NSStr("d"), date}}), 0, asSeconds)->text(),
        R"({"d":86400})");
    // One date in the array and one as a dictionary value make two calls.
    EXPECT_EQ(blockCalls, 2);

    // Counts its calls, so the test can tell whether the delegate was asked and not just what came
    // out.
    struct Formatter : NSObject {
        int calls = 0;
        id format(const id& object) {
            ++calls;
            return isKind<NSDate>(object) ? id(NSStr("a date")) : id();
        }
    };
    auto formatter = std::make_shared<Formatter>();
    const auto selector = JCSelector(&Formatter::format);
    EXPECT_EQ(textOf(JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(*array, 0, formatter, selector)),
              R"(["a date",1])");
    EXPECT_EQ(JSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(*array, 0, formatter, selector)->text(),
              R"(["a date",1])");
    EXPECT_EQ(formatter->calls, 2);

    // The block comes first; when it has no answer the delegate is asked.
    JCUnsupportedClassBlock nothing = [](const id&) -> id { return nullptr; };
    auto both = JCSerializer::serializeObject(array, 0, JCEncodeOptionAsString, nothing, formatter, selector, nullptr);
    EXPECT_EQ(as<NSString>(both)->text(), R"(["a date",1])");
    // Two calls came from the encodings above, and the third shows that a null answer from the
    // block passed the date on to the delegate.
    EXPECT_EQ(formatter->calls, 3);

    // With no delegate to fall back on, a null answer from the block ends in the ordinary message
    // for an unsupported class.
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(*array, 0, nothing, &error));
    EXPECT_EQ(error->localizedDescription()->text(), "Unable to serialize object class NSDate.");

    // A replacement must itself be encodable. The message names the class that was returned first
    // and the original class second; here both are NSDate.
    JCUnsupportedClassBlock stillADate = [](const id&) -> id { return NSDate::date(); };
    EXPECT_FALSE(JSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(*array, 0, stillADate, &error));
    EXPECT_EQ(error->localizedDescription()->text(),
              "Unable to serialize object class NSDate that was returned by the unsupported class formatter.  Original "
              "object class was "
              "NSDate.");
}

// The block starts a second encoding while the first is still under way, so the inner call must
// not disturb the output or state of the outer one; "before" and "after" would show damage. The
// inner JSON comes back as an ordinary string, so it is quoted and its own quotes are escaped.
TEST(JCSerializer, AFormatterMayEncodeToo) {
    auto inner = dict({{NSStr("x"), NSArr({NSNum(1), NSStr("two")})}});
    auto outer = NSArr({NSStr("before"), NSDate::date(), NSStr("after")});
    JCUnsupportedClassBlock asJSON = [&](const id&) -> id { return JSONString(*inner); };
    auto text = JSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(*outer, 0, asJSON);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), R"(["before","{\"x\":[1,\"two\"]}","after"])");
}

// A wrong pairing of delegate and selector raises an exception instead of filling the error
// out-parameter. The second case takes the selector from a class to which the delegate, a plain
// NSObject, does not belong.
TEST(JCSerializer, ADelegateNeedsAMatchingSelector) {
    auto array = NSArr({NSDate::date()});
    auto delegate = std::make_shared<NSObject>();
    EXPECT_RAISES_REASON(
        NSInvalidArgumentException, "The delegate argument is not NULL, but the selector argument is NULL.",
        (void)JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(*array, 0, delegate, nullptr));
    struct Formatter : NSObject {
        id format(const id&) { return NSStr("x"); }
    };
    EXPECT_RAISES_REASON(
        NSInvalidArgumentException,
        "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.",
        (void)JSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(*array, 0, delegate,
                                                                          JCSelector(&Formatter::format)));
}

// An array that contains itself ends in the same error as a tree that is too deep, so the nesting
// limit is what stops the recursion.
TEST(JCSerializer, ACycleOrTooDeepNestingIsAnError) {
    auto cycle = NSMutableArray::array();
    cycle->addObject(NSNum(1));
    cycle->addObject(cycle);
    EXPECT_EQ(encodeError(*cycle),
              "Unable to serialize an object nesting arrays and dictionaries deeper than 512 levels.");
    // The array holds a shared pointer to itself, so its reference count would never reach zero
    // and it would leak.
    cycle->removeAllObjects();  // break the reference cycle

    // The empty array is already one level, so the loop starts at 1 and stops with exactly the
    // permitted depth. That tree must still encode; wrapping it once more must fail.
    id deepest = NSArray::array();
    for (std::size_t i = 1; i < JCMaximumNestingDepth; ++i) deepest = NSArr({deepest});
    EXPECT_EQ(compact(deepest), std::string(JCMaximumNestingDepth, '[') + std::string(JCMaximumNestingDepth, ']'));
    EXPECT_EQ(encodeError(*NSArr({deepest})),
              "Unable to serialize an object nesting arrays and dictionaries deeper than 512 levels.");
}

// ---------------------------------------------------------------------------
// Round trips

TEST(JSONCodec, EveryKindOfValueSurvivesARoundTrip) {
    // Gathers values that are easily damaged on the way: control characters, multi-byte text, a
    // 5000-character string, the limits of the 64-bit integers, the smallest and largest doubles,
    // negative zero and empty collections.
    auto original = dict({
        {NSStr("Result"), dict({{NSStr("Code"), NSNum(0)}, {NSStr("Description"), NSStr("OK")}})},
        {NSStr("strings"), NSArr({NSStr(""), NSStr("plain"), NSStr("esc \"\\/\b\f\n\r\t\x01"),
                                  NSStr("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), NSStr(std::string(5000, 'z'))})},
        {NSStr("integers"),
         NSArr({NSNum(0), NSNum(-1), NSNumber::numberWithLongLong(std::numeric_limits<long long>::min()),
                NSNumber::numberWithLongLong(std::numeric_limits<long long>::max()),
                NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max())})},
        {NSStr("doubles"),
         NSArr({NSNum(0.1), NSNum(-2.5e-300), NSNum(1.7976931348623157e308), NSNum(5e-324), NSNum(-0.0)})},
        {NSStr("literals"), NSArr({NSBool(true), NSBool(false), NSNull::null()})},
        {NSStr("nested"), NSArr({NSArray::array(), NSDictionary::dictionary(),
                                 NSArr({dict({{NSStr("\xC3\xA9"), NSArr({NSNum(1)})}})})})},
    });
    for (JCSerializeOptionFlags options :
         {JCSerializeOptionNone, JCSerializeOptionPretty, JCSerializeOptionEscapeUnicode,
          JCSerializeOptionEscapeForwardSlashes,
          JCSerializeOptionPretty | JCSerializeOptionEscapeUnicode | JCSerializeOptionEscapeForwardSlashes}) {
        std::shared_ptr<NSError> error;
        auto data = JSONDataWithOptions(*original, options, &error);
        ASSERT_TRUE(data) << error->localizedDescription()->text();
        auto decoded = as<NSDictionary>(objectFromJSONDataWithParseOptions(*data, 0, &error));
        ASSERT_TRUE(decoded) << options << ": " << error->localizedDescription()->text();
        EXPECT_TRUE(decoded->isEqual(original)) << options << "\n" << textOf(data);
        // Decoded trees encode to the same text again.
        auto again = JSONDataWithOptions(*decoded, options | JCSerializeOptionPretty);
        // Pretty is added on both sides because it sorts the keys. Without it, two equal
        // dictionaries could list their keys in different orders and the texts would differ for no
        // good reason.
        EXPECT_EQ(textOf(again), textOf(JSONDataWithOptions(*original, options | JCSerializeOptionPretty))) << options;
    }
    // Kinds survive too, not only values.
    auto decoded = as<NSDictionary>(objectFromJSONData(*JSONData(*original)));
    auto integers = as<NSArray>(decoded->objectForKey("integers"));
    // Element 4 is the largest unsigned 64-bit integer, which no signed type of that size can
    // hold; "Q" is the Objective-C type code for unsigned long long.
    EXPECT_STREQ(as<NSNumber>(integers->objectAtIndex(4))->objCType(), "Q");
    auto doubles = as<NSArray>(decoded->objectForKey("doubles"));
    // Negative zero compares equal to zero, so an equality check cannot show that the sign was
    // lost.
    EXPECT_TRUE(std::signbit(as<NSNumber>(doubles->objectAtIndex(4))->doubleValue()));
    EXPECT_EQ(as<NSNumber>(doubles->objectAtIndex(3))->doubleValue(), 5e-324);
}

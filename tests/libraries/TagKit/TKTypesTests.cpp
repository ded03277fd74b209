/*
 * Pins down how TKTypes converts between plain objects, numbers, texts and runtime values, and
 * what it gives back when it cannot. A failed conversion mostly returns one of the shared default
 * objects and logs an error, so the tests compare pointers to tell a default from a real result
 * that merely equals it. The log is recorded by the fixture and checked next to the results,
 * because the wording and the absence of lines are part of the expected behaviour. Lines pile up
 * until they are taken, so a step that logs must be followed by takeLines() before the next check
 * of the log.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKTypes.h"

using namespace tagkit_tests;

namespace {

using Type = tkp::TKPValue;

class TKTypesTest : public ::testing::Test {
protected:
    // Returns the lines logged since the last call and empties the recorder, which is why some
    // tests call it just to discard lines.
    std::vector<std::string> takeLines() { return log_.takeLines(); }
    TKLogCapture log_;
};

TEST_F(TKTypesTest, DefaultsAreDistinctObjects) {
    EXPECT_EQ(TKTypes::defaultObject(), nullptr);
    // Comparing shared pointers compares identity. The three zeros are equal in value, as the
    // checks below show, but must be separate objects so that a caller can recognize which default
    // it was given.
    EXPECT_NE(TKTypes::defaultInt64(), TKTypes::defaultDouble());
    EXPECT_NE(TKTypes::defaultDouble(), TKTypes::defaultNumber());
    EXPECT_NE(TKTypes::defaultInt64(), TKTypes::defaultNumber());
    EXPECT_EQ(TKTypes::defaultInt64()->compare(*TKTypes::defaultNumber()), 0);
    EXPECT_TRUE(TKTypes::defaultInt64()->isEqualToNumber(NSNumber::numberWithInt(0).get()));
    EXPECT_EQ(TKTypes::defaultNumber()->stringValue()->text(), "0");
    // Each call makes a new object; a shared cached zero would defeat the identity checks.
    EXPECT_NE(TKDistinctZero::distinctZero(), TKDistinctZero::distinctZero());
    // A text that came out as the default can thus be told from an ordinary one by its pointer.
    EXPECT_NE(TKTypes::defaultString(), NSString::string());
    EXPECT_EQ(TKTypes::defaultValue()->string(), TKTypes::defaultString());
    EXPECT_EQ(TKTypes::defaultValue()->type(), Type::String);
    EXPECT_NE(TKTypes::defaultBoolean(), TKBoolean::no());
    EXPECT_FALSE(TKTypes::defaultBoolean()->boolValue());
    EXPECT_EQ(TKTypes::defaultList()->count(), 0u);
    EXPECT_EQ(TKTypes::defaultMap()->count(), 0u);
}

// The whole text must be a number; leading white space is skipped, trailing is not.
TEST_F(TKTypesTest, NumberWithString) {
    // "floating" tells which of the two kind checks must accept the number. The printed text
    // cannot show it: "1e3" prints as "1000" but is a floating number.
    struct Case {
        const char* text;
        const char* expected;  // nullptr: nil
        bool floating;
    };
    // Integers out of range are held at the limits of the signed 64-bit range; they neither fail
    // nor turn into floating numbers. Hexadecimal is refused as a whole instead of being read as 0
    // up to the "x".
    const Case cases[] = {
        {" 42", "42", false},
        {"42 ", nullptr, false},
        {"", nullptr, false},
        {"0x10", nullptr, false},
        {"1e3", "1000", true},
        {"2.7", "2.7", true},
        {"-2.7", "-2.7", true},
        {"+5", "5", false},
        {"99999999999999999999", "9223372036854775807", false},
        {"-99999999999999999999", "-9223372036854775808", false},
        {"abc", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto number = TKTypes::numberWithString(text(c.text));
        if (!c.expected) {
            EXPECT_EQ(number, nullptr);
            continue;
        }
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->stringValue()->text(), c.expected);
        EXPECT_EQ(TKTypes::isDoubleableNumber(number), c.floating);
        EXPECT_EQ(TKTypes::isInt64ableNumber(number), !c.floating);
    }
    // Bad text is reported by the null result alone. The error line comes from objectToNumber,
    // which is tested below.
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(TKTypesTest, CoercionsOfPlainObjects) {
    // objectToString.
    EXPECT_EQ(TKTypes::objectToString(nullptr), TKTypes::defaultString());
    const auto list = NSArray::arrayWithObjects(
        {NSNumber::numberWithInt(1), text("a"), NSArray::arrayWithObjects({TKBoolean::booleanWithBool(true)})});
    // Containers are written recursively, so the inner list keeps its own brackets and the boolean
    // is written as a word.
    EXPECT_EQ(TKTypes::objectToString(list)->text(), "[1, a, [true]]");
    EXPECT_EQ(TKTypes::objectToString(NSDictionary::dictionary())->text(), "{}");
    EXPECT_EQ(TKTypes::objectToString(NSDictionary::dictionaryWithPairs({{text("k"), NSNumber::numberWithDouble(2.5)}}))
                  ->text(),
              "{k=2.5}");
    // The float must be printed with its own precision; widened to double it would read
    // 0.10000000149011612.
    EXPECT_EQ(TKTypes::objectToString(NSNumber::numberWithFloat(0.1f))->text(), "0.1");
    EXPECT_TRUE(takeLines().empty());

    // objectToNumber.
    const auto five = NSNumber::numberWithInt(5);
    // A number is passed through as the same object, whereas objectToInt64 below makes a new one
    // even from an integer.
    EXPECT_EQ(TKTypes::objectToNumber(five), five);
    EXPECT_EQ(TKTypes::objectToNumber(text(" 42"))->longLongValue(), 42);
    for (const char* bad : {"42 ", "", "0x10"}) {
        EXPECT_EQ(TKTypes::objectToNumber(text(bad)), TKTypes::defaultNumber()) << bad;
        EXPECT_EQ(takeLines(),
                  std::vector<std::string>{"error|Failed to convert " + std::string(bad) + " to a number."});
    }
    EXPECT_EQ(TKTypes::objectToNumber(text("1e3"))->doubleValue(), 1000.0);
    // A boolean object is not taken for 0 or 1; it gives the default number.
    EXPECT_EQ(TKTypes::objectToNumber(TKBoolean::yes()), TKTypes::defaultNumber());
    takeLines();

    // objectToInt64.
    EXPECT_EQ(TKTypes::objectToInt64(text("2.7"))->longLongValue(), 2);
    // The fraction is cut off towards zero: -2.7 becomes -2, where rounding down would give -3.
    EXPECT_EQ(TKTypes::objectToInt64(text("-2.7"))->longLongValue(), -2);
    EXPECT_EQ(TKTypes::objectToInt64(NSNumber::numberWithDouble(2.7))->longLongValue(), 2);
    EXPECT_EQ(TKTypes::objectToInt64(text("abc")), TKTypes::defaultInt64());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Failed to convert abc to a number."});
    const auto int64 = TKTypes::objectToInt64(five);
    EXPECT_NE(int64, five);
    EXPECT_EQ(int64->longLongValue(), 5);
    // Unsigned numbers are integral; above the signed range they saturate.
    EXPECT_EQ(TKTypes::objectToInt64(NSNumber::numberWithUnsignedLongLong(ULLONG_MAX))->longLongValue(), LLONG_MAX);
    // Converting a double this large to an integer is undefined in C++, so the range has to be
    // checked before the cast.
    EXPECT_EQ(TKTypes::objectToInt64(NSNumber::numberWithDouble(1e300))->longLongValue(), LLONG_MAX);

    // objectToDouble.
    const auto asDouble = TKTypes::objectToDouble(five);
    EXPECT_TRUE(TKTypes::isDoubleableNumber(asDouble));
    EXPECT_EQ(asDouble->doubleValue(), 5.0);
    EXPECT_EQ(TKTypes::objectToDouble(text("x")), TKTypes::defaultDouble());
    takeLines();

    // objectToBoolean.
    EXPECT_TRUE(TKTypes::objectToBoolean(text("TRUE"))->boolValue());
    EXPECT_EQ(TKTypes::objectToBoolean(TKBoolean::yes()), TKBoolean::yes());
    EXPECT_EQ(TKTypes::objectToBoolean(text("yes")), TKTypes::defaultBoolean());
    // Only boolean objects and the words true and false in any case are accepted. The number 1 is
    // refused and logged just like the text "yes".
    EXPECT_EQ(TKTypes::objectToBoolean(NSNumber::numberWithInt(1)), TKTypes::defaultBoolean());
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"error|Failed to parse an invalid boolean: yes",
                                                     "error|Failed to parse an invalid boolean: 1"}));

    // The getters do not convert: the text "5" gives 0 and an error line, although objectToInt64
    // would read it as 5.
    EXPECT_EQ(TKTypes::getInt64(text("5")), 0);
    EXPECT_EQ(TKTypes::getDouble(nullptr), 0.0);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"error|getInt64 did not receive NSNumber",
                                                     "error|getDouble did not receive NSNumber"}));
}

TEST_F(TKTypesTest, ObjectToValue) {
    const auto doubleValue = TKTypes::objectToValue(NSNumber::numberWithDouble(2.5));
    // A floating number has no runtime type of its own here and travels as text, while integral
    // numbers become Integer values.
    EXPECT_EQ(doubleValue->type(), Type::String);
    EXPECT_EQ(doubleValue->string()->text(), "2.5");
    const auto seven = TKTypes::objectToValue(NSNumber::numberWithInt(7));
    EXPECT_EQ(seven->type(), Type::Integer);
    EXPECT_EQ(seven->integer(), 7);
    // The default zero is a special number object, and it must still be recognized as an integer.
    const auto zero = TKTypes::objectToValue(TKTypes::defaultInt64());
    EXPECT_EQ(zero->type(), Type::Integer);
    EXPECT_EQ(zero->integer(), 0);
    // The "_rv" macro's unsigned 32-bit number is an integer value.
    EXPECT_EQ(TKTypes::objectToValue(NSNumber::numberWithUnsignedInt(65606237))->integer(), 65606237);
    EXPECT_EQ(TKTypes::objectToValue(TKBoolean::yes())->type(), Type::Boolean);
    const auto given = text("s");
    // The text is wrapped, not copied: the value holds the very object that was given.
    EXPECT_EQ(TKTypes::objectToValue(given)->string(), given);
    const auto runtime = integerValue(3);
    // A runtime value disguised as an object comes out as the same value, without being wrapped a
    // second time.
    EXPECT_EQ(TKTypes::objectToValue(TKTypes::valueAsObject(runtime)), runtime);
    EXPECT_TRUE(takeLines().empty());

    // One element that cannot be converted spoils the whole list. The result is the default value,
    // not a list with just "a", and a single line names the class at fault.
    EXPECT_EQ(TKTypes::objectToValue(NSArray::arrayWithObjects({text("a"), NSDate::date()})), TKTypes::defaultValue());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Converting to Value from unknown object type: NSDate"});
    EXPECT_EQ(TKTypes::objectToValue(nullptr), TKTypes::defaultValue());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Converting to Value from unknown object type: nil"});

    // References propagate to the container; without them the flag stays unset.
    const auto reference = TKTypes::macroReferenceToValue(text("m"), {tkp::TKPValue::EscapeUri});
    const auto withReference = TKTypes::objectToValue(NSArray::arrayWithObjects({TKTypes::valueAsObject(reference)}));
    EXPECT_TRUE(withReference->hasContainsReferences());
    EXPECT_TRUE(withReference->containsReferences());
    // Checks that the flag was never set, which is different from being set to false.
    EXPECT_FALSE(TKTypes::objectToValue(NSArray::arrayWithObjects({text("a")}))->hasContainsReferences());
    EXPECT_EQ(reference->escapings(), std::vector<TKPValue::Escaping>{tkp::TKPValue::EscapeUri});
    EXPECT_TRUE(TKTypes::templateToValue({stringValue("a"), reference})->containsReferences());
    EXPECT_EQ(TKTypes::functionIdToValue(text("_f"))->functionId()->text(), "_f");
}

TEST_F(TKTypesTest, ValueToObjectAndStrings) {
    const auto templ = TKTypes::templateToValue({stringValue("a"), integerValue(5), stringValue("b")});
    EXPECT_EQ(TKTypes::valueToString(templ)->text(), "a5b");
    const auto withMacro = TKTypes::templateToValue({stringValue("a"), TKTypes::macroReferenceToValue(text("m"))});
    // The macro reference cannot become an object, so the whole template fails; the "a" before it
    // is not returned alone.
    EXPECT_EQ(TKTypes::valueToString(withMacro), TKTypes::defaultString());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Trying to convert a macro reference to object"});
    // A template holding the default value converts to nil too.
    EXPECT_EQ(TKTypes::valueToObject(TKTypes::templateToValue({TKTypes::defaultValue()})), nullptr);

    // Two keys but one value: the map cannot be paired up and is refused as a whole, with "a" not
    // converted either.
    const auto uneven = TKPValue::Builder(Type::Map)
                            .addMapKey(stringValue("a"))
                            .addMapKey(stringValue("b"))
                            .addMapValue(integerValue(1))
                            .build();
    EXPECT_EQ(TKTypes::valueToObject(uneven), nullptr);
    EXPECT_EQ(TKTypes::valueToString(uneven), TKTypes::defaultString());
    const auto lines = takeLines();
    // The map was converted twice, by valueToObject and by valueToString, and each attempt logs
    // one line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error|Converting an invalid value to object: type: Map", 0), 0u) << lines[0];

    EXPECT_EQ(TKTypes::valueToBoolean(integerValue(1)), TKTypes::defaultBoolean());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Failed to parse an invalid boolean: 1"});
    EXPECT_FALSE(TKTypes::valueToBoolean(stringValue("False"))->boolValue());
    EXPECT_TRUE(takeLines().empty());

    const auto map =
        TKPValue::Builder(Type::Map)
            .addMapEntry(stringValue("k"), TKPValue::Builder(Type::List).addListItem(integerValue(1)).build())
            .build();
    EXPECT_EQ(TKTypes::valueToString(map)->text(), "{k=[1]}");
    // A null value gives null without a log line: the two lines expected below belong to the
    // function id and the tag reference.
    EXPECT_EQ(TKTypes::valueToObject(nullptr), nullptr);
    EXPECT_EQ(TKTypes::valueToObject(TKTypes::functionIdToValue(text("f"))), nullptr);
    EXPECT_EQ(TKTypes::valueToObject(TKPValue::Builder(Type::TagReference).build()), nullptr);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"error|Trying to convert a function ID to object",
                                                     "error|Failed to convert a value of type: 9"}));
    // A value whose type was out of range reads as a String without text.
    EXPECT_EQ(TKTypes::valueToString(TKPValue::Builder().build())->text(), "");
    EXPECT_EQ(TKTypes::valueToInt64(stringValue("12"))->longLongValue(), 12);
    EXPECT_EQ(TKTypes::valueToDouble(integerValue(2))->doubleValue(), 2.0);
    EXPECT_EQ(TKTypes::valueToNumber(stringValue("x")), TKTypes::defaultNumber());
    takeLines();
}

}  // namespace

/*
 * Tests the macro that calls a custom evaluator, the records that pair an object with a static
 * flag, and the escaping of string values. The custom call takes its parameters as values, passes
 * them to the evaluator as a name and a dictionary, and turns the answer back into a value. Bad
 * parameters and a raising evaluator end in a warning and the default value, not in an exception.
 * Escaping likewise logs an error and returns its input when it cannot be applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKTypes.h"
#include "TagKit/TKValueEscapeUtil.h"

using namespace tagkit_tests;

namespace {

using Type = tkp::TKPValue;

// An evaluator whose answer or failure the test sets between calls. It keeps the arguments of the
// latest call, which replace those before.
class RecordingEvaluator : public TKCustomEvaluator {
public:
    id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) override {
        // The call is counted and its arguments are kept before the raise, so a failing call is
        // recorded too.
        ++calls;
        lastName = name->text();
        lastParameters = parameters;
        if (raise) NSException::raise("Broken", "evaluator failed");
        return answer;
    }
    int calls = 0;
    std::string lastName;
    std::shared_ptr<NSDictionary> lastParameters;
    id answer = NSString::stringWithText("result");
    bool raise = false;
};

class TKFunctionCallTest : public ::testing::Test {
protected:
    std::vector<std::string> takeLines() { return log_.takeLines(); }
    TKLogCapture log_;
};

TEST_F(TKFunctionCallTest, CustomCallReachesTheEvaluator) {
    auto evaluator = std::make_shared<RecordingEvaluator>();
    TKCustomFunctionCall call(evaluator);
    EXPECT_EQ(call.instanceFunctionId()->text(), "_func");
    EXPECT_FALSE(call.isCacheable());
    // Keys beyond the required one do no harm. The second check fails because the macro name is
    // missing, while additional_params is optional.
    EXPECT_TRUE(call.hasRequiredKeys({"function_call_macro_name", "extra"}));
    EXPECT_FALSE(call.hasRequiredKeys({"additional_params"}));

    // Without additional parameters: the name and an empty map.
    auto result = call.evaluate({{"function_call_macro_name", stringValue("m")}});
    EXPECT_EQ(evaluator->lastName, "m");
    // The evaluator gets an empty dictionary, not null, when no parameters are given.
    EXPECT_EQ(evaluator->lastParameters->count(), 0u);
    EXPECT_EQ(result->string()->text(), "result");

    // A number key reaches the evaluator as its decimal text.
    const auto params = TKPValue::Builder(Type::Map)
                            .addMapEntry(TKPValue::Builder(Type::Integer).setInteger(7).build(), stringValue("v"))
                            .build();
    call.evaluate({{"function_call_macro_name", stringValue("m")}, {"additional_params", params}});
    EXPECT_TRUE(evaluator->lastParameters->objectForKey("7")->isEqual(text("v")));
    EXPECT_TRUE(takeLines().empty());

    // A list instead of a map: a warning, the default value, no call.
    const int calls = evaluator->calls;
    // The count is noted first, so that an unchanged count proves the evaluator was skipped.
    const auto list = TKPValue::Builder(Type::List).addListItem(stringValue("x")).build();
    // This compares pointers, so the call must return the shared default value itself and not an
    // equal one.
    EXPECT_EQ(call.evaluate({{"function_call_macro_name", stringValue("m")}, {"additional_params", list}}),
              TKTypes::defaultValue());
    EXPECT_EQ(evaluator->calls, calls);
    EXPECT_EQ(takeLines(),
              std::vector<std::string>{"warning|FunctionCallMacro: expected additional_params to be a map."});

    // An evaluator that raises, or answers what cannot be converted: a warning and the default value.
    evaluator->raise = true;
    EXPECT_EQ(call.evaluate({{"function_call_macro_name", stringValue("m")}}), TKTypes::defaultValue());
    auto lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    // Just the start of the line is compared. What follows about the exception is left open.
    EXPECT_EQ(lines[0].rfind("warning|Custom macro/tag m threw exception ", 0), 0u) << lines[0];
    // The flag must be reset, or the next call would raise again and not reach its answer.
    evaluator->raise = false;
    evaluator->answer = NSNumber::numberWithInt(4);
    // The NSNumber comes back as an Integer value, just as the string answer came back as a
    // String.
    EXPECT_EQ(call.evaluate({{"function_call_macro_name", stringValue("m")}})->integer(), 4);
}

TEST_F(TKFunctionCallTest, StaticRecordsKeepTheirObjects) {
    const auto value = stringValue("v");
    const auto record = TKPValueAndStatic::valueWithValue(value, true);
    EXPECT_EQ(record->value(), value);
    // object() exposes the same instance as value(), not a copy.
    EXPECT_EQ(record->object().get(), value.get());
    EXPECT_TRUE(record->isStatic());
    // The first argument is the wrapped boolean and the second the static flag. They differ here
    // so that a swap would show.
    const auto boolean = TKBooleanAndStatic::booleanWithBool(true, false);
    EXPECT_TRUE(boolean->boolean()->boolValue());
    EXPECT_FALSE(boolean->isStatic());
}

TEST_F(TKFunctionCallTest, Escapings) {
    const auto record = TKPValueAndStatic::valueWithValue(stringValue("a b"), true);
    // With nothing to apply, the record itself is returned.
    EXPECT_EQ(TKValueEscapeUtil::applyEscapings({}, record), record);
    const auto twice = TKValueEscapeUtil::applyEscapings({Type::EscapeUri, Type::EscapeUri}, record);
    // Escapings build on each other: "a b" becomes "a%20b", and the second pass encodes the
    // percent sign as %25, giving "a%2520b".
    EXPECT_EQ(twice->value()->string()->text(), "a%2520b");
    EXPECT_TRUE(twice->isStatic());
    EXPECT_FALSE(twice->value()->hasContainsReferences());
    EXPECT_TRUE(twice->value()->escapings().empty());
    EXPECT_TRUE(takeLines().empty());

    // An escaping that is not supported leaves the text as it was, so the caller gets the
    // unescaped record along with the error line.
    EXPECT_EQ(TKValueEscapeUtil::applyEscaping(Type::EscapeHtml, record), record);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Unsupported Value Escaping: 1"});
    const auto integer =
        TKPValueAndStatic::valueWithValue(TKPValue::Builder(Type::Integer).setInteger(1).build(), false);
    const auto noString = TKPValueAndStatic::valueWithValue(TKPValue::Builder(Type::String).build(), false);
    // This value has text but no type. It is refused as well, so text alone does not make a value
    // a string.
    const auto noType = TKPValueAndStatic::valueWithValue(TKPValue::Builder().setString(text("x")).build(), false);
    for (const auto& bad : {integer, noString, noType}) {
        EXPECT_EQ(TKValueEscapeUtil::applyEscaping(Type::EscapeUri, bad), bad);
        EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Escaping can only be applied to strings."});
    }
}

TEST(TKValueEscaping, UrlEncodeAndDecode) {
    // Slash, question mark and equals sign are encoded too, so the result fits inside a single
    // query parameter. The accented letter is encoded as its two UTF-8 bytes.
    EXPECT_EQ(TKValueEscapeUtil::urlEncode(text("a b/c?d=\xC3\xA9"))->text(), "a%20b%2Fc%3Fd%3D%C3%A9");
    EXPECT_EQ(TKValueEscapeUtil::urlEncode(text("-._~"))->text(), "-._~");
    EXPECT_EQ(TKValueEscapeUtil::urlEncode(text("!*"))->text(), "%21%2A");
    struct Case {
        const char* in;
        const char* out;  // nullptr: nil
    };
    // A plus sign stays a plus and does not become a space, and hex digits may be in either case.
    // A cut-off or non-hex escape gives nil, as does %FF, a byte that never occurs in UTF-8. Empty
    // text decodes to empty text, not to nil.
    const Case cases[] = {
        {"a%20b", "a b"}, {"a+b", "a+b"},  {"%c3%A9", "\xC3\xA9"}, {"100%", nullptr},
        {"%ZZ", nullptr}, {"%2", nullptr}, {"%FF", nullptr},       {"", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = TKValueEscapeUtil::urlDecode(text(c.in));
        if (!c.out) {
            EXPECT_EQ(decoded, nullptr) << c.in;
        } else {
            ASSERT_NE(decoded, nullptr) << c.in;
            EXPECT_EQ(decoded->text(), c.out);
        }
    }
}

}  // namespace

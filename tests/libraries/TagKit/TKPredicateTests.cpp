// The nine comparisons, the default-value rule that makes any of them false,
// and container patterns that cannot stall the runtime.
#include <gtest/gtest.h>

#include <chrono>

#include "TKLineRecorder.h"
#include "TKRuleValues.h"
#include "TagKit/TKPredicates.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::predicate_tests {

struct PredicateCase {
    std::string id;
    TKPValueRef arg0, arg1;
    bool expected;
    TKParameters extra = {};
};

std::shared_ptr<TKFunctionCallImplementation> predicateFor(const std::string& id) {
    for (std::shared_ptr<TKFunctionCallImplementation> p : std::vector<std::shared_ptr<TKFunctionCallImplementation>>{
             std::make_shared<TKContains>(), std::make_shared<TKEndsWith>(), std::make_shared<TKEquals>(),
             std::make_shared<TKRegex>(), std::make_shared<TKStartsWith>(), std::make_shared<TKGreaterEquals>(),
             std::make_shared<TKGreaterThan>(), std::make_shared<TKLessEquals>(), std::make_shared<TKLessThan>()}) {
        if (p->instanceFunctionId()->text() == id) return p;
    }
    return nullptr;
}

bool run(const std::string& id, TKParameters parameters) {
    const auto predicate = predicateFor(id);
    EXPECT_TRUE(predicate) << id;
    const auto result = predicate->evaluate(parameters);
    EXPECT_EQ(result->type(), tkp::TKPValue::Boolean);
    return result->boolean();
}

TEST(TKPredicateTest, ComparisonsOfTextsAndNumbers) {
    const auto ignoreCase = TKParameters{{"ignore_case", boolean(true)}};
    const std::vector<PredicateCase> cases = {
        // An empty operand: true for all but "_eq", which needs an empty subject too.
        {"_cn", str("x"), str(""), true},
        {"_ew", str("x"), str(""), true},
        {"_sw", str("x"), str(""), true},
        {"_re", str("x"), str(""), true},
        {"_eq", str("x"), str(""), false},
        {"_eq", str(""), str(""), true},
        // Literal and case-sensitive.
        {"_cn", str("Flight"), str("flight"), false},
        {"_cn", str("my flight"), str("flight"), true},
        {"_cn", str("a.c"), str("."), true},
        {"_sw", str("Flight 12"), str("Flight"), true},
        {"_sw", str("Flight 12"), str("12"), false},
        {"_ew", str("Flight 12"), str("12"), true},
        {"_ew", str("Flight 12"), str("Flight"), false},
        {"_eq", str("abc"), str("abc"), true},
        {"_eq", str("abc"), str("ABC"), false},
        // Other types are compared through their text form.
        {"_eq", integer(12), str("12"), true},
        {"_eq", boolean(true), str("true"), true},
        // Patterns: not anchored unless they say so; a broken pattern is false.
        {"_re", str("xab"), str("^ab"), false},
        {"_re", str("xab"), str("ab"), true},
        {"_re", str("AB"), str("ab"), false},
        {"_re", str("AB"), str("ab"), true, ignoreCase},
        {"_re", str("ab"), str("("), false},
        {"_re", str("é1"), str("^\\w\\d$"), true},
        // Numbers compare by value, also given as texts.
        {"_gt", str("10"), str("9"), true},
        {"_gt", integer(9), str("9.0"), false},
        {"_ge", integer(9), str("9.0"), true},
        {"_le", str("2.5"), integer(3), true},
        {"_lt", integer(3), str("2.5"), false},
        {"_lt", str("-1"), integer(0), true},
        // A text that is no number is false both ways.
        {"_lt", str("ten"), integer(20), false},
        {"_ge", str("ten"), integer(20), false},
        {"_gt", integer(20), str("ten"), false},
    };
    for (const auto& c : cases) {
        TKParameters parameters = c.extra;
        parameters["arg0"] = c.arg0;
        parameters["arg1"] = c.arg1;
        EXPECT_EQ(run(c.id, parameters), c.expected) << c.id << "(" << show(c.arg0) << ", " << show(c.arg1) << ")";
    }
}

TEST(TKPredicateTest, DefaultsAndMissingArgumentsAreFalseWithoutALogLine) {
    TKLogCapture log;
    for (const std::string id : {"_cn", "_ew", "_eq", "_re", "_sw", "_ge", "_gt", "_le", "_lt"}) {
        const auto predicate = predicateFor(id);
        EXPECT_EQ(predicate->requiredKeys(), (std::set<std::string>{"arg0", "arg1"}));
        EXPECT_TRUE(predicate->isCacheable());
        // True without the default...
        TKParameters parameters{{"arg0", str("1")}, {"arg1", str("1")}};
        const bool holdsOnEqual = id != "_gt" && id != "_lt";
        EXPECT_EQ(run(id, parameters), holdsOnEqual) << id;
        // ...false with the default value under a key it does not even read,
        parameters["unread"] = TKTypes::defaultValue();
        EXPECT_FALSE(run(id, parameters)) << id;
        // or as an argument, or with an argument missing.
        EXPECT_FALSE(run(id, {{"arg0", TKTypes::defaultValue()}, {"arg1", str("")}})) << id;
        EXPECT_FALSE(run(id, {{"arg0", str("1")}})) << id;
    }
    EXPECT_TRUE(log.takeLines().empty());
}

TEST(TKPredicateTest, RunawayPatternCountsAsNoMatch) {
    // Catastrophic backtracking: without a limit this takes far longer than
    // any test allows; with the container limit it ends as no match.
    const std::string subject(40, 'a');
    EXPECT_FALSE(run("_re", {{"arg0", str(subject + "!")}, {"arg1", str("^(a+)+$")}}));
    // The same pattern on text it matches quickly still matches.
    EXPECT_TRUE(run("_re", {{"arg0", str(subject)}, {"arg1", str("^(a+)+$")}}));
    EXPECT_EQ(TKContainerPattern::compile("a", false)->matchStepLimit(), TKContainerPattern::kMatchStepLimit);
}

}  // namespace tkv::predicate_tests

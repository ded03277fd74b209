/*
 * Evaluates the comparison predicates of a container, each of which takes two arguments and yields
 * a boolean value. The common evaluate() screens out default and missing arguments, then the
 * string or number layer converts both sides, and the concrete class makes the final decision. An
 * argument that cannot be used makes the predicate false and raises no error. Two macros generate
 * the constructors and function ids, one for each family.
 */
#include "TagKit/TKPredicates.h"

#include "TagKit/TKTypes.h"

std::shared_ptr<NSRegularExpression> TKContainerPattern::compile(const std::string& pattern, bool ignoreCase) {
    return NSRegularExpression::regularExpressionWithPattern(
        pattern,
        ignoreCase ? NSRegularExpressionOptions{NSRegularExpressionCaseInsensitive} : NSRegularExpressionOptions{0},
        kMatchStepLimit, nullptr);
}

const std::string& TKPredicate::arg0Key() {
    static const std::string key = "arg0";
    return key;
}
const std::string& TKPredicate::arg1Key() {
    static const std::string key = "arg1";
    return key;
}

TKPredicate::TKPredicate(const std::string& functionId)
    : TKFunctionCallImplementation(functionId, {arg0Key(), arg1Key()}) {}

TKPValueRef TKPredicate::evaluate(const TKParameters& parameters) {
    bool result = false;
    bool sawDefault = false;
    // Every parameter is checked, not just the two operands, so a default value in an extra one
    // such as "ignore_case" also makes the predicate false. The comparison is by pointer, so it
    // recognises the shared default object.
    for (const auto& [key, value] : parameters) {
        if (value == TKTypes::defaultValue()) sawDefault = true;
    }
    if (!sawDefault) {
        const auto arg0 = parameters.find(arg0Key());
        const auto arg1 = parameters.find(arg1Key());
        // A missing or null operand skips the comparison and leaves the result false.
        if (arg0 != parameters.end() && arg1 != parameters.end() && arg0->second && arg1->second) {
            result = evaluateNoDefaultValues(arg0->second, arg1->second, parameters);
        }
    }
    return TKTypes::objectToValue(TKBoolean::booleanWithBool(result));
}

bool TKStringPredicate::evaluateNoDefaultValues(const TKPValueRef& arg0, const TKPValueRef& arg1,
                                                const TKParameters& parameters) {
    const auto subject = TKTypes::valueToString(arg0);
    const auto operand = TKTypes::valueToString(arg1);
    // Texts are compared with the shared default string by pointer, so an empty string held in
    // another object still goes on to the comparison.
    if (subject == TKTypes::defaultString() || operand == TKTypes::defaultString()) return false;
    return evaluateWithArg0(subject, operand, parameters);
}

bool TKNumberPredicate::evaluateNoDefaultValues(const TKPValueRef& arg0, const TKPValueRef& arg1, const TKParameters&) {
    const auto left = TKTypes::valueToNumber(arg0);
    const auto right = TKTypes::valueToNumber(arg1);
    if (left == TKTypes::defaultNumber() || right == TKTypes::defaultNumber() || !left || !right) return false;
    // Concrete classes see only the sign of the comparison. For 3 and 5 the order is negative, so
    // TKLessThan and TKLessEquals hold and the other two do not.
    return holds(left->compare(*right));
}

// The id is a function-local static, so it exists by the time a constructor passes it to the base
// class.
#define TK_DEFINE_PREDICATE(Name, id)             \
    Name::Name() : Base(functionId()) {}          \
    const std::string& Name::functionId() {       \
        static const std::string functionId = id; \
        return functionId;                        \
    }

namespace {
using Base = TKStringPredicate;
}
TK_DEFINE_PREDICATE(TKContains, "_cn")
TK_DEFINE_PREDICATE(TKEndsWith, "_ew")
TK_DEFINE_PREDICATE(TKEquals, "_eq")
TK_DEFINE_PREDICATE(TKStartsWith, "_sw")
TK_DEFINE_PREDICATE(TKRegex, "_re")

bool TKContains::evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                                  const TKParameters&) {
    // An empty operand is contained in any subject; the prefix and suffix tests treat it the same
    // way.
    return arg1->text().empty() || arg0->text().find(arg1->text()) != std::string::npos;
}
bool TKEndsWith::evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                                  const TKParameters&) {
    return arg1->text().empty() || arg0->hasSuffix(arg1->text());
}
bool TKEquals::evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                                const TKParameters&) {
    // Compares exact bytes, so case matters and an empty operand equals only an empty subject.
    return arg0->text() == arg1->text();
}
bool TKStartsWith::evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                                    const TKParameters&) {
    return arg1->text().empty() || arg0->hasPrefix(arg1->text());
}

const std::string& TKRegex::ignoreCaseKey() {
    static const std::string key = "ignore_case";
    return key;
}

bool TKRegex::evaluateWithArg0(const std::shared_ptr<NSString>& arg0, const std::shared_ptr<NSString>& arg1,
                               const TKParameters& parameters) {
    // Matching is case-sensitive unless the "ignore_case" parameter is present and converts to
    // true.
    bool ignoreCase = false;
    const auto flag = parameters.find(ignoreCaseKey());
    if (flag != parameters.end()) ignoreCase = TKTypes::valueToBoolean(flag->second)->boolValue();
    // An empty pattern matches any subject and is answered before anything is compiled.
    if (arg1->text().empty()) return true;
    const auto expression = TKContainerPattern::compile(arg1->text(), ignoreCase);
    // A pattern that does not compile, or a search that runs out of work, is no match.
    return expression && expression->firstMatchInString(*arg0) != nullptr;
}

#undef TK_DEFINE_PREDICATE
// The macro is defined anew for the numeric family. Its test argument is an expression that must
// use the name order, the parameter of the generated holds().
#define TK_DEFINE_PREDICATE(Name, id, test)           \
    Name::Name() : TKNumberPredicate(functionId()) {} \
    const std::string& Name::functionId() {           \
        static const std::string functionId = id;     \
        return functionId;                            \
    }                                                 \
    bool Name::holds(int order) const { return test; }

// Equal numbers give order 0, which satisfies the two inclusive comparisons and neither of the
// strict ones.
TK_DEFINE_PREDICATE(TKGreaterEquals, "_ge", order >= 0)
TK_DEFINE_PREDICATE(TKGreaterThan, "_gt", order > 0)
TK_DEFINE_PREDICATE(TKLessEquals, "_le", order <= 0)
TK_DEFINE_PREDICATE(TKLessThan, "_lt", order < 0)
#undef TK_DEFINE_PREDICATE

/*
 * Evaluates and prints predicates made of a left expression, an operator and a right expression.
 * evaluateWithObject works out both expressions against the same object and hands the values to
 * compareValues, which picks equality, ordering, membership or a string test by operator. The case
 * and diacritic options are passed on to the helpers, and no options means the plain, exact
 * comparison. A missing value (nil or NSNull) gives an answer, while a value of an unsuitable type
 * raises in the ordering, membership and string tests.
 */
#include "Foundation/NSComparisonPredicate.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "NSPredicateValues.h"
#include "NSTextCoding.h"
#include "NSTextFolding.h"
#include "NSValueOrder.h"

using NSPredicateValues::stringOptions;

// The result is used by its sign: compareValues tests it against zero. Values that NSValueOrder
// can't order raise instead of comparing as unequal, with operation naming the operator in the
// message.
int NSPredicateValues::order(const NSObject& a, const NSObject& b, NSComparisonPredicateOptions options,
                             const char* operation) {
    if (auto order = NSValueOrder::compare(a, b, stringOptions(options))) return static_cast<int>(*order);
    NSException::raise(NSInvalidArgumentException, std::string("Cannot order ") + a.className() + " and " +
                                                       b.className() + " for " + operation + ": " +
                                                       a.descriptionText() + ", " + b.descriptionText());
}

namespace {

const char* operatorName(NSPredicateOperatorType type) {
    switch (type) {
        case NSPredicateOperatorType::NSLessThanPredicateOperatorType:
            return "<";
        case NSPredicateOperatorType::NSLessThanOrEqualToPredicateOperatorType:
            return "<=";
        case NSPredicateOperatorType::NSGreaterThanPredicateOperatorType:
            return ">";
        case NSPredicateOperatorType::NSGreaterThanOrEqualToPredicateOperatorType:
            return ">=";
        case NSPredicateOperatorType::NSEqualToPredicateOperatorType:
            return "==";
        case NSPredicateOperatorType::NSNotEqualToPredicateOperatorType:
            return "!=";
        case NSPredicateOperatorType::NSMatchesPredicateOperatorType:
            return "MATCHES";
        case NSPredicateOperatorType::NSLikePredicateOperatorType:
            return "LIKE";
        case NSPredicateOperatorType::NSBeginsWithPredicateOperatorType:
            return "BEGINSWITH";
        case NSPredicateOperatorType::NSEndsWithPredicateOperatorType:
            return "ENDSWITH";
        case NSPredicateOperatorType::NSInPredicateOperatorType:
            return "IN";
        case NSPredicateOperatorType::NSContainsPredicateOperatorType:
            return "CONTAINS";
    }
    return "?";
}

bool isMissing(const id& value) { return !value || value->valueKind() == NSValueKind::Null; }

bool isString(const id& value) { return value && value->valueKind() == NSValueKind::String; }

// left and right are only for the message, but both are dereferenced there, so callers must rule
// out null first.
const std::string& stringOperand(const id& value, const char* operation, const id& left, const id& right) {
    if (!isString(value))
        NSException::raise(NSInvalidArgumentException,
                           std::string("Can't do ") + operation + " with something that isn't a string (lhs = " +
                               left->descriptionText() + " rhs = " + right->descriptionText() + ")");
    return static_cast<const NSString&>(*value).text();
}

// nil and NSNull equal each other and nothing else. The options count only between two strings:
// 'ABC' and 'abc' are equal under [c], while arrays holding them go through isEqual.
bool valuesEqual(const id& a, const id& b, NSComparisonPredicateOptions options) {
    const bool aMissing = isMissing(a), bMissing = isMissing(b);
    if (aMissing || bMissing) return aMissing && bMissing;
    if (options && isString(a) && isString(b))
        return static_cast<const NSString&>(*a).compare(static_cast<const NSString&>(*b).text(),
                                                        stringOptions(options)) == NSComparisonResult::NSOrderedSame;
    return a->isEqual(b);
}

// Whether needle is a substring of text (an empty needle always is).
bool containsText(const NSString& text, const std::string& needle, NSComparisonPredicateOptions options) {
    if (needle.empty()) return true;
    if (!options) return text.text().find(needle) != std::string::npos;
    return text.rangeOfString(needle, stringOptions(options)).location != NSNotFound;
}

// Whether element is a member of collection under the options; a string
// collection holds its substrings.
bool isMember(const id& element, const id& collection, NSComparisonPredicateOptions options) {
    if (isMissing(collection)) return false;
    auto scan = [&](const auto& members) {
        for (const id& member : members)
            if (valuesEqual(element, member, options)) return true;
        return false;
    };
    switch (collection->valueKind()) {
        case NSValueKind::Array:
            return scan(static_cast<const NSArray&>(*collection));
        case NSValueKind::Set: {
            const auto& set = static_cast<const NSSet&>(*collection);
            // Without options the set's own lookup does, with NSNull standing in for nil so that a
            // missing element finds a stored NSNull. With options the members are compared one by
            // one, as strings equal only under folding need not be found by that lookup.
            if (!options) return set.containsObject(isMissing(element) ? id(NSNull::null()) : element);
            return scan(set);
        }
        case NSValueKind::Dictionary: {
            bool found = false;
            static_cast<const NSDictionary&>(*collection)
                .enumerateKeysAndObjects([&](const id&, const id& value, bool& stop) {
                    // Looks at values, not keys. Stopping at the first match also keeps found from
                    // being overwritten by a later value.
                    stop = found = valuesEqual(element, value, options);
                });
            return found;
        }
        case NSValueKind::String:
            if (isMissing(element)) return false;
            return containsText(static_cast<const NSString&>(*collection),
                                stringOperand(element, "a substring test", element, collection), options);
        case NSValueKind::Other:
            // Ordered sets have no value kind of their own; other objects of this kind go on to
            // the exception.
            if (auto ordered = as<NSOrderedSet>(collection)) return scan(*ordered->array());
            break;
        case NSValueKind::Number:
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Null:
        case NSValueKind::UID:
            break;
    }
    NSException::raise(
        NSInvalidArgumentException,
        "Can't look for a member in something that is not a collection or a string: " + collection->descriptionText());
}

// Must agree with isMember on what is a collection. Strings are left out, since compareValues
// tests them with the string operators. value must not be null.
bool isCollection(const id& value) {
    switch (value->valueKind()) {
        case NSValueKind::Array:
        case NSValueKind::Set:
        case NSValueKind::Dictionary:
            return true;
        case NSValueKind::Other:
            return isKind<NSOrderedSet>(value);
        case NSValueKind::String:
        case NSValueKind::Number:
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Null:
        case NSValueKind::UID:
            return false;
    }
    return false;
}

// The text as LIKE and MATCHES see it: as it stands, or folded per code point.
std::u16string likeForm(const std::string& text, NSComparisonPredicateOptions options) {
    std::u16string units = NSTextCoding::utf16FromUTF8(text);
    if (!options) return units;
    // Text and pattern must come through here with the same options, or likeMatch compares folded
    // units with unfolded ones.
    return NSTextFolding::foldText(units, stringOptions(options) | NSLiteralSearch);
}

bool isLeadSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }

// Whether the whole text matches the pattern, where '*' is any run of
// characters and '?' one character (code point).
bool likeMatch(const std::u16string& text, const std::u16string& pattern) {
    // '?' and the retry step move by code point: U+1F600 is the two units D83D DE00 and is passed
    // in one step of 2. A lead surrogate at the very end counts as 1.
    auto next = [&text](std::size_t i) { return i + (isLeadSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1); };
    std::size_t t = 0, p = 0;
    // star is the place of the last '*' seen (npos for none); resume is where the text after that
    // star's run begins in the current attempt.
    std::size_t star = std::u16string::npos, resume = 0;
    // Text "abcbd", pattern "a*bd": after 'a' the star takes nothing and 'b' matches, but 'd'
    // fails on 'c'. The star then takes "b" and, when 'b' fails on 'c', "bc"; now "bd" matches to
    // the end. Retrying just the last star is enough, because an earlier one taking more could not
    // leave a better remainder.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            t = pattern[p] == u'?' ? next(t) : t + 1;
            ++p;
        } else if (star != std::u16string::npos) {
            // Let the last '*' take one more character and try again.
            p = star + 1;
            resume = next(resume);
            t = resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // With the text used up, just stars may be left: "ab" matches "ab*" but not "ab?". An empty
    // text matches "" and "*".
    return p == pattern.size();
}

// The text with its diacritics dropped, for MATCHES[d].
std::string withoutDiacritics(const std::string& text) {
    const std::u16string folded = likeForm(text, NSDiacriticInsensitivePredicateOption);
    return NSTextCoding::utf8FromUTF16(folded.data(), folded.size());
}

// A regular expression that matches the whole text or nothing.
std::shared_ptr<NSRegularExpression> compileMatch(const std::string& pattern, NSComparisonPredicateOptions options) {
    // The group keeps alternatives inside the anchors: "a|b" becomes \A(?:a|b)\z, whereas \Aa|b\z
    // would accept "ax".
    const std::string whole =
        "\\A(?:" + ((options & NSDiacriticInsensitivePredicateOption) ? withoutDiacritics(pattern) : pattern) + ")\\z";
    NSRegularExpressionOptions regexOptions = 0;
    // Case is left to the regex engine, as lowercasing the pattern would turn \D into \d and
    // change its meaning.
    if (options & NSCaseInsensitivePredicateOption) regexOptions |= NSRegularExpressionCaseInsensitive;
    return NSRegularExpression::regularExpressionWithPattern(whole, regexOptions, nullptr);
}

}  // namespace

NSComparisonPredicate::NSComparisonPredicate(Key, std::shared_ptr<NSExpression> left,
                                             std::shared_ptr<NSExpression> right, NSPredicateOperatorType type,
                                             NSComparisonPredicateOptions options)
    : left_(std::move(left)), right_(std::move(right)), type_(type), options_(options) {
    // A constant pattern is compiled once here. One that does not compile leaves constantRegex_
    // null without an error, and the exception comes from matches at evaluation.
    if (type_ == NSPredicateOperatorType::NSMatchesPredicateOperatorType &&
        right_->expressionType() == NSExpressionType::NSConstantValueExpressionType &&
        isString(right_->constantValue()))
        constantRegex_ = compileMatch(static_cast<const NSString&>(*right_->constantValue()).text(), options_);
}

std::shared_ptr<NSComparisonPredicate> NSComparisonPredicate::predicateWithLeftExpression(
    std::shared_ptr<NSExpression> left, std::shared_ptr<NSExpression> right, NSPredicateOperatorType type,
    NSComparisonPredicateOptions options) {
    if (!left || !right)
        NSException::raise(NSInvalidArgumentException,
                           "+[NSComparisonPredicate predicateWithLeftExpression:rightExpression:]: nil expression");
    // With other bits refused, a nonzero options_ means [c], [d] or both, which the tests for zero
    // rely on.
    if (options & ~(NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption))
        NSException::raise(
            NSInvalidArgumentException,
            "+[NSComparisonPredicate predicateWithLeftExpression:rightExpression:]: unsupported options " +
                std::to_string(options));
    return std::make_shared<NSComparisonPredicate>(Key(), std::move(left), std::move(right), type, options);
}

bool NSComparisonPredicate::evaluateWithObject(const id& object) const {
    return compareValues(left_->expressionValueWithObject(object), right_->expressionValueWithObject(object));
}

bool NSComparisonPredicate::matches(const std::string& text, const id& pattern) const {
    std::shared_ptr<NSRegularExpression> regex = constantRegex_;
    // Reached for a pattern that is not a constant, compiled on each call, and for a constant that
    // failed to compile before, which fails again and raises.
    if (!regex) regex = compileMatch(static_cast<const NSString&>(*pattern).text(), options_);
    if (!regex)
        NSException::raise(NSInvalidArgumentException,
                           "Can't do regex matching: the pattern " + pattern->descriptionText() + " does not compile");
    const auto subject =
        NSString::stringWithText((options_ & NSDiacriticInsensitivePredicateOption) ? withoutDiacritics(text) : text);
    // Any match is a match of the whole text, thanks to the anchors from compileMatch.
    return regex->firstMatchInString(*subject) != nullptr;
}

// The first switch settles equality, ordering, IN, and CONTAINS on a collection. Whatever breaks
// out of it is a string operator and needs two strings.
bool NSComparisonPredicate::compareValues(const id& left, const id& right) const {
    using Op = NSPredicateOperatorType;
    switch (type_) {
        case Op::NSEqualToPredicateOperatorType:
            return valuesEqual(left, right, options_);
        case Op::NSNotEqualToPredicateOperatorType:
            return !valuesEqual(left, right, options_);
        case Op::NSLessThanPredicateOperatorType:
        case Op::NSLessThanOrEqualToPredicateOperatorType:
        case Op::NSGreaterThanPredicateOperatorType:
        case Op::NSGreaterThanOrEqualToPredicateOperatorType: {
            // Both nil < 5 and nil >= 5 are false, so a negated comparison is not the same as the
            // opposite operator.
            if (isMissing(left) || isMissing(right)) return false;
            const int order = NSPredicateValues::order(*left, *right, options_, operatorName(type_));
            if (type_ == Op::NSLessThanPredicateOperatorType) return order < 0;
            if (type_ == Op::NSLessThanOrEqualToPredicateOperatorType) return order <= 0;
            if (type_ == Op::NSGreaterThanPredicateOperatorType) return order > 0;
            return order >= 0;
        }
        case Op::NSInPredicateOperatorType:
            return isMember(left, right, options_);
        case Op::NSContainsPredicateOperatorType:
            // CONTAINS on a collection is IN with the sides swapped. Any other left side goes on
            // to the string operators, where nil gives false.
            if (!isMissing(left) && isCollection(left)) return isMember(right, left, options_);
            break;
        case Op::NSBeginsWithPredicateOperatorType:
        case Op::NSEndsWithPredicateOperatorType:
        case Op::NSLikePredicateOperatorType:
        case Op::NSMatchesPredicateOperatorType:
            break;
    }
    // The string operators.
    if (isMissing(left) || isMissing(right)) return false;
    const char* operation = operatorName(type_);
    // Missing operands are gone by now, so just a present value of another type raises here.
    const std::string& text = stringOperand(left, operation, left, right);
    const std::string& other = stringOperand(right, operation, left, right);
    const auto& string = static_cast<const NSString&>(*left);
    switch (type_) {
        case Op::NSContainsPredicateOperatorType:
            return containsText(string, other, options_);
        case Op::NSBeginsWithPredicateOperatorType:
            if (other.empty()) return true;
            // compare clips the range to the text, so a shorter text is unequal without a size
            // check.
            if (!options_) return text.compare(0, other.size(), other) == 0;
            return string.rangeOfString(other, stringOptions(options_) | NSAnchoredSearch).location != NSNotFound;
        case Op::NSEndsWithPredicateOperatorType:
            if (other.empty()) return true;
            // The size test must come first: the sizes are unsigned, so 1 - 3 would wrap to a huge
            // position and compare would throw.
            if (!options_)
                return text.size() >= other.size() &&
                       text.compare(text.size() - other.size(), other.size(), other) == 0;
            // Anchored and backwards together pin the match to the end of the text; anchored alone
            // pins it to the start.
            return string.rangeOfString(other, stringOptions(options_) | NSAnchoredSearch | NSBackwardsSearch)
                       .location != NSNotFound;
        case Op::NSLikePredicateOperatorType:
            return likeMatch(likeForm(text, options_), likeForm(other, options_));
        case Op::NSMatchesPredicateOperatorType:
            return matches(text, right);
        case Op::NSEqualToPredicateOperatorType:
        case Op::NSNotEqualToPredicateOperatorType:
        case Op::NSLessThanPredicateOperatorType:
        case Op::NSLessThanOrEqualToPredicateOperatorType:
        case Op::NSGreaterThanPredicateOperatorType:
        case Op::NSGreaterThanOrEqualToPredicateOperatorType:
        case Op::NSInPredicateOperatorType:
            break;  // decided above
    }
    return false;
}

// The options follow the operator without a space, c before d: LIKE with both is printed as
// LIKE[cd].
void NSComparisonPredicate::appendFormat(std::string& out) const {
    left_->appendFormat(out);
    out += ' ';
    out += operatorName(type_);
    if (options_) {
        out += '[';
        if (options_ & NSCaseInsensitivePredicateOption) out += 'c';
        if (options_ & NSDiacriticInsensitivePredicateOption) out += 'd';
        out += ']';
    }
    out += ' ';
    right_->appendFormat(out);
}

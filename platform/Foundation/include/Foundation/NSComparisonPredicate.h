// A comparison of two expressions: "left operator[options] right".
//
// In-memory meaning (a store translating to its own queries keeps the same):
// - == : nil (or NSNull) equals nil and NSNull and nothing else; numbers equal
//   by value whatever their type (YES == 1); strings by text (with the
//   options: case and diacritic folding); dates by time; other objects by
//   isEqual. != is its negation, so "x != nil" holds for every value.
// - < <= > >= : false when either side is nil or NSNull; numbers by value,
//   strings by UTF-16 units (folded under the options), dates by time; two
//   values of different kinds raise NSInvalidArgumentException.
// - IN : the left value is a member (by ==, with the options) of the right:
//   an array, a set, an ordered set or a dictionary's values; with a string on
//   the right, the left string is a substring of it. Nil on the right is false.
// - CONTAINS : the right string is a substring of the left; with a collection
//   on the left, the right value is a member of it.
// - BEGINSWITH, ENDSWITH : prefix and suffix; an empty right string always is one.
// - LIKE : the whole left string matches the right pattern, where "*" stands
//   for any run of characters and "?" for one character.
// - MATCHES : the whole left string matches the right ICU regular expression
//   ([c] ignores case, [d] drops diacritics from both); a pattern that does not
//   compile raises NSInvalidArgumentException when evaluated.
// The string operators are false when either side is nil or NSNull and raise
// NSInvalidArgumentException for another kind of value.
#pragma once

#include <memory>

#include "Foundation/NSExpression.h"
#include "Foundation/NSPredicate.h"

class NSRegularExpression;

// The operators; the numbers are the platform's.
enum class NSPredicateOperatorType : unsigned long {
    NSLessThanPredicateOperatorType = 0,
    NSLessThanOrEqualToPredicateOperatorType = 1,
    NSGreaterThanPredicateOperatorType = 2,
    NSGreaterThanOrEqualToPredicateOperatorType = 3,
    NSEqualToPredicateOperatorType = 4,
    NSNotEqualToPredicateOperatorType = 5,
    NSMatchesPredicateOperatorType = 6,
    NSLikePredicateOperatorType = 7,
    NSBeginsWithPredicateOperatorType = 8,
    NSEndsWithPredicateOperatorType = 9,
    NSInPredicateOperatorType = 10,
    NSContainsPredicateOperatorType = 99,
};

// Options of string comparisons; combine with |.
using NSComparisonPredicateOptions = unsigned long;
enum : NSComparisonPredicateOptions {
    NSCaseInsensitivePredicateOption = 1,       // [c]
    NSDiacriticInsensitivePredicateOption = 2,  // [d]
};

class NSComparisonPredicate : public NSPredicate {
public:
    // Raises NSInvalidArgumentException for a nil expression or options other
    // than the two above.
    static std::shared_ptr<NSComparisonPredicate> predicateWithLeftExpression(std::shared_ptr<NSExpression> left,
                                                                              std::shared_ptr<NSExpression> right,
                                                                              NSPredicateOperatorType type,
                                                                              NSComparisonPredicateOptions options = 0);

    const std::shared_ptr<NSExpression>& leftExpression() const { return left_; }
    const std::shared_ptr<NSExpression>& rightExpression() const { return right_; }
    NSPredicateOperatorType predicateOperatorType() const { return type_; }
    NSComparisonPredicateOptions options() const { return options_; }

    bool evaluateWithObject(const id& object) const override;
    void appendFormat(std::string& out) const override;
    std::string className() const override { return "NSComparisonPredicate"; }

private:
    struct Key {
        explicit Key() = default;
    };

public:
    NSComparisonPredicate(Key, std::shared_ptr<NSExpression> left, std::shared_ptr<NSExpression> right,
                          NSPredicateOperatorType type, NSComparisonPredicateOptions options);

private:
    bool compareValues(const id& left, const id& right) const;
    bool matches(const std::string& text, const id& pattern) const;

    std::shared_ptr<NSExpression> left_;
    std::shared_ptr<NSExpression> right_;
    NSPredicateOperatorType type_;
    NSComparisonPredicateOptions options_;
    // MATCHES against a constant pattern compiles it once (nil when it does not compile).
    std::shared_ptr<NSRegularExpression> constantRegex_;
};

// One side of a comparison predicate: a constant, the evaluated object itself
// (SELF), a key path read from it, or an aggregate function of another
// expression. Expressions are immutable and may be evaluated from several
// threads at once.
//
// Walking an expression (an object store turning predicates into queries):
// switch over expressionType() and read the accessor that belongs to the type;
// the accessors of the other types raise NSInvalidArgumentException.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSString;

// The kinds of expression; the numbers are the platform's.
enum class NSExpressionType : unsigned long {
    NSConstantValueExpressionType = 0,    // constantValue(): any object, or nil
    NSEvaluatedObjectExpressionType = 1,  // SELF: the object being evaluated
    NSKeyPathExpressionType = 3,          // keyPath(): "a" or "a.b.c", read with valueForKeyPath
    NSFunctionExpressionType = 4,         // function() applied to arguments()
};

class NSExpression : public NSObject {
public:
    // A constant; nil is allowed and stays nil.
    static std::shared_ptr<NSExpression> expressionForConstantValue(id value);
    // SELF: the object the predicate is evaluated against.
    static std::shared_ptr<NSExpression> expressionForEvaluatedObject();
    // A dotted key path; raises NSInvalidArgumentException for an empty one.
    static std::shared_ptr<NSExpression> expressionForKeyPath(std::string keyPath);
    // An aggregate over the collection the one argument gives: "min:", "max:",
    // "sum:", "average:" or "count:" (the names keep their colon, as the
    // platform's). Another name, or another number of arguments, raises
    // NSInvalidArgumentException.
    static std::shared_ptr<NSExpression> expressionForFunction(std::string name,
                                                               std::vector<std::shared_ptr<NSExpression>> arguments);

    NSExpressionType expressionType() const { return type_; }
    // Constant expressions only.
    const id& constantValue() const;
    // Key-path expressions only.
    const std::string& keyPath() const;
    // Function expressions only.
    const std::string& function() const;
    const std::vector<std::shared_ptr<NSExpression>>& arguments() const;

    // The value of the expression for object (which may be nil): the constant;
    // the object; its value for the key path (nil when a step gives nil); or
    // the aggregate. In memory an aggregate needs its argument to give an
    // array, set or ordered set: NSNull members are skipped, min and max order
    // numbers, strings and dates (nil for an empty collection), sum and average
    // add numbers (0 and nil for an empty collection), count counts members.
    // Any other argument raises NSInvalidArgumentException: a store that
    // evaluates "attribute = min(\"attribute\")" over its rows does that itself.
    id expressionValueWithObject(const id& object) const;

    // The expression as a predicate format writes it: constants as literals
    // (strings in double quotes, nil, numbers, {a, b} for collections, dates as
    // CAST(seconds since 2001, "NSDate")), SELF, the key path, "min(x)".
    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "NSExpression"; }

    // Appends the description to out.
    void appendFormat(std::string& out) const;

private:
    // Only the factories can make one (they check their arguments).
    struct Key {
        explicit Key() = default;
    };

public:
    NSExpression(Key, NSExpressionType type, id constant, std::string text,
                 std::vector<std::shared_ptr<NSExpression>> arguments);

private:
    [[noreturn]] void raiseWrongType(const char* accessor) const;

    NSExpressionType type_;
    id constant_;
    std::string text_;
    std::vector<std::shared_ptr<NSExpression>> arguments_;
};

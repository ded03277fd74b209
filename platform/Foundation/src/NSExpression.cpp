/*
 * Builds predicate expression nodes (a constant, the evaluated object, a key path or an aggregate
 * function), evaluates them against an object and writes them out as format text. The factories
 * check names, arguments and key paths before a node exists, so evaluation and printing can use
 * arguments_[0] and cut the colon off a function name without looking again. Both walk the tree by
 * type_: a function node evaluates its argument first and hands the result to aggregate(), which
 * gathers the members and folds them into one value. An accessor that does not fit the node's type
 * raises NSInvalidArgumentException.
 */
#include "Foundation/NSExpression.h"

#include <cstdio>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "NSCLocale.h"
#include "NSPredicateValues.h"

namespace {

// The colon is part of each name, and expressionForFunction() compares whole strings, so "sum"
// alone is refused. A name added here also needs a branch in aggregate(), where a name that is not
// tested for falls through to the average.
const char* const kFunctions[] = {"min:", "max:", "sum:", "average:", "count:"};

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Declared ahead because this and appendConstant() call each other for nested collections.
template <class Collection>
void appendElements(std::string& out, const Collection& collection);

// A null pointer and an NSNull both come out as nil, so the text does not tell them apart.
void appendConstant(std::string& out, const id& value) {
    if (!value) {
        out += "nil";
        return;
    }
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (value->valueKind()) {
        case NSValueKind::String:
            appendQuoted(out, static_cast<const NSString&>(*value).text());
            return;
        case NSValueKind::Date: {
            char buffer[64];
            // snprintf takes the decimal separator from the locale. A comma there would make the
            // number read as two arguments of CAST.
            NSCLocaleScope cLocale;
            // %f writes six decimals: a date 1.5 seconds after the reference date becomes
            // CAST(1.500000, "NSDate").
            std::snprintf(buffer, sizeof buffer, "CAST(%f, \"NSDate\")",
                          static_cast<const NSDate&>(*value).timeIntervalSinceReferenceDate());
            out += buffer;
            return;
        }
        case NSValueKind::Array:
            appendElements(out, static_cast<const NSArray&>(*value));
            return;
        case NSValueKind::Set:
            appendElements(out, static_cast<const NSSet&>(*value));
            return;
        case NSValueKind::Null:
            out += "nil";
            return;
        case NSValueKind::Number:
        case NSValueKind::Data:
        case NSValueKind::Dictionary:
        case NSValueKind::UID:
        case NSValueKind::Other:
            out += value->descriptionText();
            return;
    }
}

// Members appear in the collection's own iteration order. The strings a and b become {"a", "b"},
// and an empty collection becomes {}.
template <class Collection>
void appendElements(std::string& out, const Collection& collection) {
    out += '{';
    bool first = true;
    for (const id& element : collection) {
        if (!first) out += ", ";
        first = false;
        appendConstant(out, element);
    }
    out += '}';
}

// The members of an aggregate's collection, without NSNull.
std::vector<id> aggregateMembers(const std::string& function, const id& value) {
    std::vector<id> members;
    // Dropping NSNull here means that count: leaves it out and average: does not divide by it: two
    // numbers and one NSNull have a count of 2.
    auto take = [&members](const id& member) {
        if (member->valueKind() != NSValueKind::Null) members.push_back(member);
    };
    if (value && value->valueKind() == NSValueKind::Array) {
        for (const id& member : static_cast<const NSArray&>(*value)) take(member);
    } else if (value && value->valueKind() == NSValueKind::Set) {
        for (const id& member : static_cast<const NSSet&>(*value)) take(member);
    } else if (auto ordered = as<NSOrderedSet>(value)) {
        // An ordered set is recognised by its class, not by valueKind(), and is read through its
        // array.
        for (const id& member : *ordered->array()) take(member);
    } else {
        // A null value ends here too, so an aggregate over a key path that gives nothing raises
        // instead of passing for an empty collection.
        NSException::raise(NSInvalidArgumentException, "The aggregate " + function +
                                                           " needs an array, set or ordered set in memory, not " +
                                                           (value ? value->descriptionText() : std::string("nil")));
    }
    return members;
}

// With no members left, count: and sum: give 0, while min:, max: and average: give null.
id aggregate(const std::string& function, const id& value) {
    const std::vector<id> members = aggregateMembers(function, value);
    if (function == "count:") return NSNumber::numberWithUnsignedLong(members.size());
    if (function == "min:" || function == "max:") {
        const int wanted = function == "min:" ? -1 : 1;
        id best;
        for (const id& member : members) {
            // The first member becomes best without a comparison. A later one replaces it only
            // when order() returns exactly -1 for min: or 1 for max:, so any other result keeps
            // the earlier member.
            if (!best || NSPredicateValues::order(*member, *best, 0, function.c_str()) == wanted) best = member;
        }
        return best;
    }
    // sum: and average: add numbers, exactly while every one is an integer.
    long long integral = 0;
    // Both totals run side by side, because a floating member may turn up last and the whole sum
    // must then come from this one.
    double floating = 0;
    bool exact = true;
    for (const id& member : members) {
        auto number = as<NSNumber>(member);
        if (!number)
            NSException::raise(NSInvalidArgumentException,
                               "The aggregate " + function + " adds numbers, not " + member->descriptionText());
        // One floating member makes the result floating: 1, 2 and 0.5 give 3.5, where the integer
        // total holds just 3.
        exact = exact && !number->isFloatingPoint();
        integral += number->longLongValue();
        floating += number->doubleValue();
    }
    if (function == "sum:") {
        // The integer total stays exact above 2^53, where a double begins to skip integers.
        return exact ? NSNumber::numberWithLongLong(integral) : NSNumber::numberWithDouble(floating);
    }
    // Without this test an empty collection would divide zero by zero and give NaN.
    if (members.empty()) return nullptr;
    return NSNumber::numberWithDouble(floating / static_cast<double>(members.size()));
}

}  // namespace

// Which fields count depends on the type: constant_ for a constant, text_ for a key path or a
// function name, arguments_ for a function. The factories leave the others null or empty.
NSExpression::NSExpression(Key, NSExpressionType type, id constant, std::string text,
                           std::vector<std::shared_ptr<NSExpression>> arguments)
    : type_(type), constant_(std::move(constant)), text_(std::move(text)), arguments_(std::move(arguments)) {}

std::shared_ptr<NSExpression> NSExpression::expressionForConstantValue(id value) {
    return std::make_shared<NSExpression>(Key(), NSExpressionType::NSConstantValueExpressionType, std::move(value),
                                          std::string(), std::vector<std::shared_ptr<NSExpression>>());
}

std::shared_ptr<NSExpression> NSExpression::expressionForEvaluatedObject() {
    // This kind carries no data, so one node serves every caller. The static is set up once, even
    // if several threads arrive together.
    static const auto self =
        std::make_shared<NSExpression>(Key(), NSExpressionType::NSEvaluatedObjectExpressionType, nullptr, std::string(),
                                       std::vector<std::shared_ptr<NSExpression>>());
    return self;
}

std::shared_ptr<NSExpression> NSExpression::expressionForKeyPath(std::string keyPath) {
    if (keyPath.empty())
        NSException::raise(NSInvalidArgumentException, "+[NSExpression expressionForKeyPath:]: empty key path");
    return std::make_shared<NSExpression>(Key(), NSExpressionType::NSKeyPathExpressionType, nullptr, std::move(keyPath),
                                          std::vector<std::shared_ptr<NSExpression>>());
}

std::shared_ptr<NSExpression> NSExpression::expressionForFunction(
    std::string name, std::vector<std::shared_ptr<NSExpression>> arguments) {
    bool known = false;
    for (const char* function : kFunctions) known = known || name == function;
    if (!known)
        NSException::raise(NSInvalidArgumentException,
                           "+[NSExpression expressionForFunction:arguments:]: unsupported function " + name);
    if (arguments.size() != 1 || !arguments[0])
        NSException::raise(NSInvalidArgumentException,
                           "+[NSExpression expressionForFunction:arguments:]: " + name + " takes one argument");
    return std::make_shared<NSExpression>(Key(), NSExpressionType::NSFunctionExpressionType, nullptr, std::move(name),
                                          std::move(arguments));
}

// The message ends with the expression's own text, which shows which node was misread.
void NSExpression::raiseWrongType(const char* accessor) const {
    NSException::raise(NSInvalidArgumentException, std::string("-[NSExpression ") + accessor +
                                                       "]: not an expression of that type: " + descriptionText());
}

// The reference points into the node, so it must not outlive it.
const id& NSExpression::constantValue() const {
    if (type_ != NSExpressionType::NSConstantValueExpressionType) raiseWrongType("constantValue");
    return constant_;
}

const std::string& NSExpression::keyPath() const {
    if (type_ != NSExpressionType::NSKeyPathExpressionType) raiseWrongType("keyPath");
    return text_;
}

const std::string& NSExpression::function() const {
    if (type_ != NSExpressionType::NSFunctionExpressionType) raiseWrongType("function");
    return text_;
}

const std::vector<std::shared_ptr<NSExpression>>& NSExpression::arguments() const {
    if (type_ != NSExpressionType::NSFunctionExpressionType) raiseWrongType("arguments");
    return arguments_;
}

// A null object is allowed: SELF returns it and a key path gives null, which a function around
// either one then refuses with an exception.
id NSExpression::expressionValueWithObject(const id& object) const {
    switch (type_) {
        case NSExpressionType::NSConstantValueExpressionType:
            return constant_;
        case NSExpressionType::NSEvaluatedObjectExpressionType:
            return object;
        case NSExpressionType::NSKeyPathExpressionType:
            return object ? object->valueForKeyPath(text_) : nullptr;
        case NSExpressionType::NSFunctionExpressionType:
            // For max: over the key path scores, the argument yields the object's scores
            // collection and aggregate() picks from that.
            return aggregate(text_, arguments_[0]->expressionValueWithObject(object));
    }
    // The four cases above all return, so this is reached only by a type_ outside them.
    return nullptr;
}

// Appends to the caller's string, so nested nodes build one text without joining pieces.
void NSExpression::appendFormat(std::string& out) const {
    switch (type_) {
        case NSExpressionType::NSConstantValueExpressionType:
            appendConstant(out, constant_);
            return;
        case NSExpressionType::NSEvaluatedObjectExpressionType:
            out += "SELF";
            return;
        case NSExpressionType::NSKeyPathExpressionType:
            out += text_;
            return;
        case NSExpressionType::NSFunctionExpressionType:
            // The range stops one character short: sum: over the key path price becomes
            // sum(price).
            out.append(text_, 0, text_.size() - 1);  // without the colon
            out += '(';
            arguments_[0]->appendFormat(out);
            out += ')';
            return;
    }
}

std::shared_ptr<NSString> NSExpression::description() const {
    std::string out;
    appendFormat(out);
    return NSString::stringWithText(std::move(out));
}

/*
 * Builds the FROM, WHERE and ORDER BY text of a query over one entity's table, with the values to
 * bind, from a predicate tree and sort descriptors. Aggregate functions are first computed and
 * replaced by constants; then translate walks the tree and passes its leaves to comparison, which
 * asks operand what each side is in SQL. An empty optional on this path means "evaluate in
 * memory", and build collects such parts as the residual predicate. Values are bound by position,
 * so they must be pushed in the order in which their question marks appear in the text. Resolving
 * a key path can add a join to the builder, so FROM is written last, after the predicate and the
 * sort keys.
 */
#include "CDQuery.h"

#include "CoreData/NSManagedObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSComparisonPredicate.h"
#include "Foundation/NSCompoundPredicate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSExpression.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"

using Op = NSPredicateOperatorType;

namespace {

// A null pointer and an NSNull object count as the same nil. Code that calls a method on a
// constant tests this first.
bool isMissing(const id& value) { return !value || value->valueKind() == NSValueKind::Null; }

// The class of values an attribute type holds, for deciding what compares with what.
enum class Category { Number, String, Date, Data, Other };

// Columns of two types in one category may be compared with each other, so an integer column
// matches a double column by value. Attributes that fall under Other are not sorted in SQL.
Category categoryOf(NSAttributeType type) {
    if (CDValues::isNumericType(type)) return Category::Number;
    switch (type) {
        case NSStringAttributeType:
            return Category::String;
        case NSDateAttributeType:
            return Category::Date;
        case NSBinaryDataAttributeType:
            return Category::Data;
        default:
            return Category::Other;
    }
}

bool isOrdering(Op type) {
    return type == Op::NSLessThanPredicateOperatorType || type == Op::NSLessThanOrEqualToPredicateOperatorType ||
           type == Op::NSGreaterThanPredicateOperatorType || type == Op::NSGreaterThanOrEqualToPredicateOperatorType;
}

// Both callers have checked isOrdering first, so the default is not reached from them; equality is
// written as IS or IS NOT elsewhere.
const char* sqlOperator(Op type) {
    switch (type) {
        case Op::NSLessThanPredicateOperatorType:
            return "<";
        case Op::NSLessThanOrEqualToPredicateOperatorType:
            return "<=";
        case Op::NSGreaterThanPredicateOperatorType:
            return ">";
        case Op::NSGreaterThanOrEqualToPredicateOperatorType:
            return ">=";
        default:
            return "=";
    }
}

// The operator with its sides swapped (a < b is b > a).
Op mirrored(Op type) {
    // Equality and inequality read the same both ways and pass through unchanged.
    switch (type) {
        case Op::NSLessThanPredicateOperatorType:
            return Op::NSGreaterThanPredicateOperatorType;
        case Op::NSLessThanOrEqualToPredicateOperatorType:
            return Op::NSGreaterThanOrEqualToPredicateOperatorType;
        case Op::NSGreaterThanPredicateOperatorType:
            return Op::NSLessThanPredicateOperatorType;
        case Op::NSGreaterThanOrEqualToPredicateOperatorType:
            return Op::NSLessThanOrEqualToPredicateOperatorType;
        default:
            return type;
    }
}

// The collation of an ordering of strings (NSString's compare under the options).
std::string collate(Category category, unsigned long options) {
    // The result starts with a space or is empty, so it can be appended to a column or a question
    // mark whatever the category.
    if (category != Category::String) return "";
    return std::string(" COLLATE ") + CDSQLite::collation(options);
}

// The collation of an equality of strings: without options strings are equal
// byte for byte (isEqual), as SQLite's own comparison has it.
std::string equalityCollate(Category category, unsigned long options) {
    // Orderings call collate directly instead, and so name a collation even when the options are
    // 0.
    return options ? collate(category, options) : std::string();
}

// A constant as an SQL value of its own class (for ns_compare), or nothing.
std::optional<CDSQLValue> plainValue(const id& value) {
    // A missing value has an SQL form, NULL. The empty optional is different: it says the value
    // has none, and the caller leaves the comparison to memory.
    if (isMissing(value)) return CDSQLValue::null();
    CDSQLValue out;
    std::string problem;
    switch (value->valueKind()) {
        case NSValueKind::String:
            CDValues::toSQL(value, NSStringAttributeType, out, problem);
            return out;
        case NSValueKind::Number: {
            const auto& number = static_cast<const NSNumber&>(*value);
            return number.isFloatingPoint() ? CDSQLValue::ofReal(number.doubleValue())
                                            : CDSQLValue::ofInteger(number.longLongValue());
        }
        case NSValueKind::Data:
            CDValues::toSQL(value, NSBinaryDataAttributeType, out, problem);
            return out;
        default:
            return std::nullopt;
    }
}

// A constant as an SQL value of an attribute's type; the type must fit.
CDSQLValue typedValue(const id& value, NSAttributeType type) {
    // The number branches cast without checking, so the caller must have asked
    // CDValues::comparable about this value and type first.
    CDSQLValue out;
    std::string problem;
    if (type == NSBooleanAttributeType || type == NSInteger16AttributeType || type == NSInteger32AttributeType ||
        type == NSInteger64AttributeType) {
        // Compare numbers by value: a fraction stays a fraction.
        const auto& number = static_cast<const NSNumber&>(*value);
        // With an integer column, x < 2.5 binds 2.5 and a row holding 2 matches; cut down to 2,
        // the constant would lose that row.
        if (number.isFloatingPoint()) return CDSQLValue::ofReal(number.doubleValue());
        return CDSQLValue::ofInteger(number.longLongValue());
    }
    if (type == NSFloatAttributeType || type == NSDoubleAttributeType || type == NSDecimalAttributeType) {
        const auto& number = static_cast<const NSNumber&>(*value);
        // An integral constant stays an integer even against a floating-point column. SQLite
        // compares the two by value, and a detour through double could round integers beyond 2^53.
        if (!number.isFloatingPoint()) return CDSQLValue::ofInteger(number.longLongValue());
        return CDSQLValue::ofReal(number.kind() == NSNumber::Kind::Float ? static_cast<double>(number.floatValue())
                                                                         : number.doubleValue());
    }
    CDValues::toSQL(value, type, out, problem);
    return out;
}

// The members of a collection constant, or false when it is not one.
bool collectionMembers(const id& value, std::vector<id>& members) {
    // Reads the value's kind straight away, so a missing value must be ruled out before the call.
    // Members are appended in the collection's own iteration order, and a dictionary contributes
    // its values, not its keys.
    switch (value->valueKind()) {
        case NSValueKind::Array:
            for (const auto& member : static_cast<const NSArray&>(*value)) members.push_back(member);
            return true;
        case NSValueKind::Set:
            for (const auto& member : static_cast<const NSSet&>(*value)) members.push_back(member);
            return true;
        case NSValueKind::Dictionary:
            static_cast<const NSDictionary&>(*value).enumerateKeysAndObjects(
                [&](const id&, const id& member, bool&) { members.push_back(member); });
            return true;
        case NSValueKind::Other:
            if (auto ordered = as<NSOrderedSet>(value)) {
                // Held in a named variable so that the array lives through the whole loop.
                const auto array = ordered->array();
                for (const auto& member : *array) members.push_back(member);
                return true;
            }
            return false;
        default:
            return false;
    }
}

[[noreturn]] void raiseCannotOrder(const std::string& what, const id& value) {
    NSException::raise(NSInvalidArgumentException,
                       "Cannot order " + what + " and " + value->className() + ": " + value->descriptionText());
}

}  // namespace

// What one side of a comparison is in SQL.
struct CDQueryBuilder::Operand {
    // Untranslatable is the starting state, so operand can return its untouched result at any
    // point and the comparison then runs in memory.
    enum class Kind { Constant, Attribute, Object, Untranslatable };
    Kind kind = Kind::Untranslatable;
    id constant;
    std::string sql;                                  // Attribute, Object: the column
    NSAttributeType type = NSUndefinedAttributeType;  // Attribute
    const CDEntityLayout* entity = nullptr;           // Object: the entity whose primary key the column holds
};

// SQLite numbers plain question marks from 1 in textual order, so parameters[0] goes to the first
// mark. A statement that puts another question mark ahead of the WHERE text would shift all of
// these.
void CDQuery::bind(sqlite3_stmt* statement) const {
    for (std::size_t i = 0; i < parameters.size(); ++i) parameters[i].bind(statement, static_cast<int>(i + 1));
}

// An empty result means that no row of this entity can be the given object. Callers turn that into
// a constant answer for == and !=, or leave the member out of an IN list.
std::optional<int64_t> CDQueryBuilder::keyOf(const id& value, const CDEntityLayout& entity) const {
    std::shared_ptr<NSManagedObjectID> objectID;
    if (auto object = as<NSManagedObject>(value)) {
        objectID = object->objectID();
    } else {
        objectID = as<NSManagedObjectID>(value);
    }
    // A temporary identifier belongs to an object without a saved row. The entity is compared by
    // pointer, so it must be this very entity.
    if (!objectID || objectID->isTemporaryID() || objectID->entity().get() != entity.entity) return std::nullopt;
    // Key numbers repeat from store to store. Building the identifier this store would give the
    // key and comparing it keeps row 7 of another store from passing for row 7 here.
    auto probe = store_.idFor(entity, CDAccess::primaryKey(*objectID));
    if (!probe->isEqual(objectID)) return std::nullopt;
    return CDAccess::primaryKey(*objectID);
}

std::string CDQueryBuilder::alias(const std::string& prefix, const CDSlot& toOne, const std::string& parentAlias) {
    for (const auto& [path, name] : aliases_)
        if (path == prefix) return name;
    // Numbering starts at t1 because t0 is the entity's own table.
    const std::string name = "t" + std::to_string(aliases_.size() + 1);
    aliases_.emplace_back(prefix, name);
    // A LEFT JOIN keeps rows whose relationship is nil and gives NULL for the joined columns, so a
    // test for nil through the path still matches them; an inner join would drop them. The
    // parent's join must already be in the text, which operand ensures by walking the path from
    // left to right.
    joins_ += " LEFT JOIN \"" + toOne.destination->table + "\" " + name + " ON " + name + ".Z_PK = " + parentAlias +
              ".\"" + toOne.column + "\"";
    return name;
}

// Beyond returning the column, this may add joins to the builder, and those remain even if the
// comparison later turns out to need memory.
CDQueryBuilder::Operand CDQueryBuilder::operand(const NSExpression& expression) {
    Operand result;
    switch (expression.expressionType()) {
        case NSExpressionType::NSConstantValueExpressionType:
            result.kind = Operand::Kind::Constant;
            result.constant = expression.constantValue();
            return result;
        case NSExpressionType::NSEvaluatedObjectExpressionType:
            result.kind = Operand::Kind::Object;
            // SELF is the row itself, identified by its primary key.
            result.sql = "t0.Z_PK";
            result.entity = &entity_;
            return result;
        case NSExpressionType::NSFunctionExpressionType:
            // A function still here is one that resolveAggregate could not replace.
            return result;
        case NSExpressionType::NSKeyPathExpressionType:
            break;
    }
    const std::string& path = expression.keyPath();
    const CDEntityLayout* current = &entity_;
    std::string currentAlias = "t0";
    std::size_t start = 0;
    // Follows the path one key at a time. For customer.region.name the first dot is at 8, giving
    // key customer and alias t1; the next is at 15, giving region and t2 under the prefix
    // customer.region; the last key, name, has no dot after it and becomes a column of t2.
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const int index = current->slot(key);
        // Raised while the query is being built, so a bad path fails even when the table has no
        // rows.
        if (index < 0)
            NSException::raise(NSInvalidArgumentException, "keypath " + path + " not found in entity " + entity_.name);
        const CDSlot& slot = current->slots[static_cast<std::size_t>(index)];
        if (dot == std::string::npos) {
            if (slot.kind == CDSlot::Kind::Attribute) {
                if (slot.type == NSTransformableAttributeType) return result;
                result.kind = Operand::Kind::Attribute;
                result.type = slot.type;
                result.sql = currentAlias + ".\"" + slot.column + "\"";
            } else if (slot.kind == CDSlot::Kind::ToOne && slot.destination) {
                // A to-one column holds the primary key of its destination, so it compares with
                // objects by key without joining the destination table.
                result.kind = Operand::Kind::Object;
                result.entity = slot.destination;
                result.sql = currentAlias + ".\"" + slot.column + "\"";
            }
            return result;
        }
        if (slot.kind != CDSlot::Kind::ToOne || !slot.destination) {
            // Through a to-many (or an attribute): memory only; the rest of the path is checked there.
            return result;
        }
        // The alias is looked up by the whole prefix, not by the last key, so parent and
        // parent.parent get separate joins although they use the same relationship name.
        currentAlias = alias(path.substr(0, dot), slot, currentAlias);
        current = slot.destination;
        start = dot + 1;
    }
}

// Runs a SELECT over the whole table at once and returns the result as a constant. Whatever it
// cannot handle comes back as the same pointer, which resolveAggregates relies on to see that
// nothing changed.
std::shared_ptr<NSExpression> CDQueryBuilder::resolveAggregate(const std::shared_ptr<NSExpression>& expression) {
    if (expression->expressionType() != NSExpressionType::NSFunctionExpressionType) return expression;
    const auto& arguments = expression->arguments();
    if (arguments.size() != 1) return expression;
    // The argument names an attribute of the entity: a string constant or a plain key path.
    std::string name;
    const auto& argument = *arguments[0];
    if (argument.expressionType() == NSExpressionType::NSConstantValueExpressionType) {
        auto text = as<NSString>(argument.constantValue());
        if (!text) return expression;
        name = text->text();
    } else if (argument.expressionType() == NSExpressionType::NSKeyPathExpressionType) {
        name = argument.keyPath();
    } else {
        return expression;
    }
    // The name is looked up as a whole on this entity; a dotted path is not followed through
    // relationships.
    const int index = entity_.slot(name);
    if (index < 0) return expression;
    const CDSlot& slot = entity_.slots[static_cast<std::size_t>(index)];
    if (slot.kind != CDSlot::Kind::Attribute || slot.type == NSTransformableAttributeType) return expression;
    const std::string& function = expression->function();
    // The smallest and largest strings are picked under the same collation that an ordering
    // without options uses, so min and < agree.
    const std::string column = "\"" + slot.column + "\"" + collate(categoryOf(slot.type), 0);
    std::string sql;
    if (function == "min:" || function == "max:") {
        // The first three letters of the selector, min or max, are also the SQL function's name.
        sql = function.substr(0, 3) + "(" + column + ")";
    } else if (function == "sum:") {
        sql = "sum(\"" + slot.column + "\")";
    } else if (function == "average:") {
        sql = "avg(\"" + slot.column + "\")";
    } else if (function == "count:") {
        sql = "count(\"" + slot.column + "\")";
    } else {
        return expression;
    }
    CDDatabase& database = store_.database();
    sqlite3_stmt* statement = database.statement("SELECT " + sql + " FROM \"" + entity_.table + "\"");
    if (!statement) return expression;
    CDStatementScope scope(statement);
    if (database.step(statement) != SQLITE_ROW) return expression;
    id value;
    if (function == "min:" || function == "max:") {
        // A minimum or maximum keeps the attribute's type, so that of a date column is read back
        // as a date; the other functions give plain numbers.
        value = CDValues::fromSQL(statement, 0, slot.type);
    } else if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER) {
        value = NSNumber::numberWithLongLong(sqlite3_column_int64(statement, 0));
    } else if (sqlite3_column_type(statement, 0) == SQLITE_FLOAT) {
        value = NSNumber::numberWithDouble(sqlite3_column_double(statement, 0));
    } else if (function == "sum:") {
        // SQL's sum is NULL when there are no values to add, and it becomes 0 here. An average
        // over no values leaves the constant nil.
        value = NSNumber::numberWithInt(0);
    }
    return NSExpression::expressionForConstantValue(value);
}

// Builds new predicates only along branches that hold a replaced aggregate and shares the rest;
// the caller's predicate is not altered. With a highest price of 90, price = max(price) becomes
// price = 90.
std::shared_ptr<NSPredicate> CDQueryBuilder::resolveAggregates(const std::shared_ptr<NSPredicate>& predicate) {
    if (auto compound = as<NSCompoundPredicate>(predicate)) {
        std::vector<std::shared_ptr<NSPredicate>> parts;
        bool changed = false;
        for (const auto& part : compound->subpredicates()) {
            parts.push_back(resolveAggregates(part));
            changed = changed || parts.back() != part;
        }
        if (!changed) return predicate;
        return NSCompoundPredicate::compoundPredicateWithType(compound->compoundPredicateType(), std::move(parts));
    }
    auto comparison = as<NSComparisonPredicate>(predicate);
    if (!comparison) return predicate;
    auto left = resolveAggregate(comparison->leftExpression());
    auto right = resolveAggregate(comparison->rightExpression());
    if (left == comparison->leftExpression() && right == comparison->rightExpression()) return predicate;
    return NSComparisonPredicate::predicateWithLeftExpression(left, right, comparison->predicateOperatorType(),
                                                              comparison->options());
}

// Returns a condition, or nothing if any piece below cannot be expressed. On failure, values
// already pushed stay in the parameters, so the caller must discard that list.
std::optional<std::string> CDQueryBuilder::translate(const NSPredicate& predicate,
                                                     std::vector<CDSQLValue>& parameters) {
    if (auto* compound = dynamic_cast<const NSCompoundPredicate*>(&predicate)) {
        const auto& parts = compound->subpredicates();
        switch (compound->compoundPredicateType()) {
            case NSCompoundPredicateType::NSNotPredicateType: {
                auto inner = translate(*parts.front(), parameters);
                if (!inner) return std::nullopt;
                // NOT of NULL is NULL, which would drop the row. That is why equalities use IS,
                // and orderings and IN lists are wrapped in COALESCE: a nil price gives 0 for
                // price < 5 and so passes its negation.
                return "(NOT " + *inner + ")";
            }
            case NSCompoundPredicateType::NSAndPredicateType:
            case NSCompoundPredicateType::NSOrPredicateType: {
                const bool isAnd = compound->compoundPredicateType() == NSCompoundPredicateType::NSAndPredicateType;
                // An empty AND is true and an empty OR is false.
                if (parts.empty()) return std::string(isAnd ? "1" : "0");
                std::string sql = "(";
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    auto inner = translate(*parts[i], parameters);
                    // One untranslatable part takes the whole compound to memory. Inside an OR or
                    // NOT, the remaining parts alone could reject rows that the full predicate
                    // accepts.
                    if (!inner) return std::nullopt;
                    sql += (i ? (isAnd ? " AND " : " OR ") : "") + *inner;
                }
                return sql + ")";
            }
        }
        return std::nullopt;
    }
    if (auto* comparisonPredicate = dynamic_cast<const NSComparisonPredicate*>(&predicate))
        return comparison(*comparisonPredicate, parameters);
    return std::nullopt;
}

// Brings a column to the left side, then chooses the SQL by what stands on the right: first
// constants, then a second column.
std::optional<std::string> CDQueryBuilder::comparison(const NSComparisonPredicate& predicate,
                                                      std::vector<CDSQLValue>& parameters) {
    Op type = predicate.predicateOperatorType();
    const unsigned long options = predicate.options();
    Operand left = operand(*predicate.leftExpression());
    Operand right = operand(*predicate.rightExpression());
    using Kind = Operand::Kind;
    if (left.kind == Kind::Untranslatable || right.kind == Kind::Untranslatable) return std::nullopt;
    // Neither side depends on a row, so the comparison is evaluated once, here, and becomes a
    // fixed condition.
    if (left.kind == Kind::Constant && right.kind == Kind::Constant)
        return std::string(predicate.evaluateWithObject(nullptr) ? "1" : "0");
    const bool symmetric =
        type == Op::NSEqualToPredicateOperatorType || type == Op::NSNotEqualToPredicateOperatorType || isOrdering(type);
    if (left.kind == Kind::Constant) {
        // IN and the string operators cannot be turned around: a constant that begins with a
        // column's text is not a column that begins with the constant.
        if (!symmetric) return std::nullopt;
        std::swap(left, right);
        // The operator must turn with the sides: 5 < price becomes price > 5.
        type = mirrored(type);
    }
    const bool equality = type == Op::NSEqualToPredicateOperatorType;
    const bool inequality = type == Op::NSNotEqualToPredicateOperatorType;
    // The answer when the two sides cannot be equal: 0 for ==, but 1 for !=, which then holds for
    // each row.
    const std::string never = inequality ? "1" : "0";

    if (right.kind == Kind::Constant) {
        const id& value = right.constant;
        if (equality || inequality) {
            if (isMissing(value)) return "(" + left.sql + (equality ? " IS NULL)" : " IS NOT NULL)");
            if (left.kind == Kind::Object) {
                auto key = keyOf(value, *left.entity);
                if (!key) return never;
                parameters.push_back(CDSQLValue::ofInteger(*key));
                // IS NOT also holds for a row whose column is NULL, where <> would give NULL and
                // lose the row.
                return "(" + left.sql + (equality ? " IS ?)" : " IS NOT ?)");
            }
            // This check must come before typedValue, which casts the constant on the strength of
            // the attribute's type.
            if (!CDValues::comparable(value, left.type)) return never;
            parameters.push_back(typedValue(value, left.type));
            return "(" + left.sql + (equality ? " IS ?" : " IS NOT ?") +
                   equalityCollate(categoryOf(left.type), options) + ")";
        }
        if (isOrdering(type)) {
            // Tested before the class checks below, so ordering against nil is simply false and
            // does not raise.
            if (isMissing(value)) return std::string("0");
            if (left.kind == Kind::Object) return std::nullopt;
            const Category category = categoryOf(left.type);
            if (category == Category::Data) raiseCannotOrder("NSData", value);
            if (!CDValues::comparable(value, left.type))
                raiseCannotOrder(NSAttributeDescription::nameOfAttributeType(left.type), value);
            parameters.push_back(typedValue(value, left.type));
            return "COALESCE(" + left.sql + " " + sqlOperator(type) + " ?" + collate(category, options) + ", 0)";
        }
        if (type == Op::NSInPredicateOperatorType) {
            if (isMissing(value)) return std::string("0");
            std::vector<id> members;
            // A constant that is no collection, such as the string in name IN "abc", goes to
            // ns_compare. The operator's number and the options are written into the text; only
            // the value is bound.
            if (!collectionMembers(value, members)) {
                if (left.kind == Kind::Object) return std::nullopt;
                auto bound = plainValue(value);
                if (!bound) return std::nullopt;
                parameters.push_back(*bound);
                return "ns_compare(" + std::to_string(static_cast<unsigned long>(type)) + ", " +
                       std::to_string(options) + ", " + left.sql + ", ?)";
            }
            // Nil needs its own test, because NULL never matches inside an SQL IN list. Members of
            // another class, and objects without a row here, are dropped since they can equal
            // nothing in the column.
            bool matchesNil = false;
            std::vector<CDSQLValue> list;
            for (const auto& member : members) {
                if (isMissing(member)) {
                    matchesNil = true;
                } else if (left.kind == Kind::Object) {
                    if (auto key = keyOf(member, *left.entity)) list.push_back(CDSQLValue::ofInteger(*key));
                } else if (CDValues::comparable(member, left.type)) {
                    list.push_back(typedValue(member, left.type));
                }
            }
            std::string sql;
            if (!list.empty()) {
                // For the members 3, 5 and NSNull this gives (COALESCE(c IN (?, ?), 0) OR c IS
                // NULL). The collation stands on the column because SQLite takes an IN
                // comparison's collation from its left side.
                sql = "COALESCE(" + left.sql +
                      (left.kind == Kind::Attribute ? equalityCollate(categoryOf(left.type), options) : std::string()) +
                      " IN (";
                for (std::size_t i = 0; i < list.size(); ++i) sql += i ? ", ?" : "?";
                sql += "), 0)";
                for (auto& member : list) parameters.push_back(std::move(member));
            }
            if (matchesNil) sql += std::string(sql.empty() ? "" : " OR ") + left.sql + " IS NULL";
            // With no usable member left, the condition is plain false. Otherwise the brackets
            // keep the OR together when build or translate adds an AND around it.
            return sql.empty() ? std::string("0") : "(" + sql + ")";
        }
        // BEGINSWITH, ENDSWITH, CONTAINS, LIKE, MATCHES: the in-memory comparison itself.
        if (left.kind == Kind::Object) return std::nullopt;
        // A missing constant is passed on as NULL, while one without a plain SQL form, such as an
        // array, sends the comparison to memory.
        auto bound = plainValue(value);
        if (!bound) return std::nullopt;
        parameters.push_back(*bound);
        return "ns_compare(" + std::to_string(static_cast<unsigned long>(type)) + ", " + std::to_string(options) +
               ", " + left.sql + ", ?)";
    }

    // Two columns.
    if (left.kind == Kind::Object || right.kind == Kind::Object) {
        if (left.kind != right.kind || !(equality || inequality)) return std::nullopt;
        // Keys of different entities may be the same number without naming the same object, so the
        // columns must not be compared.
        if (left.entity != right.entity) return never;
        return "(" + left.sql + (equality ? " IS " : " IS NOT ") + right.sql + ")";
    }
    const Category category = categoryOf(left.type);
    const bool same = category == categoryOf(right.type);
    if (equality || inequality) {
        // Columns of different categories are never equal, so a string column against a date
        // column needs no look at the rows.
        if (!same) return never;
        return "(" + left.sql + (equality ? " IS " : " IS NOT ") + right.sql + equalityCollate(category, options) + ")";
    }
    if (isOrdering(type)) {
        // Here the attribute types alone decide, so this raises whatever the rows hold.
        if (!same || category == Category::Data)
            NSException::raise(NSInvalidArgumentException,
                               std::string("Cannot order ") + NSAttributeDescription::nameOfAttributeType(left.type) +
                                   " and " + NSAttributeDescription::nameOfAttributeType(right.type) + " values");
        return "COALESCE(" + left.sql + " " + sqlOperator(type) + " " + right.sql + collate(category, options) + ", 0)";
    }
    if (type == Op::NSInPredicateOperatorType) return std::nullopt;
    return "ns_compare(" + std::to_string(static_cast<unsigned long>(type)) + ", " + std::to_string(options) + ", " +
           left.sql + ", " + right.sql + ")";
}

CDQuery CDQueryBuilder::build(const std::shared_ptr<NSPredicate>& predicate,
                              const std::shared_ptr<NSArray>& sortDescriptors) {
    CDQuery query;
    // The whole predicate is kept with its aggregates filled in, alongside the split into SQL and
    // residual made below.
    query.predicate = predicate ? resolveAggregates(predicate) : nullptr;
    if (query.predicate) {
        // At the top of an AND, each part goes to SQL or stays in memory on its own.
        std::vector<std::shared_ptr<NSPredicate>> parts;
        auto compound = as<NSCompoundPredicate>(query.predicate);
        if (compound && compound->compoundPredicateType() == NSCompoundPredicateType::NSAndPredicateType) {
            parts = compound->subpredicates();
        } else {
            parts.push_back(query.predicate);
        }
        std::vector<std::shared_ptr<NSPredicate>> rest;
        std::vector<std::string> conditions;
        for (const auto& part : parts) {
            // A fresh list for each part, so that a part that fails halfway takes its values with
            // it. If price < 5 OR tags.name = "x" pushes 5 and then meets a to-many path, that 5
            // must not shift the bindings of the other parts.
            std::vector<CDSQLValue> parameters;
            auto sql = translate(*part, parameters);
            if (!sql) {
                rest.push_back(part);
                continue;
            }
            conditions.push_back(*sql);
            for (auto& parameter : parameters) query.parameters.push_back(std::move(parameter));
        }
        // The parts can be joined without more brackets because a condition containing AND or OR
        // already carries its own.
        for (std::size_t i = 0; i < conditions.size(); ++i) query.where += (i ? " AND " : "") + conditions[i];
        if (rest.size() == 1) {
            query.residual = rest.front();
        } else if (!rest.empty()) {
            query.residual = NSCompoundPredicate::andPredicateWithSubpredicates(std::move(rest));
        }
    }
    if (sortDescriptors) {
        for (const auto& element : *sortDescriptors) {
            auto descriptor = as<NSSortDescriptor>(element);
            if (!descriptor)
                NSException::raise(
                    NSInvalidArgumentException,
                    "sortDescriptors must hold NSSortDescriptor objects, not " + element->descriptionText());
            // A sort key through a relationship adds its join here, or reuses the one made for the
            // predicate.
            Operand key = operand(*NSExpression::expressionForKeyPath(descriptor->key()));
            const Category category = categoryOf(key.type);
            if (key.kind != Operand::Kind::Attribute || category == Category::Data || category == Category::Other ||
                descriptor->comparator()) {
                // One key that SQL cannot sort by moves the whole sort to memory, since the keys
                // after it only break its ties. The loop still goes on, so later descriptors are
                // checked for their class and key path.
                query.sortedInSQL = false;
                continue;
            }
            // Each term ends with a comma and a space, ready for the primary key that closes the
            // list.
            query.orderBy += key.sql + collate(category, 0) + (descriptor->ascending() ? " ASC, " : " DESC, ");
        }
    }
    // The primary key settles ties, so equal rows come in a fixed order. When the sort is left to
    // memory, the terms gathered so far are dropped and the rows come in key order.
    query.orderBy = query.sortedInSQL ? query.orderBy + "t0.Z_PK" : "t0.Z_PK";
    // Must follow the loops above, since both can still add to joins_.
    query.from = "\"" + entity_.table + "\" t0" + joins_;
    return query;
}

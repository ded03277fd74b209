// Turns a fetch request's predicate and sort descriptors into SQL over an
// entity's table, with the semantics of their in-memory evaluation
// (Foundation/NSComparisonPredicate.h):
// - == and != are IS and IS NOT (nil equals nil; a value of another class
//   than the attribute's never equals), with an NSTEXT collation under [c]/[d];
// - orderings are false when either side is nil (COALESCE(x < y, 0)), strings
//   ordered by the NSTEXT collations; ordering values of two classes raises
//   NSInvalidArgumentException as it does in memory;
// - IN with a collection is an IN list (nil matches an NSNull member);
// - the string operators run ns_compare, the in-memory comparison itself;
// - key paths through to-one relationships are LEFT JOINs; a relationship (or
//   SELF) compares with objects and identifiers by primary key;
// - min, max, sum, average and count of an attribute (the aggregate form
//   "%K = min(%@)") are computed over the entity's saved rows first and enter
//   the predicate as constants.
// What cannot be translated (key paths through to-many relationships,
// transformable values, comparisons of other kinds) stays as a residual
// predicate for the rows SQL selected: at the top level of an AND the
// translatable parts still go to SQL.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CDStore.h"

class NSArray;
class NSExpression;
class NSPredicate;

struct CDQuery {
    // "\"ZBOOKING\" t0 LEFT JOIN ..." for the FROM clause.
    std::string from;
    // The WHERE condition, empty for none; its parameters in order.
    std::string where;
    std::vector<CDSQLValue> parameters;
    // The ORDER BY terms, always ending with t0.Z_PK.
    std::string orderBy;
    // False when the sort descriptors must be applied in memory.
    bool sortedInSQL = true;
    // The predicate with its aggregates computed (for in-memory evaluation), or nil.
    std::shared_ptr<NSPredicate> predicate;
    // What SQL could not do, evaluated in memory on the selected rows; nil when nothing.
    std::shared_ptr<NSPredicate> residual;

    // Binds the parameters from index 1 on.
    void bind(sqlite3_stmt* statement) const;
};

class CDQueryBuilder {
public:
    CDQueryBuilder(const CDEntityLayout& entity, CDStore& store) : entity_(entity), store_(store) {}

    // Raises NSInvalidArgumentException for a key path that names no property.
    CDQuery build(const std::shared_ptr<NSPredicate>& predicate, const std::shared_ptr<NSArray>& sortDescriptors);

private:
    struct Operand;
    std::shared_ptr<NSPredicate> resolveAggregates(const std::shared_ptr<NSPredicate>& predicate);
    std::shared_ptr<NSExpression> resolveAggregate(const std::shared_ptr<NSExpression>& expression);
    std::optional<std::string> translate(const NSPredicate& predicate, std::vector<CDSQLValue>& parameters);
    std::optional<std::string> comparison(const class NSComparisonPredicate& predicate,
                                          std::vector<CDSQLValue>& parameters);
    // The operand an expression stands for; raises for unknown key paths.
    Operand operand(const NSExpression& expression);
    // The column alias of a key path's prefix, joining tables as needed.
    std::string alias(const std::string& prefix, const CDSlot& toOne, const std::string& parentAlias);
    // The primary key a constant object or identifier has in this store for the entity, if any.
    std::optional<int64_t> keyOf(const id& value, const CDEntityLayout& entity) const;

    const CDEntityLayout& entity_;
    CDStore& store_;
    std::string joins_;
    std::vector<std::pair<std::string, std::string>> aliases_;  // key path prefix, alias
};

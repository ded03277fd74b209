/*
 * Turns a sealed model into SQLite table definitions and works out the SQL that takes a database
 * from one model to another. The definitions come from the entity layouts and are rendered as
 * CREATE statements on demand. Planning a migration first checks, property by property, whether
 * old rows can be carried over, then compares the tables of both models. Nothing here touches the
 * database, and the planned statements build on each other, so they must run in the order given.
 */
#include <unordered_map>
#include <unordered_set>

#include "CDStore.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectModel.h"

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The SQL of an attribute's default, for rows that a migration gives the column.
std::string defaultSQL(const CDSlot& slot) {
    if (slot.kind != CDSlot::Kind::Attribute || !slot.attribute->defaultValue()) return "NULL";
    CDSQLValue value;
    std::string problem;
    // The fit has to be checked first, because toSQL casts the object to the class its type
    // implies without looking. A default that does not fit or convert counts as none.
    if (!CDValues::fits(slot.attribute->defaultValue(), slot.type) ||
        !CDValues::toSQL(slot.attribute->defaultValue(), slot.type, value, problem))
        return "NULL";
    return CDValues::literal(value);
}

}  // namespace

std::string CDTableDefinition::createSQL(const std::string& tableName) const {
    std::string sql = "CREATE TABLE " + quoted(tableName) + " (";
    if (isJoin) {
        sql += "Z_SRC INTEGER NOT NULL, Z_DST INTEGER NOT NULL";
    } else {
        sql += "Z_PK INTEGER PRIMARY KEY, Z_OPT INTEGER NOT NULL DEFAULT 0";
    }
    for (const auto& column : columns) sql += ", " + quoted(column.name) + " " + column.type;
    // SQLite accepts table constraints only after the columns. With the pair as key, an owner can
    // hold a given member only once.
    if (isJoin) sql += ", PRIMARY KEY (Z_SRC, Z_DST)";
    return sql + ")";
}

std::vector<std::string> CDTableDefinition::indexSQL() const {
    std::vector<std::string> statements;
    for (const auto& column : indexedColumns)
        statements.push_back("CREATE INDEX IF NOT EXISTS " + quoted(name + "_" + column + "_INDEX") + " ON " +
                             quoted(name) + " (" + quoted(column) + ")");
    return statements;
}

std::vector<CDTableDefinition> CDStoreSchema::tables(const NSManagedObjectModel& model) {
    std::vector<CDTableDefinition> result;
    std::vector<CDTableDefinition> joins;
    std::unordered_set<std::string> joinNames;
    for (const auto& entity : model.entities()) {
        const CDEntityLayout& layout = *CDModelLayout::layoutOf(*entity);
        CDTableDefinition table;
        table.name = layout.table;
        table.entity = &layout;
        for (int index : layout.columnSlots) {
            const CDSlot& slot = layout.slots[static_cast<std::size_t>(index)];
            const bool toOne = slot.kind == CDSlot::Kind::ToOne;
            table.columns.push_back(
                {slot.column, toOne ? "INTEGER" : CDValues::columnType(slot.type), defaultSQL(slot)});
            // To-one columns are indexed even when the slot is not marked, since a to-many without
            // a join table is kept through its inverse's column.
            if (toOne || slot.indexed) table.indexedColumns.push_back(slot.column);
        }
        for (const auto& column : layout.orderColumns) table.columns.push_back({column, "INTEGER", "NULL"});
        result.push_back(std::move(table));
        for (const auto& slot : layout.slots) {
            // Two slots can name the same join table, such as the two sides of a many-to-many; the
            // first one defines it and the others are skipped.
            if (slot.storage != CDSlot::Storage::JoinTable || !joinNames.insert(slot.joinTable).second) continue;
            CDTableDefinition join;
            join.name = slot.joinTable;
            join.isJoin = true;
            join.columns = {{"Z_SRC_ORD", "INTEGER", "NULL"}, {"Z_DST_ORD", "INTEGER", "NULL"}};
            // The primary key starts with Z_SRC and so does not help a search by Z_DST alone,
            // which needs this index.
            join.indexedColumns = {"Z_DST"};
            joins.push_back(std::move(join));
        }
    }
    for (auto& join : joins) result.push_back(std::move(join));
    return result;
}

namespace {

// What a relationship's stored form depends on.
std::string relationshipShape(const CDSlot& slot) {
    // Serves both as the value compared and as the wording of the refusal, for example "to-many
    // ordered to Tag inverse notes". Optionality is left out, so changing it does not block a
    // migration.
    auto destination = slot.relationship->destinationEntity();
    auto inverse = slot.relationship->inverseRelationship();
    return std::string(slot.isToMany() ? "to-many" : "to-one") + (slot.ordered ? " ordered" : "") + " to " +
           (destination ? destination->name() : std::string()) + " inverse " +
           (inverse ? inverse->name() : std::string("(none)"));
}

}  // namespace

// Returns an empty string on success. Every refusal comes before the first statement is added, but
// mustBeEmpty may already hold entries by then. Entities and properties are matched by name alone,
// so a renamed one counts as removed and added, and its old values are not carried over.
std::string CDStoreSchema::planMigration(const NSManagedObjectModel& from, const NSManagedObjectModel& to,
                                         std::vector<std::string>& statements,
                                         std::vector<std::pair<std::string, std::string>>& mustBeEmpty) {
    // Can the rows of each entity that stays be carried over?
    for (const auto& entity : to.entities()) {
        auto old = from.entityNamed(entity->name());
        if (!old) continue;
        const CDEntityLayout& newLayout = *CDModelLayout::layoutOf(*entity);
        const CDEntityLayout& oldLayout = *CDModelLayout::layoutOf(*old);
        for (const auto& slot : newLayout.slots) {
            const int oldIndex = oldLayout.slot(slot.name);
            const std::string where = "entity " + entity->name() + ", property " + slot.name + ": ";
            if (oldIndex < 0) {
                // A new to-many is never mandatory here, as existing rows can simply have no
                // members. A new non-optional to-one always is, because only attributes have
                // defaults.
                const bool mandatory = !slot.optional && slot.kind != CDSlot::Kind::ToMany &&
                                       !(slot.attribute && slot.attribute->defaultValue());
                if (mandatory)
                    mustBeEmpty.emplace_back(newLayout.table,
                                             where + "a new mandatory property without a default value");
                continue;
            }
            const CDSlot& oldSlot = oldLayout.slots[static_cast<std::size_t>(oldIndex)];
            if (oldSlot.kind != slot.kind)
                return where + "it changed between attribute, to-one and to-many relationship";
            if (slot.kind == CDSlot::Kind::Attribute && oldSlot.type != slot.type)
                return where + "its type changed from " + NSAttributeDescription::nameOfAttributeType(oldSlot.type) +
                       " to " + NSAttributeDescription::nameOfAttributeType(slot.type);
            if (slot.isRelationship() && relationshipShape(oldSlot) != relationshipShape(slot))
                return where + "it changed from " + relationshipShape(oldSlot) + " to " + relationshipShape(slot);
        }
    }
    const auto oldTables = tables(from);
    const auto newTables = tables(to);
    std::unordered_map<std::string, const CDTableDefinition*> oldByName;
    for (const auto& table : oldTables) oldByName[table.name] = &table;
    std::unordered_set<std::string> kept;
    for (const auto& table : newTables) {
        kept.insert(table.name);
        auto found = oldByName.find(table.name);
        if (found == oldByName.end()) {
            statements.push_back(table.createSQL(table.name));
            if (table.entity)
                statements.push_back("INSERT OR IGNORE INTO Z_PRIMARYKEY (Z_NAME, Z_MAX) VALUES ('" +
                                     table.entity->name + "', 0)");
            continue;
        }
        const CDTableDefinition& old = *found->second;
        std::unordered_map<std::string, std::string> oldColumns;
        for (const auto& column : old.columns) oldColumns[column.name] = column.type;
        // Equal counts plus every new column found with its old type mean the same set of columns.
        // Their order does not matter, nor does a changed default.
        bool same = old.columns.size() == table.columns.size();
        for (const auto& column : table.columns) {
            auto oldColumn = oldColumns.find(column.name);
            if (oldColumn == oldColumns.end() || oldColumn->second != column.type) same = false;
        }
        if (same) continue;
        // Rebuild the table with the new columns, carrying over the ones that stay.
        const std::string temporary = "Z_MIGRATING_" + table.name;
        // The two lists run in parallel. With "ZTITLE" kept and "ZRANK" added with default 5,
        // names ends in "ZTITLE", "ZRANK" and values in "ZTITLE", 5. Copying Z_PK keeps the keys
        // that other tables refer to valid.
        std::string names = table.isJoin ? "Z_SRC, Z_DST" : "Z_PK, Z_OPT";
        std::string values = names;
        for (const auto& column : table.columns) {
            names += ", \"" + column.name + "\"";
            values += ", " + (oldColumns.count(column.name) ? "\"" + column.name + "\"" : column.defaultSQL);
        }
        statements.push_back(table.createSQL(temporary));
        statements.push_back("INSERT INTO \"" + temporary + "\" (" + names + ") SELECT " + values + " FROM \"" +
                             table.name + "\"");
        // The rows are copied by now, and the old table must go before the rename can take its
        // name. Its indexes go with it.
        statements.push_back("DROP TABLE \"" + table.name + "\"");
        statements.push_back("ALTER TABLE \"" + temporary + "\" RENAME TO \"" + table.name + "\"");
    }
    for (const auto& table : oldTables) {
        if (kept.count(table.name)) continue;
        statements.push_back("DROP TABLE \"" + table.name + "\"");
        if (table.entity) statements.push_back("DELETE FROM Z_PRIMARYKEY WHERE Z_NAME = '" + table.entity->name + "'");
    }
    // Indexes come last, when each table has its final name and columns. IF NOT EXISTS passes over
    // those that untouched tables still have.
    for (const auto& table : newTables)
        for (auto& sql : table.indexSQL()) statements.push_back(std::move(sql));
    return {};
}

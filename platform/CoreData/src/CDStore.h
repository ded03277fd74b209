// One open store: an SQLite database laid out as CDModelLayout.h describes,
// with its statements prepared once and kept. Every call runs under the
// coordinator's lock (the caller takes it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDAccess.h"
#include "CDSQLite.h"
#include "CDValues.h"

class NSDictionary;
class NSError;

// A table as the store lays it out (CDStoreSchema.cpp).
struct CDTableDefinition {
    struct Column {
        std::string name;
        std::string type;
        std::string defaultSQL;  // for a column a migration adds ("NULL" when none)
    };
    std::string name;
    std::vector<Column> columns;  // after the primary key (or the key columns of a join table)
    bool isJoin = false;
    const CDEntityLayout* entity = nullptr;
    std::vector<std::string> indexedColumns;

    std::string createSQL(const std::string& tableName) const;
    std::vector<std::string> indexSQL() const;
};

namespace CDStoreSchema {

// The tables of a sealed model (entity tables, then join tables).
std::vector<CDTableDefinition> tables(const NSManagedObjectModel& model);
// The statements that migrate a database from one model to the other, or
// the reason it cannot be inferred. mustBeEmpty lists tables that need to be
// empty for it (an added mandatory property without a default).
std::string planMigration(const NSManagedObjectModel& from, const NSManagedObjectModel& to,
                          std::vector<std::string>& statements,
                          std::vector<std::pair<std::string, std::string>>& mustBeEmpty);

}  // namespace CDStoreSchema

class CDStore {
public:
    enum class Found { Yes, No, Failed };

    // Opens the database at path (a new in-memory one when inMemory) for the
    // store, creating, checking or migrating it (see
    // NSPersistentStoreCoordinator.h); nullptr and an error otherwise.
    static std::unique_ptr<CDStore> open(const std::shared_ptr<NSPersistentStore>& owner, NSManagedObjectModel& model,
                                         const std::string& path, bool inMemory, bool migrate,
                                         std::shared_ptr<NSError>* error);
    ~CDStore();

    CDDatabase& database() { return *db_; }
    std::shared_ptr<NSDictionary> metadata() const { return metadata_; }
    const std::string& identifier() const { return identifier_; }

    // The identifier of a row of this store.
    std::shared_ptr<NSManagedObjectID> idFor(const CDEntityLayout& entity, int64_t primaryKey) const;
    // The entity description behind a layout.
    const std::shared_ptr<NSEntityDescription>& entityOf(const CDEntityLayout& entity) const {
        return entities_[static_cast<std::size_t>(entity.index)];
    }

    // Reading. Failed leaves the reason in database().
    Found readRow(const CDEntityLayout& entity, int64_t primaryKey, CDRow& row);
    bool readRows(const CDEntityLayout& entity, const std::vector<int64_t>& primaryKeys,
                  const std::function<void(int64_t, CDRow&&)>& each);
    bool readMembers(const CDSlot& slot, int64_t ownerKey, std::vector<int64_t>& members);
    // The columns a fetch selects for rows ("t0.Z_PK, t0.Z_OPT, t0.Z...") and
    // the row they give from a statement (its columns from first on).
    static std::string rowColumns(const CDEntityLayout& entity, const std::string& alias);
    void rowFrom(sqlite3_stmt* statement, int first, const CDEntityLayout& entity, CDRow& row) const;

    // Writing, inside begin() ... commit() (rollback() on failure).
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    // Hands out count primary keys of the entity: first ... first + count - 1.
    bool allocateKeys(const CDEntityLayout& entity, int64_t count, int64_t& first);
    Found rowVersion(const CDEntityLayout& entity, int64_t primaryKey, int64_t& version);
    // The columns are the entity's value columns followed by its order columns.
    bool insertRow(const CDEntityLayout& entity, int64_t primaryKey, int64_t version,
                   const std::vector<CDSQLValue>& columns);
    bool updateRow(const CDEntityLayout& entity, int64_t primaryKey, int64_t version,
                   const std::vector<CDSQLValue>& columns);
    // Deletes the row with its join table rows.
    bool deleteRow(const CDEntityLayout& entity, int64_t primaryKey);
    // The position of a member in an ordered to-many kept through the inverse column.
    bool writeOrder(const CDSlot& slot, int64_t memberKey, int64_t position);
    // Makes a join-table to-many of the owner hold exactly these members (in order).
    bool writeJoin(const CDSlot& slot, int64_t ownerKey, const std::vector<int64_t>& members, bool ownerIsNew);

private:
    CDStore(std::unique_ptr<CDDatabase> db, const std::shared_ptr<NSPersistentStore>& owner,
            NSManagedObjectModel& model);
    bool create(NSManagedObjectModel& model, std::shared_ptr<NSError>* error);
    bool migrateFrom(const std::shared_ptr<NSManagedObjectModel>& old, NSManagedObjectModel& model,
                     std::shared_ptr<NSError>* error);
    bool writeMetadata(NSManagedObjectModel& model, std::shared_ptr<NSError>* error);
    bool finishOpening(NSManagedObjectModel& model, bool inMemory, std::shared_ptr<NSError>* error);
    bool step(sqlite3_stmt* statement);
    // Runs a statement whose one parameter is a primary key and hands over its row, if any.
    Found readByKey(sqlite3_stmt* statement, int64_t primaryKey, const std::function<void(sqlite3_stmt*)>& row);

    struct EntitySQL {
        std::string select, insert, update, remove, version;
        sqlite3_stmt *selectStatement = nullptr, *insertStatement = nullptr, *updateStatement = nullptr,
                     *versionStatement = nullptr;
    };
    // The statement of an entity, prepared once and kept; reset for this use.
    sqlite3_stmt* entityStatement(sqlite3_stmt*& statement, const std::string& sql);
    std::unique_ptr<CDDatabase> db_;
    std::weak_ptr<NSPersistentStore> owner_;
    std::vector<std::shared_ptr<NSEntityDescription>> entities_;
    std::vector<EntitySQL> sql_;
    std::shared_ptr<NSDictionary> metadata_;
    std::string identifier_;
    std::string path_;
    bool inTransaction_ = false;
    std::unordered_map<const CDSlot*, sqlite3_stmt*> orderStatements_;
};

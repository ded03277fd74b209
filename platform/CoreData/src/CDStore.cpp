/*
 * Keeps the objects of a managed object model as rows of an SQLite database. Opening decides
 * between creating a new store, using an existing one and migrating it, and the successful paths
 * all end in finishOpening. The constructor writes the SQL text of each entity once; the
 * statements are compiled on first use and then reused by the row methods. Writes can be grouped
 * between begin and commit, with rollback undoing them, and allocateKeys joins a transaction that
 * is already open. Methods that report failure by their result leave the reason in the database
 * connection, where the caller reads it.
 */
#include "CDStore.h"

#include "CDModelFile.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"

namespace {

// The metadata key of the model a store was written with (kept out of NSPersistentStore::metadata()).
const char* const kStoreModelKey = "StoreModel";

// The separator goes before each part but the first: three parts a, b, c with ", " give "a, b, c",
// and no parts give an empty string.
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// The error for a failure while opening: a file that is not a database or is
// damaged reads as corrupt, anything else as a store that cannot be opened.
std::shared_ptr<NSError> openError(int resultCode, const std::string& message, const std::string& path) {
    // The constants below are primary codes, so the extended part has to be masked off first.
    const int primary = resultCode & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return CDSQLite::cocoaError(NSFileReadCorruptFileError,
                                    "The store file is not a database or is damaged: " + path, resultCode, message,
                                    path);
    return CDSQLite::cocoaError(NSPersistentStoreOpenError, "The store cannot be opened: " + path, resultCode, message,
                                path);
}

// Whether a write could begin; a store busy with another connection's write
// counts as writable. On false the database holds the failure.
bool writable(CDDatabase& db) {
    (void)db.execute("PRAGMA busy_timeout = 0");  // a busy store answers at once
    // BEGIN IMMEDIATE asks for the write lock right away, where a plain BEGIN would put that off
    // until the first write.
    bool canWrite = true;
    if (db.execute("BEGIN IMMEDIATE")) {
        (void)db.execute("ROLLBACK");  // nothing was written
    } else {
        // Busy or locked means that someone else holds the lock at the moment, which says nothing
        // against writing to the file.
        const int primary = db.resultCode() & 0xff;
        canWrite = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
    // On failure the timeout stays 0: another statement could replace the recorded reason, and
    // finishOpening gives the connection up anyway.
    if (canWrite) (void)db.execute("PRAGMA busy_timeout = 5000");  // as CDDatabase::open sets it
    return canWrite;
}

}  // namespace

// entities_ and sql_ are filled in the same order, and other methods index both with the layout's
// index, so the layouts must be numbered in the order of model.entities(). The layout pointer is
// dereferenced unchecked, so each entity needs its layout before a store is constructed.
CDStore::CDStore(std::unique_ptr<CDDatabase> db, const std::shared_ptr<NSPersistentStore>& owner,
                 NSManagedObjectModel& model)
    : db_(std::move(db)), owner_(owner), entities_(model.entities()) {
    for (const auto& entity : entities_) {
        const CDEntityLayout& layout = *CDModelLayout::layoutOf(*entity);
        std::vector<std::string> columns, assignments, marks;
        // The order of columnSlots fixes the order of columns in all the SQL below; rowFrom reads
        // and the write methods bind in that same order.
        for (int index : layout.columnSlots) {
            const std::string& column = layout.slots[static_cast<std::size_t>(index)].column;
            columns.push_back("\"" + column + "\"");
            assignments.push_back("\"" + column + "\" = ?");
            marks.push_back("?");
        }
        // A new row also gets its positions in ordered relationships.
        std::vector<std::string> insertColumns = columns, insertMarks = marks;
        for (const auto& column : layout.orderColumns) {
            insertColumns.push_back("\"" + column + "\"");
            insertMarks.push_back("?");
        }
        const std::string table = "\"" + layout.table + "\"";
        EntitySQL sql;
        // For table T with columns A and B this is SELECT Z_OPT, "A", "B" FROM "T" WHERE Z_PK = ?.
        // The key is not selected, so Z_OPT is result column 0, as readRow expects.
        sql.select = "SELECT Z_OPT" + std::string(columns.empty() ? "" : ", " + join(columns, ", ")) + " FROM " +
                     table + " WHERE Z_PK = ?";
        // With columns A and B and one order column O there are five parameters: key, version, A,
        // B, O. An entity without columns still gets valid SQL, because the leading comma is added
        // only when there is something to follow it.
        sql.insert = "INSERT INTO " + table + " (Z_PK, Z_OPT" +
                     std::string(insertColumns.empty() ? "" : ", " + join(insertColumns, ", ")) + ") VALUES (?, ?" +
                     std::string(insertMarks.empty() ? "" : ", " + join(insertMarks, ", ")) + ")";
        // Order columns are left out, so updating a row keeps its positions; writeOrder changes
        // those. The key is the last parameter, after the version and the columns.
        sql.update = "UPDATE " + table + " SET Z_OPT = ?" +
                     std::string(assignments.empty() ? "" : ", " + join(assignments, ", ")) + " WHERE Z_PK = ?";
        sql.remove = "DELETE FROM " + table + " WHERE Z_PK = ?";
        sql.version = "SELECT Z_OPT FROM " + table + " WHERE Z_PK = ?";
        sql_.push_back(std::move(sql));
    }
}

// A transaction still open when the store goes away is undone, not committed.
CDStore::~CDStore() {
    if (inTransaction_) rollback();
}

// An empty database becomes a new store, one with Z_METADATA is checked against the model, and one
// with other tables is refused unchanged. On each failure error is set and the store object, which
// owns the connection, is destroyed with it.
std::unique_ptr<CDStore> CDStore::open(const std::shared_ptr<NSPersistentStore>& owner, NSManagedObjectModel& model,
                                       const std::string& path, bool inMemory, bool migrate,
                                       std::shared_ptr<NSError>* error) {
    int rc = SQLITE_OK;
    std::string message;
    // Creation is allowed, so a missing file becomes an empty database and takes the path of a new
    // store below.
    auto db = CDDatabase::open(path, true, inMemory, rc, message);
    if (!db) {
        NSSetError(error, openError(rc, message, path));
        return nullptr;
    }
    std::unique_ptr<CDStore> store(new CDStore(std::move(db), owner, model));
    store->path_ = path;
    CDDatabase& database = *store->db_;

    // What is there: nothing (a new store), a store, or something else.
    std::vector<std::string> tables;
    // SQLite does not read a file's header when opening it, so a file that is not a database is
    // first noticed by this query.
    sqlite3_stmt* probe = database.statement("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (probe) {
        CDStatementScope scope(probe);
        int step;
        while ((step = database.step(probe)) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(probe, 0)));
        // From here probe serves as a flag: null means the table list could not be read in full.
        // The scope has its own copy of the pointer and still resets the statement.
        if (step != SQLITE_DONE) probe = nullptr;
    }
    if (!probe) {
        NSSetError(error, openError(database.resultCode(), database.message(), path));
        return nullptr;
    }
    if (tables.empty()) {
        if (!store->create(model, error)) return nullptr;
        return store->finishOpening(model, inMemory, error) ? std::move(store) : nullptr;
    }
    bool hasMetadata = false;
    for (const auto& name : tables) hasMetadata = hasMetadata || name == "Z_METADATA";
    if (!hasMetadata) {
        NSSetError(error,
                   CDSQLite::cocoaError(NSPersistentStoreIncompatibleSchemaError,
                                        "The database is not a store of this kind: " + path, SQLITE_OK, {}, path));
        return nullptr;
    }
    std::shared_ptr<NSDictionary> metadata;
    // Row 1 is the one writeMetadata writes. Without it metadata stays null and the check for
    // hashes and UUID below rejects the store.
    if (sqlite3_stmt* read = database.statement("SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1")) {
        CDStatementScope scope(read);
        if (database.step(read) == SQLITE_ROW) {
            auto data = NSData::dataWithBytes(sqlite3_column_blob(read, 0),
                                              static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
            metadata = as<NSDictionary>(
                NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, nullptr));
        } else if (database.resultCode() != SQLITE_OK && database.resultCode() != SQLITE_DONE) {
            NSSetError(error, openError(database.resultCode(), database.message(), path));
            return nullptr;
        }
    }
    auto hashes = metadata ? as<NSDictionary>(metadata->objectForKey(NSStoreModelVersionHashesKey)) : nullptr;
    auto uuid = metadata ? as<NSString>(metadata->objectForKey(NSStoreUUIDKey)) : nullptr;
    if (!hashes || !uuid) {
        NSSetError(error,
                   CDSQLite::cocoaError(NSFileReadCorruptFileError,
                                        "The store's metadata is missing or damaged: " + path, SQLITE_OK, {}, path));
        return nullptr;
    }
    // The identity comes from the file, and a migration writes the same one back, so a store keeps
    // its UUID across model changes.
    store->identifier_ = uuid->text();
    auto wanted = model.entityVersionHashesByName();
    // The dictionaries are compared as a whole, so an entity added, removed or changed since the
    // store was written makes the model incompatible.
    if (!hashes->isEqualToDictionary(wanted.get())) {
        if (!migrate) {
            NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreIncompatibleVersionHashError,
                                                   "The model used to open the store is incompatible with the one "
                                                   "used to create the store: " +
                                                       path,
                                                   SQLITE_OK, {}, path));
            return nullptr;
        }
        // The old model is rebuilt from the copy kept in the metadata and must be sealed before a
        // migration can be planned from it. Either step can fail: the first returns null, the
        // second returns a non-empty problem.
        std::string problem;
        auto old = CDModelFile::modelFromPropertyList(metadata->objectForKey(kStoreModelKey), problem);
        if (old) problem = CDModelLayout::seal(*old);
        if (!old || !problem.empty()) {
            NSSetError(error, CDSQLite::cocoaError(NSMigrationError,
                                                   "The store's own model cannot be read for a migration: " + problem,
                                                   SQLITE_OK, {}, path));
            return nullptr;
        }
        if (!store->migrateFrom(old, model, error)) return nullptr;
    } else {
        // A migration sets metadata_ through writeMetadata; here it is taken from the file. Either
        // way it must be set before finishOpening, which dereferences it.
        store->metadata_ = metadata;
    }
    return store->finishOpening(model, inMemory, error) ? std::move(store) : nullptr;
}

// Runs last for new, existing and migrated stores alike, and needs metadata_ to be set. The
// synchronous setting belongs to the connection, not the file, so it has to be given at each
// opening. A store in memory skips the journal settings and the write test.
bool CDStore::finishOpening(NSManagedObjectModel& model, bool inMemory, std::shared_ptr<NSError>* error) {
    // Settings of the connection; the journal mode is already WAL for a store of ours.
    if (!inMemory && !db_->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL")) {
        NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
        return false;
    }
    // A file that reads but cannot be written (its shared-memory file or its
    // folder refuses writes, so SQLite falls back to reading only) would take
    // every later save and fail it: such a store does not open.
    if (!inMemory && !writable(*db_)) {
        NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
        return false;
    }
    // A store just created already has these indexes and runs the same statements again here, so
    // indexSQL must produce SQL that succeeds when the index exists.
    for (const auto& table : CDStoreSchema::tables(model)) {
        for (const auto& sql : table.indexSQL()) {
            if (!db_->execute(sql)) {
                NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
                return false;
            }
        }
    }
    // The public metadata leaves the stored model out.
    auto visible = metadata_->mutableCopy();
    // Matters for metadata read from the file; writeMetadata has already left the model out of
    // what it assigns. The removal is done on a copy, so the dictionary that was read stays as it
    // was.
    visible->removeObjectForKey(std::string_view(kStoreModelKey));
    metadata_ = visible;
    return true;
}

// Both create and migrateFrom call this inside their transaction, so the metadata row is committed
// together with the tables it describes. For a store in a file, metadata_ changes only after the
// row has been written.
bool CDStore::writeMetadata(NSManagedObjectModel& model, std::shared_ptr<NSError>* error) {
    auto metadata = NSMutableDictionary::dictionary();
    // An empty path marks a store in memory here and in create, while open and finishOpening go by
    // their inMemory argument; the two must agree.
    metadata->setObjectForKey(NSString::stringWithText(path_.empty() ? NSInMemoryStoreType : NSSQLiteStoreType),
                              NSStoreTypeKey);
    metadata->setObjectForKey(NSString::stringWithText(identifier_), NSStoreUUIDKey);
    metadata->setObjectForKey(model.entityVersionHashesByName(), NSStoreModelVersionHashesKey);
    // The row, with the model kept for a later migration, is for a store that is opened again: a store in
    // memory ends with its coordinator, so it has the public metadata only.
    if (path_.empty()) {
        metadata_ = metadata;
        return true;
    }
    std::string problem;
    id modelPlist = CDModelFile::propertyListFromModel(model, problem);
    if (!modelPlist) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreIncompatibleSchemaError,
                                               "The model cannot be kept in the store: " + problem));
        return false;
    }
    // The model goes into a separate copy, so that the dictionary later assigned to metadata_
    // never contains it.
    auto stored = metadata->mutableCopy();
    stored->setObjectForKey(modelPlist, kStoreModelKey);
    auto data = NSPropertyListSerialization::dataWithPropertyList(stored, NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    sqlite3_stmt* write =
        data ? db_->statement("INSERT OR REPLACE INTO Z_METADATA (Z_VERSION, Z_PLIST) VALUES (1, ?)") : nullptr;
    if (write) {
        CDStatementScope scope(write);
        // SQLITE_STATIC makes SQLite use the bytes in place, so data must stay alive until the
        // step is done. It is declared outside the scope for the statement and outlives it.
        sqlite3_bind_blob64(write, 1, data->bytes(), data->length(), SQLITE_STATIC);
        if (db_->step(write) == SQLITE_DONE) {
            // As when the store is opened again: the public metadata leaves the stored model out.
            metadata_ = metadata;
            return true;
        }
    }
    NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreOpenError, "The store's metadata cannot be written",
                                           db_->resultCode(), db_->message(), path_));
    return false;
}

// Builds the tables, key counters, indexes and metadata in one transaction. If a step fails the
// file still has no tables, and the next opening treats it as a new store again.
bool CDStore::create(NSManagedObjectModel& model, std::shared_ptr<NSError>* error) {
    identifier_ = NSUUID::UUID()->UUIDString()->text();
    const bool inMemory = path_.empty();
    // This has to come before begin(), because SQLite cannot switch to WAL inside a transaction.
    if (!inMemory && !db_->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL")) {
        NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
        return false;
    }
    // Z_PRIMARYKEY holds the highest key handed out for each entity. Counters start at 0, so the
    // first key allocateKeys gives is 1.
    std::vector<std::string> statements = {
        "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_PLIST BLOB)",
        "CREATE TABLE Z_PRIMARYKEY (Z_NAME TEXT PRIMARY KEY, Z_MAX INTEGER NOT NULL)",
    };
    for (const auto& table : CDStoreSchema::tables(model)) {
        statements.push_back(table.createSQL(table.name));
        for (auto& sql : table.indexSQL()) statements.push_back(std::move(sql));
        // A table that belongs to no entity has no counter row.
        if (table.entity)
            statements.push_back("INSERT INTO Z_PRIMARYKEY (Z_NAME, Z_MAX) VALUES ('" + table.entity->name + "', 0)");
    }
    if (!begin()) {
        NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
        return false;
    }
    for (const auto& sql : statements) {
        if (!db_->execute(sql)) {
            const int rc = db_->resultCode();
            const std::string message = db_->message();
            rollback();
            NSSetError(error, openError(rc, message, path_));
            return false;
        }
    }
    if (!writeMetadata(model, error)) {
        rollback();
        return false;
    }
    // No rollback is needed here, since commit() rolls back by itself when it fails.
    if (!commit()) {
        NSSetError(error, openError(db_->resultCode(), db_->message(), path_));
        return false;
    }
    return true;
}

// Planning and the checks for empty tables come first and change nothing. The statements and the
// new metadata then run in one transaction; SQLite also undoes schema changes on rollback, so a
// failed migration leaves the old tables, rows and metadata in place.
bool CDStore::migrateFrom(const std::shared_ptr<NSManagedObjectModel>& old, NSManagedObjectModel& model,
                          std::shared_ptr<NSError>* error) {
    std::vector<std::string> statements;
    std::vector<std::pair<std::string, std::string>> mustBeEmpty;
    const std::string problem = CDStoreSchema::planMigration(*old, model, statements, mustBeEmpty);
    // Sets the caller's error and returns false, so that each failure below can be a single return
    // statement.
    auto fail = [&](const std::string& reason, int rc = SQLITE_OK, const std::string& message = {}) {
        NSSetError(error, CDSQLite::cocoaError(NSMigrationError, "The store cannot be migrated to the model: " + reason,
                                               rc, message, path_));
        return false;
    };
    if (!problem.empty()) return fail(problem);
    for (const auto& [table, reason] : mustBeEmpty) {
        // EXISTS stops at the first row, so the check stays cheap on a large table. It always
        // yields one row, holding 0 or 1, which is why any result but SQLITE_ROW is a failure.
        sqlite3_stmt* check = db_->statement("SELECT EXISTS (SELECT 1 FROM \"" + table + "\")");
        if (!check) return fail(reason, db_->resultCode(), db_->message());
        CDStatementScope scope(check);
        if (db_->step(check) != SQLITE_ROW) return fail(reason, db_->resultCode(), db_->message());
        if (sqlite3_column_int(check, 0)) return fail(reason + ", and the entity has rows");
    }
    if (!begin()) return fail("the store is busy", db_->resultCode(), db_->message());
    for (const auto& sql : statements) {
        if (!db_->execute(sql)) {
            const int rc = db_->resultCode();
            const std::string message = db_->message();
            rollback();
            return fail("a step failed (" + sql + ")", rc, message);
        }
    }
    // Kept apart from the caller's error, so that this failure too is reported as
    // NSMigrationError.
    std::shared_ptr<NSError> metadataError;
    if (!writeMetadata(model, &metadataError)) {
        rollback();
        return fail("its metadata cannot be written");
    }
    if (!commit()) return fail("the migration could not be committed", db_->resultCode(), db_->message());
    return true;
}

// The layout's index finds the entity object. owner_ is locked for each ID instead of being held,
// so that this object does not keep its NSPersistentStore alive.
std::shared_ptr<NSManagedObjectID> CDStore::idFor(const CDEntityLayout& entity, int64_t primaryKey) const {
    return CDAccess::permanentID(entities_[static_cast<std::size_t>(entity.index)], owner_.lock(), primaryKey);
}

// For callers that need just success or failure: a returned row counts as success, and the reason
// for a failure stays in db_.
bool CDStore::step(sqlite3_stmt* statement) {
    const int rc = db_->step(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// With alias t0 and columns A and B the result is t0.Z_PK, t0.Z_OPT, t0."A", t0."B". The key is
// column 0, so rowFrom must be given 1 as its first column for such a query.
std::string CDStore::rowColumns(const CDEntityLayout& entity, const std::string& alias) {
    std::string out = alias + ".Z_PK, " + alias + ".Z_OPT";
    for (int index : entity.columnSlots)
        out += ", " + alias + ".\"" + entity.slots[static_cast<std::size_t>(index)].column + "\"";
    return out;
}

// first is the result column of Z_OPT, and the entity's columns must follow it in the order of
// columnSlots. It is 0 for an entity's own select and 1 after rowColumns.
void CDStore::rowFrom(sqlite3_stmt* statement, int first, const CDEntityLayout& entity, CDRow& row) const {
    row.version = sqlite3_column_int64(statement, first);
    // There is one value per slot, including slots without a column here; those stay null, as does
    // a reference that is NULL in the database.
    row.values.assign(entity.slots.size(), nullptr);
    int column = first + 1;
    for (int index : entity.columnSlots) {
        const CDSlot& slot = entity.slots[static_cast<std::size_t>(index)];
        if (slot.kind == CDSlot::Kind::Attribute) {
            row.values[static_cast<std::size_t>(index)] = CDValues::fromSQL(statement, column, slot.type);
        } else if (sqlite3_column_type(statement, column) != SQLITE_NULL && slot.destination) {
            row.values[static_cast<std::size_t>(index)] =
                idFor(*slot.destination, sqlite3_column_int64(statement, column));
        }
        // Advances for skipped values as well, or a NULL reference would shift all later columns
        // by one.
        ++column;
    }
}

// statement refers to the caller's stored pointer, which saves looking the SQL up by its text on
// each call. Passing keep is essential: a statement from the limited cache could be finalized
// while this pointer still refers to it. If preparing fails the pointer stays null and the next
// call tries again.
sqlite3_stmt* CDStore::entityStatement(sqlite3_stmt*& statement, const std::string& sql) {
    if (statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return statement;
    }
    statement = db_->statement(sql, true);
    return statement;
}

// A null statement, meaning that preparing failed, is accepted and reported as Failed, so callers
// can pass the result of entityStatement directly. The callback runs while the statement stands on
// its row; afterwards the scope resets it, so column pointers must not be kept.
CDStore::Found CDStore::readByKey(sqlite3_stmt* statement, int64_t primaryKey,
                                  const std::function<void(sqlite3_stmt*)>& row) {
    if (!statement) return Found::Failed;
    CDStatementScope scope(statement);
    sqlite3_bind_int64(statement, 1, primaryKey);
    const int rc = db_->step(statement);
    if (rc == SQLITE_DONE) return Found::No;
    if (rc != SQLITE_ROW) return Found::Failed;
    row(statement);
    return Found::Yes;
}

CDStore::Found CDStore::readRow(const CDEntityLayout& entity, int64_t primaryKey, CDRow& row) {
    EntitySQL& sql = sql_[static_cast<std::size_t>(entity.index)];
    return readByKey(entityStatement(sql.selectStatement, sql.select), primaryKey,
                     [&](sqlite3_stmt* statement) { rowFrom(statement, 0, entity, row); });
}

// Rows arrive in no set order. A key without a row is skipped silently and a repeated key yields
// one row, so the number of calls to each can be smaller than the number of keys. The count must
// stay within SQLite's limit on parameters, beyond which preparing fails.
bool CDStore::readRows(const CDEntityLayout& entity, const std::vector<int64_t>& primaryKeys,
                       const std::function<void(int64_t, CDRow&&)>& each) {
    if (primaryKeys.empty()) return true;
    std::string marks = "?";
    // The text depends on the number of keys (three give "?, ?, ?"), so each batch size takes its
    // own place in the statement cache.
    for (std::size_t i = 1; i < primaryKeys.size(); ++i) marks += ", ?";
    sqlite3_stmt* statement = db_->statement("SELECT " + rowColumns(entity, "t0") + " FROM \"" + entity.table +
                                             "\" t0 WHERE t0.Z_PK IN (" + marks + ")");
    if (!statement) return false;
    CDStatementScope scope(statement);
    for (std::size_t i = 0; i < primaryKeys.size(); ++i)
        sqlite3_bind_int64(statement, static_cast<int>(i + 1), primaryKeys[i]);
    int rc;
    // The statement is still active while each runs; a nested call with the same entity and number
    // of keys would reset it. After an error, rows already passed on are not taken back.
    while ((rc = db_->step(statement)) == SQLITE_ROW) {
        CDRow row;
        rowFrom(statement, 1, entity, row);
        each(sqlite3_column_int64(statement, 0), std::move(row));
    }
    return rc == SQLITE_DONE;
}

// Appends to members without clearing it first. The position comes first in the order when the
// slot is ordered; the key or rowid then breaks ties, so that repeated reads agree.
bool CDStore::readMembers(const CDSlot& slot, int64_t ownerKey, std::vector<int64_t>& members) {
    std::string sql;
    // The reference is stored in the members' own rows: those whose column holds the owner's key
    // are the members.
    if (slot.storage == CDSlot::Storage::InverseColumn) {
        sql = "SELECT Z_PK FROM \"" + slot.destination->table + "\" WHERE \"" + slot.column + "\" = ? ORDER BY " +
              (slot.ordered ? "\"" + slot.orderColumn + "\", " : std::string()) + "Z_PK";
    } else if (slot.storage == CDSlot::Storage::JoinTable) {
        sql = "SELECT " + slot.joinMemberColumn + " FROM \"" + slot.joinTable + "\" WHERE " + slot.joinOwnerColumn +
              " = ? ORDER BY " + (slot.ordered ? slot.joinOrderColumn + ", " : std::string()) + "rowid";
    } else {
        // Other kinds of storage have no list to read, so members is left as it is and this counts
        // as success.
        return true;
    }
    sqlite3_stmt* statement = db_->statement(sql);
    if (!statement) return false;
    CDStatementScope scope(statement);
    sqlite3_bind_int64(statement, 1, ownerKey);
    int rc;
    while ((rc = db_->step(statement)) == SQLITE_ROW) members.push_back(sqlite3_column_int64(statement, 0));
    return rc == SQLITE_DONE;
}

// Calls are not counted: a second begin() does nothing, and the first commit() ends the
// transaction for all. Taking the write lock here means that a competing writer is met now and not
// halfway through the writes.
bool CDStore::begin() {
    if (inTransaction_) return true;
    if (!db_->execute("BEGIN IMMEDIATE")) return false;
    inTransaction_ = true;
    return true;
}

bool CDStore::commit() {
    if (!inTransaction_) return true;
    // SQLite can leave the transaction open when COMMIT fails, for example when busy. Rolling back
    // keeps inTransaction_ in step with the connection.
    if (!db_->execute("COMMIT")) {
        rollback();
        return false;
    }
    inTransaction_ = false;
    return true;
}

void CDStore::rollback() {
    if (!inTransaction_) return;
    // After some errors SQLite has already rolled back by itself, and ROLLBACK then fails. The
    // first reason is saved and recorded again, so that callers can report it after the rollback.
    const int rc = db_->resultCode();
    const std::string message = db_->message();
    db_->execute("ROLLBACK");
    db_->fail(rc, message);  // keep the reason of the failure
    inTransaction_ = false;
}

// Reserves count consecutive keys, starting at first. With Z_MAX at 7 and count 3, first becomes
// 8, Z_MAX becomes 10, and the caller may use 8, 9 and 10. Within a caller's transaction the
// reservation is undone if that is rolled back; otherwise it is committed here.
bool CDStore::allocateKeys(const CDEntityLayout& entity, int64_t count, int64_t& first) {
    const bool own = !inTransaction_;
    // The write lock is taken before the counter is read, so two connections cannot read the same
    // maximum and hand out the same keys.
    if (own && !begin()) return false;
    bool ok = false;
    if (sqlite3_stmt* read = db_->statement("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?")) {
        CDStatementScope scope(read);
        sqlite3_bind_text(read, 1, entity.name.c_str(), -1, SQLITE_TRANSIENT);
        if (db_->step(read) == SQLITE_ROW) {
            first = sqlite3_column_int64(read, 0) + 1;
            ok = true;
        } else if (db_->resultCode() == SQLITE_OK || db_->resultCode() == SQLITE_DONE) {
            // A missing row is no failure to SQLite, so one is recorded here for the caller to
            // report.
            db_->fail(SQLITE_CORRUPT, "the store has no key counter for " + entity.name);
        }
    }
    if (ok) {
        ok = false;
        if (sqlite3_stmt* write = db_->statement("UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_NAME = ?")) {
            CDStatementScope scope(write);
            sqlite3_bind_int64(write, 1, first + count - 1);
            sqlite3_bind_text(write, 2, entity.name.c_str(), -1, SQLITE_TRANSIENT);
            ok = step(write);
        }
    }
    if (own) {
        // The keys are reserved only once the commit succeeds. A caller must ignore first when
        // this returns false, because it may already have been assigned.
        if (ok) return commit();
        rollback();
    }
    return ok;
}

// Reads the version without loading the row's values. version is assigned only when the result is
// Found::Yes.
CDStore::Found CDStore::rowVersion(const CDEntityLayout& entity, int64_t primaryKey, int64_t& version) {
    EntitySQL& sql = sql_[static_cast<std::size_t>(entity.index)];
    return readByKey(entityStatement(sql.versionStatement, sql.version), primaryKey,
                     [&](sqlite3_stmt* statement) { version = sqlite3_column_int64(statement, 0); });
}

// columns must follow the order of the insert SQL: the values of columnSlots, then those of
// orderColumns. A parameter left without a value is stored as NULL, because earlier bindings were
// cleared.
bool CDStore::insertRow(const CDEntityLayout& entity, int64_t primaryKey, int64_t version,
                        const std::vector<CDSQLValue>& columns) {
    EntitySQL& sql = sql_[static_cast<std::size_t>(entity.index)];
    sqlite3_stmt* statement = entityStatement(sql.insertStatement, sql.insert);
    if (!statement) return false;
    CDStatementScope scope(statement);
    sqlite3_bind_int64(statement, 1, primaryKey);
    sqlite3_bind_int64(statement, 2, version);
    // Parameters count from 1 and the first two are taken, so columns[0] is bound as 3.
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i].bind(statement, static_cast<int>(i + 3));
    return step(statement);
}

// columns must match columnSlots exactly, without order columns, since the key's parameter number
// is derived from their count. Updating a key that has no row also returns true, as SQLite reports
// no error for it.
bool CDStore::updateRow(const CDEntityLayout& entity, int64_t primaryKey, int64_t version,
                        const std::vector<CDSQLValue>& columns) {
    EntitySQL& sql = sql_[static_cast<std::size_t>(entity.index)];
    sqlite3_stmt* statement = entityStatement(sql.updateStatement, sql.update);
    if (!statement) return false;
    CDStatementScope scope(statement);
    sqlite3_bind_int64(statement, 1, version);
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i].bind(statement, static_cast<int>(i + 2));
    // With two columns the version is parameter 1, the columns are 2 and 3, and the key is 4.
    sqlite3_bind_int64(statement, static_cast<int>(columns.size() + 2), primaryKey);
    return step(statement);
}

// Removes the row, then the join table rows in which it is the owner, then those listed in
// incomingJoinColumns. It stops at the first failure and opens no transaction itself, so a caller
// who wants all or nothing must call begin() first. References held in other entities' columns are
// not touched.
bool CDStore::deleteRow(const CDEntityLayout& entity, int64_t primaryKey) {
    auto run = [&](const std::string& sql) {
        sqlite3_stmt* statement = db_->statement(sql);
        if (!statement) return false;
        CDStatementScope scope(statement);
        sqlite3_bind_int64(statement, 1, primaryKey);
        return step(statement);
    };
    if (!run(sql_[static_cast<std::size_t>(entity.index)].remove)) return false;
    for (const auto& slot : entity.slots) {
        if (slot.storage == CDSlot::Storage::JoinTable &&
            !run("DELETE FROM \"" + slot.joinTable + "\" WHERE " + slot.joinOwnerColumn + " = ?"))
            return false;
    }
    for (const auto& [table, column] : entity.incomingJoinColumns)
        if (!run("DELETE FROM \"" + table + "\" WHERE " + column + " = ?")) return false;
    return true;
}

// Stores the position in the member's own row, in the slot's order column.
bool CDStore::writeOrder(const CDSlot& slot, int64_t memberKey, int64_t position) {
    // The statement is kept under the slot's address, so pass the slot that lives in the layout,
    // not a temporary copy. The first lookup creates a null entry, which entityStatement then
    // fills; after that the SQL text is not needed and is not built.
    sqlite3_stmt*& kept = orderStatements_[&slot];
    sqlite3_stmt* statement = kept ? entityStatement(kept, {})
                                   : entityStatement(kept, "UPDATE \"" + slot.destination->table + "\" SET \"" +
                                                               slot.orderColumn + "\" = ? WHERE Z_PK = ?");
    if (!statement) return false;
    CDStatementScope scope(statement);
    sqlite3_bind_int64(statement, 1, position);
    sqlite3_bind_int64(statement, 2, memberKey);
    return step(statement);
}

// Changes just the difference between the stored members and the wanted ones. With 1, 2, 3 stored
// and 3, 4 wanted, it deletes 1 and 2 and inserts 4; in an ordered relationship 3 then gets
// position 0 and 4 position 1. A new owner has nothing stored, so the reading is skipped.
bool CDStore::writeJoin(const CDSlot& slot, int64_t ownerKey, const std::vector<int64_t>& members, bool ownerIsNew) {
    std::vector<int64_t> stored;
    if (!ownerIsNew && !readMembers(slot, ownerKey, stored)) return false;
    std::unordered_set<int64_t> wanted(members.begin(), members.end());
    const std::string& owner = slot.joinOwnerColumn;
    const std::string& member = slot.joinMemberColumn;
    for (int64_t key : stored) {
        if (wanted.count(key)) continue;
        sqlite3_stmt* remove =
            db_->statement("DELETE FROM \"" + slot.joinTable + "\" WHERE " + owner + " = ? AND " + member + " = ?");
        if (!remove) return false;
        CDStatementScope scope(remove);
        sqlite3_bind_int64(remove, 1, ownerKey);
        sqlite3_bind_int64(remove, 2, key);
        if (!step(remove)) return false;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Members already stored are offered again, and OR IGNORE passes over a pair that the join
        // table's uniqueness rule refuses.
        sqlite3_stmt* add = db_->statement("INSERT OR IGNORE INTO \"" + slot.joinTable + "\" (" + owner + ", " +
                                           member + ") VALUES (?, ?)");
        if (!add) return false;
        {
            CDStatementScope scope(add);
            sqlite3_bind_int64(add, 1, ownerKey);
            sqlite3_bind_int64(add, 2, members[i]);
            if (!step(add)) return false;
        }
        if (!slot.ordered) continue;
        // Positions need their own statement because an ignored insert changes nothing, and a
        // member that stays may have moved. If a key occurs twice in members, its later position
        // wins.
        sqlite3_stmt* order = db_->statement("UPDATE \"" + slot.joinTable + "\" SET " + slot.joinOrderColumn +
                                             " = ? WHERE " + owner + " = ? AND " + member + " = ?");
        if (!order) return false;
        CDStatementScope scope(order);
        sqlite3_bind_int64(order, 1, static_cast<int64_t>(i));
        sqlite3_bind_int64(order, 2, ownerKey);
        sqlite3_bind_int64(order, 3, members[i]);
        if (!step(order)) return false;
    }
    return true;
}

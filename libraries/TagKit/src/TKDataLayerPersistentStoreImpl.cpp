/*
 * Keeps the data layer's values in an SQLite table, each row with an expiry time. Saves, loads and
 * clears become blocks on an operation queue limited to one at a time, and each block opens the
 * database, does its work and closes it again. The blocks share the State object, which has no
 * lock and relies on that limit. Values are archived before queuing and unarchived on the queue,
 * where the load callback runs too.
 */
#include "TagKit/TKDataLayerPersistentStoreImpl.h"

#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSPathUtilities.h"
#include "TagKit/TKLog.h"

namespace {

const char* const kTable = "datalayer";

void logError(const std::shared_ptr<NSString>& message) { TKLog::error(message); }

// Puts the names in place of the %@ marks in order: "SELECT %@ FROM %@" with ID and datalayer
// gives "SELECT ID FROM datalayer". Nothing is quoted or escaped, so it serves for table and
// column names and placeholder lists, while values are bound as parameters.
std::string format(const char* pattern, std::initializer_list<const char*> names) {
    std::string out;
    auto name = names.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == '@' && name != names.end()) {
            out += *name++;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

double currentTimeMillis() { return NSDate::date()->timeIntervalSince1970() * 1000.0; }

// A time in milliseconds as the table's signed 64-bit integer; a time beyond
// its range saturates (such a record outlives the store).
sqlite3_int64 storedTime(double millis) {
    // Written as a negation so that NaN ends up here along with zero and negative times.
    if (!(millis > 0)) return 0;
    // As a double this constant is 2 to the power of 63, so what passes below fits the integer;
    // converting a larger value would be undefined.
    if (millis >= 9223372036854775807.0) return std::numeric_limits<sqlite3_int64>::max();
    return static_cast<sqlite3_int64>(millis);
}

}  // namespace

std::shared_ptr<NSString> TKKeyAndSerialized::description() const {
    // Shows a hash in place of the serialized bytes.
    return NSString::stringWithFormat("KeyAndSerialized: key = %@ serialized hash = %lu", key_,
                                      static_cast<unsigned long>(serialized_ ? serialized_->hash() : 0));
}

// The database handle and its prepared statements, set together by open() and cleared together by
// close(). Queued blocks hold it by shared pointer, so it can outlive the store object.
struct TKDataLayerPersistentStoreImpl::State {
    std::string databaseName;
    sqlite3* database = nullptr;
    sqlite3_stmt* insertAnEntry = nullptr;
    sqlite3_stmt* queryNumberEntries = nullptr;
    sqlite3_stmt* queryAllEntries = nullptr;
    sqlite3_stmt* queryEntryIds = nullptr;
    sqlite3_stmt* deleteOlderThan = nullptr;

    // The caller owns the returned statement and has to finalize it. Null means that there is no
    // database or that the SQL was rejected, which has been logged.
    sqlite3_stmt* prepare(const std::string& sql, const char* description) {
        if (!database) return nullptr;
        sqlite3_stmt* statement = nullptr;
        const int result = sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
        if (result != SQLITE_OK) {
            logError(NSString::stringWithFormat("Error: Failed to prepare %@ statement: %d",
                                                NSString::stringWithText(description), result));
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statement;
    }

    bool tableExists() {
        sqlite3_stmt* statement = nullptr;
        const auto sql = format("SELECT name FROM sqlite_master WHERE type='table' AND name='%@'", {kTable});
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            logError(NSString::stringWithFormat("Error: Failed to prepare %@ statement: %d",
                                                NSString::stringWithText("table exists"), sqlite3_errcode(database)));
            logError(
                NSString::stringWithFormat("Error: Failed to prepare table exists stmt: %s", sqlite3_errmsg(database)));
            sqlite3_finalize(statement);
            return false;
        }
        const bool exists = sqlite3_step(statement) == SQLITE_ROW;
        // Finalized before returning, since an open statement would keep the database from
        // closing.
        sqlite3_finalize(statement);
        return exists;
    }

    // Does nothing if the database is already open. When it returns false, all that was opened on
    // the way has been closed, so callers can simply return.
    bool open() {
        if (database) return true;
        const auto folders = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
        const auto folder = as<NSString>(folders->firstObject());
        bool opened = false;
        if (folder) {
            // The Library folder of a fresh home may not exist yet.
            (void)NSFileManager::defaultManager()->createDirectoryAtPath(folder->text(), true, nullptr, nullptr);
            const auto path = folder->stringByAppendingPathComponent(databaseName);
            opened = sqlite3_open_v2(path->UTF8String(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     nullptr) == SQLITE_OK;
        }
        if (!opened) {
            logError(NSString::stringWithText("Unable to open TK database"));
            // SQLite usually hands back a handle even when opening fails, and that handle has to
            // be closed too.
            if (database) sqlite3_close(database);
            database = nullptr;
            return false;
        }
        if (!tableExists()) {
            sqlite3_stmt* create = prepare(
                format("CREATE TABLE IF NOT EXISTS %@ ( '%@' INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, '%@' STRING "
                       "NOT NULL, '%@' BLOB NOT NULL, '%@' INTEGER NOT NULL);",
                       {kTable, "ID", "key", "value", "expires"}),
                "create maps table");
            const bool created = create && sqlite3_step(create) == SQLITE_DONE;
            // Accepts null, so a failed prepare needs no branch of its own.
            sqlite3_finalize(create);
            if (!created) {
                // The message belongs to the open handle, so it is read before close() sets that
                // to null.
                logError(NSString::stringWithFormat("Error initializing TK database: %s", sqlite3_errmsg(database)));
                close();
                return false;
            }
        }
        // Prepared after the table exists, because SQLite checks table and column names when it
        // compiles a statement.
        queryNumberEntries = prepare(format("SELECT COUNT(*) FROM %@", {kTable}), "query number of stored entries");
        deleteOlderThan = prepare(format("DELETE from %@ WHERE %@ <= ?;", {kTable, "expires"}), "delete old Entries");
        insertAnEntry =
            prepare(format("INSERT INTO %@ (%@, %@, %@) VALUES (?, ?, ?)", {kTable, "key", "value", "expires"}),
                    "insert an entry");
        queryEntryIds =
            prepare(format("SELECT %@ FROM %@ ORDER BY %@ ASC Limit ?", {"ID", kTable, "ID"}), "fetch entryIds");
        queryAllEntries =
            prepare(format("SELECT %@, %@ FROM %@ ORDER BY %@", {"key", "value", kTable, "ID"}), "query data");
        // All or nothing: the methods below step these statements without testing them for null.
        if (!queryNumberEntries || !deleteOlderThan || !insertAnEntry || !queryEntryIds || !queryAllEntries) {
            logError(NSString::stringWithFormat("Error initializing TK database: %s", sqlite3_errmsg(database)));
            close();
            return false;
        }
        return true;
    }

    void close() {
        // Statements go first, as sqlite3_close refuses a database that still has some. Setting
        // them to null makes a second close() harmless.
        for (auto** statement :
             {&insertAnEntry, &queryNumberEntries, &queryAllEntries, &queryEntryIds, &deleteOlderThan}) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        if (database && sqlite3_close(database) != SQLITE_OK) {
            logError(NSString::stringWithFormat("Failed to close database: %s", sqlite3_errmsg(database)));
        }
        database = nullptr;
    }

    // A record expiring exactly now is deleted too. Needs an open database, and runs before
    // reading and before counting so that expired rows are neither returned nor counted.
    void deleteExpired() {
        sqlite3_bind_int64(deleteOlderThan, 1, storedTime(currentTimeMillis()));
        if (sqlite3_step(deleteOlderThan) != SQLITE_DONE) {
            logError(NSString::stringWithFormat("Error: Failed to delete older entries: %s", sqlite3_errmsg(database)));
        }
        // Ends the execution; the statement can then be bound and stepped again.
        sqlite3_reset(deleteOlderThan);
    }

    // An unusable database gives an empty result and no exception, so the load callback is still
    // called and the data layer, whose pushes wait for it, becomes ready.
    TKKeyValues load() {
        TKKeyValues keyValues;
        if (!open()) return keyValues;
        deleteExpired();
        // Rows are copied out first, because SQLite's column pointers are valid only until the
        // next step or reset.
        std::vector<std::pair<std::string, std::shared_ptr<NSData>>> rows;
        while (sqlite3_step(queryAllEntries) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(queryAllEntries, 0));
            const void* blob = sqlite3_column_blob(queryAllEntries, 1);
            // Asked for after the blob, the order SQLite recommends, so that the length belongs to
            // the form just fetched.
            const int length = sqlite3_column_bytes(queryAllEntries, 1);
            rows.emplace_back(key ? key : "", NSData::dataWithBytes(blob, static_cast<std::size_t>(length)));
        }
        sqlite3_reset(queryAllEntries);
        for (const auto& [key, blob] : rows) {
            std::shared_ptr<NSError> error;
            const id value = NSKeyedUnarchiver::unarchiveObjectWithData(blob, &error);
            // A damaged row is skipped: nil cannot be pushed.
            if (!value) {
                TKLog::warning(NSString::stringWithFormat("Skipping a stored value that cannot be read: %@",
                                                          NSString::stringWithText(key)));
                continue;
            }
            // Rows come in ID order, so when a key was saved twice the newer value is pushed last
            // and wins.
            keyValues.push_back(std::make_shared<TKKeyValue>(NSString::stringWithText(key), value));
        }
        close();
        return keyValues;
    }

    // Makes room first and then inserts. Rows with the same key are not replaced; the load order
    // lets the newer one win.
    void save(const std::vector<std::shared_ptr<TKKeyAndSerialized>>& records, uint64_t lifetime, uint64_t maximum) {
        if (!open()) return;
        deleteExpired();
        int64_t stored = 0;
        if (sqlite3_step(queryNumberEntries) == SQLITE_ROW) {
            stored = sqlite3_column_int64(queryNumberEntries, 0);
        } else {
            logError(NSString::stringWithFormat("Error: Failed to retrieve number of entries from database: %s",
                                                sqlite3_errmsg(database)));
        }
        sqlite3_reset(queryNumberEntries);
        // How many rows have to go: 1990 stored, a maximum of 2000 and 15 new records give 5.
        // Capping the maximum keeps the conversion and the subtraction within the signed range.
        const int64_t excess = stored - static_cast<int64_t>(std::min<uint64_t>(maximum, INT64_MAX / 2)) +
                               static_cast<int64_t>(records.size());
        if (excess >= 1) deleteOldest(excess);
        // One expiry time for the whole batch. A lifetime saturated by the data layer saturates
        // again in storedTime.
        const sqlite3_int64 expires = storedTime(static_cast<double>(lifetime) + currentTimeMillis());
        for (const auto& record : records) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the buffers need not outlive the
            // call.
            sqlite3_bind_text(insertAnEntry, 1, record->key()->UTF8String(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insertAnEntry, 2, record->serialized()->bytes(),
                              static_cast<int>(record->serialized()->length()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insertAnEntry, 3, expires);
            // A record that cannot be inserted is logged and the others still go in.
            if (sqlite3_step(insertAnEntry) != SQLITE_DONE) {
                logError(NSString::stringWithFormat("Failed to insert data: %s", sqlite3_errmsg(database)));
            }
            // Needed before the next record, since SQLite rejects binding to a statement that has
            // been stepped and not reset.
            sqlite3_reset(insertAnEntry);
        }
        close();
    }

    // Autoincrement IDs grow with each insert, so the lowest ones are the oldest rows. If fewer
    // rows exist than asked for, all of them are chosen.
    void deleteOldest(int64_t excess) {
        std::vector<sqlite3_int64> ids;
        sqlite3_bind_int64(queryEntryIds, 1, excess);
        while (sqlite3_step(queryEntryIds) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(queryEntryIds, 0));
        sqlite3_reset(queryEntryIds);
        TKLog::info(NSString::stringWithFormat("DataLayer store full, deleting %lu entries to make room.",
                                               static_cast<unsigned long>(ids.size())));
        if (ids.empty()) return;
        // Builds one mark per ID: three IDs give "?, ?, ?". The number varies, so this statement
        // is prepared for each call and finalized at the end.
        std::string placeholders = "?";
        for (std::size_t i = 1; i < ids.size(); ++i) placeholders += ", ?";
        sqlite3_stmt* statement = prepare(
            format("DELETE from %@ WHERE %@ IN (%@);", {kTable, "ID", placeholders.c_str()}), "delete old Entries");
        if (!statement) return;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // SQLite numbers its parameters from 1.
            sqlite3_bind_int(statement, static_cast<int>(i + 1), static_cast<int>(ids[i]));
        }
        if (sqlite3_step(statement) != SQLITE_DONE) {
            logError(NSString::stringWithFormat("Error: Failed to delete entries from database: %s",
                                                sqlite3_errmsg(database)));
        }
        sqlite3_finalize(statement);
    }

    void clear(const std::string& prefix) {
        if (!open()) return;
        sqlite3_stmt* statement = prepare(format("DELETE from %@ WHERE %@ = ? or %@ like ?;", {kTable, "key", "key"}),
                                          "delete entries with key prefix");
        if (statement) {
            // The dot confines the match to keys below the prefix: a.b removes a.b and a.b.c but
            // leaves a.bc.
            const std::string pattern = prefix + ".%";
            sqlite3_bind_text(statement, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, pattern.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE) {
                logError(NSString::stringWithFormat("Error: Failed to delete entries from database: %s",
                                                    sqlite3_errmsg(database)));
            }
            sqlite3_finalize(statement);
        }
        close();
    }
};

// By default at most 2000 rows are kept when a save makes room, and the store has a queue to
// itself.
TKDataLayerPersistentStoreImpl::TKDataLayerPersistentStoreImpl()
    : TKDataLayerPersistentStoreImpl("tagmanager.db", 2000, std::make_shared<NSOperationQueue>()) {}

TKDataLayerPersistentStoreImpl::TKDataLayerPersistentStoreImpl(std::string databaseName, uint32_t maxNumStoredItems,
                                                               std::shared_ptr<NSOperationQueue> operationQueue)
    : databaseName_(std::move(databaseName)),
      maxNumStoredItems_(maxNumStoredItems),
      operationQueue_(std::move(operationQueue)),
      state_(std::make_shared<State>()) {
    state_->databaseName = databaseName_;
    // State has no lock, so two operations must never overlap. The limit is set on the queue
    // itself and thus also holds for other work on a queue passed in by the caller.
    operationQueue_->setMaxConcurrentOperationCount(1);
}

TKDataLayerPersistentStoreImpl::~TKDataLayerPersistentStoreImpl() {
    // Operations still queued hold the state; the last one closes it.
    operationQueue_->addOperationWithBlock([state = state_] { state->close(); });
}

// Archives on the calling thread, so a value that cannot be archived raises to the caller before
// anything is queued. The block then carries bytes, and later changes to the live objects do not
// reach it.
void TKDataLayerPersistentStoreImpl::saveKeyValues(const TKKeyValues& keyValues, uint64_t lifetimeInMillis) {
    std::vector<std::shared_ptr<TKKeyAndSerialized>> records;
    records.reserve(keyValues.size());
    for (const auto& keyValue : keyValues) {
        std::shared_ptr<NSError> error;
        auto data = NSKeyedArchiver::archivedDataWithRootObject(keyValue->value(), &error);
        if (!data) {
            NSException::raise(NSInvalidArgumentException,
                               "Cannot archive the value of " + keyValue->key()->text() + ": " +
                                   (error ? error->descriptionText() : std::string("unknown error")));
        }
        records.push_back(std::make_shared<TKKeyAndSerialized>(keyValue->key(), std::move(data)));
    }
    // Read now, so a change of the limit after this call does not affect the queued save.
    const uint64_t maximum = maxNumStoredItems_.load();
    // The block captures the state and not this object, which may be gone when it runs.
    operationQueue_->addOperationWithBlock([state = state_, records = std::move(records), lifetimeInMillis, maximum] {
        state->save(records, lifetimeInMillis, maximum);
    });
}

// The callback runs on the queue after load() has closed the database. Saves and clears queued
// meanwhile start when it has returned, so it must not wait for one of them.
void TKDataLayerPersistentStoreImpl::loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) {
    operationQueue_->addOperationWithBlock(
        [state = state_, callback = std::move(callback)] { callback->onKeyValuesLoaded(state->load()); });
}

void TKDataLayerPersistentStoreImpl::clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) {
    // A null prefix is treated as an empty one, which matches an empty key and keys starting with
    // a dot, not the whole table.
    const std::string text = prefix ? prefix->text() : std::string();
    operationQueue_->addOperationWithBlock([state = state_, text] { state->clear(text); });
}

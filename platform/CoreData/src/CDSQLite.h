// A connection to an SQLite database with a cache of prepared statements,
// the errors it reports, and the collations and function that let SQL
// compare text exactly as NSString and NSComparisonPredicate do.
//
// Registered on every connection:
// - collations NSTEXT0 ... NSTEXT3: NSString's compare with no options, case
//   folding (1), diacritic folding (2) or both (3), the orders predicates and
//   sort descriptors use in memory (canonically equivalent text is equal,
//   then UTF-16 code units decide);
// - ns_compare(operator, options, left, right): 1 when the comparison
//   predicate of that operator (NSPredicateOperatorType) and options holds for
//   the two values, else 0; a comparison that raises in memory (a string
//   operator on a number) makes the statement fail, and CDDatabase::step
//   raises the same exception.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "Foundation/NSObject.h"

class NSError;

namespace CDSQLite {

// An error in NSSQLiteErrorDomain with SQLite's primary result code.
std::shared_ptr<NSError> sqliteError(int resultCode, const std::string& message);
// An error in NSCocoaErrorDomain with the description; the SQLite failure,
// when given (resultCode != SQLITE_OK), as its underlying error and under
// the key NSSQLiteErrorDomain; the file path when given.
std::shared_ptr<NSError> cocoaError(long code, const std::string& description, int resultCode = SQLITE_OK,
                                    const std::string& sqliteMessage = {}, const std::string& path = {});
// The collation name of predicate options.
const char* collation(unsigned long options);

}  // namespace CDSQLite

class CDDatabase {
public:
    // Opens (creating when asked) the database; nullptr and the result code
    // and message on failure.
    static std::unique_ptr<CDDatabase> open(const std::string& path, bool create, bool inMemory, int& resultCode,
                                            std::string& message);
    ~CDDatabase();
    CDDatabase(const CDDatabase&) = delete;
    CDDatabase& operator=(const CDDatabase&) = delete;

    sqlite3* handle() const { return db_; }

    // A prepared statement for the SQL, reset and with its parameters cleared,
    // kept for the next use; nullptr on failure (see resultCode / message).
    // The most recently used statements are kept (256); one made with keep is
    // kept as long as the connection, so that a caller may hold on to it.
    sqlite3_stmt* statement(const std::string& sql, bool keep = false);
    // Steps the statement: SQLITE_ROW, SQLITE_DONE or an error (recorded). An
    // exception that ns_compare met while evaluating is raised here, after
    // the statement has been reset.
    int step(sqlite3_stmt* statement);
    // Runs SQL without results (several statements allowed); false on failure.
    bool execute(const std::string& sql);

    int resultCode() const { return resultCode_; }
    const std::string& message() const { return message_; }
    // Records a failure (for a caller that detects one itself).
    void fail(int resultCode, std::string message);
    // The last failure as an error in NSSQLiteErrorDomain.
    std::shared_ptr<NSError> error() const;

private:
    explicit CDDatabase(sqlite3* db) : db_(db) {}
    struct Cached {
        sqlite3_stmt* statement;
        std::list<std::string>::iterator use;
    };
    sqlite3* db_;
    std::unordered_map<std::string, Cached> cache_;
    std::unordered_map<std::string, sqlite3_stmt*> kept_;
    std::list<std::string> uses_;  // most recently used first
    int resultCode_ = SQLITE_OK;
    std::string message_;
};

// Resets a statement when it leaves scope, so that it holds no read lock.
class CDStatementScope {
public:
    explicit CDStatementScope(sqlite3_stmt* statement) : statement_(statement) {}
    ~CDStatementScope() {
        if (statement_) sqlite3_reset(statement_);
    }
    CDStatementScope(const CDStatementScope&) = delete;
    CDStatementScope& operator=(const CDStatementScope&) = delete;

private:
    sqlite3_stmt* statement_;
};

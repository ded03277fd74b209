/*
 * Opens SQLite connections, hands out their prepared statements and turns failures into NSError
 * objects. Opening a connection registers the text collations and ns_compare, through which SQLite
 * calls back into the Foundation comparison code. A statement comes from statement() and is run
 * with step(); a failure in either is recorded in the connection by fail(), where error() finds
 * it. An exception inside ns_compare waits in a thread-local variable until step(), on the same
 * thread, raises it.
 */
#include "CDSQLite.h"

#include <exception>

#include "CDValues.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSComparisonPredicate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSExpression.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// Limits cache_ alone; statements made with keep live in kept_ and are not counted or evicted.
constexpr std::size_t kStatementCacheSize = 256;

// An exception met inside ns_compare, raised again once SQLite has returned.
thread_local std::exception_ptr pendingException;

// Each bit is tested by itself, so both foldings can be on together; other predicate options are
// dropped because they do not change how text compares here.
NSStringCompareOptions stringOptions(unsigned long options) {
    NSStringCompareOptions result = 0;
    if (options & NSCaseInsensitivePredicateOption) result |= NSCaseInsensitiveSearch;
    if (options & NSDiacriticInsensitivePredicateOption) result |= NSDiacriticInsensitiveSearch;
    return result;
}

// The cast matters where char is signed: byte 0xC3 would be negative there and pass as ASCII.
// Empty text counts as ASCII.
bool isASCII(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// SQLite's collation callback. The lengths count bytes, and options is not an address but the
// number 0 to 3 that open() stored in the pointer.
int compareText(void* options, int lengthA, const void* a, int lengthB, const void* b) {
    const auto* textA = static_cast<const char*>(a);
    const auto* textB = static_cast<const char*>(b);
    // For pure ASCII without folding, byte order equals UTF-16 code unit order, so the result
    // matches NSString's without building one. With folding, or one byte of 0x80 or more, the slow
    // path must decide.
    if (!options && isASCII(textA, lengthA) && isASCII(textB, lengthB)) {
        const int order = std::string_view(textA, static_cast<std::size_t>(lengthA))
                              .compare(std::string_view(textB, static_cast<std::size_t>(lengthB)));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const NSString left(std::string(textA, static_cast<std::size_t>(lengthA)));
    return static_cast<int>(left.compare(std::string_view(textB, static_cast<std::size_t>(lengthB)),
                                         stringOptions(reinterpret_cast<uintptr_t>(options))));
}

// A value handed to a predicate as an expression's object: answers "l" and "r".
class Operands : public NSObject {
public:
    Operands(id left, id right) : left_(std::move(left)), right_(std::move(right)) {}
    id valueForKey(const std::string& key) override { return key == "l" ? left_ : right_; }

private:
    id left_, right_;
};

// Frees the shared_ptr that compareFunction allocated, not necessarily the predicate: a comparison
// still running holds its own reference.
void deletePredicate(void* predicate) { delete static_cast<std::shared_ptr<NSComparisonPredicate>*>(predicate); }

// Both catch blocks are needed because a C++ exception must not unwind through SQLite's C frames.
void compareFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto type = static_cast<NSPredicateOperatorType>(sqlite3_value_int64(arguments[0]));
    const auto options = static_cast<NSComparisonPredicateOptions>(sqlite3_value_int64(arguments[1]));
    try {
        id left = CDValues::fromSQLiteValue(arguments[2]);
        id right = CDValues::fromSQLiteValue(arguments[3]);
        // A constant right side keeps its predicate (a MATCHES pattern compiles once).
        auto* kept = static_cast<std::shared_ptr<NSComparisonPredicate>*>(sqlite3_get_auxdata(context, 3));
        // A local reference keeps the predicate alive for this call, since sqlite3_set_auxdata may
        // discard what it is given at once.
        std::shared_ptr<NSComparisonPredicate> predicate;
        if (kept) {
            predicate = *kept;
        } else {
            predicate = NSComparisonPredicate::predicateWithLeftExpression(
                NSExpression::expressionForKeyPath("l"), NSExpression::expressionForConstantValue(right), type,
                options);
            sqlite3_set_auxdata(context, 3, new std::shared_ptr<NSComparisonPredicate>(predicate), deletePredicate);
        }
        // The right operand is null here because the predicate already carries it as a constant;
        // only the key "l" is looked up.
        const bool holds = predicate->evaluateWithObject(std::make_shared<Operands>(left, nullptr));
        sqlite3_result_int(context, holds ? 1 : 0);
    } catch (const NSExceptionError& exception) {
        // SQLite gets just the text; the exception object itself is parked so that step() can
        // raise it with its type intact.
        pendingException = std::current_exception();
        sqlite3_result_error(context, exception.what(), -1);
    } catch (const std::exception& exception) {
        // Other exceptions end as an ordinary SQL error and are not raised again.
        sqlite3_result_error(context, exception.what(), -1);
    }
}

}  // namespace

// The low two bits pick the name, so 3 gives NSTEXT3 and 5 gives NSTEXT1. open() registers under
// the same numbers.
const char* CDSQLite::collation(unsigned long options) {
    static const char* names[] = {"NSTEXT0", "NSTEXT1", "NSTEXT2", "NSTEXT3"};
    return names[options & 3];
}

// The low byte of an extended code is its primary code: 266 (SQLITE_IOERR_READ) becomes 10
// (SQLITE_IOERR).
std::shared_ptr<NSError> CDSQLite::sqliteError(int resultCode, const std::string& message) {
    return NSError::errorWithDescription(NSSQLiteErrorDomain, resultCode & 0xff,
                                         message.empty() ? sqlite3_errstr(resultCode) : message);
}

std::shared_ptr<NSError> CDSQLite::cocoaError(long code, const std::string& description, int resultCode,
                                              const std::string& sqliteMessage, const std::string& path) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSString::stringWithText(description), NSLocalizedDescriptionKey);
    if (resultCode != SQLITE_OK) {
        info->setObjectForKey(sqliteError(resultCode, sqliteMessage), NSUnderlyingErrorKey);
        info->setObjectForKey(NSNumber::numberWithInt(resultCode & 0xff), NSSQLiteErrorDomain);
    }
    if (!path.empty()) info->setObjectForKey(NSString::stringWithText(path), NSFilePathErrorKey);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
}

std::unique_ptr<CDDatabase> CDDatabase::open(const std::string& path, bool create, bool inMemory, int& resultCode,
                                             std::string& message) {
    sqlite3* db = nullptr;
    // With NOMUTEX SQLite does not serialise calls, so two threads must not use one connection at
    // the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (inMemory) flags |= SQLITE_OPEN_MEMORY;
    resultCode = sqlite3_open_v2(inMemory ? ":memory:" : path.c_str(), &db, flags, nullptr);
    if (resultCode != SQLITE_OK) {
        // A failed open usually still yields a handle; its message must be read before the handle
        // is closed.
        message = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 0);
    for (uintptr_t options = 0; options < 4; ++options)
        sqlite3_create_collation(db, CDSQLite::collation(options), SQLITE_UTF8, reinterpret_cast<void*>(options),
                                 compareText);
    sqlite3_create_function(db, "ns_compare", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, compareFunction, nullptr,
                            nullptr);
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<CDDatabase>(new CDDatabase(db));
}

// Statements go first: sqlite3_close_v2 keeps a connection alive while it has unfinalized ones.
// Pointers obtained from statement() end here too.
CDDatabase::~CDDatabase() {
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.statement);
    for (auto& [sql, statement] : kept_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

// A later success does not clear these fields, so read them directly after a call that reported
// failure.
void CDDatabase::fail(int resultCode, std::string message) {
    resultCode_ = resultCode;
    message_ = std::move(message);
}

std::shared_ptr<NSError> CDDatabase::error() const { return CDSQLite::sqliteError(resultCode_, message_); }

// The same SQL yields the same handle, so asking again while its rows are still being read resets
// that reading.
sqlite3_stmt* CDDatabase::statement(const std::string& sql, bool keep) {
    if (keep) {
        auto kept = kept_.find(sql);
        if (kept != kept_.end()) {
            sqlite3_reset(kept->second);
            sqlite3_clear_bindings(kept->second);
            return kept->second;
        }
    }
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        // Splicing moves the list node without invalidating the iterator stored in the cache
        // entry.
        uses_.splice(uses_.begin(), uses_, found->second.use);
        sqlite3_reset(found->second.statement);
        sqlite3_clear_bindings(found->second.statement);
        return found->second.statement;
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, sqlite3_errmsg(db_));
        sqlite3_finalize(statement);
        return nullptr;
    }
    if (keep) {
        kept_.emplace(sql, statement);
        return statement;
    }
    // The 257th distinct text finalizes the least recently used statement, so a pointer obtained
    // without keep must not be held across later calls. The map entry is found before pop_back,
    // which destroys the string used as its key.
    if (cache_.size() >= kStatementCacheSize) {
        auto oldest = cache_.find(uses_.back());
        sqlite3_finalize(oldest->second.statement);
        cache_.erase(oldest);
        uses_.pop_back();
    }
    uses_.push_front(sql);
    cache_.emplace(sql, Cached{statement, uses_.begin()});
    return statement;
}

int CDDatabase::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    fail(rc, sqlite3_errmsg(db_));
    sqlite3_reset(statement);
    if (pendingException) {
        // Cleared before raising, or the next unrelated failure would raise it again.
        auto exception = pendingException;
        pendingException = nullptr;
        std::rethrow_exception(exception);
    }
    return rc;
}

bool CDDatabase::execute(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // SQLite allocates the message; fail() takes a copy before it is freed.
        fail(rc, message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    return true;
}

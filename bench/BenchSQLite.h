// What the benchmarks that compare with plain SQLite share: a temporary folder
// for store files, and statements that end the program when they fail (a
// benchmark that goes on after a failure measures nothing).
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A folder of its own under /tmp, removed with everything in it.
class Folder {
public:
    explicit Folder(const std::string& prefix = "wayminder-bench") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        path_ = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
    }
    ~Folder() {
        std::error_code ignored;
        if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

namespace sqlite {

inline void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, message ? message : "?");
        std::abort();
    }
}

inline sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
    return statement;
}

// Steps a statement that returns no rows and resets it.
inline void stepDone(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    sqlite3_reset(statement);
}

// A database file opened with the object store's journal mode and synchronous setting.
inline sqlite3* open(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "?");
        std::abort();
    }
    exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    return db;
}

}  // namespace sqlite
}  // namespace bench

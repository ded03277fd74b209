// The app's start-up on a home whose store was damaged the way phones and
// disks damage files: each launch is the app's real start-up in a child
// program (children/DamagedStoreLaunchChild.cpp) against the demo servers in
// this process. Every start ends with a working store: a damaged one is moved
// aside with one log line and the next refresh fills the new store, which the
// start after keeps; where nothing can be moved, the session runs on a store
// in memory. Permission rows run the child without root's capabilities.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DemoBackend/DemoBackend.h"
#include "DemoServers/DemoServerSet.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStoreLog = "CoreDataKit ::: ";

// The console lines that the process logged with this text ("2026-12-15
// 10:15:00.123 name[pid:tid] text"); the app's console capture repeats some
// under a prefix of its own, which are not counted.
std::size_t logLines(const std::string& output, const std::string& text) {
    static const std::regex logged("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ [^ ]+\\[[0-9]+:[0-9]+\\] .*");
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find(text) != std::string::npos && std::regex_match(line, logged)) ++count;
        start = end + 1;
    }
    return count;
}

// The value of a "key=value" line of a child's output; "<none>" without one.
std::string valueOf(const std::string& output, const std::string& key) {
    const auto at = output.find("\n" + key + "=");
    const auto start = at == std::string::npos ? (output.rfind(key + "=", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos) return "<none>";
    const auto from = start + key.size() + 1;
    return output.substr(from, output.find('\n', from) - from);
}

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// What a start is to end with.
enum class Outcome {
    MovedAside,  // the damaged files aside, a new store in their place
    InMemory,    // nothing could be moved or made: a store in memory for the session
    Opens,       // not damaged in a way that stops the store (nothing aside, no log line)
};

struct Row {
    const char* name;
    // Damages the good store at `store` in its folder.
    std::function<void(const std::string& store, const std::string& folder)> damage;
    Outcome outcome;
    // The suffixes of the companions moved aside with the store file.
    std::set<std::string> companions{};
    bool ordinaryUser = false;
};

class DamagedStoreLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        servers_ = std::make_unique<DemoServerSet>(DemoServerSet::Options{.firstPort = 0});
        for (const auto& [name, value] : servers_->environment()) environment_.set(name.c_str(), value.c_str());
        // A good store of the demo profile's bookings, made by the app itself.
        const std::string home = templateFolder_.path() + "/home";
        const auto made = launch(home, false, {"refresh", DemoBackend::kDemoProfile, "Fjord-Demo-42"});
        ASSERT_TRUE(made.exitedWith(0)) << made.describe();
        ASSERT_NE(valueOf(made.output, "bookings"), "0") << made.output;
        // One file: what its log holds goes into it.
        const std::string store = storePath(home);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        goodStore_ = bytesOf(store);
        ASSERT_GT(goodStore_.size(), 4096u);
    }
    void TearDown() override {
        if (servers_) servers_->stop();
    }

    static std::string storeFolder(const std::string& home) { return home + "/Library/Application Support/Wayminder"; }
    static std::string storePath(const std::string& home) { return storeFolder(home) + "/Wayminder.sqlite"; }

    ChildResult launch(const std::string& home, bool ordinaryUser, std::vector<std::string> arguments) const {
        if (ordinaryUser) arguments.insert(arguments.begin(), "ordinary-user");
        return runChild(
            testChildPath(WAYMINDER_DAMAGED_STORE_CHILD),
            {.arguments = std::move(arguments),
             .environment = {{"WAYMINDER_BUNDLE", NSBundle::mainBundle()->bundlePath()}, {"WAYMINDER_HOME", home}}},
            std::chrono::seconds(240));
    }

    // The names of the files moved aside in the store's folder.
    static std::set<std::string> setAside(const std::string& home) {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(storeFolder(home), error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Wayminder.sqlite.damaged-", 0) == 0) names.insert(name);
        }
        return names;
    }

    // Each row on a home of its own, holding the good store then damaged: the
    // first start and its refresh, then a second start.
    void runRows(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            TemporaryFolder folder;
            const std::string home = folder.path() + "/home";
            fs::create_directories(storeFolder(home));
            writeBytes(storePath(home), goodStore_);
            row.damage(storePath(home), storeFolder(home));

            const auto first = launch(home, row.ordinaryUser, {"refresh", DemoBackend::kDemoProfile, "Fjord-Demo-42"});
            ASSERT_TRUE(first.exitedWith(0)) << first.describe();
            EXPECT_EQ(valueOf(first.output, "login"), "1") << first.output;
            const std::string bookings = valueOf(first.output, "bookings");
            EXPECT_TRUE(bookings != "0" && bookings != "<none>") << "the refresh's bookings are stored\n"
                                                                 << first.output;
            const auto aside = setAside(home);
            const std::string store = valueOf(first.output, "store");
            switch (row.outcome) {
                case Outcome::MovedAside: {
                    EXPECT_EQ(store, "SQLite " + storePath(home));
                    EXPECT_EQ(logLines(first.output, kStoreLog), 1u) << first.output;
                    ASSERT_FALSE(aside.empty());
                    const std::string name = *aside.begin();
                    EXPECT_TRUE(std::regex_match(name, std::regex("Wayminder\\.sqlite\\.damaged-[0-9]{8}T[0-9]{6}")))
                        << name;
                    std::set<std::string> expected = {name};
                    for (const auto& suffix : row.companions) expected.insert(name + suffix);
                    EXPECT_EQ(aside, expected);
                    EXPECT_NE(first.output.find("moved aside as " + name), std::string::npos) << first.output;
                    break;
                }
                case Outcome::InMemory:
                    EXPECT_EQ(store, NSInMemoryStoreTypeName());
                    EXPECT_EQ(logLines(first.output, kStoreLog), 1u) << first.output;
                    EXPECT_NE(first.output.find("keeps its data in memory"), std::string::npos) << first.output;
                    EXPECT_TRUE(aside.empty());
                    break;
                case Outcome::Opens:
                    EXPECT_EQ(store.rfind("SQLite ", 0), 0u) << store;
                    EXPECT_EQ(logLines(first.output, kStoreLog), 0u) << first.output;
                    EXPECT_TRUE(aside.empty());
                    break;
            }

            // The next start opens the store at once and finds the bookings;
            // what was set aside stays as it was.
            const auto second = launch(home, row.ordinaryUser, {});
            ASSERT_TRUE(second.exitedWith(0)) << second.describe();
            EXPECT_EQ(setAside(home), aside);
            if (row.outcome == Outcome::InMemory) {
                EXPECT_EQ(valueOf(second.output, "store"), NSInMemoryStoreTypeName());
                EXPECT_EQ(logLines(second.output, kStoreLog), 1u) << second.output;
            } else {
                EXPECT_EQ(valueOf(second.output, "store"), store) << second.output;
                EXPECT_EQ(logLines(second.output, kStoreLog), 0u) << second.output;
                EXPECT_EQ(valueOf(second.output, "bookingsAtStart"), bookings) << second.output;
            }
        }
    }

    static std::string NSInMemoryStoreTypeName() { return "InMemory"; }

    TemporaryFolder templateFolder_;
    ScopedEnvironment environment_;
    std::unique_ptr<DemoServerSet> servers_;
    std::string goodStore_;
};

void unreadable(const std::string& file) { fs::permissions(file, fs::perms::none); }

TEST_F(DamagedStoreLaunch, ADamagedStoreFileIsMovedAsideAndTheNextRefreshFillsANewOne) {
    runRows({
        {"truncated to a part of its first page",
         [](const std::string& store, const std::string&) { writeBytes(store, bytesOf(store).substr(0, 600)); },
         Outcome::MovedAside},
        {"halved",
         [](const std::string& store, const std::string&) {
             const std::string all = bytesOf(store);
             writeBytes(store, all.substr(0, all.size() / 2));
         },
         Outcome::MovedAside},
        {"random bytes",
         [](const std::string& store, const std::string&) {
             std::string noise(32768, '\0');
             unsigned seed = 68;
             for (auto& byte : noise) byte = char((seed = seed * 1103515245u + 12345u) >> 16);
             writeBytes(store, noise);
         },
         Outcome::MovedAside},
        {"an SQLite file of another schema",
         [](const std::string& store, const std::string&) {
             fs::remove(store);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         Outcome::MovedAside},
        {"a folder",
         [](const std::string& store, const std::string&) {
             fs::remove(store);
             fs::create_directories(store + "/inside");
         },
         Outcome::MovedAside},
        // SQLite makes the file the link points to: a new store, with nothing to set aside.
        {"a dangling link",
         [](const std::string& store, const std::string& folder) {
             fs::remove(store);
             fs::create_symlink(folder + "/elsewhere.sqlite", store);
         },
         Outcome::Opens},
    });
}

TEST_F(DamagedStoreLaunch, CompanionsOrAStoreOutOfReachAreMovedAsideWithTheStore) {
    runRows({
        {"its log a folder",
         [](const std::string& store, const std::string&) { fs::create_directory(store + "-wal"); },
         Outcome::MovedAside,
         {"-wal"}},
        {"its shared-memory file a folder",
         [](const std::string& store, const std::string&) { fs::create_directory(store + "-shm"); },
         Outcome::MovedAside,
         {"-wal", "-shm"}},
        {"its log unreadable",
         [](const std::string& store, const std::string&) {
             writeBytes(store + "-wal", "");
             unreadable(store + "-wal");
         },
         Outcome::MovedAside,
         {"-wal"},
         true},
        {"its shared-memory file unreadable",
         [](const std::string& store, const std::string&) {
             writeBytes(store + "-shm", "");
             unreadable(store + "-shm");
         },
         Outcome::MovedAside,
         {"-wal", "-shm"},
         true},
        {"the store file unreadable",
         [](const std::string& store, const std::string&) { unreadable(store); },
         Outcome::MovedAside,
         {},
         true},
    });
}

TEST_F(DamagedStoreLaunch, AFolderThatCannotHoldTheStoreLeavesTheSessionOnAStoreInMemory) {
    runRows({
        {"the store's folder a file",
         [](const std::string&, const std::string& folder) {
             fs::remove_all(folder);
             writeBytes(folder, "not a folder");
         },
         Outcome::InMemory},
        {"the store's folder refusing writes",
         [](const std::string&, const std::string& folder) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         Outcome::InMemory,
         {},
         true},
    });
}

}  // namespace

// A store that cannot be opened, not even at the set-up's retry: its files are
// moved aside under a dated name and a new store takes its place (or, where
// nothing can be moved or made, a store in memory), with one log line.
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "KitTestSupport.h"
#include "TestSupport/ConsoleCapture.h"

namespace {

// 2026-12-15 10:15:00 UTC, the moment the damaged stores are found.
constexpr double kFoundAt1970 = 1797329700;
// The same moment as it appears in the names of moved files, in UTC down to the second. It has to
// change together with kFoundAt1970.
const std::string kStamp = "20261215T101500";

// Reads in binary so that no byte is translated. A missing file gives an empty string, the same as
// an empty file.
std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const std::string& file, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the next step opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The names in a folder.
std::set<std::string> folderNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty set instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// Shared steps for the tests: prepare or damage the files while no stack is open, run the set-up
// with its retry on a manual clock, then look at the store, the folder and the log.
class DamagedStoreTest : public KitTest {
protected:
    // When the set-up runs, in seconds since 1970.
    double foundAt_ = kFoundAt1970;

    std::string folder() const { return supportPath("KitTests"); }
    std::string store() const { return supportPath("KitTests/KitTests.sqlite"); }

    // A store holding two items, closed again.
    void makeGoodStore() {
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        insertItems(CDK_defaultContext(), {{"a", 1}, {"b", 2}});
        // The stack has to be closed before a case touches the files, or open handles would still
        // be using them.
        CoreDataKitHelpers::cleanUp();
    }

    // The app's set-up and its retry half a second later, with the log lines written meanwhile.
    std::string setUpAndRetry() {
        ConsoleCapture console(path("console.log"));
        NSManualClock clock;
        NSRunLoopClock::setDate(NSDate::dateWithTimeIntervalSince1970(foundAt_));  // until the clock goes
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        // One step carries the clock past the retry without real waiting. The retry falls at half
        // a second, so the stamp still reads 10:15:00.
        clock.advance(1);
        return console.text();
    }

    // Answers null unless the coordinator has exactly one store, so a leftover or missing store
    // fails the callers' assertions.
    static std::shared_ptr<NSPersistentStore> onlyStore() {
        auto stores = CDK_defaultStoreCoordinator()->persistentStores();
        return stores->count() == 1 ? as<NSPersistentStore>(stores->objectAtIndex(0)) : nullptr;
    }
};

// Each case starts from a good store, damages it in its own way and must end alike: an empty
// SQLite store at the old path, the damaged files beside it under the dated name, and one log
// line.
TEST_F(DamagedStoreTest, AStoreThatCannotBeOpenedIsMovedAsideAndANewOneTakesItsPlace) {
    struct Case {
        const char* name;
        // Damages the good store (at `file`, in `folder`); answers the bytes the moved store must keep ("" for any).
        std::function<std::string(const std::string& file, const std::string& folder)> damage;
        // The files of the set moved aside besides the store file itself.
        std::set<std::string> companions;
    };
    const std::vector<Case> cases = {
        {"cut to a part of its first page",
         [](const std::string& file, const std::string&) {
             // 600 bytes keep SQLite's 100-byte file header, so the file still begins like a
             // database.
             const std::string cut = fileBytes(file).substr(0, 600);
             putBytes(file, cut);
             return cut;
         },
         {}},
        {"halved",
         [](const std::string& file, const std::string&) {
             const std::string all = fileBytes(file);
             putBytes(file, all.substr(0, all.size() / 2));
             return all.substr(0, all.size() / 2);
         },
         {}},
        {"random bytes",
         [](const std::string& file, const std::string&) {
             std::string noise(8192, '\0');
             unsigned seed = 7;
             // The fixed seed gives the same noise on every run. The shift takes higher bits,
             // because the low bits of such a generator repeat after short cycles.
             for (auto& byte : noise) byte = char((seed = seed * 1103515245u + 12345u) >> 16);
             putBytes(file, noise);
             return noise;
         },
         {}},
        {"a folder",
         [](const std::string& file, const std::string&) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
             // A folder has no bytes to compare, and the empty answer skips that check.
             return std::string();
         },
         {}},
        {"an SQLite file of another schema",
         [](const std::string& file, const std::string&) {
             // This file is a sound database that SQLite opens without complaint; only its tables
             // are not those of the model.
             std::filesystem::remove(file);
             sqlite3* db = nullptr;
             EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             // Closed before the file is read, so that the bytes returned are the finished
             // database.
             sqlite3_close(db);
             return fileBytes(file);
         },
         {}},
        {"its shared-memory file a folder (SQLite would read the store, and refuse every write)",
         [](const std::string& file, const std::string&) {
             std::filesystem::create_directory(file + "-shm");
             return fileBytes(file);
         },
         {"-wal", "-shm"}},
        {"its write-ahead log a folder",
         [](const std::string& file, const std::string&) {
             std::filesystem::create_directory(file + "-wal");
             return fileBytes(file);
         },
         {"-wal"}},
        {"its shared-memory file a dangling link beside a log",
         [](const std::string& file, const std::string& folder) {
             putBytes(file + "-wal", "");
             // The link's target does not exist. A check that follows links, such as
             // std::filesystem::exists, would report nothing there, yet the link must move with
             // its set.
             std::filesystem::create_symlink(folder + "/gone-shm", file + "-shm");
             return fileBytes(file);
         },
         {"-wal", "-shm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, since the folder's contents are compared as a whole
        // further down.
        std::filesystem::remove_all(supportPath(""));
        makeGoodStore();
        const std::string kept = c.damage(store(), folder());

        const std::string log = setUpAndRetry();
        auto fresh = onlyStore();
        ASSERT_TRUE(fresh) << "a store after the retry";
        EXPECT_EQ(fresh->type(), NSSQLiteStoreType);
        EXPECT_EQ(fresh->URL()->path()->text(), store());
        EXPECT_EQ(ItemMO::countOfEntitiesWithContext(CDK_defaultContext()), 0u) << "the new store starts empty";
        insertItems(CDK_defaultContext(), {{"after", 3}});

        const std::string aside = "KitTests.sqlite.damaged-" + kStamp;
        // The new store is still open here, so its log and shared-memory file stand beside it and
        // are expected along with the moved set.
        std::set<std::string> expected = {"KitTests.sqlite", "KitTests.sqlite-wal", "KitTests.sqlite-shm", aside};
        for (const auto& suffix : c.companions) expected.insert(aside + suffix);
        EXPECT_EQ(folderNames(folder()), expected);
        if (!kept.empty()) {
            const std::string moved = fileBytes(folder() + "/" + aside);
            // Compared with EXPECT_TRUE so that a failure reports two sizes and not kilobytes of
            // binary data.
            EXPECT_TRUE(moved == kept) << "moved aside as it was: " << moved.size() << " bytes, not " << kept.size();
        }
        // The set-up and its retry both meet the damaged store, but together they may log just one
        // line.
        EXPECT_EQ(occurrences(log, "CoreDataKit ::: "), 1u) << log;
        EXPECT_NE(log.find("could not be opened"), std::string::npos) << log;
        EXPECT_NE(log.find("moved aside as " + aside), std::string::npos) << log;

        // The next start opens the new store at once and keeps what it holds.
        CoreDataKitHelpers::cleanUp();
        const std::string again = setUpAndRetry();
        EXPECT_EQ(names(ItemMO::findAllInContext(CDK_defaultContext())), std::vector<std::string>{"after"});
        // A second start that logged or moved anything would mean that the replacement was itself
        // taken for damaged.
        EXPECT_EQ(again.find("CoreDataKit ::: "), std::string::npos) << again;
        EXPECT_EQ(folderNames(folder()), expected);
        // Closes the store before the next case deletes the folder under it.
        CoreDataKitHelpers::cleanUp();
    }
}

TEST_F(DamagedStoreTest, AFolderThatHoldsNoStoreLeavesTheSessionOnAStoreInMemory) {
    // The store's folder is a file: nothing can be moved or made there.
    std::filesystem::create_directories(supportPath(""));
    // A plain file occupies the folder's path, so no file can be created, renamed or listed below
    // it.
    putBytes(folder(), "not a folder");
    const std::string log = setUpAndRetry();
    auto store = onlyStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->type(), NSInMemoryStoreType);
    insertItems(CDK_defaultContext(), {{"kept for the session", 1}});
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(CDK_defaultContext()), 1u);
    // The obstacle itself must survive untouched.
    EXPECT_EQ(fileBytes(folder()), "not a folder");
    EXPECT_EQ(occurrences(log, "CoreDataKit ::: "), 1u) << log;
    EXPECT_NE(log.find("keeps its data in memory"), std::string::npos) << log;
}

TEST_F(DamagedStoreTest, TheThreeNewestSetsAsideAreKeptWithTheirCompanions) {
    // No good store is made in this test, so the folder has to be created by hand.
    std::filesystem::create_directories(folder());
    // Five damaged stores found one after another, two of them in the same second.
    const double moments[] = {0, 60, 120, 120, 180};
    std::vector<std::string> sets;
    for (double moment : moments) {
        foundAt_ = kFoundAt1970 + moment;
        // The number at the end marks which round a moved file came from. The text is no database,
        // so the store cannot be opened.
        putBytes(store(), std::string(4096, 'x') + std::to_string(int(moment)));
        std::filesystem::create_directory(store() + "-wal");  // a companion SQLite leaves alone
        (void)setUpAndRetry();
        ASSERT_TRUE(onlyStore());
        EXPECT_EQ(onlyStore()->type(), NSSQLiteStoreType);
        CoreDataKitHelpers::cleanUp();
        // Removes the replacement store, leaving only the sets aside. The next round can then put
        // its own file and -wal folder at these paths.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove_all(store() + suffix);
    }
    const std::string prefix = "KitTests.sqlite.damaged-";
    // The rounds produce 101500, 101600, 101700, 101700_2 and 101800. The second store found at
    // 10:17:00 gets _2 instead of overwriting the first, and the two oldest sets are gone together
    // with their -wal folders.
    EXPECT_EQ(folderNames(folder()),
              (std::set<std::string>{prefix + "20261215T101700", prefix + "20261215T101700-wal",
                                     prefix + "20261215T101700_2", prefix + "20261215T101700_2-wal",
                                     prefix + "20261215T101800", prefix + "20261215T101800-wal"}));
    // The newest name holds the bytes of the last round, so pruning did not mix up the sets.
    EXPECT_EQ(fileBytes(folder() + "/" + prefix + "20261215T101800"), std::string(4096, 'x') + "180");
}

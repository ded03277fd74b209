// The hit store: hits in and out, the count limit, legacy hits, the client id
// and damaged store files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "AnalyticsKit/ATKCoreDataUtil.h"
#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKThread.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "RecordingATKLogger.h"
#include "TestSupport/Environment.h"
#include "TestSupport/FileAccessCapabilities.h"

namespace {

using ::testing::HasSubstr;

constexpr double kStoreNow = 1700000000.0;

// Builds a hit as the store takes it, with its age turned into a timestamp. A larger age means an
// older hit.
std::shared_ptr<NSDictionary> storedHit(double secondsBeforeNow, std::shared_ptr<NSDictionary> parameters) {
    return NSDictionary::dictionaryWithPairs(
        {{NSStr("timestamp"), NSDate::dateWithTimeIntervalSince1970(kStoreNow - secondsBeforeNow)},
         {NSStr("parameters"), std::move(parameters)}});
}

std::shared_ptr<NSDictionary> params(const char* screen) {
    return NSDictionary::dictionaryWithPairs({{NSStr("&cd"), NSStr(screen)}});
}

std::string screenOf(const id& hit) {
    auto parameters = as<NSDictionary>(as<NSDictionary>(hit)->objectForKey("parameters"));
    auto screen = parameters ? as<NSString>(parameters->objectForKey("&cd")) : nullptr;
    return screen ? screen->text() : "<none>";
}

// Turns fetched hits into plain strings in the order they came, so that one comparison checks both
// content and order. A null array gives an empty list.
std::vector<std::string> screensOf(const std::shared_ptr<NSArray>& hits) {
    std::vector<std::string> out;
    if (hits) {
        for (const id& hit : *hits) {
            out.push_back(screenOf(hit));
        }
    }
    return out;
}

// Collects the object ids that deleteHitsWithIds() takes. Unlike screensOf(), it needs a non-null
// array.
std::shared_ptr<NSArray> idsOf(const std::shared_ptr<NSArray>& hits) {
    std::vector<id> ids;
    for (const id& hit : *hits) {
        ids.push_back(as<NSDictionary>(hit)->objectForKey("objectID"));
    }
    return NSArray::arrayWithObjects(std::move(ids));
}

// Gives each test a temporary home with a Library folder, where the store keeps its files, and a
// clock fixed at kStoreNow. Stores are opened through openStore(), so that the fixture can close
// them whatever way a test ends.
class ATKDataStoreTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kStoreNow));
        std::filesystem::create_directories(library());
    }
    void TearDown() override {
        // Stores are closed before the temporary home goes away, as their files lie in it. Some
        // tests close a store themselves, so close() has to bear a second call.
        for (const auto& store : stores_) {
            store->close();
        }
        stores_.clear();
        TemporaryHomeTest::TearDown();
    }
    std::shared_ptr<ATKDataStore> openStore() {
        // The fixture keeps a reference of its own, so a store outlives the test's variable and is
        // still closed after a failed ASSERT.
        auto store = ATKDataStore::dataStore();
        stores_.push_back(store);
        return store;
    }
    std::string library() const { return home() + "/Library"; }

    // Legacy rows written with the same object store and the legacy model.
    struct LegacyHit {
        // Seconds before kStoreNow, as in storedHit().
        double age;
        const char* dispatchUrl;
        // The parameters as an archive, or any other bytes to imitate a damaged row.
        std::shared_ptr<NSData> parametersData;
    };
    // Writes a store of the older format for ATKDataStore to find, so it has to run before
    // openStore(). A null client id leaves out the property row. The ASSERTs need a void function
    // and, when they fail, return from this helper only, not from the test that called it.
    void writeLegacyStore(const std::vector<LegacyHit>& hits, const char* clientId) {
        auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(ATKCoreDataUtil::oldModel());
        auto url = NSURL::fileURLWithPath(library() + "/analytics-v2.sql");
        std::shared_ptr<NSError> error;
        auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, &error);
        ASSERT_TRUE(store) << error->descriptionText();
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        auto model = coordinator->managedObjectModel();
        for (const LegacyHit& hit : hits) {
            // Creating the row with the context inserts it there; it reaches the file with the
            // save below.
            auto row = NSManagedObject::initWithEntity(model->entityNamed("ATKHit"), context);
            row->setValueForKey(NSDate::dateWithTimeIntervalSince1970(kStoreNow - hit.age), "timestamp");
            row->setValueForKey(hit.parametersData, "parametersData");
            row->setValueForKey(NSStr(hit.dispatchUrl), "dispatchUrl");
            row->setValueForKey(NSStr("3.07"), "gaVersionChecker");
        }
        if (clientId) {
            auto row = NSManagedObject::initWithEntity(model->entityNamed("ATKProperty"), context);
            row->setValueForKey(NSStr("ClientId"), "name");
            row->setValueForKey(NSStr(clientId), "string");
            row->setValueForKey(NSStr("3.07"), "gaVersionChecker");
        }
        ASSERT_TRUE(context->save(&error)) << error->descriptionText();
        // Releases the file after saving, so that the store under test opens it without another
        // connection in the way.
        ASSERT_TRUE(coordinator->removePersistentStore(store, nullptr));
    }

    NSManualClock clock_;
    std::vector<std::shared_ptr<ATKDataStore>> stores_;
};

// Covers the life of a hit: adding, reading before and after a save, deleting by id and deleting
// all.
TEST_F(ATKDataStoreTest, HitsComeBackOldestFirstWithTheirValuesIntact) {
    auto store = openStore();
    // One value of each kind that could be lost on the way: a string, a number, a null, and text
    // with multi-byte UTF-8 as well as "&" and "=".
    auto values = NSDictionary::dictionaryWithPairs({{NSStr("&t"), NSStr("event")},
                                                     {NSStr("&ev"), NSNumber::numberWithInt(42)},
                                                     {NSStr("&el"), NSNull::null()},
                                                     {NSStr("&cd"), NSStr("Z\xC3\xBCrich \xF0\x9F\x9B\xAB&=")}});
    // Added with ages 10, 20 and 5, so insertion order and age order differ. Oldest first with a
    // limit of 2 must give 20, then 10.
    store->addHit(storedHit(10, params("middle")));
    store->addHit(storedHit(20, values));
    store->addHit(storedHit(5, params("newest")));
    // Unsaved hits are read too.
    auto hits = store->fetchHitsWithLimit(2, nullptr);
    ASSERT_EQ(screensOf(hits), (std::vector<std::string>{"Z\xC3\xBCrich \xF0\x9F\x9B\xAB&=", "middle"}));
    auto first = as<NSDictionary>(hits->objectAtIndex(0));
    EXPECT_TRUE(as<NSDictionary>(first->objectForKey("parameters"))->isEqual(values));
    EXPECT_EQ(as<NSDate>(first->objectForKey("timestamp"))->timeIntervalSince1970(), kStoreNow - 20);
    ASSERT_TRUE(isKind<NSManagedObjectID>(first->objectForKey("objectID")));
    // The ids have to be permanent already, because these were fetched before the save and are
    // used for deleting after it.
    EXPECT_FALSE(as<NSManagedObjectID>(first->objectForKey("objectID"))->isTemporaryID());
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 3);

    // Deleting twice: rows that are gone are skipped.
    auto ids = idsOf(hits);
    EXPECT_TRUE(store->deleteHitsWithIds(ids, nullptr));
    ASSERT_TRUE(store->save(nullptr));
    // The same ids again: rows that no longer exist do not make the call fail.
    EXPECT_TRUE(store->deleteHitsWithIds(ids, nullptr));
    ASSERT_TRUE(store->save(nullptr));
    // A limit of 0 means no limit.
    EXPECT_EQ(screensOf(store->fetchHitsWithLimit(0, nullptr)), std::vector<std::string>{"newest"});
    EXPECT_TRUE(store->deleteAllHits(nullptr));
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 0);
}

// Fills the store to its default limit of 2000 and adds one more.
TEST_F(ATKDataStoreTest, TheHitOverTheLimitRemovesTheOldest) {
    auto store = openStore();
    for (int i = 0; i < 2000; ++i) {
        // Ages run from 10000 down to 8001, so "0" is the oldest hit and "1999" the newest.
        store->addHit(storedHit(10000 - i, params(std::to_string(i).c_str())));
    }
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 2000);
    store->addHit(storedHit(0, params("2000")));
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 2000);
    // The new hit "2000" pushed out "0", so the list now starts with "1".
    EXPECT_EQ(screensOf(store->fetchHitsWithLimit(2, nullptr)), (std::vector<std::string>{"1", "2"}));
}

// The limit removes the oldest of the stored and the unsaved hits together.
TEST_F(ATKDataStoreTest, TheLimitTrimsTheOldestOfStoredAndUnsavedHits) {
    auto store = openStore();
    store->setMaxHitCount(3);
    for (const char* screen : {"s30", "s20", "s10"}) {
        // The digits in a name are the hit's age: skipping the first letter of "s30" gives 30.
        store->addHit(storedHit(std::stod(screen + 1), params(screen)));
    }
    ASSERT_TRUE(store->save(nullptr));
    // Two unsaved hits, one older than every stored one: five for three places.
    store->addHit(storedHit(40, params("u40")));
    // The ages are now 40, 30, 20, 10 and 5. Three places keep 20, 10 and 5, so the unsaved "u40"
    // goes along with the stored "s30".
    store->addHit(storedHit(5, params("u5")));
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(screensOf(store->fetchHitsWithLimit(0, nullptr)), (std::vector<std::string>{"s20", "s10", "u5"}));
    EXPECT_EQ(store->hitCount(nullptr), 3);
}

// Hits of the older format are converted as they are read, and while there are some, a fetch
// returns these alone. Once they are deleted, reads move on to the current store.
TEST_F(ATKDataStoreTest, LegacyHitsGoFirstConvertedThenReadsSwitchToTheCurrentStore) {
    // Legacy parameter names have no "&"; the conversion adds it, which is why "cd" and "t" are
    // looked up as "&cd" and "&t" below.
    auto archived = NSKeyedArchiver::archivedDataWithRootObject(
        NSDictionary::dictionaryWithPairs({{NSStr("cd"), NSStr("legacy plain")}, {NSStr("t"), NSStr("appview")}}));
    auto archivedSecure = NSKeyedArchiver::archivedDataWithRootObject(
        NSDictionary::dictionaryWithPairs({{NSStr("cd"), NSStr("legacy")}}));
    // The ages are 31 days (2,678,400 s), 300, 200 and 100 s. The first is too old to be kept, the
    // second has an http URL, and the last holds bytes that are no archive.
    writeLegacyStore({{31 * 86400, "https://old.example/collect", archivedSecure},
                      {300, "http://old.example/collect", archived},
                      {200, "https://old.example/collect", archivedSecure},
                      {100, "https://old.example/collect", NSData::dataWithString("not an archive")}},
                     "35009a79-1a05-49d7-b876-2b884d0f825b");
    auto store = openStore();
    // The client id is taken over from the legacy store, so an existing installation keeps its
    // identity.
    EXPECT_EQ(store->clientId()->text(), "35009a79-1a05-49d7-b876-2b884d0f825b");
    // At 1000 s this hit is older than the three legacy ones that remain. If age alone decided, it
    // would come first.
    store->addHit(storedHit(1000, params("current")));
    ASSERT_TRUE(store->save(nullptr));
    // The 31-day-old legacy hit is gone; the others come before any current hit.
    EXPECT_EQ(store->hitCount(nullptr), 4);
    auto hits = store->fetchHitsWithLimit(0, nullptr);
    // The count above includes the current hit, three legacy ones plus one, but the fetch leaves
    // it out even without a limit.
    ASSERT_EQ(screensOf(hits), (std::vector<std::string>{"legacy plain", "legacy", "<none>"}));
    auto plain = as<NSDictionary>(as<NSDictionary>(hits->objectAtIndex(0))->objectForKey("parameters"));
    EXPECT_EQ(as<NSString>(plain->objectForKey("&t"))->text(), "appview");
    // The old row kept a full URL, and its http scheme becomes "useSecure" of "0". An https URL
    // adds no entry, as the next hit shows.
    EXPECT_EQ(as<NSString>(plain->objectForKey("useSecure"))->text(), "0");
    // Taken from the row's own column and not from the archive.
    EXPECT_EQ(as<NSString>(plain->objectForKey("gaVersionChecker"))->text(), "3.07");
    auto secure = as<NSDictionary>(as<NSDictionary>(hits->objectAtIndex(1))->objectForKey("parameters"));
    EXPECT_EQ(secure->objectForKey("useSecure"), nullptr);
    // An archive that does not decode gives no entries.
    auto broken = as<NSDictionary>(as<NSDictionary>(hits->objectAtIndex(2))->objectForKey("parameters"));
    // The hit is still returned, so it can be deleted like the others and does not block the
    // queue. Its https URL adds no "useSecure".
    EXPECT_EQ(broken->count(), 1u);

    // Ids of legacy rows go through the same call as those of current ones.
    ASSERT_TRUE(store->deleteHitsWithIds(idsOf(hits), nullptr));
    ASSERT_TRUE(store->save(nullptr));
    EXPECT_EQ(screensOf(store->fetchHitsWithLimit(0, nullptr)), std::vector<std::string>{"current"});
    EXPECT_EQ(store->hitCount(nullptr), 1);
}

TEST_F(ATKDataStoreTest, TheClientIdSurvivesANewStoreOverTheSameFiles) {
    auto first = openStore();
    const std::string clientId = first->clientId()->text();
    // 36 characters of lower-case hex digits and hyphens, the length of a UUID written out.
    EXPECT_THAT(clientId, ::testing::MatchesRegex("[0-9a-f-]{36}"));
    // Closing first makes the second store read the id from the files.
    first->close();
    EXPECT_EQ(openStore()->clientId()->text(), clientId);
}

// Only a file that SQLite finds corrupt or no database, or that holds no store
// of the model, is replaced: its hits are lost, its client id too.
TEST_F(ATKDataStoreTest, DamagedStoreFilesAreReplacedWithAWarning) {
    struct Case {
        const char* name;
        // Creates the damaged file at the given path; it runs while no store is open there.
        std::function<void(const std::string& path)> damage;
    };
    // The second case writes exactly SQLite's 16-byte file signature and nothing after it. The
    // explicit length is needed because the signature ends in a zero byte, at which a plain C
    // string would stop.
    const Case cases[] = {
        {"garbage", [](const std::string& path) { writeText(path, std::string(4096, 'x')); }},
        {"truncated header", [](const std::string& path) { writeText(path, std::string("SQLite format 3\0", 16)); }},
        {"another model",
         [](const std::string& path) {
             // This file is a sound SQLite database, but it was made for the legacy model, so the
             // failure comes from the model and not from SQLite.
             auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(ATKCoreDataUtil::oldModel());
             auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr,
                                                                  NSURL::fileURLWithPath(path), nullptr, nullptr);
             ASSERT_TRUE(coordinator->removePersistentStore(store, nullptr));
         }},
        {"garbage with a stale log",
         [](const std::string& path) {
             writeText(path, "garbage");
             // A leftover write-ahead log must not be applied to the new database, so replacing
             // the main file alone would not be enough.
             writeText(path + "-wal", std::string(8192, 'w'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = library() + "/analytics-v3.sql";
        c.damage(path);
        // Created before the store is opened, since that is when the warning can appear.
        ScopedRecordingLogger logger;
        auto store = openStore();
        store->addHit(storedHit(1, params("after repair")));
        ASSERT_TRUE(store->save(nullptr));
        EXPECT_EQ(screensOf(store->fetchHitsWithLimit(0, nullptr)), std::vector<std::string>{"after repair"});
        auto texts = logger->texts();
        // Exactly one line: the damaged file is reported once, and the legacy store adds no
        // warning.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_THAT(texts[0], HasSubstr("warning|Corrupted database with URL file://"));
        store->close();
        // The files go after the store is closed, so that the next case finds nothing but its own
        // damage.
        ATKDataStore::deleteStoreFiles(NSURL::fileURLWithPath(path));
    }
}

// A store that cannot be reached (SQLite's "unable to open database file")
// may be sound: its files stay as they are, with their hits and the client
// id, for the next start; this session keeps its hits in memory.
TEST_F(ATKDataStoreTest, AStoreOutOfReachIsLeftAloneAndTheSessionKeepsItsHitsInMemory) {
    struct Case {
        const char* name;
        const char* file;  // the store that is out of reach
        // Puts it out of reach (the store's path given); undone by `repair`.
        std::function<void(const std::string& path)> damage;
        // Undoes `damage` so that the next start can open the store again.
        std::function<void(const std::string& path)> repair;
        // Set for the case that relies on access rights, which do not bind every user; root, for
        // example, can read the file regardless.
        bool needsFilePermissions = false;
    };
    // Removes the link, the folder or the plain file alike. For a link, remove_all deletes the
    // link itself and not its target.
    const auto removeShm = [](const std::string& path) { std::filesystem::remove_all(path + "-shm"); };
    // SQLite in write-ahead mode needs the "-shm" file beside the database. Blocking that name
    // makes opening fail while the database file itself stays intact.
    const Case cases[] = {
        {"the current store's shared-memory file a dangling link", "analytics-v3.sql",
         [](const std::string& path) { std::filesystem::create_symlink(path + "-gone", path + "-shm"); }, removeShm},
        {"the legacy store's shared-memory file a folder", "analytics-v2.sql",
         [](const std::string& path) { std::filesystem::create_directory(path + "-shm"); }, removeShm},
        {"the legacy store's shared-memory file unreadable", "analytics-v2.sql",
         [](const std::string& path) {
             writeText(path + "-shm", "");
             std::filesystem::permissions(path + "-shm", std::filesystem::perms::none);
         },
         removeShm, true},
        {"the current store a folder", "analytics-v3.sql",
         [](const std::string& path) {
             // This case gives up the database on purpose and puts a folder with content in its
             // place, so there are no hits to find again afterwards.
             std::filesystem::remove(path);
             std::filesystem::create_directories(path + "/inside");
         },
         [](const std::string& path) { std::filesystem::remove_all(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder, so that links, folders and hits of the previous
        // one are gone.
        std::filesystem::remove_all(library());
        std::filesystem::create_directories(library());
        std::string clientId;
        {
            // Writes the hit and the client id that have to survive.
            auto first = openStore();
            clientId = first->clientId()->text();
            first->addHit(storedHit(5, params("queued")));
            ASSERT_TRUE(first->save(nullptr));
            // stores_ still refers to the store, so leaving the scope would not close it. After a
            // clean close SQLite also removes its "-shm" file, which leaves the name free for the
            // damage.
            first->close();
        }
        const std::string path = library() + "/" + c.file;
        c.damage(path);
        // Taken after the damage, so the blocking file or folder counts as something that must
        // stay too.
        std::set<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(library()))
            before.insert(entry.path().filename().string());

        std::optional<ScopedFilePermissions> permissions;
        if (c.needsFilePermissions) {
            // The store opens on "ATKThread": file permissions hold there while this lives.
            ATKPerformOnWorkerThread([&] { permissions.emplace(); }, true);
            ASSERT_TRUE(permissions->holds()) << "file permissions cannot be made to hold";
        }
        ScopedRecordingLogger logger;
        auto store = openStore();
        // A client id must be available even when the stored one cannot be read. Which one it is
        // here is left open.
        EXPECT_EQ(store->clientId()->text().empty(), false);
        store->addHit(storedHit(1, params("this session")));
        EXPECT_TRUE(store->save(nullptr));
        const auto screens = screensOf(store->fetchHitsWithLimit(0, nullptr));
        // Looks for one hit among several: when the legacy store is the one out of reach, the
        // current store may return the "queued" hit as well.
        EXPECT_NE(std::find(screens.begin(), screens.end(), "this session"), screens.end());
        auto texts = logger->texts();
        // One store is out of reach, so there is one warning, and the check after next makes sure
        // that it names the right file.
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        EXPECT_THAT(texts[0], HasSubstr("warning|Cannot open database with URL file://"));
        EXPECT_THAT(texts[0], HasSubstr(c.file));
        store->close();
        // Ended on the same thread on which it was made, and after the store is closed.
        if (permissions) ATKPerformOnWorkerThread([&] { permissions.reset(); }, true);

        // Nothing was deleted (SQLite's own attempt may leave an empty log);
        // once the file is within reach again, the next start finds its hits
        // and the same client id.
        std::set<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(library()))
            after.insert(entry.path().filename().string());
        // std::includes needs sorted ranges, which std::set provides. It accepts additional files
        // in `after` but no missing ones.
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << ::testing::PrintToString(after);
        c.repair(path);
        // Only the folder case gets here without a file, because its damage removed the database.
        // There is nothing to compare, so the last checks are skipped.
        if (std::string(c.file) == "analytics-v3.sql" && !std::filesystem::exists(path)) continue;
        auto next = openStore();
        // The session in between must not have written its own client id over the stored one.
        EXPECT_EQ(next->clientId()->text(), clientId);
        EXPECT_THAT(screensOf(next->fetchHitsWithLimit(0, nullptr)), ::testing::Contains("queued"));
        next->close();
    }
}

TEST_F(ATKDataStoreTest, WithoutALibraryFolderTheSessionKeepsItsHitsInMemory) {
    // A file in the place of the Library folder: no store can be opened or made there.
    std::filesystem::remove_all(library());
    // The text is compared again below, to show that the store neither replaced nor changed the
    // file in its way.
    writeText(library(), "not a folder");
    ScopedRecordingLogger logger;
    auto store = openStore();
    store->addHit(storedHit(1, params("kept for the session")));
    // Saving succeeds although nothing reaches the disk, so callers need no special handling for
    // this state.
    EXPECT_TRUE(store->save(nullptr));
    EXPECT_EQ(store->hitCount(nullptr), 1);
    EXPECT_EQ(screensOf(store->fetchHitsWithLimit(0, nullptr)), std::vector<std::string>{"kept for the session"});
    EXPECT_FALSE(store->clientId()->text().empty());
    EXPECT_EQ(readText(library()), "not a folder");
    EXPECT_THAT(logger->texts(), ::testing::Each(HasSubstr("warning|Cannot open database with URL")));
    // Needed beside the check above, because Each() also accepts an empty list.
    EXPECT_EQ(logger->texts().size(), 2u) << "one line for each of the two stores";
}

}  // namespace

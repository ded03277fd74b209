// Stores: what adding one checks, the file it writes, removing its files,
// in-memory stores, and inferred migration on open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "CoreDataTestSupport.h"
#include "Foundation/NSData.h"

namespace {

// Runs a query on the file with SQLite itself and gives its rows as "a|b" lines.
std::vector<std::string> query(const std::string& path, const std::string& sql) {
    // Stays empty when the file does not open or the statement fails, so a caller sees a mismatch
    // with its expected rows and no separate error.
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Without the create flag a path with no file fails to open instead of leaving a new empty
    // database behind.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int count, char** values, char**) {
                std::string row;
                // SQLite passes a null pointer for an SQL NULL, which would be undefined behaviour
                // in a std::string; it is written as the word NULL. Three columns T1, 100.0 and 1
                // give "T1|100.0|1".
                for (int i = 0; i < count; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                // Any other value than 0 would make sqlite3_exec stop after this row.
                return 0;
            },
            &rows, nullptr);
    }
    // Runs after a failed open too, since SQLite usually hands out a handle even then and it has
    // to be released; closing a null handle does nothing.
    sqlite3_close(db);
    return rows;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the bytes can
// be read by the next call. A file that exists is replaced, not appended to.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Adds to StoreTest the two moves these tests repeat: letting go of the store to look at its file
// from outside, and trying to open that file again with some model and options, reduced to an
// error code.
class PersistentStore : public StoreTest {
protected:
    // Closes the test's store, so that its file holds everything.
    void close() {
        // The context is let go before the coordinator it works with. Both members are null
        // afterwards, so a test that goes on with a store has to assign them again.
        context_.reset();
        coordinator_.reset();
    }
    // The code of the error of adding the store file with the model (0 when it opens).
    long openFailure(const std::shared_ptr<NSManagedObjectModel>& model,
                     std::shared_ptr<NSDictionary> options = nullptr, std::shared_ptr<NSError>* failure = nullptr) {
        std::shared_ptr<NSError> error;
        // The coordinator is local: a store that opens is let go again on return, so a call that
        // gives 0 only tries the file, or creates it when there is none.
        auto coordinator = openCoordinator(model, std::move(options), &error);
        // Also written on success, so a caller's earlier error does not linger.
        if (failure) *failure = error;
        // -1 stands for a failure that came without an error object, which keeps it apart from 0,
        // the answer for a store that opened.
        return coordinator ? 0 : (error ? error->code() : -1);
    }
};

TEST_F(PersistentStore, ANewStoreIsAWalDatabaseWithATablePerEntityAndTheModelsHashes) {
    auto store = as<NSPersistentStore>(coordinator_->persistentStores()->firstObject());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->type(), NSSQLiteStoreType);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters.
    EXPECT_EQ(store->identifier().size(), 36u);
    auto metadata = store->metadata();
    EXPECT_EQ(metadata->objectForKey(NSStoreUUIDKey)->descriptionText(), store->identifier());
    // A later open compares these hashes with those of its model, so they have to be the hashes of
    // exactly this model.
    EXPECT_TRUE(
        isEqualObjects(metadata->objectForKey(NSStoreModelVersionHashesKey), model_->entityVersionHashesByName()));
    // The model kept for migrations stays inside the file, as it does when the store is opened again.
    auto keysOf = [](const std::shared_ptr<NSDictionary>& dictionary) {
        std::vector<std::string> keys;
        // The array is held in a local because a range-based for over a dereferenced temporary
        // would let it die before the first pass.
        const auto all = dictionary->allKeys();
        for (const auto& key : *all) keys.push_back(key->descriptionText());
        // Dictionary keys come in no promised order; sorted, two key lists can be compared
        // directly.
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // The whole list is compared, so an additional entry in the metadata fails as well as a
    // missing one. The expected names stand in sorted order, as keysOf gives them.
    EXPECT_EQ(keysOf(metadata),
              (std::vector<std::string>{NSStoreModelVersionHashesKey, NSStoreTypeKey, NSStoreUUIDKey}));
    auto inMemory = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
    auto memoryStore = inMemory->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(memoryStore);
    EXPECT_EQ(memoryStore->metadata()->objectForKey(NSStoreTypeKey)->descriptionText(), NSInMemoryStoreType);
    // Both kinds of store must show the same set of keys; only the values, such as the type,
    // differ.
    EXPECT_EQ(keysOf(memoryStore->metadata()), keysOf(metadata));
    // Kept as a string for the comparison at the end, when the file has been opened by another
    // coordinator.
    const std::string identifier = store->identifier();
    booking("T1")->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(100), "departure");
    save();
    // From here on SQLite itself reads the file, so the test's own connection has to be gone
    // first.
    close();

    // WAL mode is recorded in the database file, so a fresh connection that never asked for it
    // reports it too.
    EXPECT_EQ(query(storePath(), "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
    // The date is kept as seconds since the reference date in floating point, hence 100.0, and
    // Z_OPT is 1 after the first save of a row.
    EXPECT_EQ(query(storePath(), "SELECT ZREFERENCE, ZDEPARTURE, Z_OPT FROM ZBOOKING"),
              (std::vector<std::string>{"T1|100.0|1"}));
    // The to-one relationship takes two columns: ZBOOKING for the key of the trip's row and
    // Z_ORD_BOOKING for the route's place among that trip's ordered routes.
    auto columns = query(storePath(), "SELECT name || ' ' || type FROM pragma_table_info('ZROUTE')");
    EXPECT_EQ(columns, (std::vector<std::string>{"Z_PK INTEGER", "Z_OPT INTEGER", "ZROUTEREF INTEGER", "ZORIGIN TEXT",
                                                 "ZBOOKING INTEGER", "Z_ORD_BOOKING INTEGER"}));
    EXPECT_EQ(query(storePath(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE '%ZREFERENCE%'"),
              (std::vector<std::string>{"1"}));
    // Tags are many-to-many, which no column on either side can hold, so they need a join table of
    // their own.
    EXPECT_EQ(query(storePath(), "SELECT count(*) FROM sqlite_master WHERE name = 'Z_J_BOOKING_TAGS'"),
              (std::vector<std::string>{"1"}));

    // Opens and lets go once before the lasting open below, so the identifier has to survive two
    // openings, not just one.
    ASSERT_EQ(openFailure(model_), 0);
    coordinator_ = openCoordinator(model_);
    EXPECT_EQ(as<NSPersistentStore>(coordinator_->persistentStores()->firstObject())->identifier(), identifier);
}

TEST_F(PersistentStore, FilesThatAreNoStoreOfThisModelFailAtOnceAndAreLeftAsTheyWere) {
    close();
    // 4096 bytes of x lack the header each SQLite database starts with, so SQLite answers
    // SQLITE_NOTADB as soon as it reads the first page.
    const std::string garbage(4096, 'x');
    writeBytes(storePath(), garbage);
    std::shared_ptr<NSError> error;
    // The outer error speaks of a corrupt file in the Cocoa domain; SQLite's own domain and code
    // must be kept beneath it as the underlying error.
    EXPECT_EQ(openFailure(model_, nullptr, &error), NSFileReadCorruptFileError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    auto underlying = as<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), NSSQLiteErrorDomain);
    EXPECT_EQ(underlying->code(), SQLITE_NOTADB);
    // A file that is not a store must not be emptied, repaired or replaced by the attempt.
    EXPECT_EQ(readFile(storePath()), garbage);

    // Another SQLite database.
    std::filesystem::remove(storePath());
    query(storePath(), "SELECT 1");
    sqlite3* db = nullptr;
    // sqlite3_open creates the database when there is none. With only a notes table it is valid
    // SQLite, so the open must fail on its schema and not as a corrupt file.
    sqlite3_open(storePath().c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(openFailure(model_), NSPersistentStoreIncompatibleSchemaError);

    // A store of another model, without migration options.
    std::filesystem::remove(storePath());
    auto other = loadTravelModel();
    auto tag = other->entityNamed("Tag");
    // This is a copy of the list, so the added attribute has no effect on the entity until
    // setProperties gives the list back. One more attribute is enough to change the hash of Tag.
    auto properties = tag->properties();
    properties.push_back(NSAttributeDescription::attributeWithName("colour", NSStringAttributeType));
    tag->setProperties(properties);
    // With no file at the path this call creates the store, recording the hashes of the other
    // model, and lets it go again.
    ASSERT_EQ(openFailure(other), 0);
    // Read after the creating coordinator is gone and before the refused open, so that any
    // difference below comes from the refusal.
    const std::string written = readFile(storePath());
    EXPECT_EQ(openFailure(model_), NSPersistentStoreIncompatibleVersionHashError);
    EXPECT_EQ(readFile(storePath()), written);
}

// SQLite reads a store whose shared-memory file it cannot open for writing,
// and refuses every write to it: such a store does not open, with SQLite's
// code, while one busy with another connection's write opens.
TEST_F(PersistentStore, AStoreThatCouldOnlyBeReadDoesNotOpenWhileABusyOneDoes) {
    booking("R1");
    save();
    close();
    // A directory in the place of the shared-memory file cannot be opened as a file. Unlike
    // permission bits, this holds for every user, the superuser included.
    std::filesystem::create_directory(storePath() + "-shm");
    std::shared_ptr<NSError> error;
    EXPECT_EQ(openFailure(model_, nullptr, &error), NSPersistentStoreOpenError);
    ASSERT_TRUE(error);
    auto underlying = as<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), NSSQLiteErrorDomain);
    // Which code SQLite gives is left open; it only has to be a real failure passed on.
    EXPECT_NE(underlying->code(), SQLITE_OK);
    // The second half needs the path free again, or the busy store would fail for the first half's
    // reason.
    std::filesystem::remove(storePath() + "-shm");

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the
    // store is busy for sure when it is opened below.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other side of the rule: a lock held by another connection passes, so it must not be
    // taken for a store that refuses writes.
    EXPECT_EQ(openFailure(model_), 0) << "a store busy with a write opens at once";
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// The error variable is shared by four failing calls, each checked by the return value and then by
// the code it left. The last line makes sure that none of them leaves a half-added store with the
// coordinator.
TEST_F(PersistentStore, BadArgumentsGiveErrors) {
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(coordinator->addPersistentStoreWithType("XML", nullptr, storeURL(), nullptr, &error));
    EXPECT_EQ(error->code(), NSPersistentStoreInvalidTypeError);
    EXPECT_FALSE(
        coordinator->addPersistentStoreWithType(NSSQLiteStoreType, NSStr("Cloud"), storeURL(), nullptr, &error));
    EXPECT_EQ(error->code(), NSCoreDataError);
    // The folder does not exist, and adding a store must report that instead of creating it.
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(
        NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(folder_.path() + "/missing/folder/a.sqlite"), nullptr,
        &error));
    EXPECT_EQ(error->code(), NSPersistentStoreOpenError);
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(
        NSSQLiteStoreType, nullptr, NSURL::URLWithString("http://example.com/a"), nullptr, &error));
    EXPECT_EQ(error->code(), NSPersistentStoreOpenError);
    EXPECT_EQ(coordinator->persistentStores()->count(), 0u);
}

TEST_F(PersistentStore, DestroyingAStoreRemovesItsSiblings) {
    close();
    // Written after the store is closed, so these are leftovers with no owner. The word in them is
    // no valid content for SQLite; they only have to be gone afterwards.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) writeBytes(storePath() + suffix, "stale");
    std::shared_ptr<NSError> error;
    EXPECT_TRUE(
        NSPersistentStoreCoordinator::destroyPersistentStoreAtURL(storeURL(), NSSQLiteStoreType, nullptr, &error));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(storePath() + suffix)) << suffix;
    // Nothing left to remove is no failure; a new store starts empty.
    EXPECT_TRUE(
        NSPersistentStoreCoordinator::destroyPersistentStoreAtURL(storeURL(), NSSQLiteStoreType, nullptr, &error));
    // Uses the same path again: a sibling left behind could be taken for part of the new database.
    coordinator_ = openCoordinator(model_);
    ASSERT_TRUE(coordinator_);
    // close() has cleared context_, so the fetch needs a context made for the new coordinator.
    EXPECT_EQ(fetch("Booking", nullptr, newContext())->count(), 0u);
}

TEST_F(PersistentStore, InMemoryStoresAreSeparateAndWorkLikeFiles) {
    auto memory = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
    auto other = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
    // Each coordinator adds its own store without a URL or a name, so nothing but the coordinator
    // tells the two apart.
    for (const auto& coordinator : {memory, other})
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr));
    auto context = newContext(memory);
    auto trip = booking("MEM", context);
    auto route = insert("Route", context);
    // Only the to-one side is set. The trip's routes, counted below, follow from keeping the
    // inverse in step.
    route->setValueForKey(trip, "booking");
    save(context);
    // A second context on the same coordinator has none of the first one's objects, so what it
    // finds must have come through the store.
    auto reader = newContext(memory);
    auto fetched = fetch("Booking", nullptr, reader);
    ASSERT_EQ(fetched->count(), 1u);
    EXPECT_EQ(as<NSOrderedSet>(as<NSManagedObject>(fetched->firstObject())->valueForKey("routes"))->count(), 1u);
    EXPECT_EQ(fetch("Booking", nullptr, newContext(other))->count(), 0u);
}

TEST_F(PersistentStore, ObjectsOfARemovedStoreBecomeInaccessible) {
    booking("RM");
    save();
    auto reader = newContext();
    auto fault = as<NSManagedObject>(fetch("Booking", nullptr, reader)->firstObject());
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    // Without property values the fetch gives the object's identity but not its row, so the first
    // read of a value has to go back to the store.
    request->setIncludesPropertyValues(false);
    auto bare = as<NSManagedObject>(newContext()->executeFetchRequest(request, nullptr)->firstObject());
    ASSERT_TRUE(coordinator_->removePersistentStore(
        as<NSPersistentStore>(coordinator_->persistentStores()->firstObject()), nullptr));
    EXPECT_EQ(fault->valueForKey("reference")->descriptionText(), "RM");  // its row came with the fetch
    // This object still needs its row, and the store that could give it is no longer there, so
    // reading raises instead of giving nil.
    EXPECT_RAISES(NSObjectInaccessibleException, bare->valueForKey("reference"));
    EXPECT_EQ(fetch("Booking", nullptr, newContext())->count(), 0u);
    // The temporary coordinator lives until the end of the statement, so the argument is a working
    // store that belongs to another coordinator. Removing it here must give false.
    EXPECT_FALSE(coordinator_->removePersistentStore(
        std::make_shared<NSPersistentStoreCoordinator>(model_)->addPersistentStoreWithType(NSInMemoryStoreType, nullptr,
                                                                                           nullptr, nullptr, nullptr),
        nullptr));
}

// Each test writes a store with the travel model, closes it, and opens the same file with a
// changed one. The model is loaded anew for each change, so model_ keeps describing the old store
// and can serve as the counterpart.
class StoreMigration : public PersistentStore {
protected:
    // The travel model with Booking's "ratio" removed and a "note" with a default added.
    static std::shared_ptr<NSManagedObjectModel> changedModel() {
        auto model = loadTravelModel();
        auto entity = model->entityNamed("Booking");
        std::vector<std::shared_ptr<NSPropertyDescription>> properties;
        for (const auto& property : entity->properties())
            if (property->name() != "ratio") properties.push_back(property);
        auto note = NSAttributeDescription::attributeWithName("note", NSStringAttributeType);
        // Mandatory, so the rows that exist need a value: the default "none" gives it to them.
        // Without a default the same change is refused, as the last test here shows.
        note->setOptional(false);
        note->setDefaultValue(NSStr("none"));
        properties.push_back(note);
        entity->setProperties(properties);
        return model;
    }

    // Leaves a closed file with one trip and one route. The ratio is a value to lose, count32 one
    // to keep, and the route shows whether links between rows survive.
    void writeOldStore() {
        auto trip = booking("OLD");
        trip->setValueForKey(NSNum(0.25), "ratio");
        trip->setValueForKey(NSNum(7), "count32");
        auto route = insert("Route");
        route->setValueForKey(NSStr("BGO"), "origin");
        route->setValueForKey(trip, "booking");
        save();
        close();
    }
};

TEST_F(StoreMigration, AnAddedAndARemovedAttributeMigrateOnOpenKeepingTheRows) {
    writeOldStore();
    auto model = changedModel();
    // A changed model alone must not start a migration; it takes the options. The refusal also has
    // to leave the file fit for the open that follows.
    EXPECT_EQ(openFailure(model), NSPersistentStoreIncompatibleVersionHashError);
    std::shared_ptr<NSError> error;
    coordinator_ = openCoordinator(model, migrationOptions(), &error);
    // The streamed text is evaluated only when the assertion fails, so the error may be null when
    // the store opens.
    ASSERT_TRUE(coordinator_) << error->descriptionText();
    auto store = as<NSPersistentStore>(coordinator_->persistentStores()->firstObject());
    // The migrated store has to carry the new hashes, or it would look outdated at each open.
    EXPECT_TRUE(isEqualObjects(store->metadata()->objectForKey(NSStoreModelVersionHashesKey),
                               model->entityVersionHashesByName()));
    context_ = newContext();
    auto trip = as<NSManagedObject>(fetch("Booking")->firstObject());
    ASSERT_TRUE(trip);
    EXPECT_EQ(trip->valueForKey("reference")->descriptionText(), "OLD");
    EXPECT_EQ(trip->valueForKey("count32")->descriptionText(), "7");
    EXPECT_EQ(trip->valueForKey("note")->descriptionText(), "none");
    EXPECT_RAISES("NSUnknownKeyException", trip->valueForKey("ratio"));
    EXPECT_EQ(as<NSOrderedSet>(trip->valueForKey("routes"))->count(), 1u);
    // Writing to the new column shows that the migrated store takes saves and not only reads.
    trip->setValueForKey(NSStr("checked"), "note");
    save();
    close();
    EXPECT_EQ(query(storePath(), "SELECT ZNOTE FROM ZBOOKING"), std::vector<std::string>{"checked"});
    // The removed attribute's column must be gone from the table, not merely ignored.
    EXPECT_EQ(query(storePath(), "SELECT count(*) FROM pragma_table_info('ZBOOKING') WHERE name = 'ZRATIO'"),
              std::vector<std::string>{"0"});
    // No options this time: the file now fits the new model as it stands, and the line below shows
    // that the old model is refused in turn.
    EXPECT_EQ(openFailure(model), 0);
    EXPECT_EQ(openFailure(model_), NSPersistentStoreIncompatibleVersionHashError);
}

TEST_F(StoreMigration, AddedAndRemovedEntitiesAndRelationshipsMigrate) {
    writeOldStore();
    auto model = loadTravelModel();
    // Summary goes; Seat comes, with a to-many from Booking; Tag loses its many-to-many.
    std::vector<std::shared_ptr<NSEntityDescription>> entities;
    for (const auto& entity : model->entities())
        if (entity->name() != "Summary") entities.push_back(entity);
    auto seat = std::make_shared<NSEntityDescription>();
    seat->setName("Seat");
    auto seatBooking = std::make_shared<NSRelationshipDescription>();
    seatBooking->setName("booking");
    auto seats = std::make_shared<NSRelationshipDescription>();
    seats->setName("seats");
    // A maximum of 0 means no upper limit, which makes seats to-many. The other side is left as
    // created and is the to-one end.
    seats->setMaxCount(0);
    seats->setOrdered(true);
    seat->setProperties({NSAttributeDescription::attributeWithName("number", NSStringAttributeType), seatBooking});
    entities.push_back(seat);
    auto bookingEntity = model->entityNamed("Booking");
    // Both relationships go along with what they lead to: the Summary entity, and the many-to-many
    // side that Tag gives up below.
    std::vector<std::shared_ptr<NSPropertyDescription>> properties;
    for (const auto& property : bookingEntity->properties())
        if (property->name() != "summary" && property->name() != "tags") properties.push_back(property);
    properties.push_back(seats);
    bookingEntity->setProperties(properties);
    auto tagEntity = model->entityNamed("Tag");
    tagEntity->setProperties({tagEntity->propertyNamed("name")});
    model->setEntities(entities);
    // A relationship pair has to be tied in both directions: each side names its destination
    // entity and the other side as its inverse.
    seatBooking->setDestinationEntity(bookingEntity);
    seatBooking->setInverseRelationship(seats);
    seats->setDestinationEntity(seat);
    seats->setInverseRelationship(seatBooking);

    std::shared_ptr<NSError> error;
    coordinator_ = openCoordinator(model, migrationOptions(), &error);
    ASSERT_TRUE(coordinator_) << error->descriptionText();
    context_ = newContext();
    auto trip = as<NSManagedObject>(fetch("Booking")->firstObject());
    auto newSeat = insert("Seat");
    newSeat->setValueForKey(NSStr("12A"), "number");
    newSeat->setValueForKey(trip, "booking");
    save();
    close();
    // One query for both names: the count is 0 only if the table of the removed entity and the
    // join table are both gone.
    EXPECT_EQ(query(storePath(), "SELECT count(*) FROM sqlite_master WHERE name IN ('ZSUMMARY', 'Z_J_BOOKING_TAGS')"),
              std::vector<std::string>{"0"});
    // Seat 12A points to the trip with primary key 1, the only one in the store, and has position
    // 0 in its ordered seats.
    EXPECT_EQ(query(storePath(), "SELECT ZNUMBER, ZBOOKING, Z_ORD_BOOKING FROM ZSEAT"),
              std::vector<std::string>{"12A|1|0"});
}

TEST_F(StoreMigration, AnImpossibleMigrationFailsAndLeavesTheFileByteForByte) {
    writeOldStore();
    const std::string before = readFile(storePath());
    // If the read gave nothing, the comparisons below would match nothing with nothing and prove
    // no more than that.
    ASSERT_FALSE(before.empty());
    struct Case {
        const char* what;
        // Works on a model loaded for its case alone, so one case's change does not reach the
        // next.
        std::function<void(NSManagedObjectModel&)> change;
    };
    const std::vector<Case> cases = {
        {"an attribute changes its type",
         [](NSManagedObjectModel& model) {
             auto entity = model.entityNamed("Booking");
             auto properties = entity->properties();
             // The loop variable is a reference, so the entry in the copied list is replaced in
             // place: same name, but text instead of a 32-bit integer. Values of the old type do
             // not carry over.
             for (auto& property : properties)
                 if (property->name() == "count32")
                     property = NSAttributeDescription::attributeWithName("count32", NSStringAttributeType);
             entity->setProperties(properties);
         }},
        {"a mandatory attribute without a default comes to rows that exist",
         [](NSManagedObjectModel& model) {
             auto entity = model.entityNamed("Route");
             auto properties = entity->properties();
             auto code = NSAttributeDescription::attributeWithName("code", NSStringAttributeType);
             // The old store holds one route, which would be left with no value for a mandatory
             // column. An empty table is another matter.
             code->setOptional(false);
             properties.push_back(code);
             entity->setProperties(properties);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = loadTravelModel();
        c.change(*model);
        std::shared_ptr<NSError> error;
        EXPECT_EQ(openFailure(model, migrationOptions(), &error), NSMigrationError);
        // Checked after each case, so a failed attempt that changes the file is reported under the
        // case that did it.
        EXPECT_EQ(readFile(storePath()), before);
    }
    // Beyond equal bytes, the old model must still open the store without any migration.
    EXPECT_EQ(openFailure(model_), 0);
}

}  // namespace

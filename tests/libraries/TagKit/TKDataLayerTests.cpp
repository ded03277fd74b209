// The data layer's merges, lifetimes and push loop, its store on a real
// SQLite file in the test's home folder, and pushes from several threads.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKDataLayerPersistentStoreImpl.h"
#include "TagKit/TKUtil.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"

using namespace tagkit_tests;

namespace {

// Exercises the data layer from two sides: a layer in memory or over a recording store, and a
// layer over a real database file. Pushes go into the layer, which merges them into its model,
// tells its listeners and hands pushes with a lifetime to the store; the cases then compare reads,
// saved records and captured log lines with what is expected. The real store works on an operation
// queue, so a case waits for that queue before it looks at the log or at a restored layer. A
// manual clock decides which records have expired.
id num(long long n) { return NSNumber::numberWithLongLong(n); }
id list(std::vector<id> items) { return NSArray::arrayWithObjects(std::move(items)); }
std::shared_ptr<NSDictionary> map(std::initializer_list<std::pair<id, id>> pairs) {
    return NSDictionary::dictionaryWithPairs(pairs);
}
id null() { return NSNull::null(); }

// Turns a lambda into a listener. The lambda may itself push to the layer that is notifying it,
// which is how the push loop and the echoes in the thread test come about.
class FunctionListener : public TKDataLayerListener {
public:
    explicit FunctionListener(std::function<void(const std::shared_ptr<NSDictionary>&)> f) : f_(std::move(f)) {}
    void changed(const std::shared_ptr<NSDictionary>& update) override { f_(update); }

private:
    std::function<void(const std::shared_ptr<NSDictionary>&)> f_;
};

// Keeps what it is asked to save; answers a load when told to.
class RecordingStore : public TKDataLayerPersistentStore {
public:
    void saveKeyValues(const TKKeyValues& keyValues, uint64_t lifetime) override {
        // Guards saved alone; callback and cleared are written without the lock.
        std::lock_guard<std::mutex> lock(mutex);
        saved.push_back({keyValues, lifetime});
    }
    // Holds the callback instead of answering, so the test decides when the load ends and with
    // which records.
    void loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> c) override { callback = std::move(c); }
    void clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) override { cleared.push_back(prefix->text()); }

    std::mutex mutex;
    std::vector<std::pair<TKKeyValues, uint64_t>> saved;
    std::shared_ptr<TKDataLayerPersistentStoreCallback> callback;
    std::vector<std::string> cleared;
};

// Base of the data layer fixtures. Taking the lines also empties the capture, so a check sees just
// what was logged since the check before it.
class TKDataLayerTest : public TemporaryHomeTest {
protected:
    std::vector<std::string> takeLines() { return log_.takeLines(); }
    TKLogCapture log_;
};

// A read of an absent key gives a null pointer, which a failure message must be able to print.
std::string describe(const id& object) { return object ? object->descriptionText() : "nil"; }

// Each row pushes its maps in order into a fresh layer and reads one key back, so no row depends
// on what another left behind. A null pointer as the expected value means the key is absent, which
// differs from a stored null object.
TEST_F(TKDataLayerTest, MergesAndReads) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<NSDictionary>> pushes;
        const char* key;
        id expected;
    };
    // A placeholder for list positions a push leaves alone. Merging [placeholder, 5] into [1, 2,
    // 3] gives [1, 5, 3]; with no list there yet, the position is filled with the null object
    // instead.
    const id notPresent = TKDataLayer::objectNotPresent();
    // A dotted key is a path: "a.b" = 1 stores the map {b: 1} under "a". Maps and lists merge
    // element by element, so a shorter list changes just its own positions and [9] onto [1, 2, 3]
    // gives [9, 2, 3]. Scalars replace: after "a" = 2 the old "a.b" is absent, and pushing "a.b"
    // onto a scalar "a" puts a map in its place. A path that runs into the null object, such as
    // "a.b.c" with "a" null, reads as the null object, not as absent.
    const Case cases[] = {
        {"dotted key", {map({{text("a.b"), num(1)}})}, "a.b", num(1)},
        {"dotted key, parent", {map({{text("a.b"), num(1)}})}, "a", map({{text("b"), num(1)}})},
        {"list element kept",
         {map({{text("l"), list({num(1), num(2), num(3)})}}), map({{text("l"), list({notPresent, num(5)})}})},
         "l",
         list({num(1), num(5), num(3)})},
        {"list onto nothing", {map({{text("l"), list({notPresent, num(5)})}})}, "l", list({null(), num(5)})},
        {"shorter list",
         {map({{text("l"), list({num(1), num(2), num(3)})}}), map({{text("l"), list({num(9)})}})},
         "l",
         list({num(9), num(2), num(3)})},
        {"number over map", {map({{text("a.b"), num(1)}}), map({{text("a"), num(2)}})}, "a.b", nullptr},
        {"through null", {map({{text("a"), null()}})}, "a.b.c", null()},
        {"nested maps merge",
         {map({{text("a"), map({{text("x"), num(1)}})}}), map({{text("a"), map({{text("y"), num(2)}})}})},
         "a",
         map({{text("x"), num(1)}, {text("y"), num(2)}})},
        {"map inside list",
         {map({{text("l"), list({map({{text("x"), num(1)}})})}}),
          map({{text("l"), list({map({{text("y"), num(2)}})})}})},
         "l",
         list({map({{text("x"), num(1)}, {text("y"), num(2)}})})},
        {"map over scalar",
         {map({{text("a"), num(1)}}), map({{text("a.b"), num(2)}})},
         "a",
         map({{text("b"), num(2)}})},
        {"missing", {map({{text("a"), num(1)}})}, "b", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataLayer = TKDataLayer::dataLayer();
        for (const auto& push : c.pushes) dataLayer->push(push);
        const id got = dataLayer->get(text(c.key));
        EXPECT_TRUE(isEqualObjects(got, c.expected)) << describe(got) << " instead of " << describe(c.expected);
    }
    // A stored null object is the null object itself.
    auto dataLayer = TKDataLayer::dataLayer();
    dataLayer->push(map({{text("a"), null()}}));
    EXPECT_EQ(dataLayer->get(text("a")), null());
    // A container comes back as a copy that later merges do not change.
    dataLayer->push(map({{text("m"), map({{text("x"), num(1)}})}}));
    const auto before = dataLayer->get(text("m"));
    dataLayer->push(map({{text("m"), map({{text("y"), num(2)}})}}));
    EXPECT_TRUE(isEqualObjects(before, map({{text("x"), num(1)}})));
    // The log has not been emptied since the start, so this covers the table's rows as well.
    EXPECT_TRUE(takeLines().empty());
}

// A lifetime is a whole number with an optional unit, and the result is in milliseconds. Without a
// unit the number is taken as it is; otherwise it is scaled, so "2 h" is 2 * 3600 * 1000 =
// 7200000, and a space before the unit is allowed.
TEST_F(TKDataLayerTest, Lifetimes) {
    struct Case {
        const char* text;
        std::optional<uint64_t> millis;
        const char* line;
    };
    // The two kinds of rejection log at different levels: a well-formed lifetime of zero is a
    // warning, text that does not parse is an info line. Both give no value. The ceiling in the
    // last row is the largest signed 64-bit number although the result type is unsigned.
    const Case cases[] = {
        {"10", 10, nullptr},
        {"2 h", 7200000, nullptr},
        {"1d", 86400000, nullptr},
        {"3s", 3000, nullptr},
        {"4m", 240000, nullptr},
        {"0s", std::nullopt, "warning|non-positive lifetime: 0s"},
        {"1.5h", std::nullopt, "info|unknown lifetime: 1.5h"},
        {"5x", std::nullopt, "info|unknown lifetime: 5x"},
        // Saturates instead of overflowing.
        {"99999999999999999999d", 9223372036854775807ull, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TKDataLayer::parseLifetime(text(c.text)), c.millis);
        const auto lines = takeLines();
        if (c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// Three pushes carry a lifetime entry, but one save comes out of them. The recording store shows
// what the layer hands over: one record per leaf of the pushed map, keyed by its dotted path, plus
// the lifetime in milliseconds.
TEST_F(TKDataLayerTest, SavesLifetimePushesWithoutTheLifetimeEntry) {
    auto store = std::make_shared<RecordingStore>();
    // The factory itself asks the store to load, which is why the callback is already there on the
    // next line.
    auto dataLayer = TKDataLayer::dataLayerWithPersistentStore(store);
    ASSERT_NE(store->callback, nullptr);
    // Ends the load with no records before the first push, so the layer counts as restored from
    // here on.
    store->callback->onKeyValuesLoaded({});
    store->callback.reset();  // it holds the data layer
    dataLayer->push(map({{text("a"), map({{text("b"), num(1)}, {text("l"), list({num(2)})}})},
                         {text("tk"), map({{text("lifetime"), text("1s")}})}}));
    // The unreadable lifetime costs this push its save and logs one line; the merge of "x" is not
    // held up.
    dataLayer->push(map({{text("x"), num(1)}, {text("tk"), map({{text("lifetime"), text("bad")}})}}));
    // This push holds nothing but the lifetime, so it brings no save either, yet it replaces the
    // "bad" merged before. That is why the read further down gives "1s".
    dataLayer->push(map({{text("tk.lifetime"), text("1s")}}));
    ASSERT_EQ(store->saved.size(), 1u);
    EXPECT_EQ(store->saved[0].second, 1000u);
    std::vector<std::string> keys;
    for (const auto& keyValue : store->saved[0].first) keys.push_back(keyValue->key()->text());
    std::sort(keys.begin(), keys.end());
    // The list under "a.l" is one record: flattening goes into maps and stops at lists. Nothing
    // under "tk" is among the keys. They are sorted first because the order within a map is not
    // part of the check.
    EXPECT_EQ(keys, (std::vector<std::string>{"a.b", "a.l"}));
    // The lifetime is merged like any value.
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("tk.lifetime")), text("1s")));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"info|unknown lifetime: bad"});

    dataLayer->clearPersistentKeysWithPrefix(text("a"));
    // Clearing reaches both sides. In the model the prefix now holds the null object rather than
    // being absent, and the store is told the same prefix.
    EXPECT_EQ(dataLayer->get(text("a")), null());
    EXPECT_EQ(store->cleared, std::vector<std::string>{"a"});
}

// The listener answers each notice with another push, so without a limit the outer push would not
// return. Notice k follows the merge of n = k and pushes k + 1. After merge and notice 501 the
// layer raises out of the outer push, and the 502 pushed last is dropped unmerged, which leaves n
// at 501.
TEST_F(TKDataLayerTest, ListenerPushLoopStopsAfterThe501stMerge) {
    auto dataLayer = TKDataLayer::dataLayer();
    int notices = 0;
    auto listener = std::make_shared<FunctionListener>([&](const std::shared_ptr<NSDictionary>&) {
        ++notices;
        dataLayer->push(map({{text("n"), num(notices + 1)}}));
    });
    dataLayer->registerListener(listener);
    dataLayer->registerListener(listener);  // held once
    EXPECT_RAISES_REASON("TKListenerPushLoop", "Seems like an infinite loop of pushing to the data layer?",
                         dataLayer->push(map({{text("n"), num(1)}})));
    // Also shows that the second registration had no effect: a listener held twice would hear of a
    // merge twice, and the count would not match the merges.
    EXPECT_EQ(notices, 501);
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("n")), num(501)));
    // The queue is empty, the depth back at 0 and the lock free: another thread pushes at once.
    dataLayer->unregisterListener(listener);
    // The push has to come from a different thread. If the lock were recursive and still held by
    // this thread, a push from here would pass unnoticed, while the other thread would block and
    // the join would hang.
    std::thread other([&] { dataLayer->push(map({{text("n"), num(0)}})); });
    other.join();
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("n")), num(0)));
    EXPECT_EQ(notices, 501);
}

// The store on a real database in the home folder's Library folder.
class TKDataLayerStoreTest : public TKDataLayerTest {
protected:
    // Fixes now at 1700000000 seconds, so an expiry can be worked out exactly: a lifetime of one
    // hour ends at 1700003600.
    void SetUp() override {
        TKDataLayerTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000));
    }
    void TearDown() override {
        clock_.setDate(nullptr);
        TKDataLayerTest::TearDown();
    }
    // Stores made here share one file name, so two of them in a test work on the same database.
    // Each has a queue of its own, and waiting on one queue says nothing about the work of another
    // store.
    std::shared_ptr<TKDataLayerPersistentStoreImpl> makeStore(uint32_t maximum = 2000) {
        return std::make_shared<TKDataLayerPersistentStoreImpl>("tagmanager.db", maximum,
                                                                std::make_shared<NSOperationQueue>());
    }
    // A new data layer restored from the store; the model and the order restored.
    std::shared_ptr<TKDataLayer> restored(const std::shared_ptr<TKDataLayerPersistentStoreImpl>& store,
                                          std::vector<std::string>* order = nullptr) {
        // Built directly and not through the factory, which would start the load at once. The
        // listener has to be registered first, or restored records could pass before it hears of
        // them.
        auto layer = std::make_shared<TKDataLayer>(store);
        std::shared_ptr<FunctionListener> listener;
        if (order) {
            listener = std::make_shared<FunctionListener>([order](const std::shared_ptr<NSDictionary>& update) {
                // Restored records arrive as one update each, so the first key stands for the
                // record. It is the top-level key: a record stored as "a.b" comes back as a nested
                // map and is noted as "a".
                order->push_back(update->allKeys()->firstObject()->descriptionText());
            });
            layer->registerListener(listener);
        }
        // The load runs on the store's queue, and the wait that follows makes the layer and the
        // order vector ready to read.
        store->loadSaved(std::make_shared<Forward>(layer));
        store->operationQueue()->waitUntilAllOperationsAreFinished();
        // Holds for an unusable database too, since the bad database cases come through here: the
        // store has to answer the load even when it has nothing to give.
        EXPECT_TRUE(layer->isPersistentStoreLoaded());
        return layer;
    }
    // Passes the loaded records on to the layer. It shares ownership, so the layer outlives the
    // load that runs on the queue.
    class Forward : public TKDataLayerPersistentStoreCallback {
    public:
        explicit Forward(std::shared_ptr<TKDataLayer> layer) : layer_(std::move(layer)) {}
        void onKeyValuesLoaded(const TKKeyValues& keyValues) override { layer_->onKeyValuesLoaded(keyValues); }

    private:
        std::shared_ptr<TKDataLayer> layer_;
    };
    // Gives count records named prefix0, prefix1 and so on, with the index as value, so that an
    // expected order can be read off the keys.
    static TKKeyValues records(const std::string& prefix, int count) {
        TKKeyValues keyValues;
        for (int i = 0; i < count; ++i) {
            keyValues.push_back(std::make_shared<TKKeyValue>(text(prefix + std::to_string(i)), num(i)));
        }
        return keyValues;
    }
    NSManualClock clock_;
};

TEST_F(TKDataLayerStoreTest, PersistsAndRestoresInOrderUntilExpiry) {
    auto store = makeStore();
    {
        auto dataLayer = TKDataLayer::dataLayerWithPersistentStore(store);
        store->operationQueue()->waitUntilAllOperationsAreFinished();
        dataLayer->push(map({{text("z"), num(1)}, {text("tk"), map({{text("lifetime"), text("1h")}})}}));
        // A boolean under a nested map checks two things at once: that the path "a.b" is rebuilt,
        // and that the value comes back as a boolean and not as a plain number.
        dataLayer->push(map({{text("a"), map({{text("b"), TKBoolean::booleanWithBool(true)}})},
                             {text("tk"), map({{text("lifetime"), text("2h")}})}}));
        // This lifetime saturates at the largest signed 64-bit number. Adding it to the current
        // time must not wrap round to a past date, or the record would be gone at the first
        // restore.
        dataLayer->push(
            map({{text("far"), text("x")}, {text("tk"), map({{text("lifetime"), text("99999999999999999999d")}})}}));
        store->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(home() + "/Library/tagmanager.db"));
    std::vector<std::string> order;
    auto restoredLayer = restored(store, &order);
    // The order is that of the saves; sorting by key would give a, far, z.
    EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "far"}));
    EXPECT_TRUE(isEqualObjects(restoredLayer->get(text("z")), num(1)));
    const auto boolean = as<TKBoolean>(restoredLayer->get(text("a.b")));
    ASSERT_NE(boolean, nullptr);
    EXPECT_TRUE(boolean->boolValue());

    // An hour later the first record has expired (its expiry equals now) and is gone.
    clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000 + 3600));
    order.clear();
    restored(store, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "far"}));
    // One second past the end of the two hours, 1700007200, so "a" has expired as well and just
    // the saturated record is left.
    clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000 + 7200 + 1));
    order.clear();
    restored(store, &order);
    EXPECT_EQ(order, std::vector<std::string>{"far"});
    EXPECT_TRUE(takeLines().empty());
}

// Covers three rules of the store: the oldest rows make room for new ones, one save larger than
// the maximum is kept whole, and a prefix is cleared along path boundaries.
TEST_F(TKDataLayerStoreTest, KeepsAtMostTheMaximumAndClearsPrefixes) {
    auto store = makeStore(2000);
    // The first 2000 rows are written in one transaction (2000 single inserts would each wait for the disk).
    restored(store);
    {
        const auto blob = NSKeyedArchiver::archivedDataWithRootObject(num(1));
        sqlite3* db = nullptr;
        // A second connection to the same file. The restore above has already created the table
        // and its queue is idle, so the two do not compete for the database.
        ASSERT_EQ(sqlite3_open((home() + "/Library/tagmanager.db").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO datalayer (key, value, expires) VALUES (?, ?, ?)", -1, &insert,
                                     nullptr),
                  SQLITE_OK);
        for (int i = 0; i < 2000; ++i) {
            const std::string key = "k" + std::to_string(i);
            // The text belongs to a string that ends with the loop pass, so SQLite is told to take
            // its own copy.
            sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, blob->bytes(), static_cast<int>(blob->length()), SQLITE_TRANSIENT);
            // The expires column is in milliseconds. One hour past the fixed clock keeps these
            // rows alive for the whole test.
            sqlite3_bind_int64(insert, 3, (1700000000LL + 3600) * 1000);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        // Must come before the close: SQLite refuses to close a connection that still has an open
        // statement.
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The table is exactly full, so 2000 + 3 - 2000 = 3 rows have to go: k0, k1 and k2. The
    // restore then starts at k3 and ends at n2, again with 2000 records.
    store->saveKeyValues(records("n", 3), 3600000);
    store->operationQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(takeLines(), std::vector<std::string>{"info|DataLayer store full, deleting 3 entries to make room."});
    std::vector<std::string> order;
    auto layer = restored(store, &order);
    ASSERT_EQ(order.size(), 2000u);
    EXPECT_EQ(order.front(), "k3");
    EXPECT_EQ(order.back(), "n2");

    auto small = std::make_shared<TKDataLayerPersistentStoreImpl>("small.db", 2, std::make_shared<NSOperationQueue>());
    small->saveKeyValues(records("o", 1), 3600000);
    // One old row plus three new ones against a maximum of 2 asks for two deletions, but there is
    // just o0 to delete. All three new records are then written, so the table ends up over its
    // maximum.
    small->saveKeyValues(records("p", 3), 3600000);
    small->operationQueue()->waitUntilAllOperationsAreFinished();
    order.clear();
    restored(small, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"p0", "p1", "p2"}));
    takeLines();

    TKKeyValues keyValues;
    // The clear for "a" must take "a" itself and what lies below it, "a.b.c". "ab" merely starts
    // with the same letter and has to stay.
    for (const char* key : {"a", "a.b.c", "ab", "b"})
        keyValues.push_back(std::make_shared<TKKeyValue>(text(key), num(1)));
    auto fresh =
        std::make_shared<TKDataLayerPersistentStoreImpl>("prefix.db", 2000, std::make_shared<NSOperationQueue>());
    fresh->saveKeyValues(keyValues, 3600000);
    fresh->clearKeysWithPrefix(text("a"));
    fresh->operationQueue()->waitUntilAllOperationsAreFinished();
    order.clear();
    restored(fresh, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"ab", "b"}));
}

// Takes one database path through four states in turn: garbage, a fresh file, one damaged row, and
// no folder at all. The later steps build on the rows r0 and r1 written in the second.
TEST_F(TKDataLayerStoreTest, BadDatabasesGiveLogLinesAndEmptyOrPartialRestores) {
    // A garbage file at the database path.
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home() + "/Library", true, nullptr, nullptr));
    writeText(home() + "/Library/tagmanager.db", std::string(4096, 'x'));
    auto store = makeStore();
    std::vector<std::string> order;
    restored(store, &order);
    EXPECT_TRUE(order.empty());
    auto lines = takeLines();
    ASSERT_FALSE(lines.empty());
    // Just the start of the line is compared, because the text after it depends on the database
    // error. Other lines may come before it.
    EXPECT_EQ(lines.back().rfind("error|Error initializing TK database: ", 0), 0u) << lines.back();

    // After a failed open, the next operation opens again from the start.
    ASSERT_EQ(::unlink((home() + "/Library/tagmanager.db").c_str()), 0);
    // The same store object as before. Had it remembered the failed open, these two records would
    // be lost.
    store->saveKeyValues(records("r", 2), 3600000);
    store->operationQueue()->waitUntilAllOperationsAreFinished();
    restored(store, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"r0", "r1"}));
    EXPECT_TRUE(takeLines().empty());

    // A damaged blob: the row is skipped with a warning, the others come back.
    {
        // Written through a second store on the same file, so the row joins r0 and r1 and is saved
        // after them.
        TKKeyValues damaged = records("d", 1);
        auto other = makeStore();
        other->saveKeyValues(damaged, 3600000);
        other->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    // The test damages that row's blob itself.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home() + "/Library/tagmanager.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "UPDATE datalayer SET value = x'00010203' WHERE key = 'd0';", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    order.clear();
    restored(store, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"warning|Skipping a stored value that cannot be read: d0"});

    // A Library folder that cannot be written: a file stands where the folder should be.
    ASSERT_TRUE(NSFileManager::defaultManager()->removeItemAtPath(home() + "/Library", nullptr));
    writeText(home() + "/Library", "not a folder");
    auto locked = makeStore();
    order.clear();
    restored(locked, &order);
    EXPECT_TRUE(order.empty());
    // A different message from the garbage case: there a file could be opened but not set up as a
    // database, here the open itself fails. The load is still answered, with no records.
    EXPECT_EQ(takeLines(), std::vector<std::string>{"error|Unable to open TK database"});
}

// An operation queue cannot be archived. The exception reaches the caller of push, so values are
// archived on the pushing thread and not later on the store's queue, where the caller could not
// catch it.
TEST_F(TKDataLayerStoreTest, ValueThatCannotBeArchivedRaisesOnThePushingThreadAfterTheMerge) {
    auto store = makeStore();
    auto dataLayer = TKDataLayer::dataLayerWithPersistentStore(store);
    store->operationQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_RAISES(NSInvalidArgumentException,
                  dataLayer->push(map({{text("v"), std::make_shared<NSOperationQueue>()},
                                       {text("tk"), map({{text("lifetime"), text("1h")}})}})));
    // The merge comes before the save, so the value is in the model even though the push raised.
    EXPECT_NE(dataLayer->get(text("v")), nullptr);
    // The data layer goes on.
    dataLayer->push(map({{text("w"), num(1)}}));
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("w")), num(1)));
}

// Threads: pushes from several threads whose listeners push again, reads while
// merges run, and the restore racing the first pushes.
TEST_F(TKDataLayerStoreTest, PushesFromSeveralThreads) {
    Watchdog watchdog("data layer threads");
    auto store = makeStore();
    {
        // Leaves one record in the file for the second layer to restore. The wait lets the save
        // finish before that layer asks for its load.
        auto first = TKDataLayer::dataLayerWithPersistentStore(store);
        store->operationQueue()->waitUntilAllOperationsAreFinished();
        first->push(map({{text("restored"), num(7)}, {text("tk"), map({{text("lifetime"), text("1h")}})}}));
        store->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    // The restore waits until the listener is registered (else a quick restore could end before it and the
    // listener would never hear of it); it still races the first pushes.
    store->operationQueue()->setSuspended(true);
    auto dataLayer = TKDataLayer::dataLayerWithPersistentStore(store);
    std::atomic<int> echoes{0};
    std::atomic<int> restoredSeen{0};
    // Echoes go under the key "echo", which matches neither condition below, so a push from here
    // is answered once and does not start a loop.
    auto listener = std::make_shared<FunctionListener>([&](const std::shared_ptr<NSDictionary>& update) {
        if (update->objectForKey("restored")) {
            // A push from the restoring thread does not wait for the restore.
            dataLayer->push(map({{text("echo.restored"), num(1)}}));
            ++restoredSeen;
        }
        if (const auto n = as<NSNumber>(update->objectForKey("n"))) {
            dataLayer->push(map({{text("echo"), map({{text("last"), n}})}}));
            ++echoes;
        }
    });
    dataLayer->registerListener(listener);
    store->operationQueue()->setSuspended(false);
    std::vector<std::thread> threads;
    std::atomic<bool> done{false};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // are starting. Numbers of the form t * 100 + i keep the pushes apart: thread 2 sends 200
        // to 249.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                dataLayer->push(map(
                    {{text("n"), num(t * 100 + i)}, {text("list"), list({TKDataLayer::objectNotPresent(), num(i)})}}));
            }
        });
    }
    std::thread reader([&] {
        while (!done) {
            if (const auto l = as<NSArray>(dataLayer->get(text("list")))) {
                // The first push makes the list [null, i], and later ones replace just the second
                // position. A count other than 2 would mean that a read saw a merge half done.
                EXPECT_EQ(l->count(), 2u);
            }
            (void)dataLayer->get(text("echo"));
        }
    });
    for (auto& thread : threads) thread.join();
    done = true;
    reader.join();
    store->operationQueue()->waitUntilAllOperationsAreFinished();
    // 4 threads with 50 pushes each give 200 updates with an "n", each echoed once. The count is
    // read after the joins and the drained queue, when no push is still running.
    EXPECT_EQ(echoes.load(), 200);
    EXPECT_EQ(restoredSeen.load(), 1);
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("restored")), num(7)));
    // Shares the map "echo" with the "last" values of the other echoes, so it is still there
    // because maps merge instead of replacing each other.
    EXPECT_TRUE(isEqualObjects(dataLayer->get(text("echo.restored")), num(1)));
}

}  // namespace

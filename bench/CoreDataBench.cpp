// The object store against plain SQLite, in one process, on the same data:
// 10,000 bookings with one route each (20,000 rows, 10,000 links).
//
//   Store/InsertAndSave       objects made and inserted, then one save
//   Store/Save                the save alone
//   SQLite/Insert             the same rows through prepared statements in one
//                             transaction, same tables, indexes and journal mode
//   Store/Fetch               predicate and two sort keys, objects with their rows
//   SQLite/Select             the same query, every column read
//   Store/MergeBackgroundSave 500 bookings changed and saved by another context,
//                             merged into a context holding all 10,000 (and with
//                             a fetched-results controller following them)
//   Store/FetchMemory         the peak of the heap (operator new) during a fetch
//                             of all 10,000, with all rows or a batch size and
//                             100 or all elements touched
//
// The ratios that matter are Store/Save : SQLite/Insert and Store/Fetch :
// SQLite/Select (docs/BENCHMARKS.md, CoreDataBench).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchHeap.h"
#include "BenchSQLite.h"
#include "CoreData/CoreData.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// Bookings written by both sides, with one route each. It is also the modulus that spreads the
// departures in rows() and wraps the index in the merge benchmark, where the fetched array must
// therefore hold exactly this many objects.
constexpr int kBookings = 10000;
// Must stay small enough for the index stride of the merge benchmark: 499 * 19 = 9481 is below
// 10,000, so one round never picks the same booking twice.
constexpr int kChanged = 500;

// The rows both sides write.
struct BookingRow {
    // insertPlain binds these strings without copying them, so a row must stay in place and
    // unchanged until its statement has been stepped. The static vector in rows() gives that.
    std::string reference, tripType, origin, destination;
    bool traveled;
    double departure;  // seconds since 2001
    int count;
};

// Builds the data on the first call and hands out the same vector afterwards. The insert
// benchmarks call it once before their loops, so that the building is not counted in the first
// timed iteration.
const std::vector<BookingRow>& rows() {
    static const std::vector<BookingRow> data = [] {
        std::vector<BookingRow> out;
        out.reserve(kBookings);
        const char* airports[] = {"OSL", "BGO", "TRD", "SVG", "CPH", "ARN", "LHR", "CDG"};
        for (int i = 0; i < kBookings; ++i) {
            char reference[16];
            // 7919 shares no factor with 100,000, so the references are all different and do not
            // come in sorted order: i = 1 gives R07919X and i = 13, from 102,947, gives R02947X.
            // The largest product, 9999 * 7919, still fits an int.
            std::snprintf(reference, sizeof reference, "R%05dX", (i * 7919) % 100000);
            // The departure is a whole number of hours after a fixed start, and i * 7919 % 10,000
            // takes each value from 0 to 9,999 once. No two bookings share a departure, and the
            // insertion order is not the sorted one, so a fetch has real sorting to do. For i = 1
            // the offset is 7,919 hours, or 28,508,400 seconds.
            out.push_back({reference, i % 3 ? "oneway" : "return", airports[i % 8], airports[(i + 3) % 8], i % 4 == 0,
                           400000000.0 + (i * 7919 % kBookings) * 3600.0, i % 100});
        }
        return out;
    }();
    return data;
}

// Index use has to match openPlain: reference is the one attribute marked as indexed here, and the
// plain booking table has an index on the same column.
std::shared_ptr<NSAttributeDescription> attribute(const std::string& name, NSAttributeType type, bool indexed = false) {
    auto a = NSAttributeDescription::attributeWithName(name, type);
    a->setIndexed(indexed);
    return a;
}

// The two entities refer to each other, so both entities and both relationships are created first
// and wired afterwards; the property lists come last, when the relationships are complete.
std::shared_ptr<NSManagedObjectModel> benchModel() {
    auto booking = std::make_shared<NSEntityDescription>();
    booking->setName("Booking");
    auto route = std::make_shared<NSEntityDescription>();
    route->setName("Route");
    auto routes = std::make_shared<NSRelationshipDescription>();
    routes->setName("routes");
    // Zero means no upper limit, which makes this the to-many end. A booking may own any number of
    // routes, although insertAll gives it one.
    routes->setMaxCount(0);
    routes->setDeleteRule(NSCascadeDeleteRule);
    auto owner = std::make_shared<NSRelationshipDescription>();
    owner->setName("booking");
    routes->setDestinationEntity(route);
    owner->setDestinationEntity(booking);
    // Both directions are declared, since insertAll sets nothing but the route's booking and
    // relies on the inverse to fill the booking's routes.
    routes->setInverseRelationship(owner);
    owner->setInverseRelationship(routes);
    booking->setProperties({attribute("reference", NSStringAttributeType, true),
                            attribute("isTraveled", NSBooleanAttributeType),
                            attribute("departure", NSDateAttributeType), attribute("count", NSInteger32AttributeType),
                            attribute("tripType", NSStringAttributeType), routes});
    route->setProperties({attribute("origin", NSStringAttributeType), attribute("destination", NSStringAttributeType),
                          attribute("order", NSInteger32AttributeType), owner});
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setEntities({booking, route});
    return model;
}

// One SQLite file behind one coordinator. The contexts made from it share that coordinator, so
// what one of them saves the others can fetch. The model is built once and used by all stores in
// the process. A store that cannot be opened ends the run, so no benchmark has to test for it.
struct Store {
    explicit Store(const std::string& path) {
        static const auto model = benchModel();
        coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
        std::shared_ptr<NSError> error;
        if (!coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(path), nullptr,
                                                     &error)) {
            std::fprintf(stderr, "store: %s\n", error ? error->descriptionText().c_str() : "?");
            std::abort();
        }
    }
    // A new context starts with no objects registered, which is why the fetch benchmarks ask for
    // one in every iteration instead of keeping one.
    std::shared_ptr<NSManagedObjectContext> context() const {
        auto c = std::make_shared<NSManagedObjectContext>();
        c->setPersistentStoreCoordinator(coordinator);
        return c;
    }
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
};

// Ends the process, because a time measured over a failed operation would look like a valid
// result. The error's text is added when there is one; otherwise the line is just "save failed".
void check(bool ok, const char* what, const std::shared_ptr<NSError>& error = nullptr) {
    if (ok) return;
    std::fprintf(stderr, "%s failed%s%s\n", what, error ? ": " : "", error ? error->descriptionText().c_str() : "");
    std::abort();
}

// The bookings and their routes, inserted as the app's mapper inserts them (by key).
void insertAll(NSManagedObjectContext& context) {
    // Inserting takes a shared pointer while callers pass a reference. The cast is unchecked, and
    // the context has to be owned by a shared pointer already, as those from Store::context() are.
    auto self = std::static_pointer_cast<NSManagedObjectContext>(context.self());
    int order = 0;
    for (const auto& row : rows()) {
        auto booking = NSEntityDescription::insertNewObjectForEntityForName("Booking", self);
        booking->setValueForKey(NSString::stringWithText(row.reference), "reference");
        booking->setValueForKey(NSNumber::numberWithBool(row.traveled), "isTraveled");
        booking->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(row.departure), "departure");
        booking->setValueForKey(NSNumber::numberWithInt(row.count), "count");
        booking->setValueForKey(NSString::stringWithText(row.tripType), "tripType");
        auto route = NSEntityDescription::insertNewObjectForEntityForName("Route", self);
        route->setValueForKey(NSString::stringWithText(row.origin), "origin");
        route->setValueForKey(NSString::stringWithText(row.destination), "destination");
        // Runs 0, 1, 2, 3, 0 and so on in insertion order, the same values insertPlain derives as
        // (key - 1) % 4.
        route->setValueForKey(NSNumber::numberWithInt(order++ % 4), "order");
        route->setValueForKey(booking, "booking");
    }
}

void save(NSManagedObjectContext& context) {
    std::shared_ptr<NSError> error;
    check(context.save(&error), "save", error);
}

// A fresh store for every iteration; the inserts are timed with the save or left out.
void storeSave(benchmark::State& state, bool timeInserts) {
    rows();
    for (auto _ : state) {
        // The loop hands over with the timer running. It is stopped while the folder, the store
        // and the context are made, and exactly one of the two conditional resumes below starts it
        // again: before the inserts or after them.
        state.PauseTiming();
        {
            bench::Folder folder("wayminder-cdbench");
            Store store(folder.file("bench.sqlite"));
            auto context = store.context();
            if (timeInserts) state.ResumeTiming();
            insertAll(*context);
            if (!timeInserts) state.ResumeTiming();
            save(*context);
            // Stops the clock before the closing brace, where the context, the store and then the
            // folder are destroyed. The folder is declared first so that it outlives what uses its
            // file.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // Counts 20,000 rows for an iteration, bookings and routes together; the links are not counted
    // as items.
    state.SetItemsProcessed(state.iterations() * kBookings * 2);
}

void BM_StoreInsertAndSave(benchmark::State& state) { storeSave(state, true); }
BENCHMARK(BM_StoreInsertAndSave)->Name("Store/InsertAndSave")->Unit(benchmark::kMillisecond);

void BM_StoreSave(benchmark::State& state) { storeSave(state, false); }
BENCHMARK(BM_StoreSave)->Name("Store/Save")->Unit(benchmark::kMillisecond);

// ---- Plain SQLite ----

using bench::sqlite::exec;
using bench::sqlite::prepare;
using bench::sqlite::stepDone;

// The caller owns the connection and has to close it. The columns stand for the attributes of
// benchModel, with traveled for isTraveled, position for order, and the route's booking column for
// the relationship.
sqlite3* openPlain(const std::string& path) {
    sqlite3* db = bench::sqlite::open(path);
    exec(db,
         "CREATE TABLE booking (pk INTEGER PRIMARY KEY, opt INTEGER, reference TEXT, traveled INTEGER, "
         "departure REAL, count INTEGER, tripType TEXT);"
         "CREATE INDEX booking_reference ON booking (reference);"
         "CREATE TABLE route (pk INTEGER PRIMARY KEY, opt INTEGER, origin TEXT, destination TEXT, "
         "position INTEGER, booking INTEGER);"
         "CREATE INDEX route_booking ON route (booking);");
    return db;
}

// Everything runs in one transaction, so the cost of committing is paid once and not for 20,000
// separate statements. The two statements are prepared once and bound again for each row.
void insertPlain(sqlite3* db) {
    exec(db, "BEGIN");
    sqlite3_stmt* booking = prepare(db, "INSERT INTO booking VALUES (?, 1, ?, ?, ?, ?, ?)");
    sqlite3_stmt* route = prepare(db, "INSERT INTO route VALUES (?, 1, ?, ?, ?, ?)");
    // Serves as the primary key of the booking and of its route, and as the route's link to the
    // booking. It starts at 1, so row i gets key i + 1.
    int64_t key = 1;
    for (const auto& row : rows()) {
        sqlite3_bind_int64(booking, 1, key);
        // Parameter numbers count the question marks and not the columns: the literal 1 fills opt,
        // so parameter 2 is the third column. SQLITE_STATIC makes SQLite read the string where it
        // lies instead of copying it.
        sqlite3_bind_text(booking, 2, row.reference.data(), static_cast<int>(row.reference.size()), SQLITE_STATIC);
        sqlite3_bind_int(booking, 3, row.traveled);
        sqlite3_bind_double(booking, 4, row.departure);
        sqlite3_bind_int(booking, 5, row.count);
        sqlite3_bind_text(booking, 6, row.tripType.data(), static_cast<int>(row.tripType.size()), SQLITE_STATIC);
        stepDone(db, booking);
        sqlite3_bind_int64(route, 1, key);
        sqlite3_bind_text(route, 2, row.origin.data(), static_cast<int>(row.origin.size()), SQLITE_STATIC);
        sqlite3_bind_text(route, 3, row.destination.data(), static_cast<int>(row.destination.size()), SQLITE_STATIC);
        sqlite3_bind_int(route, 4, static_cast<int>((key - 1) % 4));
        sqlite3_bind_int64(route, 5, key);
        stepDone(db, route);
        ++key;
    }
    // Both statements have to be finalized before the caller closes the database, because
    // sqlite3_close refuses with SQLITE_BUSY while a statement is still open.
    sqlite3_finalize(booking);
    sqlite3_finalize(route);
    exec(db, "COMMIT");
}

void BM_SQLiteInsert(benchmark::State& state) {
    rows();
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::Folder folder("wayminder-cdbench");
            sqlite3* db = openPlain(folder.file("plain.sqlite"));
            // The timed part covers preparing the statements, the inserts and the commit. Creating
            // the tables before it and closing the database after it are left out.
            state.ResumeTiming();
            insertPlain(db);
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBookings * 2);
}
BENCHMARK(BM_SQLiteInsert)->Name("SQLite/Insert")->Unit(benchmark::kMillisecond);

// ---- Fetching ----

constexpr int kCountFloor = 50;

// In each hundred bookings count runs from 0 to 99. The upper fifty pass the floor, and twelve of
// those (52, 56, up to 96) are traveled, which leaves 38. The request therefore finds 3,800 of the
// 10,000. The predicate and sort order must stay equal to the SELECT in BM_SQLiteSelect.
std::shared_ptr<NSFetchRequest> fetchRequest() {
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setPredicate(NSPredicate::predicateWithFormat("isTraveled == NO AND count >= %i", kCountFloor));
    request->setSortDescriptors(NSArr({NSSortDescriptor::sortDescriptorWithKey("departure", true),
                                       NSSortDescriptor::sortDescriptorWithKey("reference", true)}));
    return request;
}

// A store with the 10,000 bookings, made once.
struct FilledStore {
    FilledStore() : store(folder.file("filled.sqlite")) {
        auto context = store.context();
        insertAll(*context);
        save(*context);
    }
    // Has to stay declared before store: members are initialised in declaration order, and the
    // constructor asks the folder for the path of the store's file.
    bench::Folder folder{"wayminder-cdbench"};
    Store store;
};
FilledStore& filledStore() {
    // Never deleted, so its destructors do not run at exit. The fetch and memory benchmarks share
    // it and just read from it.
    static FilledStore* filled = new FilledStore();
    return *filled;
}

void BM_StoreFetch(benchmark::State& state) {
    auto& filled = filledStore();
    auto request = fetchRequest();
    std::size_t found = 0;
    for (auto _ : state) {
        // Made inside the timed loop on purpose of the comparison: objects left from an earlier
        // fetch cannot be reused, so their creation is part of every iteration, as is the release
        // of the results.
        auto context = filled.store.context();
        std::shared_ptr<NSError> error;
        auto results = context->executeFetchRequest(request, &error);
        check(results != nullptr, "fetch", error);
        found = results->count();
        benchmark::DoNotOptimize(results);
    }
    state.counters["rows"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(found));
}
BENCHMARK(BM_StoreFetch)->Name("Store/Fetch")->Unit(benchmark::kMillisecond);

void BM_SQLiteSelect(benchmark::State& state) {
    bench::Folder folder("wayminder-cdbench");
    sqlite3* db = openPlain(folder.file("plain.sqlite"));
    insertPlain(db);
    // The strings are copies because the pointer from sqlite3_column_text is valid only until the
    // statement is stepped or reset again. The two strings stand together here, which is why the
    // column numbers below run 0, 1, 2, 6, 3, 4, 5.
    struct Read {
        int64_t pk, opt;
        std::string reference, tripType;
        bool traveled;
        double departure;
        int count;
    };
    std::size_t found = 0;
    sqlite3_stmt* select = prepare(db,
                                   "SELECT pk, opt, reference, traveled, departure, count, tripType FROM booking "
                                   "WHERE traveled = 0 AND count >= ? ORDER BY departure, reference");
    for (auto _ : state) {
        std::vector<Read> out;
        sqlite3_bind_int(select, 1, kCountFloor);
        while (sqlite3_step(select) == SQLITE_ROW) {
            out.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                           reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                           reinterpret_cast<const char*>(sqlite3_column_text(select, 6)),
                           sqlite3_column_int(select, 3) != 0, sqlite3_column_double(select, 4),
                           sqlite3_column_int(select, 5)});
        }
        // Without the reset the bind in the next iteration would be refused, since SQLite does not
        // accept bindings on a statement that has been stepped and not reset.
        sqlite3_reset(select);
        found = out.size();
        benchmark::DoNotOptimize(out);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(found));
}
BENCHMARK(BM_SQLiteSelect)->Name("SQLite/Select")->Unit(benchmark::kMillisecond);

// ---- Merging a background save ----

class QuietDelegate : public NSFetchedResultsControllerDelegate {
public:
    void controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>&,
                                   const std::shared_ptr<NSManagedObject>&, const std::shared_ptr<NSIndexPath>&,
                                   NSFetchedResultsChangeType, const std::shared_ptr<NSIndexPath>&) override {
        ++changes;
    }
    // Sums the object changes over the whole run; the benchmark divides it by the number of
    // rounds.
    std::size_t changes = 0;
};

// state.range(0): 1 with a fetched-results controller on the main context.
void BM_StoreMergeBackgroundSave(benchmark::State& state) {
    bench::Folder folder("wayminder-cdbench");
    Store store(folder.file("merge.sqlite"));
    {
        auto context = store.context();
        insertAll(*context);
        save(*context);
    }
    auto main = store.context();
    // A second context on the same coordinator: it fetches its own objects for the same rows, and
    // main learns of its changes through the notification.
    auto background = store.context();
    auto all = NSFetchRequest::fetchRequestWithEntityName("Booking");
    all->setSortDescriptors(NSArr({NSSortDescriptor::sortDescriptorWithKey("departure", true)}));
    std::shared_ptr<NSError> error;
    auto held = main->executeFetchRequest(all, &error);  // every booking registered in the main context
    check(held != nullptr, "fetch", error);
    // Reading an attribute makes sure the row behind each object is loaded before the timing
    // starts, so that the merge meets objects with values. The held array keeps them alive through
    // the loop.
    for (const auto& object : *held) object->valueForKey("reference");
    std::shared_ptr<NSFetchedResultsController> controller;
    auto delegate = std::make_shared<QuietDelegate>();
    if (state.range(0)) {
        controller = NSFetchedResultsController::initWithFetchRequest(all, main, "", "");
        controller->setDelegate(delegate);
        check(controller->performFetch(&error), "performFetch", error);
    }
    auto theirs = background->executeFetchRequest(all, &error);
    check(theirs != nullptr, "fetch", error);
    std::shared_ptr<NSNotification> saved;
    // With no queue given, the block runs during the posting, so saved is set by the time save
    // returns. The filter on background keeps out saves of other contexts. The block refers to a
    // local variable, which is why the observer is removed before the function ends.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, background, nullptr,
        [&saved](const std::shared_ptr<NSNotification>& note) { saved = note; });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kChanged; ++i) {
            // Round 0 takes objects 0, 19, 38 up to 9,481, and round 1 starts at 500. The array
            // was fetched once and keeps its order, whatever departures are written later.
            auto object = std::static_pointer_cast<NSManagedObject>(
                theirs->objectAtIndex(static_cast<std::size_t>((round * kChanged + i * 19) % kBookings)));
            // The trip type alternates between rounds. The new departures lie whole minutes apart
            // near the start of the range, for example 62 minutes in for i = 2 in round 0, so
            // changed bookings change their place in the sort order and the controller has moves
            // to work out.
            object->setValueForKey(NSStr(round % 2 ? "return" : "oneway"), "tripType");
            object->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(400000000.0 + (i * 31 + round) * 60),
                                   "departure");
        }
        save(*background);
        ++round;
        state.ResumeTiming();
        main->mergeChangesFromContextDidSaveNotification(saved);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    state.counters["changed"] = kChanged;
    // Here round equals the number of iterations, so the counter is the average number of object
    // changes reported for one merge.
    if (controller) state.counters["events"] = static_cast<double>(delegate->changes) / static_cast<double>(round);
}
BENCHMARK(BM_StoreMergeBackgroundSave)
    ->Name("Store/MergeBackgroundSave")
    ->ArgName("controller")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// ---- Memory of a fetch ----

// state.range(0): batch size (0: every row with the fetch); state.range(1): elements touched.
void BM_StoreFetchMemory(benchmark::State& state) {
    auto& filled = filledStore();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setFetchBatchSize(static_cast<std::size_t>(state.range(0)));
    const auto touched = static_cast<std::size_t>(state.range(1));
    int64_t peak = 0, held = 0;
    for (auto _ : state) {
        auto context = filled.store.context();
        // Counting starts after the context exists, so its own creation is not part of the
        // figures.
        bench::heap::start();
        {
            std::shared_ptr<NSError> error;
            auto results = context->executeFetchRequest(request, &error);
            check(results != nullptr, "fetch", error);
            for (std::size_t i = 0; i < touched && i < results->count(); ++i)
                benchmark::DoNotOptimize(results->objectAtIndex(i)->valueForKey("reference"));
            // Taken while the results are still alive, so it shows what a caller goes on holding,
            // while the peak also includes what the fetch used in passing. Both counters show the
            // last iteration, as each one overwrites them.
            held = bench::heap::now.load();
        }
        bench::heap::stop();
        peak = bench::heap::peak.load();
    }
    state.counters["peakKB"] = static_cast<double>(peak) / 1024.0;
    state.counters["heldKB"] = static_cast<double>(held) / 1024.0;
    // Divides by the second argument, which must therefore not be zero in the registrations below.
    state.counters["peakBytesPerTouched"] = static_cast<double>(peak) / static_cast<double>(touched);
}
BENCHMARK(BM_StoreFetchMemory)
    ->Name("Store/FetchMemory")
    ->ArgNames({"batch", "touched"})
    ->Args({0, kBookings})
    ->Args({20, 100})
    ->Args({20, kBookings})
    ->Unit(benchmark::kMillisecond);

}  // namespace

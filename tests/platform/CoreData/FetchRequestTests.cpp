// Fetch requests: order, limits, result types, batches, unsaved changes,
// what is left to memory, and a damaged store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <utility>

#include "CDAccess.h"
#include "CDStore.h"
#include "CoreDataTestSupport.h"
#include "Foundation/NSExpression.h"

namespace {

using Texts = std::vector<std::string>;

// The first pair decides and later pairs break its ties; the bool is true for ascending. For
// example {{"count32", true}, {"reference", false}} puts low counts first and, within one count,
// echo before Bravo.
std::shared_ptr<NSArray> sortBy(std::initializer_list<std::pair<const char*, bool>> keys) {
    auto list = NSMutableArray::array();
    for (const auto& [key, ascending] : keys) list->addObject(NSSortDescriptor::sortDescriptorWithKey(key, ascending));
    return list;
}

class FetchRequest : public StoreTest {
protected:
    // Saves six bookings that the tests below count on, by value as well as by position: delta is
    // at 0, alpha at 2 and foxtrot at 5. The base SetUp must run first, since booking needs the
    // context it makes.
    void SetUp() override {
        StoreTest::SetUp();
        // Inserted in this order: store order is insertion order.
        const std::vector<std::pair<const char*, int>> rows = {
            {"delta", 2}, {"Bravo", 1}, {"alpha", 2}, {"Charlie", 0}, {"echo", 1}};
        for (const auto& [reference, count] : rows) {
            auto object = booking(reference);
            object->setValueForKey(NSNum(count), "count32");
        }
        // The count is set to nil explicitly, so this row has no value whatever default the model
        // may give the attribute.
        auto unset = booking("foxtrot");
        unset->setValueForKey(nullptr, "count32");
        save();
        // The tests start with a fresh context that has no objects registered, which the checks on
        // registeredObjects rely on, and their first fetch has to go to the file.
        reopen();
    }

    // Runs a request in the fixture's context. A failure is recorded and gives an empty array, so
    // a comparison that follows reports a difference instead of dereferencing null.
    std::shared_ptr<NSArray> run(const std::shared_ptr<NSFetchRequest>& request) {
        std::shared_ptr<NSError> error;
        auto results = context_->executeFetchRequest(request, &error);
        EXPECT_TRUE(results) << (error ? error->descriptionText() : "");
        return results ? results : NSArray::array();
    }
};

// Each case sets only the sort, so a difference between two cases comes from the descriptors
// alone. With count32 ascending the keys are nil, 0, 1, 1, 2, 2, and the two pairs of equal counts
// show the store order within a tie.
TEST_F(FetchRequest, OrderFollowsTheSortDescriptorsThenTheStore) {
    struct Case {
        std::shared_ptr<NSArray> sort;
        Texts expected;
    };
    const std::vector<Case> cases = {
        {nullptr, {"delta", "Bravo", "alpha", "Charlie", "echo", "foxtrot"}},
        // Strings by UTF-16 units: upper case first.
        {sortBy({{"reference", true}}), {"Bravo", "Charlie", "alpha", "delta", "echo", "foxtrot"}},
        {sortBy({{"reference", false}}), {"foxtrot", "echo", "delta", "alpha", "Charlie", "Bravo"}},
        // nil first going up, last going down; ties keep store order.
        {sortBy({{"count32", true}}), {"foxtrot", "Charlie", "Bravo", "echo", "delta", "alpha"}},
        {sortBy({{"count32", false}}), {"delta", "alpha", "Bravo", "echo", "Charlie", "foxtrot"}},
        {sortBy({{"count32", true}, {"reference", false}}), {"foxtrot", "Charlie", "echo", "Bravo", "delta", "alpha"}},
        // A comparator decides in memory.
        {NSArr({NSSortDescriptor::sortDescriptorWithKey("reference", true,
                                                        [](const id& a, const id& b) {
                                                            // The cast to NSString holds because each of the six
                                                            // bookings has a reference; a nil one would have to
                                                            // be handled before this line.
                                                            return static_cast<NSString&>(*a).caseInsensitiveCompare(
                                                                static_cast<NSString&>(*b).text());
                                                        })}),
         {"alpha", "Bravo", "Charlie", "delta", "echo", "foxtrot"}},
    };
    for (const auto& c : cases) {
        auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
        request->setSortDescriptors(c.sort);
        EXPECT_EQ(texts(run(request), "reference"), c.expected);
    }
    // A key with a leading blank (a comma-split sort list) names no property.
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    // The bad key comes second, behind a valid one, and is refused all the same. The refusal is an
    // exception and not an error result, which is why no error pointer is passed.
    request->setSortDescriptors(sortBy({{"count32", true}, {" reference", true}}));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
}

// The offset is applied before the limit, and both after sorting. The order is Bravo, Charlie,
// alpha, delta, echo, foxtrot: offset 1 drops Bravo and limit 2 keeps Charlie and alpha.
TEST_F(FetchRequest, LimitAndOffsetCutTheOrderedResultsAndCounts) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setSortDescriptors(sortBy({{"reference", true}}));
    request->setFetchLimit(2);
    request->setFetchOffset(1);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"Charlie", "alpha"}));
    // The count follows the same window, giving 2 and not the 6 bookings in the store.
    EXPECT_EQ(context_->countForFetchRequest(request, nullptr), 2u);
    request->setFetchLimit(1);
    request->setFetchOffset(0);
    // Only delta and alpha have the count 2. The sort by reference still applies, so a limit of 1
    // leaves alpha, although delta comes first in the store.
    request->setPredicate(NSPredicate::predicateWithFormat("count32 == %i", 2));
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"alpha"}));
    // A limit of 0 means no limit, so both matches are counted again.
    request->setFetchLimit(0);
    EXPECT_EQ(context_->countForFetchRequest(request, nullptr), 2u);
    // With this result type the count is an element of the result array, so it is read from
    // firstObject.
    request->setResultType(NSCountResultType);
    EXPECT_EQ(run(request)->firstObject()->descriptionText(), "2");
}

TEST_F(FetchRequest, ResultTypesGiveIdentifiersAndDictionaries) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setPredicate(NSPredicate::predicateWithFormat("count32 == 1"));
    // Without sort descriptors the identifiers come in store order, Bravo before echo, so first
    // belongs to Bravo.
    request->setResultType(NSManagedObjectIDResultType);
    auto ids = run(request);
    ASSERT_EQ(ids->count(), 2u);
    auto first = as<NSManagedObjectID>(ids->firstObject());
    ASSERT_TRUE(first);
    // Fetching identifiers makes no objects in the context. The object appears only when
    // objectWithID is asked for it, and its value is then read through the identifier.
    EXPECT_EQ(context_->registeredObjects()->count(), 0u);
    EXPECT_EQ(context_->objectWithID(first)->valueForKey("reference")->descriptionText(), "Bravo");

    // Describes a computed column: the evaluated object itself, given back as its identifier under
    // the name objectID.
    auto objectID = std::make_shared<NSExpressionDescription>();
    objectID->setName("objectID");
    objectID->setExpression(NSExpression::expressionForEvaluatedObject());
    objectID->setExpressionResultType(NSObjectIDAttributeType);
    request->setResultType(NSDictionaryResultType);
    // The list mixes three ways of naming a column: a plain name, a property of the model and the
    // computed column. Each gives one entry in the row, hence the count of 3 below.
    request->setPropertiesToFetch(
        NSArr({NSStr("reference"), model_->entityNamed("Booking")->propertyNamed("count32"), objectID}));
    auto rows = run(request);
    ASSERT_EQ(rows->count(), 2u);
    auto row = as<NSDictionary>(rows->firstObject());
    EXPECT_EQ(row->count(), 3u);
    EXPECT_EQ(row->objectForKey("reference")->descriptionText(), "Bravo");
    EXPECT_EQ(row->objectForKey("count32")->descriptionText(), "1");
    // Compares by value, since the row may hold another instance of the same identifier.
    EXPECT_TRUE(isEqualObjects(row->objectForKey("objectID"), first));
    // Not every property can be a column: routes is refused with an exception when the request is
    // executed, not when the list is set.
    request->setPropertiesToFetch(NSArr({NSStr("routes")}));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
}

// The fixture's 6 rows and 94 more make 100, and row n holds batch(n - 6): index 45 is batch39 and
// index 99 is batch93. With 20 to a batch, index 45 touches rows 40 to 59 and index 99 touches
// rows 80 to 99, so the registered objects go from 0 to 20 to 40.
TEST_F(FetchRequest, ABatchSizeMakesObjectsOnlyForTheBatchesTouched) {
    for (int i = 0; i < 94; ++i) booking("batch" + std::to_string(i));
    save();
    reopen();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setFetchBatchSize(20);
    auto results = run(request);
    ASSERT_EQ(results->count(), 100u);
    // Even count() has made no objects: the array knows its length before a batch is loaded.
    EXPECT_EQ(context_->registeredObjects()->count(), 0u);
    auto object = as<NSManagedObject>(results->objectAtIndex(45));
    EXPECT_EQ(object->valueForKey("reference")->descriptionText(), "batch39");
    EXPECT_EQ(context_->registeredObjects()->count(), 20u);
    EXPECT_EQ(as<NSManagedObject>(results->lastObject())->valueForKey("reference")->descriptionText(), "batch93");
    EXPECT_EQ(context_->registeredObjects()->count(), 40u);
    std::size_t seen = 0;
    // Walking the whole array passes through batches not touched so far; each place must still
    // give an object.
    for (const auto& element : *results) seen += element != nullptr;
    EXPECT_EQ(seen, 100u);
}

TEST_F(FetchRequest, UnsavedChangesShowUnlessExcluded) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setPredicate(NSPredicate::predicateWithFormat("count32 >= 1"));
    request->setSortDescriptors(sortBy({{"reference", true}}));
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"Bravo", "alpha", "delta", "echo"}));
    // This array keeps the bookings alive while they are changed, and byName searches it instead
    // of fetching, so the lookups do not depend on the behaviour under test.
    auto all = run(NSFetchRequest::fetchRequestWithEntityName("Booking"));
    auto byName = [&](const char* reference) {
        for (const auto& object : *all)
            if (object->valueForKey("reference")->descriptionText() == reference) return as<NSManagedObject>(object);
        // A name that is not in the array gives null, and the calls below use the result
        // unchecked, so they must name bookings of the fixture.
        return std::shared_ptr<NSManagedObject>();
    };
    byName("Charlie")->setValueForKey(NSNum(5), "count32");  // now matches
    byName("alpha")->setValueForKey(NSNum(0), "count32");    // no longer matches
    context_->deleteObject(byName("echo"));
    booking("Able")->setValueForKey(NSNum(9), "count32");
    booking("zulu")->setValueForKey(NSNum(0), "count32");
    // Able (9) and Charlie (5) come in, alpha (0) and the deleted echo drop out, and zulu (0)
    // never matches.
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"Able", "Bravo", "Charlie", "delta"}));
    EXPECT_EQ(context_->countForFetchRequest(request, nullptr), 4u);
    // The window is cut after the unsaved changes are worked in: offset 1 skips Able, which exists
    // only in the context.
    request->setFetchLimit(2);
    request->setFetchOffset(1);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"Bravo", "Charlie"}));
    request->setFetchLimit(0);
    request->setFetchOffset(0);
    // Unsorted, changed bookings keep their place in the store, so Charlie follows Bravo, and
    // unsaved inserts such as Able come last.
    request->setSortDescriptors(nullptr);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"delta", "Bravo", "Charlie", "Able"}));
    // Now the stored rows alone decide: alpha and echo match again by their saved values, although
    // one is changed and the other deleted in the context.
    request->setIncludesPendingChanges(false);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"delta", "Bravo", "alpha", "echo"}));
}

// The rows the store's statements hand back, counted by SQLite's row trace.
class StoreRows {
public:
    // Takes the SQLite handle of the coordinator's first store and counts rows from here on.
    // SQLite keeps one trace callback per connection, so a second counter on the same store would
    // take over from the first.
    explicit StoreRows(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator)
        : db_(CDAccess::backend(*as<NSPersistentStore>(coordinator->persistentStores()->firstObject()))
                  ->database()
                  .handle()) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_ROW, &StoreRows::row, this);
    }
    // Removes the callback, which holds this object's address. The counter must therefore end
    // before the coordinator closes the connection; as a local of the test it does, since
    // coordinator_ belongs to the fixture.
    ~StoreRows() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    // SQLite calls back with the address of this very object, so a copy would not be counted, and
    // its destructor would switch off the trace of the original.
    StoreRows(const StoreRows&) = delete;
    StoreRows& operator=(const StoreRows&) = delete;

    // The rows since the last call.
    int take() { return std::exchange(rows_, 0); }

private:
    // SQLite calls this once for each row a statement returns and hands over the pointer given at
    // registration as the second argument.
    static int row(unsigned, void* self, void*, void*) {
        ++static_cast<StoreRows*>(self)->rows_;
        return 0;
    }
    sqlite3* db_;
    int rows_ = 0;
};

TEST_F(FetchRequest, UnsavedChangesDoNotMakeTheStoreReadEveryRow) {
    // b000 ... b199 with count32 = i % 4: 100 of them, and the fixture's alpha and delta, have count32 >= 2.
    for (int i = 0; i < 200; ++i) {
        // Eight bytes are enough: "b199" takes four and the terminating zero one.
        char reference[8];
        std::snprintf(reference, sizeof reference, "b%03d", i);
        booking(reference)->setValueForKey(NSNum(i % 4), "count32");
    }
    save();
    reopen();
    // Sorted by reference, so that row(0) to row(3) are b000, b002, b003 and b006, as the changes
    // below assume.
    auto changing = fetch("Booking",
                          NSPredicate::predicateWithFormat(
                              "reference IN %@", NSArr({NSStr("b000"), NSStr("b002"), NSStr("b003"), NSStr("b006")})),
                          nullptr, sortBy({{"reference", true}}));
    ASSERT_EQ(changing->count(), 4u);
    auto row = [&](std::size_t i) { return as<NSManagedObject>(changing->objectAtIndex(i)); };
    row(0)->setValueForKey(NSNum(3), "count32");  // b000 comes in
    row(1)->setValueForKey(NSNum(0), "count32");  // b002 goes
    context_->deleteObject(row(2));               // b003 goes
    row(3)->setValueForKey(NSNum(1), "count32");  // b006 goes
    booking("a-new")->setValueForKey(NSNum(2), "count32");
    booking("zz-new")->setValueForKey(NSNum(0), "count32");

    // Made after the changes, so the rows read to find the four bookings are not in the counts.
    StoreRows rows(coordinator_);
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setPredicate(NSPredicate::predicateWithFormat("count32 >= 2"));
    request->setSortDescriptors(sortBy({{"reference", true}}));
    // The store has 102 matches. Subtracting b002, b003 and b006 and adding b000 and a-new gives
    // 101; zz-new has count 0 and does not match.
    EXPECT_EQ(context_->countForFetchRequest(request, nullptr), 101u);
    EXPECT_EQ(rows.take(), 1) << "the store counts";
    // The merged order starts a-new, alpha, b000, b007, because the hyphen sorts before the l and
    // b002, b003 and b006 are gone. Offset 1 skips a-new.
    request->setFetchLimit(3);
    request->setFetchOffset(1);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"alpha", "b000", "b007"}));
    EXPECT_LE(rows.take(), 4) << "at most offset + limit stored rows";
    // The count is cut by the same window, and still only one row is read from the store.
    EXPECT_EQ(context_->countForFetchRequest(request, nullptr), 3u);
    EXPECT_EQ(rows.take(), 1);
    // Without sort descriptors: store order, then the inserts.
    request->setSortDescriptors(nullptr);
    // Of the 101 matches 100 are stored rows, so offset 99 lands on the last of them, b199, and
    // a-new follows as the only matching insert. The limit of 3 is not reached.
    request->setFetchOffset(99);
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"b199", "a-new"}));
    request->setFetchLimit(0);
    request->setFetchOffset(0);
    EXPECT_EQ(run(request)->count(), 101u);
}

// The condition on travellers.name has to follow a relationship to several objects, while count32
// > 0 is a plain comparison. Joined by AND, both must hold for the same booking, and only alpha
// has a traveller.
TEST_F(FetchRequest, KeyPathsThroughToManyRelationshipsAreAnsweredInMemory) {
    auto all = run(NSFetchRequest::fetchRequestWithEntityName("Booking"));
    auto traveller = insert("Traveller");
    traveller->setValueForKey(NSStr("Ada"), "name");
    // Index 2 is alpha in store order. Only the traveller's side is set; the predicate reads the
    // other side, so this also relies on the inverse being kept.
    traveller->setValueForKey(all->objectAtIndex(2), "booking");
    save();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    request->setPredicate(
        NSPredicate::predicateWithFormat("count32 > 0 AND travellers.name CONTAINS %@", NSStr("Ada")));
    EXPECT_EQ(texts(run(request), "reference"), (Texts{"alpha"}));
    // Objects have no order: sorting by a relationship fails once two of them meet.
    for (std::size_t i = 0; i < 2; ++i) insert("Summary")->setValueForKey(all->objectAtIndex(i), "booking");
    request->setPredicate(nullptr);
    request->setSortDescriptors(sortBy({{"summary", true}}));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
}

// The damage may be noticed when the store is opened or only when its rows are read. Both are
// accepted, as long as the error has the code for a corrupt file.
TEST_F(FetchRequest, ADamagedStoreGivesAnErrorNotACrash) {
    // More than 80,000 bytes of references make the file reach well past the part that is
    // overwritten below, which ends at byte 20480.
    for (int i = 0; i < 400; ++i) booking("row" + std::to_string(i) + std::string(200, 'x'));
    save();
    // The context and coordinator are let go first, so the old connection does not stay open on
    // the file while it is changed underneath.
    context_.reset();
    coordinator_.reset();
    {
        // Opening for both reading and writing keeps the existing content; output mode alone would
        // empty the file. The block closes the stream, so the noise is written out before the
        // store is opened.
        std::fstream file(storePath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(3 * 4096);
        const std::string noise(2 * 4096, '\x5a');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    std::shared_ptr<NSError> error;
    coordinator_ = openCoordinator(model_, nullptr, &error);
    // If opening already fails, there is nothing to fetch from and the test ends here.
    if (!coordinator_) {
        EXPECT_EQ(error->code(), NSFileReadCorruptFileError);
        return;
    }
    context_ = newContext();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    // A substring can stand anywhere in the text, so an ordering by reference does not help and
    // the rows have to be read through, the overwritten ones included.
    request->setPredicate(NSPredicate::predicateWithFormat("reference CONTAINS %@", NSStr("row3")));
    auto results = context_->executeFetchRequest(request, &error);
    EXPECT_FALSE(results);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileReadCorruptFileError);
    // The store's error wraps the one from SQLite, so the original result code can still be read
    // from it.
    EXPECT_EQ(as<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey))->code(), SQLITE_CORRUPT);
}

}  // namespace

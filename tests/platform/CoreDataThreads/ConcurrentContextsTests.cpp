// Two contexts on two threads saving into one store and merging each other's
// saves while they go on: every entry and every counter change of both
// arrives in the store and in both contexts. Both write the same tally row
// (each its own counter, under the by-property object-trump policy, so each
// save that meets the other's newer row keeps the other's counter) and add
// entries to its to-many relationship. Run with one coordinator shared by the
// two contexts and with a coordinator each on the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CoreData/CoreData.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSURL.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

// Serves as both the number of saves per writer and the last value each counter is set to, so the
// final checks expect counters of 40, 40 entries from each writer and 80 in the tally's
// relationship.
constexpr long long kRounds = 40;
// Indexed by writer number. The strings are used as keys on the tally, so they must match the
// attribute names in tallyModel.
const char* const kCounters[2] = {"first", "second"};

// The two relationships are set as each other's inverse, so setting an entry's "tally" also adds
// that entry to the tally's "entries". The writers set only the entry's side.
std::shared_ptr<NSManagedObjectModel> tallyModel() {
    auto tally = std::make_shared<NSEntityDescription>(), entry = std::make_shared<NSEntityDescription>();
    tally->setName("Tally");
    entry->setName("Entry");
    auto entries = std::make_shared<NSRelationshipDescription>(), owner = std::make_shared<NSRelationshipDescription>();
    entries->setName("entries");
    entries->setDestinationEntity(entry);
    // A maximum count of 0 means no upper limit, which makes the relationship to-many.
    entries->setMaxCount(0);
    owner->setName("tally");
    owner->setDestinationEntity(tally);
    owner->setMaxCount(1);
    entries->setInverseRelationship(owner);
    owner->setInverseRelationship(entries);
    tally->setProperties({NSAttributeDescription::attributeWithName("first", NSInteger64AttributeType),
                          NSAttributeDescription::attributeWithName("second", NSInteger64AttributeType), entries});
    entry->setProperties({NSAttributeDescription::attributeWithName("writer", NSInteger16AttributeType),
                          NSAttributeDescription::attributeWithName("number", NSInteger64AttributeType), owner});
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setEntities({tally, entry});
    return model;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// failed open is recorded and the coordinator is still returned, without that store.
std::shared_ptr<NSPersistentStoreCoordinator> openStore(const std::shared_ptr<NSManagedObjectModel>& model,
                                                        const std::string& path) {
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    std::shared_ptr<NSError> error;
    EXPECT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(path),
                                                        nullptr, &error))
        << (error ? error->descriptionText() : "");
    return coordinator;
}

// Appends errors to the caller's text and returns null, so a writer thread can carry on to its
// meetings and the test can check the text after the join.
std::shared_ptr<NSArray> fetchAll(const std::shared_ptr<NSManagedObjectContext>& context, const std::string& entity,
                                  std::string* failure) {
    std::shared_ptr<NSError> error;
    auto results = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity), &error);
    if (!results) *failure += "fetching " + entity + ": " + (error ? error->descriptionText() : "") + "\n";
    return results;
}

// Yields -1 for a missing value, which can be confused neither with the counters' starting 0 nor
// with writer numbers 0 and 1.
long long number(const std::shared_ptr<NSManagedObject>& object, const std::string& key) {
    auto value = as<NSNumber>(object->valueForKey(key));
    return value ? value->longLongValue() : -1;
}

// What one context sees of the store: the tally's counters, its entries and
// the entries of each writer.
struct View {
    long long counters[2] = {-1, -1};
    std::size_t entriesOfTally = 0;
    std::size_t entries[2] = {0, 0};
    std::string failure;

    std::string text() const {
        return "first " + std::to_string(counters[0]) + ", second " + std::to_string(counters[1]) + ", " +
               std::to_string(entriesOfTally) + " entries of the tally, " + std::to_string(entries[0]) + " + " +
               std::to_string(entries[1]) + " entries" + (failure.empty() ? "" : "; " + failure);
    }
};

// Unless there is exactly one tally, it returns early with the counters still at -1, so the
// failure also shows in the printed view.
View look(const std::shared_ptr<NSManagedObjectContext>& context) {
    View view;
    auto tallies = fetchAll(context, "Tally", &view.failure);
    if (!tallies || tallies->count() != 1) {
        view.failure += "not one tally\n";
        return view;
    }
    auto tally = as<NSManagedObject>(tallies->firstObject());
    for (int i = 0; i < 2; ++i) view.counters[i] = number(tally, kCounters[i]);
    // The entries are counted twice, here through the relationship and below by fetching the rows.
    // A merge that brought in the rows but not their link to the tally would make the two counts
    // differ.
    auto members = as<NSSet>(tally->valueForKey("entries"));
    view.entriesOfTally = members ? members->count() : 0;
    if (auto entries = fetchAll(context, "Entry", &view.failure)) {
        for (const auto& element : *entries) {
            long long writer = number(as<NSManagedObject>(element), "writer");
            // The range check also protects the array index: an entry without a writer reads as
            // -1.
            if (writer == 0 || writer == 1) ++view.entries[writer];
        }
    }
    return view;
}

// The did-save notifications one writer has not merged yet.
class Inbox {
public:
    // Called from the other writer's thread while the owner may be in take, hence the lock.
    void put(std::shared_ptr<NSNotification> notification) {
        std::lock_guard<std::mutex> guard(mutex_);
        notifications_.push_back(std::move(notification));
    }
    std::deque<std::shared_ptr<NSNotification>> take() {
        std::lock_guard<std::mutex> guard(mutex_);
        // Empties the queue in one step under the lock, so the merging happens after the lock is
        // released and does not hold up the other writer's save. A notification put in meanwhile
        // waits for the next take.
        return std::exchange(notifications_, {});
    }

private:
    std::mutex mutex_;
    std::deque<std::shared_ptr<NSNotification>> notifications_;
};

// Lets the writers go on together once both have reached it.
class Meeting {
public:
    // A barrier for exactly two threads that can be used again. The first arrival sees generation
    // 0 and sleeps; the second brings the count to 2, resets it to 0, moves the generation to 1
    // and wakes the first. Should the second reach the next meeting before the first has woken,
    // the sleeper still sees that the generation changed and leaves. A spurious wake finds the
    // generation unchanged and sleeps again.
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t generation = generation_;
        if (++arrived_ == 2) {
            arrived_ = 0;
            ++generation_;
            condition_.notify_all();
            return;
        }
        condition_.wait(lock, [&] { return generation_ != generation; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::size_t arrived_ = 0;
    std::size_t generation_ = 0;
};

// Only the inbox is touched by both writer threads. The view and failure are written by the owning
// thread and read by the test after the join, so they need no lock.
struct Writer {
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    Inbox inbox;
    View view;
    std::string failure;
};

// One writer's thread: kRounds saves, each adding an entry to the tally and
// setting the writer's counter to the round, merging the other's saves before
// each round and once both have finished.
void runWriter(int me, Writer& self, Writer& other, Meeting& meeting) {
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(self.coordinator);
    // On a conflict, properties changed in this context win and the others take the store's
    // values. That keeps the other writer's counter when the tally's row is newer in the store.
    context->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
    // Filtered to this context's own saves. With no queue given, the block runs on the saving
    // thread before save returns, so a finished save is already in the other's inbox.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, context, nullptr,
        [&other](const std::shared_ptr<NSNotification>& note) { other.inbox.put(note); });
    auto merge = [&] {
        for (const auto& note : self.inbox.take()) context->mergeChangesFromContextDidSaveNotification(note);
    };
    // With no tally the rounds are skipped, but the thread still attends all three meetings;
    // otherwise the other writer would wait forever.
    auto tallies = fetchAll(context, "Tally", &self.failure);
    auto tally = tallies && tallies->count() == 1 ? as<NSManagedObject>(tallies->firstObject()) : nullptr;
    // Both have fetched the tally before either saves, so they start from the same row and their
    // saves overlap.
    meeting.arriveAndWait();
    for (long long round = 1; tally && round <= kRounds; ++round) {
        merge();
        auto entry = NSEntityDescription::insertNewObjectForEntityForName("Entry", context);
        entry->setValueForKey(NSNum(me), "writer");
        entry->setValueForKey(NSNum(round), "number");
        entry->setValueForKey(tally, "tally");
        tally->setValueForKey(NSNum(round), kCounters[me]);
        std::shared_ptr<NSError> error;
        if (!context->save(&error)) {
            self.failure += "round " + std::to_string(round) + ": " + (error ? error->descriptionText() : "") + "\n";
            // Leaves the loop rather than the function, for the same reason: two meetings are
            // still to come.
            break;
        }
    }
    // After this meeting neither writer saves again and every notification has been delivered, so
    // one last merge is enough. Without it, the faster writer would take its view before the
    // other's last rounds.
    meeting.arriveAndWait();
    merge();
    self.view = look(context);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    // Both have read their views before either context goes.
    meeting.arriveAndWait();
}

}  // namespace

TEST(ConcurrentContexts, TwoWritersOnTwoThreadsLoseNoChange) {
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "one coordinator" : "a coordinator each");
        // Each pass gets its own folder. It is declared before the writers, so it is destroyed
        // after their coordinators.
        TemporaryFolder folder("wayminder-threads");
        const std::string path = folder.path() + "/Tally.sqlite";
        auto model = tallyModel();
        Writer writers[2];
        writers[0].coordinator = openStore(model, path);
        writers[1].coordinator = shared ? writers[0].coordinator : openStore(model, path);
        {
            // The tally must be saved before the threads start, because each writer expects to
            // fetch exactly one.
            auto context = std::make_shared<NSManagedObjectContext>();
            context->setPersistentStoreCoordinator(writers[0].coordinator);
            auto tally = NSEntityDescription::insertNewObjectForEntityForName("Tally", context);
            tally->setValueForKey(NSNum(0), "first");
            tally->setValueForKey(NSNum(0), "second");
            std::shared_ptr<NSError> error;
            ASSERT_TRUE(context->save(&error)) << error->descriptionText();
        }
        {
            Watchdog watchdog("two writers", std::chrono::seconds(100));
            // The threads hold references to this meeting, so both are joined before the block
            // ends.
            Meeting meeting;
            // The writers are passed by std::ref because std::thread copies its arguments and an
            // Inbox, holding a mutex, cannot be copied. The second thread gets the same pair
            // swapped, so each one's "other" is its partner.
            std::thread first(runWriter, 0, std::ref(writers[0]), std::ref(writers[1]), std::ref(meeting));
            std::thread second(runWriter, 1, std::ref(writers[1]), std::ref(writers[0]), std::ref(meeting));
            first.join();
            second.join();
        }
        auto fresh = std::make_shared<NSManagedObjectContext>();
        // A newly opened coordinator and context have taken part in no merge, so this view shows
        // what reached the file.
        fresh->setPersistentStoreCoordinator(openStore(model, path));
        const std::vector<std::pair<std::string, View>> views = {
            {"the first writer", writers[0].view}, {"the second writer", writers[1].view}, {"the store", look(fresh)}};
        for (int i = 0; i < 2; ++i) EXPECT_EQ(writers[i].failure, "") << "writer " << i;
        for (const auto& [who, view] : views) {
            SCOPED_TRACE(who + " sees " + view.text());
            EXPECT_EQ(view.failure, "");
            EXPECT_EQ(view.counters[0], kRounds);
            EXPECT_EQ(view.counters[1], kRounds);
            EXPECT_EQ(view.entries[0], static_cast<std::size_t>(kRounds));
            EXPECT_EQ(view.entries[1], static_cast<std::size_t>(kRounds));
            EXPECT_EQ(view.entriesOfTally, static_cast<std::size_t>(2 * kRounds));
        }
    }
}

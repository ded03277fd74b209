// The saving child of the kill tests: opens the ledger store and saves in a
// loop until it is killed. Arguments: <store path> <report FIFO> <cue round>
// <cue delay in ms>.
//
// Every round is one save that inserts a batch with its items and tags,
// rewrites the oldest batch (an item deleted, two appended, the last moved to
// the front, one tag swapped) and deletes the oldest batch once there are more
// than eight, keeping the ledger's counts in step. On the FIFO it writes
// "saved <round>" after each save returns and "error <text>" when something
// fails. When the save of its cue round (the first round of this run is 1)
// begins, a thread writes "kill" once the delay has passed, the test's cue to
// kill it: the kill lands in that save or shortly after it, however long the
// child took to get there, and every save before it has been reported.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSURL.h"
#include "SaverModel.h"

namespace {

int report = -1;

void say(const std::string& line) {
    std::string text = line + "\n";
    // Lines are shorter than PIPE_BUF, so each write is whole.
    if (::write(report, text.data(), text.size()) < 0) std::_Exit(4);
}

[[noreturn]] void fail(const std::string& what, const std::shared_ptr<NSError>& error) {
    say("error " + what + (error ? ": " + error->descriptionText() : ""));
    std::_Exit(3);
}

long long number(const std::shared_ptr<NSManagedObject>& object, const std::string& key) {
    auto value = as<NSNumber>(object->valueForKey(key));
    return value ? value->longLongValue() : 0;
}

std::shared_ptr<NSArray> fetch(const std::shared_ptr<NSManagedObjectContext>& context, const std::string& entity,
                               const std::string& sortKey = {}, std::size_t limit = 0) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    if (!sortKey.empty())
        request->setSortDescriptors(
            NSArray::arrayWithObjects({NSSortDescriptor::sortDescriptorWithKey(sortKey, true)}));
    request->setFetchLimit(limit);
    std::shared_ptr<NSError> error;
    auto results = context->executeFetchRequest(request, &error);
    if (!results) fail("fetching " + entity, error);
    return results;
}

std::shared_ptr<NSManagedObject> newItem(const std::shared_ptr<NSManagedObjectContext>& context, long long value) {
    auto item = NSEntityDescription::insertNewObjectForEntityForName("Item", context);
    item->setValueForKey(NSNum(value), "value");
    return item;
}

// Makes count, total and the positions agree with the batch's items again.
void settle(const std::shared_ptr<NSManagedObject>& batch) {
    auto items = batch->mutableOrderedSetValueForKey("items");
    long long total = 0;
    for (std::size_t i = 0; i < items->count(); ++i) {
        auto item = as<NSManagedObject>(items->objectAtIndex(i));
        item->setValueForKey(NSNum(static_cast<int>(i)), "position");
        total += number(item, "value");
    }
    batch->setValueForKey(NSNum(static_cast<int>(items->count())), "count");
    batch->setValueForKey(NSNum(total), "total");
    batch->setValueForKey(NSNum(static_cast<int>(batch->mutableSetValueForKey("tags")->count())), "tagCount");
}

void round(const std::shared_ptr<NSManagedObjectContext>& context, const std::shared_ptr<NSManagedObject>& ledger,
           const std::shared_ptr<NSArray>& tags, long long r) {
    auto batch = NSEntityDescription::insertNewObjectForEntityForName("Batch", context);
    batch->setValueForKey(NSNum(r), "number");
    auto items = batch->mutableOrderedSetValueForKey("items");
    for (long long i = 0, n = 20 + r % 17; i < n; ++i) items->addObject(newItem(context, r * 1000 + i));
    auto batchTags = batch->mutableSetValueForKey("tags");
    for (long long k : {r, r + 1, r + 3}) batchTags->addObject(tags->objectAtIndex(static_cast<std::size_t>(k % 5)));
    settle(batch);

    auto oldest = fetch(context, "Batch", "number");
    auto first = as<NSManagedObject>(oldest->firstObject());
    if (first != batch) {
        auto firstItems = first->mutableOrderedSetValueForKey("items");
        if (firstItems->count() > 0) {
            auto gone = as<NSManagedObject>(firstItems->objectAtIndex(0));
            firstItems->removeObjectAtIndex(0);
            context->deleteObject(gone);
        }
        firstItems->addObject(newItem(context, r * 1000 + 900));
        firstItems->addObject(newItem(context, r * 1000 + 901));
        auto last = firstItems->lastObject();
        firstItems->removeObjectAtIndex(firstItems->count() - 1);
        firstItems->insertObject(last, 0);
        auto firstTags = first->mutableSetValueForKey("tags");
        auto swapOut = tags->objectAtIndex(static_cast<std::size_t>(r % 5));
        if (firstTags->containsObject(swapOut)) {
            firstTags->removeObject(swapOut);
        } else {
            firstTags->addObject(swapOut);
        }
        settle(first);
    }
    if (oldest->count() > 8) context->deleteObject(first);

    long long batches = 0, itemCount = 0;
    auto current = fetch(context, "Batch");
    for (const auto& element : *current) {
        auto each = as<NSManagedObject>(element);
        if (each->isDeleted()) continue;
        ++batches;
        itemCount += number(each, "count");
    }
    ledger->setValueForKey(NSNum(r), "rounds");
    ledger->setValueForKey(NSNum(batches), "batches");
    ledger->setValueForKey(NSNum(itemCount), "items");
}

}  // namespace

int main(int argc, char** argv) {
    // Killing it leaves no core file behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <store path> <report FIFO> <cue round> <cue delay in ms>\n", argv[0]);
        return 2;
    }
    const int cueRound = std::atoi(argv[3]), cueDelay = std::atoi(argv[4]);
    report = ::open(argv[2], O_WRONLY);
    if (report < 0) return 2;

    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(saver::model());
    std::shared_ptr<NSError> error;
    if (!coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(argv[1]), nullptr,
                                                 &error))
        fail("opening the store", error);
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    auto ledgers = fetch(context, "Ledger");
    auto tags = fetch(context, "Tag", "name");
    if (ledgers->count() != 1 || tags->count() != 5) fail("the store has no ledger and five tags", nullptr);
    auto ledger = as<NSManagedObject>(ledgers->firstObject());

    const long long first = number(ledger, "rounds") + 1;
    for (long long r = first;; ++r) {
        round(context, ledger, tags, r);
        if (r - first + 1 == cueRound) {
            std::thread cue([cueDelay] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cueDelay));
                say("kill");
            });
            cue.detach();
        }
        if (!context->save(&error)) fail("saving round " + std::to_string(r), error);
        say("saved " + std::to_string(r));
    }
}

/*
 * Builds fetch requests, predicates, sort descriptors and property lists, and runs them against a
 * context that the caller passes in. The helpers that run something hand the NSError they get to
 * CoreDataKitHelpers::handleErrors and still return a plain result, so the caller sees a null,
 * false or a count and not the error itself. Apart from the default batch size, nothing is kept
 * here between calls.
 */
#include "CoreDataKitLocal/CDKFetching.h"

#include <atomic>
#include <mutex>

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPropertyDescription.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"

namespace {
// Relaxed order is enough at both accessors: the number stands alone, and no other data has to
// become visible together with it.
std::atomic<std::size_t> batchSize{20};
}

std::size_t CDK_defaultBatchSize() { return batchSize.load(std::memory_order_relaxed); }

void CDK_setDefaultBatchSize(std::size_t size) { batchSize.store(size, std::memory_order_relaxed); }

// A null entity still gives a request, with an empty entity name and no entity set.
std::shared_ptr<NSFetchRequest> CDKRequest(const std::shared_ptr<NSEntityDescription>& entity) {
    auto request = std::make_shared<NSFetchRequest>(entity ? entity->name() : std::string());
    if (entity) request->setEntity(entity);
    return request;
}

// The name goes in through %K and the value through %@, so neither has to be quoted or escaped by
// the caller.
std::shared_ptr<NSPredicate> CDKEqualityPredicate(const std::string& attribute, const id& value) {
    return NSPredicate::predicateWithFormat("%K = %@", attribute, value);
}

// Keeps empty pieces and does not trim: "name,age" gives "name" and "age", "name," gives "name"
// and "", and an empty string gives one empty piece.
std::vector<std::string> CDKSplitSortKeys(const std::string& keys) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto comma = keys.find(',', start);
        pieces.push_back(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

// One direction holds for the whole list; the order of the keys is their priority, the later ones
// deciding only between equals.
std::shared_ptr<NSArray> CDKSortDescriptors(const std::vector<std::string>& keys, bool ascending) {
    std::vector<id> descriptors;
    for (const auto& key : keys) descriptors.push_back(NSSortDescriptor::sortDescriptorWithKey(key, ascending));
    return NSArray::arrayWithObjects(std::move(descriptors));
}

std::shared_ptr<NSArray> CDKPropertiesNamed(const std::shared_ptr<NSEntityDescription>& entity,
                                            const std::vector<std::string>& names) {
    std::vector<id> properties;
    if (entity) {
        for (const auto& name : names) {
            // A name the entity does not know is left out, so the result can be shorter than
            // `names` and positions need not match.
            if (auto property = entity->propertyNamed(name)) properties.push_back(property);
        }
    }
    return NSArray::arrayWithObjects(std::move(properties));
}

// The properties are given by name, as strings, so no entity is needed here to look them up.
void CDKSetPropertiesToFetch(const std::shared_ptr<NSFetchRequest>& request, const std::vector<std::string>& names) {
    std::vector<id> list;
    for (const auto& name : names) list.push_back(NSStr(name));
    request->setPropertiesToFetch(NSArray::arrayWithObjects(std::move(list)));
}

std::shared_ptr<NSArray> CDKExecuteFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return nullptr;
    std::shared_ptr<NSError> error;
    auto results = context->executeFetchRequest(request, &error);
    // Only a null result counts as a failure; an empty array is a valid answer and reaches no
    // handler.
    if (!results) CoreDataKitHelpers::handleErrors(error);
    return results;
}

std::shared_ptr<NSManagedObject> CDKExecuteFetchRequestAndReturnFirstObject(
    const std::shared_ptr<NSFetchRequest>& request, const std::shared_ptr<NSManagedObjectContext>& context) {
    // The limit stays on the caller's request, so using the same request again for a full fetch
    // needs the limit set back first.
    request->setFetchLimit(1);
    auto results = CDKExecuteFetchRequest(request, context);
    if (!results || results->count() == 0) return nullptr;
    return as<NSManagedObject>(results->objectAtIndex(0));
}

std::size_t CDKCount(const std::shared_ptr<NSFetchRequest>& request,
                     const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return 0;
    std::shared_ptr<NSError> error;
    auto count = context->countForFetchRequest(request, &error);
    // Called without a test because handleErrors ignores a null error.
    CoreDataKitHelpers::handleErrors(error);
    return count;
}

bool CDKPerformFetch(const std::shared_ptr<NSFetchedResultsController>& controller) {
    std::shared_ptr<NSError> error;
    bool fetched = controller->performFetch(&error);
    if (!fetched) CoreDataKitHelpers::handleErrors(error);
    return fetched;
}

// The controller comes back without having fetched; CDKPerformFetch has to run before it has
// results to show.
std::shared_ptr<NSFetchedResultsController> CDKFetchController(
    const std::shared_ptr<NSFetchRequest>& request, const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate,
    const std::string& cacheName, const std::string& groupBy, const std::shared_ptr<NSManagedObjectContext>& context) {
    auto controller = NSFetchedResultsController::initWithFetchRequest(request, context, groupBy, cacheName);
    controller->setDelegate(delegate);
    return controller;
}

void CDKDeleteAll(const std::shared_ptr<NSArray>& objects, const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!objects || !context) return;
    for (std::size_t i = 0; i < objects->count(); ++i) {
        // Entries that are not managed objects are skipped. The deletions stay pending in the
        // context until it is saved.
        if (auto object = as<NSManagedObject>(objects->objectAtIndex(i))) context->deleteObject(object);
    }
}

// The context must not be null here, unlike in the fetch and count helpers, which test for it.
std::shared_ptr<NSManagedObject> CDKObjectInContext(const std::shared_ptr<NSManagedObjectID>& objectID,
                                                    const std::shared_ptr<NSManagedObjectContext>& context) {
    std::shared_ptr<NSError> error;
    auto object = context->existingObjectWithID(objectID, &error);
    CoreDataKitHelpers::handleErrors(error);
    return object;
}

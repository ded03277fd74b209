/*
 * Sets up the Core Data stack that keeps hits in a SQLite file, with the model written in code as
 * nested dictionaries. Control runs upwards through the methods: a context asks for a coordinator,
 * the coordinator asks for the model, and the model is made from the description after the managed
 * class has been registered. A null result from the coordinator step is passed on, so callers get
 * either a complete context or nullptr.
 */
#include "TagKit/TKModel.h"

#include "AnalyticsKit/ATKCoreDataUtil.h"
#include "AnalyticsKit/ATKDataStore.h"
#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSPersistentStore.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSortDescriptor.h"
#include "TagKit/TKHit.h"

namespace {

std::shared_ptr<NSDictionary> attribute(const char* name, NSAttributeType type, bool indexed, bool optional) {
    return NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr(name)},
                                              {NSStr("attributeType"), NSNumber::numberWithUnsignedLong(type)},
                                              {NSStr("indexed"), NSNumber::numberWithBool(indexed)},
                                              {NSStr("optional"), NSNumber::numberWithBool(optional)}});
}

}  // namespace

// Hits need a URL and a timestamp, while dispatchTime and retryCount are optional and may be
// absent from a row. The three attributes other than retryCount are indexed.
std::shared_ptr<NSDictionary> TKModel::modelDescription() {
    auto properties = NSArray::arrayWithObjects({attribute("dispatchURL", NSStringAttributeType, true, false),
                                                 attribute("timestamp", NSDateAttributeType, true, false),
                                                 attribute("dispatchTime", NSDateAttributeType, true, true),
                                                 attribute("retryCount", NSInteger16AttributeType, false, true)});
    auto hit = NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr("TKHit")},
                                                  {NSStr("managedObjectClassName"), NSStr("TKHit")},
                                                  {NSStr("properties"), properties}});
    return NSDictionary::dictionaryWithPairs({{NSStr("entities"), NSArray::arrayWithObjects({hit})}});
}

std::shared_ptr<NSEntityDescription> TKModel::entityWithDescription(const std::shared_ptr<NSDictionary>& description) {
    return ATKCoreDataUtil::entityWithDescription(description);
}

std::shared_ptr<NSManagedObjectModel> TKModel::modelWithDescription(const std::shared_ptr<NSDictionary>& description) {
    return ATKCoreDataUtil::modelWithDescription(description);
}

std::shared_ptr<NSManagedObjectModel> TKModel::model() {
    // The function-local static makes the registration run once, however often a model is
    // requested, and before the first model is handed out.
    static const bool registered = [] {
        NSManagedObject::registerClass<TKHit>("TKHit");
        return true;
    }();
    (void)registered;
    return modelWithDescription(modelDescription());
}

std::shared_ptr<NSPersistentStoreCoordinator> TKModel::coordinatorWithURL(const std::shared_ptr<NSURL>& url) {
    if (!url) {
        return nullptr;
    }
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model());
    if (coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, nullptr)) {
        return coordinator;
    }
    // A store that cannot be opened is deleted and created anew, which gives up the hits in it.
    // The second attempt is the last one.
    ATKDataStore::deleteStoreFiles(url);
    if (coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, nullptr)) {
        return coordinator;
    }
    return nullptr;
}

std::shared_ptr<NSManagedObjectContext> TKModel::contextWithURL(const std::shared_ptr<NSURL>& url) {
    auto coordinator = coordinatorWithURL(url);
    if (!coordinator) {
        return nullptr;
    }
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    // With this policy a save conflict is settled in favour of the context's own state over what
    // the store holds.
    context->setMergePolicy(NSOverwriteMergePolicy);
    return context;
}

std::shared_ptr<NSFetchRequest> TKModel::requestHitsWithLimit(std::size_t limit) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("TKHit");
    // Ascending timestamps combined with the limit mean that the oldest hits are fetched first.
    request->setSortDescriptors(
        NSArray::arrayWithObjects({NSSortDescriptor::sortDescriptorWithKey("timestamp", true)}));
    // Hits inserted into the context but not yet saved are found too.
    request->setIncludesPendingChanges(true);
    request->setFetchLimit(limit);
    return request;
}

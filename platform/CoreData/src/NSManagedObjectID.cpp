/*
 * Builds, compares and prints the identifiers of managed objects. A permanent ID carries its
 * store's number and a primary key, while a temporary one carries store number 0, no store and a
 * number from a process-wide counter. Hashing and equality use the same three fields, and the URI
 * form is what the coordinator later parses back into a permanent ID.
 */
#include "CoreData/NSManagedObjectID.h"

#include <atomic>
#include <functional>

#include "CDAccess.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSPersistentStore.h"
#include "Foundation/NSBurstAllocator.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

std::atomic<int64_t> temporaryNumbers{0};

}  // namespace

NSManagedObjectID::NSManagedObjectID(Key, std::shared_ptr<NSEntityDescription> entity,
                                     std::weak_ptr<NSPersistentStore> store, uint64_t storeKey, int64_t key)
    : entity_(std::move(entity)), store_(std::move(store)), storeKey_(storeKey), key_(key) {}

std::shared_ptr<NSManagedObjectID> CDAccess::permanentID(const std::shared_ptr<NSEntityDescription>& entity,
                                                         const std::shared_ptr<NSPersistentStore>& store,
                                                         int64_t primaryKey) {
    return NSMakeBurstObject<NSManagedObjectID>(NSManagedObjectID::Key(), entity, store, store->key_, primaryKey);
}

std::shared_ptr<NSManagedObjectID> CDAccess::temporaryID(const std::shared_ptr<NSManagedObject>& object) {
    // The pre-increment makes the first temporary number 1, and being atomic it gives concurrent
    // callers different numbers.
    auto id = std::make_shared<NSManagedObjectID>(NSManagedObjectID::Key(), object->entity(),
                                                  std::weak_ptr<NSPersistentStore>(), 0, ++temporaryNumbers);
    id->object_ = object;
    return id;
}

std::size_t NSManagedObjectID::hash() const {
    std::size_t h = std::hash<int64_t>()(key_);
    h ^= std::hash<uint64_t>()(storeKey_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<const void*>()(entity_.get()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

bool NSManagedObjectID::equals(const NSObject& other) const {
    auto* id = dynamic_cast<const NSManagedObjectID*>(&other);
    // Entities compare by address, so same-named entities from two model copies give unequal IDs.
    return id && id->storeKey_ == storeKey_ && id->key_ == key_ && id->entity_.get() == entity_.get();
}

std::shared_ptr<NSURL> NSManagedObjectID::URIRepresentation() const {
    const std::string entity = entity_ ? entity_->name() : std::string();
    if (isTemporaryID()) return NSURL::URLWithString("x-coredata:///" + entity + "/t" + std::to_string(key_));
    // The store is held weakly and may be gone; the URI then says "unknown" instead of failing.
    auto store = store_.lock();
    return NSURL::URLWithString("x-coredata://" + (store ? store->identifier() : std::string("unknown")) + "/" +
                                entity + "/p" + std::to_string(key_));
}

std::shared_ptr<NSString> NSManagedObjectID::description() const {
    auto uri = URIRepresentation();
    return NSString::stringWithText("<NSManagedObjectID: " + (uri ? uri->absoluteString()->text() : std::string()) +
                                    ">");
}

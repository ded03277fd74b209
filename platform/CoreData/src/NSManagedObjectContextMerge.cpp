// Bringing another context's saved changes into this one.
#include "CDAccess.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSURL.h"

namespace {

// The identifier an object of the notification has in this context's
// coordinator: the same one for the same coordinator, else the one its URI
// names (the same store file opened by another coordinator).
std::shared_ptr<NSManagedObjectID> localID(const NSPersistentStoreCoordinator& coordinator, const id& element) {
    auto object = as<NSManagedObject>(element);
    auto objectID = object ? object->objectID() : as<NSManagedObjectID>(element);
    // A temporary identifier names no store row yet, so it cannot be matched here. The null result
    // makes every loop below skip the element.
    if (!objectID || objectID->isTemporaryID()) return nullptr;
    {
        // The lock covers only the walk over the stores and is let go at the end of the block,
        // before the URI lookup.
        std::lock_guard<std::recursive_mutex> guard(CDAccess::coordinatorMutex(coordinator));
        for (const auto& store : CDAccess::stores(coordinator))
            if (CDAccess::storeKey(*store) == CDAccess::storeKeyOf(*objectID)) return objectID;
    }
    return coordinator.managedObjectIDForURIRepresentation(objectID->URIRepresentation());
}

// A missing key, or a value that is neither a set nor an array, gives an empty vector, so the
// merge loop for that key does nothing.
std::vector<id> elements(const std::shared_ptr<NSDictionary>& info, const std::string& key) {
    std::vector<id> result;
    auto value = info->objectForKey(std::string_view(key));
    if (auto set = as<NSSet>(value)) {
        result.assign(set->begin(), set->end());
    } else if (auto array = as<NSArray>(value)) {
        result = array->allObjects();
    }
    return result;
}

}  // namespace

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(
    const std::shared_ptr<NSNotification>& notification) {
    if (!notification || !notification->userInfo() || !coordinator_) return;
    const auto& info = notification->userInfo();
    CDContextState& state = *state_;
    for (const auto& element : elements(info, NSDeletedObjectsKey)) {
        auto objectID = localID(*coordinator_, element);
        // Only an object this context already holds needs work here; a deletion of any other is
        // skipped.
        auto object = objectID ? objectRegisteredForID(objectID) : nullptr;
        if (!object) continue;
        // The object leaves the other pending sets first, so that it is pending only as deleted.
        state.pendingUpdated.remove(object.get());
        state.pendingRefreshed.remove(object.get());
        state.pendingDeleted.add(object);
        CDAccess::unregisterObject(*this, *object);
        CDAccess::detach(*object, true);
    }
    for (const auto& element : elements(info, NSUpdatedObjectsKey)) {
        auto objectID = localID(*coordinator_, element);
        if (!objectID) continue;
        auto object = objectRegisteredForID(objectID);
        if (object) {
            // An object with an insertion or deletion of its own here keeps that state: it is
            // neither refreshed nor marked as updated.
            if (object->isInserted() || object->isDeleted()) continue;
            CDAccess::refresh(*this, *object, true);
        } else {
            // An updated object not yet registered here is obtained by its identifier, so it joins
            // the pending updates as well.
            object = CDAccess::objectFor(*this, objectID);
        }
        state.pendingUpdated.add(object);
    }
    for (const auto& element : elements(info, NSInsertedObjectsKey)) {
        auto objectID = localID(*coordinator_, element);
        if (!objectID) continue;
        state.pendingInserted.add(CDAccess::objectFor(*this, objectID));
    }
    // Runs once, after all three loops, so the changes gathered above are processed together.
    processPendingChanges();
}

/*
 * Decides by an object's own synchronisation date whether it is due for another fetch.
 */
#include "Services/ORBServiceHelper.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObject.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"

bool ORBServiceHelper::shouldSyncObject(const std::shared_ptr<NSManagedObject>& object, double threshold) {
    constexpr const char* kSynchronized = "synchronizedCoreData";
    if (!object || !object->entity() || !object->entity()->attributesByName()->objectForKey(kSynchronized)) return true;
    auto date = as<NSDate>(object->valueForKey(kSynchronized));
    double age = date ? date->timeIntervalSinceNow() : 0;
    // The age is negative for a past date: 4000 s ago with threshold 3600 gives -400, so true;
    // 3000 s ago gives 600, so false.
    return age + threshold < 0;
}

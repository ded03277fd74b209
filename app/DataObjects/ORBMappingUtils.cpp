/*
 * Writes the related objects of a managed object from the JSON of its owner, one method for each
 * kind of relationship. Each method looks up the relationship's JSON key, makes or deletes related
 * objects in the owner's context, and hands each element to managedObjectFromJSON.
 */
#include "DataObjects/ORBMappingUtils.h"

#include <algorithm>
#include <vector>

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSRelationshipDescription.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBConverterUtils.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"

namespace {

// Reads an unset or non-numeric `order` as 0. The entity must have that attribute;
// handleOneToManyRelation checks this before it sorts.
int orderOf(const std::shared_ptr<NSManagedObject>& object) {
    auto number = as<NSNumber>(object->valueForKey("order"));
    return number ? number->intValue() : 0;
}

}  // namespace

void ORBMappingUtils::handleOneToOneRelation(const std::shared_ptr<NSRelationshipDescription>& relation,
                                             const std::shared_ptr<NSManagedObject>& localObject,
                                             const std::shared_ptr<NSDictionary>& data) {
    auto context = localObject->managedObjectContext();
    // A relationship named "flights" is looked up as "Flights".
    auto value = data->objectForKey(ORBConverterUtils::jsonNameForProperty(relation->name()));
    if (!value) return;
    auto current = as<NSManagedObject>(localObject->valueForKey(relation->name()));
    if (auto element = as<NSDictionary>(value)) {
        if (!current) {
            current =
                NSEntityDescription::insertNewObjectForEntityForName(relation->destinationEntity()->name(), context);
        }
        // The inverse relationship is left out so that mapping the related object does not walk
        // back to its owner.
        auto mapped = managedObjectFromJSON(element, current, relation->destinationEntity(),
                                            relation->inverseRelationship(), context);
        localObject->setValueForKey(mapped, relation->name());
    } else if (current) {
        context->deleteObject(current);
    }
}

void ORBMappingUtils::handleOneToManyRelation(const std::shared_ptr<NSRelationshipDescription>& relation,
                                              const std::shared_ptr<NSManagedObject>& localObject,
                                              const std::shared_ptr<NSDictionary>& data) {
    auto context = localObject->managedObjectContext();
    auto value = data->objectForKey(ORBConverterUtils::jsonNameForProperty(relation->name()));
    if (!value) return;
    auto array = as<NSArray>(value);
    const std::size_t m = array ? array->count() : 0;

    auto relationSet = localObject->mutableSetValueForKey(relation->name());
    std::vector<std::shared_ptr<NSManagedObject>> members;
    {
        // The members are copied into a vector because the loops below change the set and need
        // stable positions.
        auto objects = relationSet->allObjects();
        members.reserve(std::max(m, objects->count()));
        for (std::size_t i = 0; i < objects->count(); ++i)
            members.push_back(as<NSManagedObject>(objects->objectAtIndex(i)));
    }
    const std::size_t n = members.size();
    auto destination = relation->destinationEntity();
    if (m < n) {
        for (std::size_t i = m; i < n; ++i) {
            // Leaves the set as well as the context, so the relationship matches `members` at
            // once.
            relationSet->removeObject(members[i]);
            context->deleteObject(members[i]);
        }
        members.resize(m);
    } else if (m > n) {
        for (std::size_t i = n; i < m; ++i) {
            auto member = NSEntityDescription::insertNewObjectForEntityForName(destination->name(), context);
            relationSet->addObject(member);
            members.push_back(member);
        }
    }
    if (m == 0) return;
    const bool ordered = destination->attributeNamed("order") != nullptr;
    if (ordered) {
        // The sort is stable, so members with equal `order` keep their relative places.
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return orderOf(a) < orderOf(b); });
    }
    auto inverse = relation->inverseRelationship();
    for (std::size_t i = 0; i < m; ++i) {
        // The member is passed as the destination and changed in place, so the return value is not
        // needed. An element that is not a dictionary leaves it as it was.
        managedObjectFromJSON(array->objectAtIndex(i), members[i], destination, inverse, context);
        // Written after the mapping, so the array position wins over an "Order" key in the
        // element. Three elements get 0, 1 and 2.
        if (ordered) members[i]->setValueForKey(NSNumber::numberWithInt(static_cast<int>(i)), "order");
    }
}

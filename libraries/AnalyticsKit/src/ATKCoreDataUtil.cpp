#include "AnalyticsKit/ATKCoreDataUtil.h"

#include <algorithm>
#include <vector>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"

namespace {

std::shared_ptr<NSDictionary> attribute(const char* name, NSAttributeType type, bool indexed, bool optional,
                                        const char* valueClassName = nullptr) {
    auto map = NSMutableDictionary::dictionary();
    map->setObjectForKey(NSStr(name), "name");
    map->setObjectForKey(NSNumber::numberWithUnsignedLong(type), "attributeType");
    map->setObjectForKey(NSNumber::numberWithBool(indexed), "indexed");
    map->setObjectForKey(NSNumber::numberWithBool(optional), "optional");
    if (valueClassName) {
        map->setObjectForKey(NSStr(valueClassName), "attributeValueClassName");
    }
    return map;
}

std::shared_ptr<NSDictionary> entity(const char* name, std::vector<id> properties) {
    return NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr(name)},
                                              {NSStr("managedObjectClassName"), NSStr(name)},
                                              {NSStr("properties"), NSArray::arrayWithObjects(std::move(properties))}});
}

std::vector<std::shared_ptr<NSManagedObject>> objectsOfEntity(const std::shared_ptr<NSSet>& objects,
                                                              const std::string& entityName) {
    std::vector<std::shared_ptr<NSManagedObject>> out;
    for (const id& element : *objects) {
        auto object = as<NSManagedObject>(element);
        if (object && object->entity() && object->entity()->name() == entityName) {
            out.push_back(object);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<NSDictionary> ATKCoreDataUtil::modelDescription() {
    auto hit = entity("ATKHit", {attribute("timestamp", NSDateAttributeType, true, true),
                                 attribute("parameters", NSTransformableAttributeType, false, true, "NSDictionary")});
    return NSDictionary::dictionaryWithPairs({{NSStr("entities"), NSArray::arrayWithObjects({hit})}});
}

std::shared_ptr<NSDictionary> ATKCoreDataUtil::oldModelDescription() {
    auto property = entity("ATKProperty", {attribute("name", NSStringAttributeType, true, false),
                                           attribute("string", NSStringAttributeType, false, true),
                                           attribute("number", NSInteger64AttributeType, false, true),
                                           attribute("gaVersionChecker", NSStringAttributeType, true, false)});
    auto hit = entity("ATKHit", {attribute("timestamp", NSDateAttributeType, true, false),
                                 attribute("parametersData", NSBinaryDataAttributeType, false, false),
                                 attribute("dispatchUrl", NSStringAttributeType, true, false),
                                 attribute("gaVersionChecker", NSStringAttributeType, true, false)});
    return NSDictionary::dictionaryWithPairs({{NSStr("entities"), NSArray::arrayWithObjects({property, hit})}});
}

std::shared_ptr<NSEntityDescription> ATKCoreDataUtil::entityWithDescription(
    const std::shared_ptr<NSDictionary>& description) {
    auto properties = as<NSArray>(description->objectForKey("properties"));
    std::vector<id> attributes;
    if (properties) {
        for (const id& element : *properties) {
            auto attributeDescription = std::make_shared<NSAttributeDescription>();
            as<NSDictionary>(element)->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                attributeDescription->setValueForKey(value, key->descriptionText());
            });
            attributes.push_back(attributeDescription);
        }
    }
    auto entityDescription = std::make_shared<NSEntityDescription>();
    description->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        const std::string name = key->descriptionText();
        entityDescription->setValueForKey(name == "properties" ? NSArray::arrayWithObjects(attributes) : value, name);
    });
    return entityDescription;
}

std::shared_ptr<NSManagedObjectModel> ATKCoreDataUtil::modelWithDescription(
    const std::shared_ptr<NSDictionary>& description) {
    auto entities = as<NSArray>(description->objectForKey("entities"));
    std::vector<id> list;
    if (entities) {
        for (const id& element : *entities) {
            list.push_back(entityWithDescription(as<NSDictionary>(element)));
        }
    }
    auto model = std::make_shared<NSManagedObjectModel>();
    description->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        const std::string name = key->descriptionText();
        model->setValueForKey(name == "entities" ? NSArray::arrayWithObjects(list) : value, name);
    });
    return model;
}

std::shared_ptr<NSManagedObjectModel> ATKCoreDataUtil::model() { return modelWithDescription(modelDescription()); }

std::shared_ptr<NSManagedObjectModel> ATKCoreDataUtil::oldModel() {
    return modelWithDescription(oldModelDescription());
}

std::size_t ATKCoreDataUtil::countOfEntity(const std::shared_ptr<NSManagedObjectContext>& context,
                                           const std::string& entityName, std::shared_ptr<NSError>* error) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
    request->setIncludesPendingChanges(false);
    std::shared_ptr<NSError> failure;
    const std::size_t stored = context->countForFetchRequest(request, &failure);
    if (failure || stored == NSNotFound) {
        NSSetError(error, failure);
        return NSNotFound;
    }
    // A deleted object is a stored row (an unsaved insert that is deleted
    // leaves the context), so the difference cannot go below zero.
    return stored + objectsOfEntity(context->insertedObjects(), entityName).size() -
           objectsOfEntity(context->deletedObjects(), entityName).size();
}

std::shared_ptr<NSArray> ATKCoreDataUtil::oldestObjects(const std::shared_ptr<NSManagedObjectContext>& context,
                                                        const std::string& entityName, const std::string& dateKey,
                                                        std::size_t count, std::shared_ptr<NSError>* error) {
    if (count == 0) {
        return NSArray::array();
    }
    // Rows the context has deleted still come from the store: read that many more.
    const std::size_t deleted = objectsOfEntity(context->deletedObjects(), entityName).size();
    auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
    request->setSortDescriptors(NSArray::arrayWithObjects({NSSortDescriptor::sortDescriptorWithKey(dateKey, true)}));
    request->setIncludesPendingChanges(false);
    request->setFetchLimit(count + deleted);
    auto stored = context->executeFetchRequest(request, error);
    if (!stored) {
        return nullptr;
    }
    std::vector<std::shared_ptr<NSManagedObject>> candidates;
    for (const id& element : *stored) {
        auto object = as<NSManagedObject>(element);
        if (object && !object->isDeleted()) {
            candidates.push_back(object);
        }
    }
    for (auto& object : objectsOfEntity(context->insertedObjects(), entityName)) {
        candidates.push_back(std::move(object));
    }
    // Stable: the store's rows stay ahead of unsaved inserts of the same date.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        auto first = as<NSDate>(a->valueForKey(dateKey));
        auto second = as<NSDate>(b->valueForKey(dateKey));
        if (!first || !second) {
            return !first && second;  // no date sorts first
        }
        return first->compare(*second) < 0;
    });
    std::vector<id> oldest(candidates.begin(),
                           candidates.begin() + static_cast<std::ptrdiff_t>(std::min(count, candidates.size())));
    return NSArray::arrayWithObjects(std::move(oldest));
}

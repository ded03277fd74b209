/*
 * Builds the two Core Data models that the data store opens, from nested dictionaries in code.
 * modelDescription and oldModelDescription supply the dictionaries; modelWithDescription turns one
 * into a model and calls entityWithDescription for each entity in it. The dictionary keys go
 * straight to setValueForKey, so a key has to be one that the receiving description object
 * accepts. Nothing is cached, so each call to model or oldModel builds a new one.
 */
#include "AnalyticsKit/ATKCoreDataUtil.h"

#include <vector>

#include "CoreData/NSAttributeDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// valueClassName is left out of the map when null, so attributes without a value class do not set
// that key at all.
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

// The entity name doubles as its managed object class name.
std::shared_ptr<NSDictionary> entity(const char* name, std::vector<id> properties) {
    return NSDictionary::dictionaryWithPairs({{NSStr("name"), NSStr(name)},
                                              {NSStr("managedObjectClassName"), NSStr(name)},
                                              {NSStr("properties"), NSArray::arrayWithObjects(std::move(properties))}});
}

}  // namespace

// If a change here makes an existing file fail to open with a version hash error,
// ATKDataStore::contextWithModel deletes that file along with its queued hits.
std::shared_ptr<NSDictionary> ATKCoreDataUtil::modelDescription() {
    auto hit = entity("ATKHit", {attribute("timestamp", NSDateAttributeType, true, true),
                                 attribute("parameters", NSTransformableAttributeType, false, true, "NSDictionary")});
    return NSDictionary::dictionaryWithPairs({{NSStr("entities"), NSArray::arrayWithObjects({hit})}});
}

// Describes the layout of files that already exist, so it has to stay in step with them.
// ATKProperty is still in use, as it holds the client id.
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

// Works in two passes: the property dictionaries become attribute descriptions first, then the
// entity's own keys are copied over. The description must not be null.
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
        // "properties" is swapped for the built attribute objects, since the entity needs those
        // and not the dictionaries; other keys pass through unchanged.
        entityDescription->setValueForKey(name == "properties" ? NSArray::arrayWithObjects(attributes) : value, name);
    });
    return entityDescription;
}

// Same scheme one level up: "entities" is replaced by built entity descriptions, and other keys
// are set on the model as they are.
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

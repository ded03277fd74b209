/*
 * Converts a managed object model to and from a property list tree of dictionaries, arrays,
 * strings and numbers. Reading runs in two passes: the first builds the entities with their
 * attributes and relationships and notes which names each relationship refers to, and the second
 * resolves those names once every entity is in the model. Errors travel as text in a problem
 * string that the helpers set and the callers test, each level putting its own context in front.
 * Writing mostly leaves out values that reading would supply by default, and checks the finished
 * tree once at the end.
 */
#include "CDModelFile.h"

#include <unordered_set>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSRelationshipDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

namespace {

// Gives null both for a missing entry and for one that is not a string, so callers cannot tell the
// two apart and report both alike.
std::shared_ptr<NSString> stringAt(const NSDictionary& map, const char* key) {
    return as<NSString>(map.objectForKey(key));
}

// An optional boolean entry: absent gives fallback; a non-number is a problem.
bool flagAt(const NSDictionary& map, const char* key, bool fallback, std::string& problem) {
    id value = map.objectForKey(key);
    if (!value) return fallback;
    auto number = as<NSNumber>(value);
    // The fallback returned here only lets the caller carry on; the problem text is what makes the
    // read fail.
    if (!number) {
        problem = std::string("\"") + key + "\" must be a boolean";
        return fallback;
    }
    return number->boolValue();
}

// Null means either no entry or a wrong type; only the problem text tells them apart.
std::shared_ptr<NSDictionary> userInfoAt(const NSDictionary& map, std::string& problem) {
    id value = map.objectForKey("userInfo");
    if (!value) return nullptr;
    auto dictionary = as<NSDictionary>(value);
    if (!dictionary) problem = "\"userInfo\" must be a dictionary";
    return dictionary;
}

// The result is never null, so callers can iterate over it before looking at problem. An absent
// entry is simply an empty list, not an error.
std::shared_ptr<NSArray> arrayAt(const NSDictionary& map, const char* key, std::string& problem) {
    id value = map.objectForKey(key);
    if (!value) return NSArray::array();
    auto array = as<NSArray>(value);
    if (!array) problem = std::string("\"") + key + "\" must be an array";
    return array ? array : NSArray::array();
}

// Returns null when the element, its name or its type is unusable. Later mistakes, such as a
// non-boolean flag, set problem but still return the attribute, so the caller has to test problem
// and not the pointer.
std::shared_ptr<NSAttributeDescription> readAttribute(const id& element, std::string& problem) {
    auto map = as<NSDictionary>(element);
    if (!map) {
        problem = "an attribute must be a dictionary";
        return nullptr;
    }
    auto name = stringAt(*map, "name");
    if (!name) {
        problem = "an attribute has no name";
        return nullptr;
    }
    NSAttributeType type = NSUndefinedAttributeType;
    // The type may be given by name or by number. A number is cast to the enum only after
    // isModelAttributeType accepts it; anything else leaves the type undefined and is rejected
    // below.
    id typeValue = map->objectForKey("attributeType");
    if (auto text = as<NSString>(typeValue)) {
        type = NSAttributeDescription::attributeTypeNamed(text->text());
    } else if (auto number = as<NSNumber>(typeValue)) {
        if (NSAttributeDescription::isModelAttributeType(number->unsignedIntegerValue()))
            type = static_cast<NSAttributeType>(number->unsignedIntegerValue());
    }
    if (type == NSUndefinedAttributeType) {
        problem = "the attribute \"" + name->text() + "\" has no valid attributeType";
        return nullptr;
    }
    auto attribute = NSAttributeDescription::attributeWithName(name->text(), type);
    attribute->setOptional(flagAt(*map, "optional", true, problem));
    attribute->setIndexed(flagAt(*map, "indexed", false, problem));
    // The default is passed on as found; nothing here compares it with the attribute type.
    attribute->setDefaultValue(map->objectForKey("defaultValue"));
    if (id className = map->objectForKey("attributeValueClassName")) {
        auto text = as<NSString>(className);
        if (!text) problem = "\"attributeValueClassName\" must be a string";
        if (text) attribute->setAttributeValueClassName(text->text());
    }
    attribute->setUserInfo(userInfoAt(*map, problem));
    // Context is added from the inside out. A bad flag can end up as: entity "Person": attribute
    // "age": "optional" must be a boolean.
    if (!problem.empty()) problem = "attribute \"" + name->text() + "\": " + problem;
    return attribute;
}

// A relationship whose destination and inverse are known only by name so far. The entity is the
// one that owns the relationship and is used to word errors in the second pass.
struct PendingRelationship {
    std::shared_ptr<NSRelationshipDescription> relationship;
    std::shared_ptr<NSEntityDescription> entity;
    std::string destination;
    std::string inverse;
};

// Builds the relationship and puts the names it refers to in pending, since the destination entity
// may not have been read yet. The owning entity is left for the caller to fill in. As with
// attributes, a non-null result can come with a problem.
std::shared_ptr<NSRelationshipDescription> readRelationship(const id& element, PendingRelationship& pending,
                                                            std::string& problem) {
    auto map = as<NSDictionary>(element);
    if (!map) {
        problem = "a relationship must be a dictionary";
        return nullptr;
    }
    auto name = stringAt(*map, "name");
    auto destination = stringAt(*map, "destination");
    if (!name || !destination) {
        problem = name ? "the relationship \"" + name->text() + "\" has no destination" : "a relationship has no name";
        return nullptr;
    }
    auto relationship = std::make_shared<NSRelationshipDescription>();
    relationship->setName(name->text());
    relationship->setOptional(flagAt(*map, "optional", true, problem));
    relationship->setOrdered(flagAt(*map, "ordered", false, problem));
    const bool toMany = flagAt(*map, "toMany", false, problem);
    // An explicit maxCount overrides the value derived from toMany, and the final count alone
    // decides the kind. Thus maxCount 5 without toMany gives a to-many relationship, toMany alone
    // gives 0 (no limit), and neither gives 1. Only toMany together with maxCount 1 is refused as
    // a contradiction.
    unsigned long maxCount = toMany ? 0 : 1;
    if (auto number = as<NSNumber>(map->objectForKey("maxCount"))) maxCount = number->unsignedIntegerValue();
    if (toMany && maxCount == 1) problem = "a to-many relationship cannot have maxCount 1";
    relationship->setMaxCount(maxCount);
    if (auto number = as<NSNumber>(map->objectForKey("minCount")))
        relationship->setMinCount(number->unsignedIntegerValue());
    // Without this entry the relationship keeps the class default, NSNullifyDeleteRule. A value
    // that is not a string or not a known rule name is a problem.
    if (id ruleValue = map->objectForKey("deleteRule")) {
        NSDeleteRule rule = NSNullifyDeleteRule;
        auto text = as<NSString>(ruleValue);
        if (!text || !NSRelationshipDescription::deleteRuleNamed(text->text(), rule))
            problem = "unknown deleteRule " + ruleValue->descriptionText();
        relationship->setDeleteRule(rule);
    }
    relationship->setUserInfo(userInfoAt(*map, problem));
    pending.relationship = relationship;
    pending.destination = destination->text();
    // An empty inverse name stands for no inverse, and the second pass then skips the lookup.
    if (auto inverse = stringAt(*map, "inverse")) pending.inverse = inverse->text();
    if (!problem.empty()) problem = "relationship \"" + name->text() + "\": " + problem;
    return relationship;
}

}  // namespace

// Returns null with problem set on failure. The string must be empty on entry, because any text in
// it is taken as a failure, even if this call did not put it there.
std::shared_ptr<NSManagedObjectModel> CDModelFile::modelFromPropertyList(const id& plist, std::string& problem) {
    auto root = as<NSDictionary>(plist);
    if (!root) {
        problem = "a model must be a dictionary";
        return nullptr;
    }
    // A dictionary without "entities" is accepted and gives a model with no entities.
    auto entityList = arrayAt(*root, "entities", problem);
    if (!problem.empty()) return nullptr;
    std::vector<std::shared_ptr<NSEntityDescription>> entities;
    std::vector<PendingRelationship> pending;
    std::unordered_set<std::string> names;
    for (const auto& element : *entityList) {
        auto map = as<NSDictionary>(element);
        auto name = map ? stringAt(*map, "name") : nullptr;
        if (!name) {
            problem = "an entity must be a dictionary with a name";
            return nullptr;
        }
        // Names must be unique because the second pass finds destinations by name alone.
        if (!names.insert(name->text()).second) {
            problem = "two entities are named \"" + name->text() + "\"";
            return nullptr;
        }
        auto entity = std::make_shared<NSEntityDescription>();
        entity->setName(name->text());
        if (id className = map->objectForKey("managedObjectClassName")) {
            auto text = as<NSString>(className);
            if (!text) {
                problem = "entity \"" + name->text() + "\": \"managedObjectClassName\" must be a string";
                return nullptr;
            }
            entity->setManagedObjectClassName(text->text());
        }
        entity->setUserInfo(userInfoAt(*map, problem));
        std::vector<std::shared_ptr<NSPropertyDescription>> properties;
        const auto attributeList = arrayAt(*map, "attributes", problem);
        const auto relationshipList = arrayAt(*map, "relationships", problem);
        for (const auto& attributeElement : *attributeList) {
            auto attribute = readAttribute(attributeElement, problem);
            // Stops at the first faulty attribute, so its message is not overwritten by a later
            // one. The relationships are then skipped as well.
            if (!problem.empty()) break;
            properties.push_back(attribute);
        }
        if (problem.empty()) {
            for (const auto& relationshipElement : *relationshipList) {
                PendingRelationship link;
                auto relationship = readRelationship(relationshipElement, link, problem);
                if (!problem.empty()) break;
                // The owner has to be set before the link is moved into the pending list.
                link.entity = entity;
                pending.push_back(std::move(link));
                properties.push_back(relationship);
            }
        }
        // Problems from the user info, the two arrays and both loops meet here and get the
        // entity's name in front.
        if (!problem.empty()) {
            problem = "entity \"" + name->text() + "\": " + problem;
            return nullptr;
        }
        entity->setProperties(std::move(properties));
        entities.push_back(entity);
    }
    auto model = std::make_shared<NSManagedObjectModel>();
    // The entities must be in the model, with their properties set, before the loop below, which
    // looks up entities through the model and inverses through the destination. This lets an
    // entity refer to itself or to one listed later: "employees" in a first entity can name a
    // second entity as its destination.
    model->setEntities(entities);
    for (const auto& link : pending) {
        const std::string where =
            "entity \"" + link.entity->name() + "\", relationship \"" + link.relationship->name() + "\": ";
        auto destination = model->entityNamed(link.destination);
        if (!destination) {
            problem = where + "no entity named \"" + link.destination + "\"";
            return nullptr;
        }
        // This relies on the entity holding the same relationship object as the pending link, so
        // that setting the destination here completes the model.
        link.relationship->setDestinationEntity(destination);
        if (!link.inverse.empty()) {
            // The inverse is searched for among the destination's relationships, not those of the
            // owning entity. A name that is given but not found fails the whole read.
            auto inverse = destination->relationshipNamed(link.inverse);
            if (!inverse) {
                problem = where + "the entity " + destination->name() + " has no relationship \"" + link.inverse + "\"";
                return nullptr;
            }
            link.relationship->setInverseRelationship(inverse);
        }
    }
    return model;
}

// Builds the tree that modelFromPropertyList reads, using the same keys. Returns null with problem
// set when the result cannot be stored as a property list.
id CDModelFile::propertyListFromModel(const NSManagedObjectModel& model, std::string& problem) {
    auto entities = NSMutableArray::array();
    for (const auto& entity : model.entities()) {
        auto map = NSMutableDictionary::dictionary();
        map->setObjectForKey(NSString::stringWithText(entity->name()), "name");
        if (!entity->managedObjectClassName().empty())
            map->setObjectForKey(NSString::stringWithText(entity->managedObjectClassName()), "managedObjectClassName");
        if (entity->userInfo()->count()) map->setObjectForKey(entity->userInfo(), "userInfo");
        auto attributes = NSMutableArray::array();
        auto relationships = NSMutableArray::array();
        for (const auto& property : entity->properties()) {
            auto item = NSMutableDictionary::dictionary();
            item->setObjectForKey(NSString::stringWithText(property->name()), "name");
            // Only false is written, because a missing "optional" reads back as true. The flags
            // "indexed", "toMany" and "ordered" work the other way round: they default to false,
            // so only true is written.
            if (!property->isOptional()) item->setObjectForKey(NSNumber::numberWithBool(false), "optional");
            if (property->userInfo()->count()) item->setObjectForKey(property->userInfo(), "userInfo");
            if (auto attribute = as<NSAttributeDescription>(property)) {
                item->setObjectForKey(
                    NSString::stringWithText(NSAttributeDescription::nameOfAttributeType(attribute->attributeType())),
                    "attributeType");
                if (attribute->isIndexed()) item->setObjectForKey(NSNumber::numberWithBool(true), "indexed");
                if (attribute->defaultValue()) item->setObjectForKey(attribute->defaultValue(), "defaultValue");
                if (!attribute->attributeValueClassName().empty())
                    item->setObjectForKey(NSString::stringWithText(attribute->attributeValueClassName()),
                                          "attributeValueClassName");
                attributes->addObject(item);
            } else if (auto relationship = as<NSRelationshipDescription>(property)) {
                auto destination = relationship->destinationEntity();
                auto inverse = relationship->inverseRelationship();
                item->setObjectForKey(NSString::stringWithText(destination ? destination->name() : ""), "destination");
                if (inverse) item->setObjectForKey(NSString::stringWithText(inverse->name()), "inverse");
                // Derived from maxCount, which is not 1 for a to-many relationship. Writing it is
                // what lets an unlimited count be left out below.
                if (relationship->isToMany()) item->setObjectForKey(NSNumber::numberWithBool(true), "toMany");
                if (relationship->isOrdered()) item->setObjectForKey(NSNumber::numberWithBool(true), "ordered");
                // Written even when it is the default rule, unlike the flags and counts around it.
                item->setObjectForKey(
                    NSString::stringWithText(NSRelationshipDescription::nameOfDeleteRule(relationship->deleteRule())),
                    "deleteRule");
                if (relationship->minCount())
                    item->setObjectForKey(NSNumber::numberWithUnsignedLong(relationship->minCount()), "minCount");
                // Counts 0 and 1 follow from toMany when read: true gives 0 and absent gives 1. A
                // limit such as 5 needs both entries, since toMany alone would read back as no
                // limit.
                if (relationship->maxCount() > 1)
                    item->setObjectForKey(NSNumber::numberWithUnsignedLong(relationship->maxCount()), "maxCount");
                relationships->addObject(item);
            }
        }
        map->setObjectForKey(attributes, "attributes");
        map->setObjectForKey(relationships, "relationships");
        entities->addObject(map);
    }
    auto root = NSDictionary::dictionaryWithPairs({{NSStr("entities"), entities}});
    // Names, flags and counts are plain strings and numbers, but user info and default values can
    // hold other objects. One check of the whole tree covers them at any depth, at the price of a
    // message that does not say which entity holds the value.
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(root, NSPropertyListBinaryFormat_v1_0)) {
        problem = "the model holds a user info or default value that a property list cannot hold";
        return nullptr;
    }
    return root;
}

// Creating and updating objects from dictionaries (decoded JSON), driven by
// the model's user info:
//   "mappedKeyName" (attribute or relationship)  the data key (path) that feeds
//       it, its own name by default; "mappedKeyName.1" to ".9" are further keys
//       tried in turn when the data has no value under the main one
//   "primaryAttributeKey" (entity)  its key attribute; by default the entity's
//       name with the first letter lower-cased followed by "ID" (bookingID)
//   "primaryRelationshipKey" (relationship)  the destination's key attribute,
//       by default as above from the destination's name
//   "attributeValueClassName" ending in "Color"  the value is read as a colour
//   "dateFormat" (date attribute)  the format of date texts, by default
//       "yyyy-MM-dd'T'HH:mm:ss'Z'", read in the local time zone and then
//       shifted by the local daylight-saving offset of that date
// A null in the data leaves an attribute nil. Related data is resolved item
// by item: a dictionary becomes a new object of the destination imported from
// it (when updating, an existing object with its key value is updated
// instead); any other value is taken as the key value of an existing object.
//
// An entity class may take part through CDKImportHooks. The app maps its
// answers with its own mapper; this importer is the helpers' general tool.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"
#include "Foundation/NSObject.h"

class NSArray;
class NSAttributeDescription;
class NSDate;
class NSDictionary;
class NSEntityDescription;
class NSManagedObject;
class NSManagedObjectContext;
class NSRelationshipDescription;
class NSString;

extern const std::string kCoreDataKitImportAttributeKeyMapKey;       // "mappedKeyName"
extern const std::string kCoreDataKitImportRelationshipPrimaryKey;   // "primaryRelationshipKey"
extern const std::string kCoreDataKitImportEntityPrimaryKey;         // "primaryAttributeKey"
extern const std::string kCoreDataKitImportAttributeValueClassName;  // "attributeValueClassName"
extern const std::string kCoreDataKitImportDateFormatKey;            // "dateFormat"
extern const std::string kCoreDataKitImportDefaultDateFormat;        // "yyyy-MM-dd'T'HH:mm:ss'Z'"

// What an entity class may do around its import (every hook is optional).
class CDKImportHooks {
public:
    virtual ~CDKImportHooks() = default;
    virtual void willImport() {}
    virtual void didImport() {}
    // Asked for each related data item; false skips it.
    virtual bool shouldImport(const id& data) {
        (void)data;
        return true;
    }
    // Takes over the setting of one attribute or relationship (the import<Key>
    // hooks); true when it did.
    virtual bool importValueForKey(const id& value, const std::string& key) {
        (void)value;
        (void)key;
        return false;
    }
};

// Objects of an entity.
std::shared_ptr<NSManagedObject> CDKImportFromDictionary(const std::shared_ptr<NSEntityDescription>& entity,
                                                         const id& data,
                                                         const std::shared_ptr<NSManagedObjectContext>& context);
// The object with the data's key value updated, or a new one imported.
std::shared_ptr<NSManagedObject> CDKUpdateFromDictionary(const std::shared_ptr<NSEntityDescription>& entity,
                                                         const id& data,
                                                         const std::shared_ptr<NSManagedObjectContext>& context);
// Every dictionary imported in one synchronous save; the objects as objects of the context.
std::shared_ptr<NSArray> CDKImportFromArray(const std::shared_ptr<NSEntityDescription>& entity,
                                            const std::shared_ptr<NSArray>& list,
                                            const std::shared_ptr<NSManagedObjectContext>& context);

// Instance operations.
void CDK_importValuesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data);
void CDK_updateValuesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data);
void CDK_setAttributesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data);
using CDKRelatedObjectResolver = std::function<std::shared_ptr<NSManagedObject>(
    const std::shared_ptr<NSRelationshipDescription>& relationship, const id& item)>;
void CDK_setRelationshipsForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data,
                                               const CDKRelatedObjectResolver& resolve);
// The attribute's value at the key path of the data, converted (colour, date, null).
id CDK_valueForAttribute(const std::shared_ptr<NSAttributeDescription>& attribute, const id& data,
                         const std::string& keyPath);
// The import hook for the key, when the object has one; whether it took the value.
bool CDK_importValue(const std::shared_ptr<NSManagedObject>& object, const id& value, const std::string& key);
// The destination object whose key attribute holds the value, in the object's context.
std::shared_ptr<NSManagedObject> CDK_findObjectForRelationship(
    const std::shared_ptr<NSManagedObject>& object, const std::shared_ptr<NSRelationshipDescription>& relationship,
    const id& value);
void CDK_addObjectForRelationship(const std::shared_ptr<NSManagedObject>& object,
                                  const std::shared_ptr<NSManagedObject>& related,
                                  const std::shared_ptr<NSRelationshipDescription>& relationship);

// Descriptions.
std::shared_ptr<NSAttributeDescription> CDK_primaryKeyAttribute(const std::shared_ptr<NSEntityDescription>& entity);
std::shared_ptr<NSManagedObject> CDK_createInstanceFromDictionary(
    const std::shared_ptr<NSEntityDescription>& entity, const id& data,
    const std::shared_ptr<NSManagedObjectContext>& context);
std::shared_ptr<NSString> CDK_primaryKey(const std::shared_ptr<NSRelationshipDescription>& relationship);
std::shared_ptr<NSString> CDK_primaryKey(const std::shared_ptr<NSAttributeDescription>& attribute);  // always nil

// The data side: the first of the attribute's keys under which the data has a
// value (nil for a bare number), that value, and the same for relationships
// (a bare number is its own related value).
std::shared_ptr<NSString> CDK_lookupKeyForAttribute(const id& data,
                                                    const std::shared_ptr<NSAttributeDescription>& attribute);
id CDK_valueForAttributeInData(const id& data, const std::shared_ptr<NSAttributeDescription>& attribute);
std::shared_ptr<NSString> CDK_lookupKeyForRelationship(const id& data,
                                                       const std::shared_ptr<NSRelationshipDescription>& relationship);
id CDK_relatedValueForRelationship(const id& data, const std::shared_ptr<NSRelationshipDescription>& relationship);
std::shared_ptr<NSString> CDK_capitalizedFirstCharaterString(const std::shared_ptr<NSString>& string);

// Helper functions.
std::string attributeNameFromString(const std::string& name);
std::string primaryKeyNameFromString(const std::string& name);
// A new formatter in the local time zone and current locale.
std::shared_ptr<NSDate> dateFromString(const std::shared_ptr<NSString>& text, const std::string& format);
// The date plus the local daylight-saving offset at that date.
std::shared_ptr<NSDate> adjustDateForDST(const std::shared_ptr<NSDate>& date);
// "rgba(r,g,b,a)": red, green and blue divided by 255, alpha as it is; a
// missing or non-integer component counts 0, and a text without the "rgba"
// prefix gives all zeros.
std::array<double, 4> newColorComponentsFromString(const std::shared_ptr<NSString>& text);
// How the importer turns a colour text into the stored value. There is no
// colour class yet, so by default the value is the array of the four
// components (NSNumbers); a colour class replaces the reader.
using CDKColorReader = id (*)(const std::shared_ptr<NSString>& text);
extern CDKColorReader colorFromString;

CDK_SHORTHAND(importValuesForKeysWithDictionary)
CDK_SHORTHAND(updateValuesForKeysWithDictionary)
CDK_SHORTHAND(setAttributesForKeysWithDictionary)
CDK_SHORTHAND(setRelationshipsForKeysWithDictionary)
CDK_SHORTHAND(valueForAttribute)
CDK_SHORTHAND(importValue)
CDK_SHORTHAND(findObjectForRelationship)
CDK_SHORTHAND(addObjectForRelationship)
CDK_SHORTHAND(primaryKeyAttribute)
CDK_SHORTHAND(createInstanceFromDictionary)
CDK_SHORTHAND(primaryKey)
CDK_SHORTHAND(lookupKeyForAttribute)
CDK_SHORTHAND(valueForAttributeInData)
CDK_SHORTHAND(lookupKeyForRelationship)
CDK_SHORTHAND(relatedValueForRelationship)
CDK_SHORTHAND(capitalizedFirstCharaterString)

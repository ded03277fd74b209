/*
 * Fills managed objects from JSON dictionaries, guided by the entity's model description instead
 * of code for each class. managedObjectFromJSON takes or inserts the object, has setValues write
 * its attributes, hands the relationships to ORBMappingUtils and finally stamps the time.
 * setValues finds the attribute for a JSON key and uses the converter registered for it, if there
 * is one; otherwise setValueForPropery converts by attribute type. There, a number out of range or
 * a value of an unsupported kind is skipped, so the attribute keeps what it had.
 */
#include "DataObjects/NSManagedObject+json.h"

#include <cstdint>
#include <limits>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSRelationshipDescription.h"
#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/ORBConverterUtils.h"
#include "DataObjects/ORBMappingUtils.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// The number when it is an integer within [low, high].
std::shared_ptr<NSNumber> integerInRange(const id& value, long long low, long long high) {
    auto number = as<NSNumber>(value);
    if (!number) return nullptr;
    if (number->isFloatingPoint()) {
        double d = number->doubleValue();
        // The range test is negated so that NaN, which fails every comparison, is refused too. It
        // must come before the cast, which is undefined for a double that long long cannot hold.
        // With 16-bit limits 12.9 becomes 12, and 40000.0 gives nil because it is above 32767.
        if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high))) return nullptr;
        return NSNumber::numberWithLongLong(static_cast<long long>(d));
    }
    long long n = number->longLongValue();
    if (n < low || n > high) return nullptr;
    return number;
}

}  // namespace

std::shared_ptr<NSManagedObject> managedObjectFromJSON(const id& json,
                                                       const std::shared_ptr<NSManagedObject>& destinationObject,
                                                       const std::shared_ptr<NSEntityDescription>& entityDescription,
                                                       const std::shared_ptr<NSRelationshipDescription>& omitRelation,
                                                       const std::shared_ptr<NSManagedObjectContext>& context) {
    auto data = as<NSDictionary>(json);
    // Without a dictionary or an entity nothing is inserted or changed. The result is then nil if
    // no destination was passed, so callers must allow for that.
    if (!data || !entityDescription) return destinationObject;
    auto object = destinationObject;
    if (!object) object = NSEntityDescription::insertNewObjectForEntityForName(entityDescription->name(), context);
    setValues(data, object);
    for (const auto& relation : object->entity()->relationships()) {
        // The omitted relationship is matched by name and stays as it is, whatever the JSON holds
        // for it.
        if (omitRelation && relation->name() == omitRelation->name()) continue;
        if (relation->isToMany()) {
            ORBMappingUtils::handleOneToManyRelation(relation, object, data);
        } else {
            ORBMappingUtils::handleOneToOneRelation(relation, object, data);
        }
    }
    // Entities without this attribute are skipped, as setting an unknown key is an error. Coming
    // after setValues, the stamp replaces any value the JSON gave for it.
    if (entityDescription->attributeNamed("synchronizedCoreData")) {
        object->setValueForKey(NSDate::date(), "synchronizedCoreData");
    }
    return object;
}

std::shared_ptr<NSManagedObject> managedObjectFromJSON(const id& json,
                                                       const std::shared_ptr<NSManagedObject>& destinationObject,
                                                       const std::shared_ptr<NSEntityDescription>& entityDescription,
                                                       const std::shared_ptr<NSManagedObjectContext>& context) {
    return managedObjectFromJSON(json, destinationObject, entityDescription, nullptr, context);
}

void setValues(const std::shared_ptr<NSDictionary>& json, const std::shared_ptr<NSManagedObject>& target) {
    if (!json || !target) return;
    auto entity = target->entity();
    json->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        auto name = as<NSString>(key);
        if (!name) return;
        auto attribute = entity->attributeNamed(ORBConverterUtils::propertyForJsonName(name->text()));
        if (!attribute) return;  // unknown keys and relationships
        if (auto converter = ORBConverterUtils::converterForProperty(attribute)) {
            // The converter receives the raw value, null included, and its result is written as it
            // comes, so the null rule of setValueForPropery does not apply here.
            target->setValueForKey(converter(value), attribute->name());
        } else {
            setValueForPropery(value, attribute, target);
        }
    });
}

void setValueForPropery(const id& value, const std::shared_ptr<NSAttributeDescription>& attribute,
                        const std::shared_ptr<NSManagedObject>& target) {
    // Has to precede the switch, where the transformable case would store a JSON null as an
    // ordinary value.
    if (!value || value->valueKind() == NSValueKind::Null) {
        // A null clears a date (the converter gives nil for it) and leaves every other kind alone.
        if (attribute->attributeType() == NSDateAttributeType) target->setValueForKey(nullptr, attribute->name());
        return;
    }
    const std::string& key = attribute->name();
    switch (attribute->attributeType()) {
        case NSInteger32AttributeType:
            // Text is parsed here, so "12" is stored as the number 12. The 16-bit case below
            // accepts numbers only and ignores the same text.
            if (auto text = as<NSString>(value)) {
                target->setValueForKey(NSNumber::numberWithInt(text->intValue()), key);
            } else if (auto number = integerInRange(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max())) {
                target->setValueForKey(number, key);
            }
            return;
        case NSInteger16AttributeType:
            if (auto number =
                    integerInRange(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max())) {
                target->setValueForKey(number, key);
            }
            return;
        case NSBooleanAttributeType:
            // Any nonzero number is stored as true, so 5 does not survive as 5; text such as
            // "true" is ignored.
            if (auto number = as<NSNumber>(value))
                target->setValueForKey(NSNumber::numberWithBool(number->boolValue()), key);
            return;
        case NSStringAttributeType:
            if (auto number = as<NSNumber>(value)) {
                // A JSON number for a text attribute is stored as its digits, 74 as "74", so the
                // attribute holds a string either way.
                target->setValueForKey(number->stringValue(), key);
            } else if (as<NSString>(value)) {
                target->setValueForKey(value, key);
            }
            return;
        case NSDateAttributeType:
            // Written without a check, so a nil from the converter clears the date.
            target->setValueForKey(ORBDateTimeConverter::convertFromObject(value), key);
            return;
        case NSTransformableAttributeType:
            target->setValueForKey(value, key);
            return;
        case NSInteger64AttributeType:
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
        case NSFloatAttributeType:
            // Numbers are stored unchanged, without a range check; text is not parsed and leaves
            // the attribute alone.
            if (as<NSNumber>(value)) target->setValueForKey(value, key);
            return;
        case NSBinaryDataAttributeType:
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            return;
    }
}

/*
 * Holds an attribute's type, value class name and default value, and converts attribute types to
 * and from their display names. One table of model types drives the name lookups and the check of
 * type numbers, so a new type needs an entry there to be accepted. The key-value methods add only
 * checks and conversions and then go through the ordinary setters, so both ways in keep the same
 * rules. Each setter calls checkEditable before it stores anything.
 */
#include "CoreData/NSAttributeDescription.h"

#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

struct TypeName {
    NSAttributeType type;
    const char* name;
};

// The undefined and object ID types are left out on purpose: they are no model types, so
// isModelAttributeType denies them, and setAttributeType and nameOfAttributeType handle them on
// their own.
constexpr TypeName kTypeNames[] = {
    {NSInteger16AttributeType, "Integer 16"},
    {NSInteger32AttributeType, "Integer 32"},
    {NSInteger64AttributeType, "Integer 64"},
    {NSDecimalAttributeType, "Decimal"},
    {NSDoubleAttributeType, "Double"},
    {NSFloatAttributeType, "Float"},
    {NSStringAttributeType, "String"},
    {NSBooleanAttributeType, "Boolean"},
    {NSDateAttributeType, "Date"},
    {NSBinaryDataAttributeType, "Binary"},
    {NSTransformableAttributeType, "Transformable"},
};

}  // namespace

std::shared_ptr<NSAttributeDescription> NSAttributeDescription::attributeWithName(std::string name,
                                                                                  NSAttributeType type) {
    auto attribute = std::make_shared<NSAttributeDescription>();
    attribute->setName(std::move(name));
    attribute->setAttributeType(type);
    return attribute;
}

const char* NSAttributeDescription::nameOfAttributeType(NSAttributeType type) {
    for (const auto& entry : kTypeNames)
        if (entry.type == type) return entry.name;
    return type == NSObjectIDAttributeType ? "Object ID" : "Undefined";
}

// The match is exact, case and space included: "Integer 16" is found, "integer16" gives the
// undefined type. "Object ID" also gives undefined, as the table lacks it.
NSAttributeType NSAttributeDescription::attributeTypeNamed(const std::string& name) {
    for (const auto& entry : kTypeNames)
        if (name == entry.name) return entry.type;
    return NSUndefinedAttributeType;
}

// Takes a plain number, so a value from outside can be tested before it is relied on as an
// NSAttributeType.
bool NSAttributeDescription::isModelAttributeType(unsigned long number) {
    for (const auto& entry : kTypeNames)
        if (entry.type == number) return true;
    return false;
}

void NSAttributeDescription::setAttributeType(NSAttributeType type) {
    checkEditable("setAttributeType:");
    if (type != NSUndefinedAttributeType && type != NSObjectIDAttributeType && !isModelAttributeType(type))
        NSException::raise(NSInvalidArgumentException, "-[NSAttributeDescription setAttributeType:]: " +
                                                           std::to_string(type) + " is not an attribute type");
    type_ = type;
}

void NSAttributeDescription::setAttributeValueClassName(std::string name) {
    checkEditable("setAttributeValueClassName:");
    valueClassName_ = std::move(name);
}

void NSAttributeDescription::setDefaultValue(id value) {
    checkEditable("setDefaultValue:");
    // NSNull is stored as nil, so readers of the default have one form of "no default" to test
    // for.
    defaultValue_ = isNilOrNull(value) ? nullptr : std::move(value);
}

id NSAttributeDescription::valueForKey(const std::string& key) {
    if (key == "attributeType") return NSNumber::numberWithUnsignedLong(type_);
    // An unset class name is kept as an empty string but read through the key as nil;
    // setValueForKey turns nil back into the empty string.
    if (key == "attributeValueClassName")
        return valueClassName_.empty() ? nullptr : NSString::stringWithText(valueClassName_);
    if (key == "defaultValue") return defaultValue_;
    return NSPropertyDescription::valueForKey(key);
}

void NSAttributeDescription::setValueForKey(const id& value, const std::string& key) {
    if (key == "attributeType") {
        auto number = as<NSNumber>(value);
        if (!number) NSException::raise(NSInvalidArgumentException, "The value for \"attributeType\" must be a number");
        // The cast accepts whatever number came in; setAttributeType then raises for one that is
        // no attribute type, before type_ changes.
        setAttributeType(static_cast<NSAttributeType>(number->unsignedIntegerValue()));
    } else if (key == "attributeValueClassName") {
        if (isNilOrNull(value)) {
            setAttributeValueClassName({});
            return;
        }
        auto text = as<NSString>(value);
        if (!text)
            NSException::raise(NSInvalidArgumentException,
                               "The value for \"attributeValueClassName\" must be a string");
        setAttributeValueClassName(text->text());
    } else if (key == "defaultValue") {
        setDefaultValue(value);
    } else {
        NSPropertyDescription::setValueForKey(value, key);
    }
}

std::shared_ptr<NSString> NSAttributeDescription::description() const {
    return NSString::stringWithText("(<NSAttributeDescription: " + name() + ">, " + nameOfAttributeType(type_) +
                                    (isOptional() ? ", optional" : "") + (isIndexed() ? ", indexed" : "") + ")");
}

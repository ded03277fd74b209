// An attribute: a named value of one of the types below.
//
// | type           | value class       | SQLite column                                  |
// |----------------|-------------------|------------------------------------------------|
// | Integer 16/32/64 | NSNumber        | INTEGER                                        |
// | Decimal        | NSNumber          | REAL (no decimal number class: a double)       |
// | Double, Float  | NSNumber          | REAL (a Float keeps float precision)           |
// | String         | NSString          | TEXT                                           |
// | Boolean        | NSNumber          | INTEGER 0 or 1                                 |
// | Date           | NSDate            | REAL, seconds since 2001-01-01 GMT             |
// | Binary         | NSData            | BLOB                                           |
// | Transformable  | any archivable    | BLOB holding a keyed archive (NSKeyedArchiver) |
//
// Fields by key (setValueForKey), besides the ones of NSPropertyDescription:
// "attributeType" (an NSNumber with the type's number), "attributeValueClassName"
// (NSString) and "defaultValue".
#pragma once

#include "CoreData/NSPropertyDescription.h"

// The numbers are the platform's.
enum NSAttributeType : unsigned long {
    NSUndefinedAttributeType = 0,
    NSInteger16AttributeType = 100,
    NSInteger32AttributeType = 200,
    NSInteger64AttributeType = 300,
    NSDecimalAttributeType = 400,
    NSDoubleAttributeType = 500,
    NSFloatAttributeType = 600,
    NSStringAttributeType = 700,
    NSBooleanAttributeType = 800,
    NSDateAttributeType = 900,
    NSBinaryDataAttributeType = 1000,
    NSTransformableAttributeType = 1800,
    // Only for NSExpressionDescription: the fetched object's identifier.
    NSObjectIDAttributeType = 2000,
};

class NSAttributeDescription : public NSPropertyDescription {
public:
    NSAttributeDescription() = default;
    static std::shared_ptr<NSAttributeDescription> attributeWithName(std::string name, NSAttributeType type);

    NSAttributeType attributeType() const { return type_; }
    // Raises NSInvalidArgumentException for a number that names no attribute type.
    void setAttributeType(NSAttributeType type);
    // The class a transformable value is expected to have ("NSDictionary");
    // informative only.
    const std::string& attributeValueClassName() const { return valueClassName_; }
    void setAttributeValueClassName(std::string name);
    // The value a newly inserted object starts with (nil by default).
    id defaultValue() const { return defaultValue_; }
    void setDefaultValue(id value);

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    std::string className() const override { return "NSAttributeDescription"; }
    std::shared_ptr<NSString> description() const override;

    // The type's name in model resources ("Integer 32", "String", ...), and back
    // (NSUndefinedAttributeType for an unknown name).
    static const char* nameOfAttributeType(NSAttributeType type);
    static NSAttributeType attributeTypeNamed(const std::string& name);
    // Whether the number names an attribute type of a model (not NSObjectIDAttributeType).
    static bool isModelAttributeType(unsigned long number);

private:
    NSAttributeType type_ = NSUndefinedAttributeType;
    std::string valueClassName_;
    id defaultValue_;
};

// Name transforms between the object model and the apps API's JSON, and the
// converter lookup of an attribute.
#pragma once

#include <memory>
#include <string>

#include "DataObjects/Converters/ORBJSONConverter.h"
#include "Foundation/NSObject.h"

class NSAttributeDescription;
class NSDate;
class NSString;

class ORBConverterUtils : public NSObject {
public:
    // The property name of a JSON key: its first character lower-cased
    // ("PNR" gives "pNR"). An empty key stays empty.
    static std::string propertyForJsonName(const std::string& jsonName);
    // The JSON key of a property: its first character upper-cased.
    static std::string jsonNameForProperty(const std::string& propertyName);
    // The converter named by the attribute's user-info key "converter", or null.
    static ORBJSONConverter converterForProperty(const std::shared_ptr<NSAttributeDescription>& attribute);
    // "yyyy-MM-dd HH:mm:ss", then "yyyy-MM-dd HH:mm", in the device's locale and time zone; nil otherwise.
    static std::shared_ptr<NSDate> dateFromString(const std::shared_ptr<NSString>& text);

    std::string className() const override { return "ORBConverterUtils"; }
};

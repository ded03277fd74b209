/*
 * Translates between property names and JSON keys, finds an attribute's converter and parses date
 * texts, keeping no state between calls.
 */
#include "DataObjects/ORBConverterUtils.h"

#include <cctype>

#include "CoreData/NSAttributeDescription.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

std::string ORBConverterUtils::propertyForJsonName(const std::string& jsonName) {
    std::string name = jsonName;
    // The cast matters: std::tolower is undefined for a negative char, which a byte of a non-ASCII
    // UTF-8 character can be.
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

std::string ORBConverterUtils::jsonNameForProperty(const std::string& propertyName) {
    std::string name = propertyName;
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

ORBJSONConverter ORBConverterUtils::converterForProperty(const std::shared_ptr<NSAttributeDescription>& attribute) {
    if (!attribute) return nullptr;
    auto info = attribute->userInfo();
    // A "converter" entry that is not a text counts as none.
    auto name = info ? as<NSString>(info->objectForKey("converter")) : nullptr;
    return name ? ORBJSONConverterNamed(name->text()) : nullptr;
}

std::shared_ptr<NSDate> ORBConverterUtils::dateFromString(const std::shared_ptr<NSString>& text) {
    if (!text) return nullptr;
    NSDateFormatter formatter;
    formatter.setLocale(NSLocale::currentLocale());
    formatter.setTimeZone(NSTimeZone::localTimeZone());
    // The pattern with seconds goes first; "2014-05-06 07:08" fails it and is read by the second
    // one.
    for (const char* pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        formatter.setDateFormat(pattern);
        if (auto date = formatter.dateFromString(text)) return date;
    }
    return nullptr;
}

/*
 * Holds what all model properties share and exposes it through setters and key-value coding. Each
 * setter first calls checkEditable, which raises once the property is sealed, and the key-value
 * path ends in the same setters so it cannot get round that check. Keys unknown here go on to
 * NSObject.
 */
#include "CoreData/NSPropertyDescription.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

NSPropertyDescription::~NSPropertyDescription() = default;

// Takes the selector text for the message and must come first in a setter, so that a refused call
// changes nothing.
void NSPropertyDescription::checkEditable(const char* method) const {
    if (sealed_)
        NSException::raise(NSInternalInconsistencyException,
                           std::string("-[") + className() + " " + method + "]: Can't modify an immutable model.");
}

void NSPropertyDescription::setName(std::string name) {
    checkEditable("setName:");
    name_ = std::move(name);
}

void NSPropertyDescription::setOptional(bool optional) {
    checkEditable("setOptional:");
    optional_ = optional;
}

void NSPropertyDescription::setIndexed(bool indexed) {
    checkEditable("setIndexed:");
    indexed_ = indexed;
}

std::shared_ptr<NSDictionary> NSPropertyDescription::userInfo() const {
    // An unset dictionary reads as an empty one, so callers need no null check.
    return userInfo_ ? userInfo_ : NSDictionary::dictionary();
}

void NSPropertyDescription::setUserInfo(std::shared_ptr<NSDictionary> userInfo) {
    checkEditable("setUserInfo:");
    // A copy is kept so that a mutable dictionary changed later by the caller does not alter the
    // model.
    userInfo_ = userInfo ? userInfo->copy() : nullptr;
}

namespace {

// A boolean given by key: a number, or nil/NSNull for false.
bool boolArgument(const id& value, const std::string& key) {
    if (isNilOrNull(value)) return false;
    if (auto number = as<NSNumber>(value)) return number->boolValue();
    NSException::raise(NSInvalidArgumentException,
                       "The value for \"" + key + "\" must be a number: " + value->descriptionText());
}

}  // namespace

// Returns false for a key it does not know and leaves value untouched, which lets valueForKey tell
// an unknown key from a nil value.
bool NSPropertyDescription::readKey(const std::string& key, id& value) const {
    if (key == "name") {
        value = NSString::stringWithText(name_);
    } else if (key == "optional") {
        value = NSNumber::numberWithBool(optional_);
    } else if (key == "indexed") {
        value = NSNumber::numberWithBool(indexed_);
    } else if (key == "userInfo") {
        value = userInfo();
    } else {
        return false;
    }
    return true;
}

// The counterpart of readKey. False means an unknown key, while a known key with a value of the
// wrong type raises.
bool NSPropertyDescription::writeKey(const id& value, const std::string& key) {
    if (key == "name") {
        auto text = as<NSString>(value);
        // Nil fails this test too, so a name cannot be cleared by key.
        if (!text) NSException::raise(NSInvalidArgumentException, "The value for \"name\" must be a string");
        setName(text->text());
    } else if (key == "optional") {
        setOptional(boolArgument(value, key));
    } else if (key == "indexed") {
        setIndexed(boolArgument(value, key));
    } else if (key == "userInfo") {
        // The type is tested first because a failed cast gives null, which would silently clear
        // the dictionary.
        if (!isNilOrNull(value) && !isKind<NSDictionary>(value))
            NSException::raise(NSInvalidArgumentException, "The value for \"userInfo\" must be a dictionary");
        setUserInfo(isNilOrNull(value) ? nullptr : as<NSDictionary>(value));
    } else {
        return false;
    }
    return true;
}

id NSPropertyDescription::valueForKey(const std::string& key) {
    id value;
    if (readKey(key, value)) return value;
    return NSObject::valueForKey(key);
}

void NSPropertyDescription::setValueForKey(const id& value, const std::string& key) {
    if (!writeKey(value, key)) NSObject::setValueForKey(value, key);
}

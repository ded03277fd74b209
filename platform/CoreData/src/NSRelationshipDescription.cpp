/*
 * Describes one relationship of an entity: its destination, inverse, count limits, order and
 * delete rule. The setters check that the model is still editable before storing, and key-value
 * writes convert the value and then use those setters. Keys not handled here pass to
 * NSPropertyDescription and from there to NSObject. Delete rules are translated to and from text
 * by one table.
 */
#include "CoreData/NSRelationshipDescription.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

struct RuleName {
    NSDeleteRule rule;
    const char* name;
};

// Searched by value in one direction and by text in the other, so the order of the rows does not
// matter, but a new rule needs a row to be found by name.
constexpr RuleName kRuleNames[] = {
    {NSNoActionDeleteRule, "No Action"},
    {NSNullifyDeleteRule, "Nullify"},
    {NSCascadeDeleteRule, "Cascade"},
    {NSDenyDeleteRule, "Deny"},
};

// Unlike the boolean helper for general properties, this one raises on nil, so counts, the delete
// rule and "ordered" need a real number.
unsigned long numberArgument(const id& value, const std::string& key) {
    auto number = as<NSNumber>(value);
    if (!number) NSException::raise(NSInvalidArgumentException, "The value for \"" + key + "\" must be a number");
    return number->unsignedIntegerValue();
}

}  // namespace

const char* NSRelationshipDescription::nameOfDeleteRule(NSDeleteRule rule) {
    for (const auto& entry : kRuleNames)
        if (entry.rule == rule) return entry.name;
    // A rule without a row in the table is reported as Nullify rather than as null, so the result
    // can be used as text directly.
    return "Nullify";
}

// The match is exact and case-sensitive: "Cascade" is found, "cascade" returns false. On failure
// rule keeps its former value.
bool NSRelationshipDescription::deleteRuleNamed(const std::string& name, NSDeleteRule& rule) {
    for (const auto& entry : kRuleNames) {
        if (name == entry.name) {
            rule = entry.rule;
            return true;
        }
    }
    return false;
}

void NSRelationshipDescription::setDestinationEntity(const std::shared_ptr<NSEntityDescription>& entity) {
    checkEditable("setDestinationEntity:");
    destination_ = entity;
}

// Sets this side alone; the other relationship must be given its own inverse by a separate call.
void NSRelationshipDescription::setInverseRelationship(const std::shared_ptr<NSRelationshipDescription>& inverse) {
    checkEditable("setInverseRelationship:");
    inverse_ = inverse;
}

// Not compared with the maximum here, so the two limits can be set in either order.
void NSRelationshipDescription::setMinCount(unsigned long count) {
    checkEditable("setMinCount:");
    minCount_ = count;
}

void NSRelationshipDescription::setMaxCount(unsigned long count) {
    checkEditable("setMaxCount:");
    maxCount_ = count;
}

void NSRelationshipDescription::setOrdered(bool ordered) {
    checkEditable("setOrdered:");
    ordered_ = ordered;
}

void NSRelationshipDescription::setDeleteRule(NSDeleteRule rule) {
    checkEditable("setDeleteRule:");
    // Relies on NSDenyDeleteRule being the highest rule; a rule added above it would be refused
    // until this bound is raised.
    if (rule > NSDenyDeleteRule)
        NSException::raise(NSInvalidArgumentException, "-[NSRelationshipDescription setDeleteRule:]: " +
                                                           std::to_string(rule) + " is not a delete rule");
    deleteRule_ = rule;
}

id NSRelationshipDescription::valueForKey(const std::string& key) {
    if (key == "destinationEntity") return destinationEntity();
    if (key == "inverseRelationship") return inverseRelationship();
    if (key == "minCount") return NSNumber::numberWithUnsignedLong(minCount_);
    if (key == "maxCount") return NSNumber::numberWithUnsignedLong(maxCount_);
    if (key == "deleteRule") return NSNumber::numberWithUnsignedLong(deleteRule_);
    if (key == "ordered") return NSNumber::numberWithBool(ordered_);
    // Computed by isToMany() rather than set by key: setValueForKey has no branch for "toMany" and
    // passes it to the base class.
    if (key == "toMany") return NSNumber::numberWithBool(isToMany());
    return NSPropertyDescription::valueForKey(key);
}

void NSRelationshipDescription::setValueForKey(const id& value, const std::string& key) {
    if (key == "destinationEntity") {
        // Nil and NSNull clear the destination. Other types are refused here, since the cast below
        // would turn them into null and clear it unnoticed.
        if (!isNilOrNull(value) && !isKind<NSEntityDescription>(value))
            NSException::raise(NSInvalidArgumentException, "The value for \"destinationEntity\" must be an entity");
        setDestinationEntity(isNilOrNull(value) ? nullptr : as<NSEntityDescription>(value));
    } else if (key == "inverseRelationship") {
        if (!isNilOrNull(value) && !isKind<NSRelationshipDescription>(value))
            NSException::raise(NSInvalidArgumentException,
                               "The value for \"inverseRelationship\" must be a relationship");
        setInverseRelationship(isNilOrNull(value) ? nullptr : as<NSRelationshipDescription>(value));
    } else if (key == "minCount") {
        setMinCount(numberArgument(value, key));
    } else if (key == "maxCount") {
        setMaxCount(numberArgument(value, key));
    } else if (key == "deleteRule") {
        // The cast accepts any number; the range check in setDeleteRule then rejects values that
        // are not rules.
        setDeleteRule(static_cast<NSDeleteRule>(numberArgument(value, key)));
    } else if (key == "ordered") {
        setOrdered(numberArgument(value, key) != 0);
    } else {
        NSPropertyDescription::setValueForKey(value, key);
    }
}

// Prints just the names of the destination and inverse. Two inverse relationships refer to each
// other, so printing their full descriptions would recurse without end.
std::shared_ptr<NSString> NSRelationshipDescription::description() const {
    auto destination = destinationEntity();
    auto inverse = inverseRelationship();
    return NSString::stringWithText("(<NSRelationshipDescription: " + name() + ">, destination " +
                                    (destination ? destination->name() : "(none)") + ", inverse " +
                                    (inverse ? inverse->name() : "(none)") + (isToMany() ? ", to-many" : ", to-one") +
                                    (ordered_ ? ", ordered" : "") + ", " + nameOfDeleteRule(deleteRule_) + ")");
}

// A relationship: a reference to one object (to-one, maxCount 1, the
// default) or to a set of objects (to-many, any other maxCount; 0 means no
// limit) of the destination entity, optionally ordered, with an inverse on
// the destination that the context keeps in step on both sides.
//
// Fields by key, besides the ones of NSPropertyDescription: "destinationEntity",
// "inverseRelationship", "minCount", "maxCount", "deleteRule" and "ordered".
#pragma once

#include "CoreData/NSPropertyDescription.h"

// What deleting the source object does to the destination objects; the
// numbers are the platform's.
enum NSDeleteRule : unsigned long {
    // Nothing: the destinations keep their reference to the deleted object.
    NSNoActionDeleteRule = 0,
    // The destinations' inverse reference to the deleted object is removed.
    NSNullifyDeleteRule = 1,
    // The destinations are deleted too.
    NSCascadeDeleteRule = 2,
    // The save fails (NSValidationRelationshipDeniedDeleteError) while the
    // relationship holds any object that is not deleted as well.
    NSDenyDeleteRule = 3,
};

class NSRelationshipDescription : public NSPropertyDescription {
public:
    NSRelationshipDescription() = default;

    std::shared_ptr<NSEntityDescription> destinationEntity() const { return destination_.lock(); }
    void setDestinationEntity(const std::shared_ptr<NSEntityDescription>& entity);
    std::shared_ptr<NSRelationshipDescription> inverseRelationship() const { return inverse_.lock(); }
    void setInverseRelationship(const std::shared_ptr<NSRelationshipDescription>& inverse);

    bool isToMany() const { return maxCount_ != 1; }
    unsigned long minCount() const { return minCount_; }
    void setMinCount(unsigned long count);
    unsigned long maxCount() const { return maxCount_; }
    void setMaxCount(unsigned long count);
    // Ordered to-many relationships keep their members' order in the store
    // and read as NSOrderedSet; unordered ones read as NSSet.
    bool isOrdered() const { return ordered_; }
    void setOrdered(bool ordered);
    NSDeleteRule deleteRule() const { return deleteRule_; }
    void setDeleteRule(NSDeleteRule rule);

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    std::string className() const override { return "NSRelationshipDescription"; }
    std::shared_ptr<NSString> description() const override;

    // The rule's name in model resources ("Nullify", "Cascade", "Deny",
    // "No Action") and back (false for an unknown name).
    static const char* nameOfDeleteRule(NSDeleteRule rule);
    static bool deleteRuleNamed(const std::string& name, NSDeleteRule& rule);

private:
    friend struct CDAccess;
    std::weak_ptr<NSEntityDescription> destination_;
    std::weak_ptr<NSRelationshipDescription> inverse_;
    unsigned long minCount_ = 0;
    unsigned long maxCount_ = 1;
    bool ordered_ = false;
    NSDeleteRule deleteRule_ = NSNullifyDeleteRule;
};

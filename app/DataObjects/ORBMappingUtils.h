// The relationships of the JSON mapper (NSManagedObject+json.h).
//
// To-one: the JSON key of the relationship absent changes nothing; a
// dictionary is mapped onto the related object (made when there is none);
// any other value (null, text, array) deletes the related object.
//
// To-many, kept in JSON-array order: absent changes nothing; a value that is
// not an array counts as an empty array. Surplus members are deleted, missing
// ones inserted; then the members sorted by their `order` are mapped from the
// array's elements in turn and each gets its position as `order`. A member
// keeps what its new element does not name.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSDictionary;
class NSManagedObject;
class NSRelationshipDescription;

class ORBMappingUtils : public NSObject {
public:
    static void handleOneToOneRelation(const std::shared_ptr<NSRelationshipDescription>& relation,
                                       const std::shared_ptr<NSManagedObject>& localObject,
                                       const std::shared_ptr<NSDictionary>& data);
    static void handleOneToManyRelation(const std::shared_ptr<NSRelationshipDescription>& relation,
                                        const std::shared_ptr<NSManagedObject>& localObject,
                                        const std::shared_ptr<NSDictionary>& data);

    std::string className() const override { return "ORBMappingUtils"; }
};

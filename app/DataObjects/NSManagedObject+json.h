// The mapping of the apps API's JSON answers onto entity trees, driven by the
// object model: a JSON key is a property name with its first character
// upper-cased; attributes are written by their type (below), relationships
// walked by ORBMappingUtils, and every mapped object whose entity has
// `synchronizedCoreData` is stamped with the time of the mapping. Unknown keys
// are ignored. Nothing is saved here: the caller's save keeps the changes.
//
// Attribute rules (the converter named in an attribute's user info, if any,
// decides alone, nil included):
//   Integer 32   text: its leading integer (0 when none); a number in range: as it is
//   Integer 16   a number in range: as it is
//   Boolean      a number: its truth
//   String       a number: its text; text: as it is
//   Date         the server date-time text read in GMT (nil when it does not parse: cleared)
//   Transformable  any value but null: as it is
// Anything else (null, and values of a kind the attribute cannot hold) leaves
// the attribute as it was, so a malformed answer never makes the save fail.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSAttributeDescription;
class NSDictionary;
class NSEntityDescription;
class NSManagedObject;
class NSManagedObjectContext;
class NSRelationshipDescription;

// The JSON mapped onto the destination (a new object of the entity inserted
// into the context when it is nil), leaving the omitted relationship alone.
// A JSON value that is not a dictionary gives the destination back unchanged.
std::shared_ptr<NSManagedObject> managedObjectFromJSON(const id& json,
                                                       const std::shared_ptr<NSManagedObject>& destinationObject,
                                                       const std::shared_ptr<NSEntityDescription>& entityDescription,
                                                       const std::shared_ptr<NSRelationshipDescription>& omitRelation,
                                                       const std::shared_ptr<NSManagedObjectContext>& context);
std::shared_ptr<NSManagedObject> managedObjectFromJSON(const id& json,
                                                       const std::shared_ptr<NSManagedObject>& destinationObject,
                                                       const std::shared_ptr<NSEntityDescription>& entityDescription,
                                                       const std::shared_ptr<NSManagedObjectContext>& context);
// Writes the attributes named by the JSON into the target.
void setValues(const std::shared_ptr<NSDictionary>& json, const std::shared_ptr<NSManagedObject>& target);
// Writes one attribute by the rules above.
void setValueForPropery(const id& value, const std::shared_ptr<NSAttributeDescription>& attribute,
                        const std::shared_ptr<NSManagedObject>& target);

// Model resources: a model as an XML property list (the ".wmmodel" files of
// a bundle), and the same tree kept in a store's metadata.
//
//   {entities: [{name, managedObjectClassName?, userInfo?,
//                attributes: [{name, attributeType ("Integer 32", ... or the
//                              type's number), optional?, indexed?, defaultValue?,
//                              attributeValueClassName?, userInfo?}],
//                relationships: [{name, destination, inverse?, toMany?, ordered?,
//                                 deleteRule? ("Nullify", "Cascade", "Deny",
//                                 "No Action"), optional?, minCount?, maxCount?,
//                                 userInfo?}]}]}
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSManagedObjectModel;

namespace CDModelFile {

// The model the tree describes, or nil with the reason in problem.
std::shared_ptr<NSManagedObjectModel> modelFromPropertyList(const id& plist, std::string& problem);
// The tree of a model, or nil with the reason (a user info or default value
// that a property list cannot hold).
id propertyListFromModel(const NSManagedObjectModel& model, std::string& problem);

}  // namespace CDModelFile

// Models of the helpers (free functions; each also answers to its name
// without the CDK_ prefix).
#pragma once

#include <memory>
#include <string>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"

class NSManagedObjectModel;

// The default model; with none set and the auto-create flag on, the model
// merged from the main bundle becomes the default first.
std::shared_ptr<NSManagedObjectModel> CDK_defaultManagedObjectModel();
void CDK_setDefaultManagedObjectModel(const std::shared_ptr<NSManagedObjectModel>& model);
// Every model of the main bundle merged into one.
std::shared_ptr<NSManagedObjectModel> CDK_mergedObjectModelFromMainBundle();
std::shared_ptr<NSManagedObjectModel> CDK_newManagedObjectModel();
// The model file of that name (with its extension) in the main bundle, or nil.
std::shared_ptr<NSManagedObjectModel> CDK_newManagedObjectModelNamed(const std::string& fileName);
std::shared_ptr<NSManagedObjectModel> CDK_managedObjectModelNamed(const std::string& fileName);
// The same, looked up in a sub-folder of the main bundle.
std::shared_ptr<NSManagedObjectModel> CDK_newModelNamed(const std::string& fileName, const std::string& bundleFolder);

CDK_SHORTHAND(defaultManagedObjectModel)
CDK_SHORTHAND(setDefaultManagedObjectModel)
CDK_SHORTHAND(mergedObjectModelFromMainBundle)
CDK_SHORTHAND(newManagedObjectModel)
CDK_SHORTHAND(newManagedObjectModelNamed)
CDK_SHORTHAND(managedObjectModelNamed)
CDK_SHORTHAND(newModelNamed)

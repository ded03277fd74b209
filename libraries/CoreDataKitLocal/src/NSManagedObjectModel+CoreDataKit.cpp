/*
 * Supplies the managed object model, either merged from the main bundle or loaded from a named
 * file, and keeps a shared default that is made on first request when automatic creation is on.
 */
#include "CoreDataKitLocal/NSManagedObjectModel+CoreDataKit.h"

#include "CDKState.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<NSManagedObjectModel> CDK_defaultManagedObjectModel() {
    auto& state = cdkState();
    {
        std::lock_guard lock(state.mutex);
        if (state.model || !state.autoCreateModel) return state.model;
    }
    // The merge runs without the mutex. If two threads get here together, the first to store its
    // model wins and the other's is dropped, so both return the same object. A null result is not
    // remembered, and the next call merges again.
    auto model = CDK_mergedObjectModelFromMainBundle();
    std::lock_guard lock(state.mutex);
    if (!state.model) state.model = model;
    return state.model;
}

void CDK_setDefaultManagedObjectModel(const std::shared_ptr<NSManagedObjectModel>& model) {
    std::lock_guard lock(cdkState().mutex);
    cdkState().model = model;
}

std::shared_ptr<NSManagedObjectModel> CDK_mergedObjectModelFromMainBundle() {
    return NSManagedObjectModel::mergedModelFromBundles(nullptr);
}

std::shared_ptr<NSManagedObjectModel> CDK_newManagedObjectModel() { return CDK_mergedObjectModelFromMainBundle(); }

// "Trip.momd" is looked up as resource "Trip" with extension "momd". A missing file gives null
// silently, while a file that fails to load is also reported.
std::shared_ptr<NSManagedObjectModel> CDK_newModelNamed(const std::string& fileName, const std::string& bundleFolder) {
    auto name = NSStr(fileName);
    auto url = NSBundle::mainBundle()->URLForResource(name->stringByDeletingPathExtension()->text(),
                                                      name->pathExtension()->text(), bundleFolder);
    if (!url) return nullptr;
    std::shared_ptr<NSError> error;
    auto model = NSManagedObjectModel::initWithContentsOfURL(url, &error);
    if (!model) CoreDataKitHelpers::handleErrors(error);
    return model;
}

std::shared_ptr<NSManagedObjectModel> CDK_newManagedObjectModelNamed(const std::string& fileName) {
    return CDK_newModelNamed(fileName, "");
}

std::shared_ptr<NSManagedObjectModel> CDK_managedObjectModelNamed(const std::string& fileName) {
    return CDK_newManagedObjectModelNamed(fileName);
}

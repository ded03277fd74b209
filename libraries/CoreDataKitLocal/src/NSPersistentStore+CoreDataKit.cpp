/*
 * Keeps the shared default store under the state mutex and works out where store files belong. A
 * store name is resolved against the documents folder and the app's own storage folder, and only a
 * URL comes out: no file or folder is created here.
 */
#include "CoreDataKitLocal/NSPersistentStore+CoreDataKit.h"

#include "CDKState.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

std::shared_ptr<NSPersistentStore> CDK_defaultPersistentStore() {
    std::lock_guard lock(cdkState().mutex);
    return cdkState().store;
}

void CDK_setDefaultPersistentStore(const std::shared_ptr<NSPersistentStore>& store) {
    std::lock_guard lock(cdkState().mutex);
    cdkState().store = store;
}

std::shared_ptr<NSString> CDK_directory(NSSearchPathDirectory directory) {
    auto paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
    if (!paths || paths->count() == 0) return nullptr;
    return as<NSString>(paths->lastObject());
}

std::shared_ptr<NSString> CDK_applicationDocumentsDirectory() { return CDK_directory(NSDocumentDirectory); }

// Without a bundle name the plain support folder is returned; without a support folder the result
// is null.
std::shared_ptr<NSString> CDK_applicationStorageDirectory() {
    auto support = CDK_directory(NSApplicationSupportDirectory);
    auto name = as<NSString>(NSBundle::mainBundle()->infoDictionary()->objectForKey(NSStr("CFBundleName")));
    if (!support || !name) return support;
    return support->stringByAppendingPathComponent(name->text());
}

// Order decides: if "A.sqlite" exists in both folders, the one in documents is used.
std::shared_ptr<NSURL> CDK_urlForStoreName(const std::string& name) {
    std::vector<std::shared_ptr<NSString>> candidates;
    if (auto documents = CDK_applicationDocumentsDirectory()) {
        candidates.push_back(documents->stringByAppendingPathComponent(name));
    }
    if (auto storage = CDK_applicationStorageDirectory()) {
        candidates.push_back(storage->stringByAppendingPathComponent(name));
    }
    if (candidates.empty()) return nullptr;
    for (const auto& path : candidates) {
        if (NSFileManager::defaultManager()->fileExistsAtPath(path->text()))
            return NSURL::fileURLWithPath(path->text());
    }
    // No file exists yet, so the last candidate is where a new one goes: the storage folder, or
    // documents when no storage folder was found.
    return NSURL::fileURLWithPath(candidates.back()->text());
}

std::shared_ptr<NSURL> CDK_cloudURLForUbiqutiousContainer(const std::string&) { return nullptr; }

std::shared_ptr<NSURL> CDK_defaultLocalStoreUrl() { return CDK_urlForStoreName(kCoreDataKitDefaultStoreFileName); }

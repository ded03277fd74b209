// Coordinators of the helpers (free functions; each also answers to its name
// without the CDK_ prefix). Failures go to CoreDataKitHelpers::handleErrors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"
#include "Foundation/NSObject.h"

class NSDictionary;
class NSPersistentStore;
class NSPersistentStoreCoordinator;
class NSString;
class NSURL;

// The default coordinator; with none set and the auto-create flag on,
// CDK_newPersistentStoreCoordinator() becomes the default first.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_defaultStoreCoordinator();
// Keeps it; when it has a store and no default store is set, its first store
// becomes the default store.
void CDK_setDefaultStoreCoordinator(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);
// A coordinator with the SQLite store of CoreDataKitHelpers::defaultStoreName(), without options.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_newPersistentStoreCoordinator();
// A coordinator on the default model with an auto-migrating store of that
// name; when none could be added, one more attempt runs 0.5 s later on the
// calling thread's run loop. Returned at once, with or without a store. When
// that attempt fails too, the store's files are moved aside in their folder
// ("<file>.damaged-<YYYYMMDDTHHMMSS>" in UTC, with "-wal", "-shm" and
// "-journal"; the three newest sets are kept) and a new, empty store is added
// in their place; where they cannot be moved or no store can be made there,
// a store in memory. One log line ("CoreDataKit ::: ...") says which and why.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithAutoMigratingSqliteStoreNamed(const std::string& name);
// A coordinator on the default model with the store added (whatever the outcome).
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithSqliteStoreNamed(
    const std::string& name, const std::shared_ptr<NSDictionary>& options = nullptr);
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithInMemoryStore();
// A coordinator on the default model with an SQLite store at the store's URL.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithPersitentStore(
    const std::shared_ptr<NSPersistentStore>& store);
// A coordinator on the default model; the store is added on a global queue
// (CDK_addiCloudContainerID). Returned at once.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithiCloudContainerID(
    const std::string& containerID, const std::shared_ptr<NSString>& contentNameKey, const std::string& localStoreName,
    const std::shared_ptr<NSString>& cloudStorePathComponent, std::function<void()> completion = nullptr);
// NSMigratePersistentStoresAutomaticallyOption and NSInferMappingModelAutomaticallyOption, both YES.
std::shared_ptr<NSDictionary> CDK_autoMigrationOptions();

// An SQLite store at the URL, or at CDK_urlForStoreName of the name (an
// NSString), after its folder is made. The store, or nil.
std::shared_ptr<NSPersistentStore> CDK_addSqliteStoreNamed(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const id& nameOrURL,
    const std::shared_ptr<NSDictionary>& options);
std::shared_ptr<NSPersistentStore> CDK_addAutoMigratingSqliteStoreNamed(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const id& nameOrURL);
std::shared_ptr<NSPersistentStore> CDK_addInMemoryStore(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);
// Makes the folder that is to hold the file (with its parents).
void CDK_createPathToStoreFileIfNeccessary(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator,
                                           const std::shared_ptr<NSURL>& url);
// On a global queue, with the coordinator locked: the local store with the
// migration options (no cloud store exists here). Then on the main queue: the
// first store becomes the default store when none is set, the completion runs
// and kCoreDataKitPSCDidCompleteiCloudSetupNotification is posted.
void CDK_addiCloudContainerID(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator,
                              const std::string& containerID, const std::shared_ptr<NSString>& contentNameKey,
                              const std::string& localStoreName,
                              const std::shared_ptr<NSString>& cloudStorePathComponent,
                              std::function<void()> completion = nullptr);

CDK_SHORTHAND(defaultStoreCoordinator)
CDK_SHORTHAND(setDefaultStoreCoordinator)
CDK_SHORTHAND(newPersistentStoreCoordinator)
CDK_SHORTHAND(coordinatorWithAutoMigratingSqliteStoreNamed)
CDK_SHORTHAND(coordinatorWithSqliteStoreNamed)
CDK_SHORTHAND(coordinatorWithInMemoryStore)
CDK_SHORTHAND(coordinatorWithPersitentStore)
CDK_SHORTHAND(coordinatorWithiCloudContainerID)
CDK_SHORTHAND(autoMigrationOptions)
CDK_SHORTHAND(addSqliteStoreNamed)
CDK_SHORTHAND(addAutoMigratingSqliteStoreNamed)
CDK_SHORTHAND(addInMemoryStore)
CDK_SHORTHAND(createPathToStoreFileIfNeccessary)
CDK_SHORTHAND(addiCloudContainerID)

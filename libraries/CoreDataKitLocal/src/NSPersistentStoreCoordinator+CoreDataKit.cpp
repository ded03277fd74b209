/*
 * Builds store coordinators on the default model and attaches stores to them, in SQLite files or
 * in memory. The SQLite adds share one helper that makes the folder first and hands back the
 * error. The default coordinator is made on first request, and its first store becomes the default
 * store if none is set. The auto-migrating path can recover: it retries once, then moves the files
 * aside for a new store, and falls back to memory. A coordinator may therefore be returned before
 * it has a store, or without one.
 */
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"

#include "CDKDamagedStore.h"
#include "CDKState.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectModel+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStore+CoreDataKit.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"

namespace {
std::shared_ptr<NSPersistentStoreCoordinator> newCoordinator() {
    return NSPersistentStoreCoordinator::initWithManagedObjectModel(CDK_defaultManagedObjectModel());
}

bool hasStore(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    auto stores = coordinator->persistentStores();
    return stores && stores->count() > 0;
}

// A URL is taken as it is and a string is resolved as a store name; null or another type gives
// null.
std::shared_ptr<NSURL> storeURL(const id& nameOrURL) {
    if (auto url = as<NSURL>(nameOrURL)) return url;
    auto name = as<NSString>(nameOrURL);
    return name ? CDK_urlForStoreName(name->text()) : nullptr;
}

// CDK_addSqliteStoreNamed, with the failure to add the store handed back
// rather than to the error sink.
std::shared_ptr<NSPersistentStore> addSqliteStore(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator,
                                                  const std::shared_ptr<NSURL>& url,
                                                  const std::shared_ptr<NSDictionary>& options,
                                                  std::shared_ptr<NSError>* error) {
    if (!url) return nullptr;
    // SQLite creates a missing database file but not the folders above it, so the folder has to be
    // there before the store is added.
    CDK_createPathToStoreFileIfNeccessary(coordinator, url);
    return coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, options, error);
}

// After the retry has failed too. Left there, the coordinator would stay
// without a store for good: every start would fetch the traveller's data and
// save none of it, until the app were installed again. So the store's files
// are moved aside (kept, never deleted here) and a new store takes their
// place, which the next refresh fills from the servers; when they cannot be
// moved or no store can be made in their folder, the session runs on a store
// in memory. Either way one log line says what happened and why.
void replaceDamagedStore(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const std::string& name,
                         const std::shared_ptr<NSError>& openError) {
    auto url = storeURL(NSStr(name));
    if (!url || !url->path()) return;
    const std::string path = url->path()->text();
    const std::string why = CDKDescribeStoreError(openError);
    const auto aside = CDKMoveStoreAside(path, NSDate::date()->timeIntervalSince1970());
    std::string trouble;
    // When the files could not be moved, no new store is tried in their place and the session goes
    // straight to memory. The other outcomes go on to a new store; only Moved has a set-aside name
    // to put in the log.
    if (aside.outcome == CDKSetAside::Outcome::Failed) {
        trouble = "its files could not be moved aside (" + aside.failure + ")";
    } else {
        std::shared_ptr<NSError> error;
        if (addSqliteStore(coordinator, url, CDK_autoMigrationOptions(), &error)) {
            if (aside.outcome == CDKSetAside::Outcome::Moved) {
                NSLogFormat(
                    "CoreDataKit ::: the store %s could not be opened (%s): its files were moved aside as "
                    "%s and a new, empty store took its place",
                    path, why, aside.name);
            } else {
                NSLogFormat("CoreDataKit ::: the store %s could not be opened (%s): a new, empty store took its place",
                            path, why);
            }
            // Leaves before the in-memory store is added, so the coordinator does not end up with
            // two stores.
            return;
        }
        CoreDataKitHelpers::handleErrors(error);
        // The text is built to follow "and" in the last log line. With open error W and new error
        // E, and nothing moved, that line reads "could not be opened (W) and no new store could be
        // made there (E)".
        trouble = (aside.outcome == CDKSetAside::Outcome::Moved
                       ? "its files were moved aside as " + aside.name + " but no new store could be made there ("
                       : std::string("no new store could be made there (")) +
                  CDKDescribeStoreError(error) + ")";
    }
    CDK_addInMemoryStore(coordinator);
    NSLogFormat("CoreDataKit ::: the store %s could not be opened (%s) and %s: this session keeps its data in memory",
                path, why, trouble);
}
}  // namespace

// The mutex is released before the coordinator is built, because building reads the default model
// and storing the result sets the coordinator, and both take the same mutex. The state is then
// read again, so the caller gets what is stored at that moment.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_defaultStoreCoordinator() {
    auto& state = cdkState();
    {
        std::lock_guard lock(state.mutex);
        if (state.coordinator || !state.autoCreateCoordinator) return state.coordinator;
    }
    CDK_setDefaultStoreCoordinator(CDK_newPersistentStoreCoordinator());
    std::lock_guard lock(state.mutex);
    return state.coordinator;
}

void CDK_setDefaultStoreCoordinator(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    auto& state = cdkState();
    std::lock_guard lock(state.mutex);
    state.coordinator = coordinator;
    // A default store that is already set stays, even when the coordinator changes, and null
    // clears the coordinator alone. The field is written directly because
    // CDK_setDefaultPersistentStore would take the mutex already held here.
    if (coordinator && !state.store && hasStore(coordinator)) {
        state.store = as<NSPersistentStore>(coordinator->persistentStores()->objectAtIndex(0));
    }
}

std::shared_ptr<NSPersistentStoreCoordinator> CDK_newPersistentStoreCoordinator() {
    return CDK_coordinatorWithSqliteStoreNamed(CoreDataKitHelpers::defaultStoreName());
}

// Returns at once, even when the first attempt failed, so a caller may see a coordinator whose
// store arrives later. The retry needs the calling thread's run loop to be running. The block owns
// the coordinator and a copy of the name, so both last until it fires.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithAutoMigratingSqliteStoreNamed(
    const std::string& name) {
    auto coordinator = newCoordinator();
    CDK_addAutoMigratingSqliteStoreNamed(coordinator, NSStr(name));
    if (!hasStore(coordinator)) {
        // One more attempt, half a second later, on this thread's run loop;
        // when that fails too, the damaged store makes way for a new one.
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [coordinator, name](const std::shared_ptr<NSTimer>&) {
            std::shared_ptr<NSError> error;
            // Uses the helper, not CDK_addSqliteStoreNamed, because the error is needed
            // afterwards: replaceDamagedStore quotes it in its log line.
            if (addSqliteStore(coordinator, storeURL(NSStr(name)), CDK_autoMigrationOptions(), &error)) return;
            CoreDataKitHelpers::handleErrors(error);
            replaceDamagedStore(coordinator, name, error);
        });
    }
    return coordinator;
}

// A failure to add the store is reported but does not change the result: the coordinator comes
// back without a store.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithSqliteStoreNamed(
    const std::string& name, const std::shared_ptr<NSDictionary>& options) {
    auto coordinator = newCoordinator();
    CDK_addSqliteStoreNamed(coordinator, NSStr(name), options);
    return coordinator;
}

std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithInMemoryStore() {
    auto coordinator = newCoordinator();
    CDK_addInMemoryStore(coordinator);
    return coordinator;
}

// Only the URL of the given store is used: the new coordinator opens the same location itself,
// without migration options. A null store gives a coordinator with no store.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithPersitentStore(
    const std::shared_ptr<NSPersistentStore>& store) {
    auto coordinator = newCoordinator();
    CDK_addSqliteStoreNamed(coordinator, store ? store->URL() : nullptr, nullptr);
    return coordinator;
}

// The coordinator is returned while its store is still being added in the background; completion
// marks the end of that work.
std::shared_ptr<NSPersistentStoreCoordinator> CDK_coordinatorWithiCloudContainerID(
    const std::string& containerID, const std::shared_ptr<NSString>& contentNameKey, const std::string& localStoreName,
    const std::shared_ptr<NSString>& cloudStorePathComponent, std::function<void()> completion) {
    auto coordinator = newCoordinator();
    CDK_addiCloudContainerID(coordinator, containerID, contentNameKey, localStoreName, cloudStorePathComponent,
                             std::move(completion));
    return coordinator;
}

// The two options work together: the first lets an older store be migrated as it is opened, the
// second lets Core Data infer the mapping when no mapping model is supplied.
std::shared_ptr<NSDictionary> CDK_autoMigrationOptions() {
    return NSDictionary::dictionaryWithPairs({{NSStr(NSMigratePersistentStoresAutomaticallyOption), NSBool(true)},
                                              {NSStr(NSInferMappingModelAutomaticallyOption), NSBool(true)}});
}

std::shared_ptr<NSPersistentStore> CDK_addSqliteStoreNamed(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const id& nameOrURL,
    const std::shared_ptr<NSDictionary>& options) {
    auto url = storeURL(nameOrURL);
    // Checked here so that an unusable name returns null without sending a null error to the error
    // sink. A null result thus covers both a bad name and a failed add, and only the latter is
    // reported.
    if (!url) return nullptr;
    std::shared_ptr<NSError> error;
    auto store = addSqliteStore(coordinator, url, options, &error);
    if (!store) CoreDataKitHelpers::handleErrors(error);
    return store;
}

std::shared_ptr<NSPersistentStore> CDK_addAutoMigratingSqliteStoreNamed(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const id& nameOrURL) {
    return CDK_addSqliteStoreNamed(coordinator, nameOrURL, CDK_autoMigrationOptions());
}

// Takes no URL, since nothing is written to disk; the data lasts no longer than the store.
std::shared_ptr<NSPersistentStore> CDK_addInMemoryStore(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    std::shared_ptr<NSError> error;
    auto store = coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, &error);
    if (!store) CoreDataKitHelpers::handleErrors(error);
    return store;
}

void CDK_createPathToStoreFileIfNeccessary(const std::shared_ptr<NSPersistentStoreCoordinator>&,
                                           const std::shared_ptr<NSURL>& url) {
    if (!url || !url->path()) return;
    auto folder = url->path()->stringByDeletingLastPathComponent();
    std::shared_ptr<NSError> error;
    // For "/a/b/c.sqlite" this makes "/a/b". The true also creates missing parents and lets an
    // existing folder count as success, so the call can precede each add. A failure is only
    // reported, and the add that follows then fails with its own error.
    if (!NSFileManager::defaultManager()->createDirectoryAtPath(folder->text(), true, nullptr, &error)) {
        CoreDataKitHelpers::handleErrors(error);
    }
}

void CDK_addiCloudContainerID(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator,
                              const std::string& containerID, const std::shared_ptr<NSString>& contentNameKey,
                              const std::string& localStoreName,
                              const std::shared_ptr<NSString>& cloudStorePathComponent,
                              std::function<void()> completion) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT), [=] {
        // No cloud container exists here (CDK_cloudURLForUbiqutiousContainer is
        // nil for every identifier), so the content name and path component add
        // nothing: the local store gets the migration options alone.
        (void)contentNameKey;
        (void)cloudStorePathComponent;
        (void)CDK_cloudURLForUbiqutiousContainer(containerID);
        auto options = CDK_autoMigrationOptions();
        // The coordinator has already been handed to the caller, so it is locked while this
        // background thread changes its stores.
        coordinator->lock();
        CDK_addSqliteStoreNamed(coordinator, NSStr(localStoreName), options);
        coordinator->unlock();
        dispatch_async(dispatch_get_main_queue(), [=] {
            // Runs on the main queue once the add has finished. A default store set earlier is
            // kept; otherwise the first store is taken.
            if (!CDK_defaultPersistentStore()) {
                auto stores = coordinator->persistentStores();
                if (stores && stores->count() > 0) {
                    CDK_setDefaultPersistentStore(as<NSPersistentStore>(stores->objectAtIndex(0)));
                }
            }
            // Comes after the default store is settled, so completion and then the notification's
            // listeners can read it. Both also follow a failed add, so neither proves that a store
            // exists.
            if (completion) completion();
            NSNotificationCenter::defaultCenter()->postNotificationName(
                kCoreDataKitPSCDidCompleteiCloudSetupNotification, nullptr);
        });
    });
}

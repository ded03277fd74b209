// The process-wide object-store stack: one model merged from the main bundle,
// one coordinator with one SQLite store that migrates itself, the default
// store and the default context; and the one sink every error of the helpers
// goes to.
//
// The app calls setupAutoMigratingCoreDataStack at launch and cleanUp at
// termination. The store is named after the bundle (CFBundleName, else
// "CoreDataStore.sqlite", with ".sqlite" appended unless the name already
// ends in "sqlite") and lies in Application Support/<CFBundleName>/, unless a
// file of that name already exists in Documents, which is then used in place.
// A store that cannot be opened leaves the coordinator without a store; one
// more attempt follows 0.5 s later on the calling thread's run loop, and the
// default context exists either way.
//
// Errors: handleErrors passes a non-nil error to the handler set with
// setErrorHandlerTarget, or else to defaultErrorHandler, which does nothing
// observable. Nothing here raises.
//
// Cloud-synchronised stores are never enabled (isICloudEnabled is false): the
// cloud set-ups add the local store with the migration options on a global
// queue and then finish on the main queue (default store, completion, the
// notification kCoreDataKitPSCDidCompleteiCloudSetupNotification).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSError;
class NSManagedObjectContext;
class NSString;

extern const std::string kCoreDataKitDefaultStoreFileName;                   // "CoreDataStore.sqlite"
extern const std::string kCoreDataKitPSCDidCompleteiCloudSetupNotification;  // end of a cloud set-up

class CoreDataKitHelpers : public NSObject {
public:
    using ContextBlock = std::function<void(const std::shared_ptr<NSManagedObjectContext>& context)>;
    using Completion = std::function<void()>;
    using ErrorAction = std::function<void(const id& target, const std::shared_ptr<NSError>& error)>;

    // The app's set-up: an auto-migrating SQLite store named defaultStoreName().
    static void setupAutoMigratingCoreDataStack();
    // Coordinator with an auto-migrating store of that name made the default,
    // and a new context on it made the default context.
    static void setupCoreDataStackWithAutoMigratingSqliteStoreNamed(const std::string& name);
    // The default context on the default coordinator (made lazily).
    static void setupCoreDataStack();
    // As the auto-migrating set-up, without migration options.
    static void setupCoreDataStackWithStoreNamed(const std::string& name);
    static void setupCoreDataStackWithInMemoryStore();
    static void setupCoreDataStackWithiCloudContainer(const std::string& containerID,
                                                      const std::string& localStoreName);
    static void setupCoreDataStackWithiCloudContainer(const std::string& containerID,
                                                      const std::shared_ptr<NSString>& contentNameKey,
                                                      const std::string& localStoreName,
                                                      const std::shared_ptr<NSString>& cloudStorePathComponent,
                                                      Completion completion = nullptr);
    static bool isICloudEnabled() { return false; }

    static std::string defaultStoreName();
    // Forgets the error handler, the background-save queue, the default context,
    // model, coordinator and store; a later set-up builds them again.
    static void cleanUp();

    // The model file (with its extension) of the main bundle becomes the default model.
    static void setDefaultModelNamed(const std::string& fileName);

    static bool shouldAutoCreateManagedObjectModel();
    static void setShouldAutoCreateManagedObjectModel(bool value);
    static bool shouldAutoCreateDefaultPersistentStoreCoordinator();
    static void setShouldAutoCreateDefaultPersistentStoreCoordinator(bool value);

    static void handleErrors(const std::shared_ptr<NSError>& error);
    static void defaultErrorHandler(const std::shared_ptr<NSError>& error);
    static void setErrorHandlerTarget(const id& target, ErrorAction action);
    static id errorHandlerTarget();
    static ErrorAction errorHandlerAction();

    // "Current Default Core Data Stack: ---- \n" and the context, the model's
    // entity version hashes, the coordinator and the store, one line each.
    static std::shared_ptr<NSString> currentStack();

    // Forward to CDKCoreDataAction.
    static void performSaveDataOperationWithBlock(const ContextBlock& block);
    static void performSaveDataOperationInBackgroundWithBlock(ContextBlock block, Completion completion = nullptr);
    static void performLookupOperationWithBlock(const ContextBlock& block);

    std::string className() const override { return "CoreDataKitHelpers"; }

    // Before the first use of the class the auto-create flags are off; every
    // operation of the class turns them on first (the class's initialiser).
    static void initialize();
};

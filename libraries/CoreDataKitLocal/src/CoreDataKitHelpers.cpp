/*
 * Sets up and tears down the default Core Data stack and routes errors to one handler. Each set-up
 * variant that names a store or container gets a coordinator for it and passes that to
 * useCoordinator, which makes it the default and puts a new default context on it. The auto-create
 * flags, the handler and the default model, coordinator and store sit in the single CDKState and
 * are used here under its mutex. The save and lookup operations are passed straight on to
 * CDKCoreDataAction.
 */
#include "CoreDataKitLocal/CoreDataKitHelpers.h"

#include <mutex>

#include "CDKState.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreDataKitLocal/NSManagedObjectModel+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStore+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSString.h"

const std::string kCoreDataKitDefaultStoreFileName = "CoreDataStore.sqlite";
const std::string kCoreDataKitPSCDidCompleteiCloudSetupNotification =
    "kCoreDataKitPSCDidCompleteiCloudSetupNotification";

// The function-local static is created by the first caller, on whichever thread that is, and later
// callers get the same instance.
CDKState& cdkState() {
    static CDKState* state = new CDKState;  // lives for the process, also for work at exit
    return *state;
}

// Turns both auto-create flags on exactly once. The flag setters call this before they write, so a
// false set by the app is not turned back to true by a later first call.
void CoreDataKitHelpers::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& state = cdkState();
        std::lock_guard lock(state.mutex);
        state.autoCreateModel = true;
        state.autoCreateCoordinator = true;
    });
}

namespace {
// The coordinator becomes the default one, with a new default context on it.
void useCoordinator(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    // The context is built on the coordinator passed in, so the default context and the default
    // coordinator belong together after this.
    CDK_setDefaultStoreCoordinator(coordinator);
    CDK_setDefaultContext(CDK_contextWithStoreCoordinator(coordinator));
}
}  // namespace

void CoreDataKitHelpers::setupAutoMigratingCoreDataStack() {
    initialize();
    setupCoreDataStackWithAutoMigratingSqliteStoreNamed(defaultStoreName());
}

void CoreDataKitHelpers::setupCoreDataStackWithAutoMigratingSqliteStoreNamed(const std::string& name) {
    initialize();
    useCoordinator(CDK_coordinatorWithAutoMigratingSqliteStoreNamed(name));
}

void CoreDataKitHelpers::setupCoreDataStack() {
    initialize();
    // No coordinator is chosen here, unlike in the other variants; the default context is whatever
    // CDK_context() supplies.
    CDK_setDefaultContext(CDK_context());
}

void CoreDataKitHelpers::setupCoreDataStackWithStoreNamed(const std::string& name) {
    initialize();
    useCoordinator(CDK_coordinatorWithSqliteStoreNamed(name));
}

void CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore() {
    initialize();
    useCoordinator(CDK_coordinatorWithInMemoryStore());
}

void CoreDataKitHelpers::setupCoreDataStackWithiCloudContainer(const std::string& containerID,
                                                               const std::string& localStoreName) {
    // The short form leaves the content name, the path component and the completion null.
    setupCoreDataStackWithiCloudContainer(containerID, nullptr, localStoreName, nullptr, nullptr);
}

void CoreDataKitHelpers::setupCoreDataStackWithiCloudContainer(const std::string& containerID,
                                                               const std::shared_ptr<NSString>& contentNameKey,
                                                               const std::string& localStoreName,
                                                               const std::shared_ptr<NSString>& cloudStorePathComponent,
                                                               Completion completion) {
    initialize();
    useCoordinator(CDK_coordinatorWithiCloudContainerID(containerID, contentNameKey, localStoreName,
                                                        cloudStorePathComponent, std::move(completion)));
}

std::string CoreDataKitHelpers::defaultStoreName() {
    initialize();
    // The bundle name decides the store's file name: "Notes" gives "Notes.sqlite". Without a
    // usable CFBundleName the fixed default is taken, which already has its ending.
    auto name = as<NSString>(NSBundle::mainBundle()->infoDictionary()->objectForKey(NSStr("CFBundleName")));
    std::string text = name ? name->text() : kCoreDataKitDefaultStoreFileName;
    // A plain suffix test, without the dot: a name that already ends in "sqlite" stays.
    if (!NSStr(text)->hasSuffix("sqlite")) text = NSStr(text)->stringByAppendingPathExtension("sqlite")->text();
    return text;
}

void CoreDataKitHelpers::cleanUp() {
    initialize();
    auto& state = cdkState();
    {
        // The handler goes first, so an error reported by the steps below reaches the default
        // handler and not a target that is being let go. The lock ends with this block, so the
        // action and context clean-up run without holding the state mutex.
        std::lock_guard lock(state.mutex);
        state.errorTarget = nullptr;
        state.errorAction = nullptr;
    }
    CDKCoreDataAction::cleanUp();
    CDK_setDefaultContext(nullptr);
    // The model, coordinator and store are dropped after the context that was using them. The
    // auto-create flags keep their values, since initialize() will not set them a second time.
    std::lock_guard lock(state.mutex);
    state.model = nullptr;
    state.coordinator = nullptr;
    state.store = nullptr;
}

void CoreDataKitHelpers::setDefaultModelNamed(const std::string& fileName) {
    initialize();
    CDK_setDefaultManagedObjectModel(CDK_managedObjectModelNamed(fileName));
}

bool CoreDataKitHelpers::shouldAutoCreateManagedObjectModel() {
    initialize();
    std::lock_guard lock(cdkState().mutex);
    return cdkState().autoCreateModel;
}

void CoreDataKitHelpers::setShouldAutoCreateManagedObjectModel(bool value) {
    initialize();
    std::lock_guard lock(cdkState().mutex);
    cdkState().autoCreateModel = value;
}

bool CoreDataKitHelpers::shouldAutoCreateDefaultPersistentStoreCoordinator() {
    initialize();
    std::lock_guard lock(cdkState().mutex);
    return cdkState().autoCreateCoordinator;
}

void CoreDataKitHelpers::setShouldAutoCreateDefaultPersistentStoreCoordinator(bool value) {
    initialize();
    std::lock_guard lock(cdkState().mutex);
    cdkState().autoCreateCoordinator = value;
}

// Does nothing for a null error, so callers can pass on whatever an operation left in its error
// variable.
void CoreDataKitHelpers::handleErrors(const std::shared_ptr<NSError>& error) {
    if (!error) return;
    id target;
    ErrorAction action;
    {
        // Target and action are copied as a pair under the lock and called after it is released,
        // so a slow handler does not hold up other threads that need the state.
        std::lock_guard lock(cdkState().mutex);
        target = cdkState().errorTarget;
        action = cdkState().errorAction;
    }
    // Both parts are needed: a target without an action, or an action without a target, falls back
    // to the default handler.
    if (target && action) {
        action(target, error);
    } else {
        defaultErrorHandler(error);
    }
}

void CoreDataKitHelpers::defaultErrorHandler(const std::shared_ptr<NSError>& error) {
    // The error is looked at and dropped: the app shows nothing for it and the
    // operation that failed answers nil, false or 0.
    (void)error->userInfo();
}

void CoreDataKitHelpers::setErrorHandlerTarget(const id& target, ErrorAction action) {
    initialize();
    // Both are replaced under one lock, so handleErrors cannot pair the target of one call with
    // the action of another.
    std::lock_guard lock(cdkState().mutex);
    cdkState().errorTarget = target;
    cdkState().errorAction = std::move(action);
}

id CoreDataKitHelpers::errorHandlerTarget() {
    std::lock_guard lock(cdkState().mutex);
    return cdkState().errorTarget;
}

CoreDataKitHelpers::ErrorAction CoreDataKitHelpers::errorHandlerAction() {
    std::lock_guard lock(cdkState().mutex);
    // Hands back a copy, which stays usable after the handler is replaced or cleared.
    return cdkState().errorAction;
}

namespace {
// A null object and an object without a description both read "(null)", so currentStack works
// before any set-up and after cleanUp().
std::string describe(const id& object) {
    if (!object) return "(null)";
    auto text = object->description();
    return text ? text->text() : "(null)";
}
}  // namespace

std::shared_ptr<NSString> CoreDataKitHelpers::currentStack() {
    initialize();
    std::shared_ptr<NSManagedObjectModel> model;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    std::shared_ptr<NSPersistentStore> store;
    {
        // Only the pointers are taken under the lock; the copies keep the objects alive while they
        // are described without it.
        std::lock_guard lock(cdkState().mutex);
        model = cdkState().model;
        coordinator = cdkState().coordinator;
        store = cdkState().store;
    }
    std::string text = "Current Default Core Data Stack: ---- \n";
    // The context is asked for through its own accessor and not read from the state, because it is
    // guarded by a different lock than the other members.
    text += "Context:     " + describe(CDK_defaultContext()) + "\n";
    // The model is shown by the version hashes of its entities, which tell two model versions
    // apart.
    text += "Model:       " + describe(model ? id(model->entityVersionHashesByName()) : nullptr) + "\n";
    text += "Coordinator: " + describe(coordinator) + "\n";
    text += "Store:       " + describe(store) + "\n";
    return NSStr(text);
}

void CoreDataKitHelpers::performSaveDataOperationWithBlock(const ContextBlock& block) {
    CDKCoreDataAction::saveDataWithBlock(block);
}

// The block and the completion are taken by value and moved on, so the background work does not
// depend on the caller's variables.
void CoreDataKitHelpers::performSaveDataOperationInBackgroundWithBlock(ContextBlock block, Completion completion) {
    CDKCoreDataAction::saveDataInBackgroundWithBlock(std::move(block), std::move(completion));
}

void CoreDataKitHelpers::performLookupOperationWithBlock(const ContextBlock& block) {
    CDKCoreDataAction::lookupWithBlock(block);
}

// The process-wide state of the helpers: the default model, coordinator,
// store and context, the auto-create flags and the error handler. The default
// context is read under the monitor of NSManagedObjectContext's type (as the
// class object's lock); the rest is set on the main thread at set-up and
// clean-up and kept under one mutex so that readers on other threads see it whole.
#pragma once

#include <memory>
#include <mutex>

#include "CoreDataKitLocal/CoreDataKitHelpers.h"

class NSManagedObjectContext;
class NSManagedObjectModel;
class NSPersistentStore;
class NSPersistentStoreCoordinator;

struct CDKState {
    std::recursive_mutex mutex;
    std::shared_ptr<NSManagedObjectModel> model;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    std::shared_ptr<NSPersistentStore> store;
    std::shared_ptr<NSManagedObjectContext> context;
    bool autoCreateModel = false;
    bool autoCreateCoordinator = false;
    id errorTarget;
    CoreDataKitHelpers::ErrorAction errorAction;
};

CDKState& cdkState();

// The schema of the tag hit store, built in code, and the opening of its file.
#pragma once

#include <cstddef>
#include <memory>

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSURL.h"

class TKModel {
public:
    TKModel() = delete;

    // One entity TKHit (class TKHit): "dispatchURL" (string, indexed),
    // "timestamp" (date, indexed), "dispatchTime" (date, indexed, optional),
    // "retryCount" (16-bit integer, optional).
    static std::shared_ptr<NSDictionary> modelDescription();
    static std::shared_ptr<NSEntityDescription> entityWithDescription(const std::shared_ptr<NSDictionary>& description);
    static std::shared_ptr<NSManagedObjectModel> modelWithDescription(const std::shared_ptr<NSDictionary>& description);
    // Built anew at each call.
    static std::shared_ptr<NSManagedObjectModel> model();

    // A coordinator with the SQLite store at the URL; a file that cannot be
    // opened is deleted (with its journal files) and made anew. nil when even
    // that fails.
    static std::shared_ptr<NSPersistentStoreCoordinator> coordinatorWithURL(const std::shared_ptr<NSURL>& url);
    // A context on that coordinator with the overwrite merge policy, or nil.
    static std::shared_ptr<NSManagedObjectContext> contextWithURL(const std::shared_ptr<NSURL>& url);
    // Hits oldest first, pending changes included; limit 0 fetches all.
    static std::shared_ptr<NSFetchRequest> requestHitsWithLimit(std::size_t limit);
};

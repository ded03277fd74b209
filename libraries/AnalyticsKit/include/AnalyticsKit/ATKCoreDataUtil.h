// The object models of the hit stores, built in code from nested descriptions
// whose values are set by key.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"

class ATKCoreDataUtil {
public:
    ATKCoreDataUtil() = delete;

    // {"entities": [{"name", "managedObjectClassName", "properties": [attribute maps]}]},
    // an attribute map holding "name", "attributeType", "indexed", "optional"
    // and, for transformable values, "attributeValueClassName".
    static std::shared_ptr<NSDictionary> modelDescription();     // "analytics-v3.sql"
    static std::shared_ptr<NSDictionary> oldModelDescription();  // "analytics-v2.sql"
    // Raise NSInvalidArgumentException for descriptions the model classes refuse.
    static std::shared_ptr<NSEntityDescription> entityWithDescription(const std::shared_ptr<NSDictionary>& description);
    static std::shared_ptr<NSManagedObjectModel> modelWithDescription(const std::shared_ptr<NSDictionary>& description);
    static std::shared_ptr<NSManagedObjectModel> model();
    static std::shared_ptr<NSManagedObjectModel> oldModel();

    // The rows of the entity as the context sees them: the store's count plus
    // the context's unsaved inserts, less its unsaved deletions. A count
    // request that includes pending changes itself loads every row of the
    // store to judge them in memory; this one asks the store for a number.
    // NSNotFound and the error when the store cannot count.
    static std::size_t countOfEntity(const std::shared_ptr<NSManagedObjectContext>& context,
                                     const std::string& entityName, std::shared_ptr<NSError>* error);
    // The count oldest objects of the entity by a date attribute as the
    // context sees them (stored rows it has not deleted, and its unsaved
    // inserts; stored rows first among equal dates). Only that many stored
    // rows are read, where a fetch that includes pending changes reads them
    // all. Nil and the error when the store cannot fetch.
    static std::shared_ptr<NSArray> oldestObjects(const std::shared_ptr<NSManagedObjectContext>& context,
                                                  const std::string& entityName, const std::string& dateKey,
                                                  std::size_t count, std::shared_ptr<NSError>* error);
};

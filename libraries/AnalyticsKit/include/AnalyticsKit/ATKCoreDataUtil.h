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
};

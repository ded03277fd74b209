// What the finders of NSManagedObject+CoreDataKit.h share, whatever the class.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSEntityDescription;
class NSFetchRequest;
class NSFetchedResultsController;
class NSFetchedResultsControllerDelegate;
class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectID;
class NSPredicate;

// The batch size of sorted requests with a predicate; 20 at first.
std::size_t CDK_defaultBatchSize();
void CDK_setDefaultBatchSize(std::size_t size);

// A request on the entity (nil entity: a request on no entity, which fails when run).
std::shared_ptr<NSFetchRequest> CDKRequest(const std::shared_ptr<NSEntityDescription>& entity);
// "%K = %@".
std::shared_ptr<NSPredicate> CDKEqualityPredicate(const std::string& attribute, const id& value);
// The key text split at every ",", pieces kept as they are.
std::vector<std::string> CDKSplitSortKeys(const std::string& keys);
std::shared_ptr<NSArray> CDKSortDescriptors(const std::vector<std::string>& keys, bool ascending);
void CDKSetPropertiesToFetch(const std::shared_ptr<NSFetchRequest>& request, const std::vector<std::string>& names);
std::shared_ptr<NSArray> CDKPropertiesNamed(const std::shared_ptr<NSEntityDescription>& entity,
                                            const std::vector<std::string>& names);
// Runs the request; nil on failure, with the error handed to the error sink.
std::shared_ptr<NSArray> CDKExecuteFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                const std::shared_ptr<NSManagedObjectContext>& context);
// The same with a fetch limit of 1: the first object, or nil.
std::shared_ptr<NSManagedObject> CDKExecuteFetchRequestAndReturnFirstObject(
    const std::shared_ptr<NSFetchRequest>& request, const std::shared_ptr<NSManagedObjectContext>& context);
// The count; the error, nil or not, goes to the error sink.
std::size_t CDKCount(const std::shared_ptr<NSFetchRequest>& request,
                     const std::shared_ptr<NSManagedObjectContext>& context);
bool CDKPerformFetch(const std::shared_ptr<NSFetchedResultsController>& controller);
std::shared_ptr<NSFetchedResultsController> CDKFetchController(
    const std::shared_ptr<NSFetchRequest>& request, const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate,
    const std::string& cacheName, const std::string& groupBy, const std::shared_ptr<NSManagedObjectContext>& context);
void CDKDeleteAll(const std::shared_ptr<NSArray>& objects, const std::shared_ptr<NSManagedObjectContext>& context);
// existingObjectWithID in the context; the error, nil or not, goes to the error sink.
std::shared_ptr<NSManagedObject> CDKObjectInContext(const std::shared_ptr<NSManagedObjectID>& objectID,
                                                    const std::shared_ptr<NSManagedObjectContext>& context);

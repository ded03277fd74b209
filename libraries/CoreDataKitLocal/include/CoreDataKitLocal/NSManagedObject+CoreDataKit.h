// Finders, creators and deleters of a managed-object class: a class C gets
// them by deriving from NSManagedObjectCDK<C> beside its generated base
// (class BookingMO : public _BookingMO, public NSManagedObjectCDK<BookingMO>).
// Every operation is named CDK_<name> and also answers to <name>; a class
// that defines a member of either name itself hides the mixin's.
//
// The entity of C: C::entityInManagedObjectContext(context) when C offers it
// (the generated classes do), else the entity named CDK_entityName() (the
// class's name) in the context's model.
//
// An operation whose name ends in InContext (or that takes a context) works in
// that context; its form without the context uses CDK_contextForCurrentThread()
// (the default context on the main thread, the thread's own context
// elsewhere), except the counts with a predicate, which use the default
// context. A failed fetch gives nil (callers treat it as empty) and its error
// goes to CoreDataKitHelpers::handleErrors.
//
// Sort keys: every sorted form splits the key text at every "," into
// descriptors with the same direction (pieces untrimmed), with or without a
// predicate; only the forms with a predicate set the default batch size.
#pragma once

#include <cxxabi.h>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataKitLocal/CDKFetching.h"
#include "CoreDataKitLocal/CoreDataKitShorthand.h"
#include "CoreDataKitLocal/NSManagedObject+CoreDataKit_DataImport.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

template <class Self>
class NSManagedObjectCDK {
public:
    using Context = std::shared_ptr<NSManagedObjectContext>;
    using Predicate = std::shared_ptr<NSPredicate>;
    using Request = std::shared_ptr<NSFetchRequest>;
    using Controller = std::shared_ptr<NSFetchedResultsController>;
    using Delegate = std::shared_ptr<NSFetchedResultsControllerDelegate>;

    // The class's name, demangled.
    static std::string CDK_entityName() {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(Self).name(), nullptr, nullptr, &status);
        std::string result = status == 0 && name ? name : typeid(Self).name();
        std::free(name);
        return result;
    }
    static std::shared_ptr<NSEntityDescription> CDK_entityDescriptionInContext(const Context& context) {
        if constexpr (requires { Self::entityInManagedObjectContext(context); }) {
            return Self::entityInManagedObjectContext(context);
        } else {
            return NSEntityDescription::entityForName(Self::CDK_entityName(), context);
        }
    }
    static std::shared_ptr<NSEntityDescription> CDK_entityDescription() {
        return Self::CDK_entityDescriptionInContext(CDK_contextForCurrentThread());
    }

    // Requests.
    static Request CDK_createFetchRequestInContext(const Context& context) {
        return CDKRequest(Self::CDK_entityDescriptionInContext(context));
    }
    static Request CDK_createFetchRequest() { return Self::CDK_createFetchRequestInContext(current()); }
    static Request CDK_requestAllInContext(const Context& context) {
        return Self::CDK_createFetchRequestInContext(context);
    }
    static Request CDK_requestAll() { return Self::CDK_requestAllInContext(current()); }
    static Request CDK_requestAllWithPredicate(const Predicate& predicate, const Context& context) {
        auto request = Self::CDK_createFetchRequestInContext(context);
        request->setPredicate(predicate);
        return request;
    }
    static Request CDK_requestAllWithPredicate(const Predicate& predicate) {
        return Self::CDK_requestAllWithPredicate(predicate, current());
    }
    static Request CDK_requestAllWhere(const std::string& attribute, const id& value, const Context& context) {
        return Self::CDK_requestAllWithPredicate(CDKEqualityPredicate(attribute, value), context);
    }
    static Request CDK_requestAllWhere(const std::string& attribute, const id& value) {
        return Self::CDK_requestAllWhere(attribute, value, current());
    }
    static Request CDK_requestFirstWithPredicate(const Predicate& predicate, const Context& context) {
        auto request = Self::CDK_requestAllWithPredicate(predicate, context);
        request->setFetchLimit(1);
        return request;
    }
    static Request CDK_requestFirstWithPredicate(const Predicate& predicate) {
        return Self::CDK_requestFirstWithPredicate(predicate, current());
    }
    static Request CDK_requestFirstByAttribute(const std::string& attribute, const id& value, const Context& context) {
        auto request = Self::CDK_requestAllWhere(attribute, value, context);
        request->setFetchLimit(1);
        CDKSetPropertiesToFetch(request, {attribute});
        return request;
    }
    static Request CDK_requestFirstByAttribute(const std::string& attribute, const id& value) {
        return Self::CDK_requestFirstByAttribute(attribute, value, current());
    }
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Context& context) {
        auto request = Self::CDK_requestAllInContext(context);
        request->setSortDescriptors(CDKSortDescriptors(CDKSplitSortKeys(keys), ascending));
        return request;
    }
    static Request CDK_requestAllSortedBy(const std::string& key, bool ascending) {
        return Self::CDK_requestAllSortedBy(key, ascending, current());
    }
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate,
                                          const Context& context) {
        auto request = Self::CDK_requestAllWithPredicate(predicate, context);
        request->setFetchBatchSize(CDK_defaultBatchSize());
        request->setSortDescriptors(CDKSortDescriptors(CDKSplitSortKeys(keys), ascending));
        return request;
    }
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate) {
        return Self::CDK_requestAllSortedBy(keys, ascending, predicate, current());
    }

    // Running requests.
    static std::shared_ptr<NSArray> CDK_executeFetchRequest(const Request& request, const Context& context) {
        return CDKExecuteFetchRequest(request, context);
    }
    static std::shared_ptr<NSArray> CDK_executeFetchRequest(const Request& request) {
        return CDKExecuteFetchRequest(request, current());
    }
    static std::shared_ptr<Self> CDK_executeFetchRequestAndReturnFirstObject(const Request& request,
                                                                             const Context& context) {
        return as<Self>(CDKExecuteFetchRequestAndReturnFirstObject(request, context));
    }
    static std::shared_ptr<Self> CDK_executeFetchRequestAndReturnFirstObject(const Request& request) {
        return Self::CDK_executeFetchRequestAndReturnFirstObject(request, current());
    }
    static bool CDK_performFetch(const Controller& controller) { return CDKPerformFetch(controller); }

    // Finders.
    static std::shared_ptr<NSArray> CDK_findAllInContext(const Context& context) {
        return CDKExecuteFetchRequest(Self::CDK_requestAllInContext(context), context);
    }
    static std::shared_ptr<NSArray> CDK_findAll() { return Self::CDK_findAllInContext(current()); }
    static std::shared_ptr<NSArray> CDK_findAllWithPredicate(const Predicate& predicate, const Context& context) {
        return CDKExecuteFetchRequest(Self::CDK_requestAllWithPredicate(predicate, context), context);
    }
    static std::shared_ptr<NSArray> CDK_findAllWithPredicate(const Predicate& predicate) {
        return Self::CDK_findAllWithPredicate(predicate, current());
    }
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& key, bool ascending,
                                                        const Context& context) {
        return CDKExecuteFetchRequest(Self::CDK_requestAllSortedBy(key, ascending, context), context);
    }
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& key, bool ascending) {
        return Self::CDK_findAllSortedBy(key, ascending, current());
    }
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& keys, bool ascending,
                                                        const Predicate& predicate, const Context& context) {
        return CDKExecuteFetchRequest(Self::CDK_requestAllSortedBy(keys, ascending, predicate, context), context);
    }
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& keys, bool ascending,
                                                        const Predicate& predicate) {
        return Self::CDK_findAllSortedBy(keys, ascending, predicate, current());
    }
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const Context& context) {
        return CDKExecuteFetchRequest(Self::CDK_requestAllWhere(attribute, value, context), context);
    }
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value) {
        return Self::CDK_findByAttribute(attribute, value, current());
    }
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const std::string& orderBy, bool ascending,
                                                        const Context& context) {
        auto request =
            Self::CDK_requestAllSortedBy(orderBy, ascending, CDKEqualityPredicate(attribute, value), context);
        return CDKExecuteFetchRequest(request, context);
    }
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const std::string& orderBy, bool ascending) {
        return Self::CDK_findByAttribute(attribute, value, orderBy, ascending, current());
    }
    static std::shared_ptr<Self> CDK_findFirstInContext(const Context& context) {
        return Self::CDK_executeFetchRequestAndReturnFirstObject(Self::CDK_requestAllInContext(context), context);
    }
    static std::shared_ptr<Self> CDK_findFirst() { return Self::CDK_findFirstInContext(current()); }
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const Context& context) {
        return Self::CDK_executeFetchRequestAndReturnFirstObject(
            Self::CDK_requestFirstWithPredicate(predicate, context), context);
    }
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate) {
        return Self::CDK_findFirstWithPredicate(predicate, current());
    }
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                            bool ascending, const Context& context) {
        return Self::CDK_executeFetchRequestAndReturnFirstObject(
            Self::CDK_requestAllSortedBy(sortBy, ascending, predicate, context), context);
    }
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                            bool ascending) {
        return Self::CDK_findFirstWithPredicate(predicate, sortBy, ascending, current());
    }
    static std::shared_ptr<Self> CDK_findFirstByAttribute(const std::string& attribute, const id& value,
                                                          const Context& context) {
        return Self::CDK_executeFetchRequestAndReturnFirstObject(
            Self::CDK_requestFirstByAttribute(attribute, value, context), context);
    }
    static std::shared_ptr<Self> CDK_findFirstByAttribute(const std::string& attribute, const id& value) {
        return Self::CDK_findFirstByAttribute(attribute, value, current());
    }

    // Fetched-results controllers (sectioned by the group key path, no cache).
    static Controller CDK_fetchController(const Request& request, const Delegate& delegate, bool useFileCache,
                                          const std::string& groupBy, const Context& context) {
        return CDKFetchController(request, delegate, useFileCache ? "CoreDataKit-Cache-" + Self::CDK_entityName() : "",
                                  groupBy, context);
    }
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Delegate& delegate,
                                            const Context& context) {
        auto controller = Self::CDK_fetchController(Self::CDK_requestAllSortedBy(sortBy, ascending, predicate, context),
                                                    delegate, false, groupBy, context);
        Self::CDK_performFetch(controller);
        return controller;
    }
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Delegate& delegate) {
        return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, delegate, current());
    }
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Context& context) {
        return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, Delegate(), context);
    }
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending) {
        return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, Delegate(), current());
    }

    // Counts.
    static std::size_t CDK_countOfEntitiesWithContext(const Context& context) {
        return CDKCount(Self::CDK_requestAllInContext(context), context);
    }
    static std::size_t CDK_countOfEntities() { return Self::CDK_countOfEntitiesWithContext(current()); }
    static std::size_t CDK_countOfEntitiesWithPredicate(const Predicate& predicate, const Context& context) {
        return CDKCount(Self::CDK_requestAllWithPredicate(predicate, context), context);
    }
    static std::size_t CDK_countOfEntitiesWithPredicate(const Predicate& predicate) {
        return Self::CDK_countOfEntitiesWithPredicate(predicate, CDK_defaultContext());
    }
    static bool CDK_hasAtLeastOneEntityInContext(const Context& context) {
        return static_cast<int>(Self::CDK_countOfEntitiesWithContext(context)) > 0;
    }
    static bool CDK_hasAtLeastOneEntity() { return Self::CDK_hasAtLeastOneEntityInContext(current()); }

    // Creating and deleting.
    static std::shared_ptr<Self> CDK_createInContext(const Context& context) {
        if constexpr (requires { Self::insertInManagedObjectContext(context); }) {
            return Self::insertInManagedObjectContext(context);
        } else {
            return as<Self>(NSEntityDescription::insertNewObjectForEntityForName(Self::CDK_entityName(), context));
        }
    }
    static std::shared_ptr<Self> CDK_createEntity() { return Self::CDK_createInContext(current()); }
    static bool CDK_truncateAllInContext(const Context& context) {
        CDKDeleteAll(Self::CDK_findAllInContext(context), context);
        return true;
    }
    static bool CDK_truncateAll() { return Self::CDK_truncateAllInContext(current()); }
    static bool CDK_deleteAllMatchingPredicate(const Predicate& predicate, const Context& context) {
        auto request = Self::CDK_requestAllWithPredicate(predicate, context);
        request->setReturnsObjectsAsFaults(true);
        request->setIncludesPropertyValues(false);
        CDKDeleteAll(CDKExecuteFetchRequest(request, context), context);
        return true;
    }
    static bool CDK_deleteAllMatchingPredicate(const Predicate& predicate) {
        return Self::CDK_deleteAllMatchingPredicate(predicate, current());
    }
    bool CDK_deleteInContext(const Context& context) {
        context->deleteObject(std::static_pointer_cast<NSManagedObject>(self_()->self()));
        return true;
    }
    bool CDK_deleteEntity() { return self_()->CDK_deleteInContext(self_()->managedObjectContext()); }
    // The same object in the other context, or nil when its row is gone.
    std::shared_ptr<Self> CDK_inContext(const Context& context) {
        return as<Self>(CDKObjectInContext(self_()->objectID(), context));
    }
    std::shared_ptr<Self> CDK_inThreadContext() { return self_()->CDK_inContext(current()); }

    // Import from dictionaries (NSManagedObject+CoreDataKit_DataImport.h).
    static std::shared_ptr<Self> CDK_importFromDictionary(const id& data, const Context& context) {
        return as<Self>(CDKImportFromDictionary(Self::CDK_entityDescriptionInContext(context), data, context));
    }
    static std::shared_ptr<Self> CDK_importFromDictionary(const id& data) {
        return Self::CDK_importFromDictionary(data, CDK_defaultContext());
    }
    static std::shared_ptr<Self> CDK_updateFromDictionary(const id& data, const Context& context) {
        return as<Self>(CDKUpdateFromDictionary(Self::CDK_entityDescriptionInContext(context), data, context));
    }
    static std::shared_ptr<Self> CDK_updateFromDictionary(const id& data) {
        return Self::CDK_updateFromDictionary(data, CDK_defaultContext());
    }
    // Every dictionary imported in one save; the objects as objects of the context.
    static std::shared_ptr<NSArray> CDK_importFromArray(const std::shared_ptr<NSArray>& list, const Context& context) {
        return CDKImportFromArray(Self::CDK_entityDescriptionInContext(context), list, context);
    }
    static std::shared_ptr<NSArray> CDK_importFromArray(const std::shared_ptr<NSArray>& list) {
        return Self::CDK_importFromArray(list, CDK_defaultContext());
    }

    // Property descriptions of the entity for the names, in their order; unknown names are skipped.
    static std::shared_ptr<NSArray> CDK_propertiesNamed(const std::vector<std::string>& names) {
        return CDKPropertiesNamed(Self::CDK_entityDescription(), names);
    }

    CDK_SHORTHAND_MEMBER(entityDescriptionInContext)
    CDK_SHORTHAND_MEMBER(entityDescription)
    CDK_SHORTHAND_MEMBER(createFetchRequestInContext)
    CDK_SHORTHAND_MEMBER(createFetchRequest)
    CDK_SHORTHAND_MEMBER(requestAllInContext)
    CDK_SHORTHAND_MEMBER(requestAll)
    CDK_SHORTHAND_MEMBER(requestAllWithPredicate)
    CDK_SHORTHAND_MEMBER(requestAllWhere)
    CDK_SHORTHAND_MEMBER(requestFirstWithPredicate)
    CDK_SHORTHAND_MEMBER(requestFirstByAttribute)
    CDK_SHORTHAND_MEMBER(requestAllSortedBy)
    CDK_SHORTHAND_MEMBER(executeFetchRequest)
    CDK_SHORTHAND_MEMBER(executeFetchRequestAndReturnFirstObject)
    CDK_SHORTHAND_MEMBER(performFetch)
    CDK_SHORTHAND_MEMBER(findAllInContext)
    CDK_SHORTHAND_MEMBER(findAll)
    CDK_SHORTHAND_MEMBER(findAllWithPredicate)
    CDK_SHORTHAND_MEMBER(findAllSortedBy)
    CDK_SHORTHAND_MEMBER(findByAttribute)
    CDK_SHORTHAND_MEMBER(findFirstInContext)
    CDK_SHORTHAND_MEMBER(findFirst)
    CDK_SHORTHAND_MEMBER(findFirstWithPredicate)
    CDK_SHORTHAND_MEMBER(findFirstByAttribute)
    CDK_SHORTHAND_MEMBER(fetchController)
    CDK_SHORTHAND_MEMBER(fetchAllGroupedBy)
    CDK_SHORTHAND_MEMBER(countOfEntitiesWithContext)
    CDK_SHORTHAND_MEMBER(countOfEntities)
    CDK_SHORTHAND_MEMBER(countOfEntitiesWithPredicate)
    CDK_SHORTHAND_MEMBER(hasAtLeastOneEntityInContext)
    CDK_SHORTHAND_MEMBER(hasAtLeastOneEntity)
    CDK_SHORTHAND_MEMBER(createInContext)
    CDK_SHORTHAND_MEMBER(createEntity)
    CDK_SHORTHAND_MEMBER(truncateAllInContext)
    CDK_SHORTHAND_MEMBER(truncateAll)
    CDK_SHORTHAND_MEMBER(deleteAllMatchingPredicate)
    CDK_SHORTHAND_MEMBER(propertiesNamed)
    CDK_SHORTHAND_MEMBER(importFromDictionary)
    CDK_SHORTHAND_MEMBER(updateFromDictionary)
    CDK_SHORTHAND_MEMBER(importFromArray)
    CDK_SHORTHAND_INSTANCE(deleteInContext)
    CDK_SHORTHAND_INSTANCE(deleteEntity)
    CDK_SHORTHAND_INSTANCE(inContext)
    CDK_SHORTHAND_INSTANCE(inThreadContext)
    // entityName is not given a short form here: the generated classes define
    // their own (the entity's name), which wins.

protected:
    NSManagedObjectCDK() = default;

private:
    static Context current() { return CDK_contextForCurrentThread(); }
    Self* self_() { return static_cast<Self*>(this); }
};

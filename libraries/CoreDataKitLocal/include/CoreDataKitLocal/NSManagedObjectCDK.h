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
//
// This header declares the mixin: enough for an entity's own header. The
// bodies are in NSManagedObject+CoreDataKit.h; a class whose header declares
// `extern template class NSManagedObjectCDK<C>;` has them instantiated once,
// in a source that includes that header and says
// `template class NSManagedObjectCDK<C>;`. A class without that declaration
// includes NSManagedObject+CoreDataKit.h itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"
#include "Foundation/NSForward.h"

class NSEntityDescription;
class NSFetchRequest;
class NSFetchedResultsController;
class NSFetchedResultsControllerDelegate;
class NSManagedObjectContext;
class NSPredicate;

template <class Self>
class NSManagedObjectCDK {
public:
    using Context = std::shared_ptr<NSManagedObjectContext>;
    using Predicate = std::shared_ptr<NSPredicate>;
    using Request = std::shared_ptr<NSFetchRequest>;
    using Controller = std::shared_ptr<NSFetchedResultsController>;
    using Delegate = std::shared_ptr<NSFetchedResultsControllerDelegate>;

    // The class's name, demangled.
    static std::string CDK_entityName();
    static std::shared_ptr<NSEntityDescription> CDK_entityDescriptionInContext(const Context& context);
    static std::shared_ptr<NSEntityDescription> CDK_entityDescription();

    // Requests.
    static Request CDK_createFetchRequestInContext(const Context& context);
    static Request CDK_createFetchRequest();
    static Request CDK_requestAllInContext(const Context& context);
    static Request CDK_requestAll();
    static Request CDK_requestAllWithPredicate(const Predicate& predicate, const Context& context);
    static Request CDK_requestAllWithPredicate(const Predicate& predicate);
    static Request CDK_requestAllWhere(const std::string& attribute, const id& value, const Context& context);
    static Request CDK_requestAllWhere(const std::string& attribute, const id& value);
    static Request CDK_requestFirstWithPredicate(const Predicate& predicate, const Context& context);
    static Request CDK_requestFirstWithPredicate(const Predicate& predicate);
    static Request CDK_requestFirstByAttribute(const std::string& attribute, const id& value, const Context& context);
    static Request CDK_requestFirstByAttribute(const std::string& attribute, const id& value);
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Context& context);
    static Request CDK_requestAllSortedBy(const std::string& key, bool ascending);
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate,
                                          const Context& context);
    static Request CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate);

    // Running requests.
    static std::shared_ptr<NSArray> CDK_executeFetchRequest(const Request& request, const Context& context);
    static std::shared_ptr<NSArray> CDK_executeFetchRequest(const Request& request);
    static std::shared_ptr<Self> CDK_executeFetchRequestAndReturnFirstObject(const Request& request,
                                                                             const Context& context);
    static std::shared_ptr<Self> CDK_executeFetchRequestAndReturnFirstObject(const Request& request);
    static bool CDK_performFetch(const Controller& controller);

    // Finders.
    static std::shared_ptr<NSArray> CDK_findAllInContext(const Context& context);
    static std::shared_ptr<NSArray> CDK_findAll();
    static std::shared_ptr<NSArray> CDK_findAllWithPredicate(const Predicate& predicate, const Context& context);
    static std::shared_ptr<NSArray> CDK_findAllWithPredicate(const Predicate& predicate);
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& key, bool ascending, const Context& context);
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& key, bool ascending);
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& keys, bool ascending,
                                                        const Predicate& predicate, const Context& context);
    static std::shared_ptr<NSArray> CDK_findAllSortedBy(const std::string& keys, bool ascending,
                                                        const Predicate& predicate);
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const Context& context);
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value);
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const std::string& orderBy, bool ascending,
                                                        const Context& context);
    static std::shared_ptr<NSArray> CDK_findByAttribute(const std::string& attribute, const id& value,
                                                        const std::string& orderBy, bool ascending);
    static std::shared_ptr<Self> CDK_findFirstInContext(const Context& context);
    static std::shared_ptr<Self> CDK_findFirst();
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const Context& context);
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate);
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                            bool ascending, const Context& context);
    static std::shared_ptr<Self> CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                            bool ascending);
    static std::shared_ptr<Self> CDK_findFirstByAttribute(const std::string& attribute, const id& value,
                                                          const Context& context);
    static std::shared_ptr<Self> CDK_findFirstByAttribute(const std::string& attribute, const id& value);

    // Fetched-results controllers (sectioned by the group key path, no cache).
    static Controller CDK_fetchController(const Request& request, const Delegate& delegate, bool useFileCache,
                                          const std::string& groupBy, const Context& context);
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Delegate& delegate,
                                            const Context& context);
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Delegate& delegate);
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending, const Context& context);
    static Controller CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                            const std::string& sortBy, bool ascending);

    // Counts.
    static std::size_t CDK_countOfEntitiesWithContext(const Context& context);
    static std::size_t CDK_countOfEntities();
    static std::size_t CDK_countOfEntitiesWithPredicate(const Predicate& predicate, const Context& context);
    static std::size_t CDK_countOfEntitiesWithPredicate(const Predicate& predicate);
    static bool CDK_hasAtLeastOneEntityInContext(const Context& context);
    static bool CDK_hasAtLeastOneEntity();

    // Creating and deleting.
    static std::shared_ptr<Self> CDK_createInContext(const Context& context);
    static std::shared_ptr<Self> CDK_createEntity();
    static bool CDK_truncateAllInContext(const Context& context);
    static bool CDK_truncateAll();
    static bool CDK_deleteAllMatchingPredicate(const Predicate& predicate, const Context& context);
    static bool CDK_deleteAllMatchingPredicate(const Predicate& predicate);
    bool CDK_deleteInContext(const Context& context);
    bool CDK_deleteEntity();
    // The same object in the other context, or nil when its row is gone.
    std::shared_ptr<Self> CDK_inContext(const Context& context);
    std::shared_ptr<Self> CDK_inThreadContext();

    // Import from dictionaries (NSManagedObject+CoreDataKit_DataImport.h).
    static std::shared_ptr<Self> CDK_importFromDictionary(const id& data, const Context& context);
    static std::shared_ptr<Self> CDK_importFromDictionary(const id& data);
    static std::shared_ptr<Self> CDK_updateFromDictionary(const id& data, const Context& context);
    static std::shared_ptr<Self> CDK_updateFromDictionary(const id& data);
    // Every dictionary imported in one save; the objects as objects of the context.
    static std::shared_ptr<NSArray> CDK_importFromArray(const std::shared_ptr<NSArray>& list, const Context& context);
    static std::shared_ptr<NSArray> CDK_importFromArray(const std::shared_ptr<NSArray>& list);

    // Property descriptions of the entity for the names, in their order; unknown names are skipped.
    static std::shared_ptr<NSArray> CDK_propertiesNamed(const std::vector<std::string>& names);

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
    static Context current();
    Self* self_() { return static_cast<Self*>(this); }
};

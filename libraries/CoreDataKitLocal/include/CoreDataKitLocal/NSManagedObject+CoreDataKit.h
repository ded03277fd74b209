// The finders, creators and deleters of NSManagedObjectCDK<C> (declared in
// CoreDataKitLocal/NSManagedObjectCDK.h, which says what they do): the bodies,
// for the source that instantiates the mixin of a class, and the helpers'
// own declarations the callers of the finders use.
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
#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

// Builds and runs typed Core Data fetches, counts, inserts, deletes and imports for one
// managed-object class, Self. A finder gets the entity description from a context, wraps it in a
// request, refines that request with a predicate, limit or sort order, and hands it to the CDK
// helper functions together with the same context. The forms without a context argument fill one
// in and forward to the full form. Calls between these methods mostly go through Self, so a class
// that defines its own member of a name changes the methods built on it. Such a member hides all
// overloads of that name, so it must also offer the ones called here.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_entityName() -> std::string {
    int status = 0;
    // With a null buffer the function allocates the text itself, and the caller owns it. For a
    // class Booking the type name "7Booking" becomes "Booking"; a class inside a namespace keeps
    // its qualifier, as in "app::Booking".
    char* name = abi::__cxa_demangle(typeid(Self).name(), nullptr, nullptr, &status);
    // Copied into a string before the buffer is freed. If demangling fails, the raw type name is
    // used instead, so the result is still a string but hardly the name of an entity.
    std::string result = status == 0 && name ? name : typeid(Self).name();
    // Must be free and not delete, because the buffer comes from malloc. After a failed call the
    // pointer is null, which free accepts.
    std::free(name);
    return result;
}

// The class's own lookup takes precedence over the lookup by name. The choice is made at compile
// time, so a class without entityInManagedObjectContext still compiles, while a misspelt or
// differently typed one silently selects the other branch.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_entityDescriptionInContext(const Context& context)
    -> std::shared_ptr<NSEntityDescription> {
    if constexpr (requires { Self::entityInManagedObjectContext(context); }) {
        return Self::entityInManagedObjectContext(context);
    } else {
        // Here CDK_entityName must match an entity name in the model. A class whose C++ name
        // differs from its entity has to define its own CDK_entityName or
        // entityInManagedObjectContext.
        return NSEntityDescription::entityForName(Self::CDK_entityName(), context);
    }
}

// The description comes from the context of the calling thread, so the thread on which this is
// called matters.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_entityDescription() -> std::shared_ptr<NSEntityDescription> {
    return Self::CDK_entityDescriptionInContext(CDK_contextForCurrentThread());
}

// Root of the request builders: the requests below all start here unless the class replaces a
// step. Only the entity is given at this point; predicate, limit and sort order are added by the
// callers.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_createFetchRequestInContext(const Context& context) -> Request {
    return CDKRequest(Self::CDK_entityDescriptionInContext(context));
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_createFetchRequest() -> Request {
    return Self::CDK_createFetchRequestInContext(current());
}

// Adds no condition of its own. It is a separate step so that a class can replace what "all" means
// for the finders, the count and the truncation that start from it, without touching the predicate
// requests.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllInContext(const Context& context) -> Request {
    return Self::CDK_createFetchRequestInContext(context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAll() -> Request {
    return Self::CDK_requestAllInContext(current());
}

// Starts from CDK_createFetchRequestInContext and not from CDK_requestAllInContext, so a class
// that narrows only the latter does not narrow requests with a predicate.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllWithPredicate(const Predicate& predicate, const Context& context)
    -> Request {
    auto request = Self::CDK_createFetchRequestInContext(context);
    request->setPredicate(predicate);
    return request;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllWithPredicate(const Predicate& predicate) -> Request {
    return Self::CDK_requestAllWithPredicate(predicate, current());
}

// Turns the attribute and value into an equality predicate and then takes the predicate route, so
// a replaced CDK_requestAllWithPredicate also governs searches by attribute.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllWhere(const std::string& attribute, const id& value,
                                                   const Context& context) -> Request {
    return Self::CDK_requestAllWithPredicate(CDKEqualityPredicate(attribute, value), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllWhere(const std::string& attribute, const id& value) -> Request {
    return Self::CDK_requestAllWhere(attribute, value, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestFirstWithPredicate(const Predicate& predicate, const Context& context)
    -> Request {
    auto request = Self::CDK_requestAllWithPredicate(predicate, context);
    // Written into the request that CDK_requestAllWithPredicate returned. A class that replaces
    // that method must therefore return a request of its own for each call, or the limit would
    // leak into other fetches.
    request->setFetchLimit(1);
    return request;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestFirstWithPredicate(const Predicate& predicate) -> Request {
    return Self::CDK_requestFirstWithPredicate(predicate, current());
}

// Differs from CDK_requestAllWhere in two ways: at most one object is asked for, and the
// properties to fetch are narrowed to the searched attribute. No sort order is set, so nothing
// here decides which of several equal matches is returned.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestFirstByAttribute(const std::string& attribute, const id& value,
                                                           const Context& context) -> Request {
    auto request = Self::CDK_requestAllWhere(attribute, value, context);
    request->setFetchLimit(1);
    // Names only the attribute that was searched for. Callers that go on to read many other
    // attributes may prefer CDK_requestFirstWithPredicate, which sets no such list.
    CDKSetPropertiesToFetch(request, {attribute});
    return request;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestFirstByAttribute(const std::string& attribute, const id& value) -> Request {
    return Self::CDK_requestFirstByAttribute(attribute, value, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllSortedBy(const std::string& keys, bool ascending, const Context& context)
    -> Request {
    auto request = Self::CDK_requestAllInContext(context);
    // The text may hold several sort keys, split by CDKSplitSortKeys. The one ascending flag is
    // passed for the whole list, so mixed directions cannot be expressed through this method.
    request->setSortDescriptors(CDKSortDescriptors(CDKSplitSortKeys(keys), ascending));
    return request;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllSortedBy(const std::string& key, bool ascending) -> Request {
    return Self::CDK_requestAllSortedBy(key, ascending, current());
}

// Unlike the form without a predicate, this one also sets a batch size. The grouped fetches and
// the sorted first-object search are built on it and so inherit that setting.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllSortedBy(const std::string& keys, bool ascending,
                                                      const Predicate& predicate, const Context& context) -> Request {
    auto request = Self::CDK_requestAllWithPredicate(predicate, context);
    // Read anew for each request, so a changed default affects requests built later and not those
    // already made.
    request->setFetchBatchSize(CDK_defaultBatchSize());
    request->setSortDescriptors(CDKSortDescriptors(CDKSplitSortKeys(keys), ascending));
    return request;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_requestAllSortedBy(const std::string& keys, bool ascending,
                                                      const Predicate& predicate) -> Request {
    return Self::CDK_requestAllSortedBy(keys, ascending, predicate, current());
}

// Runs a request built elsewhere; nothing checks here that its entity is the one of Self. The
// array carries no element type, so the caller must know what it asked for.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_executeFetchRequest(const Request& request, const Context& context)
    -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(request, context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_executeFetchRequest(const Request& request) -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(request, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_executeFetchRequestAndReturnFirstObject(const Request& request,
                                                                           const Context& context)
    -> std::shared_ptr<Self> {
    // The helper returns an untyped managed object, and as gives it the type of the class. The
    // request should therefore be one for the entity of Self.
    return as<Self>(CDKExecuteFetchRequestAndReturnFirstObject(request, context));
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_executeFetchRequestAndReturnFirstObject(const Request& request)
    -> std::shared_ptr<Self> {
    return Self::CDK_executeFetchRequestAndReturnFirstObject(request, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_performFetch(const Controller& controller) -> bool {
    return CDKPerformFetch(controller);
}

// The same context serves to look up the entity and to run the request. Keep the two together when
// changing this, since the description belongs to the model reached through that context.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllInContext(const Context& context) -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(Self::CDK_requestAllInContext(context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAll() -> std::shared_ptr<NSArray> {
    return Self::CDK_findAllInContext(current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllWithPredicate(const Predicate& predicate, const Context& context)
    -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(Self::CDK_requestAllWithPredicate(predicate, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllWithPredicate(const Predicate& predicate) -> std::shared_ptr<NSArray> {
    return Self::CDK_findAllWithPredicate(predicate, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllSortedBy(const std::string& key, bool ascending, const Context& context)
    -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(Self::CDK_requestAllSortedBy(key, ascending, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllSortedBy(const std::string& key, bool ascending) -> std::shared_ptr<NSArray> {
    return Self::CDK_findAllSortedBy(key, ascending, current());
}

// A sorted search with a predicate goes through the batched request, while the overload without a
// predicate goes through the one that sets no batch size.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate,
                                                   const Context& context) -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(Self::CDK_requestAllSortedBy(keys, ascending, predicate, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findAllSortedBy(const std::string& keys, bool ascending, const Predicate& predicate)
    -> std::shared_ptr<NSArray> {
    return Self::CDK_findAllSortedBy(keys, ascending, predicate, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findByAttribute(const std::string& attribute, const id& value,
                                                   const Context& context) -> std::shared_ptr<NSArray> {
    return CDKExecuteFetchRequest(Self::CDK_requestAllWhere(attribute, value, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findByAttribute(const std::string& attribute, const id& value)
    -> std::shared_ptr<NSArray> {
    return Self::CDK_findByAttribute(attribute, value, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findByAttribute(const std::string& attribute, const id& value,
                                                   const std::string& orderBy, bool ascending, const Context& context)
    -> std::shared_ptr<NSArray> {
    // Builds the equality predicate directly instead of calling CDK_requestAllWhere, because the
    // sorted request takes a predicate. A class that replaces CDK_requestAllWhere therefore does
    // not affect this ordered form.
    auto request = Self::CDK_requestAllSortedBy(orderBy, ascending, CDKEqualityPredicate(attribute, value), context);
    return CDKExecuteFetchRequest(request, context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findByAttribute(const std::string& attribute, const id& value,
                                                   const std::string& orderBy, bool ascending)
    -> std::shared_ptr<NSArray> {
    return Self::CDK_findByAttribute(attribute, value, orderBy, ascending, current());
}

// The request has neither a limit nor a sort order at this point; picking one object is left to
// the executing method. Use the form with sortBy when it matters which object comes first.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstInContext(const Context& context) -> std::shared_ptr<Self> {
    return Self::CDK_executeFetchRequestAndReturnFirstObject(Self::CDK_requestAllInContext(context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirst() -> std::shared_ptr<Self> {
    return Self::CDK_findFirstInContext(current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstWithPredicate(const Predicate& predicate, const Context& context)
    -> std::shared_ptr<Self> {
    return Self::CDK_executeFetchRequestAndReturnFirstObject(Self::CDK_requestFirstWithPredicate(predicate, context),
                                                             context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstWithPredicate(const Predicate& predicate) -> std::shared_ptr<Self> {
    return Self::CDK_findFirstWithPredicate(predicate, current());
}

// The sort order decides the answer: with values 3, 7 and 5 and ascending false, the object
// holding 7 is the first. The request built here sets a batch size but no limit of one.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                          bool ascending, const Context& context)
    -> std::shared_ptr<Self> {
    return Self::CDK_executeFetchRequestAndReturnFirstObject(
        Self::CDK_requestAllSortedBy(sortBy, ascending, predicate, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstWithPredicate(const Predicate& predicate, const std::string& sortBy,
                                                          bool ascending) -> std::shared_ptr<Self> {
    return Self::CDK_findFirstWithPredicate(predicate, sortBy, ascending, current());
}

// Goes through CDK_requestFirstByAttribute, so the request carries a limit of one and the narrowed
// property list.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstByAttribute(const std::string& attribute, const id& value,
                                                        const Context& context) -> std::shared_ptr<Self> {
    return Self::CDK_executeFetchRequestAndReturnFirstObject(
        Self::CDK_requestFirstByAttribute(attribute, value, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_findFirstByAttribute(const std::string& attribute, const id& value)
    -> std::shared_ptr<Self> {
    return Self::CDK_findFirstByAttribute(attribute, value, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_fetchController(const Request& request, const Delegate& delegate, bool useFileCache,
                                                   const std::string& groupBy, const Context& context) -> Controller {
    // For a class Booking the cache name is "CoreDataKit-Cache-Booking". It depends on the class
    // alone and not on the predicate, sort order or grouping, so controllers of one class that ask
    // for the cache share a name.
    return CDKFetchController(request, delegate, useFileCache ? "CoreDataKit-Cache-" + Self::CDK_entityName() : "",
                              groupBy, context);
}

// Returns a controller whose fetch has already been run once, so the caller need not start it.
// groupBy is not added to the sort keys; the order of the rows comes from sortBy alone. The file
// cache is turned off here.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                                     const std::string& sortBy, bool ascending,
                                                     const Delegate& delegate, const Context& context) -> Controller {
    auto controller = Self::CDK_fetchController(Self::CDK_requestAllSortedBy(sortBy, ascending, predicate, context),
                                                delegate, false, groupBy, context);
    // Runs after the controller has received its request, delegate and grouping. The bool result
    // is not passed on, so a caller who must know whether the fetch succeeded has to run
    // CDK_performFetch itself.
    Self::CDK_performFetch(controller);
    return controller;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                                     const std::string& sortBy, bool ascending,
                                                     const Delegate& delegate) -> Controller {
    return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, delegate, current());
}

// Passes a default-constructed delegate, for callers who only read the results and do not want to
// follow changes.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                                     const std::string& sortBy, bool ascending, const Context& context)
    -> Controller {
    return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, Delegate(), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_fetchAllGroupedBy(const std::string& groupBy, const Predicate& predicate,
                                                     const std::string& sortBy, bool ascending) -> Controller {
    return Self::CDK_fetchAllGroupedBy(groupBy, predicate, sortBy, ascending, Delegate(), current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_countOfEntitiesWithContext(const Context& context) -> std::size_t {
    // Counts through CDKCount with the request that CDK_findAllInContext would run, so both cover
    // the same set of objects.
    return CDKCount(Self::CDK_requestAllInContext(context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_countOfEntities() -> std::size_t {
    return Self::CDK_countOfEntitiesWithContext(current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_countOfEntitiesWithPredicate(const Predicate& predicate, const Context& context)
    -> std::size_t {
    return CDKCount(Self::CDK_requestAllWithPredicate(predicate, context), context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_countOfEntitiesWithPredicate(const Predicate& predicate) -> std::size_t {
    // Uses the default context, whereas CDK_countOfEntities uses the one of the current thread. On
    // a thread with its own context the two may look at different unsaved changes, so pass a
    // context when the numbers are to be compared.
    return Self::CDK_countOfEntitiesWithPredicate(predicate, CDK_defaultContext());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_hasAtLeastOneEntityInContext(const Context& context) -> bool {
    // The cast makes the comparison signed: a count of SIZE_MAX turns into -1 and gives false, and
    // zero gives false as well.
    return static_cast<int>(Self::CDK_countOfEntitiesWithContext(context)) > 0;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_hasAtLeastOneEntity() -> bool {
    return Self::CDK_hasAtLeastOneEntityInContext(current());
}

// Mirrors the choice made for the entity description: a class with its own
// insertInManagedObjectContext creates its objects through it, and another class is inserted by
// entity name. That own function must return something convertible to a shared pointer to Self.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_createInContext(const Context& context) -> std::shared_ptr<Self> {
    if constexpr (requires { Self::insertInManagedObjectContext(context); }) {
        return Self::insertInManagedObjectContext(context);
    } else {
        // Inserting by name yields a general managed object, so the result is converted to the
        // class. The entity must be one whose objects are of type Self.
        return as<Self>(NSEntityDescription::insertNewObjectForEntityForName(Self::CDK_entityName(), context));
    }
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_createEntity() -> std::shared_ptr<Self> {
    return Self::CDK_createInContext(current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_truncateAllInContext(const Context& context) -> bool {
    // Fetches the objects first and then deletes them in the same context. Nothing is saved here,
    // so a caller who wants the deletion stored must see to the save.
    CDKDeleteAll(Self::CDK_findAllInContext(context), context);
    // Constant, so true also comes back when there was nothing to delete; it says nothing about
    // how many objects were removed.
    return true;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_truncateAll() -> bool {
    return Self::CDK_truncateAllInContext(current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_deleteAllMatchingPredicate(const Predicate& predicate, const Context& context)
    -> bool {
    auto request = Self::CDK_requestAllWithPredicate(predicate, context);
    // Deletion needs to know which objects match, not what they contain, so this and the next
    // setting ask for objects without their attribute values. CDK_truncateAllInContext does not do
    // this and uses the plain request.
    request->setReturnsObjectsAsFaults(true);
    request->setIncludesPropertyValues(false);
    CDKDeleteAll(CDKExecuteFetchRequest(request, context), context);
    // As with truncation the value is constant: a predicate without matches also gives true.
    return true;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_deleteAllMatchingPredicate(const Predicate& predicate) -> bool {
    return Self::CDK_deleteAllMatchingPredicate(predicate, current());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_deleteInContext(const Context& context) -> bool {
    // The context is used without a null check, so it must exist, and it should be the one the
    // object belongs to. self() supplies the owning pointer that deleteObject is given, cast to
    // the base class.
    context->deleteObject(std::static_pointer_cast<NSManagedObject>(self_()->self()));
    return true;
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_deleteEntity() -> bool {
    // Takes the object's own context, not that of the current thread. The object must therefore
    // still belong to a context when this is called.
    return self_()->CDK_deleteInContext(self_()->managedObjectContext());
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_inContext(const Context& context) -> std::shared_ptr<Self> {
    // Only the object's ID is carried over, not its values, so changes made to this instance are
    // not copied by this step. The returned pointer should be used with the given context and this
    // one with its own.
    return as<Self>(CDKObjectInContext(self_()->objectID(), context));
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_inThreadContext() -> std::shared_ptr<Self> {
    return self_()->CDK_inContext(current());
}

// The entity description and the new object use the same context. The description is obtained
// through Self, so a class with its own entity lookup is imported under that entity.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_importFromDictionary(const id& data, const Context& context)
    -> std::shared_ptr<Self> {
    return as<Self>(CDKImportFromDictionary(Self::CDK_entityDescriptionInContext(context), data, context));
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_importFromDictionary(const id& data) -> std::shared_ptr<Self> {
    // The import and update forms without a context use the default context, not the current
    // thread's as the finders do. On a background thread pass the context explicitly if the object
    // is to be used there.
    return Self::CDK_importFromDictionary(data, CDK_defaultContext());
}

// Choose this over the import form when the data may describe an object that exists already, since
// it goes through the helper that matches on the key value.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_updateFromDictionary(const id& data, const Context& context)
    -> std::shared_ptr<Self> {
    return as<Self>(CDKUpdateFromDictionary(Self::CDK_entityDescriptionInContext(context), data, context));
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_updateFromDictionary(const id& data) -> std::shared_ptr<Self> {
    return Self::CDK_updateFromDictionary(data, CDK_defaultContext());
}

// The list goes to the helper as a whole instead of through CDK_importFromDictionary item by item,
// so a class that replaces the single import does not change this one.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_importFromArray(const std::shared_ptr<NSArray>& list, const Context& context)
    -> std::shared_ptr<NSArray> {
    return CDKImportFromArray(Self::CDK_entityDescriptionInContext(context), list, context);
}

template <class Self>
auto NSManagedObjectCDK<Self>::CDK_importFromArray(const std::shared_ptr<NSArray>& list) -> std::shared_ptr<NSArray> {
    return Self::CDK_importFromArray(list, CDK_defaultContext());
}

// Needs the entity description and so, although it takes no context, depends on the context of the
// calling thread.
template <class Self>
auto NSManagedObjectCDK<Self>::CDK_propertiesNamed(const std::vector<std::string>& names) -> std::shared_ptr<NSArray> {
    return CDKPropertiesNamed(Self::CDK_entityDescription(), names);
}

// The context is asked for at each call and not stored, so the same finder may use different
// contexts on different threads. Changing this function redirects most forms without a context,
// but not those that name CDK_defaultContext, nor CDK_entityDescription, which asks for the
// thread's context itself.
template <class Self>
auto NSManagedObjectCDK<Self>::current() -> Context {
    return CDK_contextForCurrentThread();
}

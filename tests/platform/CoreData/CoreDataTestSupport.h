// The object store tests' model and fixture: the travel model of
// data/Travel.wmmodel (every attribute type on Booking; ordered, unordered and
// many-to-many relationships with inverses and every delete rule), a store in
// a temporary folder, and the model's classes (generated from the model, with
// the hand-written BookingMO.h and RouteMO.h) registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BookingMO.h"
#include "CoreData/CoreData.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TravelModelClasses.h"

// Without the environment variable the name is looked up in the current directory, so
// Travel.wmmodel becomes ./Travel.wmmodel.
inline std::string testDataPath(const std::string& name) {
    const char* folder = std::getenv("WAYMINDER_TEST_DATA");
    return std::string(folder ? folder : ".") + "/" + name;
}

// Gives null when the model cannot be read. The EXPECT only records the failure, because an ASSERT
// cannot be used in a function that returns a value, so callers check the result themselves.
inline std::shared_ptr<NSManagedObjectModel> loadTravelModel() {
    std::shared_ptr<NSError> error;
    auto model =
        NSManagedObjectModel::initWithContentsOfURL(NSURL::fileURLWithPath(testDataPath("Travel.wmmodel")), &error);
    EXPECT_TRUE(model) << (error ? error->descriptionText() : "");
    return model;
}

// Binary mode keeps line ends and zero bytes as they are in the file. A file that cannot be opened
// reads as an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::shared_ptr<NSDictionary> migrationOptions() {
    return NSDictionary::dictionaryWithPairs({{NSStr(NSMigratePersistentStoresAutomaticallyOption), NSBool(true)},
                                              {NSStr(NSInferMappingModelAutomaticallyOption), NSBool(true)}});
}

// A travel store in a temporary folder, with one context on it.
class StoreTest : public ::testing::Test {
protected:
    // The order matters: the classes are registered before a store is opened, and newContext falls
    // back on coordinator_, which must be set by then. A failed ASSERT here makes GoogleTest skip
    // the test's body, so tests can use the members without checking them.
    void SetUp() override {
        registerTravelModelClasses();
        model_ = loadTravelModel();
        ASSERT_TRUE(model_);
        coordinator_ = openCoordinator(model_);
        ASSERT_TRUE(coordinator_);
        context_ = newContext();
    }

    std::string storePath() const { return folder_.path() + "/Travel.sqlite"; }
    std::shared_ptr<NSURL> storeURL() const { return NSURL::fileURLWithPath(storePath()); }

    // A coordinator on the model with the store file added (nil on failure, with the error).
    std::shared_ptr<NSPersistentStoreCoordinator> openCoordinator(const std::shared_ptr<NSManagedObjectModel>& model,
                                                                  std::shared_ptr<NSDictionary> options = nullptr,
                                                                  std::shared_ptr<NSError>* error = nullptr) {
        // The store's error goes to a local first, so callers may leave the error argument out.
        // When it is given, it is overwritten on success too.
        auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
        std::shared_ptr<NSError> failure;
        auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, storeURL(), options, &failure);
        if (error) *error = failure;
        return store ? coordinator : nullptr;
    }

    // An empty argument means the fixture's coordinator. Passing another one puts the context on a
    // second stack, over the same file if openCoordinator made it.
    std::shared_ptr<NSManagedObjectContext> newContext(std::shared_ptr<NSPersistentStoreCoordinator> coordinator = {}) {
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator ? coordinator : coordinator_);
        return context;
    }

    // The new object is only pending in its context until save is called on that same context.
    std::shared_ptr<NSManagedObject> insert(const std::string& entity,
                                            const std::shared_ptr<NSManagedObjectContext>& context = {}) {
        return NSEntityDescription::insertNewObjectForEntityForName(entity, context ? context : context_);
    }

    // Sets the reference and nothing else; a test that depends on another attribute sets it on the
    // returned object.
    std::shared_ptr<NSManagedObject> booking(const std::string& reference,
                                             const std::shared_ptr<NSManagedObjectContext>& context = {}) {
        auto object = insert("Booking", context);
        object->setValueForKey(NSStr(reference), "reference");
        return object;
    }

    // A failing ASSERT leaves only this function, not the test that called it, so the test goes on
    // with its next statement.
    void save(const std::shared_ptr<NSManagedObjectContext>& context = {}) {
        std::shared_ptr<NSError> error;
        ASSERT_TRUE((context ? context : context_)->save(&error)) << (error ? error->descriptionText() : "");
    }

    // A null predicate takes all objects of the entity, and a null sort leaves them in store
    // order. On failure the test is marked failed and an empty array comes back, so callers can
    // count or loop over the result without a null check.
    std::shared_ptr<NSArray> fetch(const std::string& entity, const std::shared_ptr<NSPredicate>& predicate = nullptr,
                                   const std::shared_ptr<NSManagedObjectContext>& context = {},
                                   std::shared_ptr<NSArray> sort = nullptr) {
        auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
        request->setPredicate(predicate);
        request->setSortDescriptors(std::move(sort));
        std::shared_ptr<NSError> error;
        auto results = (context ? context : context_)->executeFetchRequest(request, &error);
        EXPECT_TRUE(results) << (error ? error->descriptionText() : "");
        return results ? results : NSArray::array();
    }

    // The values of a key of the objects, as text ("nil" for nil), in order.
    static std::vector<std::string> texts(const std::shared_ptr<NSArray>& objects, const std::string& key) {
        std::vector<std::string> out;
        for (const auto& object : *objects) {
            id value = object->valueForKey(key);
            out.push_back(value ? value->descriptionText() : "nil");
        }
        return out;
    }

    // The store is closed and opened again with a new coordinator and context.
    void reopen() {
        // Both members let go of the old pair before the file is opened again, so the new context
        // has to read what was saved. A shared pointer the test still holds keeps its old object
        // alive.
        context_.reset();
        coordinator_.reset();
        coordinator_ = openCoordinator(model_);
        ASSERT_TRUE(coordinator_);
        context_ = newContext();
    }

    // Members are destroyed in reverse order, so the context and the coordinator go before the
    // folder that holds their file. Keep this declaration first.
    TemporaryFolder folder_{"wayminder-coredata"};
    std::shared_ptr<NSManagedObjectModel> model_;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
    std::shared_ptr<NSManagedObjectContext> context_;
};

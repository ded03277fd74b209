// Joins a model to its stores and serialises every access to them: contexts
// on several threads may share one coordinator, and each store operation runs
// under the coordinator's lock (a recursive mutex that lock() and unlock()
// expose). Each entity lives in the first store added (store configurations
// are not supported).
//
// Adding an SQLite store opens or creates the file and checks it at once, so
// that a caller can delete a bad file and retry:
// - a file that is not an SQLite database, or whose store data is damaged:
//   nil and NSFileReadCorruptFileError (259);
// - an SQLite database that is not a store of this kind:
//   NSPersistentStoreIncompatibleSchemaError (134020);
// - a store written with a model whose version hashes differ from this
//   model's: without NSMigratePersistentStoresAutomaticallyOption and
//   NSInferMappingModelAutomaticallyOption, NSPersistentStoreIncompatibleVersionHashError
//   (134100); with both, the store is migrated in one transaction (entities,
//   attributes and relationships added and removed; see docs/ARCHITECTURE.md
//   for what can be inferred). A migration that cannot be inferred, or that
//   fails, gives NSMigrationError (134110) and leaves the file as it was.
// Nothing is written to a file that fails these checks. The database runs in
// WAL journal mode.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSDictionary;
class NSError;
class NSManagedObjectID;
class NSManagedObjectModel;
class NSPersistentStore;
class NSString;
class NSURL;

class NSPersistentStoreCoordinator : public NSObject {
public:
    // Makes the model immutable (it must not be nil).
    explicit NSPersistentStoreCoordinator(std::shared_ptr<NSManagedObjectModel> model);
    static std::shared_ptr<NSPersistentStoreCoordinator> initWithManagedObjectModel(
        std::shared_ptr<NSManagedObjectModel> model);
    ~NSPersistentStoreCoordinator() override;

    std::shared_ptr<NSManagedObjectModel> managedObjectModel() const { return model_; }

    // A new store of the type at the URL (a file URL for NSSQLiteStoreType,
    // ignored for NSInMemoryStoreType), or nil and an error (see above;
    // NSPersistentStoreInvalidTypeError for an unknown type, NSCoreDataError
    // for a configuration, which must be nil, NSPersistentStoreOpenError when
    // the file cannot be opened or made, or could only be read: with its
    // shared-memory file unreadable or a folder, SQLite reads a store that it
    // lets nobody write). The folder must exist.
    [[nodiscard]] std::shared_ptr<NSPersistentStore> addPersistentStoreWithType(
        const std::string& storeType, const std::shared_ptr<NSString>& configuration, const std::shared_ptr<NSURL>& URL,
        const std::shared_ptr<NSDictionary>& options, std::shared_ptr<NSError>* error);
    // Closes the store. Objects of it that contexts still hold become
    // inaccessible. False (NSInvalidArgumentException is not raised) when the
    // store is not one of this coordinator's.
    [[nodiscard]] bool removePersistentStore(const std::shared_ptr<NSPersistentStore>& store,
                                             std::shared_ptr<NSError>* error);
    // NSPersistentStore objects, in the order they were added.
    std::shared_ptr<NSArray> persistentStores() const;
    std::shared_ptr<NSPersistentStore> persistentStoreForURL(const std::shared_ptr<NSURL>& URL) const;
    // The identifier a URIRepresentation names, or nil when it names no store
    // or entity of this coordinator, or is temporary.
    std::shared_ptr<NSManagedObjectID> managedObjectIDForURIRepresentation(const std::shared_ptr<NSURL>& URL) const;
    std::shared_ptr<NSDictionary> metadataForPersistentStore(const std::shared_ptr<NSPersistentStore>& store) const;

    // Removes a store's file with its "-wal", "-shm" and "-journal" siblings
    // (those that exist). Close the store first (removePersistentStore). True
    // when nothing of it remains; false and an error (NSFileManager's) otherwise.
    [[nodiscard]] static bool destroyPersistentStoreAtURL(const std::shared_ptr<NSURL>& URL,
                                                          const std::string& storeType,
                                                          const std::shared_ptr<NSDictionary>& options,
                                                          std::shared_ptr<NSError>* error);

    // The coordinator's lock, recursive; contexts take it around every store access.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    [[nodiscard]] bool tryLock() { return mutex_.try_lock(); }

    std::string className() const override { return "NSPersistentStoreCoordinator"; }

private:
    friend struct CDAccess;
    std::shared_ptr<NSManagedObjectModel> model_;
    std::vector<std::shared_ptr<NSPersistentStore>> stores_;
    mutable std::recursive_mutex mutex_;
};

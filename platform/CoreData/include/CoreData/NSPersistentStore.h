// One store of a coordinator: an SQLite file (NSSQLiteStoreType) or an
// in-memory database (NSInMemoryStoreType, an SQLite database that lives as
// long as the store). Stores are made by
// NSPersistentStoreCoordinator::addPersistentStoreWithType.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSDictionary;
class NSPersistentStoreCoordinator;
class NSURL;
class CDStore;

// Store types.
inline constexpr NSStringConstant NSSQLiteStoreType{"SQLite"};
inline constexpr NSStringConstant NSInMemoryStoreType{"InMemory"};

// Options of addPersistentStoreWithType (NSNumber booleans). With both set,
// a store written with another model is migrated to the coordinator's model
// when it is opened (see NSPersistentStoreCoordinator.h).
inline constexpr NSStringConstant NSMigratePersistentStoresAutomaticallyOption{
    "NSMigratePersistentStoresAutomaticallyOption"};
inline constexpr NSStringConstant NSInferMappingModelAutomaticallyOption{"NSInferMappingModelAutomaticallyOption"};

// Keys of a store's metadata.
inline constexpr NSStringConstant NSStoreTypeKey{"NSStoreType"};  // the store type
inline constexpr NSStringConstant NSStoreUUIDKey{
    "NSStoreUUID"};  // the store's identifier, made when the file was created
inline constexpr NSStringConstant NSStoreModelVersionHashesKey{
    "NSStoreModelVersionHashes"};  // entity name to version hash (NSData)

class NSPersistentStore : public NSObject {
public:
    ~NSPersistentStore() override;

    const std::string& type() const { return type_; }
    // The file's URL; nil for an in-memory store.
    std::shared_ptr<NSURL> URL() const { return url_; }
    std::shared_ptr<NSDictionary> options() const { return options_; }
    // The store's identifier (NSStoreUUIDKey of its metadata).
    const std::string& identifier() const { return identifier_; }
    // NSStoreTypeKey, NSStoreUUIDKey and NSStoreModelVersionHashesKey.
    std::shared_ptr<NSDictionary> metadata() const { return metadata_; }
    // nil once the store has been removed from its coordinator.
    std::shared_ptr<NSPersistentStoreCoordinator> persistentStoreCoordinator() const { return coordinator_.lock(); }

    std::string className() const override { return "NSPersistentStore"; }
    std::shared_ptr<NSString> description() const override;

private:
    struct Key {
        explicit Key() = default;
    };

public:
    NSPersistentStore(Key, std::string type, std::shared_ptr<NSURL> url, std::shared_ptr<NSDictionary> options);

private:
    friend struct CDAccess;
    friend class NSPersistentStoreCoordinator;
    std::string type_;
    std::shared_ptr<NSURL> url_;
    std::shared_ptr<NSDictionary> options_;
    std::string identifier_;
    std::shared_ptr<NSDictionary> metadata_;
    std::weak_ptr<NSPersistentStoreCoordinator> coordinator_;
    // Unique among the stores of the process: part of every object identifier of this store.
    uint64_t key_;
    // The open database; null once the store has been removed.
    std::unique_ptr<CDStore> backend_;
};

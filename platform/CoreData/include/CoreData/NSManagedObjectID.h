// The identity of a managed object: its entity, its store and its row's
// primary key. An object inserted into a context has a temporary identifier
// until it is saved or obtainPermanentIDsForObjects gives it its permanent
// one; the object then answers a new NSManagedObjectID. Identifiers are
// immutable and may be passed between threads and contexts: a context's
// objectWithID gives its own object for the same row.
//
// Equality: two permanent identifiers are equal when they name the same row of
// the same store (the same entity and primary key); a temporary identifier is
// equal only to itself.
#pragma once

#include <cstdint>
#include <memory>

#include "Foundation/NSObject.h"

class NSEntityDescription;
class NSManagedObject;
class NSPersistentStore;
class NSURL;

class NSManagedObjectID : public NSObject {
public:
    std::shared_ptr<NSEntityDescription> entity() const { return entity_; }
    // nil for a temporary identifier, or when the store has been removed.
    std::shared_ptr<NSPersistentStore> persistentStore() const { return store_.lock(); }
    bool isTemporaryID() const { return storeKey_ == 0; }
    // "x-coredata://<store identifier>/<entity>/p<primary key>" for a permanent
    // identifier, "x-coredata:///<entity>/t<number>" for a temporary one.
    // NSPersistentStoreCoordinator::managedObjectIDForURIRepresentation reads it back.
    std::shared_ptr<NSURL> URIRepresentation() const;

    std::string className() const override { return "NSManagedObjectID"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

private:
    struct Key {
        explicit Key() = default;
    };

public:
    NSManagedObjectID(Key, std::shared_ptr<NSEntityDescription> entity, std::weak_ptr<NSPersistentStore> store,
                      uint64_t storeKey, int64_t key);

private:
    friend struct CDAccess;
    bool equals(const NSObject& other) const override;

    std::shared_ptr<NSEntityDescription> entity_;
    std::weak_ptr<NSPersistentStore> store_;
    // A number unique to the store object for the life of the process; 0 for a temporary identifier.
    uint64_t storeKey_;
    // The row's primary key, or the temporary identifier's number.
    int64_t key_;
    // A temporary identifier's object (each has its own identifier).
    std::weak_ptr<NSManagedObject> object_;
};

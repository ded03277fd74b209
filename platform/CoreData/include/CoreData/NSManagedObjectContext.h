// A scratch pad of managed objects on one coordinator, confined to the thread
// that uses it (the plain init of the platform: no locking inside; use one
// context per thread and pass NSManagedObjectIDs between them).
//
// Objects. Each row has at most one object per context (objectWithID and
// fetches give the same object for the same row while it is alive). The
// context keeps strong references only to objects with unsaved changes
// (insertedObjects, updatedObjects, deletedObjects); other objects live as
// long as someone holds them.
//
// Deleting applies the delete rules at once: nullify removes the object from
// its related objects' inverse relationships, cascade deletes the related
// objects, deny is checked when saving, no action leaves the other side alone.
//
// Saving writes every change of the context to its stores, each store in one
// SQLite transaction, after validating the changed objects (non-optional
// properties, to-many counts, deny rules, value classes and integer ranges;
// several failures give NSValidationMultipleErrorsError with the errors under
// NSDetailedErrorsKey). A failed save returns false with an error; the store
// is unchanged and the context keeps its changes. Inserted objects get their
// permanent identifiers.
//
// Optimistic locking and merge policies. Each row carries a version that
// every save of it increments. When a save finds that a row it changes or
// deletes was saved by someone else since it was read, the merge policy
// decides:
// - NSErrorMergePolicy (the default): the save fails with
//   NSManagedObjectMergeError and the conflicts (NSPersistentStoreSaveConflictsErrorKey);
// - NSMergeByPropertyStoreTrumpMergePolicy: properties the other save changed
//   keep the store's value, the object's other changes are written;
// - NSMergeByPropertyObjectTrumpMergePolicy: the object's changed properties
//   are written, its other properties take the store's values;
// - NSOverwriteMergePolicy: the object's whole state is written over the row;
// - NSRollbackMergePolicy: the object's changes are dropped for the store's row.
// A row that another save deleted stays deleted under every policy but the
// error policy: the object's changes to it are dropped and the object leaves
// the context. Deleting a row that another save changed deletes it.
//
// Notifications (NSNotificationCenter::defaultCenter(), object = the context,
// posted on the context's thread):
// - NSManagedObjectContextWillSaveNotification before a save writes anything;
// - NSManagedObjectContextDidSaveNotification after a successful save that
//   changed something, with NSSets of the saved objects under
//   NSInsertedObjectsKey, NSUpdatedObjectsKey and NSDeletedObjectsKey (keys
//   with no object are left out). Another context passes it to
//   mergeChangesFromContextDidSaveNotification;
// - NSManagedObjectContextObjectsDidChangeNotification, the hook for anything
//   that follows a context's objects (fetched-results controllers): posted by
//   processPendingChanges when objects were inserted, changed or deleted
//   since its last run, with NSSets of this context's objects under
//   NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey and
//   NSRefreshedObjectsKey (objects whose values refreshObject reloaded).
//   processPendingChanges runs when called, at the start of save, at the end
//   of mergeChangesFromContextDidSaveNotification (so the merged changes are
//   announced as one notification before it returns) and after
//   refreshObject. reset posts it with NSInvalidatedAllObjectsKey (an NSArray
//   of the objects that were registered).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSArray;
class NSError;
class NSFetchRequest;
class NSManagedObject;
class NSManagedObjectID;
class NSNotification;
class NSPersistentStoreCoordinator;
class NSSet;
struct CDContextState;

// Merge policies; the numbers are the platform's.
enum NSMergePolicyType : unsigned long {
    NSErrorMergePolicyType = 0x00,
    NSMergeByPropertyStoreTrumpMergePolicyType = 0x01,
    NSMergeByPropertyObjectTrumpMergePolicyType = 0x02,
    NSOverwriteMergePolicyType = 0x03,
    NSRollbackMergePolicyType = 0x04,
};
inline constexpr NSMergePolicyType NSErrorMergePolicy = NSErrorMergePolicyType;
inline constexpr NSMergePolicyType NSMergeByPropertyStoreTrumpMergePolicy = NSMergeByPropertyStoreTrumpMergePolicyType;
inline constexpr NSMergePolicyType NSMergeByPropertyObjectTrumpMergePolicy =
    NSMergeByPropertyObjectTrumpMergePolicyType;
inline constexpr NSMergePolicyType NSOverwriteMergePolicy = NSOverwriteMergePolicyType;
inline constexpr NSMergePolicyType NSRollbackMergePolicy = NSRollbackMergePolicyType;

inline constexpr NSStringConstant NSManagedObjectContextWillSaveNotification{
    "NSManagedObjectContextWillSaveNotification"};
inline constexpr NSStringConstant NSManagedObjectContextDidSaveNotification{
    "NSManagedObjectContextDidSaveNotification"};
inline constexpr NSStringConstant NSManagedObjectContextObjectsDidChangeNotification{
    "NSManagedObjectContextObjectsDidChangeNotification"};
inline constexpr NSStringConstant NSInsertedObjectsKey{"inserted"};
inline constexpr NSStringConstant NSUpdatedObjectsKey{"updated"};
inline constexpr NSStringConstant NSDeletedObjectsKey{"deleted"};
inline constexpr NSStringConstant NSRefreshedObjectsKey{"refreshed"};
inline constexpr NSStringConstant NSInvalidatedAllObjectsKey{"invalidatedAll"};

class NSManagedObjectContext : public NSObject {
public:
    NSManagedObjectContext();
    ~NSManagedObjectContext() override;

    std::shared_ptr<NSPersistentStoreCoordinator> persistentStoreCoordinator() const { return coordinator_; }
    // Set it once, before the context is used.
    void setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator);
    NSMergePolicyType mergePolicy() const { return mergePolicy_; }
    void setMergePolicy(NSMergePolicyType policy) { mergePolicy_ = policy; }

    // Adds a new object (made with initWithEntity and a nil context) to the
    // context; nothing for an object already inserted here. An object of
    // another context raises NSInvalidArgumentException.
    void insertObject(const std::shared_ptr<NSManagedObject>& object);
    // Marks the object deleted and applies the delete rules. An inserted
    // object is simply dropped. An object of another context raises
    // NSInvalidArgumentException.
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);

    // The results (see NSFetchRequest.h), or nil and an error: NSSQLiteError
    // (134180) when SQLite fails, NSFileReadCorruptFileError when the store is
    // damaged. A request without an entity the model knows raises
    // NSInvalidArgumentException.
    [[nodiscard]] std::shared_ptr<NSArray> executeFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                               std::shared_ptr<NSError>* error);
    // The number of results, or NSNotFound and an error.
    [[nodiscard]] std::size_t countForFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                   std::shared_ptr<NSError>* error);

    // The object of this context for the identifier: the registered one, else a
    // new fault (not checked against the store). An identifier of another
    // coordinator's store raises NSInvalidArgumentException.
    std::shared_ptr<NSManagedObject> objectWithID(const std::shared_ptr<NSManagedObjectID>& objectID);
    // The registered object, or nil.
    std::shared_ptr<NSManagedObject> objectRegisteredForID(const std::shared_ptr<NSManagedObjectID>& objectID) const;
    // The object with its values loaded, or nil and NSManagedObjectReferentialIntegrityError
    // (133000) when its row does not exist (or it was deleted in this context).
    [[nodiscard]] std::shared_ptr<NSManagedObject> existingObjectWithID(
        const std::shared_ptr<NSManagedObjectID>& objectID, std::shared_ptr<NSError>* error);
    // Gives the inserted objects among objects (an NSArray of NSManagedObject)
    // their permanent identifiers now, before any save. False and an error
    // when the store cannot hand out keys (or there is no store).
    [[nodiscard]] bool obtainPermanentIDsForObjects(const std::shared_ptr<NSArray>& objects,
                                                    std::shared_ptr<NSError>* error);

    bool hasChanges() const;
    std::shared_ptr<NSSet> insertedObjects() const;
    std::shared_ptr<NSSet> updatedObjects() const;
    std::shared_ptr<NSSet> deletedObjects() const;
    // Every live object of the context.
    std::shared_ptr<NSSet> registeredObjects() const;

    // See above. True when there was nothing to save.
    [[nodiscard]] bool save(std::shared_ptr<NSError>* error);
    // Forgets every object: they leave the context (faults among them can no
    // longer be fired) and unsaved changes are dropped.
    void reset();
    // Without merging: drops the object's unsaved changes and turns it into a
    // fault. With merging: reads its row again and applies its unsaved
    // changes on top. Observers are told of every property whose value changes.
    void refreshObject(const std::shared_ptr<NSManagedObject>& object, bool mergeChanges);
    // Posts NSManagedObjectContextObjectsDidChangeNotification for the changes
    // since the last call, if there were any.
    void processPendingChanges();
    // Brings the changes another context saved into this one: objects it
    // updated that are registered here are refreshed with merging (their
    // unsaved changes here stay on top), objects it deleted leave this
    // context, and then processPendingChanges announces the inserted objects
    // (as faults of this context), the updated objects (every one, registered
    // or not, as objects of this context) and the deleted ones. The
    // notification may come from a context on another coordinator of the same
    // store file.
    void mergeChangesFromContextDidSaveNotification(const std::shared_ptr<NSNotification>& notification);

    std::string className() const override { return "NSManagedObjectContext"; }

private:
    friend struct CDAccess;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
    NSMergePolicyType mergePolicy_ = NSErrorMergePolicy;
    std::unique_ptr<CDContextState> state_;
};

// Errors and exceptions of the object store.
//
// Failures come back as NSError values in NSCocoaErrorDomain with the
// platform's codes below. When SQLite caused the failure, the error's user
// info holds an underlying error (NSUnderlyingErrorKey) in NSSQLiteErrorDomain
// whose code is SQLite's primary result code (SQLITE_NOTADB = 26,
// SQLITE_CORRUPT = 11, SQLITE_CONSTRAINT = 19, ...), and the same code as a
// number under the key NSSQLiteErrorDomain.
//
// | code   | name                                         | when                                             |
// |--------|----------------------------------------------|--------------------------------------------------|
// | 259    | NSFileReadCorruptFileError                   | the store file is not a database or is damaged   |
// | 1550   | NSManagedObjectValidationError               | a value of the wrong class for its attribute     |
// | 1560   | NSValidationMultipleErrorsError              | several validation errors (NSDetailedErrorsKey)  |
// | 1570   | NSValidationMissingMandatoryPropertyError    | a non-optional attribute or to-one is nil        |
// | 1580   | NSValidationRelationshipLacksMinimumCountError | a to-many holds fewer than its minimum count   |
// | 1590   | NSValidationRelationshipExceedsMaximumCountError | a to-many holds more than its maximum count  |
// | 1600   | NSValidationRelationshipDeniedDeleteError    | a deleted object's deny relationship is not empty|
// | 1610   | NSValidationNumberTooLargeError              | an integer does not fit its 16 or 32 bits        |
// | 1620   | NSValidationNumberTooSmallError              | the same, below the range                        |
// | 133000 | NSManagedObjectReferentialIntegrityError     | existingObjectWithID: the row does not exist     |
// | 133020 | NSManagedObjectMergeError                    | save conflicts under NSErrorMergePolicy          |
// | 134000 | NSPersistentStoreInvalidTypeError            | an unknown store type                            |
// | 134020 | NSPersistentStoreIncompatibleSchemaError     | the file is an SQLite database of another kind,  |
// |        |                                              | or the model cannot be laid out as tables        |
// | 134030 | NSPersistentStoreSaveError                   | the store refused a save (SQLite failed, no store|
// |        |                                              | for an entity)                                   |
// | 134060 | NSCoreDataError                              | an unsupported request (store configurations)    |
// | 134080 | NSPersistentStoreOpenError                   | the store file cannot be opened or created       |
// | 134100 | NSPersistentStoreIncompatibleVersionHashError| the store was written with another model and no  |
// |        |                                              | migration was asked for                          |
// | 134110 | NSMigrationError                             | the inferred migration is impossible or failed   |
// | 134180 | NSSQLiteError                                | SQLite failed while fetching or counting         |
//
// Exceptions are raised only where the platform raises them: a fault whose
// row is gone (NSObjectInaccessibleException), an unknown key
// (NSUndefinedKeyException, named "NSUnknownKeyException"), a wrong value for
// a relationship or an unknown key path in a fetch (NSInvalidArgumentException),
// a change to a model that is in use or a store misuse
// (NSInternalInconsistencyException).
#pragma once

#include "Foundation/NSStringConstant.h"

// The domain of errors SQLite reports, with SQLite's result codes.
inline constexpr NSStringConstant NSSQLiteErrorDomain{"NSSQLiteErrorDomain"};

// Keys of an error's user info.
inline constexpr NSStringConstant NSDetailedErrorsKey{"NSDetailedErrors"};  // NSArray of NSError (code 1560)
inline constexpr NSStringConstant NSValidationObjectErrorKey{
    "NSValidationErrorObject"};                                                     // the object that failed validation
inline constexpr NSStringConstant NSValidationKeyErrorKey{"NSValidationErrorKey"};  // the property's name (NSString)
inline constexpr NSStringConstant NSValidationValueErrorKey{"NSValidationErrorValue"};  // the offending value
inline constexpr NSStringConstant NSAffectedObjectsErrorKey{
    "NSAffectedObjectsErrorKey"};  // NSArray of the objects concerned
inline constexpr NSStringConstant NSAffectedStoresErrorKey{
    "NSAffectedStoresErrorKey"};  // NSArray of the stores concerned
// The conflicts of a failed save (code 133020): an NSArray of NSDictionary
// with "object" (the managed object), "objectID", "newVersion" (the store's
// row version, 0 when the row is gone) and "oldVersion" (the version the
// object was read at).
inline constexpr NSStringConstant NSPersistentStoreSaveConflictsErrorKey{"conflictList"};

// Raised when a fault cannot be fulfilled because its row no longer exists
// (another context deleted it) or its store or context is gone.
inline constexpr NSStringConstant NSObjectInaccessibleException{"NSObjectInaccessibleException"};

constexpr long NSFileReadCorruptFileError = 259;
constexpr long NSManagedObjectValidationError = 1550;
constexpr long NSValidationMultipleErrorsError = 1560;
constexpr long NSValidationMissingMandatoryPropertyError = 1570;
constexpr long NSValidationRelationshipLacksMinimumCountError = 1580;
constexpr long NSValidationRelationshipExceedsMaximumCountError = 1590;
constexpr long NSValidationRelationshipDeniedDeleteError = 1600;
constexpr long NSValidationNumberTooLargeError = 1610;
constexpr long NSValidationNumberTooSmallError = 1620;
constexpr long NSManagedObjectReferentialIntegrityError = 133000;
constexpr long NSManagedObjectMergeError = 133020;
constexpr long NSPersistentStoreInvalidTypeError = 134000;
constexpr long NSPersistentStoreIncompatibleSchemaError = 134020;
constexpr long NSPersistentStoreSaveError = 134030;
constexpr long NSCoreDataError = 134060;
constexpr long NSPersistentStoreOpenError = 134080;
constexpr long NSPersistentStoreIncompatibleVersionHashError = 134100;
constexpr long NSMigrationError = 134110;
constexpr long NSSQLiteError = 134180;

/*
 * Defines the string constants for an error domain, error dictionary keys and an exception name.
 * Several values differ from their constant's name, such as conflictList, so code must use the
 * constant and not spell out its name.
 */
#include "CoreData/CoreDataErrors.h"

const std::string NSSQLiteErrorDomain = "NSSQLiteErrorDomain";
const std::string NSDetailedErrorsKey = "NSDetailedErrors";
const std::string NSValidationObjectErrorKey = "NSValidationErrorObject";
const std::string NSValidationKeyErrorKey = "NSValidationErrorKey";
const std::string NSValidationValueErrorKey = "NSValidationErrorValue";
const std::string NSAffectedObjectsErrorKey = "NSAffectedObjectsErrorKey";
const std::string NSAffectedStoresErrorKey = "NSAffectedStoresErrorKey";
const std::string NSPersistentStoreSaveConflictsErrorKey = "conflictList";
const std::string NSObjectInaccessibleException = "NSObjectInaccessibleException";

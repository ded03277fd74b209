/*
 * Loads, merges and edits the set of entities that make up a model. Loading goes from a file URL
 * through raw data and a property list to CDModelFile, and merging turns each model back into that
 * property-list form before building one new model from the collected entities. Failures while
 * loading come back as an NSError, failures while merging are logged and give null, and wrong
 * edits raise exceptions. Edits through key-value coding end in setEntities, which keeps each
 * entity's back reference to its model in step with the list.
 */
#include "CoreData/NSManagedObjectModel.h"

#include <unordered_set>

#include "CDAccess.h"
#include "CDModelFile.h"
#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

NSManagedObjectModel::~NSManagedObjectModel() = default;

namespace {

// Wraps a reason in a Cocoa-domain error whose description names the path; the path is also stored
// under its own key so that callers need not parse the text.
std::shared_ptr<NSError> modelError(long code, const std::string& path, const std::string& reason) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSString::stringWithText("The model at " + path + " cannot be read: " + reason),
                          NSLocalizedDescriptionKey);
    info->setObjectForKey(NSString::stringWithText(path), NSFilePathErrorKey);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
}

}  // namespace

std::shared_ptr<NSManagedObjectModel> NSManagedObjectModel::initWithContentsOfURL(const std::shared_ptr<NSURL>& url,
                                                                                  std::shared_ptr<NSError>* error) {
    auto path = url ? url->path() : nullptr;
    // A null url leaves path null, so the test stops before url->isFileURL() is reached.
    if (!path || !url->isFileURL()) {
        NSSetError(error, modelError(NSFileReadNoSuchFileError, url ? url->absoluteString()->text() : "(nil)",
                                     "not a file URL"));
        return nullptr;
    }
    std::shared_ptr<NSError> readError;
    auto data = NSData::dataWithContentsOfFile(path->text(), &readError);
    if (!data) {
        // The read error is handed on as it is, since it already tells why the file could not be
        // read; the later failures get a model error instead.
        NSSetError(error, readError);
        return nullptr;
    }
    std::shared_ptr<NSError> parseError;
    id plist = NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &parseError);
    if (!plist) {
        NSSetError(error, modelError(NSFileReadCorruptFileError, path->text(), "it is not a property list"));
        return nullptr;
    }
    // Filled in by CDModelFile when it returns null, and then used as the reason in the error.
    std::string problem;
    auto model = CDModelFile::modelFromPropertyList(plist, problem);
    if (!model) NSSetError(error, modelError(NSFileReadCorruptFileError, path->text(), problem));
    return model;
}

// Loads every model resource of the given bundles and merges them. A null array means the main
// bundle, whereas an empty array means no bundles at all and merges an empty list. Elements that
// are not bundles are skipped.
std::shared_ptr<NSManagedObjectModel> NSManagedObjectModel::mergedModelFromBundles(
    const std::shared_ptr<NSArray>& bundles) {
    std::vector<std::shared_ptr<NSBundle>> list;
    if (bundles) {
        for (const auto& element : *bundles)
            if (auto bundle = as<NSBundle>(element)) list.push_back(bundle);
    } else {
        list.push_back(NSBundle::mainBundle());
    }
    std::vector<std::shared_ptr<NSManagedObjectModel>> models;
    for (const auto& bundle : list) {
        auto paths = bundle->pathsForResourcesOfType(NSManagedObjectModelResourceExtension);
        for (const auto& element : *paths) {
            auto path = as<NSString>(element);
            std::shared_ptr<NSError> error;
            auto model = initWithContentsOfURL(NSURL::fileURLWithPath(path->text()), &error);
            // One unreadable model fails the whole merge, because a model lacking some entities
            // would be harder to notice than a null result.
            if (!model) {
                NSLogFormat("%@", error);
                return nullptr;
            }
            models.push_back(model);
        }
    }
    return modelByMergingModels(models);
}

std::shared_ptr<NSManagedObjectModel> NSManagedObjectModel::modelByMergingModels(
    const std::vector<std::shared_ptr<NSManagedObjectModel>>& models) {
    // Through the resource form: a deep copy with the relationships tied anew.
    auto entities = NSMutableArray::array();
    // Shared by all the models in the loop, so it catches a name repeated across models as well as
    // within one.
    std::unordered_set<std::string> names;
    for (const auto& model : models) {
        // Null entries are tolerated and add nothing.
        if (!model) continue;
        std::string problem;
        auto plist = as<NSDictionary>(CDModelFile::propertyListFromModel(*model, problem));
        if (!plist) {
            NSLogFormat("The model cannot be merged: %@", problem);
            return nullptr;
        }
        auto list = as<NSArray>(plist->objectForKey("entities"));
        for (const auto& entity : *list) {
            auto name = as<NSString>(as<NSDictionary>(entity)->objectForKey("name"));
            // insert() reports false for a name already present. Merging {Person, Pet} with
            // {Person} stops at the second Person and returns null, even if both definitions are
            // the same.
            if (!names.insert(name->text()).second) {
                NSLogFormat("The models cannot be merged: two of them have an entity named %@", name);
                return nullptr;
            }
            entities->addObject(entity);
        }
    }
    std::string problem;
    // The model is built once from all the collected entities, so problems in the combined list
    // surface here rather than per input.
    auto merged =
        CDModelFile::modelFromPropertyList(NSDictionary::dictionaryWithPairs({{NSStr("entities"), entities}}), problem);
    if (!merged) NSLogFormat("The models cannot be merged: %@", problem);
    return merged;
}

// Replaces the whole entity list. All checks run before the first change, so an exception leaves
// the old list and its back references as they were.
void NSManagedObjectModel::setEntities(std::vector<std::shared_ptr<NSEntityDescription>> entities) {
    if (sealed_)
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSManagedObjectModel setEntities:]: Can't modify an immutable model.");
    auto self = std::static_pointer_cast<NSManagedObjectModel>(NSObject::self());
    for (const auto& entity : entities) {
        if (!entity) NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectModel setEntities:]: nil");
        auto owner = entity->managedObjectModel();
        // An entity without an owner, or already owned by this model, is accepted; one that
        // belongs to another model is refused, because it has a single back reference and would be
        // torn from that model's list.
        if (owner && owner != self)
            NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectModel setEntities:]: the entity " +
                                                               entity->name() + " belongs to another model");
    }
    // Old entities are detached before new ones are attached. An entity in both lists is reset
    // here and set again below; in the opposite order it would end up in the list with no model.
    for (const auto& old : entities_) old->model_.reset();
    entities_ = std::move(entities);
    for (const auto& entity : entities_) entity->model_ = self;
}

// Linear search by exact name that gives null when nothing matches; the coordinator relies on that
// null when it resolves a URI.
std::shared_ptr<NSEntityDescription> NSManagedObjectModel::entityNamed(const std::string& name) const {
    for (const auto& entity : entities_)
        if (entity->name() == name) return entity;
    return nullptr;
}

std::shared_ptr<NSDictionary> NSManagedObjectModel::entitiesByName() const {
    auto result = NSMutableDictionary::dictionary();
    for (const auto& entity : entities_) result->setObjectForKey(entity, entity->name());
    return result;
}

std::shared_ptr<NSDictionary> NSManagedObjectModel::entityVersionHashesByName() const {
    auto result = NSMutableDictionary::dictionary();
    for (const auto& entity : entities_) result->setObjectForKey(entity->versionHash(), entity->name());
    return result;
}

// Answers the three collection keys here and leaves other keys to NSObject. The results are built
// on each call, so changing the model later does not alter an array already handed out.
id NSManagedObjectModel::valueForKey(const std::string& key) {
    if (key == "entities") return NSArray::arrayWithObjects({entities_.begin(), entities_.end()});
    if (key == "entitiesByName") return entitiesByName();
    if (key == "entityVersionHashesByName") return entityVersionHashesByName();
    return NSObject::valueForKey(key);
}

// Of the keys handled by valueForKey, just "entities" can be written here, since the two
// dictionaries are derived from it.
void NSManagedObjectModel::setValueForKey(const id& value, const std::string& key) {
    if (key != "entities") {
        NSObject::setValueForKey(value, key);
        return;
    }
    std::vector<std::shared_ptr<NSEntityDescription>> list;
    // Nil or NSNull leaves the list empty, so setting either one clears the model's entities.
    if (!isNilOrNull(value)) {
        auto array = as<NSArray>(value);
        if (!array) NSException::raise(NSInvalidArgumentException, "The value for \"entities\" must be an array");
        for (const auto& element : *array) {
            auto entity = as<NSEntityDescription>(element);
            // Each element is checked before setEntities is called, so one wrong element rejects
            // the whole array.
            if (!entity)
                NSException::raise(NSInvalidArgumentException,
                                   "\"entities\" must hold entity descriptions, not " + element->descriptionText());
            list.push_back(entity);
        }
    }
    setEntities(std::move(list));
}

// Lists the names in stored order, for example (<NSManagedObjectModel> entities {Person, Pet}).
std::shared_ptr<NSString> NSManagedObjectModel::description() const {
    std::string out = "(<NSManagedObjectModel> entities {";
    bool first = true;
    for (const auto& entity : entities_) {
        out += first ? "" : ", ";
        out += entity->name();
        first = false;
    }
    return NSString::stringWithText(out + "})");
}

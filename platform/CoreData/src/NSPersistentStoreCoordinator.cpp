/*
 * Opens, lists, finds and removes the stores that share one model. Adding a store checks the type,
 * configuration, model layout and URL first, then opens a CDStore backend under the mutex and
 * links store, backend and coordinator together. Removal and destruction undo those links. The
 * mutex guards the store list in the member functions that add, remove, list and search, and
 * object URIs are resolved against the model and that list.
 */
#include "CoreData/NSPersistentStoreCoordinator.h"

#include "CDStore.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(std::shared_ptr<NSManagedObjectModel> model)
    : model_(std::move(model)) {
    if (!model_)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSPersistentStoreCoordinator initWithManagedObjectModel:]: nil model");
    // The model is sealed before a store can be opened on it, because stored data depends on the
    // entities and properties keeping their shape.
    CDModelLayout::seal(*model_);
}

std::shared_ptr<NSPersistentStoreCoordinator> NSPersistentStoreCoordinator::initWithManagedObjectModel(
    std::shared_ptr<NSManagedObjectModel> model) {
    return std::make_shared<NSPersistentStoreCoordinator>(std::move(model));
}

// Callers may still hold store objects after the coordinator is gone, so each one is cut off from
// its backend and from this coordinator.
NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() {
    for (const auto& store : stores_) {
        store->backend_.reset();
        store->coordinator_.reset();
    }
}

namespace {

// Missing options, a missing key and a value that is not a number all count as false.
bool option(const std::shared_ptr<NSDictionary>& options, const std::string& key) {
    auto value = options ? as<NSNumber>(options->objectForKey(std::string_view(key))) : nullptr;
    return value && value->boolValue();
}

}  // namespace

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::addPersistentStoreWithType(
    const std::string& storeType, const std::shared_ptr<NSString>& configuration, const std::shared_ptr<NSURL>& URL,
    const std::shared_ptr<NSDictionary>& options, std::shared_ptr<NSError>* error) {
    const bool inMemory = storeType == NSInMemoryStoreType;
    if (!inMemory && storeType != NSSQLiteStoreType) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreInvalidTypeError, "Unknown store type: " + storeType));
        return nullptr;
    }
    // Any non-null configuration is refused, whatever its name, rather than being ignored and
    // storing all entities.
    if (configuration) {
        NSSetError(error, CDSQLite::cocoaError(NSCoreDataError, "Store configurations are not supported (\"" +
                                                                    configuration->text() + "\")"));
        return nullptr;
    }
    // The layout was worked out for the whole model, so a problem in it blocks in-memory stores
    // too.
    const std::string& problem = CDAccess::layoutProblem(*model_);
    if (!problem.empty()) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreIncompatibleSchemaError,
                                               "The model cannot be stored: " + problem));
        return nullptr;
    }
    std::string path;
    if (!inMemory) {
        // The URL matters for SQLite stores alone; an in-memory store ignores it and keeps a null
        // URL and an empty path.
        auto filePath = URL && URL->isFileURL() ? URL->path() : nullptr;
        if (!filePath || filePath->text().empty()) {
            NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreOpenError,
                                                   "An SQLite store needs a file URL, not " +
                                                       (URL ? URL->absoluteString()->text() : std::string("nil"))));
            return nullptr;
        }
        path = filePath->text();
    }
    // Migration needs both options to be true, as it happens automatically and with an inferred
    // mapping; setting just one leaves it off.
    const bool migrate = option(options, NSMigratePersistentStoresAutomaticallyOption) &&
                         option(options, NSInferMappingModelAutomaticallyOption);
    auto store =
        std::make_shared<NSPersistentStore>(NSPersistentStore::Key(), storeType, inMemory ? nullptr : URL, options);
    // Held from opening to push_back, so that other threads see the store in the list only when it
    // is fully linked.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto backend = CDStore::open(store, *model_, path, inMemory, migrate, error);
    // The error was passed to CDStore::open, and the new store object is simply dropped, since it
    // is not yet in the list.
    if (!backend) return nullptr;
    // Identifier and metadata must be read before the move below, which leaves backend empty.
    store->identifier_ = backend->identifier();
    store->metadata_ = backend->metadata();
    store->backend_ = std::move(backend);
    store->coordinator_ = std::static_pointer_cast<NSPersistentStoreCoordinator>(self());
    stores_.push_back(store);
    return store;
}

// Matches by object identity, so an equal URL or identifier is not enough. A null or foreign store
// gives an error and false.
bool NSPersistentStoreCoordinator::removePersistentStore(const std::shared_ptr<NSPersistentStore>& store,
                                                         std::shared_ptr<NSError>* error) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (auto it = stores_.begin(); it != stores_.end(); ++it) {
        if (*it != store) continue;
        store->backend_.reset();
        store->coordinator_.reset();
        // erase() invalidates the iterator, which is why the function returns right after it
        // instead of continuing the loop.
        stores_.erase(it);
        return true;
    }
    NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreInvalidTypeError,
                                           "The store is not one of this coordinator's stores"));
    return false;
}

std::shared_ptr<NSArray> NSPersistentStoreCoordinator::persistentStores() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return NSArray::arrayWithObjects({stores_.begin(), stores_.end()});
}

std::shared_ptr<NSPersistentStore> NSPersistentStoreCoordinator::persistentStoreForURL(
    const std::shared_ptr<NSURL>& URL) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // In-memory stores have no URL and therefore never match; among several stores with an equal
    // URL the one added first wins.
    for (const auto& store : stores_)
        if (store->URL() && URL && store->URL()->isEqual(URL)) return store;
    return nullptr;
}

// Parses the permanent form written by URIRepresentation and returns null for anything else,
// temporary IDs included, because their last part starts with t. The key is not looked up, so the
// ID returned may name a row that does not exist.
std::shared_ptr<NSManagedObjectID> NSPersistentStoreCoordinator::managedObjectIDForURIRepresentation(
    const std::shared_ptr<NSURL>& URL) const {
    // x-coredata://<store>/<entity>/p<key>
    if (!URL) return nullptr;
    const std::string text = URL->absoluteString()->text();
    const std::string prefix = "x-coredata://";
    if (text.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::size_t storeEnd = text.find('/', prefix.size());
    // A missing first slash is passed on as npos; adding 1 to it would wrap to 0 and search again
    // from the start.
    const std::size_t entityEnd = storeEnd == std::string::npos ? storeEnd : text.find('/', storeEnd + 1);
    if (entityEnd == std::string::npos || entityEnd + 2 >= text.size() || text[entityEnd + 1] != 'p') return nullptr;
    const std::string storeID = text.substr(prefix.size(), storeEnd - prefix.size());
    const std::string entityName = text.substr(storeEnd + 1, entityEnd - storeEnd - 1);
    int64_t key = 0;
    for (std::size_t i = entityEnd + 2; i < text.size(); ++i) {
        // The limit is tested before multiplying, so key * 10 + 9 still fits in int64_t and the
        // sum cannot overflow.
        if (text[i] < '0' || text[i] > '9' || key > (INT64_MAX - 9) / 10) return nullptr;
        key = key * 10 + (text[i] - '0');
    }
    auto entity = model_->entityNamed(entityName);
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // An unknown entity or store identifier falls through to null. The ID takes the number of the
    // store object open now, not one from the URI.
    for (const auto& store : stores_)
        if (entity && store->identifier() == storeID) return CDAccess::permanentID(entity, store, key);
    return nullptr;
}

std::shared_ptr<NSDictionary> NSPersistentStoreCoordinator::metadataForPersistentStore(
    const std::shared_ptr<NSPersistentStore>& store) const {
    return store ? store->metadata() : nullptr;
}

bool NSPersistentStoreCoordinator::destroyPersistentStoreAtURL(const std::shared_ptr<NSURL>& URL,
                                                               const std::string& storeType,
                                                               const std::shared_ptr<NSDictionary>&,
                                                               std::shared_ptr<NSError>* error) {
    // An in-memory store has no file, so there is nothing to delete.
    if (storeType == NSInMemoryStoreType) return true;
    auto path = URL && URL->isFileURL() ? URL->path() : nullptr;
    if (!path) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreOpenError, "A store file needs a file URL"));
        return false;
    }
    auto manager = NSFileManager::defaultManager();
    // SQLite may keep a write-ahead log, its shared-memory file and a rollback journal beside the
    // database. Leaving one behind could affect a new database created under the same name.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string file = path->text() + suffix;
        // Files that do not exist are skipped, so destroying an absent store succeeds. The first
        // failed removal ends the loop and leaves the remaining files in place.
        if (manager->fileExistsAtPath(file) && !manager->removeItemAtPath(file, error)) return false;
    }
    return true;
}

// The entity plays no part in the choice: with stores A and B added in that order, every entity
// goes to A, and to B once A is removed.
std::shared_ptr<NSPersistentStore> CDAccess::storeForEntity(const NSPersistentStoreCoordinator& coordinator,
                                                            const NSEntityDescription&) {
    return coordinator.stores_.empty() ? nullptr : coordinator.stores_.front();
}

/*
 * Queues analytics hits in two Core Data stores, a current one and a legacy one, and does its
 * store work on one worker thread. While the legacy store holds hits, currentContext_ points to it
 * and fetches drain it first, whereas new hits go to context_. Adds and deletes stay pending until
 * save, which trims the queue, writes both stores and moves currentContext_ on once the legacy
 * store is empty. The client id is kept in the legacy store and cached in clientId_ under
 * clientIdMutex_. setUp has to run before other store work, which is why dataStore posts it at
 * once.
 */
#include "AnalyticsKit/ATKDataStore.h"

#include "AnalyticsKit/ATKCoreDataUtil.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKThread.h"
#include "AnalyticsKit/ATKUtil.h"
#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSortDescriptor.h"
#include "UIKit/UIApplication.h"

namespace {

constexpr char kCurrentStoreName[] = "analytics-v3.sql";
constexpr char kLegacyStoreName[] = "analytics-v2.sql";
// Both entity names must match those in ATKCoreDataUtil, where the models are declared.
constexpr char kHitEntity[] = "ATKHit";
constexpr char kPropertyEntity[] = "ATKProperty";
// Used both to find and to create the client id row. With a different name the stored id would no
// longer be found, and setUp would generate a new one.
constexpr char kClientIdPropertyName[] = "ClientId";
// Legacy hits older than this are deleted unsent at set-up.
constexpr double kMaxLegacyHitAge = 2592000;

// Sorted by ascending timestamp, so a limit keeps the oldest hits. Pending changes are included,
// so hits not yet saved are found too. A limit of 0 means no limit, which the callers that want
// all rows rely on.
std::shared_ptr<NSFetchRequest> hitsRequest(std::size_t limit) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(kHitEntity);
    request->setSortDescriptors(
        NSArray::arrayWithObjects({NSSortDescriptor::sortDescriptorWithKey("timestamp", true)}));
    request->setIncludesPendingChanges(true);
    request->setFetchLimit(limit);
    return request;
}

// A legacy row as a current stored hit: its archived parameters with "&"
// before every key, "useSecure" = "0" for a plain-HTTP dispatch URL, and its
// version field. An archive that does not decode gives no parameters.
std::shared_ptr<NSDictionary> oldHitDescription(const std::shared_ptr<NSManagedObject>& row) {
    auto parameters = NSMutableDictionary::dictionary();
    auto archived = as<NSData>(row->valueForKey(kParametersDataField));
    if (archived) {
        if (auto decoded = as<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(archived))) {
            decoded->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                parameters->setObjectForKey(value, "&" + key->descriptionText());
            });
        }
    }
    auto dispatchUrl = as<NSString>(row->valueForKey(kDispatchURLField));
    if (dispatchUrl && dispatchUrl->hasPrefix("http:")) {
        parameters->setObjectForKey(NSStr("0"), kATKUseSecure);
    }
    if (id version = row->valueForKey(kATKVersionField)) {
        parameters->setObjectForKey(version, kATKVersionField);
    }
    auto hit = NSMutableDictionary::dictionary();
    if (id timestamp = row->valueForKey(kTimestampField)) {
        hit->setObjectForKey(timestamp, kTimestampField);
    }
    if (dispatchUrl) {
        hit->setObjectForKey(dispatchUrl, kDispatchURLField);
    }
    // The object id is what a caller hands back to deleteHitsWithIds once it is done with the hit.
    hit->setObjectForKey(row->objectID(), kObjectIDField);
    hit->setObjectForKey(parameters, kParametersField);
    return hit;
}

// Rows of the current model already hold their parameters as a dictionary, so they are passed on
// without renaming keys. A row without parameters gives an empty dictionary, so readers find a
// value under that key.
std::shared_ptr<NSDictionary> hitDescription(const std::shared_ptr<NSManagedObject>& row) {
    auto hit = NSMutableDictionary::dictionary();
    if (id timestamp = row->valueForKey(kTimestampField)) {
        hit->setObjectForKey(timestamp, kTimestampField);
    }
    id parameters = row->valueForKey(kParametersField);
    hit->setObjectForKey(parameters ? parameters : NSDictionary::dictionary(), kParametersField);
    hit->setObjectForKey(row->objectID(), kObjectIDField);
    return hit;
}

// Whether a failure to open a store says that the file itself is damaged, and
// so may be replaced: SQLite found it corrupt (11) or not a database (26), or
// read it without trouble and found no store of this model in it. Any other
// SQLite failure (14, "unable to open database file", among them) is about
// reaching the file, not about what it holds.
bool isDamagedFile(const std::shared_ptr<NSError>& error) {
    constexpr int kSQLiteCorrupt = 11;
    constexpr int kSQLiteNotADatabase = 26;
    if (!error) {
        return false;
    }
    // A SQLite code in the user info decides alone, whatever the outer error code says. With 14
    // there the answer is false, even if the outer code is one of those listed below.
    if (auto code = as<NSNumber>(error->userInfo()->objectForKey(std::string_view(NSSQLiteErrorDomain)))) {
        return code->intValue() == kSQLiteCorrupt || code->intValue() == kSQLiteNotADatabase;
    }
    // Reached when no SQLite code was given, so the outer Core Data or file error has to decide.
    const long code = error->code();
    return code == NSFileReadCorruptFileError || code == NSPersistentStoreIncompatibleSchemaError ||
           code == NSPersistentStoreIncompatibleVersionHashError || code == NSMigrationError;
}

}  // namespace

ATKDataStore::ATKDataStore() = default;

// The notification center keeps block observers registered until they are removed, so each token
// saved by dataStore is given back here.
ATKDataStore::~ATKDataStore() {
    for (const id& observer : observers_) {
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
    }
}

std::shared_ptr<NSThread> ATKDataStore::thread() { return ATKWorkerThread(); }

// Creates the store, hooks up saving on exit and posts setUp without waiting for it. The store may
// therefore be returned before its files are open; later waited calls queue behind the set-up.
std::shared_ptr<ATKDataStore> ATKDataStore::dataStore() {
    auto store = std::make_shared<ATKDataStore>();
    // The observers hold a weak pointer, as a strong one would let the notification center keep
    // the store alive and the destructor would not run.
    std::weak_ptr<ATKDataStore> weak = store;
    for (const auto& name : {UIApplicationWillResignActiveNotification, UIApplicationWillTerminateNotification}) {
        store->observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [weak](const std::shared_ptr<NSNotification>&) {
                if (auto self = weak.lock()) {
                    self->onExit();
                }
            }));
    }
    // The strong capture keeps the store alive until its set-up has run, even if the caller drops
    // it at once.
    ATKPerformOnWorkerThread([store] { store->setUp(); }, false);
    return store;
}

// Gives null when there is no Library folder; contextWithModel then gets a null URL and returns no
// context.
std::shared_ptr<NSString> ATKDataStore::databaseFullPath(const std::string& name) {
    auto folders = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
    if (!folders || folders->count() == 0) {
        return nullptr;
    }
    auto folder = as<NSString>(folders->objectAtIndex(0));
    // A folder that cannot be made shows up as the store's own failure to open.
    (void)NSFileManager::defaultManager()->createDirectoryAtPath(folder->text(), true, nullptr, nullptr);
    return folder->stringByAppendingPathComponent(name);
}

std::shared_ptr<NSURL> ATKDataStore::databaseFullURL(const std::string& name) {
    auto path = databaseFullPath(name);
    return path ? NSURL::fileURLWithPath(path->text()) : nullptr;
}

// The empty suffix is the database itself, the others are the side files SQLite keeps next to it.
// They must go together, because a leftover log could be applied to the new database created under
// the same name.
void ATKDataStore::deleteStoreFiles(const std::shared_ptr<NSURL>& url) {
    if (!url || !url->path()) {
        return;
    }
    const std::string path = url->path()->text();
    auto files = NSFileManager::defaultManager();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (files->fileExistsAtPath(path + suffix)) {
            (void)files->removeItemAtPath(path + suffix, nullptr);  // what stays is replaced at the next open
        }
    }
}

// Passes a failure to the caller if it gave a place for it, otherwise logs it. Without a failure
// *error is left as it was, so callers should start with a null one.
void ATKDataStore::report(const std::shared_ptr<NSError>& failure, std::shared_ptr<NSError>* error) {
    if (!failure) {
        return;
    }
    if (error) {
        *error = failure;
    } else {
        ATK_LOG_ERROR("Datastore error: %@", failure);
    }
}

// Runs the block on the worker thread and waits, which is what makes capturing locals by reference
// valid here and in the callers. A null result can mean that the block was skipped, failed or had
// nothing to return. setUp reaches this through setClientId while already on the worker thread, so
// a waited block has to run in place there; queuing it would wait forever.
id ATKDataStore::performBlockAndWait(const Block& block, std::shared_ptr<NSError>* error, bool needsContexts) {
    id result;
    std::shared_ptr<NSError> failure;
    ATKPerformOnWorkerThread(
        [&] {
            // Blocks that use currentContext_ are skipped when no store is open, and no error is
            // set. close and setClientId turn this check off.
            if (needsContexts && !currentContext_) {
                return;
            }
            // An NSExceptionError thrown by a block is turned into an NSError here, so it reaches
            // the caller as an ordinary failure and does not unwind through the worker thread.
            try {
                result = block(&failure);
            } catch (const NSExceptionError& exception) {
                auto info = NSDictionary::dictionaryWithPairs(
                    {{NSStr("exception"), ATKUtil::descriptionFromException(exception.exception())}});
                failure = NSError::errorWithDomain(NSSQLiteErrorDomain, -1, info);
                result = nullptr;
            }
        },
        true);
    report(failure, error);
    return result;
}

// Opens the file under the given model and returns a context on it. There are three outcomes: the
// file opens, it is out of reach and an in-memory store takes its place, or it is damaged and is
// deleted and created anew. Null means that there was no URL or that the fallback failed as well.
std::shared_ptr<NSManagedObjectContext> ATKDataStore::contextWithModel(
    const std::shared_ptr<NSManagedObjectModel>& model, const std::shared_ptr<NSURL>& url) {
    if (!url) {
        return nullptr;
    }
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    std::shared_ptr<NSError> error;
    // No options are given, so no automatic migration is requested. A file written under another
    // model fails to open and is then judged by isDamagedFile.
    auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, &error);
    if (!store && !isDamagedFile(error)) {
        // The file may be sound and only out of reach for now (an unreadable
        // or dangling shared-memory file, a folder that refuses access):
        // deleting it would lose its queued hits and its client id, and split
        // the installation's history under a new id. It stays as it is for the
        // next start, and this session's hits are kept in memory.
        ATK_LOG_WARNING("Cannot open database with URL %@, left as it is; this session keeps its hits in memory: %@",
                        url, error);
        store = coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr);
        if (!store) {
            return nullptr;
        }
    }
    if (!store) {
        deleteStoreFiles(url);
        ATK_LOG_WARNING("Corrupted database with URL %@: %@", url, error);
        error = nullptr;
        store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, nullptr, &error);
        if (!store) {
            ATK_LOG_ERROR("Error creating database with URL %@: %@", url, error);
            return nullptr;
        }
    }
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    // On a conflict, the state held in the context overwrites what is in the store, so a save does
    // not fail over it.
    context->setMergePolicy(NSOverwriteMergePolicy);
    return context;
}

// Runs on the worker thread and does its work once. It opens both stores, picks the one to read
// from, drops legacy hits that are too old and makes sure that there is a client id.
void ATKDataStore::setUp() {
    if (setUpDone_) {
        return;
    }
    setUpDone_ = true;
    oldContext_ = contextWithModel(ATKCoreDataUtil::oldModel(), databaseFullURL(kLegacyStoreName));
    context_ = contextWithModel(ATKCoreDataUtil::model(), databaseFullURL(kCurrentStoreName));
    currentContext_ = context_;
    if (oldContext_) {
        std::shared_ptr<NSError> error;
        // countIn gives -1 on failure, so a legacy store that cannot be counted is not chosen for
        // reading.
        if (countIn(oldContext_, &error) > 0) {
            currentContext_ = oldContext_;
            // The limit of 2592000 seconds is 30 days, so a legacy hit stamped 31 days ago is
            // deleted and one from 29 days ago stays. Asking for object ids alone suits deleteIds,
            // which takes ids and not rows.
            auto stale = hitsRequest(0);
            stale->setPredicate(NSPredicate::predicateWithFormat(
                "timestamp <= %@", NSDate::dateWithTimeIntervalSinceNow(-kMaxLegacyHitAge)));
            stale->setResultType(NSManagedObjectIDResultType);
            if (auto ids = oldContext_->executeFetchRequest(stale, &error)) {
                deleteIds(ids, &error);
                (void)oldContext_->save(&error);  // a failed clean-up leaves the stale hits for the next start
            }
        }
        // Looked up even when the legacy store has no hits left, because the client id outlives
        // them there.
        auto property = NSFetchRequest::fetchRequestWithEntityName(kPropertyEntity);
        property->setPredicate(NSPredicate::predicateWithFormat("%K == %@", kPropertyNameField, kClientIdPropertyName));
        property->setFetchLimit(1);
        auto rows = oldContext_->executeFetchRequest(property, &error);
        if (rows && rows->count() > 0) {
            auto clientId = as<NSString>(as<NSManagedObject>(rows->objectAtIndex(0))->valueForKey("string"));
            // clientId may read the cached value from another thread at this moment.
            std::lock_guard lock(clientIdMutex_);
            clientId_ = clientId;
        }
    }
    bool haveClientId;
    {
        // The lock ends with this block because setClientId takes clientIdMutex_ itself.
        std::lock_guard lock(clientIdMutex_);
        haveClientId = clientId_ && clientId_->length() != 0;
    }
    // A missing or empty stored id counts as none. The new one is cached and, if the legacy store
    // is open, written there for the next start.
    if (!haveClientId) {
        setClientId(ATKHitUtil::generateClientId());
    }
    if (!oldContext_ || !context_) {
        ATK_LOG_ERROR("Can not setup Core Data stack");
        // Without both stores the tracker runs without a store: adds are
        // dropped and reads find nothing.
        currentContext_ = context_ ? context_ : oldContext_;
    }
}

void ATKDataStore::onExit() { save(nullptr); }

// Removes the stores from their coordinators and drops the contexts without saving, so changes
// still pending are lost unless save was called first. setUpDone_ stays set, so a later setUp does
// not reopen anything.
void ATKDataStore::close() {
    performBlockAndWait(
        [this](std::shared_ptr<NSError>*) -> id {
            for (const auto& context : {oldContext_, context_}) {
                if (!context) {
                    continue;
                }
                auto coordinator = context->persistentStoreCoordinator();
                auto stores = coordinator->persistentStores();
                for (const id& store : *stores) {
                    (void)coordinator->removePersistentStore(as<NSPersistentStore>(store), nullptr);  // closing
                }
            }
            // Clearing currentContext_ makes later blocks that need a context return early.
            oldContext_ = nullptr;
            context_ = nullptr;
            currentContext_ = nullptr;
            return nullptr;
        },
        nullptr, false);
}

// New hits go to context_ even while reads still come from the legacy store, so the legacy store
// can only shrink. The row is pending until the next save. It gets a permanent object id right
// away, since a temporary id is replaced on saving and an id handed out by a fetch would then no
// longer match.
void ATKDataStore::addHit(const std::shared_ptr<NSDictionary>& hit) {
    performBlockAndWait(
        [&](std::shared_ptr<NSError>* error) -> id {
            if (!context_ || !hit) {
                return nullptr;
            }
            auto entity = context_->persistentStoreCoordinator()->managedObjectModel()->entityNamed(kHitEntity);
            auto row = NSManagedObject::initWithEntity(entity, context_);
            id timestamp = hit->objectForKey(kTimestampField);
            row->setValueForKey(timestamp ? timestamp : NSDate::date(), kTimestampField);
            row->setValueForKey(hit->objectForKey(kParametersField), kParametersField);
            (void)context_->obtainPermanentIDsForObjects(NSArray::arrayWithObjects({row}), error);  // fills *error
            return nullptr;
        },
        nullptr);
}

// Returns null when the fetch fails and an empty array when there are no hits, so the two cases
// can be told apart.
std::shared_ptr<NSArray> ATKDataStore::fetchFrom(const std::shared_ptr<NSManagedObjectContext>& context,
                                                 std::size_t limit, std::shared_ptr<NSError>* error) {
    auto rows = context->executeFetchRequest(hitsRequest(limit), error);
    if (!rows) {
        return nullptr;
    }
    // Comparing the context tells which model the rows follow, and so which converter applies.
    // Both converters give hits of the same shape, so callers need not know the source.
    const bool legacy = context == oldContext_;
    std::vector<id> hits;
    hits.reserve(rows->count());
    for (const id& element : *rows) {
        auto row = as<NSManagedObject>(element);
        hits.push_back(legacy ? oldHitDescription(row) : hitDescription(row));
    }
    return NSArray::arrayWithObjects(std::move(hits));
}

// Reads from one store at a time. With 3 legacy hits, 50 current ones and a limit of 20 it returns
// the 3 legacy hits; the current ones follow once those are deleted and saved. currentContext_ is
// read inside the block because save may change it on the worker thread.
std::shared_ptr<NSArray> ATKDataStore::fetchHitsWithLimit(std::size_t limit, std::shared_ptr<NSError>* error) {
    return as<NSArray>(performBlockAndWait(
        [&](std::shared_ptr<NSError>* failure) -> id { return fetchFrom(currentContext_, limit, failure); }, error));
}

// Marks rows as deleted in whichever context owns them and leaves saving to the caller. It uses
// the contexts directly, so it must run on the worker thread. Elements that are not object ids are
// skipped, as are ids whose store belongs to neither context.
bool ATKDataStore::deleteIds(const std::shared_ptr<NSArray>& objectIDs, std::shared_ptr<NSError>* error) {
    if (!objectIDs) {
        return true;
    }
    for (const id& element : *objectIDs) {
        auto objectID = as<NSManagedObjectID>(element);
        if (!objectID) {
            continue;
        }
        auto store = objectID->persistentStore();
        auto coordinator = store ? store->persistentStoreCoordinator() : nullptr;
        // The store's coordinator tells which context an id belongs to. Each context has its own,
        // so at most one matches.
        for (const auto& context : {oldContext_, context_}) {
            if (!context || !coordinator || context->persistentStoreCoordinator() != coordinator) {
                continue;
            }
            // A row that is gone already is skipped.
            if (auto row = context->existingObjectWithID(objectID, nullptr)) {
                context->deleteObject(row);
            }
            break;
        }
    }
    (void)error;
    return true;
}

// Collects the failure in a local first, so it can both turn the result to false and be reported
// once. A null result, from a block that did not run, counts as false too.
bool ATKDataStore::deleteHitsWithIds(const std::shared_ptr<NSArray>& objectIDs, std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    auto done = performBlockAndWait(
        [&](std::shared_ptr<NSError>* blockError) -> id {
            return NSNumber::numberWithBool(deleteIds(objectIDs, blockError));
        },
        &failure);
    report(failure, error);
    return done && !failure && as<NSNumber>(done)->boolValue();
}

// Clears both stores, not just the one being read. It touches hit rows alone, so the client id row
// survives. If a fetch fails, deletions already marked stay pending, and nothing leaves the files
// until a save.
bool ATKDataStore::deleteAllHits(std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    auto done = performBlockAndWait(
        [&](std::shared_ptr<NSError>* blockError) -> id {
            for (const auto& context : {oldContext_, context_}) {
                if (!context) {
                    continue;
                }
                auto request = hitsRequest(0);
                auto rows = context->executeFetchRequest(request, blockError);
                if (!rows) {
                    return NSNumber::numberWithBool(false);
                }
                for (const id& row : *rows) {
                    context->deleteObject(as<NSManagedObject>(row));
                }
            }
            return NSNumber::numberWithBool(true);
        },
        &failure);
    report(failure, error);
    return done && !failure && as<NSNumber>(done)->boolValue();
}

// A missing context counts as 0, while a failed count gives -1, so callers can add up stores that
// may be absent and still notice an error.
long ATKDataStore::countIn(const std::shared_ptr<NSManagedObjectContext>& context, std::shared_ptr<NSError>* error) {
    if (!context) {
        return 0;
    }
    std::shared_ptr<NSError> failure;
    const std::size_t count =
        context->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName(kHitEntity), &failure);
    if (failure || count == NSNotFound) {
        NSSetError(error, failure);
        return -1;
    }
    return static_cast<long>(count);
}

// Adds both stores while the legacy one is still being read: 5 current and 3 legacy hits give 8.
// If either count fails the result is -1, not a partial sum.
long ATKDataStore::hitCount(std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    auto count = performBlockAndWait(
        [&](std::shared_ptr<NSError>* blockError) -> id {
            long total = countIn(context_, blockError);
            // Once currentContext_ is context_, a second count would count the same hits twice.
            if (total >= 0 && currentContext_ != context_) {
                const long legacy = countIn(currentContext_, blockError);
                total = legacy < 0 ? -1 : total + legacy;
            }
            return NSNumber::numberWithLong(total);
        },
        &failure);
    report(failure, error);
    return count && !failure ? as<NSNumber>(count)->longValue() : -1;
}

// Brings the queue down to maxHitCount by deleting the oldest hits; a maximum of 0 turns the limit
// off. It works on the contexts directly and does not save, so it belongs on the worker thread
// with a save after it, as in save.
bool ATKDataStore::deleteExcessHits(std::shared_ptr<NSError>* error) {
    const std::size_t maximum = maxHitCount();
    if (maximum == 0) {
        return true;
    }
    long count = countIn(context_, error);
    if (count >= 0 && currentContext_ != context_) {
        const long legacy = countIn(currentContext_, error);
        count = legacy < 0 ? -1 : count + legacy;
    }
    if (count < 0) {
        return false;
    }
    // Equality must return here as well: the fetch below would otherwise get a limit of 0, which
    // means no limit, and every hit in that store would be deleted.
    if (static_cast<std::size_t>(count) <= maximum) {
        return true;
    }
    ATK_LOG_VERBOSE("Deleting excess hits.");
    // With a maximum of 1000 and 1030 hits the limit is 30. The rows come from currentContext_
    // alone, so while the legacy store is being drained its hits go first, and one call removes no
    // more than that store holds.
    auto oldest = currentContext_->executeFetchRequest(hitsRequest(static_cast<std::size_t>(count) - maximum), error);
    if (!oldest) {
        return false;
    }
    for (const id& row : *oldest) {
        currentContext_->deleteObject(as<NSManagedObject>(row));
    }
    return true;
}

// Writes both stores on the worker thread and waits. Trimming comes first so that its deletions
// are part of the same save. Each step stops the rest on failure, but a store that was already
// written stays written.
bool ATKDataStore::save(std::shared_ptr<NSError>* error) {
    std::shared_ptr<NSError> failure;
    auto done = performBlockAndWait(
        [&](std::shared_ptr<NSError>* blockError) -> id {
            const bool changes = (context_ && context_->hasChanges()) || (oldContext_ && oldContext_->hasChanges());
            if (!changes) {
                return NSNumber::numberWithBool(true);
            }
            if (!deleteExcessHits(blockError)) {
                return NSNumber::numberWithBool(false);
            }
            if (context_ && !context_->save(blockError)) {
                return NSNumber::numberWithBool(false);
            }
            if (oldContext_ && !oldContext_->save(blockError)) {
                return NSNumber::numberWithBool(false);
            }
            // Switches reads over to the current store when the last legacy hit is gone. This
            // follows the legacy save, so the deletions are on disk by then. A failed count gives
            // -1 and leaves the choice as it is.
            if (currentContext_ == oldContext_ && countIn(oldContext_, blockError) == 0) {
                currentContext_ = context_;
            }
            return NSNumber::numberWithBool(true);
        },
        &failure);
    report(failure, error);
    return done && !failure && as<NSNumber>(done)->boolValue();
}

std::shared_ptr<NSString> ATKDataStore::clientId() {
    {
        // Held just for this look. Waiting below with the lock held would block setUp, which takes
        // the same mutex on the worker thread, and neither side could go on.
        std::lock_guard lock(clientIdMutex_);
        if (clientId_) {
            return clientId_;
        }
    }
    // Waits for the set-up, posted before anything else.
    ATKPerformOnWorkerThread([] {}, true);
    std::lock_guard lock(clientIdMutex_);
    return clientId_;
}

// Updates the client id row or creates it, and saves at once. The id lives in the legacy store, so
// that file is needed even after its hits are gone. Without it the result is false and the id
// lasts for this session alone.
bool ATKDataStore::writeClientId(const std::shared_ptr<NSString>& clientId, std::shared_ptr<NSError>* error) {
    if (!oldContext_) {
        return false;
    }
    auto request = NSFetchRequest::fetchRequestWithEntityName(kPropertyEntity);
    request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", kPropertyNameField, kClientIdPropertyName));
    auto rows = oldContext_->executeFetchRequest(request, error);
    if (!rows) {
        return false;
    }
    std::shared_ptr<NSManagedObject> row;
    if (rows->count() > 0) {
        row = as<NSManagedObject>(rows->objectAtIndex(0));
    } else {
        // oldModelDescription declares required attributes on ATKProperty, and Core Data refuses
        // to save a row that lacks one, so a new row fills these fields in too.
        auto entity = oldContext_->persistentStoreCoordinator()->managedObjectModel()->entityNamed(kPropertyEntity);
        row = NSManagedObject::initWithEntity(entity, oldContext_);
        row->setValueForKey(NSStr(kClientIdPropertyName), kPropertyNameField);
        row->setValueForKey(NSStr(kATKVersion), kATKVersionField);
    }
    row->setValueForKey(clientId, "string");
    // Saves the whole legacy context, so hit deletions pending there are written along with the
    // id.
    return oldContext_->save(error);
}

// Updates the cache first, so clientId returns the new value without waiting for the disk. The
// lock is released before the write is handed to the worker thread, which may need it for setUp.
void ATKDataStore::setClientId(const std::shared_ptr<NSString>& clientId) {
    {
        std::lock_guard lock(clientIdMutex_);
        clientId_ = clientId;
    }
    // Runs without the context check because setUp calls this before its final choice of
    // currentContext_, which can still be null while the legacy store is open. writeClientId
    // checks the one context it needs. A failure is logged, as no error pointer is passed.
    performBlockAndWait(
        [&](std::shared_ptr<NSError>* error) -> id {
            writeClientId(clientId, error);
            return nullptr;
        },
        nullptr, false);
}

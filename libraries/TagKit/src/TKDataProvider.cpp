/*
 * Queues hits in a Core Data store until the dispatcher has delivered them. Each operation wraps
 * its work in a closure and hands it to post(), which runs it on the TagKit worker thread, so the
 * closures use context_ one after another without a lock. Adding, deleting and stamping hits
 * change the context first and then go through save(), which trims the store, writes it and
 * refreshes hasHits. That flag is announced through key-value observing, which is how a change in
 * the store reaches the dispatcher's timer.
 */
#include "TagKit/TKDataProvider.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKModel.h"
#include "UIKit/UIApplication.h"

TKDataProvider::TKDataProvider() = default;

// Block-based observers stay registered until their tokens are removed, so the notification center
// would otherwise keep the blocks after the provider is gone.
TKDataProvider::~TKDataProvider() {
    for (const id& observer : observers_) {
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
    }
}

std::shared_ptr<TKDataProvider> TKDataProvider::dataProvider() {
    auto provider = std::make_shared<TKDataProvider>();
    // The notification blocks hold the provider weakly. A strong capture would keep it alive
    // through its own registrations, and the destructor that removes them would never run.
    std::weak_ptr<TKDataProvider> weak = provider;
    for (const auto& name : {UIApplicationWillResignActiveNotification, UIApplicationWillTerminateNotification}) {
        provider->observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [weak](const std::shared_ptr<NSNotification>&) {
                if (auto self = weak.lock()) {
                    self->onExit();
                }
            }));
    }
    // The store is opened on the worker as the provider's first piece of work, so operations
    // posted later from other threads find the context already set. The strong capture keeps the
    // provider alive until then. If opening throws, post() swallows the exception and the flag is
    // not set here.
    provider->post(
        [provider] {
            provider->context_ = TKModel::contextWithURL(TKDispatchUtil::databaseFullURL("TK.sql"));
            // Whatever the store holds, the dispatcher looks for hits of an earlier run.
            provider->setHasHits(true);
        },
        false);
    return provider;
}

// With wait set, the caller is held until the work has run. Called on the worker itself, the work
// runs inline whatever wait says. An NSExceptionError ends just that piece of work and is not
// reported to the caller; other exception types pass through.
void TKDataProvider::post(std::function<void()> work, bool wait) {
    TKDispatchUtil::background(
        [work = std::move(work)] {
            try {
                work();
            } catch (const NSExceptionError&) {
                // The operation stops here; the next posted one runs as usual.
            }
        },
        wait);
}

id TKDataProvider::valueForKey(const std::string& key) {
    // Serves the flag by key so that the dispatcher's key path "store.hasHits" can read it.
    if (key == "hasHits") {
        return NSNumber::numberWithBool(hasHits());
    }
    return NSObject::valueForKey(key);
}

void TKDataProvider::setHasHits(bool value) {
    // Announced on every assignment, equal or not: the dispatcher settles its
    // timer from the current state at each notice.
    willChangeValueForKey("hasHits");
    // The store sits between the two notices, because an observer that asks for the old value gets
    // it read at the "will" call.
    hasHits_.store(value);
    didChangeValueForKey("hasHits");
}

void TKDataProvider::addHitWithURLString(const std::shared_ptr<NSString>& url) {
    // The strong capture keeps the provider alive until the posted work has run, even if the
    // caller lets go of it meanwhile.
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post(
        [self, url] {
            // Without a context, as after close(), or with a null URL, the hit is dropped
            // silently.
            if (!self->context_ || !url) {
                return;
            }
            auto model = self->context_->persistentStoreCoordinator()->managedObjectModel();
            auto hit = NSManagedObject::initWithEntity(model->entityNamed("TKHit"), self->context_);
            hit->setValueForKey(url, "dispatchURL");
            // deleteExcessHits() compares this time with the age limit.
            hit->setValueForKey(NSDate::date(), "timestamp");
            self->save();
        },
        false);
}

// The completion runs on the worker, not on the caller's thread. It gets null when there is no
// context or the fetch fails, so it must tell null from an empty array.
void TKDataProvider::fetchHitsWithLimit(std::size_t limit,
                                        std::function<void(const std::shared_ptr<NSArray>& hits)> completion) {
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post(
        [self, limit, completion = std::move(completion)] {
            std::shared_ptr<NSArray> hits;
            if (self->context_) {
                hits = self->context_->executeFetchRequest(TKModel::requestHitsWithLimit(limit), nullptr);
            }
            // A failed or empty fetch clears the flag before the completion runs, and the notice
            // lets the dispatcher stop its timer.
            self->setHasHits(hits && hits->count() != 0);
            if (completion) {
                completion(hits);
            }
        },
        false);
}

void TKDataProvider::deleteHits(const std::shared_ptr<NSArray>& hits) {
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post(
        [self, hits] {
            if (!self->context_ || !hits) {
                return;
            }
            for (const id& hit : *hits) {
                // Elements of another type, and null ones, are skipped.
                if (auto object = as<NSManagedObject>(hit)) {
                    self->context_->deleteObject(object);
                }
            }
            self->save();
        },
        false);
}

// Stamps hits whose request failed. TKDispatcher::delivered() measures the retry window from
// dispatchTime, so stamping again at a second failure would extend the window each time and a hit
// could be retried forever.
void TKDataProvider::updateFailedHits(const std::shared_ptr<NSArray>& hits) {
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post(
        [self, hits] {
            if (!self->context_ || !hits) {
                return;
            }
            for (const id& element : *hits) {
                auto hit = as<TKHit>(element);
                // The field keeps the time of the first failure.
                if (hit && !hit->dispatchTime()) {
                    hit->setValueForKey(NSDate::date(), "dispatchTime");
                }
            }
            self->save();
        },
        false);
}

// Waits for the save, so that the changes are written before the notification handler returns and
// the app is suspended or ended.
void TKDataProvider::onExit() {
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post([self] { self->save(); }, true);
}

// Waits until the stores are detached. Clearing context_ comes last because the coordinator is
// reached through it; operations posted afterwards see null and return.
void TKDataProvider::close() {
    auto self = std::static_pointer_cast<TKDataProvider>(NSObject::self());
    post(
        [self] {
            if (!self->context_) {
                return;
            }
            auto coordinator = self->context_->persistentStoreCoordinator();
            auto stores = coordinator->persistentStores();
            for (const id& store : *stores) {
                (void)coordinator->removePersistentStore(as<NSPersistentStore>(store), nullptr);  // closing
            }
            self->context_ = nullptr;
        },
        true);
}

// Trimming comes before the write, so the removed rows go out in the same save, and the count
// comes last so that the flag reflects the trimmed store. With nothing changed, hasHits stays as
// it is.
void TKDataProvider::save() {
    if (!context_ || !context_->hasChanges()) {
        return;
    }
    deleteExcessHits(nullptr);
    (void)context_->save(nullptr);  // unsaved hits stay in the context for the next save
    // A count that fails gives NSNotFound, which is not 0, so the flag becomes true and a later
    // fetch settles it.
    setHasHits(hitCount(nullptr) != 0);
}

// Marks each matching row as deleted in the context; the store changes at the next save. Needs a
// non-null context_, which save() has checked on its way here. A failed fetch returns false and
// deletes nothing.
bool TKDataProvider::deleteRequest(const std::shared_ptr<NSFetchRequest>& request, std::shared_ptr<NSError>* error) {
    // The rows are fetched just to be deleted, so their values need not be loaded.
    request->setIncludesPropertyValues(false);
    auto rows = context_->executeFetchRequest(request, error);
    if (!rows) {
        return false;
    }
    for (const id& row : *rows) {
        context_->deleteObject(as<NSManagedObject>(row));
    }
    return true;
}

std::size_t TKDataProvider::hitCount(std::shared_ptr<NSError>* error) {
    return context_->countForFetchRequest(NSFetchRequest::fetchRequestWithEntityName("TKHit"), error);
}

// Applies two independent limits, age and then count; 0 switches either off. A failure in one does
// not stop the other, and the result is true when neither failed. With a maximum age of 3600, hits
// stamped an hour ago or earlier go.
bool TKDataProvider::deleteExcessHits(std::shared_ptr<NSError>* error) {
    bool ok = true;
    const double maxAge = maxHitAge();
    if (maxAge != 0) {
        auto request = TKModel::requestHitsWithLimit(0);
        request->setPredicate(
            NSPredicate::predicateWithFormat("%K <= %@", "timestamp", NSDate::dateWithTimeIntervalSinceNow(-maxAge)));
        ok = deleteRequest(request, error) && ok;
    }
    const uint64_t maxCount = maxHitCount();
    if (maxCount != 0) {
        const std::size_t count = hitCount(error);
        // A count that failed (NSNotFound) trims nothing.
        if (count == NSNotFound) {
            ok = false;
        } else if (count > maxCount) {
            // With 2003 hits and a limit of 2000 this asks for 3 rows. The unsigned subtraction
            // cannot wrap, since this branch needs count to be above maxCount.
            auto oldest = context_->executeFetchRequest(TKModel::requestHitsWithLimit(count - maxCount), error);
            if (!oldest) {
                ok = false;
            } else {
                for (const id& row : *oldest) {
                    context_->deleteObject(as<NSManagedObject>(row));
                }
            }
        }
    }
    return ok;
}

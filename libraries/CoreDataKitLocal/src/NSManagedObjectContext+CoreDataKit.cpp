/*
 * Hands out managed object contexts, one shared default and one per other thread that asks, and
 * links them so that a save in a thread's context is merged into the default one on the main
 * thread. A thread's context gets the default store coordinator first, then the notify flag, which
 * registers the default context for its did-save notification. The default context has to be set
 * before such contexts are made: without one the flag is stored, but no observer is added. Saving
 * folds exceptions and errors into one bool.
 */
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"

#include <exception>
#include <map>
#include <mutex>

#include "CDKState.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSSynchronized.h"
#include "Foundation/NSThread.h"

const std::string kCoreDataKitContextForThreadKey = "CoreDataKit_NSManagedObjectContextForThreadKey";
const std::string kCoreDataKitDidMergeChangesFromiCloudNotification =
    "kCoreDataKitDidMergeChangesFromiCloudNotification";

namespace {

// The notify flag of each context (the associated object of the platform):
// absent means NO. Entries of contexts that are gone are dropped as they are met.
struct NotifyFlags {
    std::mutex mutex;
    std::map<const NSManagedObjectContext*, std::weak_ptr<NSManagedObjectContext>> contexts;
};

// The table is allocated on first use and never destroyed, so code that still runs while statics
// are torn down at exit can go on using it.
NotifyFlags& notifyFlags() {
    static NotifyFlags* flags = new NotifyFlags;
    return *flags;
}

void setFlag(const std::shared_ptr<NSManagedObjectContext>& context, bool on) {
    auto& flags = notifyFlags();
    std::lock_guard lock(flags.mutex);
    // Erase returns the following iterator, which keeps the walk valid while entries go. The sweep
    // visits the whole table on each call, so it holds no more than the live contexts plus those
    // that died since the last call.
    for (auto it = flags.contexts.begin(); it != flags.contexts.end();) {
        it = it->second.expired() ? flags.contexts.erase(it) : std::next(it);
    }
    if (on) {
        flags.contexts[context.get()] = context;
    } else {
        flags.contexts.erase(context.get());
    }
}

bool flag(const std::shared_ptr<NSManagedObjectContext>& context) {
    auto& flags = notifyFlags();
    std::lock_guard lock(flags.mutex);
    auto it = flags.contexts.find(context.get());
    // Finding the address is not enough, since a new context can be given the address of a freed
    // one. The old entry then locks to null and the comparison fails, so the new context does not
    // inherit the flag.
    return it != flags.contexts.end() && it->second.lock() == context;
}

}  // namespace

std::shared_ptr<NSManagedObjectContext> CDK_defaultContext() {
    NSSynchronizedScope guard(typeid(NSManagedObjectContext));
    return cdkState().context;
}

// The default coordinator is requested before the lock is taken, so a coordinator built on demand
// does not open its store while other threads wait for the context. Null clears the default and
// skips that step.
void CDK_setDefaultContext(const std::shared_ptr<NSManagedObjectContext>& context) {
    // Cloud changes are never observed (isICloudEnabled is false), so the old
    // and new context need no observation of the coordinator.
    if (context) (void)CDK_defaultStoreCoordinator();
    // Declared outside the locked block so that the last reference to the old context, if this is
    // it, is released after the lock is free and its destructor does not run under it.
    std::shared_ptr<NSManagedObjectContext> old;
    {
        NSSynchronizedScope guard(typeid(NSManagedObjectContext));
        old = std::move(cdkState().context);
        cdkState().context = context;
    }
}

// Returns before the reset has happened. The default is looked up when the block runs, so a
// context set in the meantime is the one that gets reset.
void CDK_resetDefaultContext() {
    dispatch_async(dispatch_get_main_queue(), [] {
        if (auto context = CDK_defaultContext()) context->reset();
    });
}

void CDK_resetContextForCurrentThread() {
    if (auto context = CDK_contextForCurrentThread()) context->reset();
}

// The main thread shares the default context, which may be null. Another thread keeps its own in
// its thread dictionary, so repeated calls there return the same object. When no coordinator is
// available nothing is stored, and the next call tries again.
std::shared_ptr<NSManagedObjectContext> CDK_contextForCurrentThread() {
    if (NSThread::isMainThread()) return CDK_defaultContext();
    auto dictionary = NSThread::currentThread()->threadDictionary();
    auto context = as<NSManagedObjectContext>(dictionary->objectForKey(kCoreDataKitContextForThreadKey));
    if (!context) {
        context = CDK_contextThatNotifiesDefaultContextOnMainThread();
        if (context) dictionary->setObjectForKey(context, NSStr(kCoreDataKitContextForThreadKey));
    }
    return context;
}

std::shared_ptr<NSManagedObjectContext> CDK_context() {
    return CDK_contextWithStoreCoordinator(CDK_defaultStoreCoordinator());
}

// A null coordinator gives a null context, not one without a store to save into, so callers have
// to test the result.
std::shared_ptr<NSManagedObjectContext> CDK_contextWithStoreCoordinator(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    if (!coordinator) return nullptr;
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

std::shared_ptr<NSManagedObjectContext> CDK_contextThatNotifiesDefaultContextOnMainThread() {
    auto context = CDK_context();
    if (context) CDK_setNotifiesMainContextOnSave(context, true);
    return context;
}

std::shared_ptr<NSManagedObjectContext> CDK_contextThatNotifiesDefaultContextOnMainThreadWithCoordinator(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator) {
    auto context = CDK_contextWithStoreCoordinator(coordinator);
    if (context) CDK_setNotifiesMainContextOnSave(context, true);
    return context;
}

bool CDK_notifiesMainContextOnSave(const std::shared_ptr<NSManagedObjectContext>& context) { return flag(context); }

// The default context is turned away because it would otherwise listen to its own saves. With
// default M and worker W, true records W and makes M merge W's saves; false forgets W and removes
// that listener. The getter reads the recorded flag, not the listener.
void CDK_setNotifiesMainContextOnSave(const std::shared_ptr<NSManagedObjectContext>& context, bool notifies) {
    auto main = CDK_defaultContext();
    if (!context || context == main) return;
    setFlag(context, notifies);
    if (!main) return;
    if (notifies) {
        CDK_observeContextOnMainThread(main, context);
    } else {
        CDK_stopObservingContext(main, context);
    }
}

namespace {
using Merge = void (*)(const std::shared_ptr<NSManagedObjectContext>&, const std::shared_ptr<NSNotification>&);

// The context merges the other's did-save notifications with the merge given.
void observeSaves(const std::shared_ptr<NSManagedObjectContext>& context,
                  const std::shared_ptr<NSManagedObjectContext>& other, Merge merge) {
    // The block holds its receiver weakly, so it does not itself keep the context alive. A
    // notification that comes after the context is gone is ignored, and the locked pointer keeps
    // it alive during a merge.
    std::weak_ptr<NSManagedObjectContext> receiver = context;
    NSNotificationCenter::defaultCenter()->addObserver(
        context,
        [receiver, merge](const std::shared_ptr<NSNotification>& notification) {
            if (auto context = receiver.lock()) merge(context, notification);
        },
        NSManagedObjectContextDidSaveNotification, other);
}
}  // namespace

// The merge runs on the thread that delivers the notification, unlike the variant below, which
// moves it to the main thread.
void CDK_observeContext(const std::shared_ptr<NSManagedObjectContext>& context,
                        const std::shared_ptr<NSManagedObjectContext>& other) {
    observeSaves(context, other, &CDK_mergeChangesFromNotification);
}

void CDK_observeContextOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context,
                                    const std::shared_ptr<NSManagedObjectContext>& other) {
    observeSaves(context, other, &CDK_mergeChangesOnMainThread);
}

// Matches on observer, notification name and sender, not on the merge function, so it ends an
// observation begun by either of the two functions above.
void CDK_stopObservingContext(const std::shared_ptr<NSManagedObjectContext>& context,
                              const std::shared_ptr<NSManagedObjectContext>& other) {
    NSNotificationCenter::defaultCenter()->removeObserver(context, NSManagedObjectContextDidSaveNotification, other);
}

void CDK_mergeChangesFromNotification(const std::shared_ptr<NSManagedObjectContext>& context,
                                      const std::shared_ptr<NSNotification>& notification) {
    context->mergeChangesFromContextDidSaveNotification(notification);
}

void CDK_mergeChangesOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context,
                                  const std::shared_ptr<NSNotification>& notification) {
    if (NSThread::isMainThread()) {
        CDK_mergeChangesFromNotification(context, notification);
    } else {
        // Both pointers are captured by value, so the context and the notification live until the
        // block has run.
        performOnMainThread([context, notification] { CDK_mergeChangesFromNotification(context, notification); }, true);
    }
}

void CDK_observeiCloudChangesInCoordinator(const std::shared_ptr<NSManagedObjectContext>&,
                                           const std::shared_ptr<NSPersistentStoreCoordinator>&) {}

void CDK_stopObservingiCloudChangesInCoordinator(const std::shared_ptr<NSManagedObjectContext>&,
                                                 const std::shared_ptr<NSPersistentStoreCoordinator>&) {}

void CDK_mergeChangesFromiCloud(const std::shared_ptr<NSManagedObjectContext>& context,
                                const std::shared_ptr<NSNotification>& notification) {
    context->mergeChangesFromContextDidSaveNotification(notification);
    // Posted after the merge, so listeners find the changes already in the context.
    NSNotificationCenter::defaultCenter()->postNotificationName(kCoreDataKitDidMergeChangesFromiCloudNotification,
                                                                context, notification->userInfo());
}

bool CDK_save(const std::shared_ptr<NSManagedObjectContext>& context) {
    return CDK_saveWithErrorHandler(context, nullptr);
}

// The context must not be null. A thrown std::exception counts as a failed save and may leave the
// error null, so a handler has to accept null; without a handler, a failure that has no error goes
// unreported.
bool CDK_saveWithErrorHandler(const std::shared_ptr<NSManagedObjectContext>& context, const CDKErrorHandler& handler) {
    std::shared_ptr<NSError> error;
    bool saved = false;
    try {
        saved = context->save(&error);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        if (handler) {
            handler(error);
        } else if (error) {
            CoreDataKitHelpers::handleErrors(error);
        }
    }
    // Both conditions count: a save that returns true but has filled in an error yields false,
    // although the handler was not called for it.
    return saved && !error;
}

bool CDK_saveWrapper(const std::shared_ptr<NSManagedObjectContext>& context) { return CDK_save(context); }

// True means that the save was started, not that it worked; its result stays on the new thread.
// The captured pointer keeps the context alive until then.
bool CDK_saveOnBackgroundThread(const std::shared_ptr<NSManagedObjectContext>& context) {
    NSThread::detachNewThread([context] { CDK_saveWrapper(context); });
    return true;
}

// The result of the save is dropped here too, and true is returned in either case. The lock on the
// context is held until performOnMainThread returns.
bool CDK_saveOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context) {
    NSSynchronizedScope guard(context);
    performOnMainThread([context] { CDK_saveWrapper(context); }, true);
    return true;
}

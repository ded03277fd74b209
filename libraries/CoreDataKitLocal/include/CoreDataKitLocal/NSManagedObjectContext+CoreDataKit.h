// Contexts of the helpers (free functions; each also answers to its name
// without the CDK_ prefix).
//
// The default context belongs to the main thread and is read under a lock.
// Another thread gets its own context on first demand, kept in its thread
// dictionary under "CoreDataKit_NSManagedObjectContextForThreadKey" and made
// to notify the default context. A context that notifies the default context
// has the default context observe its did-save notification: the default
// context merges each save on the main thread while the saving thread waits
// (so the main thread must never wait for a saving thread).
//
// Contexts are thread-confined (the platform's plain init); the nested mode
// of newer platforms does not exist here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"

class NSError;
class NSManagedObjectContext;
class NSNotification;
class NSPersistentStoreCoordinator;

// The key of a thread's own context in its thread dictionary.
extern const std::string kCoreDataKitContextForThreadKey;
// Posted after a cloud change was merged; never posted in this system.
extern const std::string kCoreDataKitDidMergeChangesFromiCloudNotification;

std::shared_ptr<NSManagedObjectContext> CDK_defaultContext();
void CDK_setDefaultContext(const std::shared_ptr<NSManagedObjectContext>& context);
// reset of the default context, on the main queue later.
void CDK_resetDefaultContext();
void CDK_resetContextForCurrentThread();
// The default context on the main thread; elsewhere the thread's own context.
std::shared_ptr<NSManagedObjectContext> CDK_contextForCurrentThread();
// A new context on the default coordinator (nil when there is none).
std::shared_ptr<NSManagedObjectContext> CDK_context();
std::shared_ptr<NSManagedObjectContext> CDK_contextWithStoreCoordinator(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);
// A new context on the default coordinator that notifies the default context.
std::shared_ptr<NSManagedObjectContext> CDK_contextThatNotifiesDefaultContextOnMainThread();
std::shared_ptr<NSManagedObjectContext> CDK_contextThatNotifiesDefaultContextOnMainThreadWithCoordinator(
    const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);

bool CDK_notifiesMainContextOnSave(const std::shared_ptr<NSManagedObjectContext>& context);
// Nothing for the default context itself; otherwise the default context starts
// (YES) or stops (NO) observing the context's saves.
void CDK_setNotifiesMainContextOnSave(const std::shared_ptr<NSManagedObjectContext>& context, bool notifies);
// The context merges the other's did-save notifications at once, on the posting thread.
void CDK_observeContext(const std::shared_ptr<NSManagedObjectContext>& context,
                        const std::shared_ptr<NSManagedObjectContext>& other);
// The context merges the other's did-save notifications on the main thread.
void CDK_observeContextOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context,
                                    const std::shared_ptr<NSManagedObjectContext>& other);
void CDK_stopObservingContext(const std::shared_ptr<NSManagedObjectContext>& context,
                              const std::shared_ptr<NSManagedObjectContext>& other);
void CDK_mergeChangesFromNotification(const std::shared_ptr<NSManagedObjectContext>& context,
                                      const std::shared_ptr<NSNotification>& notification);
// At once on the main thread; from elsewhere performed on the main thread, waiting until done.
void CDK_mergeChangesOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context,
                                  const std::shared_ptr<NSNotification>& notification);
// Cloud changes are never observed here (CoreDataKitHelpers::isICloudEnabled is false): no effect.
void CDK_observeiCloudChangesInCoordinator(const std::shared_ptr<NSManagedObjectContext>& context,
                                           const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);
void CDK_stopObservingiCloudChangesInCoordinator(const std::shared_ptr<NSManagedObjectContext>& context,
                                                 const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator);
// Merges the notification, then posts kCoreDataKitDidMergeChangesFromiCloudNotification.
void CDK_mergeChangesFromiCloud(const std::shared_ptr<NSManagedObjectContext>& context,
                                const std::shared_ptr<NSNotification>& notification);

using CDKErrorHandler = std::function<void(const std::shared_ptr<NSError>& error)>;
bool CDK_save(const std::shared_ptr<NSManagedObjectContext>& context);
// Saves; an exception counts as a failed save. On failure the handler gets the
// error (which may be nil), or without one a non-nil error goes to
// CoreDataKitHelpers::handleErrors. True only for a successful save.
bool CDK_saveWithErrorHandler(const std::shared_ptr<NSManagedObjectContext>& context, const CDKErrorHandler& handler);
bool CDK_saveWrapper(const std::shared_ptr<NSManagedObjectContext>& context);
// Saves on a new thread; true at once.
bool CDK_saveOnBackgroundThread(const std::shared_ptr<NSManagedObjectContext>& context);
// Saves on the main thread and waits; true.
bool CDK_saveOnMainThread(const std::shared_ptr<NSManagedObjectContext>& context);

CDK_SHORTHAND(defaultContext)
CDK_SHORTHAND(setDefaultContext)
CDK_SHORTHAND(resetDefaultContext)
CDK_SHORTHAND(resetContextForCurrentThread)
CDK_SHORTHAND(contextForCurrentThread)
CDK_SHORTHAND(context)
CDK_SHORTHAND(contextWithStoreCoordinator)
CDK_SHORTHAND(contextThatNotifiesDefaultContextOnMainThread)
CDK_SHORTHAND(contextThatNotifiesDefaultContextOnMainThreadWithCoordinator)
CDK_SHORTHAND(notifiesMainContextOnSave)
CDK_SHORTHAND(setNotifiesMainContextOnSave)
CDK_SHORTHAND(observeContext)
CDK_SHORTHAND(observeContextOnMainThread)
CDK_SHORTHAND(stopObservingContext)
CDK_SHORTHAND(mergeChangesFromNotification)
CDK_SHORTHAND(mergeChangesOnMainThread)
CDK_SHORTHAND(observeiCloudChangesInCoordinator)
CDK_SHORTHAND(stopObservingiCloudChangesInCoordinator)
CDK_SHORTHAND(mergeChangesFromiCloud)
CDK_SHORTHAND(save)
CDK_SHORTHAND(saveWithErrorHandler)
CDK_SHORTHAND(saveWrapper)
CDK_SHORTHAND(saveOnBackgroundThread)
CDK_SHORTHAND(saveOnMainThread)

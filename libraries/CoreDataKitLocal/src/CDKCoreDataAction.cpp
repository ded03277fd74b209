#include "CoreDataKitLocal/CDKCoreDataAction.h"

#include <atomic>
#include <mutex>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreDataKitLocal/NSPersistentStoreCoordinator+CoreDataKit.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"

namespace {
std::mutex& queueMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
dispatch_queue_t& queueSlot() {
    static dispatch_queue_t* queue = new dispatch_queue_t;
    return *queue;
}

// The background-save queue, made once even when two first uses race.
dispatch_queue_t backgroundSaveQueue() {
    std::lock_guard lock(queueMutex());
    if (!queueSlot()) queueSlot() = dispatch_queue_create("com.brambleloft.coredatakit.backgroundsaves");
    return queueSlot();
}

// Background saves asked for and not yet run to their end (their completion may still be queued).
std::atomic<long>& unfinishedSaves() {
    static std::atomic<long>* count = new std::atomic<long>(0);
    return *count;
}
}  // namespace

void CDKCoreDataAction::saveDataInBackgroundWithBlock(ContextBlock block, Completion completion) {
    saveDataInBackgroundWithBlock(std::move(block), std::move(completion), nullptr);
}

void CDKCoreDataAction::saveDataInBackgroundWithBlock(ContextBlock block, Completion completion,
                                                      ErrorHandler errorHandler) {
    ++unfinishedSaves();
    dispatch_async(backgroundSaveQueue(), [block = std::move(block), completion = std::move(completion),
                                           errorHandler = std::move(errorHandler)] {
        saveDataWithBlock(block, errorHandler);
        if (completion) dispatch_async(dispatch_get_main_queue(), completion);
        // The last one wakes a clean-up waiting on the main thread.
        if (--unfinishedSaves() == 0) dispatch_async(dispatch_get_main_queue(), [] {});
    });
}

namespace {
// The default context belongs to the main thread, which reads its merge policy
// when it saves: the policy is set there, on the main queue, so a background
// save's completion (queued there after it) finds the policy set back.
void setMainMergePolicy(const std::shared_ptr<NSManagedObjectContext>& main, NSMergePolicyType policy) {
    if (!main) return;
    if (NSThread::isMainThread()) {
        main->setMergePolicy(policy);
        return;
    }
    dispatch_async(dispatch_get_main_queue(), [weak = std::weak_ptr<NSManagedObjectContext>(main), policy] {
        if (auto context = weak.lock()) context->setMergePolicy(policy);
    });
}
}  // namespace

void CDKCoreDataAction::saveDataWithBlock(const ContextBlock& block, const ErrorHandler& errorHandler) {
    auto main = CDK_defaultContext();
    (void)CDK_defaultStoreCoordinator();
    std::shared_ptr<NSManagedObjectContext> context;
    if (NSThread::isMainThread()) {
        context = main;
    } else {
        context = CDK_contextThatNotifiesDefaultContextOnMainThread();
        if (context) CDK_observeiCloudChangesInCoordinator(context, context->persistentStoreCoordinator());
        setMainMergePolicy(main, NSMergeByPropertyStoreTrumpMergePolicy);
        if (context) context->setMergePolicy(NSOverwriteMergePolicy);
    }
    block(context);
    if (context && context->hasChanges()) CDK_saveWithErrorHandler(context, errorHandler);
    if (context) {
        CDK_setNotifiesMainContextOnSave(context, false);
        CDK_stopObservingiCloudChangesInCoordinator(context, context->persistentStoreCoordinator());
    }
    setMainMergePolicy(main, NSMergeByPropertyObjectTrumpMergePolicy);
}

void CDKCoreDataAction::lookupWithBlock(const ContextBlock& block) {
    if (block) block(CDK_contextForCurrentThread());
}

void CDKCoreDataAction::saveDataWithOptions(unsigned long, const ContextBlock&, const Completion&,
                                            const ErrorHandler&) {}

void CDKCoreDataAction::cleanUp() {
    // Saves set off earlier would otherwise run against the stack being torn down after this returns.
    // Each one waits for its merge on the main thread, so the main thread cannot simply wait on the
    // queue: it runs its loop, which serves those merges, until the last save has ended. A save that
    // such a pass sets off is waited for too. Elsewhere the main thread serves the merges by itself.
    if (NSThread::isMainThread()) {
        auto runLoop = NSRunLoop::currentRunLoop();
        while (unfinishedSaves() > 0) runLoop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    } else if (auto queue = backgroundSaveQueue(); unfinishedSaves() > 0) {
        dispatch_sync(queue, [] {});
    }
    std::lock_guard lock(queueMutex());
    queueSlot() = nullptr;
}

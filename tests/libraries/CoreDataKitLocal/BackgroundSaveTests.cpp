// Background saves: one at a time in order on the save queue, each in a fresh
// context, merged into the default context on the main thread before the
// completion runs on the main queue.
#include <atomic>

#include "KitTestSupport.h"

class BackgroundSaveTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        ASSERT_TRUE(CDK_defaultContext());
    }
};

TEST_F(BackgroundSaveTest, CompletionRunsOnTheMainQueueAfterTheMerge) {
    auto main = CDK_defaultContext();
    insertItems(main, {{"seen", 1}});
    auto seen = ItemMO::findFirstInContext(main);
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->orderValue(), 1);

    std::atomic<bool> blockOnMain{true};
    std::shared_ptr<NSManagedObjectContext> working;
    bool completed = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            blockOnMain = NSThread::isMainThread();
            working = context;
            auto item = ItemMO::findFirstByAttribute("name", NSStr("seen"), context);
            ASSERT_TRUE(item);
            item->setOrderValue(7);
            auto added = ItemMO::createInContext(context);
            added->setName(NSStr("added"));
        },
        [&] {
            EXPECT_TRUE(NSThread::isMainThread());
            // The object the main context already held shows the saved value, and a fetch finds the new row.
            EXPECT_EQ(seen->orderValue(), 7);
            EXPECT_EQ(names(ItemMO::findAllSortedBy("name", true, main)), (std::vector<std::string>{"added", "seen"}));
            completed = true;
        });
    EXPECT_FALSE(completed) << "the call returns at once";
    runCurrentLoopUntil([&] { return completed; }, "the background save's completion");
    EXPECT_FALSE(blockOnMain);
    ASSERT_TRUE(working);
    EXPECT_NE(working, main);
    EXPECT_FALSE(CDK_notifiesMainContextOnSave(working)) << "the save ends the observation";
    EXPECT_FALSE(NSNotificationCenter::defaultCenter()->hasObserversForName(NSManagedObjectContextDidSaveNotification,
                                                                            working.get()));
    EXPECT_EQ(main->mergePolicy(), NSMergeByPropertyObjectTrumpMergePolicy);
}

TEST_F(BackgroundSaveTest, TwoSavesRunInOrderEachInItsOwnContext) {
    std::vector<std::string> events;
    std::shared_ptr<NSManagedObjectContext> first, second;
    std::vector<std::string> secondSaw;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            first = context;
            ItemMO::createInContext(context)->setName(NSStr("one"));
        },
        [&] { events.push_back("first done"); });
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            second = context;
            secondSaw = names(ItemMO::findAllInContext(context));
            ItemMO::createInContext(context)->setName(NSStr("two"));
        },
        [&] { events.push_back("second done"); });
    runCurrentLoopUntil([&] { return events.size() == 2; }, "two background saves");
    EXPECT_EQ(events, (std::vector<std::string>{"first done", "second done"}));
    EXPECT_EQ(secondSaw, std::vector<std::string>{"one"}) << "the second block finds the first one's save";
    EXPECT_NE(first, second);
    EXPECT_EQ(names(ItemMO::findAllSortedBy("name", true, CDK_defaultContext())),
              (std::vector<std::string>{"one", "two"}));
}

// The default context's merge policy belongs to the main thread, which reads it
// when a save of the default context meets a conflict: background saves switch
// it there, never from the save queue (ThreadSanitizer runs this program).
TEST_F(BackgroundSaveTest, BackgroundSavesWhileTheMainContextSaves) {
    auto main = CDK_defaultContext();
    main->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);  // as after an earlier background save
    insertItems(main, {{"background", 0}, {"main", 0}});
    // A second context on the main thread changes the row the default context is
    // about to change, so every save of the default context meets a conflict.
    auto other = CDK_contextWithStoreCoordinator(CDK_defaultStoreCoordinator());
    other->setMergePolicy(NSOverwriteMergePolicy);
    constexpr int kSaves = 30;
    std::atomic<int> completed{0};
    for (int i = 1; i <= kSaves; ++i) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [i](const std::shared_ptr<NSManagedObjectContext>& context) {
                ItemMO::findFirstByAttribute("name", NSStr("background"), context)->setOrderValue(i);
            },
            [&] { ++completed; });
    }
    Watchdog watchdog("background saves beside the main context's saves");
    auto storedOrder = [] {
        auto fresh = CDK_contextWithStoreCoordinator(CDK_defaultStoreCoordinator());
        return ItemMO::findFirstByAttribute("name", NSStr("main"), fresh)->orderValue();
    };
    int round = 0;
    std::vector<std::string> wrong;
    while (completed < kSaves) {
        drainMainRunLoop();
        ++round;
        const NSMergePolicyType policy = main->mergePolicy();
        auto mine = ItemMO::findFirstByAttribute("name", NSStr("main"), main);
        ItemMO::findFirstByAttribute("name", NSStr("main"), other)->setOrderValue(-round);
        ASSERT_TRUE(CDK_save(other));
        mine->setOrderValue(round);
        ASSERT_TRUE(CDK_save(main)) << "round " << round;
        // Object-trump writes the default context's value, store-trump keeps the other's.
        const int expected = policy == NSMergeByPropertyStoreTrumpMergePolicy ? -round : round;
        if ((policy != NSMergeByPropertyStoreTrumpMergePolicy && policy != NSMergeByPropertyObjectTrumpMergePolicy) ||
            storedOrder() != expected)
            wrong.push_back("round " + std::to_string(round) + ": policy " + std::to_string(policy) + " stored " +
                            std::to_string(storedOrder()));
    }
    drainMainRunLoop();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << round << ", first " << wrong.front() << ", last "
                               << wrong.back();
    EXPECT_EQ(main->mergePolicy(), NSMergeByPropertyObjectTrumpMergePolicy);
    EXPECT_EQ(ItemMO::findFirstByAttribute("name", NSStr("background"), main)->orderValue(), kSaves);
}

TEST_F(BackgroundSaveTest, BlockThatChangesNothingStillCompletes) {
    bool completed = false;
    std::shared_ptr<NSManagedObjectContext> working;
    int saves = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>&) { ++saves; });
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            working = context;
            ItemMO::findAllInContext(context);
        },
        [&] { completed = true; });
    runCurrentLoopUntil([&] { return completed; }, "the completion of an empty save");
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(CDK_notifiesMainContextOnSave(working));
}

TEST_F(BackgroundSaveTest, FailedSaveReachesTheHandlerAndStillCompletes) {
    bool completed = false;
    std::vector<long> codes;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            // Integer 32 refuses a value beyond its range when validated.
            ItemMO::createInContext(context)->setOrder(NSNumber::numberWithLongLong(1ll << 40));
        },
        [&] { completed = true; },
        [&](const std::shared_ptr<NSError>& error) { codes.push_back(error ? error->code() : 0); });
    runCurrentLoopUntil([&] { return completed; }, "the completion of a failed save");
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_NE(codes[0], 0);
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(CDK_defaultContext()), 0u);
}

TEST_F(BackgroundSaveTest, SaveOnTheMainThreadWorksInTheDefaultContext) {
    std::shared_ptr<NSManagedObjectContext> working;
    CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& context) {
        working = context;
        ItemMO::createInContext(context)->setName(NSStr("direct"));
    });
    EXPECT_EQ(working, CDK_defaultContext());
    EXPECT_FALSE(CDK_defaultContext()->hasChanges());
    EXPECT_EQ(ItemMO::countOfEntities(), 1u);
}

TEST_F(BackgroundSaveTest, OptionsFormsNeverRunTheirBlock) {
    bool ran = false;
    CDKCoreDataAction::saveDataWithOptions(1, [&](const std::shared_ptr<NSManagedObjectContext>&) { ran = true; });
    CDKCoreDataAction::saveDataWithOptions(
        1, [&](const std::shared_ptr<NSManagedObjectContext>&) { ran = true; }, [&] { ran = true; });
    drainMainRunLoop();
    EXPECT_FALSE(ran);
}

TEST_F(BackgroundSaveTest, DefaultContextNeverObservesItself) {
    auto main = CDK_defaultContext();
    CDK_setNotifiesMainContextOnSave(main, true);
    EXPECT_FALSE(CDK_notifiesMainContextOnSave(main));
    EXPECT_FALSE(NSNotificationCenter::defaultCenter()->hasObserversForName(NSManagedObjectContextDidSaveNotification,
                                                                            main.get()));
}

TEST_F(BackgroundSaveTest, ThreadContextsNotifyTheDefaultContext) {
    std::shared_ptr<NSManagedObjectContext> fromThread, again;
    std::atomic<bool> done{false};
    NSThread::detachNewThread([&] {
        fromThread = CDK_contextForCurrentThread();
        again = CDK_contextForCurrentThread();
        ItemMO::createEntity()->setName(NSStr("threaded"));  // the thread's own context
        CDK_save(fromThread);
        // Wakes the main run loop, which waits for work.
        dispatch_async(dispatch_get_main_queue(), [&] { done = true; });
    });
    runCurrentLoopUntil([&] { return done.load(); }, "the thread's save");
    ASSERT_TRUE(fromThread);
    EXPECT_EQ(fromThread, again);
    EXPECT_NE(fromThread, CDK_defaultContext());
    EXPECT_TRUE(CDK_notifiesMainContextOnSave(fromThread));
    EXPECT_EQ(CDK_contextForCurrentThread(), CDK_defaultContext());
    // The thread's save was merged into the default context.
    EXPECT_EQ(names(ItemMO::findAll()), std::vector<std::string>{"threaded"});
}

// Saves still queued when the stack is torn down would open the store again behind it, or lose their
// rows: cleaning up waits for them, serving their merges on the main thread meanwhile.
TEST_F(BackgroundSaveTest, CleaningUpWaitsForEverySaveSetOffBeforeIt) {
    constexpr int kSaves = 40;
    std::atomic<int> ran{0};
    for (int i = 0; i < kSaves; ++i) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [&ran, i](const std::shared_ptr<NSManagedObjectContext>& context) {
                auto item = ItemMO::createInContext(context);
                item->setName(NSStr("queued " + std::to_string(i)));
                item->setOrderValue(i);
                ++ran;
            });
    }
    {
        Watchdog watchdog("cleaning up behind 40 queued saves");
        CoreDataKitHelpers::cleanUp();
    }
    EXPECT_EQ(ran.load(), kSaves) << "every save ran before the stack went";
    // A stack opened again on the same file finds every row.
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(CDK_defaultContext()), static_cast<unsigned long>(kSaves));
}

// Off the main thread, the main thread serves the merges by itself: the caller waits on the queue.
TEST_F(BackgroundSaveTest, CleaningUpOffTheMainThreadWaitsOnTheQueue) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) {
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [&ran](const std::shared_ptr<NSManagedObjectContext>& context) {
                ItemMO::createInContext(context)->setName(NSStr("from the queue"));
                ++ran;
            });
    }
    std::atomic<bool> cleaned{false};
    std::atomic<int> ranWhenCleaned{-1};
    NSThread::detachNewThread([&] {
        CDKCoreDataAction::cleanUp();
        ranWhenCleaned = ran.load();
        cleaned = true;
        dispatch_async(dispatch_get_main_queue(), [] {});
    });
    runCurrentLoopUntil([&] { return cleaned.load(); }, "the clean-up on another thread");
    EXPECT_EQ(ranWhenCleaned.load(), 5);
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(CDK_defaultContext()), 5u);
}

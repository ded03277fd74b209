// The stack set-up: store name and place, the storeless state and its one
// retry, clean-up, and the default coordinator and store. What follows a
// failed retry is in DamagedStoreTests.cpp.
#include <fstream>

#include "Foundation/NSRunLoopClock.h"
#include "KitTestSupport.h"

namespace {

// A bundle folder whose Info.plist has the given CFBundleName (none for nil).
std::string makeBundle(const std::string& folder, const char* name) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/Info.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // With a null name the key is left out altogether, which is different from an empty name.
    if (name) out << "  <key>CFBundleName</key>\n  <string>" << name << "</string>\n";
    out << "</dict>\n</plist>\n";
    // The stream is a local object, so the file is flushed and closed by the time the caller has
    // the path.
    return folder;
}

}  // namespace

// Builds no stack in its set-up: each test picks the set-up call itself, and some must put files
// or bundles in place before it.
class StackSetUpTest : public KitTest {};

TEST_F(StackSetUpTest, StoreNameFollowsTheBundleName) {
    struct Case {
        const char* bundleName;
        std::string storeName;
    };
    // The store name is the bundle name plus ".sqlite", unless the name already ends in "sqlite".
    // Without a bundle name a fixed default is used.
    const std::vector<Case> cases = {
        {"N", "N.sqlite"},
        {"Travel Kit", "Travel Kit.sqlite"},
        {"Notesqlite", "Notesqlite"},  // a plain suffix test: the name already ends in "sqlite"
        {nullptr, "CoreDataStore.sqlite"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so no case can read the Info.plist of an earlier
        // one.
        NSBundle::setMainBundlePath(makeBundle(path("bundle" + std::to_string(index++)), c.bundleName));
        EXPECT_EQ(CoreDataKitHelpers::defaultStoreName(), c.storeName) << (c.bundleName ? c.bundleName : "(none)");
    }
}

TEST_F(StackSetUpTest, NewInstallationOpensTheStoreInApplicationSupport) {
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    EXPECT_TRUE(exists(supportPath("KitTests/KitTests.sqlite")));
    EXPECT_FALSE(exists(documentsPath("KitTests.sqlite")));
    auto context = CDK_defaultContext();
    ASSERT_TRUE(context);
    // The default context has to be wired to the default coordinator, or saves would go to a
    // different store from the one checked below.
    EXPECT_EQ(context->persistentStoreCoordinator(), CDK_defaultStoreCoordinator());
    ASSERT_TRUE(CDK_defaultPersistentStore());
    EXPECT_EQ(CDK_defaultPersistentStore()->URL()->path()->text(), supportPath("KitTests/KitTests.sqlite"));
    // The model came from the bundle: its entity is there and objects can be saved.
    insertItems(context, {{"a", 1}});
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(context), 1u);
}

TEST_F(StackSetUpTest, StoreAlreadyInDocumentsIsUsedInPlace) {
    {
        // A store made by an earlier installation in Documents.
        std::filesystem::create_directories(documentsPath(""));
        // This stack is built by hand, without touching the defaults. Its coordinator and context
        // are local to the block, so these references are dropped before the set-up below opens
        // the same file.
        auto coordinator =
            NSPersistentStoreCoordinator::initWithManagedObjectModel(CDK_mergedObjectModelFromMainBundle());
        auto store = coordinator->addPersistentStoreWithType(
            NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(documentsPath("KitTests.sqlite")), nullptr, nullptr);
        ASSERT_TRUE(store);
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        insertItems(context, {{"kept", 1}});
    }
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    // The set-up uses the file found in Documents and creates none in Application Support. Reading
    // the row "kept" shows that it is the old file and not a new, empty one.
    EXPECT_FALSE(exists(supportPath("KitTests/KitTests.sqlite")));
    EXPECT_EQ(names(ItemMO::findAllInContext(CDK_defaultContext())), std::vector<std::string>{"kept"});
}

TEST_F(StackSetUpTest, UnreadableStoreLeavesTheStackStorelessAndTriesOnceMore) {
    // The file must be there before the set-up runs, so the folder it would use is made by hand.
    std::filesystem::create_directories(supportPath("KitTests"));
    const std::string file = supportPath("KitTests/KitTests.sqlite");
    // SQLite treats a file of zero bytes as a new database, so the file needs content to be
    // refused. This text is longer than the 100-byte header of a database and does not start like
    // one.
    writeText(file, "this is no database, and long enough to be read as one: " + std::string(200, 'x'));
    std::vector<long> codes;
    auto target = std::make_shared<NSObject>();
    // The handler receives the target it was registered with. Each report adds one code, so the
    // size of codes counts the reports: one for the failed opening and still one after the retry
    // succeeds.
    CoreDataKitHelpers::setErrorHandlerTarget(target, [&](const id& receiver, const std::shared_ptr<NSError>& error) {
        EXPECT_EQ(receiver, target);
        codes.push_back(error->code());
    });
    // The clock must be in place before the set-up, which schedules the retry. From here on, time
    // moves only through advance, so the test needs no real waiting.
    NSManualClock clock;
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    auto coordinator = CDK_defaultStoreCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(coordinator->persistentStores()->count(), 0u);
    ASSERT_TRUE(CDK_defaultContext()) << "the default context exists without a store";
    auto items = ItemMO::findAllInContext(CDK_defaultContext());
    EXPECT_TRUE(!items || items->count() == 0) << "a context without a store finds nothing";
    EXPECT_EQ(ItemMO::findFirstInContext(CDK_defaultContext()), nullptr);
    EXPECT_EQ(codes.size(), 1u);

    // The file is repaired before the retry half a second later: the store opens then.
    std::filesystem::remove(file);
    // The two steps bracket the delay: at 0.49 seconds nothing has happened yet, and 0.01 more
    // reaches the half second at which the retry runs.
    clock.advance(0.49);
    EXPECT_EQ(coordinator->persistentStores()->count(), 0u);
    clock.advance(0.01);
    // This is the coordinator fetched before the retry. The store is added to it in place, so
    // references taken while the stack had no store stay valid.
    EXPECT_EQ(coordinator->persistentStores()->count(), 1u);
    clock.advance(5);
    EXPECT_EQ(coordinator->persistentStores()->count(), 1u) << "no further attempt";
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(StackSetUpTest, CleanUpThenSetUpGivesAWorkingStack) {
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    insertItems(CDK_defaultContext(), {{"first", 1}});
    // Clean-up drops the default context and store but leaves the file on disk. That is why the
    // second set-up finds the row "first" again.
    CoreDataKitHelpers::cleanUp();
    EXPECT_FALSE(CDK_defaultContext());
    EXPECT_FALSE(CDK_defaultPersistentStore());
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    ASSERT_TRUE(CDK_defaultContext());
    EXPECT_EQ(names(ItemMO::findAllInContext(CDK_defaultContext())), std::vector<std::string>{"first"});
    EXPECT_TRUE(CDK_defaultPersistentStore());
}

TEST_F(StackSetUpTest, SettingACoordinatorKeepsAnEarlierDefaultStore) {
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    auto first = CDK_defaultPersistentStore();
    ASSERT_TRUE(first);
    // This coordinator brings a store of its own, which makes the rule visible: replacing the
    // default coordinator does not replace a default store that is already set. Afterwards the two
    // defaults belong to different stacks.
    auto other = CDK_coordinatorWithInMemoryStore();
    ASSERT_EQ(other->persistentStores()->count(), 1u);
    CDK_setDefaultStoreCoordinator(other);
    EXPECT_EQ(CDK_defaultStoreCoordinator(), other);
    EXPECT_EQ(CDK_defaultPersistentStore(), first);
}

TEST_F(StackSetUpTest, InMemoryStackAndCurrentStackText) {
    CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    insertItems(CDK_defaultContext(), {{"a", 1}, {"b", 2}});
    EXPECT_EQ(ItemMO::countOfEntities(), 2u);
    const std::string text = CoreDataKitHelpers::currentStack()->text();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(text.rfind("Current Default Core Data Stack: ---- \nContext:     ", 0), 0u) << text;
    // The remaining labels are looked for anywhere in the text, because what stands between them
    // varies with the model and the store.
    EXPECT_NE(text.find("\nModel:       "), std::string::npos);
    EXPECT_NE(text.find("Item"), std::string::npos) << "the model line lists the entities' version hashes";
    EXPECT_NE(text.find("\nCoordinator: "), std::string::npos);
    EXPECT_NE(text.find("\nStore:       "), std::string::npos);
}

TEST_F(StackSetUpTest, CloudSetUpAddsTheLocalStoreAndFinishesOnTheMainQueue) {
    EXPECT_FALSE(CoreDataKitHelpers::isICloudEnabled());
    bool completed = false;
    int notices = 0;
    // The observer is added before the set-up starts, so the notification cannot be missed. Its
    // block refers to local variables, so it is removed by its token before the test ends.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kCoreDataKitPSCDidCompleteiCloudSetupNotification, nullptr, nullptr,
        [&](const std::shared_ptr<NSNotification>&) {
            EXPECT_TRUE(completed) << "the completion runs before the notification";
            EXPECT_TRUE(NSThread::isMainThread());
            ++notices;
        });
    // No cloud is available here, so only the local store is added, under the given file name and
    // in the usual folder. The completion sets a flag that the observer checks, which proves the
    // order of the two.
    CoreDataKitHelpers::setupCoreDataStackWithiCloudContainer("container", NSStr("content"), "Local.sqlite", nullptr,
                                                              [&] { completed = true; });
    // The end of the set-up is delivered on the main queue, so this thread has to run its loop;
    // merely blocking would keep the notification from arriving.
    runCurrentLoopUntil([&] { return notices == 1; }, "the cloud set-up's notification");
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_TRUE(exists(supportPath("KitTests/Local.sqlite")));
    ASSERT_TRUE(CDK_defaultPersistentStore());
    EXPECT_EQ(CDK_defaultPersistentStore()->URL()->path()->text(), supportPath("KitTests/Local.sqlite"));
}

TEST(StackHelpersTest, MergingDictionariesLetsTheOtherWin) {
    // b is in both dictionaries and takes the value 3 from the argument that comes second. a and c
    // are each in one only and are kept, which makes three keys.
    auto merged = CDK_dictionaryByMergingDictionary(
        NSDictionary::dictionaryWithPairs({{NSStr("a"), NSNum(1)}, {NSStr("b"), NSNum(2)}}),
        NSDictionary::dictionaryWithPairs({{NSStr("b"), NSNum(3)}, {NSStr("c"), NSNum(4)}}));
    ASSERT_EQ(merged->count(), 3u);
    EXPECT_EQ(as<NSNumber>(merged->objectForKey("a"))->intValue(), 1);
    EXPECT_EQ(as<NSNumber>(merged->objectForKey("b"))->intValue(), 3);
    EXPECT_EQ(as<NSNumber>(merged->objectForKey("c"))->intValue(), 4);
}

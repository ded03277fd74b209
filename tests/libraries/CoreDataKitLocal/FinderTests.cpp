// The finders, creators and deleters of a managed-object class and their shorthand.
#include <atomic>

#include "Foundation/NSException.h"
#include "KitTestSupport.h"
#include "TestSupport/Raises.h"

// Runs the finder, count, delete and fetched-controller helpers of ItemMO against an in-memory
// store. The fixture builds the stack after the base set-up and keeps the default context in
// context_; the tests save rows through insertItems and read them back from there. Some calls name
// the context and others leave it out: the latter work on the default context as long as they are
// made on the main thread, so both kinds see the same rows. Contexts from CDK_context show what
// has reached the store, as opposed to what is still pending in context_.
class FinderTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
    }
    std::shared_ptr<NSManagedObjectContext> context_;
};

// A class that defines one finder itself: its own definition wins over the helpers'.
class OwnFinderItemMO : public ItemMO {
public:
    static std::shared_ptr<NSArray> findAll() { return NSArray::array(); }
};

TEST_F(FinderTest, SortKeysAreSplitAtEveryCommaWithOrWithoutAPredicate) {
    // a and b share order 2, so only the second key can separate them. Ascending gives c (1), a
    // and b (2), d (3). The direction flag applies to both keys, so descending also swaps the tied
    // pair: d, b, a, c.
    insertItems(context_, {{"b", 2}, {"a", 2}, {"c", 1}, {"d", 3}});
    auto all = NSPredicate::predicateWithValue(true);
    EXPECT_EQ(names(ItemMO::findAllSortedBy("order,name", true, all, context_)),
              (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(names(ItemMO::findAllSortedBy("order,name", false, all, context_)),
              (std::vector<std::string>{"d", "b", "a", "c"}));
    EXPECT_EQ(names(ItemMO::findAllSortedBy("order,name", true, context_)),
              (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(names(ItemMO::findAllSortedBy("order,name", false, context_)),
              (std::vector<std::string>{"d", "b", "a", "c"}));
    auto request = ItemMO::requestAllSortedBy("order, name", true, all, context_);
    ASSERT_EQ(request->sortDescriptors()->count(), 2u);
    EXPECT_EQ(as<NSSortDescriptor>(request->sortDescriptors()->objectAtIndex(1))->key(), " name")
        << "pieces keep their blanks";
    EXPECT_EQ(request->fetchBatchSize(), 20u);
    auto plain = ItemMO::requestAllSortedBy("order,name", true, context_);
    ASSERT_EQ(plain->sortDescriptors()->count(), 2u);
    EXPECT_EQ(plain->fetchBatchSize(), 0u) << "only the forms with a predicate set a batch size";
    // A piece that names no attribute is still refused by the store.
    EXPECT_RAISES(NSInvalidArgumentException, ItemMO::findAllSortedBy("order,colour", true, context_));
}

TEST_F(FinderTest, FirstObjectFinders) {
    EXPECT_EQ(ItemMO::findFirstByAttribute("name", NSStr("a"), context_), nullptr) << "empty table";
    EXPECT_EQ(ItemMO::findFirstInContext(context_), nullptr);
    insertItems(context_, {{"a", 1}, {"b", 2}, {"b", 3}});
    auto a = ItemMO::findFirstByAttribute("name", NSStr("a"), context_);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->orderValue(), 1);
    // Two rows are named b and no sort order is given, so either may come back. That is why only
    // the name is checked here, not the order value.
    auto b = ItemMO::findFirstByAttribute("name", NSStr("b"), context_);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name()->text(), "b") << "one of the matches";
    // The request form shows how a single object is obtained: the fetch is limited to one row and
    // to one listed property.
    auto request = ItemMO::requestFirstByAttribute("name", NSStr("b"), context_);
    EXPECT_EQ(request->fetchLimit(), 1u);
    ASSERT_EQ(request->propertiesToFetch()->count(), 1u);
    // Only the row with order 3 is above 2, so this result does not depend on the order of the
    // rows.
    EXPECT_EQ(ItemMO::findFirstWithPredicate(NSPredicate::predicateWithFormat("order > %i", 2), context_)->orderValue(),
              3);
    EXPECT_EQ(names(ItemMO::findByAttribute("name", NSStr("b"), context_)).size(), 2u);
    EXPECT_EQ(ItemMO::countOfEntitiesWithPredicate(NSPredicate::predicateWithFormat("name == 'b'")), 2u);
    EXPECT_TRUE(ItemMO::hasAtLeastOneEntity());
    EXPECT_EQ(ItemMO::findFirst(), ItemMO::findFirstInContext(context_)) << "the main thread reads the default context";
}

TEST_F(FinderTest, TruncateAndDeleteTakeEffectWhenSaved) {
    // Truncating with nothing to delete still reports success and leaves the context without
    // changes to save.
    EXPECT_TRUE(ItemMO::truncateAllInContext(context_)) << "an empty table";
    EXPECT_FALSE(context_->hasChanges());
    insertItems(context_, {{"a", 1}, {"b", 2}, {"c", 3}});
    // Orders 2 and 3 match. The two objects are only marked as deleted in the context; the store
    // keeps their rows until the save below.
    EXPECT_TRUE(ItemMO::deleteAllMatchingPredicate(NSPredicate::predicateWithFormat("order >= 2"), context_));
    EXPECT_EQ(context_->deletedObjects()->count(), 2u);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(names(ItemMO::findAll()), std::vector<std::string>{"a"});
    // Without a context argument this marks the last row as deleted in the default context. The
    // count there drops to 0 at once, while a second context still reads 1 from the store until
    // the save.
    EXPECT_TRUE(ItemMO::truncateAll());
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(context_), 0u) << "pending deletions count";
    auto other = CDK_context();
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(other), 1u) << "not yet saved";
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(ItemMO::countOfEntitiesWithContext(other), 0u);
}

TEST_F(FinderTest, ObjectsMoveBetweenContexts) {
    insertItems(context_, {{"a", 1}});
    auto item = ItemMO::findFirst();
    auto other = CDK_context();
    auto copy = item->inContext(other);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->managedObjectContext(), other);
    EXPECT_EQ(copy->name()->text(), "a");
    // On the main thread the thread's context is the one item already lives in, so the same object
    // comes back and no copy is made.
    EXPECT_EQ(item->inThreadContext(), item);
    // The deletion is made and saved in the other context. item is still held here after its row
    // has gone, so its object ID can be used to show that both a lookup and a move now give null.
    EXPECT_TRUE(copy->deleteEntity());
    ASSERT_TRUE(CDK_save(other));
    EXPECT_EQ(ItemMO::CDK_findFirstInContext(other), nullptr);
    EXPECT_EQ(CDK_context()->existingObjectWithID(item->objectID(), nullptr), nullptr);
    EXPECT_EQ(item->inContext(CDK_context()), nullptr) << "the row is gone";
}

TEST_F(FinderTest, BackgroundThreadsReadTheirOwnContext) {
    insertItems(context_, {{"a", 1}});
    std::shared_ptr<NSManagedObjectContext> seenIn;
    std::atomic<bool> done{false};
    NSThread::detachNewThread([&] {
        auto item = ItemMO::findFirst();
        // seenIn is written before the block that sets done is queued, and is read on the main
        // thread after done is seen. Holding the context here also keeps it alive beyond the
        // thread, so the comparison below is with a live object.
        seenIn = item ? item->managedObjectContext() : nullptr;
        // Wakes the main run loop, which waits for work.
        dispatch_async(dispatch_get_main_queue(), [&] { done = true; });
    });
    runCurrentLoopUntil([&] { return done.load(); }, "the thread's fetch");
    ASSERT_TRUE(seenIn);
    EXPECT_NE(seenIn, context_);
}

TEST_F(FinderTest, ClassDefinitionWinsOverTheShorthand) {
    insertItems(context_, {{"a", 1}});
    // The static findAll of the subclass hides the inherited one by ordinary name lookup and
    // returns an empty array. The CDK_ name is not hidden, so it still reaches the helper and
    // finds the row.
    EXPECT_EQ(OwnFinderItemMO::findAll()->count(), 0u);
    EXPECT_EQ(OwnFinderItemMO::CDK_findAll()->count(), 1u);
    EXPECT_EQ(ItemMO::findAll()->count(), 1u);
    EXPECT_EQ(ItemMO::CDK_entityName(), "ItemMO");
    EXPECT_EQ(ItemMO::entityDescription()->name(), "Item") << "the generated class names its entity";
}

TEST_F(FinderTest, GroupedControllerIsFetched) {
    insertItems(context_, {{"b", 2}, {"a", 1}, {"c", 1}});
    // The grouping key is also the first sort key, because a fetched results controller needs the
    // rows of a section to be adjacent. Here a and c form the section for order 1 and b follows
    // with order 2.
    auto controller = ItemMO::fetchAllGroupedBy("order", nullptr, "order,name", true, context_);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->sectionNameKeyPath(), "order");
    EXPECT_TRUE(controller->cacheName().empty());
    EXPECT_EQ(names(controller->fetchedObjects()), (std::vector<std::string>{"a", "c", "b"}));
    // This form only builds the controller, so its result stays null until a fetch is made,
    // whereas fetchAllGroupedBy has already fetched. Asking for a cache derives the cache name
    // from the class name.
    auto cached =
        ItemMO::fetchController(ItemMO::requestAllSortedBy("name", true, context_), nullptr, true, "", context_);
    EXPECT_EQ(cached->cacheName(), "CoreDataKit-Cache-ItemMO");
    EXPECT_FALSE(cached->fetchedObjects()) << "not fetched yet";
}

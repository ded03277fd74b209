// The tag hit store: the queue's order, its limits, failure stamps, damaged
// files, and hits that go away while they are being delivered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "CoreData/NSPersistentStore.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSRunLoopClock.h"
#include "TagKit/TKDataProvider.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKModel.h"
#include "TestSupport/Environment.h"

namespace {

// Drives the hit store through its public calls: hits are added, fetched, stamped as failed and
// deleted, and the queue is then read back as a list of addresses. The store does this work on one
// worker thread in the order it was posted, so a case settles that thread before it reads a
// result. The fixture gives it a Library folder and a manual clock starting at this time, so ages
// and stamps are exact numbers. The last two cases check the worker and the user agent string by
// themselves.
constexpr double kQueueNow = 1700000000.0;

class TKDataProviderTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(kQueueNow));
        std::filesystem::create_directories(home() + "/Library");
    }
    void TearDown() override {
        // In the damaged file case the provider has already been closed by the test, so this
        // closes it a second time.
        if (provider_) {
            provider_->close();
        }
        TemporaryHomeTest::TearDown();
    }
    std::shared_ptr<TKDataProvider>& open() {
        provider_ = TKDataProvider::dataProvider();
        return provider_;
    }
    // Waits for the work posted so far.
    static void settle() {
        // Posts an empty block and waits for it. Blocks run in order, so the earlier ones are done
        // when it returns. This must not be called on the worker itself, where a block runs at
        // once and waits for nothing.
        TKDispatchUtil::background([] {}, true);
    }
    // The queued hits, oldest first, fetched with the limit.
    std::vector<std::shared_ptr<TKHit>> fetch(std::size_t limit = 0) {
        std::vector<std::shared_ptr<TKHit>> hits;
        // A limit of 0 means no limit. The list is a null pointer when there is no store, which
        // ends up as an empty result here.
        provider_->fetchHitsWithLimit(limit, [&](const std::shared_ptr<NSArray>& list) {
            if (list) {
                for (const id& hit : *list) {
                    hits.push_back(as<TKHit>(hit));
                }
            }
        });
        // The handler fills a local vector from the worker, so the wait must come before the
        // return.
        settle();
        return hits;
    }
    std::vector<std::string> urls(std::size_t limit = 0) {
        std::vector<std::string> out;
        for (const auto& hit : fetch(limit)) {
            out.push_back(hit->dispatchURL()->text());
        }
        return out;
    }
    void add(const std::string& url) { provider_->addHitWithURLString(NSStr(url)); }
    // Lets time pass for the dates the store writes (no timers are involved).
    void passSeconds(double seconds) {
        // Hits take their timestamp when the worker runs the add. Moving the clock before that
        // would date them too late.
        settle();
        clock_.setDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
    }

    NSManualClock clock_;
    std::shared_ptr<TKDataProvider> provider_;
};

TEST_F(TKDataProviderTest, QueuesOldestFirstAndTracksWhetherItHoldsHits) {
    open();
    settle();
    // A newly opened store reports hits before it has looked; the first fetch that finds none
    // corrects this.
    EXPECT_TRUE(provider_->hasHits());
    EXPECT_TRUE(fetch().empty());
    EXPECT_FALSE(provider_->hasHits());
    for (const char* url : {"https://t.example/a", "https://t.example/b", "https://t.example/c"}) {
        add(url);
        // Gives the hits different timestamps, so that oldest first has one possible order.
        passSeconds(1);
    }
    EXPECT_TRUE(provider_->hasHits());
    EXPECT_EQ(urls(2), (std::vector<std::string>{"https://t.example/a", "https://t.example/b"}));
    auto all = fetch();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->timestamp()->timeIntervalSince1970(), kQueueNow);
    EXPECT_EQ(all[0]->dispatchTime(), nullptr);
    provider_->deleteHits(NSArray::arrayWithObjects({all[0], all[2]}));
    EXPECT_EQ(urls(), std::vector<std::string>{"https://t.example/b"});
    provider_->deleteHits(NSArray::arrayWithObjects({all[1]}));
    settle();
    // Deleting the last hit lowers the flag without another fetch.
    EXPECT_FALSE(provider_->hasHits());
}

TEST_F(TKDataProviderTest, FailureStampKeepsTheFirstFailure) {
    open();
    add("https://t.example/a");
    auto hits = fetch();
    ASSERT_EQ(hits.size(), 1u);
    passSeconds(60);
    provider_->updateFailedHits(NSArray::arrayWithObjects({hits[0]}));
    passSeconds(3600);
    // The second failure comes at 60 + 3600 = 3660 seconds. The stamp has to stay at 60.
    provider_->updateFailedHits(NSArray::arrayWithObjects({hits[0]}));
    auto again = fetch();
    ASSERT_EQ(again.size(), 1u);
    ASSERT_TRUE(again[0]->dispatchTime());
    EXPECT_EQ(again[0]->dispatchTime()->timeIntervalSince1970(), kQueueNow + 60);
}

TEST_F(TKDataProviderTest, TheLimitsTrimAtTheNextSave) {
    // 2000 queued hits, written in one save with the same model.
    {
        // Writes the file directly, before a provider is open. The 2000 hits are dated one second
        // apart, from 2000 seconds to 1 second before the start, so number 0 is the oldest.
        auto context = TKModel::contextWithURL(TKDispatchUtil::databaseFullURL("TK.sql"));
        ASSERT_TRUE(context);
        auto entity = context->persistentStoreCoordinator()->managedObjectModel()->entityNamed("TKHit");
        for (int i = 0; i < 2000; ++i) {
            auto hit = NSManagedObject::initWithEntity(entity, context);
            hit->setValueForKey(NSStr("https://t.example/" + std::to_string(i)), "dispatchURL");
            hit->setValueForKey(NSDate::dateWithTimeIntervalSince1970(kQueueNow - 2000 + i), "timestamp");
        }
        ASSERT_TRUE(context->save(nullptr));
        auto coordinator = context->persistentStoreCoordinator();
        auto stores = coordinator->persistentStores();
        // Detaches the file from this coordinator before the provider opens it.
        ASSERT_TRUE(coordinator->removePersistentStore(as<NSPersistentStore>(stores->objectAtIndex(0)), nullptr));
    }
    open();
    // Makes 2001 hits, one over the default maximum, so the save drops number 0 and the queue runs
    // from 1 to 2000.
    add("https://t.example/2000");
    auto hits = urls();
    ASSERT_EQ(hits.size(), 2000u);
    EXPECT_EQ(hits.front(), "https://t.example/1");
    EXPECT_EQ(hits.back(), "https://t.example/2000");

    // Thirty days later every one of them is too old: the next add trims them.
    passSeconds(2592000);
    // The newest of the old hits is now exactly 2592000 seconds old and goes with the rest, so
    // reaching the age limit is enough.
    add("https://t.example/fresh");
    EXPECT_EQ(urls(), std::vector<std::string>{"https://t.example/fresh"});

    // With both limits off nothing is trimmed.
    provider_->setMaxHitCount(0);
    provider_->setMaxHitAge(0);
    // The hit called fresh is now 120 days old, four times the age that removed the others, and
    // still stays.
    passSeconds(4 * 2592000);
    add("https://t.example/late");
    EXPECT_EQ(urls().size(), 2u);
}

TEST_F(TKDataProviderTest, AHitPurgedWhileInFlightEndsQuietly) {
    open();
    add("https://t.example/in-flight");
    auto inFlight = fetch();
    ASSERT_EQ(inFlight.size(), 1u);
    // The age limit removes the hit while its request is under way.
    passSeconds(2592001);
    add("https://t.example/next");
    // Its failure stamp and its deletion meet a row that is gone.
    provider_->updateFailedHits(NSArray::arrayWithObjects({inFlight[0]}));
    provider_->deleteHits(NSArray::arrayWithObjects({inFlight[0]}));
    // The next queued operations run as usual.
    add("https://t.example/after");
    EXPECT_EQ(urls(), (std::vector<std::string>{"https://t.example/next", "https://t.example/after"}));
}

TEST_F(TKDataProviderTest, ADamagedFileIsReplacedSilently) {
    // The second content is the text a real SQLite file begins with, but nothing follows it, so a
    // check of the opening words alone would let it pass.
    for (const char* content : {"garbage", "SQLite format 3"}) {
        SCOPED_TRACE(content);
        writeText(home() + "/Library/TK.sql", content);
        open();
        add("https://t.example/a");
        EXPECT_EQ(urls(), std::vector<std::string>{"https://t.example/a"});
        provider_->close();
        std::filesystem::remove(home() + "/Library/TK.sql");
    }
}

TEST_F(TKDataProviderTest, WithoutAStoreAddsAreDroppedAndFetchesDeliverNoList) {
    std::filesystem::remove_all(home() + "/Library");
    writeText(home() + "/Library", "not a folder");
    open();
    add("https://t.example/lost");
    bool called = false;
    // Starts as an empty array, so the null pointer found later must have come from the handler.
    std::shared_ptr<NSArray> delivered = NSArray::array();
    provider_->fetchHitsWithLimit(0, [&](const std::shared_ptr<NSArray>& hits) {
        called = true;
        delivered = hits;
    });
    settle();
    EXPECT_TRUE(called);
    EXPECT_EQ(delivered, nullptr);
    EXPECT_FALSE(provider_->hasHits());
}

TEST_F(TKDataProviderTest, HasHitsChangesAreAnnouncedOnTheWorkerThread) {
    open();
    settle();
    std::vector<std::pair<bool, bool>> notices;  // value, on "TKThread"
    auto observation = NSKeyValueObservation::observe(
        provider_, "hasHits", NSKeyValueObservingOptionNew, [&](const id&, const std::shared_ptr<NSDictionary>&) {
            // Runs inside the notice, so it records the thread on which the change was announced.
            notices.emplace_back(provider_->hasHits(), NSThread::currentThread() == TKDispatchUtil::thread());
        });
    add("https://t.example/a");
    fetch();
    // The flag was already true after opening, so a notice does not imply that the value changed.
    EXPECT_EQ(notices, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
    provider_->deleteHits(NSArray::arrayWithObjects({fetch()[0]}));
    settle();
    ASSERT_FALSE(notices.empty());
    // Just the last notice is checked, because the fetch before the deletion may announce the flag
    // again.
    EXPECT_EQ(notices.back(), (std::pair<bool, bool>{false, true}));
}

TEST(TKDispatchUtil, BackgroundOnTheWorkerRunsAtOnce) {
    bool ran = false;
    TKDispatchUtil::background(
        [&] {
            // Does not ask to wait, yet the block has run by the next line: on the worker it is
            // called directly and not queued behind the block that is running.
            TKDispatchUtil::background([&] { ran = true; }, false);
            EXPECT_TRUE(ran);
        },
        true);
    EXPECT_TRUE(ran);
    EXPECT_EQ(TKDispatchUtil::thread()->name(), "TKThread");
}

TEST(TKDispatchUtil, UserAgentOfTagHits) {
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    ScopedEnvironment language("LANGUAGE", "en");
    // The en-us at the end is the locale en_US in lower case with a hyphen. The region comes from
    // LC_ALL, since LANGUAGE names just the language.
    EXPECT_EQ(TKDispatchUtil::userAgentString()->text(), "TagKit/3.07 (iPhone; U; CPU iOS 7.1 like Mac OS X; en-us)");
}

}  // namespace

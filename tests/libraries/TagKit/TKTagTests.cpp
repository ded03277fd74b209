// The tags: "_img" queues its hit in the tag hit store (once per unrepeatable
// id, across restarts), "_dlw" pushes and clears, "_ua" sends pass-through
// hits and transactions through the analytics tracker and takes its logger
// over at the first firing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKRuleValues.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKHit.h"
#include "TagKit/TKTags.h"
#include "TagKit/TKUtil.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::tag_tests {

// ---- "_img"

class TKArbitraryPixelTest : public TemporaryHomeTest {
protected:
    // The base class goes first, since home() is used right after it. clearCache() drops ids
    // remembered from earlier tests in this process; without it, a second test firing "u1" could
    // find the id already used and queue nothing.
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        std::filesystem::create_directories(home() + "/Library");
        // The property list with the unrepeatable ids is kept in the Documents folder, so the
        // folder must exist before a tag records an id.
        std::filesystem::create_directories(home() + "/Documents");
        TKArbitraryPixel::clearCache();
        dispatcher_ = TKDispatcher::instance();
        // Nothing is delivered: the hits stay in the store.
        dispatcher_->setDispatchInterval(0);
        settle();
    }
    // The order matters: hits still on their way reach the store before it is closed, the second
    // settle() lets work queued by the close run, and the base class ends the temporary home last,
    // when nothing should be using its files.
    void TearDown() override {
        settle();
        dispatcher_->store()->close();
        settle();
        TKArbitraryPixel::clearCache();
        TemporaryHomeTest::TearDown();
    }
    // An empty block sent through the background queue serves as a barrier for the blocks queued
    // before it. One pass need not cover a store's completion, so queued() repeats it until its
    // own flag is set.
    static void settle() {
        TKDispatchUtil::background([] {}, true);
    }
    // The URLs in the tag hit store. The completion owns what it fills, so it
    // may safely run after this returns.
    std::vector<std::string> queued() {
        auto urls = std::make_shared<std::vector<std::string>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        settle();
        // The limit 0 has to stand for "no limit" here: the tests expect six or ten hits back from
        // one call.
        dispatcher_->store()->fetchHitsWithLimit(0, [urls, done](const std::shared_ptr<NSArray>& hits) {
            // A null result counts as an empty list, and the local variable keeps the array alive
            // while the loop walks it.
            const auto list = hits ? hits : NSArray::array();
            for (const id& element : *list) urls->push_back(as<TKHit>(element)->dispatchURL()->text());
            // Set last and atomic, so that once the test thread reads true it also sees every URL
            // added before.
            done->store(true);
        });
        // The loop below has no time limit of its own; the watchdog is there for a completion that
        // never comes.
        Watchdog watchdog("TKArbitraryPixelTest::queued");
        while (!done->load()) settle();
        // Sorting makes the result independent of the order in which the store returns hits, so
        // expected lists must be written in sorted order.
        std::sort(urls->begin(), urls->end());
        return *urls;
    }
    // Each firing uses a new tag object, so an id that blocks a later firing must be remembered
    // outside the object.
    void fire(const TKParameters& parameters) { TKArbitraryPixel().evaluate(parameters); }
    // The warnings and errors logged (reading a missing list logs a debug line).
    std::vector<std::string> problems() {
        std::vector<std::string> out;
        for (auto& line : log_.takeLines()) {
            // Lines have the form "level|message". Searching with rfind from position 0 can match
            // only at the start, so a message that merely contains "error|" is not counted.
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // Recording an id on disk may finish after evaluate() returns. Polling for the key makes sure
    // that a simulated restart finds it; clearing the memory too early would let the id fire
    // again.
    void waitForStoredId(const std::string& identifier) {
        Watchdog watchdog("TKArbitraryPixelTest::waitForStoredId");
        while (true) {
            // The list may not exist yet, in which case the read gives null and the loop tries
            // again.
            const auto stored = as<NSDictionary>(TKPropertyListUtil::readPropertyList("tk_img_unrepeatable"));
            if (stored && stored->objectForKey(identifier)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TKLogCapture log_;
    std::shared_ptr<TKDispatcher> dispatcher_;
};

TEST_F(TKArbitraryPixelTest, QueuesTheUrlWithItsAdditionalParameters) {
    // Each parameter is a map of its own in a list, which fixes the order: x=1 comes before y=2 in
    // the query.
    const auto one = [](const std::string& k, const std::string& v) { return map({{str(k), str(v)}}); };
    fire({{"url", str("http://p.example/a")}});
    fire({{"url", str("http://p.example/b")}, {"additional_params", list({one("x", "1"), one("y", "2")})}});
    // This URL already has a query, so the parameter is joined with "&" instead of "?".
    fire({{"url", str("http://p.example/c?z=0")}, {"additional_params", list({one("x", "1")})}});
    // An empty list still appends the "?", unlike a firing without the key, which leaves the URL
    // of the first case as it was.
    fire({{"url", str("http://p.example/d")}, {"additional_params", list({})}});
    // Keys and values are both escaped: the space becomes %20 and the "&" inside the value becomes
    // %26, so it cannot split the parameter in two.
    fire({{"url", str("http://p.example/e")}, {"additional_params", list({one("a b", "c&d")})}});
    // A value need not be text; the integer 5 is written as "5".
    fire({{"url", str("http://p.example/f")}, {"additional_params", list({map({{str("n"), integer(5)}})})}});
    EXPECT_EQ(queued(), (std::vector<std::string>{
                            "http://p.example/a",
                            "http://p.example/b?x=1&y=2",
                            "http://p.example/c?z=0&x=1",
                            "http://p.example/d?",
                            "http://p.example/e?a%20b=c%26d",
                            "http://p.example/f?n=5",
                        }));
    // The tag's value is the default value.
    EXPECT_EQ(TKArbitraryPixel().evaluate({{"url", str("http://p.example/g")}}), TKTypes::defaultValue());
}

TEST_F(TKArbitraryPixelTest, MalformedAdditionalParametersSendNothingAndRecordNoId) {
    fire({{"url", str("http://p.example/a")}, {"unrepeatable", str("u1")}, {"additional_params", str("x=1")}});
    // The first entry is well formed and only the second is not a map, yet nothing is sent: a hit
    // with just x=1 would be the partial hit the warning speaks of.
    fire({{"url", str("http://p.example/b")},
          {"unrepeatable", str("u1")},
          {"additional_params", list({map({{str("x"), str("1")}}), str("y")})}});
    EXPECT_EQ(problems(),
              (std::vector<std::string>{
                  "warning|ArbitraryPixel: additional params not a list: not sending partial hit: http://p.example/a",
                  "warning|ArbitraryPixel: additional params contains non-map: not sending partial hit: "
                  "http://p.example/b"}));
    EXPECT_TRUE(queued().empty());
    // The id was not recorded: a good firing still sends.
    fire({{"url", str("http://p.example/c")}, {"unrepeatable", str("u1")}});
    EXPECT_EQ(queued(), std::vector<std::string>{"http://p.example/c"});
}

TEST_F(TKArbitraryPixelTest, UnrepeatableIdsFireOnceAlsoAfterARestart) {
    fire({{"url", str("http://p.example/once")}, {"unrepeatable", str("u1")}});
    // The id alone decides: the URL differs from the first firing, but "u1" has been used, so
    // nothing is queued.
    fire({{"url", str("http://p.example/twice")}, {"unrepeatable", str("u1")}});
    EXPECT_EQ(queued(), std::vector<std::string>{"http://p.example/once"});
    // Must come before clearCache(), or the restart below could read a list that does not hold
    // "u1" yet.
    waitForStoredId("u1");
    // A restart: the memory is gone, the property list is not.
    TKArbitraryPixel::clearCache();
    fire({{"url", str("http://p.example/again")}, {"unrepeatable", str("u1")}});
    fire({{"url", str("http://p.example/other")}, {"unrepeatable", str("u2")}});
    // "once" is still there because nothing has been delivered, "again" is missing because "u1"
    // was read back from the property list, and "u2" is new.
    EXPECT_EQ(queued(), (std::vector<std::string>{"http://p.example/once", "http://p.example/other"}));
    waitForStoredId("u2");
}

// Three threads fire the same ten ids, 30 firings in all, and ten hits must remain. This fails if
// checking an id and recording it are not one step for all tag objects together.
TEST_F(TKArbitraryPixelTest, ThreadsShareTheUnrepeatableIds) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                fire({{"url", str("http://p.example/" + std::to_string(i))}, {"unrepeatable", str(std::to_string(i))}});
            }
        });
    }
    // All firings must have returned before the store is read; the threads also use the fixture
    // through a captured pointer.
    for (auto& thread : threads) thread.join();
    // Each id is sent once, whichever thread came first.
    const auto urls = queued();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://p.example/" + std::to_string(i)), 1) << i;
    }
    // An eleventh id marks the end of the writes: when "last" is on disk the ten ids recorded
    // before it must be there too, which gives the count of 10 + 1 = 11.
    fire({{"url", str("http://p.example/last")}, {"unrepeatable", str("last")}});
    waitForStoredId("last");
    const auto stored = as<NSDictionary>(TKPropertyListUtil::readPropertyList("tk_img_unrepeatable"));
    EXPECT_EQ(stored->count(), 11u);
}

// ---- "_dlw"

TEST(TKDataLayerWriteTest, PushesMapsAndClearsByPrefix) {
    // Stands in for the persistent store and records just the prefixes it is asked to clear; the
    // other calls keep the behaviour of the no-op base class.
    class Store : public TKNoopDataLayerPersistentStore {
    public:
        void clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) override {
            cleared.push_back(prefix->text());
        }
        std::vector<std::string> cleared;
    };
    auto store = std::make_shared<Store>();
    auto dataLayer = TKDataLayer::dataLayerWithPersistentStore(store);
    TKDataLayerWrite tag(dataLayer);
    EXPECT_EQ(tag.requiredKeys(), std::set<std::string>{"value"});
    EXPECT_FALSE(tag.isCacheable());
    // The 3 in the middle is no map and is skipped without ending the loop, so "b" after it is
    // still pushed.
    EXPECT_EQ(tag.evaluate({{"value", list({map({{str("a"), integer(1)}}), integer(3), map({{str("b"), str("x")}})})}}),
              TKTypes::defaultValue());
    EXPECT_TRUE(dataLayer->get(text("a"))->isEqual(NSNumber::numberWithInt(1)));
    EXPECT_TRUE(dataLayer->get(text("b"))->isEqual(text("x")));
    // A value that is no list pushes nothing; the prefix is still cleared.
    tag.evaluate({{"value", map({{str("c"), integer(1)}})}, {"clear_data_layer_prefix", str("a")}});
    EXPECT_EQ(dataLayer->get(text("c")), nullptr);
    // Clearing leaves NSNull under the key instead of removing it. A reader therefore has to tell
    // a cleared key (NSNull) from one that was never set (null, as for "c" above).
    EXPECT_TRUE(as<NSNull>(dataLayer->get(text("a"))));
    EXPECT_EQ(store->cleared, std::vector<std::string>{"a"});
}

// ---- "_ua"

// Keeps every hit it is asked to send, with its own values under the hit's.
class RecordingTracker : public ATKTracker {
public:
    // The list of hits is shared with the fixture, so what was recorded outlives the tracker,
    // which the tag removes after each firing.
    RecordingTracker(std::shared_ptr<NSString> name,
                     std::shared_ptr<std::vector<std::map<std::string, std::string>>> hits)
        : name_(std::move(name)), hits_(std::move(hits)) {}
    void set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) override {
        // A null value is kept as a visible text, so that setting a field to null shows up in a
        // comparison instead of looking like a field that was never set.
        values_[key->text()] = value ? value->text() : "<null>";
    }
    std::shared_ptr<NSString> get(const std::shared_ptr<NSString>& key) override {
        const auto found = values_.find(key->text());
        return found == values_.end() ? nullptr : NSString::stringWithText(found->second);
    }
    void send(const std::shared_ptr<NSDictionary>& parameters) override {
        // Works on a copy of the tracker's values. The fields of this hit override them, as "&tid"
        // does in the pass-through test, but do not stay behind for the next hit.
        auto hit = values_;
        parameters->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            hit[key->description()->text()] = value->description()->text();
        });
        hits_->push_back(hit);
    }
    std::shared_ptr<NSString> name() const override { return name_; }

private:
    std::shared_ptr<NSString> name_;
    std::map<std::string, std::string> values_;
    std::shared_ptr<std::vector<std::map<std::string, std::string>>> hits_;
};

class TKAnalyticsTagTest : public TemporaryHomeTest {
protected:
    using Hit = std::map<std::string, std::string>;
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        std::filesystem::create_directories(home() + "/Library");
        // The factory is kept by a process-wide object, so it captures the shared list and not the
        // fixture. The recording tracker takes no dispatcher, so its hits go no further than the
        // list.
        ATK::sharedInstance()->setTrackerFactory(
            [hits = hits_](std::shared_ptr<ATKDispatchSender>, std::shared_ptr<NSString> name) {
                return std::make_shared<RecordingTracker>(std::move(name), hits);
            });
    }
    // The normal factory is put back before the reset, so that trackers made later in this process
    // are real ones again.
    void TearDown() override {
        ATK::sharedInstance()->setTrackerFactory(
            [](std::shared_ptr<ATKDispatchSender> dispatcher, std::shared_ptr<NSString> name) {
                return std::static_pointer_cast<ATKTracker>(
                    ATKTrackerImpl::trackerWithDispatcher(std::move(dispatcher), std::move(name)));
            });
        // The facade's dispatcher and its work on "ATKThread" end with the test.
        ATK::sharedInstance()->reset();
        drainMainRunLoop();
        TemporaryHomeTest::TearDown();
    }
    std::vector<Hit> fire(const TKParameters& parameters) {
        // The list is emptied in place, not replaced, because the factory and its trackers hold
        // the same pointer. The caller gets a copy, which the next firing cannot change.
        hits_->clear();
        tag_.evaluate(parameters);
        return *hits_;
    }
    void pushTransaction(id products) {
        auto update = NSMutableDictionary::dictionary();
        update->setObjectForKey(text("T1"), "transactionId");
        update->setObjectForKey(NSNumber::numberWithDouble(12.5), "transactionTotal");
        update->setObjectForKey(text("Air"), "transactionAffiliation");
        // With null products the key is left out of the update, which does not remove products
        // pushed earlier.
        if (products) update->setObjectForKey(products, "transactionProducts");
        dataLayer_->push(update);
    }
    static id product(std::initializer_list<std::pair<std::string, id>> entries) {
        auto map = NSMutableDictionary::dictionary();
        for (const auto& [k, v] : entries) map->setObjectForKey(v, k);
        return map;
    }

    TKLogCapture log_;
    std::shared_ptr<std::vector<Hit>> hits_ = std::make_shared<std::vector<Hit>>();
    std::shared_ptr<TKDataLayer> dataLayer_ = TKDataLayer::dataLayer();
    // Must stay below dataLayer_: members are initialized in the order of declaration, and the tag
    // takes the data layer.
    TKAnalyticsTag tag_{dataLayer_};
};

// The name under which the tag's tracker is registered. It also appears as the "&tid" of hits that
// bring no tracking id of their own.
#define ATK_TRACKER_NAME "__TK_DEFAULT_TRACKER__"

TEST_F(TKAnalyticsTagTest, PassThroughSendsTheGivenFields) {
    const auto fields = [](const std::string& aip) {
        return map({{str("&t"), str("screenview")}, {str("&tid"), str("UA-1")}, {str("&aip"), str(aip)}});
    };
    const auto hits = fire({{"analytics_pass_through", boolean(true)}, {"analytics_fields", fields("1")}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], (Hit{{"&t", "screenview"}, {"&tid", "UA-1"}, {"&aip", "1"}}));
    // "&aip" off in any case, "0" or empty is removed; "true" stays.
    for (const std::string off : {"False", "FALSE", "0", ""}) {
        // The key must be missing altogether; a hit that still carried "&aip" with an off value
        // would fail.
        const auto sent = fire({{"analytics_pass_through", boolean(true)}, {"analytics_fields", fields(off)}});
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].count("&aip"), 0u) << off;
    }
    EXPECT_EQ(fire({{"analytics_pass_through", boolean(true)}, {"analytics_fields", fields("true")}})[0].at("&aip"),
              "true");
    // Not a map: an empty hit, with the tracker's own tracking id.
    EXPECT_EQ(fire({{"analytics_pass_through", boolean(true)}, {"analytics_fields", str("x")}}),
              (std::vector<Hit>{Hit{{"&tid", ATK_TRACKER_NAME}}}));
    // A text "true" is not the boolean: neither mode.
    EXPECT_TRUE(fire({{"analytics_pass_through", str("true")}, {"analytics_fields", fields("1")}}).empty());
    // Exactly one line also shows that the earlier firings, the one with the malformed fields
    // included, logged nothing.
    EXPECT_EQ(log_.takeLines(), std::vector<std::string>{"warning|Ignoring unknown tag."});
    // Each firing removes its tracker.
    EXPECT_EQ(ATK::sharedInstance()->trackerWithName(text(ATK_TRACKER_NAME), text("x"))->get(text("&tid"))->text(),
              "x");
    // Removes the tracker that the check above has just created, so that it is not found under
    // this name later.
    ATK::sharedInstance()->removeTrackerByName(text(ATK_TRACKER_NAME));
}

TEST_F(TKAnalyticsTagTest, TransactionWithItems) {
    // Each product lacks some fields on purpose: "Seat" has no quantity and "Bag" has neither sku
    // nor price. The matching keys must then be absent from their item hits, not empty.
    pushTransaction(NSArray::arrayWithObjects(
        {product({{"name", text("Seat")}, {"sku", text("S1")}, {"price", NSNumber::numberWithInt(10)}}),
         product({{"name", text("Bag")}, {"quantity", NSNumber::numberWithInt(2)}})}));
    const TKParameters parameters{{"track_transaction", boolean(true)},
                                  {"account", str("UA-9")},
                                  {"analytics_fields", map({{str("&cd"), str("Checkout")}})}};
    const auto hits = fire(parameters);
    // One hit for the transaction and then one for each product, in the order of the list: 1 + 2 =
    // 3.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], (Hit{{"&tid", "UA-9"},
                            {"&t", "transaction"},
                            {"&ti", "T1"},
                            {"&tr", "12.5"},
                            {"&ta", "Air"},
                            {"&cd", "Checkout"}}));
    EXPECT_EQ(hits[1], (Hit{{"&tid", ATK_TRACKER_NAME},
                            {"&t", "item"},
                            {"&ti", "T1"},
                            {"&in", "Seat"},
                            {"&ic", "S1"},
                            {"&ip", "10"},
                            {"&cd", "Checkout"}}));
    EXPECT_EQ(hits[2], (Hit{{"&tid", ATK_TRACKER_NAME},
                            {"&t", "item"},
                            {"&ti", "T1"},
                            {"&in", "Bag"},
                            {"&iq", "2"},
                            {"&cd", "Checkout"}}));
    // A map given by the tag replaces the whole default map.
    const auto custom = fire({{"track_transaction", boolean(true)},
                              {"account", str("UA-9")},
                              {"transaction_datalayer_map", map({{str("transactionAffiliation"), str("&x")}})},
                              {"transaction_item_datalayer_map", map({{str("sku"), str("&y")}})}});
    // The data layer still holds the transaction pushed above. With just the affiliation mapped,
    // to "&x", the id and total disappear from the first hit. The item hits keep "&ti", so that
    // field does not come from the item map.
    ASSERT_EQ(custom.size(), 3u);
    EXPECT_EQ(custom[0], (Hit{{"&tid", "UA-9"}, {"&t", "transaction"}, {"&x", "Air"}}));
    EXPECT_EQ(custom[1], (Hit{{"&tid", ATK_TRACKER_NAME}, {"&t", "item"}, {"&ti", "T1"}, {"&y", "S1"}}));
    EXPECT_TRUE(log_.takeLines().empty());
}

TEST_F(TKAnalyticsTagTest, MalformedTransactionsSendNothing) {
    const TKParameters parameters{{"track_transaction", boolean(true)}, {"account", str("UA-9")}};
    EXPECT_TRUE(fire(parameters).empty());
    // Nothing has been pushed yet, so the transaction id is the first thing found missing.
    EXPECT_EQ(log_.takeLines(), std::vector<std::string>{"error|Cannot find transactionId in data layer."});

    pushTransaction(nullptr);
    // Products are optional: without them the transaction goes out alone. Its log is checked
    // indirectly, since any line logged here would turn up in the first case below.
    EXPECT_EQ(fire(parameters).size(), 1u);

    // In the last two cases the first product is valid. Still no hit may go out, neither for the
    // transaction nor for that product, so all hits must be prepared before the first one is sent.
    const struct {
        id products;
        std::string line;
    } cases[] = {
        {text("Seat"), "error|Unable to send transaction: transactionProducts should be of type NSArray"},
        {NSArray::arrayWithObjects({product({{"name", text("A")}}), text("B")}),
         "error|Unable to send transaction: Each element of transactionProducts should be of type NSDictionary"},
        {NSArray::arrayWithObjects({product({{"name", text("A")}}), product({{"sku", text("B")}})}),
         "error|Unable to send transaction item hit due to missing 'name' field."},
    };
    for (const auto& c : cases) {
        // Overwrites the products of the previous case with NSNull, so that the next list does not
        // meet an older one in the data layer.
        dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("transactionProducts"), NSNull::null()}}));
        pushTransaction(c.products);
        EXPECT_TRUE(fire(parameters).empty()) << c.line;
        EXPECT_EQ(log_.takeLines(), std::vector<std::string>{c.line});
    }
}

TEST_F(TKAnalyticsTagTest, OnlyTheFirstFiringReplacesTheTrackersLogger) {
    // The shared logger belongs to the process and is replaced once. If the tests above ran in the
    // same process, they have already fired the tag and the first firing can no longer be
    // observed; run in its own process, this test does its checks.
    if (!as<ATKDefaultLogger>(ATK::sharedLogger())) {
        GTEST_SKIP() << "an earlier test of this process fired \"_ua\"";
    }
    // Other tags and a tag that has not fired leave the logger alone.
    TKDataLayerWrite(dataLayer_).evaluate({{"value", list({})}});
    // Constructing a tag must not touch the logger; only evaluating it does.
    TKAnalyticsTag unused(dataLayer_);
    EXPECT_TRUE(as<ATKDefaultLogger>(ATK::sharedLogger()));
    EXPECT_EQ(tag_.logger(), nullptr);

    // Without parameters the firing sends nothing, but it still installs the logger.
    fire({});
    const auto logger = as<ATKLoggerImpl>(ATK::sharedLogger());
    ASSERT_TRUE(logger);
    EXPECT_EQ(logger, tag_.logger());
    // Drops the "unknown tag" warning of the empty firing, so that the next check sees just the
    // forwarded line.
    log_.takeLines();
    ATK::sharedLogger()->error(text("from the tracker"));
    EXPECT_EQ(log_.takeLines(), std::vector<std::string>{"error|from the tracker"});
    fire({});
    EXPECT_EQ(ATK::sharedLogger(), logger);
}

TEST(ATKLoggerImplTest, LevelsFollowTheTagManagersLogger) {
    // The two scales run in opposite directions: from 1 to 5 the result is 5 minus the level, so 3
    // gives 2. Level 0 would give 5 and is held at 4; levels above 5 and negative ones give 0.
    const std::pair<int, unsigned> levels[] = {{0, 4}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {6, 0}, {-1, 0}};
    for (const auto& [tagManager, analytics] : levels) {
        EXPECT_EQ(ATKLoggerImpl::gaLogLevelFromGtmLogLevel(tagManager), analytics) << tagManager;
    }
    TKLogCapture log;
    ATKLoggerImpl logger;
    EXPECT_EQ(logger.logLevel(), 4u);  // the recorder shows everything
    // Setting the level only logs a warning that points to the other logger. The info line sent
    // next still gets through, which shows that the level has not changed.
    logger.setLogLevel(1);
    logger.info(text("i"));
    EXPECT_EQ(log.takeLines(),
              (std::vector<std::string>{
                  "warning|The tracker uses the tag manager's logger. Please use TKManager.logger.logLevel instead.",
                  "info|i"}));
}

}  // namespace tkv::tag_tests

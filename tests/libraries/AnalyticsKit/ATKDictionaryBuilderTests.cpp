// Hit builders, their value conversions and warnings, and the indexed field names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AnalyticsKit/ATKDictionaryBuilder.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKUsageTracker.h"
#include "Foundation/NSNumber.h"
#include "RecordingATKLogger.h"

namespace {

// The map as text: strings as they are, NSNull as "<null>".
std::map<std::string, std::string> contents(const std::shared_ptr<NSDictionary>& map) {
    std::map<std::string, std::string> out;
    // The callback leaves its bool& stop flag alone, so the whole dictionary is visited. Copying
    // into a sorted std::map makes the later comparisons independent of the order of enumeration.
    map->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        // A null entry becomes the text "<null>", which keeps a key stored without a value
        // distinct from a key that is absent. Keys must be strings, and values must be strings or
        // NSNull, since the cast results are dereferenced unchecked.
        out[as<NSString>(key)->text()] = isKind<NSNull>(value) ? "<null>" : as<NSString>(value)->text();
    });
    return out;
}

using Contents = std::map<std::string, std::string>;

// Each row compares the complete map, so an extra key fails the test just as a missing or wrong
// one does.
TEST(ATKDictionaryBuilder, CreatesEachHitTypeWithItsKeys) {
    auto n = [](double v) { return NSNumber::numberWithDouble(v); };
    struct Case {
        const char* name;
        std::shared_ptr<ATKDictionaryBuilder> builder;
        Contents expected;
    };
    // A null argument keeps its key, with NSNull as the value. Numbers are stored as text: 42
    // gives "42", 9.99 gives "9.99", 25.0 gives "25" and true gives "1". An event value that is a
    // string, even "42", is not accepted as a number and ends as null. In the timing row the
    // arguments come as category, interval, name and label, so 1500 lands in &utt and "json" in
    // &utv.
    const Case cases[] = {
        {"appview", ATKDictionaryBuilder::createAppView(), {{"&t", "appview"}}},
        {"event",
         ATKDictionaryBuilder::createEventWithCategory(NSStr("Application"), NSStr("Started"), nullptr, nullptr),
         {{"&t", "event"}, {"&ec", "Application"}, {"&ea", "Started"}, {"&el", "<null>"}, {"&ev", "<null>"}}},
        {"event value",
         ATKDictionaryBuilder::createEventWithCategory(NSStr("c"), NSStr("a"), NSStr("l"), NSNumber::numberWithInt(42)),
         {{"&t", "event"}, {"&ec", "c"}, {"&ea", "a"}, {"&el", "l"}, {"&ev", "42"}}},
        {"event text value",
         ATKDictionaryBuilder::createEventWithCategory(NSStr("c"), NSStr("a"), NSStr("l"), NSStr("42")),
         {{"&t", "event"}, {"&ec", "c"}, {"&ea", "a"}, {"&el", "l"}, {"&ev", "<null>"}}},
        {"exception",
         ATKDictionaryBuilder::createExceptionWithDescription(NSStr("boom"), NSNumber::numberWithBool(true)),
         {{"&t", "exception"}, {"&exd", "boom"}, {"&exf", "1"}}},
        {"timing",
         ATKDictionaryBuilder::createTimingWithCategory(NSStr("load"), NSNumber::numberWithInt(1500), NSStr("json"),
                                                        nullptr),
         {{"&t", "timing"}, {"&utc", "load"}, {"&utv", "json"}, {"&utt", "1500"}, {"&utl", "<null>"}}},
        {"social",
         ATKDictionaryBuilder::createSocialWithNetwork(NSStr("net"), NSStr("like"), NSStr("/p")),
         {{"&t", "social"}, {"&sn", "net"}, {"&sa", "like"}, {"&st", "/p"}}},
        {"transaction",
         ATKDictionaryBuilder::createTransactionWithId(NSStr("T1"), NSStr("shop"), n(9.99), n(1.5), n(0), NSStr("EUR")),
         {{"&t", "transaction"},
          {"&ti", "T1"},
          {"&ta", "shop"},
          {"&tr", "9.99"},
          {"&tt", "1.5"},
          {"&ts", "0"},
          {"&cu", "EUR"}}},
        {"item",
         ATKDictionaryBuilder::createItemWithTransactionId(NSStr("T1"), NSStr("Seat"), NSStr("S-1"), nullptr, n(25),
                                                           NSNumber::numberWithInt(2), NSStr("EUR")),
         {{"&t", "item"},
          {"&ti", "T1"},
          {"&in", "Seat"},
          {"&ic", "S-1"},
          {"&iv", "<null>"},
          {"&ip", "25"},
          {"&iq", "2"},
          {"&cu", "EUR"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contents(c.builder->build()), c.expected);
    }
}

TEST(ATKDictionaryBuilder, SettersGettersAndWarnings) {
    // Must exist before the first faulty call below, because the final check expects all four
    // warnings.
    ScopedRecordingLogger logger;
    ATKDictionaryBuilder builder;
    // Taken while the map is still empty, so whatever it shows later came through the shared map.
    auto built = builder.build();
    // set takes the value first and the key second, and returns the builder for chaining. A null
    // value is stored as NSNull under &el, while a null key stores nothing and logs a warning.
    builder.set(NSStr("Home"), NSStr("&cd")).set(nullptr, NSStr("&el")).set(NSStr("x"), nullptr);
    auto map = NSMutableDictionary::dictionary();
    map->setObjectForKey(NSStr("v"), "&cs");
    map->setObjectForKey(NSNull::null(), "&cm");
    // This entry and the next are each skipped by setAll with one warning: here the key is a
    // number, there the value is. The string and NSNull entries of the same map still go in.
    map->setObjectForKey(NSStr("v"), NSNumber::numberWithInt(7));
    map->setObjectForKey(NSNumber::numberWithInt(3), "&cn");
    builder.setAll(map);
    // build() is the builder's own map: later changes show in it.
    EXPECT_EQ(contents(built), (Contents{{"&cd", "Home"}, {"&el", "<null>"}, {"&cs", "v"}, {"&cm", "<null>"}}));
    EXPECT_EQ(builder.get(NSStr("&cd"))->text(), "Home");
    // A key stored with NSNull reads back as nullptr, exactly like the missing key on the next
    // check, and neither of them logs.
    EXPECT_EQ(builder.get(NSStr("&el")), nullptr);
    EXPECT_EQ(builder.get(NSStr("&missing")), nullptr);
    // Writing to the shared map directly goes around the checks in set and setAll. It is the way
    // to get a number into the builder, so that get meets a type it does not return.
    built->setObjectForKey(NSNumber::numberWithInt(1), "&odd");
    EXPECT_EQ(builder.get(NSStr("&odd")), nullptr);
    // The order is left open because the enumeration inside setAll decides which of its two
    // warnings comes first. The list is exact, so a fifth warning would fail.
    EXPECT_THAT(logger->texts(), ::testing::UnorderedElementsAre("warning|nil key not allowed in setString",
                                                                 "warning|Unexpected key type: NSNumber",
                                                                 "warning|Unexpected value type: NSNumber",
                                                                 "warning|Unexpected type in Builder: NSNumber"));
}

TEST(ATKDictionaryBuilder, CampaignParametersFromUrlOrQuery) {
    // Two parameters are given in each input below, yet all nine campaign keys are written, the
    // absent ones as null.
    const Contents expected = {{"&cs", "news letter"}, {"&cm", "email"},     {"&cn", "<null>"},
                               {"&ck", "<null>"},      {"&cc", "<null>"},    {"&ci", "<null>"},
                               {"&gclid", "<null>"},   {"&dclid", "<null>"}, {"&gmob_t", "<null>"}};
    // The inputs are a full URL, a bare query, and a query that repeats a parameter. In the last
    // one utm_medium is first "x" and then "email", and the later value wins. Both %20 and +
    // decode to a space.
    for (const char* input :
         {"https://app.example/open?utm_source=news%20letter&utm_medium=email",
          "utm_source=news%20letter&utm_medium=email", "utm_medium=x&utm_source=news+letter&utm_medium=email"}) {
        SCOPED_TRACE(input);
        // A fresh builder for each input, so that no value from the one before can satisfy the
        // comparison.
        ATKDictionaryBuilder builder;
        builder.setCampaignParametersFromUrl(NSStr(input));
        EXPECT_EQ(contents(builder.build()), expected);
    }
    ATKDictionaryBuilder all;
    // A query with a leading "?" and no address in front is accepted too. Each parameter has its
    // own letter, so a swapped pair would show; aclid is the one that fills &gclid.
    all.setCampaignParametersFromUrl(
        NSStr("?aclid=A&dclid=D&gmob_t=G&utm_campaign=N&utm_term=K&utm_content=C&utm_id=I&utm_source=S&utm_medium=M"));
    EXPECT_EQ(contents(all.build()), (Contents{{"&cs", "S"},
                                               {"&cm", "M"},
                                               {"&cn", "N"},
                                               {"&ck", "K"},
                                               {"&cc", "C"},
                                               {"&ci", "I"},
                                               {"&gclid", "A"},
                                               {"&dclid", "D"},
                                               {"&gmob_t", "G"}}));
}

TEST(ATKDictionaryBuilder, RecordsUsageCodes) {
    // Reading the sequence also empties it. This read throws away codes left by earlier code in
    // the process, so the final one covers just the calls in between.
    ATKUsageTracker::getUsageSequence();
    ATKDictionaryBuilder builder;
    builder.set(NSStr("v"), NSStr("&cd"));
    builder.setAll(NSDictionary::dictionary());
    builder.get(NSStr("&cd"));
    builder.setCampaignParametersFromUrl(NSStr("a=b"));
    ATKDictionaryBuilder::createAppView()->build();
    ATKDictionaryBuilder::createEventWithCategory(NSStr("c"), NSStr("a"), nullptr, nullptr);
    ATKDictionaryBuilder::gai_exceptionWithDescription(NSStr("d"), NSNumber::numberWithBool(true));
    // The whole sequence is compared, so adding or removing a recorded call above can change the
    // expected text.
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), ".ABCD-y");
}

// The index is appended to the prefix in decimal, so 12 gives "&cm12". Index 0 is accepted like
// the others.
TEST(ATKFields, IndexedKeys) {
    EXPECT_EQ(ATKFields::customDimensionForIndex(3)->text(), "&cd3");
    EXPECT_EQ(ATKFields::customMetricForIndex(12)->text(), "&cm12");
    EXPECT_EQ(ATKFields::contentGroupForIndex(0)->text(), "&cg0");
}

}  // namespace

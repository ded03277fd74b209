#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Foundation.h"

namespace {

// A model object as the store's objects answer key-value coding: its keys
// give their value (nil when unset), any other key raises.
class Record : public NSObject {
public:
    explicit Record(std::map<std::string, id> values) : values_(std::move(values)) {}
    id valueForKey(const std::string& key) override {
        auto found = values_.find(key);
        if (found == values_.end()) return NSObject::valueForKey(key);
        return found->second;
    }
    std::string className() const override { return "Record"; }
    // The same values as a dictionary, with NSNull for nil and nested records
    // turned into dictionaries too.
    std::shared_ptr<NSDictionary> dictionary() const {
        auto out = NSMutableDictionary::dictionary();
        for (const auto& [key, value] : values_) {
            id stored = value ? value : id(NSNull::null());
            if (auto nested = as<Record>(value)) stored = nested->dictionary();
            out->setObjectForKey(stored, key);
        }
        return out;
    }

private:
    std::map<std::string, id> values_;
};

std::shared_ptr<Record> record(std::map<std::string, id> values) { return std::make_shared<Record>(std::move(values)); }

// The name and reason of the NSException that action raises; empty when none.
template <class F>
std::pair<std::string, std::string> raised(F&& action) {
    try {
        action();
    } catch (const NSExceptionError& e) {
        return {e.name(), e.reason()};
    }
    return {};
}

}  // namespace

// Key-value coding walks dotted paths through objects and dictionaries, stops
// at nil, and maps collections element by element.
TEST(KeyValueCoding, KeyPathsWalkObjectsDictionariesAndCollections) {
    auto booking = record({{"reference", NSStr("ABC123")}, {"note", nullptr}});
    auto route = record({{"routeRef", NSStr("R1")}, {"booking", booking}});
    auto segment = record({{"route", route}});
    EXPECT_EQ(segment->valueForKeyPath("route.booking.reference")->descriptionText(), "ABC123");
    EXPECT_EQ(segment->valueForKeyPath("route"), route);
    EXPECT_EQ(segment->valueForKeyPath("route.booking.note"), nullptr);
    EXPECT_EQ(segment->valueForKeyPath("route.booking.note.anything"), nullptr);  // stops at nil
    EXPECT_EQ(raised([&] { segment->valueForKeyPath("route.bogus"); }).first, NSUndefinedKeyException);

    auto asDictionary = segment->dictionary();
    EXPECT_EQ(asDictionary->valueForKeyPath("route.booking.reference")->descriptionText(), "ABC123");
    EXPECT_EQ(asDictionary->valueForKeyPath("route.missing.reference"), nullptr);

    auto other = record({{"route", nullptr}});
    auto array = NSArr({segment, other, asDictionary});
    auto routes = as<NSArray>(array->valueForKey("route"));
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->objectAtIndex(0), route);
    EXPECT_EQ(routes->objectAtIndex(1), NSNull::null());
    auto routeRefs = as<NSArray>(NSArr({segment, asDictionary})->valueForKeyPath("route.routeRef"));
    ASSERT_TRUE(routeRefs && routeRefs->count() == 2);
    EXPECT_EQ(routeRefs->objectAtIndex(0)->descriptionText(), "R1");
    EXPECT_EQ(routeRefs->objectAtIndex(1)->descriptionText(), "R1");
    // NSNull on the way (a JSON null) ends the walk like nil; at the end it is the value.
    auto withNull = NSDictionary::dictionaryWithPairs({{NSStr("route"), NSNull::null()}});
    EXPECT_EQ(withNull->valueForKeyPath("route.routeRef"), nullptr);
    EXPECT_EQ(withNull->valueForKeyPath("route"), NSNull::null());

    auto set =
        NSSet::setWithObjects({booking, record({{"reference", NSStr("XYZ")}}), record({{"reference", nullptr}})});
    auto references = as<NSSet>(set->valueForKey("reference"));
    ASSERT_TRUE(references);
    EXPECT_EQ(references->count(), 3u);
    EXPECT_TRUE(references->containsObject(NSStr("XYZ")));
    EXPECT_TRUE(references->containsObject(NSNull::null()));
}

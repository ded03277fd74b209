/*
 * Checks ordered sets that ignore duplicates, index sets that merge and split ranges, and arrays
 * sorted by descriptors. Each test builds its own collections, changes them step by step and
 * compares the full contents after the steps that matter, so later expectations depend on the
 * earlier calls in the same test. Contents are compared as lists of strings: texts turns an array
 * into its elements' texts, and names reads the "name" entry of each row made by row. Index sets
 * are mostly compared through the range list in their description, which shows merging that a
 * count alone would hide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSArray+SortDescriptors.h"
#include "Foundation/NSIndexSet.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "TestSupport/Raises.h"
#include "platform/Foundation/ArrayTexts.h"

TEST(OrderedSet, KeepsFirstInsertionOrderWithoutDuplicates) {
    auto set = NSMutableOrderedSet::orderedSet();
    set->addObject(NSStr("b"));
    set->addObject(NSStr("a"));
    set->addObject(NSStr("b"));  // equal to a member: ignored
    // Inserting at 0 moves the others up: b, a becomes c, b, a.
    set->insertObject(NSStr("c"), 0);
    set->insertObject(NSStr("a"), 0);  // ignored, position unchanged
    EXPECT_EQ(texts(*set->array()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(set->containsObject(NSStr("a")));
    EXPECT_EQ(set->indexOfObject(NSStr("a")), 2u);
    EXPECT_EQ(set->indexOfObject(NSStr("z")), NSNotFound);
    EXPECT_EQ(set->firstObject()->descriptionText(), "c");
    EXPECT_EQ(set->lastObject()->descriptionText(), "a");
    // The plain set view has no order to compare, so only its size is checked.
    EXPECT_EQ(set->set()->count(), 3u);

    set->removeObject(NSStr("b"));
    // Removing an object that is not a member does nothing and does not raise.
    set->removeObject(NSStr("missing"));
    EXPECT_EQ(texts(*set->array()), (std::vector<std::string>{"c", "a"}));
    set->addObject(NSStr("b"));  // removed members can come back, at the end
    EXPECT_EQ(texts(*set->array()), (std::vector<std::string>{"c", "a", "b"}));
    set->removeObjectAtIndex(0);
    EXPECT_EQ(texts(*set->array()), (std::vector<std::string>{"a", "b"}));

    // Of 3, 1, 3, 2, 1 the first occurrence of each value decides its place, which gives 3, 1, 2.
    auto fromArray = NSOrderedSet::orderedSetWithArray(*NSArr({NSNum(3), NSNum(1), NSNum(3), NSNum(2), NSNum(1)}));
    EXPECT_EQ(texts(*fromArray->array()), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(fromArray->description()->text(), "{(\n    3,\n    1,\n    2\n)}");

    set->removeAllObjects();
    EXPECT_EQ(set->count(), 0u);
    EXPECT_EQ(set->firstObject(), nullptr);
}

TEST(OrderedSet, EqualityIsOrderSensitive) {
    // The first two sets come from different factories, one from a list and one from an array, so
    // equality must rest on members and order. An array with the same elements is still not equal
    // to the set.
    auto ab = NSOrderedSet::orderedSetWithObjects({NSStr("a"), NSStr("b")});
    auto ab2 = NSMutableOrderedSet::orderedSetWithArray(*NSArr({NSStr("a"), NSStr("b")}));
    auto ba = NSOrderedSet::orderedSetWithObjects({NSStr("b"), NSStr("a")});
    EXPECT_TRUE(ab->isEqual(ab2));
    EXPECT_FALSE(ab->isEqual(ba));
    EXPECT_FALSE(ab->isEqual(NSArr({NSStr("a"), NSStr("b")})));
}

TEST(OrderedSet, BadArgumentsRaise) {
    auto set = NSMutableOrderedSet::orderedSet();
    set->addObject(NSNum(1));
    EXPECT_RAISES(NSInvalidArgumentException, set->addObject(nullptr));
    // With one member, 0 and 1 are the valid places to insert, so 5 is out of range. The object is
    // new, so the call cannot pass as an ignored duplicate.
    EXPECT_RAISES(NSRangeException, set->insertObject(NSNum(2), 5));
    // Reading and removing need an existing member: index 1 equals the count and is already out of
    // range, although it would be valid for an insertion.
    EXPECT_RAISES(NSRangeException, set->objectAtIndex(1));
    EXPECT_RAISES(NSRangeException, set->removeObjectAtIndex(1));
    // One null among valid objects makes the whole creation raise; it is not skipped.
    EXPECT_RAISES(NSInvalidArgumentException, NSOrderedSet::orderedSetWithObjects({NSNum(1), nullptr}));
    EXPECT_EQ(set->count(), 1u);
}

// A set with its own storage only overrides the primitives; the rest follows.
TEST(OrderedSet, SubclassesBringTheirOwnStorage) {
    // Overrides the five primitives and logs the two that change the set. The log then shows that
    // addObject, addObjectsFromArray, removeObject and removeAllObjects all work through them.
    class Recording : public NSMutableOrderedSet {
    public:
        std::vector<std::string> log;
        std::vector<id> items;
        std::size_t count() const override { return items.size(); }
        id objectAtIndex(std::size_t index) const override { return items.at(index); }
        std::size_t indexOfObject(const id& object) const override {
            for (std::size_t i = 0; i < items.size(); ++i) {
                // Compares by equality rather than by pointer, since the test makes a new string
                // object for each call.
                if (isEqualObjects(items[i], object)) return i;
            }
            return NSNotFound;
        }
        void insertObject(const id& object, std::size_t index) override {
            // This test must come before the log entry, so that an ignored duplicate leaves no
            // trace in the log.
            if (indexOfObject(object) != NSNotFound) return;
            log.push_back("insert " + object->descriptionText());
            // Iterator arithmetic takes a signed offset, hence the cast from the unsigned index.
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), object);
        }
        void removeObjectAtIndex(std::size_t index) override {
            log.push_back("remove " + std::to_string(index));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
        }
    };
    auto set = std::make_shared<Recording>();
    set->addObject(NSStr("x"));
    // Only "y" is new. The repeated "x" is the reason the log has two insert entries and not
    // three.
    set->addObjectsFromArray(*NSArr({NSStr("y"), NSStr("x")}));
    EXPECT_TRUE(set->containsObject(NSStr("y")));
    set->removeObject(NSStr("x"));
    EXPECT_EQ(texts(*set->array()), std::vector<std::string>{"y"});
    set->removeAllObjects();
    // The first "remove 0" is x, found at index 0 by removeObject. That moves y to index 0, where
    // removeAllObjects takes it out with the second.
    EXPECT_EQ(set->log, (std::vector<std::string>{"insert x", "insert y", "remove 0", "remove 0"}));
}

TEST(IndexSet, StatusCodeRange) {
    // The arguments are a start and a length, not two ends: 200 and 100 cover 200 to 299.
    auto codes = NSIndexSet::indexSetWithIndexesInRange(200, 100);
    EXPECT_EQ(codes->count(), 100u);
    EXPECT_EQ(codes->firstIndex(), 200u);
    EXPECT_EQ(codes->lastIndex(), 299u);
    // The cases sit on both sides of each end, 199 and 200, 299 and 300, where an off-by-one would
    // show. NSNotFound is never a member.
    struct Case {
        std::size_t index;
        bool contained;
    } cases[] = {{0, false},  {199, false}, {200, true},  {204, true},
                 {299, true}, {300, false}, {404, false}, {NSNotFound, false}};
    for (const auto& c : cases) EXPECT_EQ(codes->containsIndex(c.index), c.contained) << c.index;
    // Searches for the range list only, so the rest of the description may vary.
    EXPECT_NE(codes->description()->text().find("indexes: (200-299)"), std::string::npos);

    auto empty = NSIndexSet::indexSet();
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_EQ(empty->firstIndex(), NSNotFound);
    EXPECT_EQ(empty->lastIndex(), NSNotFound);
    EXPECT_FALSE(empty->containsIndex(0));
    // A length of zero gives an empty set and does not raise.
    EXPECT_EQ(NSIndexSet::indexSetWithIndexesInRange(5, 0)->count(), 0u);
}

TEST(IndexSet, MutationMergesAndSplitsRanges) {
    auto set = NSMutableIndexSet::indexSet();
    set->addIndexesInRange(10, 5);  // 10-14
    set->addIndexesInRange(20, 5);  // 20-24
    // 15 is not inside 10-14 but directly follows it, and neighbouring ranges must join into one,
    // 10-15.
    set->addIndex(15);              // touches 10-14
    EXPECT_NE(set->description()->text().find("indexes: (10-15 20-24)"), std::string::npos) << set->descriptionText();
    // Covers 12 to 21, which overlaps both ranges and fills the gap 16-19. What remains is 10-24,
    // 15 indexes.
    set->addIndexesInRange(12, 10);  // bridges both
    EXPECT_NE(set->description()->text().find("(in 1 ranges), indexes: (10-24)"), std::string::npos)
        << set->descriptionText();
    EXPECT_EQ(set->count(), 15u);
    // Cuts the middle out of 10-24 and leaves 10-12 and 16-24. Removing 24 then shortens the
    // second range, and removing 100, which is not a member, changes nothing.
    set->removeIndexesInRange(13, 3);  // 13-15 out
    set->removeIndex(24);
    set->removeIndex(100);
    EXPECT_NE(set->description()->text().find("indexes: (10-12 16-23)"), std::string::npos) << set->descriptionText();
    EXPECT_FALSE(set->containsIndex(14));
    EXPECT_TRUE(set->containsIndex(16));

    EXPECT_TRUE(set->containsIndexes(*NSIndexSet::indexSetWithIndexesInRange(17, 5)));
    // Asks for 11 to 16. Both ends are members, but 13 to 15 are not, so testing the ends alone
    // would give the wrong answer.
    EXPECT_FALSE(set->containsIndexes(*NSIndexSet::indexSetWithIndexesInRange(11, 6)));

    std::vector<std::size_t> walked;
    set->enumerateIndexesUsingBlock([&](std::size_t index, bool& stop) {
        walked.push_back(index);
        // Set after the index is stored, so the fifth index is still part of the walk. The walk
        // jumps from 12 to 16 over the removed part.
        stop = walked.size() == 5;
    });
    EXPECT_EQ(walked, (std::vector<std::size_t>{10, 11, 12, 16, 17}));

    // The union of the class's codes and extra ones, as added acceptable codes are.
    auto codes = NSIndexSet::indexSetWithIndexesInRange(200, 100)->mutableCopy();
    codes->addIndexes(*NSIndexSet::indexSetWithIndex(304));
    // Adding a set to itself reads the ranges it is changing. The count must stay at 101, the 100
    // codes and 304.
    codes->addIndexes(*codes);
    EXPECT_TRUE(codes->containsIndex(304));
    EXPECT_EQ(codes->count(), 101u);
    EXPECT_FALSE(codes->isEqual(NSIndexSet::indexSetWithIndexesInRange(200, 100)));
    // Taking 304 out again must leave no trace, such as an empty range, that would make the sets
    // unequal.
    codes->removeIndex(304);
    EXPECT_TRUE(codes->isEqual(NSIndexSet::indexSetWithIndexesInRange(200, 100)));
    EXPECT_TRUE(codes->copy()->isEqualToIndexSet(codes.get()));
    set->removeAllIndexes();
    EXPECT_EQ(set->count(), 0u);
}

TEST(IndexSet, RangesPastTheLastIndexRaise) {
    // NSNotFound means "no index", so the last usable index is NSNotFound - 1. The first range
    // starts past it and the second runs one past it.
    EXPECT_RAISES(NSRangeException, NSIndexSet::indexSetWithIndexesInRange(NSNotFound, 1));
    EXPECT_RAISES(NSRangeException, NSIndexSet::indexSetWithIndexesInRange(NSNotFound - 1, 2));
    // 1 + SIZE_MAX wraps round to 0, so a check that simply adds start and length would let this
    // range through.
    EXPECT_RAISES(NSRangeException, NSIndexSet::indexSetWithIndexesInRange(1, SIZE_MAX));
    auto set = NSMutableIndexSet::indexSet();
    EXPECT_RAISES(NSRangeException, set->addIndex(NSNotFound));
    auto last = NSIndexSet::indexSetWithIndexesInRange(NSNotFound - 1, 1);
    EXPECT_EQ(last->lastIndex(), NSNotFound - 1);
}

namespace {

// A null extra leaves the key out altogether, which differs from storing NSNull under it. The sort
// tests use both forms.
std::shared_ptr<NSDictionary> row(const char* name, int order, id extra = nullptr) {
    auto d = NSMutableDictionary::dictionary();
    d->setObjectForKey(NSStr(name), "name");
    d->setObjectForKey(NSNum(order), "order");
    if (extra) d->setObjectForKey(extra, "extra");
    return d;
}

// Expects every element to be a dictionary with a string under "name", as row makes them; other
// elements would fail here, not in the sort.
std::vector<std::string> names(const NSArray& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(as<NSString>(as<NSDictionary>(r)->objectForKey("name"))->text());
    return out;
}

}  // namespace

TEST(SortDescriptor, SortsByKeysInTurnAndKeepsTiesInOrder) {
    auto rows = NSArr({row("d", 2), row("a", 1), row("c", 2), row("b", 1), row("e", 0)});
    auto byOrder = NSSortDescriptor::sortDescriptorWithKey("order", true);
    // e has order 0, then a and b share 1, and d and c share 2. Within a tie the rows keep their
    // input order, so d stays before c.
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byOrder}))),
              (std::vector<std::string>{"e", "a", "b", "d", "c"}));
    auto byNameDescending = NSSortDescriptor::sortDescriptorWithKey("name", false);
    // The second descriptor only settles ties of the first: b moves before a, while the groups 0,
    // 1, 2 stay in place.
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byOrder, byNameDescending}))),
              (std::vector<std::string>{"e", "b", "a", "d", "c"}));
    // Reversing the descriptor turns the groups round but not the ties: the result is d, c, a, b,
    // e and not the ascending list read backwards.
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byOrder->reversedSortDescriptor()}))),
              (std::vector<std::string>{"d", "c", "a", "b", "e"}));
    // Without descriptors all rows are tied, so the input order stands.
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArray::array())),
              (std::vector<std::string>{"d", "a", "c", "b", "e"}));

    auto mutableRows = rows->mutableCopy();
    // Sorts the array itself, unlike sortedArrayUsingDescriptors, whose result is a separate
    // array.
    sortUsingDescriptors(*mutableRows, *NSArr({byNameDescending}));
    EXPECT_EQ(names(*mutableRows), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(byOrder->description()->text(), "(order, ascending, compare:)");
}

TEST(SortDescriptor, ValueKinds) {
    // Strings by compare: upper case first, and Å sorts as A with a ring, before B.
    auto words = NSArr({NSStr("b"), NSStr("B"), NSStr("a"), NSStr("A"), NSStr("\xC3\x85"), NSStr("Z")});
    // Plain strings answer no keys, so sort them through a holder.
    std::vector<id> holders;
    // Every holder has the same order value; only "name" takes part in this sort.
    for (const auto& w : *words) holders.push_back(row(as<NSString>(w)->UTF8String(), 0));
    auto byName = NSSortDescriptor::sortDescriptorWithKey("name", true);
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*NSArray::arrayWithObjects(holders), *NSArr({byName}))),
              (std::vector<std::string>{"A", "\xC3\x85", "B", "Z", "a", "b"}));

    // Dates by time; missing values and NSNull first.
    auto rows =
        NSArr({row("late", 0, NSDate::dateWithTimeIntervalSinceReferenceDate(100)), row("none", 0),
               row("early", 0, NSDate::dateWithTimeIntervalSinceReferenceDate(-5)), row("null", 0, NSNull::null())});
    auto byExtra = NSSortDescriptor::sortDescriptorWithKey("extra", true);
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byExtra}))),
              (std::vector<std::string>{"none", "null", "early", "late"}));
    // The missing value and NSNull tie with each other, so "none" stays before "null" in both
    // directions, while the group as a whole moves from first to last.
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byExtra->reversedSortDescriptor()}))),
              (std::vector<std::string>{"late", "early", "none", "null"}));

    // Numbers by value across kinds.
    auto numbers = NSArr({row("half", 0, NSNum(0.5)), row("big", 0, NSNumber::numberWithUnsignedLongLong(1ULL << 63)),
                          row("minus", 0, NSNum(-1)), row("yes", 0, NSBool(true))});
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*numbers, *NSArr({byExtra}))),
              (std::vector<std::string>{"minus", "half", "yes", "big"}));

    // Values that cannot be compared.
    auto mixed = NSArr({row("text", 0, NSStr("1")), row("number", 0, NSNum(1))});
    EXPECT_RAISES(NSInvalidArgumentException, sortedArrayUsingDescriptors(*mixed, *NSArr({byExtra})));
    // Here the rows are not at fault: the list of descriptors holds a string, which is refused as
    // well.
    EXPECT_RAISES(NSInvalidArgumentException, sortedArrayUsingDescriptors(*mixed, *NSArr({NSStr("extra")})));
}

TEST(SortDescriptor, ComparatorsAndKeyPaths) {
    auto inner = [](int n) { return NSDictionary::dictionaryWithPairs({{NSStr("rank"), NSNum(n)}}); };
    auto rows = NSArr({row("two", 0, inner(2)), row("three", 0, inner(3)), row("one", 0, inner(1))});
    // The dot makes this a key path: "extra" gives the inner dictionary, and "rank" is read from
    // that.
    auto byRank = NSSortDescriptor::sortDescriptorWithKey("extra.rank", true);
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byRank}))),
              (std::vector<std::string>{"one", "two", "three"}));

    // A comparator sees the values at the key: order names by length.
    auto byLength = NSSortDescriptor::sortDescriptorWithKey("name", false, [](const id& a, const id& b) {
        auto x = as<NSString>(a)->length();
        auto y = as<NSString>(b)->length();
        return x < y ? NSComparisonResult::NSOrderedAscending
                     : (x > y ? NSComparisonResult::NSOrderedDescending : NSComparisonResult::NSOrderedSame);
    });
    EXPECT_EQ(names(*sortedArrayUsingDescriptors(*rows, *NSArr({byLength}))),
              (std::vector<std::string>{"three", "two", "one"}));
    // Values already read compare as their objects do: comparator, direction, nil first.
    EXPECT_EQ(byLength->compareValues(NSStr("three"), NSStr("one")), NSComparisonResult::NSOrderedAscending);
    // As numbers 2 is less than 10; compared as texts "10" would come first.
    EXPECT_EQ(byRank->compareValues(NSNum(2), NSNum(10)), NSComparisonResult::NSOrderedAscending);
    EXPECT_EQ(byRank->reversedSortDescriptor()->compareValues(NSNum(2), NSNum(10)),
              NSComparisonResult::NSOrderedDescending);
    // Null sorts before 0 and is not treated as equal to it.
    EXPECT_EQ(byRank->compareValues(nullptr, NSNum(0)), NSComparisonResult::NSOrderedAscending);

    // A key an element does not know raises the undefined-key exception.
    auto bad = NSArr({NSStr("a"), NSStr("b")});
    EXPECT_RAISES(NSUndefinedKeyException, sortedArrayUsingDescriptors(*bad, *NSArr({byRank})));
}

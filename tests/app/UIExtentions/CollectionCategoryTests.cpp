// Safe reading of lists, a list with one element replaced, and sets in the
// order of their members' "order" values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "UIExtentions/NSArray+FirstObject.h"
#include "UIExtentions/NSArray+Mutation.h"
#include "UIExtentions/NSArray+SafeIndex.h"
#include "UIExtentions/NSSet+Sorting.h"

namespace {

// Checks how lists are read past their end, how one element is replaced, and how a set is ordered
// by its members' "order" values. Each test builds its own lists or sets, so none depends on
// another having run. The lists are flattened to strings, which lets a single comparison cover
// content, length and order, while the members of the sorted set are small dictionaries built by a
// helper.
std::vector<std::string> texts(const NSArray& array) {
    std::vector<std::string> out;
    for (const id& object : array.allObjects()) {
        out.push_back(object->descriptionText());
    }
    return out;
}

TEST(CollectionCategories, SafeIndexAnswersNilAtAndPastTheEnd) {
    auto list = NSArr({NSStr("a"), NSStr("b")});
    EXPECT_EQ(objectAtIndexOrNil(*list, 0), list->objectAtIndex(0));
    EXPECT_EQ(objectAtIndexOrNil(*list, 1), list->objectAtIndex(1));
    EXPECT_EQ(objectAtIndexOrNil(*list, 2), nullptr);
    // The index a failed search answers.
    EXPECT_EQ(objectAtIndexOrNil(*list, list->indexOfObject(NSStr("z"))), nullptr);
    // NSNotFound is a huge index, so a bounds check that adds to it or narrows it would fail here.
    EXPECT_EQ(objectAtIndexOrNil(*list, NSNotFound), nullptr);
    EXPECT_EQ(objectAtIndexOrNil(*NSArray::array(), 0), nullptr);

    EXPECT_EQ(firstObject(*list), list->objectAtIndex(0));
    EXPECT_EQ(firstObject(*NSArray::array()), nullptr);
}

TEST(CollectionCategories, ReplacingGivesANewImmutableListAndLeavesTheReceiver) {
    // The receiver is mutable, so handing back a plain mutable copy would be caught by the kind
    // check below.
    auto list = NSMutableArray::arrayWithArray(*NSArr({NSStr("a"), NSStr("b"), NSStr("c")}));
    auto replaced = replaceAtIndex(*list, 1, NSStr("B"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(texts(*replaced), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_FALSE(isKind<NSMutableArray>(replaced));
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(texts(*replaceAtIndex(*list, 2, NSStr("C"))), (std::vector<std::string>{"a", "b", "C"}));

    // Index 3 equals the count: replacing never appends, not even just past the last element.
    EXPECT_RAISES(NSRangeException, replaceAtIndex(*list, 3, NSStr("d")));
    EXPECT_RAISES(NSRangeException, replaceAtIndex(*NSArray::array(), 0, NSStr("d")));
    // Index 0 is valid here, so the exception can only come from the nil element.
    EXPECT_RAISES(NSInvalidArgumentException, replaceAtIndex(*list, 0, nullptr));
}

std::shared_ptr<NSMutableDictionary> member(const char* name, const id& order) {
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObjectForKey(NSStr(name), NSStr("name"));
    // A nil order leaves the key out altogether, whereas NSNull is stored as a value; the sorting
    // test needs both forms.
    if (order) {
        dictionary->setObjectForKey(order, NSStr("order"));
    }
    return dictionary;
}

TEST(CollectionCategories, SortingByOrderPutsMembersWithoutOneFirst) {
    // The numbers mix int and double and must compare by value: -2, 2.5, 10. Compared as text,
    // "10" would come before "2.5".
    auto set = NSSet::setWithArray(*NSArr({
        member("third", NSNumber::numberWithInt(10)),
        member("first", NSNumber::numberWithInt(-2)),
        member("none", nullptr),
        member("second", NSNumber::numberWithDouble(2.5)),
        member("null", NSNull::null()),
    }));
    auto sorted = sortedArrayByOrderProperty(*set);
    // Fatal on a mismatch, because the iterator arithmetic below needs at least two names.
    ASSERT_EQ(sorted->count(), 5u);
    std::vector<std::string> names;
    for (const id& object : sorted->allObjects()) {
        names.push_back(object->valueForKey("name")->descriptionText());
    }
    // The two without a value come first, in either order.
    std::vector<std::string> front(names.begin(), names.begin() + 2);
    std::sort(front.begin(), front.end());
    EXPECT_EQ(front, (std::vector<std::string>{"none", "null"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"first", "second", "third"}));

    EXPECT_EQ(sortedArrayByOrderProperty(*NSSet::set())->count(), 0u);
}

}  // namespace

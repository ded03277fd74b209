// Index paths: section and row, equality and hashing in collections, order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"

TEST(IndexPath, EqualityHashAndOrder) {
    // The row comes first and the section second, the reverse of how the path prints: row 4 in
    // section 1 reads "1 - 4".
    auto path = NSIndexPath::indexPathForRow(4, 1);
    EXPECT_EQ(path->section(), 1u);
    EXPECT_EQ(path->row(), 4u);
    EXPECT_TRUE(path->isEqual(NSIndexPath::indexPathForRow(4, 1)));
    EXPECT_FALSE(path->isEqual(NSIndexPath::indexPathForRow(1, 4)));
    EXPECT_FALSE(path->isEqual(NSStr("1 - 4")));
    // Two separately built but equal paths must fall together, which takes equal hashes as well as
    // isEqual. Three members therefore count as two.
    auto set = NSSet::setWithObjects({path, NSIndexPath::indexPathForRow(4, 1), NSIndexPath::indexPathForRow(1, 4)});
    EXPECT_EQ(set->count(), 2u);
    EXPECT_THAT(path->descriptionText(), ::testing::EndsWith("{length = 2, path = 1 - 4}"));

    struct Case {
        std::size_t section, row;
        NSComparisonResult expected;  // of (1, 4) against it
    };
    // The section decides and the row breaks ties: (1, 4) sorts before (2, 0) although 4 > 0.
    for (const Case& c :
         {Case{1, 4, NSComparisonResult::NSOrderedSame}, Case{1, 5, NSComparisonResult::NSOrderedAscending},
          Case{2, 0, NSComparisonResult::NSOrderedAscending}, Case{1, 3, NSComparisonResult::NSOrderedDescending},
          Case{0, 9, NSComparisonResult::NSOrderedDescending}}) {
        EXPECT_EQ(path->compare(*NSIndexPath::indexPathForRow(c.row, c.section)), c.expected)
            << c.section << "/" << c.row;
    }
}

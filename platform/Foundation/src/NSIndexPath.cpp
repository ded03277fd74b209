/*
 * Builds, orders, compares, hashes and prints a two-level path of section and row. Ordering,
 * equality and hash read the same two fields, so paths ordered as same are also equal and share a
 * hash.
 */
#include "Foundation/NSIndexPath.h"

#include <cstdio>

#include "Foundation/NSString.h"

std::shared_ptr<NSIndexPath> NSIndexPath::indexPathForRow(std::size_t row, std::size_t section) {
    // The constructor takes the section first, the reverse of this method.
    return std::make_shared<NSIndexPath>(section, row);
}

NSComparisonResult NSIndexPath::compare(const NSIndexPath& other) const {
    // The section outranks the row: section 0, row 9 sorts before section 1, row 0.
    if (section_ != other.section_)
        return section_ < other.section_ ? NSComparisonResult::NSOrderedAscending
                                         : NSComparisonResult::NSOrderedDescending;
    if (row_ != other.row_)
        return row_ < other.row_ ? NSComparisonResult::NSOrderedAscending : NSComparisonResult::NSOrderedDescending;
    return NSComparisonResult::NSOrderedSame;
}

std::shared_ptr<NSString> NSIndexPath::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return NSString::stringWithText("<NSIndexPath: " + std::string(address) + "> {length = 2, path = " +
                                    std::to_string(section_) + " - " + std::to_string(row_) + "}");
}

// Multiplication binds tighter than xor: section 1, row 2 gives 1000003 ^ 2 = 1000001.
std::size_t NSIndexPath::hash() const { return section_ * 1000003u ^ row_; }

bool NSIndexPath::equals(const NSObject& other) const {
    const auto* path = dynamic_cast<const NSIndexPath*>(&other);
    return path && path->section_ == section_ && path->row_ == row_;
}

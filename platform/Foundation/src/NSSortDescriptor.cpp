/*
 * Compares two objects by the values they give for one key path. compareObject fetches both values
 * and passes them to compareValues, which asks the stored comparator, or the natural order when
 * there is none, and turns the result round for a descending sort. The methods here do not change
 * a descriptor, so reversing one makes a new object.
 */
#include "Foundation/NSSortDescriptor.h"

#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"
#include "NSValueOrder.h"

namespace {

NSComparisonResult ordered(int sign) {
    return sign < 0 ? NSComparisonResult::NSOrderedAscending
                    : (sign > 0 ? NSComparisonResult::NSOrderedDescending : NSComparisonResult::NSOrderedSame);
}

NSComparisonResult naturalOrder(const id& a, const id& b) {
    bool aMissing = isNilOrNull(a);
    bool bMissing = isNilOrNull(b);
    // A missing value sorts before a present one: with a missing and b present the difference is 0
    // - 1 = -1, ascending. Two missing values give 0 and count as equal.
    if (aMissing || bMissing) return ordered(static_cast<int>(bMissing) - static_cast<int>(aMissing));
    if (auto order = NSValueOrder::compare(*a, *b)) return *order;
    NSException::raise(NSInvalidArgumentException, "*** -[NSSortDescriptor compareObject:toObject:]: cannot compare " +
                                                       a->className() + " with " + b->className());
}

}  // namespace

NSSortDescriptor::NSSortDescriptor(std::string key, bool ascending, NSComparator comparator)
    : key_(std::move(key)), ascending_(ascending), comparator_(std::move(comparator)) {}

std::shared_ptr<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(const std::string& key, bool ascending) {
    return std::make_shared<NSSortDescriptor>(key, ascending, nullptr);
}

std::shared_ptr<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(const std::string& key, bool ascending,
                                                                          NSComparator comparator) {
    return std::make_shared<NSSortDescriptor>(key, ascending, std::move(comparator));
}

std::shared_ptr<NSSortDescriptor> NSSortDescriptor::reversedSortDescriptor() const {
    return std::make_shared<NSSortDescriptor>(key_, !ascending_, comparator_);
}

NSComparisonResult NSSortDescriptor::compareObject(const id& first, const id& second) const {
    // A nil object counts as one with a missing value, so a custom comparator must be ready for
    // null arguments.
    return compareValues(first ? first->valueForKeyPath(key_) : nullptr,
                         second ? second->valueForKeyPath(key_) : nullptr);
}

NSComparisonResult NSSortDescriptor::compareValues(const id& first, const id& second) const {
    NSComparisonResult result = comparator_ ? comparator_(first, second) : naturalOrder(first, second);
    // Negation swaps ascending and descending and leaves equal alone. Under the natural order a
    // descending sort therefore puts missing values last.
    return ascending_ ? result : ordered(-static_cast<int>(result));
}

std::shared_ptr<NSString> NSSortDescriptor::description() const {
    return NSString::stringWithText("(" + key_ + ", " + (ascending_ ? "ascending" : "descending") + ", compare:)");
}

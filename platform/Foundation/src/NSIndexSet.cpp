/*
 * Keeps a set of indexes as a sorted vector of half-open ranges [first, end) that are not empty
 * and neither overlap nor touch. Locations and lengths from callers pass through checkedRange, and
 * addRange and removeRange then change the vector while keeping that form. The binary searches,
 * the range-by-range containment test and the direct vector comparison for equality all depend on
 * it.
 */
#include "Foundation/NSIndexSet.h"

#include <algorithm>
#include <cstdio>

#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSIndexSet> NSIndexSet::indexSet() { return std::make_shared<NSIndexSet>(); }

std::shared_ptr<NSIndexSet> NSIndexSet::indexSetWithIndex(std::size_t index) {
    return indexSetWithIndexesInRange(index, 1);
}

std::shared_ptr<NSIndexSet> NSIndexSet::indexSetWithIndexesInRange(std::size_t location, std::size_t length) {
    auto set = std::make_shared<NSIndexSet>();
    auto [first, end] = checkedRange(location, length);
    set->addRange(first, end);
    return set;
}

std::pair<std::size_t, std::size_t> NSIndexSet::checkedRange(std::size_t location, std::size_t length) {
    // The first test keeps the subtraction from wrapping, and subtracting instead of adding keeps
    // the sum from overflowing. The end may equal NSNotFound, so the largest index held is
    // NSNotFound - 1. A length of zero passes and gives an empty range, which addRange and
    // removeRange ignore.
    if (location >= NSNotFound || length > NSNotFound - location) {
        NSException::raise(NSRangeException, "*** -[NSIndexSet initWithIndexesInRange:]: Range {" +
                                                 std::to_string(location) + ", " + std::to_string(length) +
                                                 "} exceeds maximum index value of NSNotFound - 1");
    }
    return {location, location + length};
}

std::size_t NSIndexSet::count() const {
    std::size_t n = 0;
    // The ranges are disjoint, so their widths add up: [2, 5) and [8, 9) give 3 + 1 = 4.
    for (const auto& [first, end] : ranges_) n += end - first;
    return n;
}

bool NSIndexSet::containsIndex(std::size_t index) const {
    // The first range ending after index is the only one that can hold it.
    auto it = std::upper_bound(
        ranges_.begin(), ranges_.end(), index,
        [](std::size_t value, const std::pair<std::size_t, std::size_t>& range) { return value < range.second; });
    // With [2, 5) and [8, 9), index 5 lands on [8, 9), whose first index 8 is above 5, so the
    // answer is false.
    return it != ranges_.end() && it->first <= index;
}

bool NSIndexSet::containsIndexes(const NSIndexSet& other) const {
    // Stored ranges never touch, so a run of consecutive indexes held here lies within one range.
    // Each range of other must therefore fit inside a single range of this set; an empty other is
    // contained in any set.
    for (const auto& [first, end] : other.ranges_) {
        auto it = std::upper_bound(
            ranges_.begin(), ranges_.end(), first,
            [](std::size_t value, const std::pair<std::size_t, std::size_t>& range) { return value < range.second; });
        if (it == ranges_.end() || it->first > first || it->second < end) return false;
    }
    return true;
}

std::size_t NSIndexSet::firstIndex() const { return ranges_.empty() ? NSNotFound : ranges_.front().first; }

// The stored end is exclusive, hence the minus one.
std::size_t NSIndexSet::lastIndex() const { return ranges_.empty() ? NSNotFound : ranges_.back().second - 1; }

// Indexes arrive in ascending order until the block sets stop. The loops walk the live vector, so
// the block must not add to or remove from this set.
void NSIndexSet::enumerateIndexesUsingBlock(const std::function<void(std::size_t, bool&)>& block) const {
    bool stop = false;
    for (const auto& [first, end] : ranges_) {
        for (std::size_t i = first; i < end; ++i) {
            block(i, stop);
            if (stop) return;
        }
    }
}

bool NSIndexSet::isEqualToIndexSet(const NSIndexSet* other) const { return other && other->ranges_ == ranges_; }

bool NSIndexSet::equals(const NSObject& other) const {
    auto* set = dynamic_cast<const NSIndexSet*>(&other);
    return set && set->ranges_ == ranges_;
}

std::shared_ptr<NSIndexSet> NSIndexSet::copy() const {
    auto set = std::make_shared<NSIndexSet>();
    set->ranges_ = ranges_;
    return set;
}

std::shared_ptr<NSMutableIndexSet> NSIndexSet::mutableCopy() const {
    auto set = std::make_shared<NSMutableIndexSet>();
    set->addIndexes(*this);
    return set;
}

std::shared_ptr<NSString> NSIndexSet::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string out = "<";
    out += className();
    out += ": ";
    out += address;
    out += ">[number of indexes: ";
    out += std::to_string(count());
    out += " (in ";
    out += std::to_string(ranges_.size());
    out += " ranges), indexes: (";
    // Indexes 2, 3, 4 and 8 print as "2-4 8": a range of one index shows just that index, and
    // longer ones show their inclusive last index.
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        if (i) out += ' ';
        out += std::to_string(ranges_[i].first);
        if (ranges_[i].second - ranges_[i].first > 1) {
            out += '-';
            out += std::to_string(ranges_[i].second - 1);
        }
    }
    out += ")]";
    return NSString::stringWithText(std::move(out));
}

void NSIndexSet::addRange(std::size_t first, std::size_t end) {
    if (first >= end) return;
    // Ranges that overlap or touch [first, end) merge with it.
    auto begin = std::lower_bound(
        ranges_.begin(), ranges_.end(), first,
        [](const std::pair<std::size_t, std::size_t>& range, std::size_t value) { return range.second < value; });
    // Adding [5, 8) to [2, 5), [8, 9), [12, 13) starts at [2, 5), whose end 5 is not below 5. The
    // loop then takes in [8, 9) and stops at 12, leaving [2, 9), [12, 13).
    auto stop = begin;
    while (stop != ranges_.end() && stop->first <= end) {
        first = std::min(first, stop->first);
        end = std::max(end, stop->second);
        ++stop;
    }
    // When nothing merges, begin equals stop and erase removes nothing but still returns the
    // sorted position for the new range.
    auto at = ranges_.erase(begin, stop);
    ranges_.insert(at, {first, end});
}

void NSIndexSet::removeRange(std::size_t first, std::size_t end) {
    if (first >= end) return;
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    // At most one stored range can stick out on both sides of the removed span and split in two,
    // hence one extra slot. Removing [3, 4) from [2, 6) leaves [2, 3) and [4, 6).
    kept.reserve(ranges_.size() + 1);
    for (const auto& range : ranges_) {
        if (range.second <= first || range.first >= end) {
            kept.push_back(range);
            continue;
        }
        if (range.first < first) kept.emplace_back(range.first, first);
        if (range.second > end) kept.emplace_back(end, range.second);
    }
    ranges_ = std::move(kept);
}

std::shared_ptr<NSMutableIndexSet> NSMutableIndexSet::indexSet() { return std::make_shared<NSMutableIndexSet>(); }

void NSMutableIndexSet::addIndex(std::size_t index) { addIndexesInRange(index, 1); }

void NSMutableIndexSet::addIndexesInRange(std::size_t location, std::size_t length) {
    auto [first, end] = checkedRange(location, length);
    addRange(first, end);
}

void NSMutableIndexSet::addIndexes(const NSIndexSet& other) {
    auto ranges = other.ranges_;  // other may be this set
    for (const auto& [first, end] : ranges) addRange(first, end);
}

void NSMutableIndexSet::removeIndex(std::size_t index) { removeIndexesInRange(index, 1); }

void NSMutableIndexSet::removeIndexesInRange(std::size_t location, std::size_t length) {
    // A span past the index limit raises here as it does when adding, while indexes that are
    // simply absent are ignored.
    auto [first, end] = checkedRange(location, length);
    removeRange(first, end);
}

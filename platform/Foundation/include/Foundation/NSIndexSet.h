// Sets of unsigned integer indexes, kept as sorted, disjoint ranges.
// A range is given as location and length.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Foundation/NSObject.h"

class NSIndexSet : public NSObject {
public:
    NSIndexSet() = default;

    static std::shared_ptr<NSIndexSet> indexSet();
    static std::shared_ptr<NSIndexSet> indexSetWithIndex(std::size_t index);
    // [location, location + length); raises NSRangeException when that passes NSNotFound.
    static std::shared_ptr<NSIndexSet> indexSetWithIndexesInRange(std::size_t location, std::size_t length);

    std::size_t count() const;
    bool containsIndex(std::size_t index) const;
    bool containsIndexes(const NSIndexSet& other) const;
    // NSNotFound when empty.
    std::size_t firstIndex() const;
    std::size_t lastIndex() const;
    void enumerateIndexesUsingBlock(const std::function<void(std::size_t index, bool& stop)>& block) const;
    bool isEqualToIndexSet(const NSIndexSet* other) const;

    std::shared_ptr<NSIndexSet> copy() const;
    std::shared_ptr<class NSMutableIndexSet> mutableCopy() const;

    std::string className() const override { return "NSIndexSet"; }
    // "<NSIndexSet: 0x...>[number of indexes: 100 (in 1 ranges), indexes: (200-299)]"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return count(); }

protected:
    friend class NSMutableIndexSet;
    bool equals(const NSObject& other) const override;
    void addRange(std::size_t first, std::size_t end);
    void removeRange(std::size_t first, std::size_t end);
    static std::pair<std::size_t, std::size_t> checkedRange(std::size_t location, std::size_t length);

    // Half-open [first, end) ranges, sorted, neither overlapping nor touching.
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

class NSMutableIndexSet : public NSIndexSet {
public:
    static std::shared_ptr<NSMutableIndexSet> indexSet();

    void addIndex(std::size_t index);
    void addIndexesInRange(std::size_t location, std::size_t length);
    void addIndexes(const NSIndexSet& other);
    void removeIndex(std::size_t index);
    void removeIndexesInRange(std::size_t location, std::size_t length);
    void removeAllIndexes() { ranges_.clear(); }

    std::string className() const override { return "NSMutableIndexSet"; }
};

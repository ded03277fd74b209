// One sort criterion: the value at a key (read with valueForKeyPath, so "a.b"
// walks a key path) and a direction, optionally with a comparator for the values.
#pragma once

#include <string>

#include "Foundation/NSArray.h"

class NSSortDescriptor : public NSObject {
public:
    NSSortDescriptor(std::string key, bool ascending, NSComparator comparator);

    static std::shared_ptr<NSSortDescriptor> sortDescriptorWithKey(const std::string& key, bool ascending);
    static std::shared_ptr<NSSortDescriptor> sortDescriptorWithKey(const std::string& key, bool ascending,
                                                                   NSComparator comparator);

    const std::string& key() const { return key_; }
    bool ascending() const { return ascending_; }
    // The comparator given at creation, or an empty function (the values' natural order).
    const NSComparator& comparator() const { return comparator_; }
    // The same criterion in the other direction.
    std::shared_ptr<NSSortDescriptor> reversedSortDescriptor() const;

    // Orders two objects by their values at the key, in this direction.
    // Without a comparator, strings compare by UTF-16 code units (so upper
    // case comes before lower case), numbers by value and dates by time; nil
    // and NSNull come before any value. Values of kinds that cannot be
    // compared raise NSInvalidArgumentException.
    NSComparisonResult compareObject(const id& first, const id& second) const;
    // The same for values already read at the key (for a caller that keeps them).
    NSComparisonResult compareValues(const id& first, const id& second) const;

    std::string className() const override { return "NSSortDescriptor"; }
    // "(key, ascending, compare:)"
    std::shared_ptr<NSString> description() const override;

private:
    std::string key_;
    bool ascending_;
    NSComparator comparator_;
};

// The place of a row in a list of sections: a section and a row within it, as
// table views and fetched-results controllers number them. Immutable;
// two index paths are equal when both numbers are, and they order by section,
// then by row.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSObject.h"

class NSIndexPath : public NSObject {
public:
    NSIndexPath(std::size_t section, std::size_t row) : section_(section), row_(row) {}
    static std::shared_ptr<NSIndexPath> indexPathForRow(std::size_t row, std::size_t section);

    std::size_t section() const { return section_; }
    std::size_t row() const { return row_; }
    NSComparisonResult compare(const NSIndexPath& other) const;

    std::string className() const override { return "NSIndexPath"; }
    // "<NSIndexPath: 0x...> {length = 2, path = 1 - 4}"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;

private:
    std::size_t section_;
    std::size_t row_;
};

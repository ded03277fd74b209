// One match of a regular expression: the range of the whole match and of each
// capture group, in UTF-16 code units.
#pragma once

#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

class NSTextCheckingResult : public NSObject {
public:
    // ranges[0] is the whole match; a group that took no part is {NSNotFound, 0}.
    explicit NSTextCheckingResult(std::vector<NSRange> ranges);

    NSRange range() const { return ranges_.empty() ? NSMakeRange(NSNotFound, 0) : ranges_[0]; }
    // Capture groups plus one.
    std::size_t numberOfRanges() const { return ranges_.size(); }
    // Raises NSRangeException for an index at or past numberOfRanges().
    NSRange rangeAtIndex(std::size_t index) const;

    std::string className() const override { return "NSTextCheckingResult"; }
    std::shared_ptr<NSString> description() const override;

private:
    std::vector<NSRange> ranges_;
};

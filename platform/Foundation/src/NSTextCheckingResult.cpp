#include "Foundation/NSTextCheckingResult.h"

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

NSTextCheckingResult::NSTextCheckingResult(std::vector<NSRange> ranges) : ranges_(std::move(ranges)) {}

NSRange NSTextCheckingResult::rangeAtIndex(std::size_t index) const {
    if (index >= ranges_.size())
        NSException::raise(NSRangeException, "-[NSTextCheckingResult rangeAtIndex:]: index " + std::to_string(index) +
                                                 " out of bounds; " + std::to_string(ranges_.size()) + " ranges");
    return ranges_[index];
}

std::shared_ptr<NSString> NSTextCheckingResult::description() const {
    NSRange r = range();
    return NSString::stringWithFormat("<NSTextCheckingResult: %p>{%lu, %lu}", this, r.location, r.length);
}

/*
 * Compares two values by first matching their kinds and then handing over to that kind's own
 * comparison, with nullopt meaning that they have no order.
 */
#include "NSValueOrder.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"

namespace {

// Only the sign counts, so -5 and -1 both mean ascending.
NSComparisonResult ordered(int sign) {
    return sign < 0 ? NSComparisonResult::NSOrderedAscending
                    : (sign > 0 ? NSComparisonResult::NSOrderedDescending : NSComparisonResult::NSOrderedSame);
}

}  // namespace

std::optional<NSComparisonResult> NSValueOrder::compare(const NSObject& a, const NSObject& b,
                                                        NSStringCompareOptions options) {
    const NSValueKind kind = a.valueKind();
    // Equal kinds are what make the casts below valid, since only the kind of a was looked at for
    // the switch. The options matter for strings alone.
    if (kind != b.valueKind()) return std::nullopt;
    switch (kind) {
        case NSValueKind::String:
            return static_cast<const NSString&>(a).compare(static_cast<const NSString&>(b).text(), options);
        case NSValueKind::Number:
            return ordered(static_cast<const NSNumber&>(a).compare(static_cast<const NSNumber&>(b)));
        case NSValueKind::Date:
            return ordered(static_cast<const NSDate&>(a).compare(static_cast<const NSDate&>(b)));
        case NSValueKind::Data:
        case NSValueKind::Array:
        case NSValueKind::Dictionary:
        case NSValueKind::Set:
        case NSValueKind::Null:
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    // Even two equal arrays or data values end here, so callers must not read nullopt as
    // "different".
    return std::nullopt;
}

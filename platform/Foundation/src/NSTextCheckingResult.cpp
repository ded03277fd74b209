/*
 * Builds results that pair a matched range with one kind of value: a link's URL, a phone number,
 * address components, or a date with time zone and duration. Each factory makes an object with its
 * type and a single range, then fills in only the fields of that type. The type is what later
 * tells description() which of those fields to read, so type and field have to be set together. A
 * result can also be made from a whole list of ranges, which rangeAtIndex() reads with a bounds
 * check.
 */
#include "Foundation/NSTextCheckingResult.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Foundation/NSURL.h"

NSTextCheckingResult::NSTextCheckingResult(std::vector<NSRange> ranges) : ranges_(std::move(ranges)) {}

NSTextCheckingResult::NSTextCheckingResult(NSTextCheckingType type, NSRange range) : type_(type), ranges_{range} {}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::linkCheckingResultWithRange(NSRange range,
                                                                                        std::shared_ptr<NSURL> url) {
    std::shared_ptr<NSTextCheckingResult> result(new NSTextCheckingResult(NSTextCheckingTypeLink, range));
    result->url_ = std::move(url);
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::phoneNumberCheckingResultWithRange(
    NSRange range, std::shared_ptr<NSString> phoneNumber) {
    std::shared_ptr<NSTextCheckingResult> result(new NSTextCheckingResult(NSTextCheckingTypePhoneNumber, range));
    result->phoneNumber_ = std::move(phoneNumber);
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::addressCheckingResultWithRange(
    NSRange range, std::shared_ptr<NSDictionary> components) {
    std::shared_ptr<NSTextCheckingResult> result(new NSTextCheckingResult(NSTextCheckingTypeAddress, range));
    result->components_ = std::move(components);
    return result;
}

// Forwards to the longer form with no time zone and a duration of 0, so both forms fill in the
// result in one place.
std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::dateCheckingResultWithRange(NSRange range,
                                                                                        std::shared_ptr<NSDate> date) {
    return dateCheckingResultWithRange(range, std::move(date), nullptr, 0);
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::dateCheckingResultWithRange(
    NSRange range, std::shared_ptr<NSDate> date, std::shared_ptr<NSTimeZone> timeZone, NSTimeInterval duration) {
    std::shared_ptr<NSTextCheckingResult> result(new NSTextCheckingResult(NSTextCheckingTypeDate, range));
    result->date_ = std::move(date);
    result->timeZone_ = std::move(timeZone);
    result->duration_ = duration;
    return result;
}

NSRange NSTextCheckingResult::rangeAtIndex(std::size_t index) const {
    // With three ranges, indexes 0 to 2 are accepted and 3 raises NSRangeException; with an empty
    // list every index raises.
    if (index >= ranges_.size())
        NSException::raise(NSRangeException, "-[NSTextCheckingResult rangeAtIndex:]: index " + std::to_string(index) +
                                                 " out of bounds; " + std::to_string(ranges_.size()) + " ranges");
    return ranges_[index];
}

std::shared_ptr<NSString> NSTextCheckingResult::description() const {
    NSRange r = range();
    std::string text =
        NSString::stringWithFormat("<NSTextCheckingResult: %p>{%lu, %lu}", this, r.location, r.length)->text();
    const NSObject* value = nullptr;
    // Picks the field that the factory for this type filled in. Types without such a field leave
    // value null, and for a date the time zone and duration are not printed.
    switch (type_) {
        case NSTextCheckingTypeLink:
            value = url_.get();
            break;
        case NSTextCheckingTypePhoneNumber:
            value = phoneNumber_.get();
            break;
        case NSTextCheckingTypeAddress:
            value = components_.get();
            break;
        case NSTextCheckingTypeDate:
            value = date_.get();
            break;
        default:
            break;
    }
    // A null value, whether from the default case or from a factory given a null pointer, leaves
    // just the address and range. A link at location 4 with length 10 ends in {4, 10} followed by
    // the URL's description in braces.
    if (value) text += "{" + value->description()->text() + "}";
    return NSString::stringWithText(std::move(text));
}

// What a search found in a text: a match of a regular expression (the range of the whole match
// and of each capture group) or something a data detector recognised (a link, a phone number, a
// postal address, a date), with the values read from it. Ranges count UTF-16 code units.
#pragma once

#include <cstdint>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"
#include "Foundation/NSStringConstant.h"

class NSDictionary;
class NSString;
class NSTimeZone;
class NSURL;

// The kinds of result, with the platform's values. Only the ones marked are ever made here:
// regular expressions make RegularExpression, data detectors the four others.
using NSTextCheckingType = std::uint64_t;
enum : NSTextCheckingType {
    NSTextCheckingTypeOrthography = 1ULL << 0,
    NSTextCheckingTypeSpelling = 1ULL << 1,
    NSTextCheckingTypeGrammar = 1ULL << 2,
    NSTextCheckingTypeDate = 1ULL << 3,     // made
    NSTextCheckingTypeAddress = 1ULL << 4,  // made
    NSTextCheckingTypeLink = 1ULL << 5,     // made
    NSTextCheckingTypeQuote = 1ULL << 6,
    NSTextCheckingTypeDash = 1ULL << 7,
    NSTextCheckingTypeReplacement = 1ULL << 8,
    NSTextCheckingTypeCorrection = 1ULL << 9,
    NSTextCheckingTypeRegularExpression = 1ULL << 10,  // made
    NSTextCheckingTypePhoneNumber = 1ULL << 11,        // made
    NSTextCheckingTypeTransitInformation = 1ULL << 12,
};
using NSTextCheckingTypes = std::uint64_t;

// The keys of an address result's components; a result holds only the ones it found.
inline constexpr NSStringConstant NSTextCheckingNameKey{"Name"};
inline constexpr NSStringConstant NSTextCheckingJobTitleKey{"JobTitle"};
inline constexpr NSStringConstant NSTextCheckingOrganizationKey{"Organization"};
inline constexpr NSStringConstant NSTextCheckingStreetKey{"Street"};
inline constexpr NSStringConstant NSTextCheckingCityKey{"City"};
inline constexpr NSStringConstant NSTextCheckingStateKey{"State"};
inline constexpr NSStringConstant NSTextCheckingZIPKey{"ZIP"};
inline constexpr NSStringConstant NSTextCheckingCountryKey{"Country"};
inline constexpr NSStringConstant NSTextCheckingPhoneKey{"Phone"};

class NSTextCheckingResult : public NSObject {
public:
    // A regular expression's match: ranges[0] is the whole match; a group that took no part is
    // {NSNotFound, 0}.
    explicit NSTextCheckingResult(std::vector<NSRange> ranges);

    // Results of the data detector kinds. Any value may be nil, as on the platform.
    static std::shared_ptr<NSTextCheckingResult> linkCheckingResultWithRange(NSRange range, std::shared_ptr<NSURL> url);
    static std::shared_ptr<NSTextCheckingResult> phoneNumberCheckingResultWithRange(
        NSRange range, std::shared_ptr<NSString> phoneNumber);
    static std::shared_ptr<NSTextCheckingResult> addressCheckingResultWithRange(
        NSRange range, std::shared_ptr<NSDictionary> components);
    static std::shared_ptr<NSTextCheckingResult> dateCheckingResultWithRange(NSRange range,
                                                                             std::shared_ptr<NSDate> date);
    // A date read with the zone it was written in (nil when none was) and the length of the
    // range it names in seconds (0 for a single moment).
    static std::shared_ptr<NSTextCheckingResult> dateCheckingResultWithRange(NSRange range,
                                                                             std::shared_ptr<NSDate> date,
                                                                             std::shared_ptr<NSTimeZone> timeZone,
                                                                             NSTimeInterval duration);

    NSTextCheckingType resultType() const { return type_; }
    NSRange range() const { return ranges_.empty() ? NSMakeRange(NSNotFound, 0) : ranges_[0]; }
    // Capture groups plus one; 1 for the detector kinds.
    std::size_t numberOfRanges() const { return ranges_.size(); }
    // Raises NSRangeException for an index at or past numberOfRanges().
    NSRange rangeAtIndex(std::size_t index) const;

    // The values; nil (0 for the duration) for a result of another kind.
    std::shared_ptr<NSURL> URL() const { return url_; }
    std::shared_ptr<NSString> phoneNumber() const { return phoneNumber_; }
    std::shared_ptr<NSDictionary> addressComponents() const { return components_; }
    std::shared_ptr<NSDate> date() const { return date_; }
    std::shared_ptr<NSTimeZone> timeZone() const { return timeZone_; }
    NSTimeInterval duration() const { return duration_; }

    std::string className() const override { return "NSTextCheckingResult"; }
    // "<NSTextCheckingResult: 0x...>{location, length}" followed by the kind's value, if any.
    std::shared_ptr<NSString> description() const override;

private:
    NSTextCheckingResult(NSTextCheckingType type, NSRange range);

    NSTextCheckingType type_ = NSTextCheckingTypeRegularExpression;
    std::vector<NSRange> ranges_;
    std::shared_ptr<NSURL> url_;
    std::shared_ptr<NSString> phoneNumber_;
    std::shared_ptr<NSDictionary> components_;
    std::shared_ptr<NSDate> date_;
    std::shared_ptr<NSTimeZone> timeZone_;
    NSTimeInterval duration_ = 0;
};

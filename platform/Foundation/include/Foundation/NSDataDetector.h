// Finds links, phone numbers, postal addresses and dates in text, each as an NSTextCheckingResult
// of its kind with the values read from it. What is recognised:
//
// - Links: URLs with a scheme ("https://...", "ftp://..."), hosts beginning with "www." (the
//   URL gets "http://" in front) and e-mail addresses (the URL gets "mailto:"). A URL runs to
//   the next white space or non-ASCII character; closing punctuation at its end (".", ",", "!",
//   a bracket it did not open, ...) is left out.
// - Phone numbers: "+" or "00" with a country code and groups of digits; a bracketed area code
//   and groups; or three to five groups of two to four digits with the same separator (space,
//   dot or dash) between them. 7 to 15 digits. The number is the text as written. Groups that
//   read as a date or as thousands ("10 000 000") are not numbers.
// - Postal addresses: a street with its number ("1 Infinite Loop", "Karl Johans gate 22"), then
//   optionally a city, state and ZIP code ("Cupertino, CA 95014"), a postal code and city
//   ("0159 Oslo"), or a city that ends the sentence. The components use the
//   NSTextChecking...Key keys.
// - Dates: see src/NSDataDetectorDates.cpp for the forms. The date is read in the default time
//   zone unless a zone is written after the time (then the result carries that zone); a range of
//   times gives the duration in seconds.
//
// Where found things overlap the one that begins first wins, then the longer one, then links
// before dates, addresses and phone numbers. A detector is immutable and may be used from
// several threads at once.
#pragma once

#include <memory>

#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSTextCheckingResult.h"

class NSDataDetector : public NSObject {
public:
    // The types are any combination of NSTextCheckingTypeLink, PhoneNumber, Address and Date.
    // nil and an NSCocoaErrorDomain error (code 2048) for no type or any other type.
    [[nodiscard]] static std::shared_ptr<NSDataDetector> dataDetectorWithTypes(NSTextCheckingTypes types,
                                                                               std::shared_ptr<NSError>* error);

    NSTextCheckingTypes checkingTypes() const { return types_; }

    // The results in the range, in the order of their ranges; things are found only inside the
    // range, as if the text ended at its edges. A range outside the string raises
    // NSRangeException. No matching option changes anything here.
    std::shared_ptr<NSArray> matchesInString(const NSString& string, NSMatchingOptions options, NSRange range) const;
    std::shared_ptr<NSArray> matchesInString(const NSString& string) const;
    std::shared_ptr<NSTextCheckingResult> firstMatchInString(const NSString& string, NSMatchingOptions options,
                                                             NSRange range) const;
    std::size_t numberOfMatchesInString(const NSString& string, NSMatchingOptions options, NSRange range) const;

    std::string className() const override { return "NSDataDetector"; }

    // Use dataDetectorWithTypes, which checks the types.
    explicit NSDataDetector(NSTextCheckingTypes types) : types_(types) {}

private:
    NSTextCheckingTypes types_;
};

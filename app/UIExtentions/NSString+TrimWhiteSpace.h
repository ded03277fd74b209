// Trimming one end of a text.
#pragma once

#include <memory>

class NSCharacterSet;
class NSString;

// From the first character not in the set to the end; "" when every character
// is in the set.
std::shared_ptr<NSString> stringByTrimmingLeadingCharactersInSet(const NSString& string, const NSCharacterSet& set);
// Up to and including the last character not in the set; "" when there is none.
std::shared_ptr<NSString> stringByTrimmingTrailingCharactersInSet(const NSString& string, const NSCharacterSet& set);
// The same with white space and newlines.
std::shared_ptr<NSString> stringByTrimmingLeadingWhitespaceAndNewlineCharacters(const NSString& string);
std::shared_ptr<NSString> stringByTrimmingTrailingWhitespaceAndNewlineCharacters(const NSString& string);
// Leading first, then trailing.
std::shared_ptr<NSString> stringByTrimmingLeadingAndTrailingWhitespaceAndNewlineCharacters(const NSString& string);

// The number of non-overlapping occurrences of a text in a string.
#pragma once

#include <cstddef>

class NSString;

std::size_t numberOfOccurencesOfString(const NSString& string, const NSString& text);

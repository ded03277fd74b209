// How predicates order values, shared by comparisons and the min and max
// aggregates. Not part of the public surface.
#pragma once

#include "Foundation/NSComparisonPredicate.h"
#include "Foundation/NSString.h"

namespace NSPredicateValues {

// The string compare options of predicate options.
inline NSStringCompareOptions stringOptions(NSComparisonPredicateOptions options) {
    NSStringCompareOptions result = 0;
    if (options & NSCaseInsensitivePredicateOption) result |= NSCaseInsensitiveSearch;
    if (options & NSDiacriticInsensitivePredicateOption) result |= NSDiacriticInsensitiveSearch;
    return result;
}

// -1, 0 or 1: numbers by value, strings by UTF-16 units under the options,
// dates by time. Other values, or values of two kinds, raise
// NSInvalidArgumentException naming the operation.
int order(const NSObject& a, const NSObject& b, NSComparisonPredicateOptions options, const char* operation);

}  // namespace NSPredicateValues

/*
 * Counts by splitting: "a,b,c" cut at "," gives three pieces, hence two occurrences.
 */
#include "DataObjects/NSString+SymbolOccurences.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"

std::size_t numberOfOccurencesOfString(const NSString& string, const NSString& text) {
    if (text.text().empty()) return 0;
    return string.componentsSeparatedByString(text.text())->count() - 1;
}

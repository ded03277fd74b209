/*
 * Forms indexed field keys by putting the number after a fixed prefix, without a range check:
 * index 3 gives "&cg3", "&cd3" or "&cm3".
 */
#include "AnalyticsKit/ATKFields.h"

std::shared_ptr<NSString> ATKFields::contentGroupForIndex(unsigned long index) {
    return NSString::stringWithFormat("&cg%lu", index);
}

std::shared_ptr<NSString> ATKFields::customDimensionForIndex(unsigned long index) {
    return NSString::stringWithFormat("&cd%lu", index);
}

std::shared_ptr<NSString> ATKFields::customMetricForIndex(unsigned long index) {
    return NSString::stringWithFormat("&cm%lu", index);
}

// Ordering the members of a set by their "order" value.
#pragma once

#include <memory>

class NSArray;
class NSSet;

// The members as a list sorted ascending by their value for the key "order"
// (numbers by value, texts by UTF-16 units); members whose value is nil or
// NSNull come first. Members that do not know the key raise
// NSUnknownKeyException, values that cannot be compared
// NSInvalidArgumentException.
std::shared_ptr<NSArray> sortedArrayByOrderProperty(const NSSet& set);

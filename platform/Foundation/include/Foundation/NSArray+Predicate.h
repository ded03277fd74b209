// Filtering arrays with a predicate: the elements for which the predicate
// evaluates true, in their order.
#pragma once

#include <memory>

#include "Foundation/NSArray.h"

class NSPredicate;

std::shared_ptr<NSArray> filteredArrayUsingPredicate(const NSArray& array, const NSPredicate& predicate);
// Keeps only the elements for which the predicate evaluates true.
void filterUsingPredicate(NSMutableArray& array, const NSPredicate& predicate);

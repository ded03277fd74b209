// Members of a to-many relation in their `order` (ascending), typed.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSSet.h"

// The set's objects of class T (others are left out), in the set's own enumeration order.
template <class T>
std::vector<std::shared_ptr<T>> objectsOfSet(const std::shared_ptr<NSSet>& set) {
    std::vector<std::shared_ptr<T>> result;
    if (!set) return result;
    auto objects = set->allObjects();
    result.reserve(objects->count());
    for (std::size_t i = 0; i < objects->count(); ++i) {
        if (auto object = as<T>(objects->objectAtIndex(i))) result.push_back(std::move(object));
    }
    return result;
}

// The array's objects of class T, in order.
template <class T>
std::vector<std::shared_ptr<T>> objectsOfArray(const std::shared_ptr<NSArray>& array) {
    std::vector<std::shared_ptr<T>> result;
    if (!array) return result;
    result.reserve(array->count());
    for (std::size_t i = 0; i < array->count(); ++i) {
        if (auto object = as<T>(array->objectAtIndex(i))) result.push_back(std::move(object));
    }
    return result;
}

// The members sorted by their `order` attribute, ascending (equal orders keep the set's order).
template <class T>
std::vector<std::shared_ptr<T>> sortedArrayByOrderProperty(const std::shared_ptr<NSSet>& set) {
    auto members = objectsOfSet<T>(set);
    std::stable_sort(members.begin(), members.end(), [](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
        return a->orderValue() < b->orderValue();
    });
    return members;
}

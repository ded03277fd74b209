// The texts of an array, for comparing arrays of strings in the Foundation tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"

// The descriptions of an array's elements (a string's is its text); empty for nil.
inline std::vector<std::string> texts(const NSArray& array) {
    std::vector<std::string> out;
    for (const id& o : array) out.push_back(o ? o->descriptionText() : std::string("<nil>"));
    return out;
}
inline std::vector<std::string> texts(const std::shared_ptr<NSArray>& array) {
    return array ? texts(*array) : std::vector<std::string>();
}

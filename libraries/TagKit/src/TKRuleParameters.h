// What the macros, tags and the rule runtime share in reading parameter maps.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "TagKit/TKFunctionCall.h"

namespace tk_rules {

// The value under a key, or nil.
inline TKPValueRef parameter(const TKParameters& parameters, const std::string& key) {
    const auto entry = parameters.find(key);
    return entry == parameters.end() ? nullptr : entry->second;
}

inline std::shared_ptr<NSString> text(std::string value) { return NSString::stringWithText(std::move(value)); }

}  // namespace tk_rules

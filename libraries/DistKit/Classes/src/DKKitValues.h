// Small readers the kit's components share: texts of the kit's strings table
// and of the main bundle's information, and text values of answers, archives
// and defaults, where a value of another type counts as missing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"

namespace DKKitValues {

// The kit's text for a key of its strings table.
inline std::shared_ptr<NSString> kitText(const char* key) {
    return NSString::stringWithText(DKKitLocalizedString(key));
}

// A value's text, or nullopt when it is not a string.
inline std::optional<std::string> textOf(const id& value) {
    if (const auto string = as<NSString>(value)) return string->text();
    return std::nullopt;
}

// A text of the main bundle's information, "" when it has none.
inline std::string infoString(const char* key) {
    return textOf(NSBundle::mainBundle()->objectForInfoDictionaryKey(key)).value_or("");
}

}  // namespace DKKitValues

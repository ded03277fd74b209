// The main bundle's text for a key of the default strings table, empty when
// the table has no such key.
#pragma once

#include <memory>
#include <string_view>

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"

inline std::shared_ptr<NSString> ORBLocalizedText(std::string_view key) {
    auto text = NSBundle::mainBundle()->localizedStringForKey(key, "", "");
    return text && text->text() != key ? text : NSStr("");
}

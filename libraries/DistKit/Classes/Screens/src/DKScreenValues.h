// Small values the kit's screens share: greys by their level (0 to 255) and
// texts of the kit's strings table.
#pragma once

#include <memory>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"

namespace DKScreenValues {

// The opaque grey of that level.
inline std::shared_ptr<UIColor> grey(CGFloat level) { return UIColor::colorWithWhite(level / 255, 1); }

// The kit's text for a key of its strings table.
inline std::shared_ptr<NSString> text(const char* key) { return NSString::stringWithText(DKKitLocalizedString(key)); }

}  // namespace DKScreenValues

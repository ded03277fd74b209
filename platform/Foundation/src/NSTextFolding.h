// The folded form in which Foundation compares text under string compare
// options. Not part of the public surface.
#pragma once

#include <string>
#include <string_view>

#include "Foundation/NSString.h"

namespace NSTextFolding {

// The text as comparisons see it under options: canonical decomposition unless
// NSLiteralSearch, case folding with NSCaseInsensitiveSearch, combining marks
// removed with NSDiacriticInsensitiveSearch. Other options are ignored.
std::u16string foldText(std::u16string_view text, NSStringCompareOptions options);

}  // namespace NSTextFolding

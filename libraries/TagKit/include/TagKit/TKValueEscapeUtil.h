// Escaping of values for URLs.
#pragma once

#include <memory>

#include "Foundation/NSString.h"

class TKValueEscapeUtil {
public:
    TKValueEscapeUtil() = delete;

    // The UTF-8 form with every byte written as "%XX" (upper-case hex) except
    // the ASCII letters, digits and "-", ".", "_", "~". A space becomes "%20".
    // nil for nil.
    static std::shared_ptr<NSString> urlEncode(const std::shared_ptr<NSString>& text);
};

// The errors of the desktop host.
#pragma once

#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant UIHostErrorDomain{"UIHostErrorDomain"};

enum UIHostErrorCode : long {
    UIHostErrorNoDisplay = 1,          // GTK could not open a display
    UIHostErrorInvalidScreenSize = 2,  // a window for a screen without width or height
};

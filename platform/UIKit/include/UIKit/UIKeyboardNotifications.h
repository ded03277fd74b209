// The keyboard's notifications and the keys of their user info. Each is
// posted with the window of the first responder (the one taking the role, or
// for a hide the one giving it up) as its object. The user info holds the
// frames (NSValue rectangles, screen coordinates) and centres (NSValue
// points) where the keyboard starts and ends, its bounds, the slide's
// duration (an NSNumber, seconds) and its animation curve (an NSNumber).
#pragma once

#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant UIKeyboardWillShowNotification{"UIKeyboardWillShowNotification"};
inline constexpr NSStringConstant UIKeyboardDidShowNotification{"UIKeyboardDidShowNotification"};
inline constexpr NSStringConstant UIKeyboardWillHideNotification{"UIKeyboardWillHideNotification"};
inline constexpr NSStringConstant UIKeyboardDidHideNotification{"UIKeyboardDidHideNotification"};

inline constexpr NSStringConstant UIKeyboardFrameBeginUserInfoKey{"UIKeyboardFrameBeginUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardFrameEndUserInfoKey{"UIKeyboardFrameEndUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardCenterBeginUserInfoKey{"UIKeyboardCenterBeginUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardCenterEndUserInfoKey{"UIKeyboardCenterEndUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardBoundsUserInfoKey{"UIKeyboardBoundsUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardAnimationDurationUserInfoKey{"UIKeyboardAnimationDurationUserInfoKey"};
inline constexpr NSStringConstant UIKeyboardAnimationCurveUserInfoKey{"UIKeyboardAnimationCurveUserInfoKey"};

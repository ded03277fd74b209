// The version of the Foundation the program runs on, as code that takes older
// looks on older systems compares it. The stand-in behaves as the emulated
// phone's system (7.1, UIKitDeviceFacts), whose Foundation is 1047.25.
//
// A plain variable, as on the phone: a test program may set it (to 993.0, the
// last system before 7, for the older looks) before anything reads it.
#pragma once

// Versions that mark a system release.
inline constexpr double NSFoundationVersionNumber_iOS_6_1 = 993.00;
inline constexpr double NSFoundationVersionNumber_iOS_7_1 = 1047.25;

extern double NSFoundationVersionNumber;

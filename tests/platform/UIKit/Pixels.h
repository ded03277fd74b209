// Reading pixel words in the UIKit tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace uikit_tests {

// Opaque colours as pixel words (alpha first), and the clear one.
constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff, kBlack = 0xff000000,
                   kYellow = 0xffffff00, kCyan = 0xff00ffff, kMagenta = 0xffff00ff, kGrey = 0xff808080, kClear = 0;

// The word as eight hexadecimal digits, alpha first.
inline std::string hex(uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", pixel);
    return text;
}

// The largest difference of one channel between two pixels.
inline int channelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return most;
}

}  // namespace uikit_tests

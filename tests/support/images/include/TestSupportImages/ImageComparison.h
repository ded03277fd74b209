// Images compared with golden PNG files, with a tolerance for antialiasing.
//
// Two images match when they have the same size and at most 0.1 % of their
// pixels differ by more than 16 in any channel: antialiasing may move by a step
// between library builds, a shape may not. When an image does not match its
// golden, the actual image and a difference image (differing pixels red, the
// others a faded grey of the actual image) are written into the test's working
// folder and named in the failure. With WAYMINDER_UPDATE_GOLDENS=1 in the
// environment the goldens are rewritten from the actual images instead.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "CoreGraphics/CGImage.h"

namespace wayminder::testing {

struct ImageDifference {
    bool sameSize = false;
    std::size_t differingPixels = 0;
    std::size_t totalPixels = 0;
    // Whether the images match under the rule above.
    bool matches() const { return sameSize && differingPixels * 1000 <= totalPixels; }
};

ImageDifference compareImages(const CGImage& a, const CGImage& b);

// The PNG file as an image; nil when it is missing or not a PNG.
[[nodiscard]] CGImageRef readPNGImage(const std::string& path);
[[nodiscard]] bool writePNGImage(const CGImage& image, const std::string& path);

// A screen image (scale 2) without the 20-point status bar at its top, whose
// clock shows the time of day: what a golden of a whole screen holds. nil for nil.
[[nodiscard]] CGImageRef screenBelowStatusBar(const CGImageRef& screen);

// The golden file of that name beside the test: <test data folder>/goldens/<name>.png,
// the data folder being $WAYMINDER_TEST_DATA.
std::string goldenPath(const std::string& name);

// Whether the image matches the golden file (or, when goldens are being
// updated, writes it there).
::testing::AssertionResult matchesGolden(const CGImageRef& actual, const std::string& goldenFile);

}  // namespace wayminder::testing

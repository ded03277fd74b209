/*
 * Checks image comparison at its tolerance limits, PNG writing and reading, and golden files. The
 * tests build small images in memory and look at counts, single pixels, files on disk and failure
 * messages. The golden test depends on its order: it first writes a golden in update mode, then
 * compares later images with that same file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"

using wayminder::testing::compareImages;
using wayminder::testing::matchesGolden;

namespace {

// A 40 x 25 (1,000 pixel) image of one colour, with some pixels changed.
CGImageRef image(uint32_t colour, const std::vector<std::pair<std::size_t, uint32_t>>& changes = {},
                 std::size_t width = 40, std::size_t height = 25) {
    // Pixels are stored row by row, so index 900 at width 40 is column 20 of row 22. The indexes
    // in changes are not checked and must stay below width * height.
    std::vector<uint32_t> pixels(width * height, colour);
    for (const auto& [index, value] : changes) {
        pixels[index] = value;
    }
    return CGImage::imageWithPixels(width, height, pixels.data(), width * 4, false);
}

// Runs the test's body with the working folder moved to a temporary one.
class InFolder {
public:
    InFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(folder_.path()); }
    // The destructor's body runs before folder_ is destroyed, so the process has left the
    // temporary folder by the time it is removed.
    ~InFolder() { std::filesystem::current_path(previous_); }
    const std::string& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    std::filesystem::path previous_;
};

}  // namespace

TEST(ImageComparison, AllowsOnePixelInAThousandAndStepsUpTo16) {
    const uint32_t grey = 0xFF808080;
    struct Case {
        const char* name;
        CGImageRef other;
        std::size_t differing;
        bool matches;
    };
    // 0x90 - 0x80 is 16 and still counts as equal, while 0x91 - 0x80 is 17 and counts as
    // differing. The 25 x 40 image also has 1,000 pixels, so only its shape can make it fail.
    const Case cases[] = {
        {"same", image(grey), 0, true},
        {"a step of 16 in every pixel", image(0xFF909090), 0, true},
        {"a step of 17 in one channel", image(0xFF808091), 1000, false},
        {"one pixel far off", image(grey, {{7, 0xFFFF0000}}), 1, true},
        {"two pixels far off", image(grey, {{7, 0xFFFF0000}, {900, 0x00000000}}), 2, false},
        {"another size", image(grey, {}, 25, 40), 1000, false},
    };
    auto reference = image(grey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto difference = compareImages(*reference, *c.other);
        EXPECT_EQ(difference.differingPixels, c.differing);
        EXPECT_EQ(difference.matches(), c.matches);
    }
}

TEST(ImageComparison, PNGFilesKeepThePixels) {
    TemporaryFolder folder;
    auto original = image(0x80400000, {{3, 0xFF00FF00}, {999, 0x00000000}});
    std::string path = folder.path() + "/image.png";
    ASSERT_TRUE(wayminder::testing::writePNGImage(*original, path));
    auto read = wayminder::testing::readPNGImage(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 40u);
    EXPECT_EQ(read->pixelAt(3, 0), 0xFF00FF00u);
    EXPECT_EQ(read->pixelAt(0, 0), 0x80400000u);
    // Index 999 is the last pixel: 24 * 40 + 39.
    EXPECT_EQ(read->pixelAt(39, 24), 0u);
    EXPECT_FALSE(wayminder::testing::readPNGImage(folder.path() + "/missing.png"));
}

TEST(ImageComparison, GoldensAreWrittenOnRequestAndFailuresLeaveTheirImages) {
    InFolder folder;
    // The goldens subfolder does not exist yet, so the update run has to create it.
    std::string golden = folder.path() + "/goldens/shape.png";
    {
        ScopedEnvironment update("WAYMINDER_UPDATE_GOLDENS", "1");
        EXPECT_TRUE(matchesGolden(image(0xFF0000FF), golden));
    }
    EXPECT_TRUE(std::filesystem::exists(golden));
    // Unset explicitly, because the block above restores whatever value the caller's environment
    // had, and update mode would overwrite the golden instead of comparing.
    ScopedEnvironment compare("WAYMINDER_UPDATE_GOLDENS", nullptr);
    EXPECT_TRUE(matchesGolden(image(0xFF0000FF, {{5, 0xFFFFFFFF}}), golden));
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/shape.actual.png"));

    auto failure = matchesGolden(image(0xFF0000FF, {{5, 0xFFFFFFFF}, {6, 0xFFFFFFFF}}), golden);
    EXPECT_FALSE(failure);
    EXPECT_THAT(failure.message(), ::testing::HasSubstr("2 of 1000 pixels differ"));
    EXPECT_THAT(failure.message(), ::testing::HasSubstr("shape.difference.png"));
    // The images of a failure land in the working folder, not beside the golden, which is why this
    // test needs InFolder.
    auto difference = wayminder::testing::readPNGImage(folder.path() + "/shape.difference.png");
    ASSERT_TRUE(difference);
    // Pixel 5 differs and is marked in this red; pixel 4 matches and must not be.
    EXPECT_EQ(difference->pixelAt(5, 0), 0xFFFF0000u);
    EXPECT_NE(difference->pixelAt(4, 0), 0xFFFF0000u);
    auto actual = wayminder::testing::readPNGImage(folder.path() + "/shape.actual.png");
    ASSERT_TRUE(actual);
    EXPECT_EQ(actual->pixelAt(6, 0), 0xFFFFFFFFu);

    auto missing = matchesGolden(image(0xFF0000FF), folder.path() + "/goldens/other.png");
    EXPECT_FALSE(missing);
    EXPECT_THAT(missing.message(), ::testing::HasSubstr("WAYMINDER_UPDATE_GOLDENS=1"));
}

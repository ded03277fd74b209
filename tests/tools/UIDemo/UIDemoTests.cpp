// The UI demo driven by the headless runner: a script takes a shot, taps the
// button by its title, waits for the plane to land and takes another; the
// shots are checked by size and pixel probes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIImage.h"

namespace ui_demo_tests {

// The demo's colours, as composed into a shot.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kHeader = 0xFF1F4E8C;  // the header bar and the button
constexpr uint32_t kPlane = 0xFFF28C28;

// The shot's pixel under a point of the screen (scale 2).
uint32_t pixelAtPoint(const UIImage& image, int x, int y) {
    return image.pixelAt(static_cast<std::size_t>(2 * x), static_cast<std::size_t>(2 * y));
}

TEST(UIDemo, HeadlessScriptTapsTheButtonAndWritesItsShots) {
    TemporaryFolder folder("wayminder-ui-demo");
    const std::string before = folder.path() + "/before.png", after = folder.path() + "/after.png";
    const std::string script = folder.path() + "/script.txt";
    std::ofstream(script) << "shot " << before << "\n"
                          << "tap-text \"Fly\"\n"
                          << "wait 1\n"
                          << "shot " << after << "\n";

    ChildProcess demo(UI_DEMO_PROGRAM,
                      {.arguments = {"--headless", "--script", script}, .environment = {{"DISPLAY", std::nullopt}}});
    const ChildResult result = demo.wait(std::chrono::seconds(60));
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    const auto first = UIImage::imageWithContentsOfFile(before);
    const auto second = UIImage::imageWithContentsOfFile(after);
    ASSERT_TRUE(first && second);
    for (const auto& shot : {first, second}) {
        EXPECT_EQ(shot->pixelWidth(), 640u);
        EXPECT_EQ(shot->pixelHeight(), 1136u);
        EXPECT_EQ(pixelAtPoint(*shot, 10, 10), kHeader);
        // The button, beside its title.
        EXPECT_EQ(pixelAtPoint(*shot, 116, 346), kHeader);
    }
    // The plane took off from the west end of its track and landed at the east end.
    EXPECT_EQ(pixelAtPoint(*first, 40, 226), kPlane);
    EXPECT_EQ(pixelAtPoint(*first, 280, 226), kWhite);
    EXPECT_EQ(pixelAtPoint(*second, 40, 226), kWhite);
    EXPECT_EQ(pixelAtPoint(*second, 280, 226), kPlane);
}

}  // namespace ui_demo_tests

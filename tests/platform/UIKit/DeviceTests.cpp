/*
 * Checks the identity the emulated device reports and the geometry of the two screens it can show.
 * The chosen screen is state shared by the whole process, so the tests change it through a scoped
 * object that puts the 4-inch default back when it goes. The last test relies on that: it expects
 * the default at its start, whatever ran before it in the same process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>

#include "Foundation/NSString.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenEmulation.h"

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it stands outside it.
void PrintTo(const CGRect& rect, std::ostream* out) {
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height << ")";
}

namespace {

// Chooses a screen for one test and puts the default back afterwards.
class ScopedScreen {
public:
    explicit ScopedScreen(UIEmulatedScreen screen) { UIScreenSetEmulatedScreen(screen); }
    // Restores the fixed default, not the screen in force before, so an object nested in another
    // would also end the outer one's choice.
    ~ScopedScreen() { UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch); }
};

// A null string becomes "(nil)", so a missing property fails its comparison with a readable value
// instead of being dereferenced.
std::string text(const std::shared_ptr<NSString>& string) { return string ? string->UTF8String() : "(nil)"; }

}  // namespace

TEST(UIKitDevice, AnswersAsTheEmulatedPhone) {
    auto device = UIDevice::currentDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device, UIDevice::currentDevice());
    char host[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed array holds keeps the last byte zero, so the name is
    // terminated even if it was cut short.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct {
        const char* property;
        std::string value;
        std::string expected;
    } cases[] = {
        {"model", text(device->model()), "iPhone"},
        {"systemName", text(device->systemName()), "iOS"},
        {"systemVersion", text(device->systemVersion()), "7.1"},
        {"name", text(device->name()), host},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.property;
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
    EXPECT_EQ(UIUserInterfaceIdiomPhone, 0);
}

TEST(UIKitDevice, ScreensInPointsAndPixels) {
    // The application frame leaves out the top 20 points: 568 - 20 = 548 and 480 - 20 = 460. At
    // scale 2, 320 by 568 points make 640 by 1136 pixels.
    struct {
        const char* name;
        UIEmulatedScreen screen;
        CGRect bounds;
        CGRect applicationFrame;
        CGFloat pixelWidth, pixelHeight;
    } cases[] = {
        {"4-inch", UIEmulatedScreen::Phone4Inch, CGRectMake(0, 0, 320, 568), CGRectMake(0, 20, 320, 548), 640, 1136},
        {"3.5-inch", UIEmulatedScreen::Phone35Inch, CGRectMake(0, 0, 320, 480), CGRectMake(0, 20, 320, 460), 640, 960},
    };
    // Fetched once, before any switch, so the checks in the loop show that this same object
    // follows the chosen screen.
    auto screen = UIScreen::mainScreen();
    ASSERT_TRUE(screen);
    for (const auto& c : cases) {
        ScopedScreen chosen(c.screen);
        EXPECT_EQ(UIScreen::mainScreen(), screen) << c.name << ": the one screen object answers for either";
        EXPECT_EQ(screen->bounds(), c.bounds) << c.name;
        EXPECT_EQ(screen->applicationFrame(), c.applicationFrame) << c.name;
        EXPECT_EQ(screen->scale(), 2.0) << c.name;
        EXPECT_EQ(screen->bounds().size.width * screen->scale(), c.pixelWidth) << c.name;
        EXPECT_EQ(screen->bounds().size.height * screen->scale(), c.pixelHeight) << c.name;
    }
}

TEST(UIKitDevice, TheFourInchScreenIsTheDefaultAndTheSwitchGoesBothWays) {
    EXPECT_EQ(UIScreenEmulatedScreen(), UIEmulatedScreen::Phone4Inch);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.height, 568);
    {
        // The inner block ends this object's life, so the checks after it see the default again.
        ScopedScreen small(UIEmulatedScreen::Phone35Inch);
        EXPECT_EQ(UIScreenEmulatedScreen(), UIEmulatedScreen::Phone35Inch);
        EXPECT_EQ(UIScreen::mainScreen()->bounds().size.height, 480);
    }
    EXPECT_EQ(UIScreenEmulatedScreen(), UIEmulatedScreen::Phone4Inch);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size.height, 568);
}

// The kit's images are in the app's bundle at 1x and 2x, the app's image lookup
// finds each (without its missing-image line) at the size in points the screens
// lay out for it.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace kit_images_tests {

struct KitImage {
    const char* name;
    double width, height;  // points
};

// The images the kit's screens name, and the sizes the screens rely on.
constexpr KitImage kKitImages[] = {
    {"bg_gradient.png", 320, 480},                  // dialogs' backdrop, stretched over the root view
    {"bg_message_content.png", 8, 8},               // the message box's pattern tile
    {"bg_recieve_content.png", 8, 8},               // the re-validation box's pattern tile
    {"loader_panel.png", 280, 132},                 // the loader's plate behind its labels
    {"loader_card.png", 100, 100},                  // the loader's card: its centre is (50, 50)
    {"switchThumb.png", 27, 27},                    // the switch is 27 points high
    {"switchBlueBg.png", 95, 27},                   // and 95 points wide
    {"switchOffPlain.png", 95, 27},                 //
    {"gfx_bullet.png", 12, 12},                     // the page control's dots are 12 by 12
    {"gfx_bullet_selected.png", 12, 12},            //
    {"button_close.png", 32, 30},                   // a bar button
    {"button_close_s.png", 32, 30},                 //
    {"bg_notificationdropdown_flip.png", 315, 48},  // the flip banner's frame
    {"logo_navbar_quillfare.png", 109, 26},         // the logo title's image view is 109 by 26
    {"navigationBar.png", 320, 44},                 // the container's bar, stretched over it
    {"submenuButton.png", 40, 30},                  // the menu button is as large as its image
    {"submenuButton_s.png", 40, 30},                //
    {"button_navbar.png", 50, 30},                  // so is the notification button
    {"button_navbar_s.png", 50, 30},                //
    {"icon_notifications.png", 18, 18},             // beside the unread count on that button
};

TEST(KitImages, TheLookupFindsEveryKitImageAtItsSizeWithoutAMissingLine) {
    ASSERT_EQ(UIScreen::mainScreen()->scale(), 2.0);
    ::testing::internal::CaptureStderr();
    for (const auto& image : kKitImages) {
        SCOPED_TRACE(image.name);
        const auto found = ORBImageNamed(image.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->scale(), 2.0);  // the @2x file, on the 2x screen
        EXPECT_EQ(found->size().width, image.width);
        EXPECT_EQ(found->size().height, image.height);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[UI] missing image"), std::string::npos) << log;
}

TEST(KitImages, TheOneTimesFilesAreStagedBesideTheTwoTimesFiles) {
    const auto bundle = NSBundle::mainBundle();
    for (const auto& image : kKitImages) {
        SCOPED_TRACE(image.name);
        const auto path = bundle->pathForResource(image.name, "");
        ASSERT_TRUE(path);
        const auto single = UIImage::imageWithData(NSData::dataWithContentsOfFile(path->UTF8String()), 1.0);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->size().width, image.width);
        EXPECT_EQ(single->size().height, image.height);
    }
}

// The capture above sees the line the lookup logs for a name that resolves to nothing.
TEST(KitImages, ANameWithoutAnImageLogsTheMissingLine) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ORBImageNamed("no_such_kit_image.png"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[UI] missing image no_such_kit_image.png"), std::string::npos) << log;
}

}  // namespace kit_images_tests

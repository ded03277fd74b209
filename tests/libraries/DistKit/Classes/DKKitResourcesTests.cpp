// The kit's resource bundle as the program's bundle holds it: every image the
// kit's screens load, drawn at build time, at its size in points with its 1x
// and 2x files; the button images' stretch caps; the texts of the screens'
// keys; and the test app icons that the update screen's tests choose from. The
// screen's scale is 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace DKKitResourcesTests {

constexpr char kBundle[] = "DistKitResources.bundle";

uint32_t alphaOf(uint32_t pixel) { return pixel >> 24; }
// The brightness of a pixel's colour (premultiplied channels summed).
uint32_t brightness(uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }

// Each image at its size in points: through dk_imageNamed the 2x file (twice the pixels), and the
// 1x file beside it at the size itself.
TEST(DKKitResourcesTest, EveryImageHasItsSizeAtBothScales) {
    ASSERT_EQ(UIScreen::mainScreen()->scale(), 2.0);
    struct Case {
        const char* name;
        CGFloat width, height;
    };
    const Case cases[] = {
        // Button rows 42 high, stretched sideways from caps of 10 points.
        {"buttonRoundedRegular.png", 21, 42},
        {"buttonRoundedRegularHighlighted.png", 21, 42},
        {"buttonRoundedDelete.png", 21, 42},
        {"buttonRoundedDeleteHighlighted.png", 21, 42},
        // The gloss over the phone's 57-point icon.
        {"IconGradient.png", 57, 57},
        // The previous-versions button's highlighted background, 44 high.
        {"buttonHighlight.png", 320, 44},
        // The share activity's picture.
        {"feedbackActiviy.png", 43, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = dk_imageNamed(c.name, kBundle);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2.0);
        EXPECT_EQ(image->size().width, c.width);
        EXPECT_EQ(image->size().height, c.height);
        EXPECT_EQ(image->pixelWidth(), static_cast<std::size_t>(2 * c.width));
        EXPECT_EQ(image->pixelHeight(), static_cast<std::size_t>(2 * c.height));

        const auto single =
            UIImage::imageWithContentsOfFile(NSBundle::mainBundle()->resourcePath() + "/" + kBundle + "/" + c.name);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->scale(), 1.0);
        EXPECT_EQ(single->pixelWidth(), static_cast<std::size_t>(c.width));
        EXPECT_EQ(single->pixelHeight(), static_cast<std::size_t>(c.height));
    }
}

// The rounded buttons stretch with a left cap of 10 points and no top cap: the column that is
// repeated (the 11th point) is opaque from the top edge to the bottom one, so the corners lie inside
// the caps and a stretched button keeps straight edges. The looks: the regular button light, the
// delete button red, each highlighted form darker than its normal one.
TEST(DKKitResourcesTest, RoundedButtonsStretchAndHaveTheirLooks) {
    const auto pixelAtCentre = [](const std::shared_ptr<UIImage>& image) {
        return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
    };
    const auto regular = dk_imageNamed("buttonRoundedRegular.png", kBundle);
    const auto regularHighlighted = dk_imageNamed("buttonRoundedRegularHighlighted.png", kBundle);
    const auto deleteButton = dk_imageNamed("buttonRoundedDelete.png", kBundle);
    const auto deleteHighlighted = dk_imageNamed("buttonRoundedDeleteHighlighted.png", kBundle);
    for (const auto& image : {regular, regularHighlighted, deleteButton, deleteHighlighted}) {
        ASSERT_TRUE(image);
        const auto stretched = image->stretchableImageWithLeftCapWidth(10, 0);
        ASSERT_TRUE(stretched);
        // The right cap is what is left beside the repeated point: as wide as the left one.
        EXPECT_EQ(image->size().width - 10 - 1, 10);
        for (const std::size_t column : {std::size_t{2 * 10}, std::size_t{2 * 10 + 1}}) {
            for (std::size_t y = 2; y + 2 < image->pixelHeight(); ++y) {
                ASSERT_EQ(alphaOf(image->pixelAt(column, y)), 0xFFu) << "column " << column << ", row " << y;
            }
        }
        // The corners are rounded: the very corner is see-through.
        EXPECT_LT(alphaOf(image->pixelAt(0, 0)), 0x80u);
    }
    const uint32_t light = pixelAtCentre(regular);
    EXPECT_GT((light >> 16) & 0xFF, 0xC0u);
    EXPECT_GT((light >> 8) & 0xFF, 0xC0u);
    EXPECT_GT(light & 0xFF, 0xC0u);
    EXPECT_LT(brightness(pixelAtCentre(regularHighlighted)), brightness(light));
    const uint32_t red = pixelAtCentre(deleteButton);
    EXPECT_GT((red >> 16) & 0xFF, 0xA0u);
    EXPECT_LT((red >> 8) & 0xFF, 0x40u);
    EXPECT_LT(red & 0xFF, 0x40u);
    EXPECT_LT(brightness(pixelAtCentre(deleteHighlighted)), brightness(red));
}

// Every key the screens and the managers' alerts look up has a text of its own (a missing key
// shows the key), with as many "%@" as the code passes arguments.
TEST(DKKitResourcesTest, EveryScreenKeyHasAText) {
    struct Key {
        const char* key;
        int arguments;
    };
    const Key keys[] = {
        // The new-message alert.
        {"KitFeedbackNewMessageTitle", 0},
        {"KitFeedbackNewMessageText", 0},
        {"KitFeedbackIgnore", 0},
        {"KitFeedbackShow", 0},
        // The feedback list.
        {"KitFeedbackListTitle", 0},
        {"KitFeedbackListLastUpdated", 1},
        {"KitFeedbackListNeverUpdated", 0},
        {"KitFeedbackListButonWriteFeedback", 0},
        {"KitFeedbackListButonWriteResponse", 0},
        {"KitFeedbackListButonUserDataWithName", 1},
        {"KitFeedbackListButonUserDataWithEmail", 1},
        {"KitFeedbackListButonUserDataSetName", 0},
        {"KitFeedbackListButonUserDataSetEmail", 0},
        {"KitFeedbackListButonDeleteAllMessages", 0},
        {"KitFeedbackListDeleteAllTitle", 0},
        {"KitFeedbackListDeleteAllCancel", 0},
        {"KitFeedbackListDeleteAllDelete", 0},
        {"KitFeedbackListLinkActionCancel", 0},
        {"KitFeedbackListLinkActionOpen", 0},
        {"KitFeedbackListLinkActionCopy", 0},
        {"Pending", 0},
        // The compose and user data screens, the share activity.
        {"KitFeedbackComposeTitle", 0},
        {"KitFeedbackComposeSend", 0},
        {"KitFeedbackUserDataTitle", 0},
        {"KitFeedbackUserDataDescription", 0},
        {"KitFeedbackUserDataName", 0},
        {"KitFeedbackUserDataEmail", 0},
        {"KitFeedbackUserDataNamePlaceHolder", 0},
        {"KitFeedbackUserDataEmailPlaceholder", 0},
        {"KitFeedbackActivityButtonTitle", 1},
        {"KitFeedbackActivityAppPlaceholder", 0},
        // The update screen.
        {"UpdateScreenTitle", 0},
        {"UpdateButtonOffline", 0},
        {"UpdateButtonCheck", 0},
        {"UpdateButtonSearching", 0},
        {"UpdateButtonUpdate", 0},
        {"UpdateButtonInstalling", 0},
        {"UpdateShowPreviousVersions", 0},
        {"UpdateInstalled", 0},
        {"UpdateNoReleaseNotesAvailable", 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const std::string text = DKKitLocalizedString(std::string(k.key));
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, k.key);
        int conversions = 0;
        for (auto at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
            EXPECT_EQ(text.compare(at, 2, "%@"), 0) << text;
            ++conversions;
        }
        EXPECT_EQ(conversions, k.arguments) << text;
    }
}

// The test app icons: the bundle lists every one under CFBundleIconFiles, and each, found by name,
// is as tall as its name says, at the screen's scale.
TEST(DKKitResourcesTest, TestAppIconsOfEveryHeight) {
    const auto list = as<NSArray>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleIconFiles"));
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    for (const id& entry : *list) names.push_back(as<NSString>(entry)->text());
    ASSERT_EQ(names, (std::vector<std::string>{"AppIcon57.png", "AppIcon72.png", "AppIcon76.png", "AppIcon114.png",
                                               "AppIcon120.png", "AppIcon144.png", "AppIcon152.png"}));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const CGFloat height = std::stod(name.substr(7));
        const auto icon = UIImage::imageNamed(name);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size().height, height);
        EXPECT_EQ(icon->size().width, height);
        EXPECT_EQ(icon->pixelHeight(), static_cast<std::size_t>(2 * height));
    }
}

}  // namespace DKKitResourcesTests

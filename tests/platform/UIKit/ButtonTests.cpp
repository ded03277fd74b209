// Buttons: the values each state shows, the images adjusted for a state,
// where the image and title go, sizes, taps through the window, and the looks
// of the two types in their states (a golden image). Also the main-thread rule
// of the basic views.
#include <gtest/gtest.h>

#include <functional>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "TestSupportImages/ImageComparison.h"
#include "TouchSender.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/Pixels.h"

namespace button_tests {

using namespace basic_view_pixels;
using uikit_tests::channelDistance;
using uikit_tests::hex;
using uikit_tests::kBlue;
using uikit_tests::kGreen;
using uikit_tests::kRed;
using uikit_tests::kWhite;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// Drives buttons through their setters and reads the outcome twice: from the button's own getters
// and from the label and image views that show it. Many tests walk a table of cases, often on one
// shared button, so a row has to set whatever an earlier row may have left behind. Colours and
// pixels are compared as 32-bit values with alpha in the top byte, and frames are read after a
// forced layout. The taps go through a window on a manual clock, and a last group checks which
// thread may use the basic views and that they can be made from their class names.
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// A target that notes the actions it gets.
class ActionLog : public NSObject {
public:
    // Entries stay in the order the actions ran, so comparing the whole vector also catches an
    // action that was sent twice or not at all.
    std::vector<std::string> entries;
};

// One button of each type is read back untouched, so these values are what a caller gets without
// setting anything. A change to a default shows up here before it shows up in the golden image.
TEST(UIButton, TypesAndDefaults) {
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    auto system = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    EXPECT_EQ(custom->buttonType(), UIButtonTypeCustom);
    // The rounded-rect type must read back as the system type: both constants ask for the same
    // kind of button.
    EXPECT_EQ(system->buttonType(), UIButtonTypeSystem);
    // A button made through the general view factory is given no type and must come out custom.
    EXPECT_EQ(UIView::make<UIButton>(CGRectMake(0, 0, 10, 10))->buttonType(), UIButtonTypeCustom);
    EXPECT_TRUE(CGRectEqualToRect(custom->frame(), CGRectZero));
    EXPECT_TRUE(custom->isUserInteractionEnabled());
    EXPECT_TRUE(custom->adjustsImageWhenHighlighted());
    EXPECT_TRUE(custom->adjustsImageWhenDisabled());
    EXPECT_FALSE(custom->reversesTitleShadowWhenHighlighted());
    EXPECT_FALSE(custom->currentTitle());
    EXPECT_FALSE(custom->currentImage());

    // Asking for the label is what hands it out, and a second call must give the same object.
    // Callers set the font and shadow on it directly, and those settings would be lost if a new
    // label came back.
    auto label = custom->titleLabel();
    EXPECT_EQ(label, custom->titleLabel()) << "made once";
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(15));
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingMiddle);
    EXPECT_TRUE(CGSizeEqualToSize(label->shadowOffset(), CGSizeZero));
    // Neither subview takes touches, so a finger on the title or the image hits the button itself.
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_FALSE(custom->imageView()->isUserInteractionEnabled());

    // Title colours when none are set: white on a custom button; the tint,
    // faded while highlighted and grey while disabled, on a system button.
    struct Case {
        std::shared_ptr<UIButton> button;
        UIControlState state;
        // Alpha, red, green, blue from the top byte down. The channels are not scaled by alpha: in
        // 0x33007aff the blue is still ff although alpha is 33.
        uint32_t colour;
    };
    // The highlighted system colour is the tint at alpha 0x33, which is 51 of 255 or one fifth.
    // Selecting a system button leaves the tint as it is, while disabling swaps it for an opaque
    // grey.
    const Case cases[] = {
        {custom, UIControlStateNormal, kWhite},       {custom, UIControlStateHighlighted, kWhite},
        {custom, UIControlStateDisabled, kWhite},     {system, UIControlStateNormal, 0xff007aff},
        {system, UIControlStateSelected, 0xff007aff}, {system, UIControlStateHighlighted, 0x33007aff},
        {system, UIControlStateDisabled, 0xff999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.button->buttonType() << " state " << c.state);
        EXPECT_EQ(hex(pixelOf(c.button->titleColorForState(c.state))), hex(c.colour));
    }
    // The tint changes after the button was made, so the title colour has to follow the current
    // tint and not one kept from creation. A null tint brings the default blue back.
    system->setTintColor(UIColor::redColor());
    EXPECT_EQ(hex(pixelOf(system->titleColorForState(UIControlStateNormal))), hex(kRed));
    system->setTintColor(nullptr);
    EXPECT_EQ(hex(pixelOf(system->titleColorForState(UIControlStateNormal))), "ff007aff");
}

// Sets values for some states and leaves gaps on purpose. The title has one for each single state,
// the colour lacks highlighted and disabled, and the shadow has nothing even for normal, so a
// fallback there ends in null.
TEST(UIButton, EachStateShowsItsOwnValuesOrTheNormalOnes) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    auto normalImage = solidImage(4, 4, 1, kRed), selectedImage = solidImage(4, 4, 1, kGreen);
    auto bothImage = solidImage(4, 4, 1, kBlue);
    button->setTitle("Check in", UIControlStateNormal);
    button->setTitle("Checking", UIControlStateHighlighted);
    button->setTitle("Checked in", UIControlStateSelected);
    button->setTitle("Closed", UIControlStateDisabled);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::redColor(), UIControlStateSelected);
    button->setTitleShadowColor(UIColor::whiteColor(), UIControlStateHighlighted);
    button->setImage(normalImage, UIControlStateNormal);
    button->setImage(selectedImage, UIControlStateSelected);
    button->setImage(bothImage, UIControlStateSelected | UIControlStateHighlighted);
    // With the adjusting on, a highlighted button shows a darkened image in place of the normal
    // one, and the comparison with normalImage below would fail.
    button->setAdjustsImageWhenHighlighted(false);

    struct Case {
        bool highlighted, selected, enabled;
        const char* title;
        std::shared_ptr<UIColor> colour;
        std::shared_ptr<UIColor> shadow;
        // Compared by pointer further down, so the image view has to hold the very object that was
        // set.
        std::shared_ptr<UIImage> image;
    };
    const Case cases[] = {
        {false, false, true, "Check in", UIColor::blackColor(), nullptr, normalImage},
        {true, false, true, "Checking", UIColor::blackColor(), UIColor::whiteColor(), normalImage},
        {false, true, true, "Checked in", UIColor::redColor(), nullptr, selectedImage},
        // A combined state has values of its own or shows the normal state's,
        // not those of the states it combines.
        {true, true, true, "Check in", UIColor::blackColor(), nullptr, bothImage},
        {false, false, false, "Closed", UIColor::blackColor(), nullptr, normalImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "highlighted " << c.highlighted << " selected " << c.selected << " enabled "
                                        << c.enabled);
        // All three flags are set in each row, so no state carries over from the row before.
        button->setHighlighted(c.highlighted);
        button->setSelected(c.selected);
        button->setEnabled(c.enabled);
        EXPECT_EQ(textOf(button->currentTitle()), c.title);
        EXPECT_TRUE(isEqualObjects(button->currentTitleColor(), c.colour));
        // Colours are compared by value because the table makes its own objects. Where no shadow
        // is set, null on both sides has to count as equal.
        EXPECT_TRUE(isEqualObjects(button->currentTitleShadowColor(), c.shadow));
        // The subviews show them at once.
        EXPECT_EQ(textOf(button->titleLabel()->text()), c.title);
        EXPECT_TRUE(isEqualObjects(button->titleLabel()->textColor(), c.colour));
        EXPECT_TRUE(isEqualObjects(button->titleLabel()->shadowColor(), c.shadow));
        // The disabled row is left out because adjusting for disabled is still on: the image view
        // then shows a faded image and not the object in the table.
        if (c.enabled) {
            EXPECT_EQ(button->imageView()->image(), c.image);
        }
    }

    // Removing a state's value brings the normal one back.
    button->setEnabled(true);
    button->setSelected(false);
    // The title is removed while its state is the one showing, so the fallback must reach the
    // button at once, without a further change of state.
    button->setHighlighted(true);
    button->setTitle(nullptr, UIControlStateHighlighted);
    EXPECT_EQ(textOf(button->currentTitle()), "Check in");
    // Asking for a state by name falls back to the normal title in the same way as the current
    // title does.
    EXPECT_EQ(textOf(button->titleForState(UIControlStateHighlighted)), "Check in");
}

// The same rows check the image and the background image, which must be adjusted alike. Each row
// sets two switches and two state flags, then samples one pixel of either picture.
TEST(UIButton, TheNormalImageIsDarkenedWhileHighlightedAndFadedWhileDisabled) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    auto red = solidImage(4, 4, 2, kRed);
    button->setImage(red, UIControlStateNormal);
    button->setBackgroundImage(solidImage(4, 4, 1, kGreen), UIControlStateNormal);
    // The background view is the rearmost subview, so the image and title are drawn over it. It is
    // looked up again on each call, so the test does not depend on the same view staying there.
    auto background = [&] { return button->subviews().front(); };
    ASSERT_TRUE(as<UIImageView>(background()));
    // A missing image gives 0, a transparent pixel, which is far from the expected colours and so
    // fails the row without a crash.
    auto shownPixel = [](const std::shared_ptr<UIImage>& image) { return image ? image->pixelAt(1, 1) : 0u; };

    struct Case {
        const char* name;
        bool highlighted, enabled, adjustsHighlighted, adjustsDisabled;
        uint32_t image, backgroundImage;
    };
    // Darkening leaves two thirds of a channel: 255 * 2 / 3 = 170 = 0xaa, with alpha still full.
    // Fading halves the whole premultiplied pixel, so alpha and red both go from 0xff to 0x80.
    const uint32_t darkRed = 0xffaa0000, darkGreen = 0xff00aa00, fadedRed = 0x80800000, fadedGreen = 0x80008000;
    const Case cases[] = {
        {"normal", false, true, true, true, kRed, kGreen},
        {"highlighted", true, true, true, true, darkRed, darkGreen},
        {"highlighted, not adjusted", true, true, false, true, kRed, kGreen},
        {"disabled", false, false, true, true, fadedRed, fadedGreen},
        {"disabled, not adjusted", false, false, true, false, kRed, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row three turns the darkening off while the button is still highlighted from row two.
        // The plain image has to come back although the state itself does not change. The last row
        // does the same for the disabled look.
        button->setAdjustsImageWhenHighlighted(c.adjustsHighlighted);
        button->setAdjustsImageWhenDisabled(c.adjustsDisabled);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        auto image = button->imageView()->image();
        ASSERT_TRUE(image);
        // One step of difference in a channel is allowed for rounding when the adjusted image is
        // drawn.
        EXPECT_LE(channelDistance(shownPixel(image), c.image), 1) << hex(shownPixel(image));
        // The adjusted image must keep the point size and scale of the original. Otherwise the
        // content would move or blur when the state changes.
        EXPECT_TRUE(CGSizeEqualToSize(image->size(), red->size()));
        EXPECT_EQ(image->scale(), 2);
        auto backgroundImage = as<UIImageView>(background())->image();
        EXPECT_LE(channelDistance(shownPixel(backgroundImage), c.backgroundImage), 1)
            << hex(shownPixel(backgroundImage));
        // The current image is the one set; the adjusting is only shown.
        EXPECT_EQ(button->currentImage(), red);
    }

    // A highlighted image of its own is shown as it is.
    auto blue = solidImage(4, 4, 2, kBlue);
    button->setEnabled(true);
    button->setAdjustsImageWhenHighlighted(true);
    button->setImage(blue, UIControlStateHighlighted);
    button->setHighlighted(true);
    // The darkening is switched on here, yet the same object is shown. It applies where the normal
    // image stands in for a state, not to an image set for that state.
    EXPECT_EQ(button->imageView()->image(), blue);
}

// Image and title are placed as a pair, the title directly to the right of the image with no gap.
// Expected positions are worked out from the measured title, so they hold for whatever metrics the
// font has.
TEST(UIButton, PlacesTheImageAndTitleByAlignmentAndInsets) {
    auto button = UIView::make<UIButton>(CGRectMake(0, 0, 200, 50));
    button->setImage(solidImage(40, 40, 2, kRed), UIControlStateNormal);  // 20 x 20 points
    button->setTitle("Gate", UIControlStateNormal);
    // Measuring with a zero size gives the natural size of the text here, not an empty one.
    const CGSize title = button->titleLabel()->sizeThatFits(CGSizeZero);
    // Guards the table: with a title of no width the expected places would nearly coincide and
    // prove little.
    ASSERT_GT(title.width, 20);
    // At two pixels to a point, half a point is one pixel. For example 67.3 becomes round(134.6) /
    // 2 = 67.5.
    auto half = [](CGFloat v) { return std::round(v * 2) / 2; };  // the pixel grid
    const CGFloat pair = 20 + title.width;

    struct Case {
        const char* name;
        UIControlContentHorizontalAlignment horizontal;
        UIControlContentVerticalAlignment vertical;
        // Insets are written top, left, bottom, right, so {10, 12, 0, 0} moves content 12 to the
        // right and 10 down.
        UIEdgeInsets content, image, titleInsets;
        CGPoint imageOrigin, titleOrigin;
    };
    // With a title 30 wide the pair is 50: centred in 200, the image starts at 100 - 25 = 75 and
    // the title at 95. Vertically each part is placed by itself, so the 20-point image sits at (50
    // - 20) / 2 = 15. In the last row a left inset of 10 moves the middle of the title's area from
    // 100 to 105, and the title goes 5 to the right while the image stays.
    const Case cases[] = {
        {"centred",
         UIControlContentHorizontalAlignmentCenter,
         UIControlContentVerticalAlignmentCenter,
         {},
         {},
         {},
         {half(100 - pair / 2), 15},
         {half(100 - pair / 2 + 20), half(25 - title.height / 2)}},
        {"left, top",
         UIControlContentHorizontalAlignmentLeft,
         UIControlContentVerticalAlignmentTop,
         {},
         {},
         {},
         {0, 0},
         {20, 0}},
        {"right, bottom",
         UIControlContentHorizontalAlignmentRight,
         UIControlContentVerticalAlignmentBottom,
         {},
         {},
         {},
         {half(200 - pair), 30},
         {half(200 - title.width), half(50 - title.height)}},
        // Content insets move both; the others move only their own part.
        {"content insets",
         UIControlContentHorizontalAlignmentLeft,
         UIControlContentVerticalAlignmentTop,
         {10, 12, 0, 0},
         {},
         {},
         {12, 10},
         {32, 10}},
        {"title insets",
         UIControlContentHorizontalAlignmentLeft,
         UIControlContentVerticalAlignmentTop,
         {},
         {},
         {4, 6, 0, 0},
         {0, 0},
         {26, 4}},
        {"image insets",
         UIControlContentHorizontalAlignmentLeft,
         UIControlContentVerticalAlignmentTop,
         {},
         {5, 3, 0, 0},
         {},
         {3, 5},
         {20, 0}},
        // Centred in an area inset on one side: half the inset.
        {"centred, title inset",
         UIControlContentHorizontalAlignmentCenter,
         UIControlContentVerticalAlignmentCenter,
         {},
         {},
         {0, 10, 0, 0},
         {half(100 - pair / 2), 15},
         {half(105 - pair / 2 + 20), half(25 - title.height / 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One button serves all rows, so both alignments and all three insets are set each time,
        // including the zero ones that clear the row before.
        button->setContentHorizontalAlignment(c.horizontal);
        button->setContentVerticalAlignment(c.vertical);
        button->setContentEdgeInsets(c.content);
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.titleInsets);
        // The setters change what the layout is worked out from; the frames are read after the
        // pending layout has run.
        button->layoutIfNeeded();
        const CGRect image = button->imageView()->frame(), label = button->titleLabel()->frame();
        EXPECT_TRUE(CGRectEqualToRect(image, CGRectMake(c.imageOrigin.x, c.imageOrigin.y, 20, 20)))
            << NSStringFromCGRect(image)->text();
        EXPECT_TRUE(CGRectEqualToRect(label, CGRectMake(c.titleOrigin.x, c.titleOrigin.y, title.width, title.height)))
            << NSStringFromCGRect(label)->text();
    }

    // A title too long for what the image leaves is narrowed (and truncated by its label).
    button->setContentEdgeInsets({});
    button->setTitleEdgeInsets({});
    button->setImageEdgeInsets({});
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setTitle("Reservation details and check-in information", UIControlStateNormal);
    button->layoutIfNeeded();
    // The button is 200 wide and the image takes 20, which leaves 180 for the title. The left
    // alignment set above fixes its start at 20.
    EXPECT_EQ(button->titleLabel()->frame().size.width, 180);
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 20);
}

// Builds one button up step by step, so each expected size differs from the last by the part just
// added.
TEST(UIButton, SizeThatFits) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // An empty button asks for nothing, even when it is offered 100 x 100.
    EXPECT_TRUE(CGSizeEqualToSize(button->sizeThatFits({100, 100}), CGSizeZero));
    button->setTitle("Info", UIControlStateNormal);
    const CGSize title = button->titleLabel()->sizeThatFits(CGSizeZero);
    // The offered 1 x 1 does not limit the answer: the button reports the size its content wants.
    EXPECT_TRUE(CGSizeEqualToSize(button->sizeThatFits({1, 1}), title));
    button->setImage(solidImage(20, 60, 2, kRed), UIControlStateNormal);  // 10 x 30 points
    button->setContentEdgeInsets({1, 2, 3, 4});
    // Widths add up: title, image 10, and insets 2 + 4 = 6. Heights do not: the taller of image
    // and title counts, here 30, plus insets 1 + 3 = 4.
    EXPECT_TRUE(CGSizeEqualToSize(button->sizeThatFits({1, 1}), CGSizeMake(title.width + 10 + 6, 30 + 4)));
    // Title and image insets do not count; a large background does.
    button->setTitleEdgeInsets({20, 20, 20, 20});
    button->setBackgroundImage(solidImage(300, 8, 1, kBlue), UIControlStateNormal);
    // The background counts per dimension. Its width of 300 exceeds the content's, but its height
    // of 8 is below 34, so the height still comes from the content.
    EXPECT_TRUE(CGSizeEqualToSize(button->sizeThatFits({1, 1}), CGSizeMake(300, 30 + 4)));
    // It follows the state's values.
    button->setTitle("More information", UIControlStateSelected);
    button->setSelected(true);
    // The label already holds the selected title at this point, so measuring it gives the width
    // the button must report.
    const CGSize longer = button->titleLabel()->sizeThatFits(CGSizeZero);
    EXPECT_GT(longer.width, title.width);
    // The background has to go first, since its 300 points would hide the change in the title's
    // width.
    button->setBackgroundImage(nullptr, UIControlStateNormal);
    EXPECT_EQ(button->sizeThatFits({1, 1}).width, longer.width + 10 + 6);
}

// The shadow offset belongs to the label, and the button flips its sign while highlighted. It
// therefore has to undo the flip exactly once when the highlight ends.
TEST(UIButton, ReversesTheTitleShadowWhileHighlighted) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Close", UIControlStateNormal);
    button->titleLabel()->setShadowOffset({1, 2});
    button->setHighlighted(true);
    EXPECT_TRUE(CGSizeEqualToSize(button->titleLabel()->shadowOffset(), CGSizeMake(1, 2))) << "off by default";
    button->setHighlighted(false);
    button->setReversesTitleShadowWhenHighlighted(true);
    button->setHighlighted(true);
    EXPECT_TRUE(CGSizeEqualToSize(button->titleLabel()->shadowOffset(), CGSizeMake(-1, -2)));
    // Setting the same state again must not flip the offset a second time, which would give (1, 2)
    // while still highlighted.
    button->setHighlighted(true);
    EXPECT_TRUE(CGSizeEqualToSize(button->titleLabel()->shadowOffset(), CGSizeMake(-1, -2))) << "reversed once";
    button->setHighlighted(false);
    EXPECT_TRUE(CGSizeEqualToSize(button->titleLabel()->shadowOffset(), CGSizeMake(1, 2)));
}

// The glow lies over the middle of the button only while it is highlighted
// and asked for: white, strongest in the middle, gone at its rim.
TEST(UIButton, ShowsTheTouchAsAGlowWhileHighlighted) {
    auto button = UIView::make<UIButton>(CGRectMake(0, 0, 120, 30));
    button->setTitle("Go", UIControlStateNormal);
    // Counted after the title is set, so that the title's label is already among the subviews and
    // the glow is the one thing that can change the number.
    const std::size_t plainSubviews = button->subviews().size();
    button->setHighlighted(true);
    EXPECT_EQ(button->subviews().size(), plainSubviews) << "off by default";
    button->setHighlighted(false);

    button->setShowsTouchWhenHighlighted(true);
    EXPECT_EQ(button->subviews().size(), plainSubviews);
    button->setHighlighted(true);
    ASSERT_EQ(button->subviews().size(), plainSubviews + 1);
    // The glow is the last subview, which puts it in front of the title and image.
    auto glow = std::dynamic_pointer_cast<UIImageView>(button->subviews().back());
    ASSERT_TRUE(glow && glow->image());
    button->layoutIfNeeded();
    // A 40 x 40 glow centred in 120 x 30: x is (120 - 40) / 2 = 40 and y is (30 - 40) / 2 = -5, so
    // it reaches 5 points past the button above and below.
    EXPECT_TRUE(CGRectEqualToRect(glow->frame(), CGRectMake(40, -5, 40, 40)));
    const auto& image = *glow->image();
    EXPECT_EQ(image.scale(), 2);
    const std::size_t middle = image.pixelWidth() / 2;
    const uint32_t centre = image.pixelAt(middle, middle);
    // Alpha is the top byte. The margin of 8 allows for the sampled pixel lying slightly off the
    // exact centre and for rounding.
    EXPECT_NEAR(centre >> 24, 255 * kUIButtonTouchGlowAlpha, 8);
    EXPECT_EQ(centre >> 16 & 0xff, centre >> 24) << "white, premultiplied";
    // The corner and the middle of the top edge are both fully transparent, so the glow fades out
    // before the image ends and shows no square outline.
    EXPECT_EQ(image.pixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(image.pixelAt(middle, 0) >> 24, 0u);

    button->setHighlighted(false);
    EXPECT_EQ(button->subviews().size(), plainSubviews);
    button->setHighlighted(true);
    // Turning the option off during a highlight must remove the glow at once, without waiting for
    // the highlight to end.
    button->setShowsTouchWhenHighlighted(false);
    EXPECT_EQ(button->subviews().size(), plainSubviews);
}

// A change of state lays the button out again only when what it places
// changes (the title's text, the image's size, the glow), and the
// subviews then sit where a button made in that state puts them.
TEST(UIButton, AStateChangeLaysOutOnlyWhenWhatIsPlacedChanges) {
    struct Case {
        const char* name;
        // Applied to each button a row makes, so that they all start from the same values.
        std::function<void(UIButton&)> setUp;
        bool laysOut;
    };
    // The same-title row passes a separate string object with equal text, so titles have to be
    // compared by content. The background row changes from 6 to 8 points and still needs no
    // layout, because that size places neither image nor title.
    const Case cases[] = {
        {"no value of its own", [](UIButton&) {}, false},
        {"another colour", [](UIButton& b) { b.setTitleColor(UIColor::redColor(), UIControlStateHighlighted); }, false},
        {"the same title",
         [](UIButton& b) { b.setTitle(NSString::stringWithText("Board"), UIControlStateHighlighted); }, false},
        {"the normal image darkened", [](UIButton&) {}, false},
        {"an image of the same size",
         [](UIButton& b) { b.setImage(solidImage(10, 10, 1, kBlue), UIControlStateHighlighted); }, false},
        {"a background of its own",
         [](UIButton& b) {
             b.setBackgroundImage(solidImage(6, 6, 1, kGreen), UIControlStateNormal);
             b.setBackgroundImage(solidImage(8, 8, 1, kBlue), UIControlStateHighlighted);
         },
         false},
        {"another title", [](UIButton& b) { b.setTitle("Boarding now", UIControlStateHighlighted); }, true},
        {"a larger image", [](UIButton& b) { b.setImage(solidImage(16, 16, 1, kBlue), UIControlStateHighlighted); },
         true},
        {"the glow", [](UIButton& b) { b.setShowsTouchWhenHighlighted(true); }, true},
    };
    // Gives the common title and 10 x 10 image first and the row's own values after them, all in
    // the normal state and without a layout.
    auto make = [](const Case& c) {
        auto button = UIView::make<UIButton>(CGRectMake(0, 0, 160, 40));
        button->setTitle("Board", UIControlStateNormal);
        button->setImage(solidImage(10, 10, 1, kRed), UIControlStateNormal);
        c.setUp(*button);
        return button;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = make(c);
        // A new button is waiting for its first layout. That has to be done first, or the check
        // after the highlight would find a request left over from creation.
        button->layoutIfNeeded();
        ASSERT_FALSE(button->layer()->needsLayout());
        button->setHighlighted(true);
        // Read before the next layoutIfNeeded, which clears the flag.
        EXPECT_EQ(button->layer()->needsLayout(), c.laysOut);
        button->layoutIfNeeded();
        // Highlighted before its first layout, this button has no earlier placement to keep. If
        // the changed button skipped a layout it needed, its frames would differ from these.
        auto fresh = make(c);
        fresh->setHighlighted(true);
        fresh->layoutIfNeeded();
        EXPECT_TRUE(CGRectEqualToRect(button->titleLabel()->frame(), fresh->titleLabel()->frame()));
        EXPECT_TRUE(CGRectEqualToRect(button->imageView()->frame(), fresh->imageView()->frame()));
        // And back: the normal state is placed as it was.
        button->setHighlighted(false);
        // Going back needs a layout in the same cases, since what was replaced on the way in is
        // replaced again on the way out.
        EXPECT_EQ(button->layer()->needsLayout(), c.laysOut);
        button->layoutIfNeeded();
        auto normal = make(c);
        normal->layoutIfNeeded();
        EXPECT_TRUE(CGRectEqualToRect(button->titleLabel()->frame(), normal->titleLabel()->frame()));
        EXPECT_TRUE(CGRectEqualToRect(button->imageView()->frame(), normal->imageView()->frame()));
    }
}

// A tap on a button in a window, as a finger: highlighted while down, the
// action on release inside; and a custom button holding an inner view of
// labels that ignore touches, which the button gets instead.
TEST(UIButton, TapsThroughTheWindow) {
    NSManualClock clock;
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    // A hidden window takes no part in hit testing, so it has to be shown before touches are sent.
    window->setHidden(false);
    TouchSender fingers(clock, window);

    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 100, 120, 44));
    button->setTitle("Close", UIControlStateNormal);
    button->setTitle("Closing", UIControlStateHighlighted);
    window->addSubview(button);
    auto log = std::make_shared<ActionLog>();
    // The string names the action and the function is what runs. It captures nothing and reaches
    // the log through the target it is handed.
    button->addTarget(
        log, "closeTouched:", UIControlEventTouchUpInside, [](const id& target, const id& sender, const id&) {
            as<ActionLog>(target)->entries.push_back("up inside " + textOf(as<UIButton>(sender)->currentTitle()));
        });
    // Inside the button, which covers x 20 to 140 and y 100 to 144. The highlight is expected on
    // the touch itself, with no time passing.
    fingers.down(CGPointMake(60, 120));
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(textOf(button->titleLabel()->text()), "Closing");
    fingers.up();
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(textOf(button->titleLabel()->text()), "Close");
    // The action reads the current title as it runs. Noting Close and not Closing shows that the
    // highlight has ended before the action is sent.
    EXPECT_EQ(log->entries, std::vector<std::string>{"up inside Close"});

    // The cancelled-flight title: two labels in an inner view, all ignoring touches.
    auto outer = UIView::make<UIView>(CGRectMake(0, 200, 185, 40));
    auto custom = UIView::make<UIButton>(outer->bounds());
    auto inner = UIView::make<UIView>(CGRectMake(0, 0, 155, 40));
    // Turning touches off on the inner view takes its labels out of hit testing along with it.
    inner->setUserInteractionEnabled(false);
    for (CGFloat y : {4.0, 21.0}) {
        auto label = UIView::make<UILabel>(CGRectMake(0, y, 185, 20));
        label->setText("Flight cancelled");
        inner->addSubview(label);
    }
    custom->addSubview(inner);
    outer->addSubview(custom);
    window->addSubview(outer);
    custom->addTarget(log, "showContactInfo", UIControlEventTouchUpInside, [](const id& target, const id&, const id&) {
        as<ActionLog>(target)->entries.push_back("contact");
    });
    // The point is (30, 10) within the outer view, over the first label, which covers y 4 to 24.
    // The inner view declines the touch, so the search ends at the button that holds it.
    EXPECT_EQ(window->hitTest(CGPointMake(30, 210), nullptr), custom);
    fingers.tap(CGPointMake(30, 210));
    // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"up inside Close", "contact"}));
}

// Draws all eight looks on one sheet and compares it with a stored picture, so any change in
// colours, placement or stretching shows up together.
TEST(UIButton, StatesGolden) {
    // A resizable background: 3-point rounded grey caps around a white middle.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(9, 9), false, 2);
    UIColor::colorWithWhite(0.4, 1)->setFill();
    UIRectFill(CGRectMake(0, 0, 9, 9));
    UIColor::whiteColor()->setFill();
    // White over the inner 7 x 7 leaves a grey border one point wide, or two pixels at this scale.
    UIRectFill(CGRectMake(1, 1, 7, 7));
    // Caps of 3 on each side leave a 3 x 3 middle to stretch, so the border keeps its width at 70
    // x 32. The image has to be taken before the context ends.
    auto frame = UIGraphicsGetImageFromCurrentImageContext()->resizableImageWithCapInsets({3, 3, 3, 3});
    UIGraphicsEndImageContext();

    // Columns start at x 4 and 79 and are 70 wide, so the last ends at 149. Rows start at 4, 44,
    // 84 and 124 and are 32 high, so the last ends at 156.
    auto sheet = UIView::make<UIView>(CGRectMake(0, 0, 150, 4 * 40));
    sheet->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    auto place = [&](const std::shared_ptr<UIButton>& button, CGFloat x, CGFloat y) {
        button->setFrame(CGRectMake(x, y, 70, 32));
        sheet->addSubview(button);
    };
    // Left column: system buttons normal, highlighted, disabled, selected.
    // Right column: custom buttons on the resizable background, the same states.
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 4; ++row) {
            auto button = UIButton::buttonWithType(column == 0 ? UIButtonTypeRoundedRect : UIButtonTypeCustom);
            button->setTitle("Done", UIControlStateNormal);
            button->setTitle("Picked", UIControlStateSelected);
            if (column == 1) {
                button->setBackgroundImage(frame, UIControlStateNormal);
                button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
                button->setTitleColor(UIColor::grayColor(), UIControlStateDisabled);
                button->setImage(solidImage(12, 12, 2, kRed), UIControlStateNormal);
            }
            // Each row departs from normal in at most one flag, so no combined state appears: row
            // 1 is highlighted, row 2 disabled, row 3 selected.
            button->setHighlighted(row == 1);
            button->setEnabled(row != 2);
            button->setSelected(row == 3);
            place(button, 4 + column * 75, 4 + row * 40);
        }
    }
    EXPECT_TRUE(matchesGolden(renderView(sheet)->CGImage(), goldenPath("button-states")));
}

// The views are made on this thread and then used from another, where each call has to raise. The
// label, image view and button are checked separately because each must keep the rule itself.
TEST(UIKitBasicViews, BelongToTheMainThread) {
    auto label = UIView::make<UILabel>(CGRectZero);
    auto imageView = UIView::make<UIImageView>(CGRectZero);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    std::thread other([&] {
        EXPECT_RAISES(NSInternalInconsistencyException, label->setText("Gate"));
        EXPECT_RAISES(NSInternalInconsistencyException, imageView->setImage(nullptr));
        EXPECT_RAISES(NSInternalInconsistencyException, button->setTitle("Gate", UIControlStateNormal));
        // Even this getter has to raise, because asking for the label may be what creates it.
        EXPECT_RAISES(NSInternalInconsistencyException, button->titleLabel());
    });
    // Joining comes before the reads below, and it keeps the views, captured by reference, alive
    // until the thread is done.
    other.join();
    // A refused call must have changed nothing: the check has to come before the new value is
    // stored.
    EXPECT_FALSE(label->text());
    EXPECT_FALSE(button->currentTitle());
}

TEST(UIKitBasicViews, AreMadeByName) {
    // The lookups by name below depend on this registration having run.
    UIKitRegisterClasses();
    for (const char* name : {"UILabel", "UIImageView", "UIButton"}) {
        SCOPED_TRACE(name);
        const NSClass* cls = NSClassFromString(name);
        ASSERT_TRUE(cls);
        auto view = as<UIView>(cls->instantiate());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->className(), name);
        // A view without its layer would mean the object was constructed but its set-up step was
        // skipped.
        EXPECT_TRUE(view->layer()) << "made through its init step";
        EXPECT_TRUE(cls->isSubclassOfClassNamed("UIView"));
    }
    // Made by name, a button is given no type and must fall back to custom, as it does through the
    // view factory.
    EXPECT_EQ(as<UIButton>(NSClassFromString("UIButton")->instantiate())->buttonType(), UIButtonTypeCustom);
    EXPECT_TRUE(NSClassFromString("UIButton")->isSubclassOfClassNamed("UIControl"));
}

}  // namespace button_tests

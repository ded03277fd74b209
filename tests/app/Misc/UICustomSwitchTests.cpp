// The custom switch on a screen driven by fingers on the manual clock: its
// fixed size and set-up, the labels riding with the thumb, touches that
// toggle at touch-down wherever they land and snap the thumb to the new end
// at touch-up with one value-changed event, a cancelled touch that changes
// nothing, the tint, and its look on and off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Misc/UICustomSwitch.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CALayer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "platform/UIKit/ControlScreen.h"
#include "platform/UIKit/TouchSender.h"

namespace {

// The value-changed events, with the switch's state when each was sent.
class SwitchEvents : public NSObject {
public:
    // Holds one entry per event, so its length shows how many events came and its contents what
    // the receiver saw when they came.
    std::vector<bool> states;
};

// Fixture for the switch tests: a control screen, the registered app classes, and an event log
// that a switch from placeSwitch reports to.
class UICustomSwitchTest : public control_screen::ControlScreenTest {
protected:
    void SetUp() override {
        ControlScreenTest::SetUp();
        WayminderAppRegisterClasses();
        // A new log for each test, made before placeSwitch, which hands it over as the event
        // target.
        events = std::make_shared<SwitchEvents>();
    }
    // The default frame already has the fixed 95 by 27 size, so points given in the tests can be
    // read straight off the switch: x runs from 0 to 95 and y from 0 to 27.
    std::shared_ptr<UICustomSwitch> placeSwitch(CGRect frame = CGRectMake(40, 100, 95, 27)) {
        auto control = place<UICustomSwitch>(frame);
        control->addTarget(events, "valueChanged:", UIControlEventValueChanged,
                           [](const id& target, const id& sender, const id&) {
                               // Reads the state inside the handler, so a switch that sent the
                               // event before settling its state would log the wrong value.
                               as<SwitchEvents>(target)->states.push_back(as<UICustomSwitch>(sender)->isOn());
                           });
        return control;
    }
    // Draws the view's layer into a non-opaque bitmap at the screen's scale, which keeps
    // see-through corners see-through in the golden comparison. Answers null when no image could
    // be made.
    std::shared_ptr<CGImage> picture(const UIView& view) {
        UIGraphicsBeginImageContextWithOptions(view.bounds().size, false, UIScreen::mainScreen()->scale());
        view.layer()->renderInContext(UIGraphicsGetCurrentContext());
        // The image has to be taken before the context is ended, because it is read from the
        // current context.
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image ? image->CGImage() : nullptr;
    }

    std::shared_ptr<SwitchEvents> events;
};

TEST_F(UICustomSwitchTest, SetUpGivesAFixedSizeOffStateAndTheLabels) {
    // Asks for 200 by 50 on purpose: the origin (10, 60) is kept and the size falls back to 95 by
    // 27.
    auto control = placeSwitch(CGRectMake(10, 60, 200, 50));
    EXPECT_EQ(control->frame(), CGRectMake(10, 60, 95, 27));
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->value(), 0);
    EXPECT_FALSE(control->isContinuous());
    EXPECT_EQ(control->minimumValue(), 0);
    EXPECT_EQ(control->maximumValue(), 1);
    ASSERT_NE(control->currentThumbImage(), nullptr);
    ASSERT_NE(control->currentMinimumTrackImage(), nullptr);
    ASSERT_NE(control->currentMaximumTrackImage(), nullptr);
    EXPECT_EQ(control->currentMinimumTrackImage()->capInsets(), UIEdgeInsetsZero);

    const auto& strip = control->clippingView();
    ASSERT_NE(strip, nullptr);
    // The strip is inset by 4 points at the sides and 2 at top and bottom: 95 - 2 * 4 = 87 and 27
    // - 2 * 2 = 23.
    EXPECT_EQ(strip->frame(), CGRectMake(4, 2, 87, 23));
    EXPECT_TRUE(strip->clipsToBounds());
    // The strip covers nearly the whole control, so it must not take touches itself or they would
    // not reach the switch.
    EXPECT_FALSE(strip->isUserInteractionEnabled());
    EXPECT_EQ(control->subviews().back(), strip);  // in front of the slider's parts
    EXPECT_STREQ(control->leftLabel()->text()->UTF8String(), "ON");
    EXPECT_STREQ(control->rightLabel()->text()->UTF8String(), "OFF");

    const NSClass* registered = NSClassFromString("UICustomSwitch");
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->hasCoderFactory());
    // Made by name there is no frame to pass, and the fixed size must still be there.
    auto byName = as<UICustomSwitch>(registered->instantiate());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->bounds().size, CGSizeMake(95, 27));
    auto texts = UICustomSwitch::switchWithLeftText(NSString::stringWithText("JA"), NSString::stringWithText("NEI"));
    EXPECT_STREQ(texts->leftLabel()->text()->UTF8String(), "JA");
    EXPECT_STREQ(texts->rightLabel()->text()->UTF8String(), "NEI");
}

TEST_F(UICustomSwitchTest, LabelsRideWithTheThumb) {
    auto control = placeSwitch();
    const CGFloat thumb = control->currentThumbImage()->size().width;
    // The distance the thumb's left edge covers between off and on, which is also the width of
    // both labels.
    const CGFloat travel = 95 - thumb;
    struct Case {
        bool on;
        CGFloat left, right;
    };
    // Label frames are in the strip's space, which starts 4 points into the control, so control x
    // 0 is strip x -4. When on, the left label fills the space before the thumb, and the right one
    // starts at 95 - 4 = 91, past the strip's width of 87, and is clipped away. When off, the left
    // label ends at -4, out of sight, and the right one runs from the thumb's edge to 91.
    for (const auto& c : {Case{true, -4, 91}, Case{false, -travel - 4, thumb - 4}}) {
        SCOPED_TRACE(c.on);
        control->setOn(c.on);
        control->layoutIfNeeded();
        app->advance(0.05);
        EXPECT_EQ(control->leftLabel()->frame(), CGRectMake(c.left, 0, travel, 23));
        EXPECT_EQ(control->rightLabel()->frame(), CGRectMake(c.right, 0, travel, 23));
    }
    EXPECT_TRUE(events->states.empty());  // setting the state from code reports nothing
}

TEST_F(UICustomSwitchTest, AnyTouchTogglesAtTouchDownAndSnapsTheThumbAtTouchUp) {
    struct Case {
        const char* name;
        bool startOn;
        std::vector<CGPoint> path;  // down at the first point, moved through the rest, up at the last
        bool endOn;
    };
    // The half-way drag ends at x 47, just short of the middle at 47.5, and the last one ends at x
    // 5, back where the thumb began. Both still end on, since the toggle at touch-down decides and
    // not where the finger lifts.
    const Case cases[] = {
        {"tap on the thumb", false, {{13, 13}}, true},
        {"tap on the track", false, {{70, 13}}, true},
        {"tap on the track when on", true, {{20, 13}}, false},
        {"tap on the thumb when on", true, {{81, 13}}, false},
        {"thumb dragged half-way", false, {{13, 13}, {30, 13}, {47, 13}}, true},
        {"thumb dragged to the end and back", false, {{13, 13}, {60, 13}, {90, 13}, {5, 13}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all the cases, so it is emptied before the next switch can report
        // to it.
        events->states.clear();
        auto control = placeSwitch();
        control->setOn(c.startOn);
        app->advance(0.05);
        TouchSender finger(app->clock(), app->window());
        // The paths are in the switch's own coordinates, while the finger works in the window's; a
        // null view converts to those.
        auto at = [&](CGPoint p) { return control->convertPointToView(p, nullptr); };
        finger.down(at(c.path.front()));
        EXPECT_EQ(control->isOn(), !c.startOn);  // at touch-down already
        for (std::size_t i = 1; i < c.path.size(); ++i) {
            app->clock().advance(0.02);
            finger.move(at(c.path[i]));
        }
        finger.up();
        app->advance(0.3);
        EXPECT_EQ(control->isOn(), c.endOn);
        EXPECT_EQ(control->value(), c.endOn ? 1 : 0);
        // Comparing the whole vector checks two things at once: exactly one event was sent, and it
        // already carried the final state.
        EXPECT_EQ(events->states, std::vector<bool>{c.endOn});
        // The next case puts its switch at the same frame, so this one has to make room.
        control->removeFromSuperview();
    }
}

// A touch cancelled after touch-down gives back the state it toggled: no
// change was reported, so the switch keeps none.
TEST_F(UICustomSwitchTest, CancelledTouchRestoresTheState) {
    for (bool startOn : {false, true}) {
        SCOPED_TRACE(startOn);
        auto control = placeSwitch();
        control->setOn(startOn);
        app->advance(0.05);
        TouchSender finger(app->clock(), app->window());
        // Goes down on the thumb, which rests at the right end when on (x 81) and at the left end
        // when off (x 13).
        finger.down(control->convertPointToView(CGPointMake(startOn ? 81 : 13, 13), nullptr));
        app->clock().advance(0.02);
        // A move before the cancel means that a dragged thumb has to be taken back too, not just
        // the toggle; value() below checks that.
        finger.move(control->convertPointToView(CGPointMake(50, 13), nullptr));
        finger.cancel();
        app->advance(0.3);
        EXPECT_EQ(control->isOn(), startOn);
        EXPECT_EQ(control->value(), startOn ? 1 : 0);
        EXPECT_TRUE(events->states.empty());
        control->removeFromSuperview();
    }
}

TEST_F(UICustomSwitchTest, TintRetintsTheOnTrackOnlyForAnotherColour) {
    auto control = placeSwitch();
    const auto plain = control->currentMinimumTrackImage();
    auto red = UIColor::redColor();
    control->setTintColor(red);
    const auto tinted = control->currentMinimumTrackImage();
    ASSERT_NE(tinted, nullptr);
    EXPECT_NE(tinted, plain);
    EXPECT_EQ(control->tintColor(), red);
    control->setTintColor(red);
    // These are pointer comparisons: setting the same colour again must keep the very same image
    // object and not build an equal one.
    EXPECT_EQ(control->currentMinimumTrackImage(), tinted);

    // The tint keeps the image's shape and takes the colour's hue.
    const auto source = plain;
    const std::size_t cx = tinted->pixelWidth() / 2, cy = tinted->pixelHeight() / 2;
    // Pixels carry alpha in the top byte, then red, green and blue. With a red tint the red byte
    // must beat the blue one by more than 40 in the middle of the track.
    const uint32_t middle = tinted->pixelAt(cx, cy);
    EXPECT_GT((middle >> 16) & 0xff, (middle & 0xff) + 40) << std::hex << middle;
    // Only alpha is compared here, as the corner shows the image's outline whatever its colour.
    EXPECT_EQ(tinted->pixelAt(0, 0) >> 24, UICustomSwitch::image(source, nullptr)->pixelAt(0, 0) >> 24);
    // Without a colour there is nothing to tint, and the source comes back as the same object.
    EXPECT_EQ(UICustomSwitch::image(source, nullptr), source);
}

// Kept last: the look depends on the generated images.
TEST_F(UICustomSwitchTest, LooksOnAndOff) {
    // A new switch is off, so the first picture needs no setOn.
    auto control = placeSwitch();
    control->layoutIfNeeded();
    app->advance(0.05);
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(picture(*control), wayminder::testing::goldenPath("custom-switch-off")));
    control->setOn(true);
    control->layoutIfNeeded();
    app->advance(0.05);
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(picture(*control), wayminder::testing::goldenPath("custom-switch-on")));
}

}  // namespace

// Toolbars and the small controls from an interface file: every key the file
// can hold reaches the view, and what the file leaves out keeps its default.
#include <gtest/gtest.h>
#include <cmath>

#include <memory>
#include <stdexcept>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UIToolbar.h"
#include "platform/UIKit/Pixels.h"

namespace toolbar_nib_tests {

// Loads one compiled nib and reads back the settings of the toolbar, segmented controls, slider
// and activity indicators in it, each found by its tag and cast to its class. UIKit's classes are
// registered before the load, and the nib is expected to hold a single top-level object, the
// screen's view. A missing bundle throws with the fixture path, so the test fails with the cause
// instead of a null view.
std::shared_ptr<UIView> loadScreen() {
    UIKitRegisterClasses();
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_INPUT_NIBS);
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_INPUT_NIBS);
    auto objects = loadNibNamed(*bundle, "SmallControls", nullptr);
    EXPECT_EQ(objects->count(), 1u);
    return as<UIView>(objects->objectAtIndex(0));
}

// Gives the colour as text such as "85,85,85", or "none" for a null colour or one without RGB
// parts. Rounding matters: a third stored slightly low could come out as 84 if it were cut off.
// Alpha is read but left out of the text.
std::string rgb(const std::shared_ptr<UIColor>& colour) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!colour || !colour->getRed(&r, &g, &b, &a)) return "none";
    return std::to_string(std::lround(r * 255)) + "," + std::to_string(std::lround(g * 255)) + "," +
           std::to_string(std::lround(b * 255));
}

TEST(ToolbarNib, KeysReachTheViews) {
    auto screen = loadScreen();
    ASSERT_TRUE(screen);
    auto bar = std::dynamic_pointer_cast<UIToolbar>(screen->viewWithTag(1));
    auto choice = std::dynamic_pointer_cast<UISegmentedControl>(screen->viewWithTag(2));
    auto volume = std::dynamic_pointer_cast<UISlider>(screen->viewWithTag(3));
    auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(screen->viewWithTag(4));
    auto busy = std::dynamic_pointer_cast<UIActivityIndicatorView>(screen->viewWithTag(5));
    auto idle = std::dynamic_pointer_cast<UIActivityIndicatorView>(screen->viewWithTag(6));
    // A missing tag or a view of another class makes the cast null, so the test stops before using
    // it.
    ASSERT_TRUE(bar && choice && volume && spinner && busy && idle);

    EXPECT_EQ(bar->barStyle(), UIBarStyleBlackTranslucent);
    EXPECT_TRUE(bar->isTranslucent());
    EXPECT_EQ(rgb(bar->tintColor()), "85,85,85");

    EXPECT_EQ(choice->segmentedControlStyle(), UISegmentedControlStyleBar);
    EXPECT_TRUE(choice->isMomentary());
    EXPECT_EQ(rgb(choice->tintColor()), "255,0,0");
    EXPECT_FALSE(choice->isEnabled()) << "the control's own keys are read too";
    ASSERT_EQ(choice->numberOfSegments(), 3) << "a segment for each title of the list";
    EXPECT_EQ(choice->titleForSegmentAtIndex(0)->text(), "Day");
    EXPECT_EQ(choice->titleForSegmentAtIndex(1)->text(), "Week");
    EXPECT_EQ(choice->titleForSegmentAtIndex(2)->text(), "Month");
    EXPECT_EQ(choice->selectedSegmentIndex(), UISegmentedControlNoSegment);
    auto empty = std::dynamic_pointer_cast<UISegmentedControl>(screen->viewWithTag(7));
    ASSERT_TRUE(empty);
    // The control itself is still made; it just has no segments.
    EXPECT_EQ(empty->numberOfSegments(), 0) << "an empty list";

    EXPECT_EQ(volume->minimumValue(), 1);
    EXPECT_EQ(volume->maximumValue(), 11);
    // UIKit's default range is 0 to 1, so 4.5 also shows that the value was not clamped to that
    // range.
    EXPECT_EQ(volume->value(), 4.5);
    EXPECT_FALSE(volume->isContinuous());
    EXPECT_EQ(volume->subviews().size(), 3u) << "the track and thumb parts";

    EXPECT_EQ(spinner->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
    EXPECT_FALSE(spinner->hidesWhenStopped());
    // With hidesWhenStopped off, the view shows whether it spins or not.
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(rgb(spinner->color()), "0,0,255");
    EXPECT_EQ(busy->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_TRUE(busy->isAnimating());
    // It would hide only when stopped, and it is animating.
    EXPECT_FALSE(busy->isHidden());
    EXPECT_EQ(idle->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleWhite);
    EXPECT_TRUE(idle->hidesWhenStopped());
    EXPECT_TRUE(idle->isHidden()) << "stopped, so hidden";
}

}  // namespace toolbar_nib_tests

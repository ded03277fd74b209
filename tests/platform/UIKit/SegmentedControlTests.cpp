// Segmented controls under the driver's taps: selection on touch-up with one
// value-changed event per change, the momentary control whose action sees
// the tapped segment and which keeps no selection, segments and whole
// controls disabled, a press dragged off, and the index bookkeeping of
// inserts, removals and selection from code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TouchSender.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIFont.h"
#include "UIKit/UISegmentedControl.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControlScreen.h"

namespace segmented_control_tests {

// Drives a segmented control with simulated taps and compares the state it reports with a log of
// the events it sent. The fixture puts a three-segment control on screen and registers a callback
// that appends the sender's selected index while the event is being delivered. The tests then read
// the index again once the tap is over, so a selection that exists only during the event shows in
// the log and not in the control. Tables of steps run against one control, so their rows build on
// each other.
class SelectionLog : public NSObject {
public:
    std::vector<long> selections;
};

// Wraps each text in an NSString, in order, because the control is built from objects and throws
// for an item that is a bare NSObject.
std::vector<id> titles(std::initializer_list<const char*> texts) {
    std::vector<id> items;
    for (const char* text : texts) items.push_back(NSString::stringWithText(text));
    return items;
}

class UISegmentedControlTest : public control_screen::ControlScreenTest {
protected:
    // Three segments 100 points wide each, at (10, 100) on the screen.
    std::shared_ptr<UISegmentedControl> threeSegments() {
        auto control = UISegmentedControl::initWithItems(titles({"Prev", "Next", "Last"}));
        control->setFrame(CGRectMake(10, 100, 300, 30));
        root->view()->addSubview(control);
        app->advance(0.05);
        // The log is itself the target, so the callback captures nothing and gets it back as its
        // first argument. Reading the index here, and not after the tap, is what lets a momentary
        // control's choice be recorded.
        control->addTarget(
            log, "changed:", UIControlEventValueChanged, [](const id& target, const id& sender, const id&) {
                as<SelectionLog>(target)->selections.push_back(as<UISegmentedControl>(sender)->selectedSegmentIndex());
            });
        return control;
    }
    // Aims at the middle of a segment in the control's own coordinates: segment 2 gives x = 50 +
    // 200 = 250, within its span of 200 to 300. This holds only while the control is 300 points
    // wide with three segments.
    void tapSegment(const std::shared_ptr<UISegmentedControl>& control, long segment) {
        app->tap(at(control, 50 + 100 * static_cast<CGFloat>(segment), 15));
    }

    std::shared_ptr<SelectionLog> log = std::make_shared<SelectionLog>();
};

TEST_F(UISegmentedControlTest, ItemsMakeEqualSegments) {
    auto control = threeSegments();
    EXPECT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);
    EXPECT_EQ(control->titleForSegmentAtIndex(1)->text(), "Next");
    // An index equal to the count yields null here, whereas selecting that same index throws.
    EXPECT_EQ(control->titleForSegmentAtIndex(3), nullptr);
    EXPECT_EQ(control->rectForSegmentAtIndex(0), CGRectMake(0, 0, 100, 30));
    EXPECT_EQ(control->rectForSegmentAtIndex(2), CGRectMake(200, 0, 100, 30));
    EXPECT_EQ(control->segmentAtPoint(CGPointMake(150, 10)), 1);
    // The x lies in segment 1, but y = 40 is below the 30-point height, so no segment is hit.
    EXPECT_EQ(control->segmentAtPoint(CGPointMake(150, 40)), UISegmentedControlNoSegment);
    // Shares that do not fall on pixels are rounded, and the last one ends at
    // the control's edge.
    control->setFrame(CGRectMake(10, 100, 280, 30));
    // A third of 280 is 93.33, so the inner edges at 93.33 and 186.67 round to 93.5 and 186.5.
    // Widths are the differences between edges, 93.5, 93 and 93.5, which still add up to 280.
    EXPECT_EQ(control->rectForSegmentAtIndex(0), CGRectMake(0, 0, 93.5, 30));
    EXPECT_EQ(control->rectForSegmentAtIndex(1), CGRectMake(93.5, 0, 93, 30));
    EXPECT_EQ(control->rectForSegmentAtIndex(2), CGRectMake(186.5, 0, 93.5, 30));
    EXPECT_THROW(UISegmentedControl::initWithItems({std::make_shared<NSObject>()}), NSExceptionError);
}

TEST_F(UISegmentedControlTest, TapsSelectAndReportChangesOnly) {
    auto control = threeSegments();
    struct Step {
        long tap;
        long selected;
        std::vector<long> log;
    };
    // Each row's log is the whole history so far, not just that tap's entry, so the order of the
    // rows matters.
    const Step steps[] = {
        {1, 1, {1}},
        {1, 1, {1}},  // the selected segment again: nothing
        {2, 2, {1, 2}},
        {0, 0, {1, 2, 0}},
    };
    for (const auto& step : steps) {
        tapSegment(control, step.tap);
        EXPECT_EQ(control->selectedSegmentIndex(), step.selected) << "tap " << step.tap;
        EXPECT_EQ(log->selections, step.log) << "tap " << step.tap;
        EXPECT_EQ(control->highlightedSegmentIndex(), UISegmentedControlNoSegment);
    }
    // From code: no event.
    control->setSelectedSegmentIndex(2);
    control->setSelectedSegmentIndex(UISegmentedControlNoSegment);
    // The three entries are those left by the taps above; the two selections from code added none.
    EXPECT_EQ(log->selections.size(), 3u);
    // With three segments, 3 is one past the last index. The no-segment constant was accepted just
    // above, but -2 is refused, so not every negative index means no selection. Neither throw
    // disturbs the current state.
    EXPECT_THROW(control->setSelectedSegmentIndex(3), NSExceptionError);
    EXPECT_THROW(control->setSelectedSegmentIndex(-2), NSExceptionError);
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);
}

TEST_F(UISegmentedControlTest, MomentaryActionSeesTheTapThenNothingStaysSelected) {
    auto control = threeSegments();
    // Gives the switch to momentary a selection to clear; without it the next check would pass
    // trivially.
    control->setSelectedSegmentIndex(2);
    control->setMomentary(true);
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);
    // Every tap reports, the same segment again too.
    for (long segment : {1, 1, 0}) tapSegment(control, segment);
    EXPECT_EQ(log->selections, (std::vector<long>{1, 1, 0}));
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);

    // The press shows while the finger is down and inside.
    TouchSender fingers(app->clock(), app->window());
    fingers.down(at(control, 150, 15));
    EXPECT_EQ(control->highlightedSegmentIndex(), 1);
    // This is 170 points below the bottom edge of the control, still level with segment 1
    // sideways.
    fingers.move(at(control, 150, 200));
    EXPECT_EQ(control->highlightedSegmentIndex(), UISegmentedControlNoSegment) << "dragged far off";
    fingers.up();
    EXPECT_EQ(log->selections.size(), 3u) << "released outside: nothing";
}

TEST_F(UISegmentedControlTest, DisabledSegmentsAndControlsTakeNoSelection) {
    auto control = threeSegments();
    control->setEnabledForSegmentAtIndex(false, 1);
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(1));
    EXPECT_TRUE(control->isEnabledForSegmentAtIndex(2));
    // An index out of range reads as disabled and does not throw.
    EXPECT_FALSE(control->isEnabledForSegmentAtIndex(7));
    tapSegment(control, 1);
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);
    tapSegment(control, 2);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    control->setEnabled(false);
    tapSegment(control, 0);
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    control->setEnabled(true);
    control->setEnabledForSegmentAtIndex(true, 1);
    tapSegment(control, 1);
    // Only the two taps that took effect are logged; those on the disabled segment and on the
    // disabled control left no entry.
    EXPECT_EQ(log->selections, (std::vector<long>{2, 1}));
}

TEST_F(UISegmentedControlTest, InsertsAndRemovalsKeepTheSelectionOnItsSegment) {
    auto control = threeSegments();
    control->setSelectedSegmentIndex(1);
    struct Case {
        const char* what;
        std::function<void(UISegmentedControl&)> change;
        long count, selected;
        // Null when segment 1 is expected to have no title.
        const char* second;  // the title of segment 1 afterwards
    };
    // The cases run in order on one control. From Prev, Next, Last with Next selected, inserting A
    // moves the selection from 1 to 2, and Z asked for at 9 lands at 4. Removing 5 then does
    // nothing, removing 0 brings the selection back to 1, and removing 1 clears it, leaving Prev,
    // Last, Z.
    const Case cases[] = {
        {"insert before", [](auto& c) { c.insertSegmentWithTitle(NSString::stringWithText("A"), 0, false); }, 4, 2,
         "Prev"},
        {"insert past the end appends",
         [](auto& c) { c.insertSegmentWithTitle(NSString::stringWithText("Z"), 9, false); }, 5, 2, "Prev"},
        {"remove out of range", [](auto& c) { c.removeSegmentAtIndex(5, false); }, 5, 2, "Prev"},
        {"remove before", [](auto& c) { c.removeSegmentAtIndex(0, false); }, 4, 1, "Next"},
        {"remove the selected", [](auto& c) { c.removeSegmentAtIndex(1, false); }, 3, UISegmentedControlNoSegment,
         "Last"},
        {"replace a title", [](auto& c) { c.setTitle(NSString::stringWithText("Then"), 1); }, 3,
         UISegmentedControlNoSegment, "Then"},
        {"an image replaces the title",
         [](auto& c) { c.setImage(basic_view_pixels::solidImage(4, 4, 1, 0xff000000), 1); }, 3,
         UISegmentedControlNoSegment, nullptr},
    };
    for (const auto& c : cases) {
        c.change(*control);
        EXPECT_EQ(control->numberOfSegments(), c.count) << c.what;
        EXPECT_EQ(control->selectedSegmentIndex(), c.selected) << c.what;
        auto second = control->titleForSegmentAtIndex(1);
        // Both sides turn null into the same placeholder, as a std::string must not be built or
        // compared from a null pointer.
        EXPECT_EQ(second ? second->text() : std::string("(none)"), c.second ? c.second : "(none)") << c.what;
    }
    // Relies on the last case having put an image at index 1, so it must come before the segments
    // are all removed.
    EXPECT_NE(control->imageForSegmentAtIndex(1), nullptr);
    control->removeAllSegments();
    EXPECT_EQ(control->numberOfSegments(), 0);
    EXPECT_TRUE(log->selections.empty()) << "no change from code sends anything";
}

TEST_F(UISegmentedControlTest, FitsItsTitlesInTheStylesHeight) {
    auto control = UISegmentedControl::initWithItems(titles({"A", "Much longer"}));
    EXPECT_EQ(control->frame().size.height, kUISegmentedControlHeight);
    // Kept from before the style change, to show that the bar style alters the height and leaves
    // the width alone.
    const CGFloat width = control->frame().size.width;
    control->setSegmentedControlStyle(UISegmentedControlStyleBar);
    const CGSize bar = control->sizeThatFits(CGSizeZero);
    EXPECT_EQ(bar.height, kUISegmentedControlBarHeight);
    EXPECT_EQ(bar.width, width) << "equal segments as wide as the widest title";
    // Both segments take the width of the longer title, and the strict comparison requires some
    // room beyond the bare text.
    EXPECT_GT(bar.width, 2 * sizeWithFont(*NSString::stringWithText("Much longer"),
                                          UIFont::boldSystemFontOfSize(kUISegmentedControlFontSize))
                                 .width);
}

}  // namespace segmented_control_tests

// The image-drawn segmented control on a screen driven by fingers on the manual
// clock: where its segments lie, when it sends value changed, how separators,
// backgrounds and the arrow follow taps and rebuilds, the momentary look, the
// editing calls against a stale segment count, bad input, and its look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Misc/SKSegmentedControl.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CALayer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "platform/UIKit/ControlScreen.h"
#include "platform/UIKit/TouchSender.h"

namespace sk_segmented_control_tests {

// The value-changed events, with the selected index each was sent with.
class SegmentEvents : public NSObject {
public:
    // Empty means that no event came. AListenerThatReplacesTheItemsEndsTheTap also uses it as a
    // flag that its one replacement has been made.
    std::vector<int64_t> indices;
};

// Builds a new array on each call. The control keeps and edits the array it is given, so a list
// passed to two controls would be shared between them.
std::shared_ptr<NSMutableArray> titles(std::initializer_list<const char*> texts) {
    auto items = NSMutableArray::array();
    for (const char* text : texts) items->addObject(NSStr(text));
    return items;
}

// Gives nil images a readable name, so that a missing background or separator shows up in a
// compared list instead of being dereferenced.
std::string imageName(const std::shared_ptr<UIImage>& image) { return image ? image->name() : "(none)"; }

// Puts controls on the screen, records what they send, and reads their state back from the view
// tree: buttons are the segments, image views the separators. Tests therefore compare what is on
// the screen and not just what the control reports about itself.
class SKSegmentedControlTest : public control_screen::ControlScreenTest {
protected:
    // The base fixture comes first, since placing and touching go through its app. The event list
    // is new for each test, so no test sees another's events.
    void SetUp() override {
        ControlScreenTest::SetUp();
        WayminderAppRegisterClasses();
        events = std::make_shared<SegmentEvents>();
    }
    // A control on the screen with the items, listened to from then on.
    std::shared_ptr<SKSegmentedControl> placeControl(const std::shared_ptr<NSMutableArray>& items,
                                                     CGRect frame = CGRectMake(20, 100, 280, 30)) {
        auto control = place<SKSegmentedControl>(frame);
        // The items go in before the listener is added: setting new items sends value changed with
        // -1, and that event would otherwise head the recorded list of each test that uses this
        // helper.
        control->setSegments(items);
        listen(control);
        app->advance(0.05);
        return control;
    }
    void listen(const std::shared_ptr<SKSegmentedControl>& control) {
        control->addTarget(
            events, "valueChanged:", UIControlEventValueChanged, [](const id& target, const id& sender, const id&) {
                // Reads the index from the sender while the event is being delivered, so a
                // recorded value also shows that the control had stored the new index before it
                // sent the event.
                as<SegmentEvents>(target)->indices.push_back(as<SKSegmentedControl>(sender)->selectedSegmentIndex());
            });
    }
    // The segment buttons in the order of their tags.
    static std::vector<std::shared_ptr<UIButton>> buttons(const SKSegmentedControl& control) {
        // Subviews also hold the separators and the arrow; the cast leaves them out. Order in the
        // view tree can't stand for segment order, because a tapped segment is brought in front of
        // the others. Tags start at 1 for the first segment and keep the order through taps.
        std::vector<std::shared_ptr<UIButton>> found;
        for (const auto& view : control.subviews())
            if (auto button = as<UIButton>(view)) found.push_back(button);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
        return found;
    }
    static std::vector<CGRect> frames(const SKSegmentedControl& control) {
        std::vector<CGRect> result;
        for (const auto& button : buttons(control)) result.push_back(button->frame());
        return result;
    }
    // The selected look is read from the normal state too: the control swaps the image of that
    // state and does not rely on the button's own selected state.
    static std::vector<std::string> backgrounds(const SKSegmentedControl& control) {
        std::vector<std::string> names;
        for (const auto& button : buttons(control))
            names.push_back(imageName(button->backgroundImageForState(UIControlStateNormal)));
        return names;
    }
    // Entry k is the separator between segments k and k + 1, so three segments give two names.
    static std::vector<std::string> separatorImages(const SKSegmentedControl& control) {
        std::vector<std::string> names;
        for (const auto& separator : *control.separators())
            names.push_back(imageName(as<UIImageView>(separator)->image()));
        return names;
    }
    // A finger down on the segment (and up again unless told).
    void touch(const std::shared_ptr<SKSegmentedControl>& control, std::size_t segment, bool lift = true) {
        // Holds its own reference to the button, because a listener may replace all segments
        // during the touch down, before the finger lifts. An index without a button makes at()
        // throw, so a wrong test fails instead of touching something else.
        const auto button = buttons(*control).at(segment);
        TouchSender finger(app->clock(), app->window());
        // Half the width keeps the finger off the one-point overlaps with the neighbours; 15 is
        // half the fixed height of 30.
        finger.down(at(button, button->bounds().size.width / 2, 15));
        if (lift) finger.up();
    }

    std::shared_ptr<SegmentEvents> events;
};

// The images of an unselected control with three segments, in order. With two segments there is no
// middle one: the first and the third name are used.
constexpr const char* kNormal[] = {"normal_left.png", "normal_middle.png", "normal_right.png"};

TEST_F(SKSegmentedControlTest, SegmentsShareTheWidthInWholePointsOverlappingByOne) {
    struct Case {
        const char* name;
        CGFloat width;
        std::shared_ptr<NSMutableArray> items;
        std::vector<CGRect> frames;
    };
    // The left edges are k * width / count, rounded to whole points, and each segment but the last
    // reaches one point past the next edge. For three in 280 the edges are 0, 93.33 -> 93 and
    // 186.67 -> 187, so the widths are 93 - 0 + 1 = 94, 187 - 93 + 1 = 95 and 280 - 187 = 93.
    const Case cases[] = {
        {"two in 280", 280, titles({"A", "B"}), {{0, 0, 141, 30}, {140, 0, 140, 30}}},
        {"three in 280", 280, titles({"A", "B", "C"}), {{0, 0, 94, 30}, {93, 0, 95, 30}, {187, 0, 93, 30}}},
        {"three in 100", 100, titles({"A", "B", "C"}), {{0, 0, 34, 30}, {33, 0, 35, 30}, {67, 0, 33, 30}}},
        // 140.5 rounds away from zero to 141, not to the even 140.
        {"four in 281",
         281,
         titles({"A", "B", "C", "D"}),
         {{0, 0, 71, 30}, {70, 0, 72, 30}, {141, 0, 71, 30}, {211, 0, 70, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = placeControl(c.items, CGRectMake(20, 100, c.width, 30));
        EXPECT_EQ(frames(*control), c.frames);
        EXPECT_EQ(control->numberOfSegments(), c.frames.size());
        // One separator a boundary, at the left edge of the segment after it, the separator image's size.
        ASSERT_EQ(control->separators()->count(), c.frames.size() - 1);
        for (std::size_t k = 1; k < c.frames.size(); ++k)
            EXPECT_EQ(as<UIImageView>(control->separators()->objectAtIndex(k - 1))->frame(),
                      CGRectMake(c.frames[k].origin.x, 0, 1, 30));
        // The arrow's left edge at the first segment's centre, one point above its bottom; on top.
        EXPECT_EQ(control->indicatorArrow()->frame(), CGRectMake(c.frames[0].size.width / 2, 29, 14, 8));
        EXPECT_EQ(control->subviews().back(), control->indicatorArrow());
        const auto first = buttons(*control).front();
        EXPECT_EQ(first->tag(), 1);
        EXPECT_EQ(first->buttonType(), UIButtonTypeCustom);
        EXPECT_STREQ(first->titleForState(UIControlStateNormal)->UTF8String(), "A");
        // The cap is the number of columns at the left that are not stretched: six for the left
        // end's image, one for the right end's.
        EXPECT_EQ(first->backgroundImageForState(UIControlStateNormal)->leftCapWidth(), 6);
        EXPECT_EQ(buttons(*control).back()->backgroundImageForState(UIControlStateNormal)->leftCapWidth(), 1);
        EXPECT_EQ(first->titleLabel()->font()->fontName(), UIFont::boldSystemFontOfSize(14)->fontName());
        EXPECT_EQ(first->titleLabel()->font()->pointSize(), 14);
        EXPECT_TRUE(first->titleColorForState(UIControlStateNormal)->isEqual(UIColor::blackColor()));
        EXPECT_TRUE(first->titleShadowColorForState(UIControlStateNormal)->isEqual(UIColor::whiteColor()));
        EXPECT_EQ(first->titleLabel()->shadowOffset(), CGSizeMake(0, 1));
        EXPECT_FALSE(first->adjustsImageWhenHighlighted());
        // The segment reports to the control itself, and at touch down. This is why value changed
        // goes out before the finger lifts.
        EXPECT_EQ(first->actionsForTarget(control, UIControlEventTouchDown),
                  std::vector<std::string>{"segmentTapped:"});
        // The next case puts its control in the same place, so this one leaves the screen first.
        control->removeFromSuperview();
    }
}

TEST_F(SKSegmentedControlTest, HeightIsThirtyWhateverTheFrameAsksAndTheClassIsMadeByName) {
    // The height is forced both when the control is made and when its frame is set later; origin
    // and width are taken as asked.
    auto control = place<SKSegmentedControl>(CGRectMake(20, 100, 280, 40));
    EXPECT_EQ(control->frame(), CGRectMake(20, 100, 280, 30));
    control->setFrame(CGRectMake(10, 50, 200, 44));
    EXPECT_EQ(control->frame(), CGRectMake(10, 50, 200, 30));
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    EXPECT_FALSE(control->isMomentary());
    EXPECT_EQ(imageName(control->normalImageMiddle()), "normal_middle.png");
    EXPECT_EQ(imageName(control->selectedSeparator()), "selected_separator.png");

    // The same defaults must hold for a control decoded from a nib, which is not made through the
    // frame initializer used above: height 30, nothing selected, and the standard images loaded.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "SKSegmentedControlTest", nullptr);
    auto fromFile = as<SKSegmentedControl>(objects->objectAtIndex(0));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->frame(), CGRectMake(20, 200, 280, 30));
    EXPECT_EQ(fromFile->selectedSegmentIndex(), -1);
    EXPECT_EQ(imageName(fromFile->selectedImageLeft()), "selected_left.png");

    const NSClass* registered = NSClassFromString("SKSegmentedControl");
    ASSERT_NE(registered, nullptr);
    EXPECT_TRUE(registered->hasCoderFactory());
    EXPECT_NE(as<SKSegmentedControl>(registered->instantiate()), nullptr);

    // Without a frame there is no width to share, so all edges fall on 0. The first two segments
    // keep just their one point of overlap and the last gets 0. The items still count.
    auto withItems = SKSegmentedControl::initWithItems(titles({"A", "B", "C"}));
    EXPECT_EQ(withItems->frame(), CGRectMake(0, 0, 0, 30));
    EXPECT_EQ(withItems->numberOfSegments(), 3u);
    EXPECT_EQ(frames(*withItems), (std::vector<CGRect>{{0, 0, 1, 30}, {0, 0, 1, 30}, {0, 0, 0, 30}}));
}

// Every operation of one control in turn, with the events it sends (each with
// the index it carried) and the index it leaves.
TEST_F(SKSegmentedControlTest, ValueChangedIsSentForTapsSelectionsFromCodeAndResets) {
    auto control = placeControl(titles({"A", "B", "C"}));
    // Kept in a variable so that the very same array can be set twice, and so that its contents
    // can be checked after the control has edited it.
    const auto replacement = titles({"W", "X", "Y", "Z"});
    // Adding one to this index would overflow. The steps store it and then rebuild with it, and
    // expect it to come back unchanged with no event.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // An empty events list demands silence, which is not the same as an event that carries -1.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<int64_t> events;
        int64_t index;
    };
    // The steps share one control, so their order matters. An index with no segment is stored
    // silently. Replacing the items or editing them within range resets the index to -1 and sends
    // that, even if it was -1 already. Counts carry over too: four items after "new items" and
    // five after "insert", so inserting at 6 is ignored and 4 is the last index that can be
    // replaced; "remove" leaves four, which puts index 4 out of range.
    const Step steps[] = {
        {"tap another segment", [&] { touch(control, 1); }, {1}, 1},
        {"tap the selected segment", [&] { touch(control, 1); }, {}, 1},
        {"tap the last", [&] { touch(control, 2); }, {2}, 2},
        {"select from code", [&] { control->setSelectedSegmentIndex(0); }, {0}, 0},
        {"the same index again", [&] { control->setSelectedSegmentIndex(0); }, {}, 0},
        {"past the end", [&] { control->setSelectedSegmentIndex(3); }, {}, 3},
        {"negative", [&] { control->setSelectedSegmentIndex(-5); }, {}, -5},
        {"the 64-bit maximum", [&] { control->setSelectedSegmentIndex(kMax); }, {}, kMax},
        {"a rebuild with it", [&] { control->setFrame(CGRectMake(20, 100, 280, 30)); }, {}, kMax},
        {"none from code", [&] { control->setSelectedSegmentIndex(-1); }, {}, -1},
        {"inside again", [&] { control->setSelectedSegmentIndex(1); }, {1}, 1},
        {"new items", [&] { control->setSegments(replacement); }, {-1}, -1},
        {"the same items", [&] { control->setSegments(replacement); }, {}, -1},
        {"insert", [&] { control->insertSegmentWithTitle(NSStr("V"), 0); }, {-1}, -1},
        {"insert past the count", [&] { control->insertSegmentWithTitle(NSStr("V"), 6); }, {}, -1},
        {"replace", [&] { control->setTitleForSegmentAtIndex(NSStr("U"), 4); }, {-1}, -1},
        {"replace past the end", [&] { control->setTitleForSegmentAtIndex(NSStr("U"), 5); }, {}, -1},
        {"select before removing", [&] { control->setSelectedSegmentIndex(2); }, {2}, 2},
        {"remove", [&] { control->removeSegmentAtIndex(0); }, {-1}, -1},
        {"remove past the end", [&] { control->removeSegmentAtIndex(4); }, {}, -1},
        {"reset", [&] { control->resetSegments(); }, {-1}, -1},
        {"remove all", [&] { control->removeAllSegments(); }, {}, -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before the step and not after it, so the list holds what this step alone sent.
        events->indices.clear();
        step.act();
        EXPECT_EQ(events->indices, step.events);
        EXPECT_EQ(control->selectedSegmentIndex(), step.index);
    }
    EXPECT_EQ(replacement->count(), 0u);  // the control took the caller's array itself
    EXPECT_TRUE(control->subviews().empty());
}

TEST_F(SKSegmentedControlTest, ATouchActsAtTouchDownBeforeTheFingerLifts) {
    auto control = placeControl(titles({"A", "B", "C"}));
    TouchSender finger(app->clock(), app->window());
    // Fetched before the touch and examined after it: a tap changes the image of the existing
    // button and does not build new ones.
    const auto middle = buttons(*control)[1];
    finger.down(at(middle, 40, 15));
    EXPECT_EQ(events->indices, std::vector<int64_t>{1});
    EXPECT_EQ(imageName(middle->backgroundImageForState(UIControlStateNormal)), "selected_middle.png");
    // Leaves time between down and up, so the lift is an event of its own that could have sent a
    // second value changed.
    app->clock().advance(0.1);
    finger.up();
    EXPECT_EQ(events->indices, std::vector<int64_t>{1});  // lifting adds nothing
}

// The selected look goes to the tapped segment and the separators on both of
// its sides; a rebuild (a new frame) draws the same from the stored index.
TEST_F(SKSegmentedControlTest, SelectedSeparatorsFlankTheSelectedSegmentAfterTapsAndRebuilds) {
    auto control = placeControl(titles({"A", "B", "C"}));
    EXPECT_EQ(backgrounds(*control), (std::vector<std::string>{kNormal[0], kNormal[1], kNormal[2]}));
    EXPECT_EQ(separatorImages(*control), (std::vector<std::string>{"normal_separator.png", "normal_separator.png"}));
    struct Case {
        std::size_t segment;
        std::vector<std::string> backgrounds, separators;
    };
    // The taps follow one another on one control, so each case also shows the previous selection
    // being undone. Going from 1 to 0, for instance, must turn the middle background and the
    // second separator back to normal. An end segment has one separator beside it, the middle one
    // has two.
    const Case taps[] = {
        {1,
         {"normal_left.png", "selected_middle.png", "normal_right.png"},
         {"selected_separator.png", "selected_separator.png"}},
        {0,
         {"selected_left.png", "normal_middle.png", "normal_right.png"},
         {"selected_separator.png", "normal_separator.png"}},
        {2,
         {"normal_left.png", "normal_middle.png", "selected_right.png"},
         {"normal_separator.png", "selected_separator.png"}},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.segment);
        touch(control, tap.segment);
        EXPECT_EQ(backgrounds(*control), tap.backgrounds);
        EXPECT_EQ(separatorImages(*control), tap.separators);
        // The tapped segment above the other segments, the separators above it, the arrow on top.
        const auto& views = control->subviews();
        EXPECT_EQ(views.back(), control->indicatorArrow());
        // Three segments make six subviews: three buttons, two separators and the arrow. Counted
        // from the end, the arrow is at 5, the last separator at 4 and the tapped segment at 2, in
        // front of the other two buttons.
        EXPECT_EQ(views[views.size() - 2], control->separators()->lastObject());
        EXPECT_EQ(views[views.size() - 4], buttons(*control)[tap.segment]);
    }

    control->setSelectedSegmentIndex(1);
    // The new width forces a rebuild, with edges at 0, 100 and 200. The selection has to be drawn
    // again from the index alone.
    control->setFrame(CGRectMake(20, 100, 300, 30));
    EXPECT_EQ(backgrounds(*control),
              (std::vector<std::string>{"normal_left.png", "selected_middle.png", "normal_right.png"}));
    EXPECT_EQ(separatorImages(*control),
              (std::vector<std::string>{"selected_separator.png", "selected_separator.png"}));
    const auto& views = control->subviews();
    EXPECT_EQ(views[2], buttons(*control)[1]);  // in front of the other segments, below the separators
    // A rebuild puts the arrow back under the first segment, whatever is selected.
    EXPECT_EQ(control->indicatorArrow()->frame().origin.x, 50.5);
}

TEST_F(SKSegmentedControlTest, TheArrowSlidesUnderTheTappedSegmentInHalfASecond) {
    auto control = placeControl(titles({"A", "B", "C"}));
    const auto arrow = control->indicatorArrow();
    // A build puts the arrow's left edge at the middle of the first segment, 94 / 2 = 47. A tap
    // centres the arrow instead: 233.5 less half its width of 14 gives 226.5.
    EXPECT_EQ(arrow->frame(), CGRectMake(47, 29, 14, 8));
    touch(control, 2);
    // The last segment (187, width 93) has its centre at 233.5: the arrow's centre goes there.
    EXPECT_EQ(arrow->frame(), CGRectMake(226.5, 29, 14, 8));
    app->advance(0.25);
    // The view's own frame holds the final place as soon as the tap is handled; the presentation
    // layer tells where the arrow is drawn at this moment. The test asks only for a place between
    // the two ends, so it does not depend on the timing curve.
    const CGFloat halfway = arrow->layer()->presentationLayer()->frame().origin.x;
    EXPECT_GT(halfway, 47);
    EXPECT_LT(halfway, 226.5);
    // Brings the total to 0.55 s, just past the half second the slide takes.
    app->advance(0.3);
    EXPECT_EQ(arrow->layer()->presentationLayer()->frame(), CGRectMake(226.5, 29, 14, 8));
    EXPECT_EQ(control->indicatorArrow(), arrow);  // a tap moves the arrow; it does not make a new one
}

TEST_F(SKSegmentedControlTest, AMomentaryControlDropsTheLookAfterAFifthOfASecondAndKeepsTheIndex) {
    auto control = placeControl(titles({"A", "B", "C"}));
    control->setMomentary(true);
    touch(control, 1);
    // The two advances lie on either side of the 0.2 s limit: at 0.15 s the look is still there,
    // at 0.25 s it is gone.
    app->advance(0.15);
    EXPECT_EQ(backgrounds(*control)[1], "selected_middle.png");
    app->advance(0.1);
    EXPECT_EQ(backgrounds(*control), (std::vector<std::string>{kNormal[0], kNormal[1], kNormal[2]}));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    // Only the segment's background falls back. The separators and the arrow go on marking the
    // segment, in line with the index that is kept.
    EXPECT_EQ(separatorImages(*control),
              (std::vector<std::string>{"selected_separator.png", "selected_separator.png"}));
    EXPECT_EQ(control->indicatorArrow()->frame().origin.x, 93 + 95 / 2.0 - 7);
    EXPECT_EQ(events->indices, std::vector<int64_t>{1});
}

// What the control may meet within the momentary 0.2 s: a new frame, new
// items, or going away altogether.
TEST_F(SKSegmentedControlTest, ARebuildDuringTheMomentaryLookEndsCleanly) {
    struct Case {
        const char* name;
        // Takes the pointer by reference so that the "released" case can give up the test's own
        // hold on the control as well as the window's.
        std::function<void(std::shared_ptr<SKSegmentedControl>&)> during;
        std::vector<std::string> backgrounds;
        int64_t index;
    };
    const Case cases[] = {
        {"a new frame",
         [](auto& control) { control->setFrame(CGRectMake(20, 100, 240, 30)); },
         {kNormal[0], kNormal[1], kNormal[2]},
         1},
        {"new items",
         [](auto& control) {
             // Index 1 exists in the new build too, but as the right end. Whatever is still
             // pending for the tapped middle segment must leave normal_right.png there.
             control->setSegments(titles({"X", "Y"}));
         },
         {"normal_left.png", "normal_right.png"},
         -1},
        {"one item", [](auto& control) { control->setSegments(titles({"X"})); }, {}, -1},
        {"released", [](auto& control) { control->removeFromSuperview(), control.reset(); }, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = placeControl(titles({"A", "B", "C"}));
        control->setMomentary(true);
        touch(control, 1);
        // The change comes at 0.1 s, while the look is still on, and the next advance goes past
        // 0.2 s, when it would be dropped.
        app->advance(0.1);
        c.during(control);
        app->advance(0.2);
        // With the control released there is nothing left to compare; the case is about getting
        // through the advance above.
        if (!control) continue;
        EXPECT_EQ(backgrounds(*control), c.backgrounds);
        EXPECT_EQ(control->selectedSegmentIndex(), c.index);
        control->removeFromSuperview();
    }
}

TEST_F(SKSegmentedControlTest, ItemsThatAreNoTitleOrImageGiveBlankSegmentsAndOneItemShowsNothing) {
    const auto image = UIImage::imageNamed("icon_flight.png");
    ASSERT_NE(image, nullptr);
    auto items = NSMutableArray::array();
    items->addObject(NSStr("A"));
    items->addObject(image);
    // Neither a string nor an image: such an item still takes up a segment and its share of the
    // width, with nothing drawn on it.
    items->addObject(NSNumber::numberWithInt(7));
    items->addObject(NSDictionary::dictionary());
    auto control = placeControl(items);
    const auto segments = buttons(*control);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_STREQ(segments[0]->titleForState(UIControlStateNormal)->UTF8String(), "A");
    EXPECT_EQ(segments[1]->imageForState(UIControlStateNormal), image);
    EXPECT_EQ(segments[1]->titleForState(UIControlStateNormal), nullptr);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(segments[i]->titleForState(UIControlStateNormal), nullptr) << i;
        EXPECT_EQ(segments[i]->imageForState(UIControlStateNormal), nullptr) << i;
    }
    EXPECT_STREQ(control->titleForSegmentAtIndex(0)->UTF8String(), "A");
    EXPECT_EQ(control->titleForSegmentAtIndex(1), nullptr);
    EXPECT_EQ(control->imageForSegmentAtIndex(1), image);
    EXPECT_EQ(control->imageForSegmentAtIndex(2), nullptr);
    // Index 4 is one past the four items and gives nil, as an item of the wrong kind does.
    EXPECT_EQ(control->titleForSegmentAtIndex(4), nullptr);

    // A nil title or image is a blank segment that counts.
    control->insertSegmentWithImage(nullptr, 4);
    // The insert at 4 equals the count and therefore appends. Replacing with nil blanks segment 0
    // where it stands and does not remove it, so the count ends at five.
    control->setTitleForSegmentAtIndex(nullptr, 0);
    EXPECT_EQ(control->numberOfSegments(), 5u);
    EXPECT_EQ(control->titleForSegmentAtIndex(0), nullptr);
    EXPECT_EQ(buttons(*control)[0]->titleForState(UIControlStateNormal), nullptr);

    control->setSegments(titles({"only"}));
    EXPECT_TRUE(control->subviews().empty());
    // The separators are an empty array and not nil, so callers can go on counting them, while the
    // arrow is nil.
    EXPECT_EQ(control->separators()->count(), 0u);
    EXPECT_EQ(control->indicatorArrow(), nullptr);
    control->setSegments(nullptr);
    EXPECT_TRUE(control->subviews().empty());
}

// A build of fewer than two items keeps the old count, while the editing calls
// test against it: none of them may reach past the items that are left.
TEST_F(SKSegmentedControlTest, TheEditingCallsTouchNothingPastTheItemsWhenTheCountIsStale) {
    auto control = placeControl(titles({"A", "B", "C"}));
    auto one = titles({"X"});
    control->setSegments(one);
    ASSERT_EQ(control->numberOfSegments(), 3u);
    // Setting the single item has sent its own -1, which must not be taken for an event of the
    // calls below.
    events->indices.clear();
    // These three indices pass a test against the old count of 3, since 2 and 1 are below it and 3
    // is allowed for an insert, yet all lie past the end of the one item. They must change nothing
    // and send nothing.
    control->removeSegmentAtIndex(2);
    control->setTitleForSegmentAtIndex(NSStr("Y"), 1);
    control->insertSegmentWithTitle(NSStr("Y"), 3);
    control->setSelectedSegmentIndex(2);  // no segment on screen has it: stored only
    EXPECT_EQ(one->count(), 1u);
    EXPECT_TRUE(events->indices.empty());
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(control->titleForSegmentAtIndex(2), nullptr);

    // Appends to the one item. Two items are enough for a real build, which brings the count up to
    // date at 2 and resets the stored index from 2 to -1, with an event.
    control->insertSegmentWithTitle(NSStr("Y"), 1);  // within both counts
    EXPECT_EQ(events->indices, std::vector<int64_t>{-1});
    EXPECT_EQ(control->numberOfSegments(), 2u);
    EXPECT_EQ(buttons(*control).size(), 2u);

    // Emptying the control leaves the count stale again, now at 2 with no items. An insert at 2 is
    // therefore refused, while one at 0 is valid for both.
    control->removeAllSegments();
    control->insertSegmentWithTitle(NSStr("Z"), 2);  // at most 2 by the count, but no items
    EXPECT_EQ(one->count(), 0u);
    control->insertSegmentWithTitle(NSStr("Z"), 0);
    EXPECT_EQ(one->count(), 1u);
}

TEST_F(SKSegmentedControlTest, BadWidthsAndImagesGiveAClearLayout) {
    // With no width all edges fall on 0, and only the one-point overlap gives the first two
    // segments any width.
    const std::vector<CGRect> nothingToShare{{0, 0, 1, 30}, {0, 0, 1, 30}, {0, 0, 0, 30}};
    struct Case {
        const char* name;
        CGFloat width;
        std::vector<CGRect> frames;
    };
    // For -50 the control shares 50 points: the edges are 0, 16.67 -> 17 and 33.33 -> 33, so the
    // widths are 17 + 1 = 18, 33 - 17 + 1 = 17 and 50 - 33 = 17. A width that is not a number is
    // laid out as zero.
    const Case cases[] = {
        {"zero", 0, nothingToShare},
        // The platform keeps a negative width as a positive one further left.
        {"negative", -50, {{0, 0, 18, 30}, {17, 0, 17, 30}, {33, 0, 17, 30}}},
        {"not a number", std::nan(""), nothingToShare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = placeControl(titles({"A", "B", "C"}), CGRectMake(20, 100, 280, 30));
        control->setFrame(CGRectMake(20, 100, c.width, 30));
        EXPECT_EQ(frames(*control), c.frames);
        // No expectation follows, as the segments may have no area to hit; the touch just has to
        // be handled.
        touch(control, 0);
        control->removeFromSuperview();
    }

    // A hundred segments in 280 points: each two or three points wide, every
    // one overlapping the next by a point, the last ending at the right edge.
    auto many = NSMutableArray::array();
    for (int i = 0; i < 100; ++i) many->addObject(NSStr(std::to_string(i)));
    auto crowded = placeControl(many);
    const auto crowdedFrames = frames(*crowded);
    ASSERT_EQ(crowdedFrames.size(), 100u);
    // Stops before the last segment, which has no neighbour to overlap: it runs from 277.2 -> 277
    // to 280.
    for (std::size_t i = 0; i + 1 < crowdedFrames.size(); ++i) {
        EXPECT_EQ(CGRectGetMaxX(crowdedFrames[i]) - 1, crowdedFrames[i + 1].origin.x) << i;
        EXPECT_GE(crowdedFrames[i].size.width, 3) << i;
        EXPECT_LE(crowdedFrames[i].size.width, 4) << i;
    }
    EXPECT_EQ(CGRectGetMaxX(crowdedFrames.back()), 280);
    // Segment 57 starts at 159.6 -> 160 and the next at 162.4 -> 162, so it is 3 wide and is
    // touched at 161.5. The one before ends at 161, so the finger meets this segment alone.
    touch(crowded, 57);
    EXPECT_EQ(crowded->selectedSegmentIndex(), 57);
    EXPECT_EQ(separatorImages(*crowded)[56], "selected_separator.png");
    EXPECT_EQ(separatorImages(*crowded)[57], "selected_separator.png");
    crowded->removeFromSuperview();

    // Nil images: segments without backgrounds, separators of no size.
    auto bare = placeControl(titles({"A", "B", "C"}));
    // Takes effect on the control already on the screen: the next lines see the changed images
    // without setting the items again.
    bare->setNormalImageLeft(nullptr);
    bare->setNormalSeparator(nullptr);
    EXPECT_EQ(backgrounds(*bare), (std::vector<std::string>{"(none)", kNormal[1], kNormal[2]}));
    EXPECT_EQ(as<UIImageView>(bare->separators()->objectAtIndex(1))->frame(), CGRectMake(187, 0, 0, 0));
    // Tapping the last segment first gives the second separator the selected image, so tapping the
    // first one then has to put the nil image back. A nil normal image does not stop the first
    // segment from getting its selected one.
    touch(bare, 2);
    touch(bare, 0);
    EXPECT_EQ(backgrounds(*bare), (std::vector<std::string>{"selected_left.png", kNormal[1], kNormal[2]}));
    EXPECT_EQ(separatorImages(*bare), (std::vector<std::string>{"selected_separator.png", "(none)"}));
}

// A listener that changes the items while a tap is being handled leaves the
// new build as it is.
TEST_F(SKSegmentedControlTest, AListenerThatReplacesTheItemsEndsTheTap) {
    auto control = placeControl(titles({"A", "B", "C"}));
    auto replacer = std::make_shared<SegmentEvents>();
    control->addTarget(replacer, "replace:", UIControlEventValueChanged,
                       [](const id& target, const id& sender, const id&) {
                           auto owner = as<SegmentEvents>(target);
                           // Setting the items sends value changed again, from inside this call.
                           // Without this check each replacement would start another, without end.
                           if (!owner->indices.empty()) return;
                           // Has to come before the items are set, because the nested event
                           // arrives during that call and looks for this mark.
                           owner->indices.push_back(0);
                           as<SKSegmentedControl>(sender)->setSegments(titles({"X", "Y"}));
                       });
    // The tapped index 2 does not exist among the two new items. Had the tap gone on after its
    // event, it would have marked a segment or moved the arrow in a build it does not belong to.
    touch(control, 2);
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    EXPECT_EQ(backgrounds(*control), (std::vector<std::string>{"normal_left.png", "normal_right.png"}));
    EXPECT_EQ(separatorImages(*control), std::vector<std::string>{"normal_separator.png"});
    // The place a build gives it: the first of two segments in 280 points is 141 wide, and half of
    // that is 70.5.
    EXPECT_EQ(control->indicatorArrow()->frame().origin.x, 70.5);
}

// Kept last: the look depends on the generated images.
TEST_F(SKSegmentedControlTest, LooksWithItsMiddleSegmentSelected) {
    // The arrow hangs below the control's own 30 points: placed at 4, it ends at 4 + 29 + 8 = 41,
    // inside the backdrop's 44. Drawing the control alone would cut it off.
    auto backdrop = place<UIView>(CGRectMake(0, 100, 320, 44));
    backdrop->setBackgroundColor(UIColor::whiteColor());
    auto control = UIView::make<SKSegmentedControl>(CGRectMake(20, 4, 280, 30));
    backdrop->addSubview(control);
    control->setSegments(titles({"Mon", "Tue", "Wed"}));
    touch(control, 1);
    // Longer than the arrow's half-second slide, so the picture shows it at rest.
    app->advance(0.6);
    UIGraphicsBeginImageContextWithOptions(backdrop->bounds().size, false, UIScreen::mainScreen()->scale());
    backdrop->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    // The image has to be taken before the context ends, and the context ends before the
    // assertion, so a failure there leaves no image context open.
    UIGraphicsEndImageContext();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(wayminder::testing::matchesGolden(image->CGImage(),
                                                  wayminder::testing::goldenPath("segmented-control-middle")));
}

}  // namespace sk_segmented_control_tests

// Sliders driven by fingers on the manual clock: where the thumb sits for a
// value, continuous and end-only value-changed events, touches off the thumb,
// the animated thumb, and an on/off switch made as a slider subclass that
// toggles at touch-down and snaps the thumb to the new end at touch-up,
// whatever path the finger took.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QuartzCore/CALayer.h"
#include "TouchSender.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UISlider.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControlScreen.h"

namespace slider_tests {

using basic_view_pixels::solidImage;

// The value-changed events a control sent, with what the sender showed then.
class EventLog : public NSObject {
public:
    // One entry per value-changed event, in the order sent.
    std::vector<float> values;
    // Filled only when the sender is a ToggleSwitch; plain sliders leave it empty.
    std::vector<bool> states;
};

// An on/off switch built on the slider as the app's settings screen has it:
// the value is only ever 0 or 1, the state flips at touch-down wherever the
// finger lands, and the thumb slides to the new end when the finger lifts.
class ToggleSwitch : public UISlider {
public:
    // The thumb's left edge travels 95 - 40 = 55 points, so its centre is at 20 when off and at 75
    // when on.
    static constexpr CGFloat kWidth = 95, kHeight = 27, kThumbWidth = 40;

    // Takes only the origin from the caller: a frame of 200 by 50 still gives a switch of 95 by
    // 27.
    void initWithFrame(CGRect frame) override {
        UISlider::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
        setThumbImage(solidImage(40, 27, 1, 0xff808080), UIControlStateNormal);
        setMinimumTrackImage(solidImage(8, 27, 1, 0xff2060d0), UIControlStateNormal);
        setMaximumTrackImage(solidImage(8, 27, 1, 0xffe0e0e0), UIControlStateNormal);
        setMinimumValue(0);
        setMaximumValue(1);
        // A drag must not report the values it passes through; the switch is to send one event per
        // touch.
        setContinuous(false);
        setOn(false);
    }
    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    // Sets the state and brings the value into line with it, sending no event. Callers that need
    // one send it themselves or leave it to the slider.
    void setOn(bool on, bool animated) {
        on_ = on;
        if (!animated) {
            setValue(on ? 1 : 0);
            return;
        }
        // The value changes at once; inside this block only the thumb's appearance takes 0.2 s to
        // catch up. Each begin needs its commit, which is why the plain case returns before it.
        UIView::beginAnimations("ToggleSwitch", nullptr);
        UIView::setAnimationDuration(0.2);
        setValue(on ? 1 : 0);
        UIView::commitAnimations();
    }
    // Flips the state wherever the finger lands, but leaves the value alone until the touch ends.
    // The flag is cleared here so that an earlier touch on the thumb can't count for this one.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
        UISlider::touchesBegan(touches, event);
        touchedSelf_ = false;
        on_ = !on_;
    }
    // Reached only for a touch the slider tracks, that is, one that began on the thumb. The drag
    // may have left the value anywhere, so after the base class has finished, setOn moves it to
    // the end that matches the state chosen at touch-down.
    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override {
        UISlider::endTrackingWithTouch(touch, event);
        touchedSelf_ = true;
        setOn(on_, true);
    }
    // The base call must come first: it is what runs endTrackingWithTouch, and the flag tested
    // below tells whether that happened.
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
        UISlider::touchesEnded(touches, event);
        // A touch off the thumb is never tracked, so the slider neither moves nor reports
        // anything; both are done here. Sending without this test would report a thumb touch
        // twice.
        if (!touchedSelf_) {
            setOn(on_, true);
            sendActionsForControlEvents(UIControlEventValueChanged);
        }
    }

private:
    // Kept apart from the value, because during a drag the value follows the finger while the
    // state has already flipped.
    bool on_ = false;
    // True once tracking has ended for the current touch, meaning the slider has handled the event
    // itself.
    bool touchedSelf_ = false;
};

class UISliderTest : public control_screen::ControlScreenTest {
protected:
    void SetUp() override {
        ControlScreenTest::SetUp();
        // A new log for each test, made before any placeLogged call hands it out as the target.
        log = std::make_shared<EventLog>();
    }
    // A slider of class T whose value changes the log records.
    template <class T>
    std::shared_ptr<T> placeLogged(CGRect frame) {
        auto control = place<T>(frame);
        // The handler captures nothing and reaches the log through the target it is passed. It
        // reads the sender during the event, so the log holds what the control showed at that
        // moment.
        control->addTarget(log, "changed:", UIControlEventValueChanged,
                           [](const id& target, const id& sender, const id&) {
                               auto slider = as<UISlider>(sender);
                               as<EventLog>(target)->values.push_back(slider->value());
                               if (auto toggle = std::dynamic_pointer_cast<ToggleSwitch>(slider)) {
                                   as<EventLog>(target)->states.push_back(toggle->isOn());
                               }
                           });
        return control;
    }
    // Relies on the slider adding its thumb as the third subview; at() throws if there are fewer.
    static std::shared_ptr<UIView> thumbView(const UISlider& slider) { return slider.subviews().at(2); }

    std::shared_ptr<EventLog> log;
};

TEST_F(UISliderTest, ThumbRectFollowsTheValueAndPinsIt) {
    auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
    slider->setMinimumValue(0);
    slider->setMaximumValue(10);
    const CGRect bounds = slider->bounds();
    const CGRect track = slider->trackRectForBounds(bounds);
    EXPECT_EQ(track, CGRectMake(0, 14, 200, kUISliderDefaultTrackHeight));
    struct Case {
        float value;
        CGFloat x;
    };
    // The default thumb is 23 wide: its left edge travels 0 ... 177.
    for (const auto& c : {Case{-5, 0}, Case{0, 0}, Case{2.5, 44.25}, Case{5, 88.5}, Case{10, 177}, Case{40, 177}}) {
        // A quarter of the range gives 0.25 * 177 = 44.25, while -5 and 40 are pinned to the ends.
        // Vertically the thumb is centred: (30 - 23) / 2 = 3.5.
        EXPECT_EQ(slider->thumbRectForBounds(bounds, track, c.value), CGRectMake(c.x, 3.5, 23, 23)) << c.value;
    }
    // With an image, its size; an empty range keeps the thumb at the left end.
    slider->setThumbImage(solidImage(40, 20, 1, 0xff000000), UIControlStateNormal);
    // The wider thumb has less room: (200 - 40) / 2 = 80 across and (30 - 20) / 2 = 5 down.
    EXPECT_EQ(slider->thumbRectForBounds(bounds, track, 5), CGRectMake(80, 5, 40, 20));
    // Minimum and maximum are now both 0, where working out the value's share of the range would
    // divide zero by zero.
    slider->setMaximumValue(0);
    EXPECT_EQ(slider->thumbRectForBounds(bounds, track, 0), CGRectMake(0, 5, 40, 20));
    // The thumb view stands where the rectangle says.
    slider->setMaximumValue(10);
    // The range has to be widened first, or the 5 would be pinned to 0.
    slider->setValue(5);
    EXPECT_EQ(thumbView(*slider)->frame(), CGRectMake(80, 5, 40, 20));
}

TEST_F(UISliderTest, ValueIsPinnedToTheRangeAndSetsSendNothing) {
    auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
    // The range is still the default one, which ends at 1.
    slider->setValue(3);
    EXPECT_EQ(slider->value(), 1);
    slider->setMaximumValue(10);
    // Set again because the first 3 was stored as 1.
    slider->setValue(3);
    EXPECT_EQ(slider->value(), 3);
    slider->setMaximumValue(2);
    EXPECT_EQ(slider->value(), 2) << "a lower maximum pins the value";
    // One call moves all three: the minimum passes the maximum of 2, which rises to 5, and the
    // value is pinned into the single point left.
    slider->setMinimumValue(5);
    EXPECT_EQ(slider->minimumValue(), 5);
    EXPECT_EQ(slider->maximumValue(), 5) << "the maximum follows a minimum above it";
    EXPECT_EQ(slider->value(), 5);
    EXPECT_TRUE(log->values.empty());
}

TEST_F(UISliderTest, ContinuousSendsEveryMoveOtherwiseOnceAtTheEnd) {
    struct Case {
        bool continuous;
        std::size_t events;
    };
    // Four moves give four events when continuous, so lifting the finger adds none of its own.
    for (const auto& c : {Case{true, 4}, Case{false, 1}}) {
        SCOPED_TRACE(c.continuous ? "continuous" : "not continuous");
        log->values.clear();
        auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
        slider->setContinuous(c.continuous);
        // From the thumb's centre (11.5) to the track's middle in four moves.
        app->drag(at(slider, 11.5, 15), at(slider, 100, 15), 0.4, 4);
        // The finger moved 88.5 points, half of the thumb's 177-point travel.
        EXPECT_NEAR(slider->value(), 0.5, 1e-6);
        ASSERT_EQ(log->values.size(), c.events);
        EXPECT_NEAR(log->values.back(), 0.5, 1e-6);
        // Each event must carry a higher value than the one before, as the finger only moves
        // right. With a single event the loop does nothing.
        for (std::size_t i = 1; i < log->values.size(); ++i) EXPECT_GT(log->values[i], log->values[i - 1]);
        // The next round places its slider in the same spot, so this one must not be left there to
        // take the touches.
        slider->removeFromSuperview();
    }
}

TEST_F(UISliderTest, GrabbingTheThumbOffCentreKeepsTheGrip) {
    auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
    slider->setValue(0.5);
    // Grabbed 8 points right of its centre (100) and moved 17.7 to the right:
    // the centre goes to 117.7, a tenth of the 177-point travel further.
    app->drag(at(slider, 108, 15), at(slider, 125.7, 15), 0.2, 2);
    EXPECT_NEAR(slider->value(), 0.6, 1e-4);
}

TEST_F(UISliderTest, TouchesOffTheThumbMoveNothing) {
    for (bool continuous : {true, false}) {
        log->values.clear();
        auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
        slider->setContinuous(continuous);
        // At value 0 the thumb covers 0 to 23, so 150 is well clear of it.
        app->tap(at(slider, 150, 15));
        // Ends on the thumb but starts off it: where the touch begins decides, and passing over
        // the thumb later does not grab it.
        app->drag(at(slider, 150, 15), at(slider, 20, 15), 0.2, 4);
        EXPECT_EQ(slider->value(), 0) << continuous;
        EXPECT_TRUE(log->values.empty()) << continuous;
        slider->removeFromSuperview();
    }
}

TEST_F(UISliderTest, AnimatedValueSlidesTheThumb) {
    auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
    slider->setValue(1, true);
    EXPECT_EQ(thumbView(*slider)->frame().origin.x, 177) << "the model is at the end at once";
    app->advance(kUISliderAnimationDuration / 2);
    // The position is the thumb's centre, so it runs from 11.5 to 177 + 11.5 = 188.5. Half-way
    // through only "strictly between" is checked, which holds for any easing curve.
    const CGFloat shown = thumbView(*slider)->layer()->presentationLayer()->position().x;
    EXPECT_GT(shown, 11.5);
    EXPECT_LT(shown, 188.5);
    // One and a half durations have now passed, so the animation is over.
    app->advance(kUISliderAnimationDuration);
    EXPECT_EQ(thumbView(*slider)->layer()->presentationLayer()->position().x, 188.5);
    EXPECT_TRUE(log->values.empty());
}

TEST_F(UISliderTest, ImagesPerStateFallBackToNormal) {
    auto slider = placeLogged<UISlider>(CGRectMake(20, 100, 200, 30));
    // Same size, different objects: the checks below compare pointers, not pixels.
    auto normal = solidImage(30, 30, 1, 0xff000000);
    auto disabled = solidImage(30, 30, 1, 0xffff0000);
    slider->setThumbImage(normal, UIControlStateNormal);
    slider->setThumbImage(disabled, UIControlStateDisabled);
    auto thumb = std::dynamic_pointer_cast<UIImageView>(thumbView(*slider));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->image(), normal);
    slider->setEnabled(false);
    EXPECT_EQ(slider->currentThumbImage(), disabled);
    EXPECT_EQ(thumb->image(), disabled);
    // The slider is still disabled, so taking its image away has to bring the normal one back at
    // once.
    slider->setThumbImage(nullptr, UIControlStateDisabled);
    EXPECT_EQ(thumb->image(), normal);
    // Asking for a state returns only what was set for it; the fallback to normal applies to the
    // image in use.
    EXPECT_EQ(slider->thumbImageForState(UIControlStateHighlighted), nullptr);
    EXPECT_EQ(slider->currentMinimumTrackImage(), nullptr);
}

// The switch: every touch toggles it once and leaves the thumb at the new
// end, however the finger moved; one value-changed event reports the state.
TEST_F(UISliderTest, ToggleSwitchEndsOnTheToggledState) {
    using Gesture = std::function<void(TouchSender&, const std::shared_ptr<ToggleSwitch>&)>;
    struct Case {
        const char* what;
        bool startOn;
        Gesture gesture;
    };
    const Case cases[] = {
        {"a tap on the thumb", false, [this](auto& f, auto& s) { f.tap(at(s, 20, 13)); }},
        {"a tap on the track", false, [this](auto& f, auto& s) { f.tap(at(s, 85, 13)); }},
        {"a tap on the thumb when on", true, [this](auto& f, auto& s) { f.tap(at(s, 75, 13)); }},
        {"a tap on the track when on", true, [this](auto& f, auto& s) { f.tap(at(s, 10, 13)); }},
        {"a drag half-way, let go there", false,
         [this](auto& f, auto& s) {
             f.down(at(s, 20, 13));
             app->clock().advance(0.1);
             // 47.5 lies midway between the two centres, 20 and 75, so the value alone could not
             // say which end to take.
             f.move(at(s, 47.5, 13));
             f.up();
         }},
        {"a drag half-way and back", false,
         [this](auto& f, auto& s) {
             f.down(at(s, 20, 13));
             app->clock().advance(0.1);
             f.move(at(s, 47.5, 13));
             app->clock().advance(0.1);
             // The thumb is back where it started with the value at 0, yet the switch must still
             // end on.
             f.move(at(s, 20, 13));
             f.up();
         }},
        {"a drag all the way and back when on", true,
         [this](auto& f, auto& s) {
             f.down(at(s, 75, 13));
             app->clock().advance(0.1);
             // The drag reaches the off end and returns, which must neither toggle a second time
             // nor add an event.
             f.move(at(s, 20, 13));
             app->clock().advance(0.1);
             f.move(at(s, 75, 13));
             f.up();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->values.clear();
        log->states.clear();
        auto toggle = placeLogged<ToggleSwitch>(CGRectMake(40, 200, 200, 50));
        EXPECT_EQ(toggle->frame(), CGRectMake(40, 200, 95, 27));
        // Sends no event, so whatever the log holds afterwards comes from the gesture.
        toggle->setOn(c.startOn);
        TouchSender fingers(app->clock(), app->window());
        c.gesture(fingers, toggle);
        // Longer than the 0.2 s slide, so the shown thumb has come to rest.
        app->advance(0.3);
        const bool expected = !c.startOn;
        EXPECT_EQ(toggle->isOn(), expected);
        EXPECT_EQ(toggle->value(), expected ? 1 : 0);
        // 95 - 40 = 55 when on; adding half the thumb's width gives the centres 75 and 20 checked
        // below.
        const CGFloat thumbX = expected ? ToggleSwitch::kWidth - ToggleSwitch::kThumbWidth : 0;
        EXPECT_EQ(thumbView(*toggle)->frame().origin.x, thumbX);
        EXPECT_EQ(thumbView(*toggle)->layer()->presentationLayer()->position().x,
                  thumbX + ToggleSwitch::kThumbWidth / 2);
        // Compares the whole list: exactly one event, and the state was already the new one when
        // it was sent.
        EXPECT_EQ(log->states, std::vector<bool>{expected});
        toggle->removeFromSuperview();
    }
}

TEST_F(UISliderTest, ToggleSwitchSetOnSendsNothing) {
    auto toggle = placeLogged<ToggleSwitch>(CGRectMake(40, 200, 95, 27));
    toggle->setOn(true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggle->value(), 1);
    // Read without advancing the clock, so a slide still under way would show here.
    EXPECT_EQ(thumbView(*toggle)->layer()->presentationLayer()->position().x, 75) << "moved without animation";
    // The animated form must be as silent as the plain one, even after its slide has ended.
    toggle->setOn(false, true);
    app->advance(0.3);
    EXPECT_EQ(toggle->value(), 0);
    EXPECT_TRUE(log->values.empty());
}

}  // namespace slider_tests

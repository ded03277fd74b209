// Who gets a touch when views compete for it: exclusive touch between views
// of one window, and a control against an ancestor's tap recogniser.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSRunLoopClock.h"
#include "TouchSender.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace ControlTouchRulesTests {

using Log = std::vector<std::string>;

// Target shared by the buttons and the tap recognisers of a test. They append to one list, so a
// comparison with it checks who acted, in what order, and that nobody else did.
class Recorder : public NSObject {
public:
    Log log;
};

std::shared_ptr<UIButton> buttonLogging(CGRect frame, const std::shared_ptr<Recorder>& recorder,
                                        const std::string& name) {
    auto button = UIView::make<UIButton>(frame);
    // The closure reaches the recorder through its target argument and captures only a copy of the
    // name, so it holds no reference of its own to the recorder and does not depend on the
    // caller's string.
    button->addTarget(recorder, "pressed:", UIControlEventTouchUpInside,
                      [name](const id& target, const id&, const id&) { as<Recorder>(target)->log.push_back(name); });
    return button;
}

class ControlTouchRules : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the window already exists here.
    ControlTouchRules() { window->setHidden(false); }

    // Declaration order matters: the members are built from top to bottom, and the touch sender at
    // the end takes both this clock and the window.
    NSManualClock clock;
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    TouchSender fingers{clock, window};
};

// Two buttons pressed together: the first finger comes down, then the second,
// then the first lifts and the second; after that each button is tapped alone.
TEST_F(ControlTouchRules, AnExclusiveViewAndTheOthersDoNotShareTouches) {
    struct Case {
        const char* name;
        bool leftExclusive;
        bool rightExclusive;
        bool leftFirst;
        Log pressed;  // by the two fingers together
    };
    // A view being exclusive works both ways. In "the exclusive one second" the right button holds
    // a finger already, so the exclusive left one is refused; in "the other exclusive, pressed
    // first" the plain left button keeps its touch and the exclusive right one gets none. In each
    // refused case the earlier finger wins.
    const Case cases[] = {
        {"neither exclusive", false, false, true, {"left", "right"}},
        {"the exclusive one first", true, false, true, {"left"}},
        {"the exclusive one second", true, false, false, {"right"}},
        {"the other exclusive, pressed first", false, true, true, {"left"}},
        {"both exclusive", true, true, false, {"right"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder belongs to the fixture and outlives the case, so entries of the case before
        // must go first.
        recorder->log.clear();
        auto left = buttonLogging(CGRectMake(0, 0, 100, 44), recorder, "left");
        auto right = buttonLogging(CGRectMake(200, 0, 100, 44), recorder, "right");
        left->setExclusiveTouch(c.leftExclusive);
        right->setExclusiveTouch(c.rightExclusive);
        window->addSubview(left);
        window->addSubview(right);
        const CGPoint leftPoint = CGPointMake(50, 20), rightPoint = CGPointMake(250, 20);

        // The frames span x 0 to 100 and 200 to 300, so x 50 lands on the left button and x 250 on
        // the right. With leftFirst false the first finger goes to 250.
        auto first = fingers.down(c.leftFirst ? leftPoint : rightPoint);
        auto second = fingers.down(c.leftFirst ? rightPoint : leftPoint);
        const auto& firstButton = c.leftFirst ? left : right;
        const auto& secondButton = c.leftFirst ? right : left;
        EXPECT_TRUE(firstButton->isHighlighted());
        // One exclusive button of the two is enough to keep the second finger's button from
        // highlighting, whichever of them it is.
        const bool shared = !c.leftExclusive && !c.rightExclusive;
        EXPECT_EQ(secondButton->isHighlighted(), shared);
        // The fingers lift in the order they came down, which gives "left" before "right" when
        // both touches count.
        fingers.up(first);
        fingers.up(second);
        EXPECT_EQ(recorder->log, c.pressed);

        // With no finger down, each button takes its touch again.
        recorder->log.clear();
        // Right goes before left in every case, so the expected order is the same whichever button
        // was pressed first above.
        fingers.tap(rightPoint);
        fingers.tap(leftPoint);
        EXPECT_EQ(recorder->log, (Log{"right", "left"}));
        // The window is shared by the cases, and the next one puts new buttons at these same
        // frames.
        left->removeFromSuperview();
        right->removeFromSuperview();
    }
}

TEST_F(ControlTouchRules, FingersComingDownInOneEventMeetTheSameRule) {
    auto left = buttonLogging(CGRectMake(0, 0, 100, 44), recorder, "left");
    auto right = buttonLogging(CGRectMake(200, 0, 100, 44), recorder, "right");
    right->setExclusiveTouch(true);
    window->addSubview(left);
    window->addSubview(right);
    // Both in one event, the exclusive button's finger listed first.
    std::vector<std::shared_ptr<UITouch>> touches;
    for (CGPoint point : {CGPointMake(250, 20), CGPointMake(50, 20)}) {
        auto touch = std::make_shared<UITouch>();
        touch->setPhase(UITouchPhase::Began);
        touch->setTapCount(1);
        touch->setWindow(window);
        touch->resetLocationInWindow(point);
        touches.push_back(touch);
    }
    // Both phases reuse the same touch objects, so the lift belongs to the fingers that came down;
    // only the event is new each time.
    auto send = [&](UITouchPhase phase) {
        auto event = std::make_shared<UIEvent>();
        for (const auto& touch : touches) touch->setPhase(phase);
        event->setTouches(UITouchSet(touches.begin(), touches.end()));
        window->sendEvent(event);
    };
    send(UITouchPhase::Began);
    EXPECT_TRUE(right->isHighlighted());
    // The left button is not exclusive itself; it loses its touch to the exclusive one within the
    // same event.
    EXPECT_FALSE(left->isHighlighted());
    send(UITouchPhase::Ended);
    EXPECT_EQ(recorder->log, (Log{"right"}));
}

// A page with a tap recogniser, and a button on it, in the window.
struct TappedPage {
    // The initialiser list names only the button, but page and tap are declared before it and are
    // ready from their own initialisers, so the body can join all three.
    TappedPage(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<Recorder>& recorder)
        : button(buttonLogging(CGRectMake(100, 100, 100, 44), recorder, "button")) {
        page->addGestureRecognizer(tap);
        // The state check limits the entry to a recognised tap; an action sent in another state
        // adds nothing.
        tap->addTarget(recorder, "pageTapped:", [](const id& target, const id& sender, const id&) {
            if (as<UIGestureRecognizer>(sender)->state() == UIGestureRecognizerStateRecognized)
                as<Recorder>(target)->log.push_back("page");
        });
        page->addSubview(button);
        window->addSubview(page);
    }
    // Lets a test or a loop pass build a fresh page in the fixture's window without the old one
    // lying under it.
    ~TappedPage() { page->removeFromSuperview(); }
    // A copy would share the page pointer, and its destructor would take the page out of the
    // window while the first object still used it.
    TappedPage(const TappedPage&) = delete;
    TappedPage& operator=(const TappedPage&) = delete;

    std::shared_ptr<UIView> page = UIView::make(CGRectMake(0, 0, 320, 400));
    std::shared_ptr<UITapGestureRecognizer> tap = std::make_shared<UITapGestureRecognizer>();
    std::shared_ptr<UIButton> button;
};

TEST_F(ControlTouchRules, ATapOnAControlIsTheControlsAndOneBesideItTheAncestorsRecognisers) {
    TappedPage tapped(window, recorder);
    fingers.tap(CGPointMake(150, 120));
    EXPECT_EQ(recorder->log, (Log{"button"}));
    // The button covers x 100 to 200 and y 100 to 144, so (20, 300) meets the page alone. The log
    // is not cleared between the taps, hence "button" stays in front.
    fingers.tap(CGPointMake(20, 300));
    EXPECT_EQ(recorder->log, (Log{"button", "page"}));
}

TEST_F(ControlTouchRules, OnlyAnEnabledControlThatActsOnTheTapKeepsItFromAnAncestorsSingleTap) {
    struct Case {
        const char* name;
        std::function<void(TappedPage&)> setUp;
        Log tapped;
    };
    // The last case moves the recogniser from the page to the button. The expected entry is still
    // "page", because that word comes from the recogniser's action, and the button's own action
    // must not appear.
    const Case cases[] = {
        {"an enabled button with an action", [](TappedPage&) {}, {"button"}},
        {"a disabled button", [](TappedPage& t) { t.button->setEnabled(false); }, {"page"}},
        {"a button without an action",
         [](TappedPage& t) { t.button->removeTarget(nullptr, "", UIControlEventAllEvents); },
         {"page"}},
        {"the button's own recogniser",
         [](TappedPage& t) {
             t.page->removeGestureRecognizer(t.tap);
             t.button->addGestureRecognizer(t.tap);
         },
         {"page"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->log.clear();
        TappedPage tapped(window, recorder);
        // Runs after the page is in the window and before the tap, so each case changes a complete
        // hierarchy.
        c.setUp(tapped);
        fingers.tap(CGPointMake(150, 120));
        EXPECT_EQ(recorder->log, c.tapped);
        clock.advance(1);
    }
}

TEST_F(ControlTouchRules, AnAncestorsDoubleTapIsNotRefused) {
    TappedPage tapped(window, recorder);
    tapped.tap->setNumberOfTapsRequired(2);
    fingers.tap(CGPointMake(150, 120), 1);
    clock.advance(0.1);
    fingers.tap(CGPointMake(150, 120), 2);
    // Stops the test before back() is called on an empty vector, which would be undefined. Only
    // the last entry is checked, so entries from the button before it are allowed.
    ASSERT_FALSE(recorder->log.empty());
    EXPECT_EQ(recorder->log.back(), "page");
}

}  // namespace ControlTouchRulesTests

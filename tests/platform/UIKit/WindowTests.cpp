// Windows: the windows list and the key window, the responder chain and the
// first responder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace window_tests {

using Log = std::vector<std::string>;

// Neither override calls the base class, so the log holds just the order in which windows gain and
// lose the key role. The log is shared with the test, which can still read it after a window is
// gone.
class LoggingWindow : public UIWindow {
public:
    LoggingWindow(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void becomeKeyWindow() override { log_->push_back(name_ + " becomeKey"); }
    void resignKeyWindow() override { log_->push_back(name_ + " resignKey"); }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

TEST(Window, TheAppsWindowsComeBeforeThePlatformsAndOneIsKey) {
    auto log = std::make_shared<Log>();
    auto statusBar = UIView::make<LoggingWindow>(CGRectMake(0, 0, 320, 20), "statusBar", log);
    // Shown first of all below, yet expected last in windows(): the app's windows come ahead of
    // one marked as the platform's, whatever the order of showing.
    statusBar->setPlatformWindow(true);
    statusBar->setWindowLevel(UIWindowLevelStatusBar);
    auto main = UIView::make<LoggingWindow>(CGRectMake(0, 0, 320, 568), "main", log);
    auto second = UIView::make<LoggingWindow>(CGRectMake(0, 0, 320, 568), "second", log);
    auto neverShown = UIView::make<LoggingWindow>(CGRectMake(0, 0, 320, 568), "neverShown", log);

    // Four windows exist by now and none is listed, since making a window does not show it.
    // neverShown stays hidden to the end and must not turn up in any later list.
    EXPECT_TRUE(UIWindow::windows().empty());
    EXPECT_TRUE(main->isHidden()) << "a window starts hidden";
    statusBar->setHidden(false);
    main->makeKeyAndVisible();
    second->setHidden(false);
    using Windows = std::vector<std::shared_ptr<UIWindow>>;
    EXPECT_EQ(UIWindow::windows(), (Windows{main, second, statusBar}));
    EXPECT_FALSE(main->isHidden());
    EXPECT_EQ(UIWindow::keyWindow(), main);
    EXPECT_TRUE(main->isKeyWindow());
    EXPECT_FALSE(second->isKeyWindow());

    // The old key window resigns before the new one is told. makeKeyAndVisible above logged the
    // first entry, this call adds "main resignKey" and "second becomeKey", the next adds "second
    // resignKey" and "main becomeKey", and the third adds none: five entries.
    second->makeKeyWindow();
    main->makeKeyWindow();
    main->makeKeyWindow();  // already key: nothing
    EXPECT_EQ(*log,
              (Log{"main becomeKey", "main resignKey", "second becomeKey", "second resignKey", "main becomeKey"}));

    // A window that goes away leaves the list, and the key window with it.
    main.reset();
    // The local was the last strong reference to main, as the lists compared above were
    // temporaries. The window list and the key window must therefore not own their windows.
    EXPECT_EQ(UIWindow::windows(), (Windows{second, statusBar}));
    // The key role is not handed on, although second is still on show.
    EXPECT_EQ(UIWindow::keyWindow(), nullptr);
}

class Responder : public UIResponder {
public:
    Responder(std::string name, std::shared_ptr<Log> log) : name(std::move(name)), log_(std::move(log)) {}
    // Logs the touches and does not pass them on, so the one that logs is where they stopped.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        log_->push_back(name + " touchesBegan " + std::to_string(touches.size()));
    }
    std::string name;

private:
    std::shared_ptr<Log> log_;
};

TEST(Window, TheResponderChainGoesThroughControllersSuperviewsTheWindowAndTheApplication) {
    auto log = std::make_shared<Log>();
    auto application = std::make_shared<Responder>("application", log);
    auto controller = std::make_shared<Responder>("controller", log);
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto container = UIView::make(CGRectMake(0, 0, 100, 100));
    auto leaf = UIView::make(CGRectMake(0, 0, 10, 10));
    window->addSubview(container);
    container->addSubview(leaf);
    container->setViewController(controller);

    UIWindow::setApplicationResponder(application);
    std::vector<std::shared_ptr<UIResponder>> chain;
    // From leaf the walk goes to its superview container, then to the controller set on container
    // instead of on to the window, and stops there at a null next responder.
    for (std::shared_ptr<UIResponder> r = leaf; r; r = r->nextResponder()) chain.push_back(r);
    // The controller's own next responder is its business; here it has none.
    EXPECT_EQ(chain, (std::vector<std::shared_ptr<UIResponder>>{leaf, container, controller}));
    EXPECT_EQ(window->nextResponder(), application);

    // Touches a view does not handle go up the chain.
    container->setViewController(nullptr);
    // With the controller detached the chain is leaf, container, window, application. The touch
    // needs no window or view here, because the log shows just the size of the set.
    auto touch = std::make_shared<UITouch>();
    leaf->touchesBegan({touch}, std::make_shared<UIEvent>());
    EXPECT_EQ(*log, (Log{"application touchesBegan 1"}));

    // The application is held weakly.
    application.reset();
    // The vector chain never held the application, so the reset above dropped its last strong
    // reference.
    EXPECT_EQ(window->nextResponder(), nullptr);
}

// By default a Field both takes the role and gives it up; clearing letsGo makes it hold on when
// asked to resign.
class Field : public UIView {
public:
    bool willing = true;
    bool letsGo = true;
    bool canBecomeFirstResponder() const override { return willing; }
    bool canResignFirstResponder() const override { return letsGo; }
};

TEST(Window, EachWindowHasOneFirstResponder) {
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto form = UIView::make(CGRectMake(0, 0, 320, 200));
    auto first = UIView::make<Field>(CGRectMake(0, 0, 100, 30));
    auto second = UIView::make<Field>(CGRectMake(0, 40, 100, 30));
    auto outside = UIView::make<Field>(CGRectMake(0, 0, 100, 30));
    auto plain = UIView::make(CGRectMake(0, 0, 10, 10));
    window->addSubview(form);
    form->addSubview(first);
    form->addSubview(second);
    form->addSubview(plain);

    // outside is a willing Field, so the missing window is the one reason left for the refusal.
    EXPECT_FALSE(outside->becomeFirstResponder()) << "not in a window";
    EXPECT_FALSE(plain->becomeFirstResponder()) << "a plain view does not take the role";
    EXPECT_TRUE(first->becomeFirstResponder());
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), first);
    EXPECT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), second);

    // One that refuses to resign keeps the role.
    second->letsGo = false;
    // A willing view still fails when the present holder will not let go, and the role stays where
    // it was.
    EXPECT_FALSE(first->becomeFirstResponder());
    EXPECT_FALSE(second->resignFirstResponder());
    EXPECT_FALSE(form->endEditing(false));
    EXPECT_TRUE(second->isFirstResponder());
    // Passing true takes the role away even though letsGo is still false; passing false just asks,
    // and reports the refusal.
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_TRUE(form->endEditing(false)) << "nothing to end";

    // endEditing looks below the view only.
    second->letsGo = true;
    ASSERT_TRUE(first->becomeFirstResponder());
    // The role is with first, a sibling of second, so second has nothing to end: the call succeeds
    // and first is left alone.
    EXPECT_TRUE(second->endEditing(false));
    EXPECT_TRUE(first->isFirstResponder());

    // Leaving the window gives the role up.
    form->removeFromSuperview();
    // The view removed was form, not first itself: the role is lost when any ancestor takes the
    // holder out of the window.
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST(Window, TouchesAreLocatedInAnyViewOfTheirWindow) {
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    auto scaled = UIView::make(CGRectMake(100, 100, 100, 100));  // centre (150, 150)
    scaled->setTransform(CGAffineTransformMakeScale(2, 2));
    window->addSubview(scaled);
    auto touch = std::make_shared<UITouch>();
    touch->setWindow(window);
    touch->setView(scaled);
    // Sets the current and the previous location together; the next call moves the current one and
    // leaves (150, 150) as the previous.
    touch->resetLocationInWindow(CGPointMake(150, 150));
    touch->setLocationInWindow(CGPointMake(170, 130));
    EXPECT_EQ(touch->locationInView(nullptr), CGPointMake(170, 130));
    EXPECT_EQ(touch->locationInView(window.get()), CGPointMake(170, 130));
    // The scale works about the centre, which is (50, 50) in the view's own coordinates: x is 50 +
    // (170 - 150) / 2 = 60 and y is 50 + (130 - 150) / 2 = 40.
    EXPECT_EQ(touch->locationInView(scaled.get()), CGPointMake(60, 40));
    EXPECT_EQ(touch->previousLocationInView(scaled.get()), CGPointMake(50, 50));

    // Has neither window nor view, so it counts among all touches but must be left out of both
    // filtered sets.
    auto other = std::make_shared<UITouch>();
    auto event = std::make_shared<UIEvent>();
    event->setTouches({touch, other});
    EXPECT_EQ(event->allTouches().size(), 2u);
    EXPECT_EQ(event->touchesForView(scaled.get()), UITouchSet{touch});
    EXPECT_EQ(event->touchesForWindow(window.get()), UITouchSet{touch});
    // Just the touch's own view matches: the window is a superview of scaled, yet it gets none.
    EXPECT_EQ(event->touchesForView(window.get()), UITouchSet{});
}

}  // namespace window_tests

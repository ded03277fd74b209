// The drop-down banner of unread notifications. The side-menu container
// makes it by name, lays its view under the navigation bar (index 1 of the
// container's view) and hands it the unread notifications (NotificationMO)
// with addNotifications().
//
// The banner rests behind the status and navigation bars (y -5). A cycle
// takes every queued notification not shown yet, marks each shown in the
// store, prints five frames per notification on a flip view (the two
// captions, the two again, the title, upper-cased), slides the banner down
// below the bar (y 62) and shows the last title taken; every 3 s it flips
// five times, 0.1 s apart, to the title before, and 3 s after the first one
// the cycle ends: a queue that filled meanwhile starts the next cycle with the
// banner left down, otherwise the banner slides up. Each notification is put
// on the banner once in its life. A tap on the flip view posts
// "ORBNotificationSelected" with the notification on show.
//
// Beyond the plain cycle:
// - A cycle start drops from the queue what it cannot show (notifications
//   shown already, rows deleted from the store), and a cycle that takes
//   nothing at the end of another slides the banner up, so the banner never
//   stays down over the screens and the queue never grows with each hand-over.
// - A flip asked for while one runs is refused by the engine; the banner
//   counts such flips and runs them one after another, so each tick lands on
//   its title even when two requests fall into one run-loop pass.
// - A queued notification whose row was deleted before its cycle is passed
//   over without being read; one deleted while on show is not posted by a tap.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSForward.h"
#include "UIKit/UIViewController.h"
#include "animation/AnimationDelegate.h"

class FlipView;
class NotificationMO;
class NSTimer;

class ORBNotificationDropdownViewController : public UIViewController, public AnimationDelegateController {
public:
    // Where the banner rests (up, behind the bars) and shows (down, below the bar).
    static constexpr CGFloat kUpY = -5;
    static constexpr CGFloat kDownY = 62;

    // Made with UIViewController::make<ORBNotificationDropdownViewController>():
    // an empty queue and the flip engine (single steps, forward, depth 200, 0.08 s a flip).
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    void loadView() override;
    // The banner: the base image's frame at y -5, clear, up.
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Appends the notifications (NotificationMO), in order, to the queue, and
    // starts a cycle when the banner is up. nil or an empty list adds nothing;
    // entries of other classes are left out.
    void addNotifications(const std::shared_ptr<NSArray>& notifications);
    void startDisplayingNotifications();
    // One tick: five flips to the title before, or the end of the cycle.
    void displayNextNotification();
    // One flip, or one more owed when a flip runs.
    void flipOnce();
    void stopDisplayingNotifications();
    // Slides the banner down when it is up and up when it is down (0.3 s,
    // taking touches meanwhile); then calls the block.
    void toggleViewVisibleWithCompletionBlock(std::function<void()> completion);
    // Posts the notification on show, when there is one still in the store.
    void tappedNotification();

    // After each flip: starts the next owed one.
    bool animationDidFinish(int direction) override;

    // The queue, in the order handed over.
    std::shared_ptr<NSMutableArray> notifications() const { return notifications_; }
    // The notifications of the cycle on show, in the order taken.
    std::shared_ptr<NSMutableArray> notificationsOnDisplay() const { return notificationsOnDisplay_; }
    int currentlyShowingNotificationNumber() const { return currentlyShowingNotificationNumber_; }
    bool viewVisible() const { return viewVisible_; }
    std::shared_ptr<FlipView> flipView() const { return flipView_; }
    std::shared_ptr<AnimationDelegate> animationDelegate() const { return animationDelegate_; }
    // Flips asked for while another ran, not started yet.
    int flipsOwed() const { return flipsOwed_; }

    std::string className() const override { return "ORBNotificationDropdownViewController"; }

private:
    std::shared_ptr<ORBNotificationDropdownViewController> selfDropdown() {
        return std::static_pointer_cast<ORBNotificationDropdownViewController>(selfController());
    }
    // Whether the notification can go on the banner: in the store, not marked
    // shown, its stored row (by date, title and text) not marked shown.
    static bool canBeShown(const std::shared_ptr<NotificationMO>& notification);
    // A new flip view for a cycle, in place of the last one.
    void makeFlipView();
    // The five frames of one notification, and its row marked shown.
    void presentNotification(const std::shared_ptr<NotificationMO>& notification);
    // The slide up, then the flip view gone.
    void hideBanner();
    // A one-shot timer on the main run loop, holding the banner weakly.
    std::shared_ptr<NSTimer> after(NSTimeInterval seconds, void (*step)(ORBNotificationDropdownViewController&));

    std::shared_ptr<NSMutableArray> notifications_;
    std::shared_ptr<NSMutableArray> notificationsOnDisplay_;
    int currentlyShowingNotificationNumber_ = 0;
    bool viewVisible_ = false;
    std::shared_ptr<FlipView> flipView_;
    std::shared_ptr<AnimationDelegate> animationDelegate_;
    int flipsOwed_ = 0;
};

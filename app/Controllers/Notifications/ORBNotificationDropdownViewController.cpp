/*
 * Feeds queued notifications to a banner in cycles driven by one-shot timers. addNotifications
 * fills the queue; startDisplayingNotifications empties it into a second list, prints the frames
 * and arms the first tick; displayNextNotification requests the flips and arms the next tick until
 * the index reaches 0, where stopDisplayingNotifications either starts another cycle or sends the
 * banner up. viewVisible_ tells where the banner is heading and picks the branch at nearly every
 * start and end. Flips the engine refuses are counted in flipsOwed_ and paid back through
 * animationDidFinish.
 */
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CATextLayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "animation/FlipView.h"

namespace {

// The notification list listens under its own constant with this same text; changing one without
// the other cuts the link between a tap and the list.
constexpr NSStringConstant kDropdownNotificationSelected{"ORBNotificationSelected"};
// The five flips of a tick are requested at 0, 0.1, 0.2, 0.3 and 0.4 s, so at 0.08 s a flip they
// are over long before the next tick at 3 s.
constexpr NSTimeInterval kDropdownTick = 3.0;
constexpr NSTimeInterval kDropdownFlipSpacing = 0.1;
// Must equal the number of frames presentNotification prints for one notification, or a tick would
// stop on a caption instead of a title.
constexpr int kDropdownFlipsPerTitle = 5;
constexpr NSTimeInterval kDropdownSlide = 0.3;

// Whether the object is gone from the store: deleted, or no longer in a context.
// Such an object is never read (a fault of a deleted row raises when fired).
bool dropdownRowGone(const NotificationMO& notification) {
    return notification.isDeleted() || !notification.managedObjectContext();
}

}  // namespace

void ORBNotificationDropdownViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                            const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    notifications_ = NSMutableArray::array();
    notificationsOnDisplay_ = NSMutableArray::array();
    animationDelegate_ = AnimationDelegate::initWithSequenceType(FlipSequenceSingleStep, FlipDirectionNext);
    // Makes this controller the one told about the end of a flip, which animationDidFinish needs
    // to start owed flips.
    animationDelegate_->setController(selfController());
    animationDelegate_->setPerspectiveDepth(200);
    // Shorter than kDropdownFlipSpacing, so that a flip has normally ended when the next one is
    // requested.
    animationDelegate_->setNextDuration(0.08f);
}

void ORBNotificationDropdownViewController::loadView() { setView(UIView::make<UIView>(CGRectZero)); }

void ORBNotificationDropdownViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto base = UIImageView::initWithImage(UIImage::imageNamed("bg_notificationdropdown_base.png"));
    view()->setFrame(base->frame());
    view()->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(base);
    CGRect frame = view()->frame();
    frame.origin.y = kUpY;
    view()->setFrame(frame);
    // Has to agree with the frame set above: toggleViewVisibleWithCompletionBlock inverts this
    // flag to choose its target, so a wrong start value would send the banner the wrong way.
    viewVisible_ = false;
}

bool ORBNotificationDropdownViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBNotificationDropdownViewController::addNotifications(const std::shared_ptr<NSArray>& notifications) {
    if (!notifications || notifications->count() == 0) return;
    for (std::size_t i = 0; i < notifications->count(); ++i) {
        if (auto notification = as<NotificationMO>(notifications->objectAtIndex(i)))
            notifications_->addObject(notification);
    }
    // While the banner is down the entries just wait for stopDisplayingNotifications to find them.
    // During a slide up the flag is already false, so a new cycle starts at once; hideBanner
    // allows for that.
    if (!viewVisible_) startDisplayingNotifications();
}

// The gone check comes first because the later steps read attributes. The object's own flag is
// tried next, then the stored row's, since presentNotification marks the row through a background
// save that this object may not reflect yet. Without a context or a matching row, the object's own
// flag decides.
bool ORBNotificationDropdownViewController::canBeShown(const std::shared_ptr<NotificationMO>& notification) {
    if (!notification || dropdownRowGone(*notification)) return false;
    if (notification->isShowedValue()) return false;
    auto context = CDK_defaultContext();
    auto row = context ? NotificationMO::findByDate(notification->messageDate(), notification->messageTitle(),
                                                    notification->messageText(), context)
                       : nullptr;
    return !row || !row->isShowedValue();
}

void ORBNotificationDropdownViewController::startDisplayingNotifications() {
    notificationsOnDisplay_ = NSMutableArray::array();
    for (std::size_t i = 0; i < notifications_->count(); ++i) {
        auto notification = as<NotificationMO>(notifications_->objectAtIndex(i));
        // The container hands over every unread row again at each update, so
        // the queue may hold a notification twice: it is shown once.
        if (canBeShown(notification) && !notificationsOnDisplay_->containsObject(notification)) {
            notificationsOnDisplay_->addObject(notification);
        }
    }
    // What was not taken can never be shown: it leaves the queue with the rest,
    // so that the queue does not grow with every hand-over.
    notifications_->removeAllObjects();
    if (notificationsOnDisplay_->count() == 0) {
        // At the end of a cycle nothing new: the banner goes up as for an empty
        // queue instead of staying down on the last title.
        if (viewVisible_) hideBanner();
        return;
    }

    // Comes before the printing loop, which writes into flipView_.
    makeFlipView();
    for (std::size_t i = 0; i < notificationsOnDisplay_->count(); ++i) {
        presentNotification(as<NotificationMO>(notificationsOnDisplay_->objectAtIndex(i)));
    }
    // The last title printed is the one on show, so the index starts at the end and counts down.
    // With three notifications it is 2 at first, 1 after the first tick and 0 after the second;
    // the third tick ends the cycle.
    currentlyShowingNotificationNumber_ = static_cast<int>(notificationsOnDisplay_->count()) - 1;

    // A cycle that follows another finds the banner down and must not toggle it, as that would
    // send it up. Otherwise the first tick is armed when the slide is over, so the first title
    // gets its full 3 s at rest.
    if (viewVisible_) {
        after(kDropdownTick, [](ORBNotificationDropdownViewController& self) { self.displayNextNotification(); });
    } else {
        std::weak_ptr<ORBNotificationDropdownViewController> weakSelf = selfDropdown();
        toggleViewVisibleWithCompletionBlock([weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->after(kDropdownTick,
                            [](ORBNotificationDropdownViewController& banner) { banner.displayNextNotification(); });
            }
        });
    }
}

void ORBNotificationDropdownViewController::makeFlipView() {
    // One flip view per cycle: the last cycle's leaves the banner.
    if (flipView_) flipView_->removeFromSuperview();
    // Owed flips belong to the old view's frames; carried over, they would shift the new view off
    // its titles.
    flipsOwed_ = 0;
    flipView_ = FlipView::initWithAnimationType(FlipTypeTopBottom, CGRectMake(2, 5, 315, 48));
    // The engine turns the view it is given here, so it has to be pointed at the new one before
    // the first flip.
    animationDelegate_->setTransformView(flipView_);
    flipView_->setFontSize(15);
    flipView_->setFont("Helvetica Neue Bold");
    flipView_->setFontAlignment(std::string(kCAAlignmentLeft));
    flipView_->setTextOffset(CGPointMake(70, 2));
    flipView_->setTextTruncationMode(std::string(kCATruncationEnd));
    flipView_->setSublayerCornerRadius(0);
    auto tap = std::make_shared<UITapGestureRecognizer>(
        selfController(), "tappedNotification", [](const id& target, const id&, const id&) {
            if (auto self = as<ORBNotificationDropdownViewController>(target)) self->tappedNotification();
        });
    flipView_->addGestureRecognizer(tap);
    view()->addSubview(flipView_);
}

void ORBNotificationDropdownViewController::presentNotification(const std::shared_ptr<NotificationMO>& notification) {
    // The values are read here, and the background block finds the row again in its own context,
    // because a managed object must not be used from another context's thread. All notifications
    // of a cycle are marked as they are printed, before their titles have had their turn.
    auto date = notification->messageDate();
    auto title = notification->messageTitle();
    auto text = notification->messageText();
    CDKCoreDataAction::saveDataInBackgroundWithBlock([date, title, text](const auto& context) {
        if (auto row = NotificationMO::findByDate(date, title, text, context)) row->setIsShowedValue(true);
    });

    auto image = UIImage::imageNamed("bg_notificationdropdown_flip.png");
    auto newInformation = ORBLocalizedText("E_28_NEW_INFORMATION")->uppercaseString();
    auto flyQuillfare = ORBLocalizedText("E_28_FLY_QUILLFARE")->uppercaseString();
    // The title comes last, as the frame a group of five flips ends on. A missing title still
    // prints a frame, which keeps the count at five.
    const std::shared_ptr<NSString> frames[] = {newInformation, flyQuillfare, newInformation, flyQuillfare,
                                                title ? title->uppercaseString() : nullptr};
    for (const auto& frameText : frames) flipView_->printText(frameText, image, nullptr, UIColor::whiteColor());
}

void ORBNotificationDropdownViewController::displayNextNotification() {
    // Index 0 is the last title of the cycle and has had its 3 s by now. Returning without arming
    // a timer is what ends the chain of ticks.
    if (currentlyShowingNotificationNumber_ <= 0) {
        stopDisplayingNotifications();
        return;
    }
    for (int i = 0; i < kDropdownFlipsPerTitle; ++i) {
        after(i * kDropdownFlipSpacing, [](ORBNotificationDropdownViewController& self) { self.flipOnce(); });
    }
    // Lowered before the flips have run, so a tap during them already refers to the title they
    // lead to.
    --currentlyShowingNotificationNumber_;
    after(kDropdownTick, [](ORBNotificationDropdownViewController& self) { self.displayNextNotification(); });
}

void ORBNotificationDropdownViewController::flipOnce() {
    if (animationDelegate_->startAnimation(FlipDirectionNext)) return;
    // Refused while a flip runs (two due requests in one busy pass): owed,
    // and started when the running one ends, so the tick still lands on its title.
    if (animationDelegate_->animationState() != 0) ++flipsOwed_;
}

bool ORBNotificationDropdownViewController::animationDidFinish(int) {
    // The engine reports before it is ready for the next step: start it on the next pass.
    if (flipsOwed_ > 0) {
        // One owed flip is paid for each flip that ends: with two owed, the first end starts one
        // and that one's end starts the other. If flipOnce is refused again, it puts the flip back
        // on the count.
        --flipsOwed_;
        after(0, [](ORBNotificationDropdownViewController& self) { self.flipOnce(); });
    }
    return true;
}

void ORBNotificationDropdownViewController::stopDisplayingNotifications() {
    if (notifications_->count() > 0) {
        // The queue may hold nothing that can be shown; startDisplayingNotifications then hides
        // the banner itself.
        startDisplayingNotifications();
    } else if (viewVisible_) {
        hideBanner();
    }
}

// Call with the banner down, as both callers check: the slide is a toggle and would bring a raised
// banner down.
void ORBNotificationDropdownViewController::hideBanner() {
    std::weak_ptr<ORBNotificationDropdownViewController> weakSelf = selfDropdown();
    // Remembered so that the completion can tell whether the flip view is still the one of the
    // cycle that ended.
    auto cycleFlipView = flipView_;
    toggleViewVisibleWithCompletionBlock([weakSelf, cycleFlipView] {
        auto self = weakSelf.lock();
        // A cycle started during the slide has a flip view of its own: keep it.
        if (!self || self->flipView_ != cycleFlipView) return;
        self->animationDelegate_->setTransformView(nullptr);
        if (self->flipView_) self->flipView_->removeFromSuperview();
        self->flipView_ = nullptr;
    });
}

void ORBNotificationDropdownViewController::toggleViewVisibleWithCompletionBlock(std::function<void()> completion) {
    // Changed before the animation starts, so code running during the 0.3 s slide sees where the
    // banner is going, not where it was.
    viewVisible_ = !viewVisible_;
    auto banner = view();
    CGRect frame = banner->frame();
    frame.origin.y = viewVisible_ ? kDownY : kUpY;
    // The animations block may capture locals by reference since UIKit runs it before the call
    // returns; the completion runs later and therefore owns its block.
    UIView::animateWithDuration(
        kDropdownSlide, 0, UIViewAnimationOptionAllowUserInteraction, [&] { banner->setFrame(frame); },
        [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
}

void ORBNotificationDropdownViewController::tappedNotification() {
    const int number = currentlyShowingNotificationNumber_;
    // Covers a tap before any cycle: the index is 0 and the list is empty, so 0 >= 0 returns.
    if (number < 0 || static_cast<std::size_t>(number) >= notificationsOnDisplay_->count()) return;
    auto notification = as<NotificationMO>(notificationsOnDisplay_->objectAtIndex(static_cast<std::size_t>(number)));
    // Deleted while on show (a clean-up, the list's check-in action): nothing to open.
    if (!notification || dropdownRowGone(*notification)) return;
    // Observers run inside this call, so the list has reacted by the time the log line is written.
    NSNotificationCenter::defaultCenter()->postNotificationName(kDropdownNotificationSelected, notification);
    NSLogFormat("Tapped notification nr %d with title %@", number, notification->messageTitle());
}

std::shared_ptr<NSTimer> ORBNotificationDropdownViewController::after(
    NSTimeInterval seconds, void (*step)(ORBNotificationDropdownViewController&)) {
    // A pending timer does not keep the banner alive; once the banner is gone the step is skipped.
    // The step is a plain function pointer and cannot capture, so what it needs comes from the
    // banner passed to it.
    std::weak_ptr<ORBNotificationDropdownViewController> weakSelf = selfDropdown();
    return NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weakSelf, step](const std::shared_ptr<NSTimer>&) {
        if (auto self = weakSelf.lock()) step(*self);
    });
}

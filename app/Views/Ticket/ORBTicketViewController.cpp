/*
 * Builds one ticket page and keeps three stacked frames in step: the main area takes the height of
 * the side it shows, the buttons view starts at its bottom edge, and the scroll content ends at
 * the bottom of the buttons view. A change of side or of a side's size updates them in that order,
 * since each step reads what the one before wrote. The page needs its ticket before it first
 * appears, because the interface is built a single time.
 */
#include "Views/Ticket/ORBTicketViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Managers/ORBTravelManager.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "Views/Ticket/ORBPurchaseAncillaryButton.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketSideSupport.h"

// A constructor cannot hand out a shared pointer to its own object, so the delegates are wired
// here, once the page is owned by one.
std::shared_ptr<ORBTicketViewController> ORBTicketViewController::init() {
    auto page = UIViewController::make<ORBTicketViewController>();
    page->frontSideController_ = UIViewController::make<ORBTicketFrontSideController>();
    page->backSideController_ = UIViewController::make<ORBTicketBackSideController>();
    page->frontSideController_->setDelegate(page);
    page->backSideController_->setDelegate(page);
    return page;
}

// The page and both sides share one ticket object. The header and the buttons are built from it
// while initializeUI runs its single time, so a ticket set later would not reach them.
void ORBTicketViewController::populateWithSegmentFlight(const std::shared_ptr<SegmentMO>& segment,
                                                        const std::shared_ptr<FlightMO>& flight) {
    ticket_ = ORBTicket::initWithSegment(segment, flight);
    if (frontSideController_) frontSideController_->setTicket(ticket_);
    if (backSideController_) backSideController_->setTicket(ticket_);
}

void ORBTicketViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    initializeUI();
}

void ORBTicketViewController::initializeUI() {
    if (uiIsInitialized_) return;
    // Set before the work, so that a call arriving while the page is being built does not build it
    // again.
    uiIsInitialized_ = true;
    if (frontSideController_) frontSideController_->initializeUI();
    if (backSideController_) backSideController_->initializeUI();
    (void)view();
    // The outlets used from here on are set while the view loads. These steps skip a null outlet,
    // so running them before the load would leave the page unfilled without any error.
    setHeader();
    showFrontSide();
    populateButtonsView();
    moveButtonsViewUnderMainArea();
    // showFrontSide has already stacked the page, but the buttons view has got its real height
    // since, so the scroll content is measured again.
    resizeScrollViewToHoldContent();
    if (mainPlaceholder_ && mainPlaceholder_->superview())
        mainPlaceholder_->superview()->bringSubviewToFront(mainPlaceholder_.get());
}

// The extras buttons.

namespace ticket_page_extras {
namespace {

// For two buttons the tops are 5 and 5 + 46 + 5 = 56, the last bottom is 102 and the view's height
// 102 + 5 = 107.
constexpr CGFloat kButtonTop = 5;
constexpr CGFloat kButtonHeight = 46;
constexpr CGFloat kButtonGap = 5;
constexpr CGFloat kBottomPadding = 5;

// The slice's entries a button stands for, in their order.
std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> enabledEntries(const ORBTicket& ticket) {
    // Used both to build the column and to look up the entry of a tapped button, so a change of
    // filter or order here acts on both.
    std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> entries;
    for (const auto& entry : ticket.buttons())
        if (entry && entry->purchaseEnabledValue()) entries.push_back(entry);
    return entries;
}

}  // namespace
}  // namespace ticket_page_extras

void ORBTicketViewController::populateButtonsView() {
    using namespace ticket_page_extras;
    if (!buttonsView_) return;
    for (const auto& subview : buttonsView_->subviews()) subview->removeFromSuperview();
    const CGFloat width = buttonsView_->frame().size.width;
    CGFloat y = kButtonTop;
    if (ticket_ && !ticket_->travellerIsInfant()) {
        for (const auto& entry : enabledEntries(*ticket_)) {
            auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBPurchaseAncillaryButton", nullptr);
            auto button =
                objects && objects->count() ? as<ORBPurchaseAncillaryButton>(objects->objectAtIndex(0)) : nullptr;
            if (!button) continue;
            button->setFrame(CGRectMake(0, y, width, kButtonHeight));
            button->populateButtonModel(entry);
            button->setTargetAction(shared_from_this(), "purchaseAncillaryButtonTouched:");
            buttonsView_->addSubview(button);
            y += kButtonHeight + kButtonGap;
        }
    }
    CGRect frame = buttonsView_->frame();
    const auto& buttons = buttonsView_->subviews();
    // An empty column, such as an infant's, gets height 0 without padding, so the scroll content
    // then ends at the main area's bottom edge.
    frame.size.height = buttons.empty() ? 0 : CGRectGetMaxY(buttons.back()->frame()) + kBottomPadding;
    buttonsView_->setFrame(frame);
}

// The tapped button's index among the subviews serves as index into the enabled entries, so no
// other kind of view may be added to the buttons view. The third subview has n = 2 and picks
// entries[2].
void ORBTicketViewController::purchaseAncillaryButtonTouched(
    const std::shared_ptr<ORBPurchaseAncillaryButton>& button) {
    using namespace ticket_page_extras;
    if (!button || !buttonsView_ || !ticket_) return;
    const auto& buttons = buttonsView_->subviews();
    const auto found = std::find(buttons.begin(), buttons.end(), button);
    if (found == buttons.end()) return;
    const auto n = static_cast<std::size_t>(found - buttons.begin());
    NSLog("Pressed button #" + std::to_string(n));
    const auto entries = enabledEntries(*ticket_);
    if (n >= entries.size()) return;
    const auto& entry = entries[n];
    auto process = ORBAfterSaleProcess::processWithButtonModel(entry);
    if (!process) {
        NSLog("[UI] Ticket page: the extras entry has no start address that makes a URL; nothing starts");
        return;
    }
    afterSaleController_ = ORBAfterSaleController::initWithProcess(process);
    // The page owns the controller that receives this block, so a strong capture could keep both
    // alive in a cycle. If the page is gone when the purchase ends, no refresh is requested.
    std::weak_ptr<ORBTicketViewController> weakSelf =
        std::static_pointer_cast<ORBTicketViewController>(shared_from_this());
    afterSaleController_->startProcessWithCompletion([weakSelf](bool succeeded) {
        auto self = weakSelf.lock();
        if (!self || !succeeded || !self->ticket_) return;
        refreshBookingWithPnr(self->ticket_->pnr());
    });
}

// Static and holding just the reference, so the update can still post its notification after the
// page that asked for it is gone.
void ORBTicketViewController::refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    ORBTravelManager::updateBookingWithPnr(pnr, [pnr](bool success) {
        if (success) NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, pnr);
    });
}

void ORBTicketViewController::setHeader() {
    if (!ticket_) return;
    if (headerFromToLabel_)
        headerFromToLabel_->setText(NSString::stringWithFormat("%@ - %@", ticket_->origin(), ticket_->destination()));
    if (headerDateLabel_)
        headerDateLabel_->setText(ORBFormatAndStringHelper::formatShortDateOnly(ticket_->realDepartureTime()));
}

// The sides.

void ORBTicketViewController::showFrontSide() { show(frontSideController_, backSideController_); }
void ORBTicketViewController::showBackSide() { show(backSideController_, frontSideController_); }

// The other side leaves first, so the main area does not hold both. It leaves even when there is
// no new side or no main area to put one in.
void ORBTicketViewController::show(const std::shared_ptr<UIViewController>& side,
                                   const std::shared_ptr<UIViewController>& other) {
    if (other) {
        other->removeFromParentViewController();
        // Calling view() on a side that was never shown would load its interface just to remove
        // it.
        if (other->isViewLoaded()) other->view()->removeFromSuperview();
    }
    if (!side || !mainPlaceholder_) return;
    addChildViewController(side);
    // The side fills the main area from its top left, whatever frame its view was given before.
    CGRect frame = side->view()->frame();
    frame.origin = CGPointZero;
    side->view()->setFrame(frame);
    mainPlaceholder_->addSubview(side->view());
    // With the main area at y 60 and a side 400 high, the buttons start at 460, and a column 107
    // high ends the scroll content at 567.
    resizeMainAreaToHold(*side->view());
    moveButtonsViewUnderMainArea();
    resizeScrollViewToHoldContent();
}

void ORBTicketViewController::resizeMainAreaToHold(const UIView& sideView) {
    if (!mainPlaceholder_) return;
    CGRect frame = mainPlaceholder_->frame();
    frame.size.height = sideView.frame().size.height;
    mainPlaceholder_->setFrame(frame);
}

void ORBTicketViewController::moveButtonsViewUnderMainArea() {
    if (!buttonsView_ || !mainPlaceholder_) return;
    CGRect frame = buttonsView_->frame();
    frame.origin.y = CGRectGetMaxY(mainPlaceholder_->frame());
    buttonsView_->setFrame(frame);
}

// Must run after the buttons view has been sized and moved. The content keeps its width, and the
// frame is matched to the page's view only when that is loaded, because view() would otherwise
// load it.
void ORBTicketViewController::resizeScrollViewToHoldContent() {
    if (!scrollView_ || !buttonsView_) return;
    scrollView_->setContentSize(CGSizeMake(scrollView_->contentSize().width, CGRectGetMaxY(buttonsView_->frame())));
    if (isViewLoaded()) scrollView_->setFrame(view()->bounds());
}

// The offset is set without the scroll view's own animation: the surrounding view animation does
// the moving, and its end is what lets the caller start the flip.
void ORBTicketViewController::scrollToTopAnimated(bool animated, const std::function<void()>& completion) {
    if (!animated || !scrollView_) {
        if (scrollView_) scrollView_->setContentOffset(CGPointZero, false);
        if (completion) completion();
        return;
    }
    // A page at its top already changes nothing in the block, which then
    // completes on the next pass.
    UIView::animateWithDuration(
        0.1, [scroll = scrollView_] { scroll->setContentOffset(CGPointZero, false); },
        [completion](bool) {
            if (completion) completion();
        });
}

void ORBTicketViewController::showFrontSideAnimated(const std::function<void()>& completion) {
    showSideAnimated(frontSideController_, backSideController_, completion);
}

void ORBTicketViewController::showBackSideAnimated(const std::function<void()>& completion) {
    showSideAnimated(backSideController_, frontSideController_, completion);
}

// The flip needs a side on screen to turn away. If the wanted side is already shown, the other one
// has no superview, so the swap and the completion both run before this returns.
void ORBTicketViewController::showSideAnimated(const std::shared_ptr<UIViewController>& side,
                                               const std::shared_ptr<UIViewController>& other,
                                               const std::function<void()>& completion) {
    if (!side || !other || !other->isViewLoaded() || !other->view()->superview()) {
        show(side, other);
        if (completion) completion();
        return;
    }
    // A duration of 1.0 gives two stages of 0.25 s, so the card turns for 0.5 s after the scroll.
    // The strong capture keeps the page alive until the flip takes over.
    auto self = std::static_pointer_cast<ORBTicketViewController>(shared_from_this());
    scrollToTopAnimated(true, [self, side, other, completion] {
        self->flipFromSideController1ToSideController2(other, side, 1.0f, completion);
    });
}

// The card flip.

namespace ticket_page_flip {
namespace {

constexpr double kPi = std::numbers::pi;

// The perspective of the main area while the card turns.
CATransform3D perspective() {
    CATransform3D t = CATransform3DIdentity;
    // In m34 this is -1/500, a viewer 500 points in front of the layer. Without it the turn would
    // look like a flat squeeze in width.
    t.m34 = -0.002;
    return t;
}

// The incoming side is seen from behind: mirrored, then turned about the vertical axis.
CATransform3D mirroredTurn(double angle) {
    // At -pi/2 the view is edge-on. At pi the half turn negates x and the scale negates it again,
    // so a flat view looks as it does at the identity, and the final reset to the identity makes
    // no visible jump.
    return CATransform3DRotate(CATransform3DScale(CATransform3DIdentity, -1, 1, 1), angle, 0, 1, 0);
}

}  // namespace
}  // namespace ticket_page_flip

// Works as a chain: the first transition's completion swaps the sides while the outgoing one is
// edge-on, then starts the second transition, whose completion resets the transforms and reports
// the end.
void ORBTicketViewController::flipFromSideController1ToSideController2(const std::shared_ptr<UIViewController>& side1,
                                                                       const std::shared_ptr<UIViewController>& side2,
                                                                       float duration,
                                                                       const std::function<void()>& completion) {
    using namespace ticket_page_flip;
    auto self = std::static_pointer_cast<ORBTicketViewController>(shared_from_this());
    const std::shared_ptr<UIView> container =
        side1 && side1->isViewLoaded() ? side1->view()->superview() : std::shared_ptr<UIView>();
    if (!container || !side2) {
        // Nothing to turn; whoever waits for the completion (touches are
        // ignored meanwhile) still hears it.
        NSLog("[UI] Ticket page: the side to turn is not shown; the sides swap at once");
        if (side2) show(side2, side1);
        NSRunLoop::mainRunLoop()->performBlock([completion] {
            if (completion) completion();
        });
        return;
    }
    // View animations refuse negative and non-finite durations: such a stage runs as one of 0 s.
    const float stage = std::isfinite(duration) && duration > 0 ? duration * 0.25f : 0.0f;
    const std::shared_ptr<UIView> view1 = side1->view();
    container->layer()->setSublayerTransform(perspective());
    view1->layer()->setTransform(CATransform3DIdentity);
    UIView::transitionWithView(
        container, stage, UIViewAnimationOptionCurveEaseIn,
        [view1] { view1->layer()->setTransform(CATransform3DMakeRotation(kPi / 2, 0, 1, 0)); },
        // Every stage holds the page, the sides and the completion: the
        // completion is what gives the application its touches back, so the
        // chain runs to its end even when the page has been dropped meanwhile.
        [self, side1, side2, view1, container, stage, completion](bool) {
            // Undone before the view leaves, because UIKit gives no meaningful frame under a
            // transform, and this view's frame is read again when the side is next shown.
            view1->layer()->setTransform(CATransform3DIdentity);
            side1->removeFromParentViewController();
            view1->removeFromSuperview();
            self->addChildViewController(side2);
            const std::shared_ptr<UIView> view2 = side2->view();
            CGRect frame = view2->frame();
            frame.origin = CGPointZero;
            view2->setFrame(frame);
            container->addSubview(view2);
            self->resizeMainAreaToHold(*view2);
            // Lasts as long as the second stage, so buttons and card arrive together. The
            // animation block itself runs at once, so the scroll content is already measured from
            // the buttons' final place.
            self->moveButtonsViewUnderMainAreaWithDuration(stage);
            self->resizeScrollViewToHoldContent();
            // Applied only after the frame was set and its height copied to the main area, since
            // edge-on the frame would not give the view's real size.
            view2->layer()->setTransform(mirroredTurn(-kPi / 2));
            UIView::transitionWithView(
                container, stage, UIViewAnimationOptionCurveEaseOut,
                [view2] { view2->layer()->setTransform(mirroredTurn(kPi)); },
                [self, side2, view2, container, completion](bool) {
                    view2->layer()->setTransform(CATransform3DIdentity);
                    container->layer()->setSublayerTransform(CATransform3DIdentity);
                    if (completion) completion();
                });
        });
}

void ORBTicketViewController::moveButtonsViewUnderMainAreaWithDuration(double duration) {
    UIView::animateWithDuration(duration, [self = std::static_pointer_cast<ORBTicketViewController>(
                                               shared_from_this())] { self->moveButtonsViewUnderMainArea(); });
}

// The sides' callbacks.

void ORBTicketViewController::ticketFrontSideDidResize(ORBTicketFrontSideController& side, CGSize /*size*/) {
    // A side outside the main area must not change the layout; its height is read when it is put
    // there. The load test comes first because view() would load the interface.
    if (!side.isViewLoaded() || side.view()->superview() != mainPlaceholder_ || !mainPlaceholder_) return;
    resizeMainAreaToHold(*side.view());
    moveButtonsViewUnderMainArea();
    resizeScrollViewToHoldContent();
}

void ORBTicketViewController::ticketBackSideDidResize(ORBTicketBackSideController& side, CGSize /*size*/) {
    if (!side.isViewLoaded() || side.view()->superview() != mainPlaceholder_ || !mainPlaceholder_) return;
    resizeMainAreaToHold(*side.view());
    moveButtonsViewUnderMainArea();
    resizeScrollViewToHoldContent();
}

// The completion that gives the touches back holds nothing of the page: it
// ends the ignoring once, whatever happened to the page meanwhile.
void ORBTicketViewController::reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController&) {
    // UIKit counts these calls, so each begin needs its own end. A path of showBackSideAnimated
    // that skipped its completion would leave the application ignoring touches.
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    showBackSideAnimated([] { UIApplication::sharedApplication()->endIgnoringInteractionEvents(); });
}

void ORBTicketViewController::mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController&) {
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    showFrontSideAnimated([] { UIApplication::sharedApplication()->endIgnoringInteractionEvents(); });
}

// Loading the interface file sets the outlets by name through here. Each view class has its own
// table because an Outlet is typed by the member it sets. "buttonsView" misses the first table,
// matches in the second and the labels are not searched.
void ORBTicketViewController::setValueForKey(const id& value, const std::string& key) {
    using Page = ORBTicketViewController;
    static const ticket_side::Outlet<Page, UIScrollView> scrolls[] = {{"scrollView", &Page::scrollView_}};
    static const ticket_side::Outlet<Page, UIView> views[] = {
        {"mainPlaceholder", &Page::mainPlaceholder_},
        {"buttonsView", &Page::buttonsView_},
    };
    static const ticket_side::Outlet<Page, UILabel> labels[] = {
        {"headerFromToLabel", &Page::headerFromToLabel_},
        {"headerDateLabel", &Page::headerDateLabel_},
    };
    if (ticket_side::setOutlet(*this, scrolls, value, key) || ticket_side::setOutlet(*this, views, value, key) ||
        ticket_side::setOutlet(*this, labels, value, key))
        return;
    // Names in none of the tables, such as the controller's own view, belong to the base class.
    UIViewController::setValueForKey(value, key);
}

#include "Views/Ticket/ORBTicketViewController.h"

#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketSideSupport.h"

std::shared_ptr<ORBTicketViewController> ORBTicketViewController::init() {
    auto page = UIViewController::make<ORBTicketViewController>();
    page->frontSideController_ = UIViewController::make<ORBTicketFrontSideController>();
    page->backSideController_ = UIViewController::make<ORBTicketBackSideController>();
    page->frontSideController_->setDelegate(page);
    page->backSideController_->setDelegate(page);
    return page;
}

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
    uiIsInitialized_ = true;
    if (frontSideController_) frontSideController_->initializeUI();
    if (backSideController_) backSideController_->initializeUI();
    (void)view();
    setHeader();
    showFrontSide();
    // The extras buttons are not built yet: an empty column of no height.
    if (buttonsView_) {
        CGRect frame = buttonsView_->frame();
        frame.size.height = 0;
        buttonsView_->setFrame(frame);
    }
    moveButtonsViewUnderMainArea();
    resizeScrollViewToHoldContent();
    if (mainPlaceholder_ && mainPlaceholder_->superview())
        mainPlaceholder_->superview()->bringSubviewToFront(mainPlaceholder_.get());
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

void ORBTicketViewController::show(const std::shared_ptr<UIViewController>& side,
                                   const std::shared_ptr<UIViewController>& other) {
    if (other) {
        other->removeFromParentViewController();
        if (other->isViewLoaded()) other->view()->removeFromSuperview();
    }
    if (!side || !mainPlaceholder_) return;
    addChildViewController(side);
    // The side fills the main area from its top left, whatever frame its view was given before.
    CGRect frame = side->view()->frame();
    frame.origin = CGPointZero;
    side->view()->setFrame(frame);
    mainPlaceholder_->addSubview(side->view());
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

void ORBTicketViewController::resizeScrollViewToHoldContent() {
    if (!scrollView_ || !buttonsView_) return;
    scrollView_->setContentSize(CGSizeMake(scrollView_->contentSize().width, CGRectGetMaxY(buttonsView_->frame())));
    if (isViewLoaded()) scrollView_->setFrame(view()->bounds());
}

void ORBTicketViewController::scrollToTopAnimated(bool /*animated*/, const std::function<void()>& completion) {
    if (scrollView_) scrollView_->setContentOffset(CGPointZero, false);
    if (completion) completion();
}

// The sides' callbacks.

void ORBTicketViewController::ticketFrontSideDidResize(ORBTicketFrontSideController& side, CGSize /*size*/) {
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

void ORBTicketViewController::reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController&) {
    showBackSide();
}

void ORBTicketViewController::mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController&) { showFrontSide(); }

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
    UIViewController::setValueForKey(value, key);
}

// One page of a booking's ticket collection: the ticket of one traveller on
// one flight, with a header (the route's codes and the day of the
// delay-adjusted departure), a main area holding either the front or the back
// side of the card, and under it the column of extras buttons, all in a
// vertical scroll view. Its view and outlets come from the interface file
// "ORBTicketViewController".
//
// Under the main area, one extras button per purchase-enabled entry of the
// ticket's slice (none for an infant); a tap starts that entry's web purchase,
// and a purchase that went through refreshes the booking and announces it
// with ORBNotificationRefreshBookingUI (the reference as object).
//
// The reservation-details label of the front and the mobile-ticket label of
// the back turn the card over with a 3-D flip (see flipFromSideController1);
// the application ignores touches from the tap until the turn has ended.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "UIKit/UIViewController.h"
#include "Views/Ticket/ORBTicketBackSideControllerDelegate.h"
#include "Views/Ticket/ORBTicketFrontSideControllerDelegate.h"

class FlightMO;
class ORBAfterSaleController;
class ORBPurchaseAncillaryButton;
class ORBTicket;
class ORBTicketBackSideController;
class ORBTicketFrontSideController;
class SegmentMO;
class UILabel;
class UIScrollView;
class UIView;
class NSString;

class ORBTicketViewController : public UIViewController,
                                public ORBTicketFrontSideControllerDelegate,
                                public ORBTicketBackSideControllerDelegate {
public:
    std::string className() const override { return "ORBTicketViewController"; }

    // init: the page with both sides, each made with init and with this page as its delegate.
    static std::shared_ptr<ORBTicketViewController> init();

    // The ticket of the segment on the flight, for the page and both sides. Once, before initializeUI.
    void populateWithSegmentFlight(const std::shared_ptr<SegmentMO>& segment, const std::shared_ptr<FlightMO>& flight);

    void viewWillAppear(bool animated) override;
    // Once: both sides filled, the view loaded, the header, the front side
    // shown, the extras buttons under it, the scroll content sized, the main
    // area in front of the buttons (the turning card draws over them).
    void initializeUI();

    // The side shown, swapped at once.
    void showFrontSide();
    void showBackSide();
    // The scroll view's content back to its top, then the completion (may be
    // empty): animated, inside a view animation of 0.1 s, the completion when
    // it ends (on the next run-loop pass when the page was at its top already);
    // not animated, at once.
    void scrollToTopAnimated(bool animated, const std::function<void()>& completion);
    // When the side being replaced is on screen: to the top (animated), then
    // the card flip of duration 1.0 to the other side. Otherwise the sides
    // swap at once and the completion (may be empty) runs at once.
    void showFrontSideAnimated(const std::function<void()>& completion);
    void showBackSideAnimated(const std::function<void()>& completion);
    // The card flip in side 1's superview (the main area), in two stages of
    // duration x 0.25 each (32-bit float arithmetic): side 1 turns edge-on
    // (ease-in), the sides change places, the main area takes side 2's height
    // and the buttons view slides under it while side 2 turns in, mirrored
    // from behind (ease-out). Both views and the main area's perspective end
    // at the identity, then the completion (may be empty) runs. The stages
    // hold the page, both sides and the completion until the end, so a page
    // dropped mid-flip (a rebuilt collection) still finishes its turn and its
    // completion always runs, once. A side 1 in no superview: the sides swap
    // at once and the completion runs on the next pass.
    void flipFromSideController1ToSideController2(const std::shared_ptr<UIViewController>& side1,
                                                  const std::shared_ptr<UIViewController>& side2, float duration,
                                                  const std::function<void()>& completion);

    // The sides' callbacks. The labels' taps make the application ignore
    // touches until their flip has ended.
    bool respondsToTicketFrontSideDidResize() const override { return true; }
    void ticketFrontSideDidResize(ORBTicketFrontSideController& side, CGSize size) override;
    bool respondsToReservationDetailsTouchedInTicketFrontSideController() const override { return true; }
    void reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController& side) override;
    bool respondsToTicketBackSideDidResize() const override { return true; }
    void ticketBackSideDidResize(ORBTicketBackSideController& side, CGSize size) override;
    bool respondsToMobileTicketTouchedInTicketBackSide() const override { return true; }
    void mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController& side) override;

    // The extras: the button's place n among the buttons view's subviews
    // picks the n-th purchase-enabled entry, whose process runs in a new
    // after-sale controller kept in afterSaleController; a button not there
    // does nothing, and an entry whose start address makes no URL starts
    // nothing (a log line) rather than a web flow without a page. A purchase
    // that went through refreshes the booking; the page is held weakly.
    void purchaseAncillaryButtonTouched(const std::shared_ptr<ORBPurchaseAncillaryButton>& button);
    // The booking fetched again; on success ORBNotificationRefreshBookingUI
    // with the reference as object. A failure posts and shows nothing.
    static void refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    const std::shared_ptr<ORBAfterSaleController>& afterSaleController() const { return afterSaleController_; }

    const std::shared_ptr<ORBTicket>& ticket() const { return ticket_; }
    const std::shared_ptr<ORBTicketFrontSideController>& frontSideController() const { return frontSideController_; }
    const std::shared_ptr<ORBTicketBackSideController>& backSideController() const { return backSideController_; }
    bool uiIsInitialized() const { return uiIsInitialized_; }

    // Outlets of the interface file.
    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIView>& mainPlaceholder() const { return mainPlaceholder_; }
    const std::shared_ptr<UIView>& buttonsView() const { return buttonsView_; }
    const std::shared_ptr<UILabel>& headerFromToLabel() const { return headerFromToLabel_; }
    const std::shared_ptr<UILabel>& headerDateLabel() const { return headerDateLabel_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void setHeader();
    void show(const std::shared_ptr<UIViewController>& side, const std::shared_ptr<UIViewController>& other);
    void resizeMainAreaToHold(const UIView& sideView);
    void populateButtonsView();
    void moveButtonsViewUnderMainArea();
    void moveButtonsViewUnderMainAreaWithDuration(double duration);
    void showSideAnimated(const std::shared_ptr<UIViewController>& side, const std::shared_ptr<UIViewController>& other,
                          const std::function<void()>& completion);
    void resizeScrollViewToHoldContent();

    std::shared_ptr<ORBTicket> ticket_;
    std::shared_ptr<ORBTicketFrontSideController> frontSideController_;
    std::shared_ptr<ORBTicketBackSideController> backSideController_;
    std::shared_ptr<ORBAfterSaleController> afterSaleController_;
    bool uiIsInitialized_ = false;

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIView> mainPlaceholder_;
    std::shared_ptr<UIView> buttonsView_;
    std::shared_ptr<UILabel> headerFromToLabel_;
    std::shared_ptr<UILabel> headerDateLabel_;
};

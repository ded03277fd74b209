// One page of a booking's ticket collection: the ticket of one traveller on
// one flight, with a header (the route's codes and the day of the
// delay-adjusted departure), a main area holding either the front or the back
// side of the card, and under it the column of extras buttons, all in a
// vertical scroll view. Its view and outlets come from the interface file
// "ORBTicketViewController".
//
// A first form, grown in place by later work: the labels of the two sides
// swap the sides at once, without the card flip; the extras buttons view is
// empty (height 0), so no purchase starts from the page; scrolling to the
// top does not animate. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "UIKit/UIViewController.h"
#include "Views/Ticket/ORBTicketBackSideControllerDelegate.h"
#include "Views/Ticket/ORBTicketFrontSideControllerDelegate.h"

class FlightMO;
class ORBTicket;
class ORBTicketBackSideController;
class ORBTicketFrontSideController;
class SegmentMO;
class UILabel;
class UIScrollView;
class UIView;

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
    // shown, the empty buttons view under it, the scroll content sized.
    void initializeUI();

    // The side shown, swapped at once.
    void showFrontSide();
    void showBackSide();
    // The scroll view's content back to its top, then the completion (may be empty).
    void scrollToTopAnimated(bool animated, const std::function<void()>& completion);

    // The sides' callbacks.
    bool respondsToTicketFrontSideDidResize() const override { return true; }
    void ticketFrontSideDidResize(ORBTicketFrontSideController& side, CGSize size) override;
    bool respondsToReservationDetailsTouchedInTicketFrontSideController() const override { return true; }
    void reservationDetailsTouchedInTicketFrontSideController(ORBTicketFrontSideController& side) override;
    bool respondsToTicketBackSideDidResize() const override { return true; }
    void ticketBackSideDidResize(ORBTicketBackSideController& side, CGSize size) override;
    bool respondsToMobileTicketTouchedInTicketBackSide() const override { return true; }
    void mobileTicketTouchedInTicketBackSide(ORBTicketBackSideController& side) override;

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
    void moveButtonsViewUnderMainArea();
    void resizeScrollViewToHoldContent();

    std::shared_ptr<ORBTicket> ticket_;
    std::shared_ptr<ORBTicketFrontSideController> frontSideController_;
    std::shared_ptr<ORBTicketBackSideController> backSideController_;
    bool uiIsInitialized_ = false;

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIView> mainPlaceholder_;
    std::shared_ptr<UIView> buttonsView_;
    std::shared_ptr<UILabel> headerFromToLabel_;
    std::shared_ptr<UILabel> headerDateLabel_;
};

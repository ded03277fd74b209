// A booking's tickets: one page (ORBTicketViewController) per flight and
// traveller, side by side in a paging scroll view with a page control above
// it. Flights come route by route, both by departure; within a flight the
// booking owner first; a traveller without a segment on a flight has no page
// there. The navigation bar shows the logo, no back button and a close button.
// Its view and outlets come from the interface file
// "ORBTicketCollectionController".
//
// A first form, grown in place by later work: it makes no pictures of its
// pages for the cover deck and does not follow refreshes of its booking.
// The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "Views/Ticket/ORBTicketCollectionControllerDelegate.h"

class BookingMO;
class ORBTicketViewController;
class UIPageControl;
class UIScrollView;

class ORBTicketCollectionController : public ORBViewController, public UIScrollViewDelegate {
public:
    std::string className() const override { return "ORBTicketCollectionController"; }

    // The superclass's init step, then the logo title and the hidden back button.
    using ORBViewController::initWithNibName;
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::shared_ptr<ORBTicketCollectionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBTicketCollectionControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<BookingMO>& booking() const { return booking_; }
    void setBooking(const std::shared_ptr<BookingMO>& booking) { booking_ = booking; }

    void viewWillAppear(bool animated) override;
    // Once: the view loaded, the pages built, the scroll view sized, the
    // pages placed, the page count set.
    void initializeUI();

    void hidePageControl();
    void maybeShowPageControl();
    // More than one page.
    bool shouldHavePageControl() const;
    long selectedTicketIndex() const;
    // The close button's action.
    void closeTouched();

    // After a swipe: the nearest page (halves away from zero, clamped)
    // becomes the current one and the other pages scroll to their tops.
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

    const std::vector<std::shared_ptr<ORBTicketViewController>>& ticketControllers() const {
        return ticketControllers_;
    }
    // Outlets of the interface file.
    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<UIPageControl>& pageControl() const { return pageControl_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void customizeNavbar();
    void initializeTicketViews();
    void expandOrShrinkScrollView();
    void showTicketViews();
    void setPageController();

    std::weak_ptr<ORBTicketCollectionControllerDelegate> delegate_;
    std::shared_ptr<BookingMO> booking_;
    std::vector<std::shared_ptr<ORBTicketViewController>> ticketControllers_;
    bool uiIsInitialized_ = false;

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIPageControl> pageControl_;
};

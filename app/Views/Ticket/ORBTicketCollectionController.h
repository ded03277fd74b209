// A booking's tickets: one page (ORBTicketViewController) per flight and
// traveller, side by side in a paging scroll view with a page control above
// it. Flights come route by route, both by departure; within a flight the
// booking owner first; a traveller without a segment on a flight has no page
// there. The navigation bar shows the logo, no back button and a close button.
// Its view and outlets come from the interface file
// "ORBTicketCollectionController".
//
// For the front page's cover deck it hands out pictures of single pages.
// While it is on screen (from viewWillAppear to viewWillDisappear) it follows
// ORBNotificationRefreshBookingUI: a refresh of its own booking asks the
// delegate to rebuild. The pages are built once and never rebuilt in place;
// a rebuild is a new collection, which starts on page 0 with every page on
// its front side. The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "Foundation/NSStringConstant.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "Views/Ticket/ORBTicketCollectionControllerDelegate.h"

class BookingMO;
class NSNotification;
class ORBTicketViewController;
class UIPageControl;
class UIScrollView;
class UIView;

// Posted on the main thread after a booking was refreshed for its screens;
// the object is the booking's reference (an NSString).
inline constexpr NSStringConstant ORBNotificationRefreshBookingUI{"ORBNotificationRefreshBookingUI"};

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

    // Begins following the refresh broadcast, builds the UI once, sets the navigation bar.
    void viewWillAppear(bool animated) override;
    // Stops following the refresh broadcast.
    void viewWillDisappear(bool animated) override;
    // Once: the view loaded, the pages built, the scroll view sized, the
    // pages placed, the page count set.
    void initializeUI();

    void hidePageControl();
    void maybeShowPageControl();
    // More than one page.
    bool shouldHavePageControl() const;
    long selectedTicketIndex() const;
    // A picture of page `index` for the cover deck, as a UIImageView: the
    // collection's view drawn at max(widthScale, heightScale) in both
    // directions, with that page where the selected page is. The pages are
    // built on first use; no page at the index (negative, past the end) gives
    // a plain view in the collection's background colour. Hides the page
    // control.
    std::shared_ptr<UIView> createTicketCover(long index, double widthScale, double heightScale);
    // The close button's action.
    void closeTouched();
    // The refresh broadcast: the delegate rebuilds when the object is a
    // string equal to the booking's reference; anything else is ignored.
    void onRefreshBooking(const std::shared_ptr<NSNotification>& notification);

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
    std::shared_ptr<UIView> createEmptyBackgroundView();

    std::weak_ptr<ORBTicketCollectionControllerDelegate> delegate_;
    std::shared_ptr<BookingMO> booking_;
    std::vector<std::shared_ptr<ORBTicketViewController>> ticketControllers_;
    bool uiIsInitialized_ = false;

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIPageControl> pageControl_;
};

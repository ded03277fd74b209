// The app's main screen and the root the side-menu container shows for a
// returning or logged-in user: a horizontal pager (ORBBannerSplitScrollController)
// of pages 320 points wide, first the front banner, then one booking folder
// per active booking (or one no-booking page when there is none), last the
// add-booking page, with the strip of the shown page's buttons under them and
// the page indicator above.
//
// Other screens reach it as the container's last controller, or make a new
// one with UIViewController::make (its interface file is named after the
// class) and make it the container's root, and ask it to scroll to a page or
// to refresh all bookings. It follows the store's active bookings through a
// fetched-results controller, a save at a time (see controllerDidChangeContent),
// dispatches its pages' buttons and taps, and tells the title view which
// booking is shown ("ORBUpdateTitleView").
//
// Ownership: the front page owns the pager, the pager its pages; the pager
// holds the front page and each page the pager weakly, so that a front page the
// container replaces goes with its pages, its fetched-results controller and
// its observers.
//
// A booking's boarding passes open in its ticket collection through the cover
// deck (ORBFrontpageController+CoverDeck.cpp): the folder's picture and the
// tickets' pictures in one container over the page, turned and zoomed until
// the collection takes their place, and the same backwards on closing.
// Touches are ignored for the whole of each transition. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBAddAnonymousTravelViewControllerDelegate.h"
#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/TripSummary/ORBTripSummaryViewControllerDelegate.h"
#include "CoreData/NSFetchedResultsControllerDelegate.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSStringConstant.h"
#include "Modals/ORBChooseFlightToChangeModalDelegate.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Views/Ticket/ORBTicketCollectionControllerDelegate.h"

class BookingMO;
class CustomPageControl;
class NSFetchedResultsController;
class ORBBannerSplitScrollController;
class ORBFrontPageBannerController;
class ORBOrderTravelController;
class ORBSplitScrollController;
class ORBTicketCollectionController;
class UIView;
class UIViewController;

// Posted (object nil) when a swipe ends that began on the add-booking page:
// that page hides its keyboard.
inline constexpr NSStringConstant ORBWillShowSubViews{"ORBWillShowSubViews"};

class ORBFrontpageController : public ORBViewController,
                               public ORBSplitScrollControllerDelegate,
                               public ORBAddAnonymousTravelViewControllerDelegate,
                               public NSFetchedResultsControllerDelegate,
                               public ORBMessageModalDelegate,
                               public ORBChooseFlightToChangeModalDelegate,
                               public ORBTripSummaryViewControllerDelegate,
                               public ORBTicketCollectionControllerDelegate {
public:
    // The slot of a page, in points.
    static constexpr CGFloat kPageWidth = 320;

    // Reads once whether the reservation button shows, then the logo title:
    // the container reads the title before the view loads.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    ~ORBFrontpageController() override;
    std::string className() const override { return "ORBFrontpageController"; }

    // Set-up: the pager made, filled from the store and mounted (with the
    // positions of the 4-inch screen where it applies).
    void viewDidLoad() override;
    // The logo as title view.
    void viewWillAppear(bool animated) override;
    // "Travels" to the analytics.
    void viewDidAppear(bool animated) override;
    // Every orientation but portrait upside down.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Outlets of the interface file.
    std::shared_ptr<CustomPageControl> pageControl() const { return pageControl_; }
    std::shared_ptr<UIView> topScrollHolder() const { return topScrollHolder_; }
    std::shared_ptr<UIView> bottomScrollHolder() const { return bottomScrollHolder_; }
    void setValueForKey(const id& value, const std::string& key) override;

    std::shared_ptr<ORBBannerSplitScrollController> bannerScrollController() const { return bannerScrollController_; }
    // The active bookings, one section per booking, made on first use with
    // this page as delegate.
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController();
    // The ticket collection is shown; a cover-deck transition runs. Set by the
    // code that opens and closes the collection.
    bool isDisplayingBoardingCard() const { return isDisplayingBoardingCard_; }
    void setIsDisplayingBoardingCard(bool displaying) { isDisplayingBoardingCard_ = displaying; }
    bool isExecutingTransition() const { return isExecutingTransition_; }
    void setIsExecutingTransition(bool executing) { isExecutingTransition_ = executing; }
    // True only while the pager is being mounted: button presses are ignored.
    bool buttonsDisabled() const { return buttonsDisabled_; }
    void setButtonsDisabled(bool disabled) { buttonsDisabled_ = disabled; }
    bool reservationButtonEnabled() const { return reservationButtonEnabled_; }
    CGPoint bottomScrollHolderCenter() const { return bottomScrollHolderCenter_; }
    std::shared_ptr<ORBOrderTravelController> orderTravelController() const { return orderTravelController_; }

    // Scroll requests of other screens. Each loads the view first when it is
    // not loaded; is dropped while a transition runs; while the ticket
    // collection is shown closes it and then asks again; otherwise sets the
    // indicator and scrolls there. The front banner, the first booking (the
    // no-booking page when none), the booking's page (the front banner for a
    // reference no booking has), the add-booking page.
    void scrollToAdBanner(const id& sender);
    void scrollToFirstTravel(const id& sender);
    void scrollToBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    void scrollToAddAnonymousTravel(const id& sender);

    // Opening and closing the ticket collection of the booking of the page at
    // the indicator through the cover deck, 1.8 s each way. Opening runs when
    // no collection is shown and no transition runs, closing when one is shown
    // and no transition runs; otherwise only the completion (may be empty)
    // runs, at once. A page without a booking opens nothing: the completion
    // runs and isDisplayingBoardingCard stays false. Virtual so that tests of
    // the screens that call it can count the calls.
    virtual void openBoardingCard(const std::function<void()>& completion);
    void closeBoardingCard(const std::function<void()>& completion);
    // The collection being opened or shown (nil when none), the deck's
    // container while a deck exists, and its covers.
    std::shared_ptr<ORBTicketCollectionController> ticketsCollectionController() const {
        return ticketsCollectionController_;
    }
    std::shared_ptr<UIView> animatedView() const { return animatedView_; }
    std::shared_ptr<UIView> bookingCover() const { return bookingCover_; }
    std::shared_ptr<UIView> bookingCoverBack() const { return bookingCoverBack_; }
    std::shared_ptr<UIView> secondCover() const { return secondCover_; }
    std::shared_ptr<UIView> secondCoverBack() const { return secondCoverBack_; }
    std::shared_ptr<UIView> ticketCover() const { return ticketCover_; }
    // Front page view size / folder page view size, by width and height.
    double coverWidthScale() const { return coverWidthScale_; }
    double coverHeightScale() const { return coverHeightScale_; }

    // The collection's delegate: its close button closes; a refresh of its
    // booking, while it is shown and no transition runs, replaces it by a new
    // collection of the booking as stored now (the deck stays).
    bool respondsToCloseTouchedInTicketCollection() const override { return true; }
    void closeTouchedInTicketCollection(ORBTicketCollectionController& collection) override;
    bool respondsToTicketCollectionNeedsRebuildUI() const override { return true; }
    void ticketCollectionNeedsRebuildUI(ORBTicketCollectionController& collection) override;

    // Fetches all bookings again: the Loader while the answers come, one
    // message box per failed request. When no request can be sent (no
    // logged-in user and no booking added by reference) nothing shows.
    void updateLocalBookingData(const id& sender);

    // The delegates' operations.
    void doneAddAnonymousBooking(bool success) override;
    void userWantsToChangeFlightInBookingFromModal(const std::shared_ptr<FlightMO>& flight,
                                                   const std::shared_ptr<BookingMO>& booking,
                                                   const std::shared_ptr<ORBChooseFlightToChangeModal>& modal) override;
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    void tripSummaryViewNeedsRebuildUI(const std::shared_ptr<ORBTripSummaryViewController>& summary) override;

    // The pager's delegate.
    void removeScrollController(ORBSplitScrollController& controller) override;
    void userDidSelectInSplitScrollController(ORBFrontPageBannerController& page,
                                              ORBSplitScrollController& controller) override;
    void userDidPressInBannerControllerHostingScrollController(const id& button, ORBFrontPageBannerController& page,
                                                               ORBSplitScrollController& controller) override;
    void scrollingEndedInScrollController(ORBSplitScrollController& controller) override;

    // The store's changes, collected per save and applied at its end.
    void controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override;
    void controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>& controller,
                                   const std::shared_ptr<NSManagedObject>& object,
                                   const std::shared_ptr<NSIndexPath>& indexPath, NSFetchedResultsChangeType type,
                                   const std::shared_ptr<NSIndexPath>& newIndexPath) override;
    void controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override;

    // The steps of the screen, public for the cover-deck transition that
    // grows this class and for tests.
    void populateScrollController();
    void switchToScrollController(const std::shared_ptr<ORBBannerSplitScrollController>& controller);
    void newScrollControllerReady(const std::shared_ptr<ORBBannerSplitScrollController>& controller);
    void scrollButtonsIn(bool in, std::function<void()> completion);
    // Scrolls the pages, animated, to the indicator's page; with a nil sender
    // the page then shows its booking afresh.
    void pageControlChangedValue(const id& sender);
    void updateTitleViewWithNewBooking();
    void updateAllDocumentFolders();
    // Removes every folder and no-booking page, inserts one folder per
    // booking, and ends on the page given.
    void insertNewBookingFolderAndGoToPage(long page);
    // The booking of the indicator's page; nil on the front banner, the
    // no-booking page and the add-booking page.
    std::shared_ptr<BookingMO> fetchBookingCorespondingToCurrentPageIndex();
    // The position of the first booking of the array whose reference is the
    // text; NSNotFound when none (or a nil array or text).
    static std::size_t objectIndexByPnr(const std::shared_ptr<NSArray>& bookings, const std::shared_ptr<NSString>& pnr);
    void startReservationTravel();
    // The configuration's "startreservationurl"; nil without one.
    static std::shared_ptr<NSString> startReservationButtonUrl();

protected:
    // The folder page of a booking; every folder this page shows is made here.
    virtual std::shared_ptr<ORBFrontPageBannerController> makeFolderPage(const std::shared_ptr<NSString>& pnr);

private:
    // One change of a save: its kind and the booking's old and new positions.
    struct StoreChange {
        NSFetchedResultsChangeType type;
        std::size_t oldIndex;
        std::size_t newIndex;
    };

    std::shared_ptr<ORBFrontpageController> selfPage();
    // Loads the view when needed; false when the request is dropped or waits
    // for the ticket collection to close (then `again` asks once more).
    bool canScroll(std::function<void()> again);
    void scrollToPage(long page, const id& sender);
    void applyStoreChanges(const std::vector<StoreChange>& changes);
    // The page a rebuild for these changes ends on.
    long pageAfterRebuild(const std::vector<StoreChange>& changes);
    // What every removal of a deleted booking's page does when it ends.
    void removalEnded();
    void showTripDetails();
    // The page the pages' scroll view rests on.
    long restingPage() const;
    std::size_t numberOfPagerPages() const;
    void sendPageShown(long index);

    std::shared_ptr<CustomPageControl> pageControl_;
    std::shared_ptr<UIView> topScrollHolder_;
    std::shared_ptr<UIView> bottomScrollHolder_;
    std::shared_ptr<ORBBannerSplitScrollController> bannerScrollController_;
    std::shared_ptr<NSFetchedResultsController> fetchedResultsController_;
    std::shared_ptr<ORBOrderTravelController> orderTravelController_;
    bool isDisplayingBoardingCard_ = false;
    bool isExecutingTransition_ = false;
    bool buttonsDisabled_ = false;
    bool reservationButtonEnabled_ = false;
    CGPoint bottomScrollHolderCenter_ = CGPointZero;
    std::vector<StoreChange> pendingChanges_;

    // The cover deck (ORBFrontpageController+CoverDeck.cpp). Each step with a
    // completion calls it when its animation ends, or at once when a view it
    // needs is missing.
    using DeckStep = std::function<void()>;
    void startTransitionToTicketsCollectionController(std::function<void(bool opened)> completion);
    void startTransitionFromTicketsCollectionController(DeckStep completion);
    std::shared_ptr<ORBTicketCollectionController> makeTicketsCollection(const std::shared_ptr<BookingMO>& booking);
    void configureBeforeAnimation();
    void addAnimatedView();
    void addCoverDeckBeforeOpening();
    std::shared_ptr<UIView> createBookingCover();
    std::shared_ptr<UIView> createSecondCover();
    CGRect calculateCoverFrame() const;
    void moveButtonsDownAnimated();
    void removePageControlAndBookingBanners();
    void moveCoversToWindowCenterAnimated(DeckStep completion);
    void zoomOutCoverDeck();
    void openBookingCoverAnimated(DeckStep completion);
    void openSecondCoverAnimated(DeckStep completion);
    void zoomInCoverDeck(DeckStep completion);
    void showImmediatelyTicketCollectionController();
    void updateCoverDeckBeforeClosing();
    void rollbackZoomInCoverDeck();
    void closeSecondCoverAnimated(DeckStep completion);
    void closeBookingCoverAnimated(DeckStep completion);
    void rollbackZoomOutCoverDeckAnimated(DeckStep completion);
    void rollbackCenteringCoverDeckAnimated(DeckStep completion);
    void removeAnimationView();

    std::shared_ptr<ORBTicketCollectionController> ticketsCollectionController_;
    std::shared_ptr<UIViewController> bookingController_;
    std::shared_ptr<UIView> animatedView_;
    std::shared_ptr<UIView> bookingCover_;
    std::shared_ptr<UIView> bookingCoverBack_;
    std::shared_ptr<UIView> secondCover_;
    std::shared_ptr<UIView> secondCoverBack_;
    std::shared_ptr<UIView> ticketCover_;
    double centeringDuration_ = 0.3;
    double rescalingDuration_ = 0.5;
    double turningPageDuration_ = 0.5;
    double coverWidthScale_ = 1;
    double coverHeightScale_ = 1;
    CGPoint animatedViewCenterBeforeCentering_ = CGPointZero;
    CGPoint animatedViewCenterBeforeZoomingOut_ = CGPointZero;
    CGPoint animatedViewCenterBeforeZoomingIn_ = CGPointZero;
    CGAffineTransform animatedViewTransformBeforeCentering_ = CGAffineTransformIdentity;
    CGAffineTransform animatedViewTransformBeforeZoomingOut_ = CGAffineTransformIdentity;
    CGAffineTransform animatedViewTransformBeforeZoomingIn_ = CGAffineTransformIdentity;
};

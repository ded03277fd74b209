/*
 * Runs a pager with the front banner first, then one folder page per booking (or a single
 * no-booking page), and the add-booking page last, so the booking at store index i stands on page
 * i + 1. viewDidLoad builds the pages from the fetched-results controller, and that controller's
 * later reports are collected and applied when a save's report ends. The indicator, pageControl_,
 * links the parts: scroll requests set it, the pager is moved to it, and button handlers read it
 * to find the booking. While isDisplayingBoardingCard_ is set, title and indicator updates wait,
 * and scroll requests go through closeBoardingCard first.
 */
#include "Controllers/ORBFrontpageController.h"

#include <algorithm>
#include <typeinfo>

#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/ORBAddAnonymousTravelViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBCachedWebViewScreen.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBNoBoardingPassViewController.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "CoreData/NSFetchedResultsController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBAppConstants.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/CustomPageControl.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBMessageModal.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

constexpr NSTimeInterval kStripSlideDuration = 0.4;
// How far the strip slides in and out: the strip's reach on each screen, and
// the reservation button's row when it shows.
constexpr CGFloat kStripSlide = 150;
constexpr CGFloat kStripSlideTall = 304;
constexpr CGFloat kReservationRow = 50;
// Where the holders stand on the 4-inch screen.
constexpr CGFloat kTopHolderYTall = 32.5;
// Both heights replace the nib's own positions in viewDidLoad, and the strip's resting centre has
// to be read again after that.
constexpr CGFloat kBottomHolderYTall = 344.0;

// Any other value of resolution() gets the shorter layout: the nib's holder positions and the
// shorter slide.
bool isTallScreen() { return resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall; }

// Exactly of the class, not of a subclass: the button and tap tables
// dispatch on the page's own class.
template <class T>
bool isExactly(const ORBFrontPageBannerController& page) {
    // typeid on a reference to a polymorphic object gives its run-time class, so a folder seen
    // through the base type is not taken for a plain banner.
    return typeid(page) == typeid(T);
}

template <class T>
bool isExactly(const std::shared_ptr<ORBFrontPageBannerController>& page) {
    // A null pointer matches no class, so callers can pass a page without testing it first.
    return page && isExactly<T>(*page);
}

// The pages that stand for the store's content. A rebuild removes exactly these, and after a
// removal their absence means that the no-booking page is due.
bool isFolderOrNoBookingPage(const std::shared_ptr<ORBFrontPageBannerController>& page) {
    return isExactly<ORBDocumentFolderBannerController>(page) || isExactly<ORBNoBoardingPassViewController>(page);
}

// Gives null both for an object that is not a booking and for a booking without a reference, so
// callers must allow for null.
std::shared_ptr<NSString> referenceOf(const id& object) {
    auto booking = as<BookingMO>(object);
    return booking ? booking->reference() : nullptr;
}

}  // namespace

// Creation, set-up and mounting.

std::shared_ptr<ORBFrontpageController> ORBFrontpageController::selfPage() {
    // shared_from_this needs a shared_ptr that already owns the object, so this cannot be used in
    // the constructor or the destructor.
    return std::static_pointer_cast<ORBFrontpageController>(shared_from_this());
}

void ORBFrontpageController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                             const std::shared_ptr<NSBundle>& bundle) {
    // Read once at set-up. scrollButtonsIn uses this stored answer to decide whether the slide
    // must also cover the reservation button's row.
    reservationButtonEnabled_ = ORBFrontPageBannerController::reservationButtonFromConfigurationStatus();
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

ORBFrontpageController::~ORBFrontpageController() {
    // Unhooks the delegate so that no store report is sent to a destroyed page. The field is used
    // directly because fetchedResultsController() could create a controller here and would call
    // selfPage(), which fails during destruction.
    if (fetchedResultsController_) fetchedResultsController_->setDelegate(nullptr);
}

// Made on first use with this page as its delegate, then kept, so the pages and the later change
// reports come from the same controller. Code that reads the field directly relies on an earlier
// call having filled it.
std::shared_ptr<NSFetchedResultsController> ORBFrontpageController::fetchedResultsController() {
    if (!fetchedResultsController_)
        fetchedResultsController_ = ORBTravelManager::fetchResultControllerForAllBookingsWithDelegate(selfPage());
    return fetchedResultsController_;
}

void ORBFrontpageController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    buttonsDisabled_ = false;
    // The resting centre is saved before the first slide because scrollButtonsIn moves the holder
    // itself. Reading the centre in mid-slide would make a passing position the new resting place.
    if (bottomScrollHolder_) bottomScrollHolderCenter_ = bottomScrollHolder_->center();
    bannerScrollController_ =
        UIViewController::makeWithNib<ORBBannerSplitScrollController>(NSStr("ORBSplitScrollController"), nullptr);
    populateScrollController();
    // The holders must stand in their final places before the pager is mounted below, since
    // mounting starts the strip's first slide.
    if (isTallScreen() && topScrollHolder_ && bottomScrollHolder_) {
        auto top = topScrollHolder_->frame();
        top.origin.y = kTopHolderYTall;
        topScrollHolder_->setFrame(top);
        auto bottom = bottomScrollHolder_->frame();
        bottom.origin.y = kBottomHolderYTall;
        bottomScrollHolder_->setFrame(bottom);
        // Setting the frame moved the centre, so the value saved above no longer holds on this
        // screen.
        bottomScrollHolderCenter_ = bottomScrollHolder_->center();
    }
    // Comes after populateScrollController because mounting reads the number of pages from the
    // pager's content width.
    switchToScrollController(bannerScrollController_);
}

std::shared_ptr<ORBFrontPageBannerController> ORBFrontpageController::makeFolderPage(
    const std::shared_ptr<NSString>& pnr) {
    return ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, pnr);
}

// With two bookings the pages are banner 0, folders 1 and 2, and add-booking 3. With none they are
// banner 0, no-booking 1 and add-booking 2. Any change to this order must also be made wherever a
// store index is turned into a page by adding or subtracting one.
void ORBFrontpageController::populateScrollController() {
    std::vector<std::shared_ptr<ORBFrontPageBannerController>> pages;
    pages.push_back(UIViewController::make<ORBFrontPageBannerController>());
    auto bookings = fetchedResultsController() ? fetchedResultsController_->fetchedObjects() : nullptr;
    const std::size_t count = bookings ? bookings->count() : 0;
    for (std::size_t i = 0; i < count; ++i) pages.push_back(makeFolderPage(referenceOf(bookings->objectAtIndex(i))));
    // Stands in for the folders, so that page 1 exists without bookings too and
    // scrollToFirstTravel has somewhere to land.
    if (count == 0) pages.push_back(UIViewController::make<ORBNoBoardingPassViewController>());
    auto addBooking = UIViewController::make<ORBAddAnonymousTravelViewController>();
    addBooking->setAnonymousDelegate(selfPage());
    addBooking->setPageController(pageControl_);
    pages.push_back(addBooking);
    bannerScrollController_->setViewControllers(std::move(pages));
    setTitleType(ORBTitleTypeLogo);
}

// Mounts a pager in place of whatever the top holder shows. A null controller leaves everything as
// it was. Button presses are ignored from here until newScrollControllerReady has finished, and
// the indicator stays hidden until its numbers have been read from the new pager.
void ORBFrontpageController::switchToScrollController(
    const std::shared_ptr<ORBBannerSplitScrollController>& controller) {
    if (!controller) return;
    buttonsDisabled_ = true;
    if (pageControl_) pageControl_->setHidden(true);
    controller->setDelegate(selfPage());
    if (topScrollHolder_) {
        // The loop runs over a copy, because removing a view changes its superview's own list.
        auto subviews = topScrollHolder_->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
        topScrollHolder_->addSubview(controller->view());
    }
    newScrollControllerReady(controller);
}

void ORBFrontpageController::newScrollControllerReady(
    const std::shared_ptr<ORBBannerSplitScrollController>& controller) {
    auto pages = controller ? controller->topScroll() : nullptr;
    if (pageControl_ && pages) {
        // The count is the content width divided by the page width, so content four pages wide
        // gives 4. It is set before the current page because the indicator limits the current page
        // to its count.
        pageControl_->setNumberOfPages(static_cast<long>(pages->contentSize().width / kPageWidth));
        pageControl_->setHidden(false);
        pageControl_->setCurrentPage(static_cast<long>(pages->contentOffset().x / kPageWidth));
    }
    if (bottomScrollHolder_) {
        // Copied for the same reason as in the top holder. The old strip goes even when the
        // controller has no new one to put in.
        auto subviews = bottomScrollHolder_->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
        if (auto strip = controller ? controller->bottomScroll() : nullptr) bottomScrollHolder_->addSubview(strip);
    }
    scrollButtonsIn(true, nullptr);
    // Presses are accepted again without waiting for the strip's slide to end.
    buttonsDisabled_ = false;
}

void ORBFrontpageController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    navigationItem()->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
}

void ORBFrontpageController::viewDidAppear(bool animated) {
    ORBViewController::viewDidAppear(animated);
    AnalyticsService::screenTravels();
}

bool ORBFrontpageController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation != UIInterfaceOrientation::PortraitUpsideDown;
}

// Connects the nib's outlets by name. A value of the wrong type leaves its outlet null, which is
// why the outlets are tested before use elsewhere. Other keys go to the base class.
void ORBFrontpageController::setValueForKey(const id& value, const std::string& key) {
    if (key == "pageControl")
        pageControl_ = as<CustomPageControl>(value);
    else if (key == "topScrollHolder")
        topScrollHolder_ = as<UIView>(value);
    else if (key == "bottomScrollHolder")
        bottomScrollHolder_ = as<UIView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

// The strip.

void ORBFrontpageController::scrollButtonsIn(bool in, std::function<void()> completion) {
    // Slides the strip up into place or down out of it, then runs the completion. Without a holder
    // there is nothing to animate, but the completion still runs, at once, so a caller can chain
    // its next step on it in either case.
    auto holder = bottomScrollHolder_;
    if (!holder) {
        if (completion) completion();
        return;
    }
    // The reservation row is added to either reach: 304 + 50 = 354 on the tall screen with the
    // button, 150 on another screen without it.
    const CGFloat distance =
        (isTallScreen() ? kStripSlideTall : kStripSlide) + (reservationButtonEnabled_ ? kReservationRow : 0);
    // Both ends are worked out from the saved resting centre, not from where the holder is now, so
    // repeated slides cannot add up. With y growing downwards, a rest at 400 and a distance of 150
    // put the low end at 550.
    const CGPoint rest = bottomScrollHolderCenter_;
    const CGPoint low = CGPointMake(rest.x, rest.y + distance);
    // The holder is put at the starting end outright, even if an earlier slide left it halfway.
    holder->setCenter(in ? low : rest);
    // The page is held weakly so that a running slide does not keep it alive. The holder is
    // captured strongly, so the animation block can use it in any case.
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    UIView::transitionWithView(
        holder, kStripSlideDuration, 0, [holder, in, rest, low] { holder->setCenter(in ? rest : low); },
        // Runs whatever `finished` says: a later slide of the same holder
        // replaces this one's animation and reports false, and the completion
        // must still run.
        [weakSelf, completion = std::move(completion)](bool) {
            auto self = weakSelf.lock();
            // The page may be gone, or its outlets unset, by the time the slide ends. Only the
            // reordering depends on them; the completion below runs regardless.
            if (self && self->isViewLoaded() && self->topScrollHolder_ && self->bottomScrollHolder_) {
                // The pages are always drawn over the strip.
                const auto& subviews = self->view()->subviews();
                auto top = std::find(subviews.begin(), subviews.end(), self->topScrollHolder_);
                auto bottom = std::find(subviews.begin(), subviews.end(), self->bottomScrollHolder_);
                // Later subviews are drawn over earlier ones. With the pages at index 1 and the
                // strip at 2 the two change places; with the pages already later nothing is done.
                // Both indices are worked out before the call alters the list they come from.
                if (top != subviews.end() && bottom != subviews.end() && bottom > top)
                    self->view()->exchangeSubviewAtIndex(static_cast<std::size_t>(top - subviews.begin()),
                                                         static_cast<std::size_t>(bottom - subviews.begin()));
            }
            if (completion) completion();
        });
}

// Moving between pages.

long ORBFrontpageController::restingPage() const {
    // Takes the page from the pager's real offset, not from the indicator, which can lag behind
    // after a removal. The division drops fractions, so an offset of one and a half pages gives 1,
    // and a negative offset from pulling past the left edge gives 0.
    auto pages = bannerScrollController_ ? bannerScrollController_->topScroll() : nullptr;
    if (!pages) return 0;
    const auto x = static_cast<long>(pages->contentOffset().x);
    return x > 0 ? x / static_cast<long>(kPageWidth) : 0;
}

// Counts the pager's array, which shrinks as soon as a removal is asked for, and not the
// indicator's number, which is brought up to date later.
std::size_t ORBFrontpageController::numberOfPagerPages() const {
    return bannerScrollController_ ? bannerScrollController_->viewControllers().size() : 0;
}

void ORBFrontpageController::sendPageShown(long index) {
    // The index comes from the indicator and may not fit the pager's array, so values outside it
    // are ignored.
    if (!bannerScrollController_ || index < 0) return;
    const auto& pages = bannerScrollController_->viewControllers();
    if (static_cast<std::size_t>(index) >= pages.size()) return;
    // Only folders answer to updateView and populateView.
    if (auto folder = as<ORBDocumentFolderBannerController>(pages[static_cast<std::size_t>(index)])) {
        folder->updateView();
        folder->populateView();
    }
}

// Moves the pager to the page the indicator names, so the indicator must be set first. A null
// sender marks a call from code, and the page is then told at once that it is shown. With a
// sender, that is left to scrollingEndedInScrollController.
void ORBFrontpageController::pageControlChangedValue(const id& sender) {
    if (!topScrollHolder_ || topScrollHolder_->subviews().empty() || !pageControl_) return;
    // The first subview is the view that switchToScrollController mounted, and it is moved only if
    // it is itself a scroll view. With a frame 320 wide, page 2 means an offset of 640.
    if (auto pages = as<UIScrollView>(topScrollHolder_->subviews().front())) {
        pages->setContentOffset(
            CGPointMake(pages->frame().size.width * static_cast<CGFloat>(pageControl_->currentPage()), 0), true);
    }
    if (!sender) sendPageShown(pageControl_->currentPage());
}

void ORBFrontpageController::scrollingEndedInScrollController(ORBSplitScrollController&) {
    if (!pageControl_ || !bannerScrollController_) return;
    if (pageControl_->currentPage() == pageControl_->numberOfPages() - 1)
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBWillShowSubViews, nullptr);
    auto pages = bannerScrollController_->topScroll();
    const CGFloat width = view()->frame().size.width;
    // The indicator now follows where the scroll stopped: an offset of 640 at a width of 320 gives
    // page 2. The width test avoids a division by zero before layout.
    if (pages && width > 0) pageControl_->setCurrentPage(static_cast<long>(pages->contentOffset().x / width));
    sendPageShown(pageControl_->currentPage());
    // While the ticket collection is shown, the title is left as it is.
    if (!isDisplayingBoardingCard_) updateTitleViewWithNewBooking();
}

// Turns the indicator's page into a booking, or null for pages that have none. With two bookings,
// page 0 gives index -1, pages 1 and 2 give the bookings, and page 3 gives index 2, which is past
// the end. The no-booking page fails the same test because the count is 0.
std::shared_ptr<BookingMO> ORBFrontpageController::fetchBookingCorespondingToCurrentPageIndex() {
    if (!pageControl_) return nullptr;
    const long index = pageControl_->currentPage() - 1;
    auto bookings = fetchedResultsController() ? fetchedResultsController_->fetchedObjects() : nullptr;
    if (index < 0 || !bookings || static_cast<std::size_t>(index) >= bookings->count()) return nullptr;
    return as<BookingMO>(bookings->objectAtIndex(static_cast<std::size_t>(index)));
}

void ORBFrontpageController::updateTitleViewWithNewBooking() {
    auto booking = fetchBookingCorespondingToCurrentPageIndex();
    // The generator gets the booking before the notification goes out, so an observer that turns
    // to the generator finds the new one. On a page without a booking, null is passed on.
    ORBTitleViewGenerator::sharedORBTitleViewGenerator()->setSelectedBooking(booking);
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBUpdateTitleView, booking);
}

void ORBFrontpageController::updateAllDocumentFolders() {
    if (!bannerScrollController_) return;
    // A copy of the list, so the loop and the pages in it stay valid if updating a folder changes
    // the pager.
    const auto pages = bannerScrollController_->viewControllers();
    for (const auto& page : pages) {
        if (!isExactly<ORBDocumentFolderBannerController>(page)) continue;
        auto folder = std::static_pointer_cast<ORBDocumentFolderBannerController>(page);
        folder->updateView();
        folder->populateView();
    }
}

std::size_t ORBFrontpageController::objectIndexByPnr(const std::shared_ptr<NSArray>& bookings,
                                                     const std::shared_ptr<NSString>& pnr) {
    // A null list or reference counts as not found. Bookings without a reference are passed over,
    // and with duplicates the first match wins.
    if (!bookings || !pnr) return NSNotFound;
    for (std::size_t i = 0; i < bookings->count(); ++i) {
        auto reference = referenceOf(bookings->objectAtIndex(i));
        if (reference && reference->isEqualToString(pnr)) return i;
    }
    return NSNotFound;
}

// Scroll requests.

bool ORBFrontpageController::canScroll(std::function<void()> again) {
    // The container's menu rows may ask a front page it has only just made.
    if (!isViewLoaded()) (void)view();
    // Tells whether a scroll may go ahead now. During a transition the request is dropped, and
    // `again` is not kept for later.
    if (isExecutingTransition_) return false;
    // With the ticket collection open, `again` is handed to closeBoardingCard and the caller must
    // stop, since the request is to be made afresh from there.
    if (isDisplayingBoardingCard_) {
        closeBoardingCard(again);
        return false;
    }
    // A true answer guarantees an indicator, and scrollToPage uses it without a test of its own.
    return pageControl_ != nullptr;
}

// Call this after canScroll has answered true. The indicator goes first because
// pageControlChangedValue reads the target page from it.
void ORBFrontpageController::scrollToPage(long page, const id& sender) {
    pageControl_->setCurrentPage(page);
    pageControlChangedValue(sender);
}

// The four scroll requests share this pattern: the retry holds the page weakly and passes no
// sender, so a repeated request counts as one made by code.
void ORBFrontpageController::scrollToAdBanner(const id& sender) {
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    if (!canScroll([weakSelf] {
            if (auto self = weakSelf.lock()) self->scrollToAdBanner(nullptr);
        }))
        return;
    scrollToPage(0, sender);
}

void ORBFrontpageController::scrollToFirstTravel(const id& sender) {
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    if (!canScroll([weakSelf] {
            if (auto self = weakSelf.lock()) self->scrollToFirstTravel(nullptr);
        }))
        return;
    // Page 1 is the first booking's folder, or the no-booking page when the store is empty.
    scrollToPage(1, sender);
}

void ORBFrontpageController::scrollToBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    // The reference is captured by value, so it outlives this call.
    if (!canScroll([weakSelf, pnr] {
            if (auto self = weakSelf.lock()) self->scrollToBookingWithPnr(pnr);
        }))
        return;
    auto bookings = fetchedResultsController() ? fetchedResultsController_->fetchedObjects() : nullptr;
    // Looked up after canScroll, so a retry uses the order the store has by then. The second of
    // three bookings has index 1 and leads to page 2.
    const std::size_t index = objectIndexByPnr(bookings, pnr);
    // A reference that no booking has leads to the front banner.
    scrollToPage(index == NSNotFound ? 0 : static_cast<long>(index) + 1, nullptr);
}

// With two bookings there are four pages, numbered 0 to 3, so the request is for page 4 and lands
// on 3.
void ORBFrontpageController::scrollToAddAnonymousTravel(const id& sender) {
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    if (!canScroll([weakSelf] {
            if (auto self = weakSelf.lock()) self->scrollToAddAnonymousTravel(nullptr);
        }))
        return;
    // The indicator pins the number of pages to the last page.
    scrollToPage(pageControl_->numberOfPages(), sender);
}

// Following the store.
//
// The fetched-results controller reports a save's changes in ascending order
// of the index each names (deletions by the old index, insertions, moves and
// updates by the new one), and every booking of a refresh as updated. Taken
// one at a time, several changes of one save replace or remove the wrong
// pages, so the changes are collected and applied together when the save's
// report ends:
// - a save with an insertion or a move rebuilds the folders once (not once
//   per insertion), ending on the inserted booking with the highest new
//   index, or for a move on the booking shown before;
// - otherwise deletions go first, from the highest old index down (the
//   pager's array shrinks at once), then each update replaces the page of its
//   new index.

void ORBFrontpageController::controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>&) {
    // Drops leftovers of an earlier report, so that indices from two saves are never mixed.
    pendingChanges_.clear();
}

// Records the change and leaves the pager alone. An index that is not given is stored as
// NSNotFound, which applyStoreChanges tests for when it handles deletions and updates.
void ORBFrontpageController::controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>&,
                                                       const std::shared_ptr<NSManagedObject>&,
                                                       const std::shared_ptr<NSIndexPath>& indexPath,
                                                       NSFetchedResultsChangeType type,
                                                       const std::shared_ptr<NSIndexPath>& newIndexPath) {
    // Each booking is a section of its own.
    pendingChanges_.push_back(
        {type, indexPath ? indexPath->section() : NSNotFound, newIndexPath ? newIndexPath->section() : NSNotFound});
}

void ORBFrontpageController::controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>&) {
    // The list is taken out before it is applied, so a report arriving meanwhile starts a new one.
    // The clear is needed because a moved-from vector has no specified content.
    auto changes = std::move(pendingChanges_);
    pendingChanges_.clear();
    // Before the view loads the pages are made from the store as it then is.
    if (!bannerScrollController_ || changes.empty()) return;
    applyStoreChanges(changes);
}

// Chooses the page to end on after a rebuild. It must run before the rebuild, because it compares
// the pager's old pages with the store's new order. Insertions at new indices 0 and 2 give page 3.
long ORBFrontpageController::pageAfterRebuild(const std::vector<StoreChange>& changes) {
    long highestInserted = -1;
    for (const auto& change : changes)
        if (change.type == NSFetchedResultsChangeInsert)
            highestInserted = std::max(highestInserted, static_cast<long>(change.newIndex));
    if (highestInserted >= 0) return highestInserted + 1;
    // A move: the page of the booking shown before, wherever it now stands.
    const long shown = restingPage();
    const auto& pages = bannerScrollController_->viewControllers();
    // The front banner stays at 0, whatever moves behind it.
    if (shown <= 0 || static_cast<std::size_t>(shown) >= pages.size()) return 0;
    auto bookings = fetchedResultsController_->fetchedObjects();
    // The page shown was the last one, add-booking, and it will be last again: with three bookings
    // that is page 4.
    if (static_cast<std::size_t>(shown) + 1 == pages.size())
        return static_cast<long>(bookings ? bookings->count() : 0) + 1;
    // The folder is found again by its reference, since its old position says nothing after a
    // move.
    if (auto folder = as<ORBDocumentFolderBannerController>(pages[static_cast<std::size_t>(shown)])) {
        const std::size_t index = objectIndexByPnr(bookings, folder->pnr());
        if (index != NSNotFound) return static_cast<long>(index) + 1;
    }
    // The booking shown is no longer in the store, or the page was not a folder, so the old page
    // number is kept.
    return shown;
}

void ORBFrontpageController::applyStoreChanges(const std::vector<StoreChange>& changes) {
    // One insertion or move is enough to rebuild. The folders are then made from the store as it
    // now stands, so deletions and updates in the same save need no steps of their own.
    const bool rebuild = std::any_of(changes.begin(), changes.end(), [](const StoreChange& change) {
        return change.type == NSFetchedResultsChangeInsert || change.type == NSFetchedResultsChangeMove;
    });
    if (rebuild) {
        insertNewBookingFolderAndGoToPage(pageAfterRebuild(changes));
        return;
    }
    std::vector<std::size_t> deleted;
    for (const auto& change : changes)
        if (change.type == NSFetchedResultsChangeDelete && change.oldIndex != NSNotFound)
            deleted.push_back(change.oldIndex);
    // Sorting through reverse iterators puts the highest index first. Deleting bookings 0 and 2 of
    // three removes page 3 and then page 1; the other way round, removing page 1 would already
    // have moved the last folder from 3 to 2.
    std::sort(deleted.rbegin(), deleted.rend());
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    for (std::size_t index : deleted) {
        // A change for a page past the last is ignored.
        if (index + 1 >= numberOfPagerPages()) continue;
        bannerScrollController_->removeItemAtIndex(static_cast<unsigned>(index + 1), [weakSelf] {
            if (auto self = weakSelf.lock()) self->removalEnded();
        });
    }
    // Updates name new indices, which fit the pager only after the deletions above. If A goes from
    // A, B, C and B changes, B has new index 0 and by now stands on page 1.
    auto bookings = fetchedResultsController_->fetchedObjects();
    for (const auto& change : changes) {
        if (change.type != NSFetchedResultsChangeUpdate || change.newIndex == NSNotFound) continue;
        if (!bookings || change.newIndex >= bookings->count()) continue;
        auto folder = makeFolderPage(referenceOf(bookings->objectAtIndex(change.newIndex)));
        // The closure owns the new folder, so it is still there to be refreshed when the
        // replacement ends.
        bannerScrollController_->updateItemAtIndex(static_cast<unsigned>(change.newIndex + 1), folder, [folder] {
            if (auto page = as<ORBDocumentFolderBannerController>(folder)) page->updateView();
        });
    }
}

// Runs at the end of each removal made by applyStoreChanges. As the pager's array has shrunk for
// the whole save by then, the first call already sees whether a booking page is left, and later
// calls find the no-booking page in place.
void ORBFrontpageController::removalEnded() {
    const auto pages = bannerScrollController_->viewControllers();
    const bool holdsBookingPage = std::any_of(pages.begin(), pages.end(), isFolderOrNoBookingPage);
    if (!holdsBookingPage) {
        // The last booking is gone: one no-booking page, inserted once however
        // many removals of this save end here, and also while the ticket
        // collection is shown, so that the pages always match the store.
        std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
        // Index 1 lies between the front banner and the add-booking page, the two pages that
        // remain.
        bannerScrollController_->insertItem(UIViewController::make<ORBNoBoardingPassViewController>(), 1, [weakSelf] {
            auto self = weakSelf.lock();
            // While the collection is shown the indicator and the title wait
            // for it to close: the pager is mounted again then and they are
            // read from it.
            if (!self || self->isDisplayingBoardingCard_ || !self->pageControl_) return;
            self->pageControl_->setNumberOfPages(static_cast<long>(self->numberOfPagerPages()));
            // Goes back to the front banner, for which the title update then passes on a null
            // booking.
            self->pageControl_->setCurrentPage(0);
            self->pageControlChangedValue(nullptr);
            self->updateTitleViewWithNewBooking();
        });
        return;
    }
    if (isDisplayingBoardingCard_ || !pageControl_) return;
    // A deletion has no new position: the indicator follows the page the
    // pager rests on after its step back, and the title names its booking.
    pageControl_->setNumberOfPages(static_cast<long>(numberOfPagerPages()));
    // Set after the count, since the indicator would otherwise judge the page by the old number.
    pageControl_->setCurrentPage(restingPage());
    updateAllDocumentFolders();
    updateTitleViewWithNewBooking();
}

// Removes the booking pages and makes them again from the store, then goes to `page`, which the
// caller must have worked out beforehand from the old pages.
void ORBFrontpageController::insertNewBookingFolderAndGoToPage(long page) {
    if (!bannerScrollController_) return;
    // The index moves on only past a page that is kept, because a removal brings the next page to
    // the same index. From banner, A, B, add-booking: 0 is kept, 1 is removed twice, then 1 is
    // add-booking and is kept.
    for (std::size_t index = 0; index < numberOfPagerPages();) {
        if (isFolderOrNoBookingPage(bannerScrollController_->viewControllers()[index]))
            bannerScrollController_->removeItemAtIndex(static_cast<unsigned>(index), nullptr);
        else
            ++index;
    }
    auto bookings = fetchedResultsController_ ? fetchedResultsController_->fetchedObjects() : nullptr;
    const std::size_t count = bookings ? bookings->count() : 0;
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    // Inserting in ascending order at i + 1 keeps the store's order after the banner and pushes
    // the add-booking page along to the end.
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> completion;
        // The insertions end together; the last one moves the indicator and
        // the pages once.
        if (i + 1 == count) {
            completion = [weakSelf, page] {
                auto self = weakSelf.lock();
                // Tested when the insertion ends, not when it is asked for, because the ticket
                // collection may have opened or the page may have gone in between.
                if (!self || self->isDisplayingBoardingCard_ || !self->pageControl_) return;
                self->pageControl_->setNumberOfPages(static_cast<long>(self->numberOfPagerPages()));
                // The new count must be set before this: going from three pages to four with page
                // 3 as the target, the old count would hold the indicator at 2.
                self->pageControl_->setCurrentPage(page);
                self->pageControlChangedValue(nullptr);
                self->updateTitleViewWithNewBooking();
            };
        }
        bannerScrollController_->insertItem(makeFolderPage(referenceOf(bookings->objectAtIndex(i))),
                                            static_cast<unsigned>(i + 1), std::move(completion));
    }
}

// Taps and buttons.

void ORBFrontpageController::removeScrollController(ORBSplitScrollController& controller) {
    // Compared by address, so a request from any pager other than this page's own does nothing.
    // For its own, the ticket collection is opened.
    if (&controller == bannerScrollController_.get()) openBoardingCard(nullptr);
}

void ORBFrontpageController::userDidSelectInSplitScrollController(ORBFrontPageBannerController& page,
                                                                  ORBSplitScrollController& controller) {
    // The plain banner is the base class of the other pages, so it needs the exact test below: a
    // cast to it would match them too. The add-booking page is tested with a cast and therefore
    // matches its subclasses as well.
    if (isExactly<ORBDocumentFolderBannerController>(page))
        removeScrollController(controller);
    else if (auto addBooking = dynamic_cast<ORBAddAnonymousTravelViewController*>(&page))
        addBooking->keyboardWillHide(nullptr);
    else if (isExactly<ORBFrontPageBannerController>(page))
        NSLog("the user pressed a banner");
    else
        NSLog("user touch not recognized");
}

void ORBFrontpageController::userDidPressInBannerControllerHostingScrollController(const id& button,
                                                                                   ORBFrontPageBannerController& page,
                                                                                   ORBSplitScrollController&) {
    // Presses that arrive while a pager is being mounted are dropped without a log line.
    if (buttonsDisabled_) return;
    // Buttons are told apart by identity. A null button is ruled out first, since it would equal
    // any of the page's buttons that is itself null.
    if (button && isExactly<ORBFrontPageBannerController>(page)) {
        if (button == page.myTripsButton()) return scrollToFirstTravel(nullptr);
        if (button == page.addTrippButton()) return scrollToAddAnonymousTravel(nullptr);
        if (button == page.reservationButton()) return startReservationTravel();
    } else if (button && isExactly<ORBDocumentFolderBannerController>(page)) {
        // The exact class test just made is what allows the unchecked cast.
        auto& folder = static_cast<ORBDocumentFolderBannerController&>(page);
        if (button == folder.displayFullTrippButton()) return showTripDetails();
        // The booking comes from the indicator's page, not from the folder that sent the press.
        // This page becomes the modal's delegate, so the choice comes back through
        // userWantsToChangeFlightInBookingFromModal.
        if (button == folder.modifyTrippButton()) {
            if (auto booking = fetchBookingCorespondingToCurrentPageIndex()) {
                if (auto modal = ORBChooseFlightToChangeModal::showFlightsWithBooking(booking))
                    modal->setDelegate(selfPage());
            }
            // A known button ends here even without a booking, so the log line at the end is kept
            // for buttons that matched nothing.
            return;
        }
        if (button == folder.checkinButton()) {
            auto booking = fetchBookingCorespondingToCurrentPageIndex();
            auto navigation = navigationController();
            if (!booking || !navigation) return;
            auto checkin = UIViewController::make<ORBCheckInVC>();
            // Booking and delegate are set before the push, so the screen has both when it
            // appears.
            checkin->setBooking(booking);
            checkin->setDelegate(selfPage());
            navigation->pushViewController(checkin, true);
            return;
        }
    }
    NSLog("button press not recognized");
}

void ORBFrontpageController::showTripDetails() {
    auto booking = fetchBookingCorespondingToCurrentPageIndex();
    auto navigation = navigationController();
    if (!booking || !navigation) return;
    // Sorted by the order property so that the first traveller, whose last name goes into the
    // cached page's request, is the same from one call to the next.
    auto travellers = sortedArrayByOrderProperty<TravellerMO>(booking->travellerList());
    // The cached pages' screen asks the page cache the same question; the
    // front page asks the cache, so that it needs no link to the web engine.
    if (!WebPageCache::webContentViewIsEnabled()) {
        auto summary = ORBTripSummaryViewController::initWithBooking(booking);
        summary->setDelegate(selfPage());
        navigation->pushViewController(summary, true);
        return;
    }
    // Checked after the native summary has had its turn, because only the cached page needs a
    // traveller's name. Without this test, front() on an empty list would be undefined behaviour.
    if (travellers.empty()) {
        NSLog("DEBUG:::Booking doesn't have travellers");
        return;
    }
    auto request = std::make_shared<ReservationDetailsPageCacheRequest>();
    request->setPnr(booking->reference());
    request->setTravellerName(travellers.front()->lastName());
    // Made by class name (the screen holds a web view and lives above this
    // layer), given its request before its view loads, then pushed.
    auto screen = ORBCachedWebViewScreen::makeWithCacheRequest(request);
    if (!screen) return;
    navigation->pushViewController(screen->viewController(), true);
}

// Refresh, book a trip and the delegates.

void ORBFrontpageController::updateLocalBookingData(const id&) {
    // The travel manager sends the profile's request for a logged-in user and
    // one per booking added by reference, and answers once per request: with
    // neither, no answer would ever hide the Loader.
    auto user = ORBUserManager::getLoggedInUser();
    auto anonymous = ORBTravelManager::getAnonymouslyAddedBookings();
    const bool profile = user && user->loggedInValue();
    // Either a logged-in user or at least one booking added by reference is enough to go on. A
    // user object that is not logged in does not count.
    if (!profile && !(anonymous && anonymous->count() > 0)) return;
    Loader::instance()->show();
    std::weak_ptr<ORBFrontpageController> weakSelf = selfPage();
    ORBTravelManager::fetchAllBookingsWithCallBack(
        [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            // The Loader is hidden before the result or the page is looked at, so it goes away on
            // failure and also when the page no longer exists.
            Loader::instance()->hide();
            auto self = weakSelf.lock();
            if (success) {
                // The folders need the page, but the local notifications are scheduled even if it
                // has gone.
                if (self) self->updateAllDocumentFolders();
                ORBLocalNotificationManager::scheduleLocalNotifications();
                return;
            }
            auto modal =
                ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"), result ? result->message() : nullptr);
            // The message is shown in any case; it gets a delegate only while the page is still
            // there.
            if (modal && self) modal->setDelegate(self);
        });
}

std::shared_ptr<NSString> ORBFrontpageController::startReservationButtonUrl() {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    // Null when there is no configuration yet, which startReservationTravel passes on as a null
    // start address.
    return configuration ? configuration->startreservationurl() : nullptr;
}

void ORBFrontpageController::startReservationTravel() {
    auto process = std::make_shared<ORBOrderTravelProcess>();
    auto address = startReservationButtonUrl();
    process->setStartURL(address ? NSURL::URLWithString(address) : nullptr);
    process->setAnalyticsCode(NSStr("Order Travel"));
    process->setSuccessPattern(NSStr("resmake/resmakereceipt"));
    process->setFailPattern(NSStr("technical-pages/messages"));
    // Kept in a member so that the controller lives on after this method returns. Another press
    // replaces it with a new one.
    orderTravelController_ = ORBOrderTravelController::initWithProcess(process);
    orderTravelController_->startProcessWithCompletion([](bool) {});
    NSLog("ORBFrontPage: Start Reservation Button pressed");
}

// No page is added here: the folders follow the store's reports, which arrive through
// controllerDidChangeContent.
void ORBFrontpageController::doneAddAnonymousBooking(bool success) {
    if (!success) return;
    NSLog("done add anonoymous booking");
    AnalyticsService::screenAddAnonymousBooking();
}

void ORBFrontpageController::userWantsToChangeFlightInBookingFromModal(
    const std::shared_ptr<FlightMO>& flight, const std::shared_ptr<BookingMO>& booking,
    const std::shared_ptr<ORBChooseFlightToChangeModal>& modal) {
    // The modal goes first, so it does not stay over the screen pushed below.
    if (modal) modal->remove();
    auto screen = UIViewController::make<ORBChangeFlightViewController>();
    screen->setBooking(booking);
    screen->setFlight(flight);
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

bool ORBFrontpageController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

// Replaces an open trip summary with a new one for the same booking. Nothing is done while the
// ticket collection is shown or a transition runs, as the navigation stack would change underneath
// them.
void ORBFrontpageController::tripSummaryViewNeedsRebuildUI(
    const std::shared_ptr<ORBTripSummaryViewController>& summary) {
    if (isDisplayingBoardingCard_ || isExecutingTransition_ || !summary) return;
    auto old = summary->booking();
    // Fetched again by reference, so the new summary is built from the store's current object and
    // not from the one the old summary holds.
    auto booking = old ? BookingMO::findBookingWithPnr(old->reference()) : nullptr;
    auto navigation = navigationController();
    // Tested before anything is popped: if the booking is gone, the old summary stays on screen.
    if (!booking || !navigation) return;
    (void)navigation->popToViewController(selfPage(), false);
    auto rebuilt = ORBTripSummaryViewController::initWithBooking(booking);
    rebuilt->setDelegate(selfPage());
    // Neither the pop nor this push is animated, so the exchange looks like a refresh in place.
    navigation->pushViewController(rebuilt, false);
}

/*
 * Builds a booking's ticket pages, places them side by side in a scroll view and keeps the page
 * control in step with swipes. The booking has to be set before the UI is first built, by an
 * appearance or by a request for a cover picture, because the pages are built once. The page count
 * decides the scroll view's frame, and that frame decides where each page goes, so the building
 * steps depend on their order. The page control holds the selected index, which the cover pictures
 * read back. Closing and refreshing are left to the delegate.
 */
#include "Views/Ticket/ORBTicketCollectionController.h"

#include <algorithm>
#include <cmath>

#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIScrollView.h"
#include "Views/Ticket/ORBTicketSideSupport.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace {

constexpr CGFloat kTopMarginWithoutPageControl = 10;

// Earlier departure first; one without a departure goes last.
bool departsEarlier(const std::shared_ptr<FlightMO>& a, const std::shared_ptr<FlightMO>& b) {
    // Two flights without a departure compare as equal, which keeps the ordering valid for the
    // sort; the stable sort then leaves them in the order they came.
    auto da = a->departureLocalDateTime();
    auto db = b->departureLocalDateTime();
    if (!da || !db) return da && !db;
    return da->timeIntervalSinceReferenceDate() < db->timeIntervalSinceReferenceDate();
}

}  // namespace

void ORBTicketCollectionController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                    const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
    forceBackButtonToHide(*navigationItem());
}

void ORBTicketCollectionController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    // Once, however often the view appears without disappearing in between.
    center->removeObserver(this, ORBNotificationRefreshBookingUI, nullptr);
    // The block holds the controller weakly, so the stored block does not itself keep the
    // controller alive.
    std::weak_ptr<ORBTicketCollectionController> weakSelf =
        std::static_pointer_cast<ORBTicketCollectionController>(shared_from_this());
    center->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            // The locked pointer keeps the controller alive through the call, even if the delegate
            // drops its own reference to it while rebuilding.
            if (auto self = weakSelf.lock()) self->onRefreshBooking(notification);
        },
        ORBNotificationRefreshBookingUI, nullptr);
    initializeUI();
    customizeNavbar();
}

void ORBTicketCollectionController::viewWillDisappear(bool animated) {
    ORBViewController::viewWillDisappear(animated);
    NSNotificationCenter::defaultCenter()->removeObserver(this, ORBNotificationRefreshBookingUI, nullptr);
}

void ORBTicketCollectionController::onRefreshBooking(const std::shared_ptr<NSNotification>& notification) {
    auto reference = notification ? as<NSString>(notification->object()) : nullptr;
    // References are compared by their text, so a notification carrying another string object with
    // the same reference still matches.
    if (!reference || !booking_ || !reference->isEqualToString(booking_->reference())) return;
    // The owner throws this collection away and makes a new one for the
    // booking; that one starts on page 0 with every page on its front side.
    auto delegate = delegate_.lock();
    if (delegate && delegate->respondsToTicketCollectionNeedsRebuildUI())
        delegate->ticketCollectionNeedsRebuildUI(*this);
}

void ORBTicketCollectionController::customizeNavbar() {
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close"));
    // Without a button the navigation item stays as it is; a missing pressed image below only
    // leaves out the highlighted look.
    if (!button) return;
    if (auto pressed = ORBImageNamed("button_close_s.png"))
        button->setBackgroundImage(pressed, UIControlStateHighlighted);
    // The action captures nothing and gets the controller back as its target, so the button's
    // closure holds no strong reference of its own.
    button->addTarget(shared_from_this(), "closeTouched", UIControlEventTouchUpInside,
                      [](const id& target, const id&, const id&) {
                          if (auto self = as<ORBTicketCollectionController>(target)) self->closeTouched();
                      });
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    forceBackButtonToHide(*navigationItem());
}

void ORBTicketCollectionController::closeTouched() {
    auto delegate = delegate_.lock();
    if (delegate && delegate->respondsToCloseTouchedInTicketCollection())
        delegate->closeTouchedInTicketCollection(*this);
}

// The order matters: the number of pages decides whether the scroll view leaves room for the page
// control, and the scroll view's size then gives each page its frame. The flag is set first, so a
// nested call during view loading returns at once.
void ORBTicketCollectionController::initializeUI() {
    if (uiIsInitialized_) return;
    uiIsInitialized_ = true;
    (void)view();
    initializeTicketViews();
    expandOrShrinkScrollView();
    showTicketViews();
    setPageController();
}

// Makes a page for each flight and traveller that share a segment. With two flights and two
// travellers, one of whom has no segment on the second flight, the result is three pages: both
// travellers on the first flight, then one on the second.
void ORBTicketCollectionController::initializeTicketViews() {
    ticketControllers_.clear();
    if (!booking_) return;
    const auto travellers = booking_->sortedTravellersBookingOwnerIsFirst();
    const auto segments = booking_->compileSegmentList();
    for (const auto& route : booking_->getAllRoutesSorted()) {
        auto flights = objectsOfSet<FlightMO>(route->flightList());
        // The flights come from a set, which promises no order, so they are sorted before the
        // pages are made.
        std::stable_sort(flights.begin(), flights.end(), departsEarlier);
        for (const auto& flight : flights) {
            for (const auto& traveller : travellers) {
                // A segment fits when both its leg and its passenger reference agree; should
                // several fit, the first in the list is used.
                auto match = std::find_if(segments.begin(), segments.end(), [&](const std::shared_ptr<SegmentMO>& s) {
                    return s->legRefValue() == flight->legRefValue() && s->paxRefValue() == traveller->paxRefValue();
                });
                if (match == segments.end()) continue;
                auto page = ORBTicketViewController::init();
                // The page gets its segment and flight before its UI is built from them.
                page->populateWithSegmentFlight(*match, flight);
                page->initializeUI();
                ticketControllers_.push_back(std::move(page));
            }
        }
    }
}

bool ORBTicketCollectionController::shouldHavePageControl() const { return ticketControllers_.size() > 1; }

void ORBTicketCollectionController::expandOrShrinkScrollView() {
    if (!scrollView_) return;
    const CGRect bounds = view()->bounds();
    // With the page control in use, the scroll view takes the space from the control's bottom edge
    // down. In bounds 460 high with a control ending at 36, it starts at 36 and is 424 high;
    // without the control it starts at 10 and is 450 high.
    if (shouldHavePageControl() && pageControl_) {
        const CGFloat y = CGRectGetMaxY(pageControl_->frame());
        scrollView_->setFrame(CGRectMake(bounds.origin.x, y, bounds.size.width, bounds.size.height - y));
    } else {
        scrollView_->setFrame(CGRectMake(bounds.origin.x, bounds.origin.y + kTopMarginWithoutPageControl,
                                         bounds.size.width, bounds.size.height - kTopMarginWithoutPageControl));
    }
}

void ORBTicketCollectionController::showTicketViews() {
    if (!scrollView_) return;
    const CGFloat width = scrollView_->frame().size.width;
    const CGFloat height = scrollView_->frame().size.height;
    for (std::size_t i = 0; i < ticketControllers_.size(); ++i) {
        const auto& page = ticketControllers_[i];
        addChildViewController(page);
        // Page i starts at i times the scroll view's width, so the paging stops line up with the
        // pages. At a width of 320, three pages start at 0, 320 and 640, and the content is 960
        // wide.
        page->view()->setFrame(CGRectMake(static_cast<CGFloat>(i) * width, 0, width, height));
        scrollView_->addSubview(page->view());
    }
    scrollView_->setContentSize(CGSizeMake(width * static_cast<CGFloat>(ticketControllers_.size()), height));
    scrollView_->setPagingEnabled(ticketControllers_.size() >= 2);
    scrollView_->setDelegate(std::static_pointer_cast<ORBTicketCollectionController>(shared_from_this()));
}

void ORBTicketCollectionController::setPageController() {
    // Sets only the count; whether the control is visible is decided separately by
    // maybeShowPageControl.
    if (pageControl_) pageControl_->setNumberOfPages(static_cast<long>(ticketControllers_.size()));
}

void ORBTicketCollectionController::hidePageControl() {
    if (pageControl_) pageControl_->setHidden(true);
}

void ORBTicketCollectionController::maybeShowPageControl() {
    if (pageControl_) pageControl_->setHidden(!shouldHavePageControl());
}

long ORBTicketCollectionController::selectedTicketIndex() const {
    // The page control is the only record of the selected page; without one, page 0 counts as
    // selected.
    return pageControl_ ? pageControl_->currentPage() : 0;
}

std::shared_ptr<UIView> ORBTicketCollectionController::createEmptyBackgroundView() {
    auto empty = UIView::make(CGRectZero);
    empty->setBackgroundColor(view()->backgroundColor());
    return empty;
}

std::shared_ptr<UIView> ORBTicketCollectionController::createTicketCover(long index, double widthScale,
                                                                         double heightScale) {
    // A cover may be asked for before the collection has ever appeared, so the pages are built
    // here if need be.
    initializeUI();
    const long count = static_cast<long>(ticketControllers_.size());
    if (index < 0 || index >= count) return createEmptyBackgroundView();
    auto page = ticketControllers_[static_cast<std::size_t>(index)]->view();
    // The control stays hidden after the picture is taken; maybeShowPageControl brings it back
    // when there is more than one page. An index without a page returns earlier and leaves the
    // control alone.
    hidePageControl();

    // The page goes where the selected one is, above it, for the picture.
    // A page is not opaque (its header lies on the collection's background),
    // so the selected page is hidden meanwhile: its texts would show through.
    const long selected = selectedTicketIndex();
    // Null when the requested page is already the selected one, or when the selected index has no
    // page; then nothing is moved for the picture.
    auto shown = selected >= 0 && selected < count && selected != index
                     ? ticketControllers_[static_cast<std::size_t>(selected)]->view()
                     : nullptr;
    // Frame and hidden state are noted before anything moves, so both can be put back exactly as
    // they were.
    const CGRect frame = page->frame();
    const bool shownWasHidden = shown && shown->isHidden();
    // Its place among the scroll view's subviews, given back afterwards: the
    // pages stay in page order there, which is what walks of the view tree
    // (text look-ups, accessibility) meet first.
    std::size_t place = 0;
    if (scrollView_) {
        const auto& subviews = scrollView_->subviews();
        place = static_cast<std::size_t>(std::find(subviews.begin(), subviews.end(), page) - subviews.begin());
    }
    if (shown && scrollView_) {
        // With a width of 320, page 0 selected and page 2 requested, page 2 moves from x 640 to x
        // 0 and the subview order becomes 0, 2, 1. After the picture it returns to x 640 and to
        // index 2, which makes the order 0, 1, 2 again.
        page->setFrame(shown->frame());
        scrollView_->insertSubviewAbove(page, shown.get());
        shown->setHidden(true);
    }
    // The larger scale is used both ways, so the picture keeps its proportions: 0.5 and 0.4 give
    // 0.5 for width and height.
    const float scale = static_cast<float>(std::max(widthScale, heightScale));
    auto picture = makeScreenShotWidthScale(*this, scale, scale);
    // Has to follow the picture, and tests the same condition as the move, so it undoes only what
    // was done.
    if (shown && scrollView_) {
        shown->setHidden(shownWasHidden);
        page->setFrame(frame);
        scrollView_->insertSubviewAtIndex(page, place);
    }
    return UIImageView::initWithImage(picture);
}

void ORBTicketCollectionController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    const CGFloat width = scrollView.frame().size.width;
    const long last = static_cast<long>(ticketControllers_.size()) - 1;
    long index = 0;
    // A zero width would divide by zero, and with no pages the clamp's upper bound would be below
    // its lower one; index 0 stands in both cases.
    if (width > 0 && last >= 0) {
        // At a width of 320, an offset of 500 gives 1.56 and so page 2. With three pages an offset
        // of 1000 rounds to 3 and is clamped to 2.
        index = std::lround(static_cast<float>(scrollView.contentOffset().x / width));
        index = std::clamp(index, 0L, last);
    }
    if (pageControl_) pageControl_->setCurrentPage(index);
    for (std::size_t i = 0; i < ticketControllers_.size(); ++i) {
        // The pages swiped away from are reset without animation, so each shows its top when it is
        // next reached; the current page keeps its position.
        if (static_cast<long>(i) != index) ticketControllers_[i]->scrollToTopAnimated(false, nullptr);
    }
}

// Takes the two outlets by name and hands any other key to the superclass. The tables sit inside
// the method because they point to private members.
void ORBTicketCollectionController::setValueForKey(const id& value, const std::string& key) {
    using Collection = ORBTicketCollectionController;
    static const ticket_side::Outlet<Collection, UIScrollView> scrolls[] = {{"scrollView", &Collection::scrollView_}};
    static const ticket_side::Outlet<Collection, UIPageControl> pages[] = {{"pageControl", &Collection::pageControl_}};
    if (ticket_side::setOutlet(*this, scrolls, value, key) || ticket_side::setOutlet(*this, pages, value, key)) return;
    ORBViewController::setValueForKey(value, key);
}

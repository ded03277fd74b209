/*
 * Builds the boarding cards of one booking and shows them side by side in a scroll view that opens
 * and closes like a booklet. updateView makes the card list from the stored booking; placing views
 * is a separate job, done by the opening stages and by placeCards. Opening, closing and turning a
 * card over are chains of timed stages bracketed by beginAnimation and endAnimation, and rebuilds
 * or closings asked for meanwhile wait for the last endAnimation. showingCards_ and closing_
 * record where the booklet stands. The zooms multiply the parent view's transform, so their
 * factors and order must match.
 */
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardSplitScrollController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBSettingsManager.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "animation/ELMTicketAnitmatorHelper.h"

namespace {

constexpr const char* kSecondCoverImage = "bg_documentFolder_secondCover";
// Width of one page in the strip: card i lies at x = 320 * i, so the third card starts at 640.
constexpr CGFloat kCardSlot = 320;
constexpr float kTurnDuration = 0.5f;
// Both opening and closing pass through this size on the way. The zoom that follows divides by it
// again, so a change here needs no change elsewhere.
constexpr float kZoomedOutScale = 0.6f;
constexpr float kZoomDuration = 0.4f;
constexpr NSTimeInterval kScrollBackDuration = 0.6;
constexpr float kCloseZoomDuration = 0.6f;
constexpr NSTimeInterval kLiftDuration = 0.3;
constexpr CGFloat kLiftScale = 0.8;
// The face showing moves up by this before a card turns; the other face moves down by the same
// amount afterwards.
constexpr CGFloat kLiftHeight = 20;
constexpr float kCardFlipDuration = 1.0f;
constexpr CGFloat kCoverDrop = 6;

// Sorts flights without a departure time behind those with one. Two missing times compare as equal
// (false both ways), which keeps this a strict weak ordering as std::stable_sort demands.
bool departsBefore(const std::shared_ptr<NSDate>& a, const std::shared_ptr<NSDate>& b) {
    if (!a || !b) return a && !b;
    return a->timeIntervalSinceReferenceDate() < b->timeIntervalSinceReferenceDate();
}

void moveCentre(const std::shared_ptr<UIView>& view, CGFloat dy) {
    if (!view) return;
    CGPoint centre = view->center();
    centre.y += dy;
    view->setCenter(centre);
}

}  // namespace

// Creation and the view.

std::shared_ptr<ORBBoardingCardSplitScrollController> ORBBoardingCardSplitScrollController::initWithDocumentCoverImage(
    const std::shared_ptr<UIImage>& image, float scale, const std::shared_ptr<BookingMO>& booking) {
    auto pager = std::make_shared<ORBBoardingCardSplitScrollController>();
    pager->initWithNibName(NSStr("ORBSplitScrollController"), nullptr);
    // Just the reference is kept, not the booking: updateView and rebuild look the booking up
    // anew, so they work on the data stored at that moment.
    pager->m_pnr_ = booking ? booking->reference() : nullptr;
    pager->coverImageView_ = UIImageView::initWithImage(image);
    pager->coverImageView_->setBackgroundColor(UIColor::clearColor());
    pager->coverImageView_->setOpaque(false);
    // Stored unchecked; the zooms read it through usableCoverScale, which replaces values that
    // cannot be divided by.
    pager->coverScale_ = scale;
    return pager;
}

std::shared_ptr<ORBBoardingCardSplitScrollController> ORBBoardingCardSplitScrollController::selfCardPager() {
    // Needs a pager already owned by a shared_ptr, as initWithDocumentCoverImage makes it;
    // otherwise shared_from_this throws.
    return std::static_pointer_cast<ORBBoardingCardSplitScrollController>(shared_from_this());
}

ORBBoardingCardSplitScrollController::Cards ORBBoardingCardSplitScrollController::cards() const {
    // Pages that are not boarding cards are left out, so an index into this result need not equal
    // an index into viewControllers(). Use cardAt for a page index.
    Cards cards;
    for (const auto& page : viewControllers())
        if (auto card = std::dynamic_pointer_cast<ORBBoardingCardBannerController>(page)) cards.push_back(card);
    return cards;
}

std::shared_ptr<ORBBoardingCardBannerController> ORBBoardingCardSplitScrollController::cardAt(std::size_t index) const {
    const auto& pages = viewControllers();
    // Null both for an index past the end and for a page of another type; callers test the result
    // instead of the range.
    return index < pages.size() ? std::dynamic_pointer_cast<ORBBoardingCardBannerController>(pages[index]) : nullptr;
}

void ORBBoardingCardSplitScrollController::setValueForKey(const id& value, const std::string& key) {
    // These four outlets belong to the cover's interface file, which viewDidLoad loads with the
    // pager as its owner. Other keys go on to the base class.
    if (key == "coverInside")
        coverInside_ = as<UIView>(value);
    else if (key == "coverInsideReleaseToClose")
        coverInsideReleaseToClose_ = as<UIView>(value);
    else if (key == "dragToCloseLabel")
        dragToCloseLabel_ = as<UILabel>(value);
    else if (key == "releaseToCloseLabel")
        releaseToCloseLabel_ = as<UILabel>(value);
    else
        ORBSplitScrollController::setValueForKey(value, key);
}

void ORBBoardingCardSplitScrollController::viewDidLoad() {
    // The base sets up its own view first. The cover file must be loaded before the loop below,
    // which reads the label outlets.
    ORBSplitScrollController::viewDidLoad();
    (void)loadNibNamed(*NSBundle::mainBundle(), kCoverNibName, shared_from_this());
    const std::pair<const std::shared_ptr<UILabel>*, const char*> hints[] = {
        {&dragToCloseLabel_, "BOARDING_CARDS_DRAG_TO_CLOSE"},
        {&releaseToCloseLabel_, "BOARDING_CARDS_RELEASE_TO_CLOSE"},
    };
    // Moving the anchor to the left end alone would shift a label by half its width, so its centre
    // moves left by the same amount: a label at x 10 and 100 wide has its centre go from 60 to 10,
    // its left edge. The frame has to be read first, because the new anchor and the rotation both
    // change it.
    for (const auto& [label, key] : hints) {
        if (!*label) continue;
        (*label)->setText(ORBLocalizedText(key));
        // Turned about their left ends to read upwards, staying in place.
        const CGRect frame = (*label)->frame();
        (*label)->layer()->setAnchorPoint(CGPointMake(0, 0.5));
        (*label)->setCenter(CGPointMake((*label)->center().x - frame.size.width / 2, (*label)->center().y));
        (*label)->setTransform(CGAffineTransformMakeRotation(-std::numbers::pi / 2));
    }
    // Makes the card list without placing a card; that happens on opening.
    updateView();
}

void ORBBoardingCardSplitScrollController::viewWillAppear(bool animated) {
    ORBSplitScrollController::viewWillAppear(animated);
    // Appearing twice without disappearing in between must not register the observers again, or
    // each notice would be handled twice.
    if (observing_) return;
    observing_ = true;
    // The blocks capture the pager weakly, so they do not keep it alive themselves, and a notice
    // arriving after its end does nothing.
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    auto centre = NSNotificationCenter::defaultCenter();
    centre->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notice) {
            if (auto self = weakSelf.lock()) self->onBackendDatasoreUpdated(notice);
        },
        ORBNotificationBookingsUpdated, nullptr);
    // No sender is given as a filter, so notices from cards of other pagers arrive too; the
    // handler checks whether the card is its own.
    centre->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notice) {
            if (auto self = weakSelf.lock()) self->onReloadBoardingCardBannerController(notice);
        },
        kReloadORBBoardingCardBannerControllerNotification, nullptr);
}

void ORBBoardingCardSplitScrollController::viewWillDisappear(bool animated) {
    ORBSplitScrollController::viewWillDisappear(animated);
    // Lowered so that the next viewWillAppear registers both observers again.
    observing_ = false;
    auto centre = NSNotificationCenter::defaultCenter();
    centre->removeObserver(this, ORBNotificationBookingsUpdated, nullptr);
    centre->removeObserver(this, kReloadORBBoardingCardBannerControllerNotification, nullptr);
}

void ORBBoardingCardSplitScrollController::viewDidUnload() {
    ORBSplitScrollController::viewDidUnload();
    // Drops the cards along with the views. The booking reference and the cover scale stay, so a
    // later viewDidLoad can make the list again.
    setViewControllers({});
    coverInsideView_ = nullptr;
    coverImageView_ = nullptr;
    coverInside_ = nullptr;
    coverInsideReleaseToClose_ = nullptr;
    dragToCloseLabel_ = nullptr;
    releaseToCloseLabel_ = nullptr;
}

bool ORBBoardingCardSplitScrollController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

// The card list.

void ORBBoardingCardSplitScrollController::updateView() {
    // Makes one card for each pair of flight and traveller that has a segment, ordered by route,
    // then departure, then traveller. A return trip with one flight each way and two travellers
    // gives up to four cards: both travellers for the way out, then both for the way back.
    isFlippingViews_ = false;
    auto booking = BookingMO::findByPnr(m_pnr_, CDK_defaultContext());
    // Without a booking the present page list stays as it is.
    if (!booking) return;
    // The booking owner first, the others in their stored order. (A
    // comparator that answers "ascending" for an owner and "same" otherwise
    // is no strict weak ordering, which sorting may not be given.)
    const auto travellers = booking->sortedTravellersBookingOwnerIsFirst();
    // Compiled once before the loops, since the search below runs through it for each flight and
    // traveller.
    const auto segments = booking->compileSegmentList();
    Cards made;
    for (const auto& route : booking->getAllRoutesSorted()) {
        auto flights = objectsOfSet<FlightMO>(route->flightList());
        // Stable, so flights with equal or missing departure times keep the order in which they
        // were read.
        std::stable_sort(flights.begin(), flights.end(), [](const auto& a, const auto& b) {
            return departsBefore(a->departureLocalDateTime(), b->departureLocalDateTime());
        });
        for (const auto& flight : flights) {
            for (const auto& traveller : travellers) {
                // A segment joins one leg with one passenger, so both references must agree. The
                // first match is taken.
                auto match = std::find_if(segments.begin(), segments.end(), [&](const std::shared_ptr<SegmentMO>& s) {
                    return s->legRefValue() == flight->legRefValue() && s->paxRefValue() == traveller->paxRefValue();
                });
                // A traveller without a segment on this flight gets no card, which is why the
                // total is known only after the loops.
                if (match == segments.end()) continue;
                // The two zeros hold the places of the card's number and the total, both set in
                // the loop below. No interface file is named, so the card picks its own.
                made.push_back(ORBBoardingCardBannerController::makeWithBooking(nullptr, nullptr, booking, *match,
                                                                                flight, traveller, 0, 0));
            }
        }
    }
    Pages pages;
    const auto self = selfCardPager();
    // Numbers count from 1: of four cards, index 0 becomes 1 of 4 and index 3 becomes 4 of 4.
    for (std::size_t i = 0; i < made.size(); ++i) {
        made[i]->setTotalNumberOfSegments(static_cast<int32_t>(made.size()));
        made[i]->setSegmentNumber(static_cast<int32_t>(i + 1));
        made[i]->setDelegate(self);
        pages.push_back(made[i]);
    }
    setViewControllers(std::move(pages));
}

void ORBBoardingCardSplitScrollController::onBackendDatasoreUpdated(const std::shared_ptr<NSNotification>& /*notice*/) {
    // Run during an animation, the rebuild would remove views its stages go
    // on to insert: it waits for the end and runs once, with the latest data.
    if (isAnimating()) {
        // A flag rather than a count: several updates during one animation lead to a single
        // rebuild in endAnimation.
        rebuildPending_ = true;
        return;
    }
    rebuild();
}

void ORBBoardingCardSplitScrollController::rebuild() {
    // Lowered before the booking is looked up, so a waiting request is used up even when the
    // booking has gone.
    rebuildPending_ = false;
    // A refresh in which the booking has gone changes nothing.
    if (!BookingMO::findByPnr(m_pnr_, CDK_defaultContext())) return;
    // The old views leave the scroll view while the old list still stands; updateView then makes
    // cards that have no place yet.
    removeBoardingCards();
    setViewControllers({});
    updateView();
    // Before the opening and after a closing only the list changes: cards
    // placed then would lie over the closed cover.
    if (showingCards_) propBoardingCards();
}

void ORBBoardingCardSplitScrollController::onReloadBoardingCardBannerController(
    const std::shared_ptr<NSNotification>& notice) {
    // Ignores a notice without a card as its object, and cards that are not in this pager's list,
    // such as one already replaced.
    auto old = notice ? as<ORBBoardingCardBannerController>(notice->object()) : nullptr;
    const auto& pages = viewControllers();
    if (!old || std::find(pages.begin(), pages.end(), old) == pages.end()) return;
    // Asked while a layout step loads the card's view: that step applies it,
    // once it knows where the card goes.
    if (loadingForLayout_) {
        // One place is enough, because loadedCardAt loads a single card at a time and empties it
        // afterwards.
        replacementAsked_ = old;
        return;
    }
    replaceCard(old);
}

void ORBBoardingCardSplitScrollController::replaceCard(const std::shared_ptr<ORBBoardingCardBannerController>& old) {
    // Works on a copy of the list, which setViewControllers then takes as a whole.
    Pages pages = viewControllers();
    auto at = std::find(pages.begin(), pages.end(), old);
    if (at == pages.end()) return;
    // Taken before the new card goes in; it gives both the card's number and the test for the last
    // page.
    const auto index = static_cast<std::size_t>(at - pages.begin());
    // The new card shows the same booking, segment, flight and traveller. Being created now, it
    // chooses its interface file by the present wallet answer.
    auto card = ORBBoardingCardBannerController::makeWithBooking(nullptr, nullptr, old->booking(), old->segment(),
                                                                 old->flight(), old->traveller(), 0, 0);
    card->setTotalNumberOfSegments(static_cast<int32_t>(pages.size()));
    card->setSegmentNumber(static_cast<int32_t>(index + 1));
    card->setDelegate(selfCardPager());
    *at = card;
    setViewControllers(std::move(pages));
    auto scroll = topScroll();
    // Asks isViewLoaded first, since calling view() would load the view of a card about to be
    // thrown away.
    auto oldView = old->isViewLoaded() ? old->view() : nullptr;
    // A card not placed yet is placed later in the new card's place.
    if (!scroll || !oldView || oldView->superview() != scroll) return;
    auto view = card->view();
    view->setFrame(oldView->frame());
    // Goes in directly above the old view before that one leaves, so the card keeps its depth
    // among the covers and other cards.
    scroll->insertSubviewAbove(view, oldView.get());
    oldView->removeFromSuperview();
    // The last-page background belongs to the view and not to the list, so a fresh last card has
    // to be decorated again.
    if (index + 1 == viewControllers().size()) card->decorateAsLastPage();
    propButtons();
}

std::shared_ptr<ORBBoardingCardBannerController> ORBBoardingCardSplitScrollController::loadedCardAt(std::size_t index) {
    auto card = cardAt(index);
    // Returns the card at this index with its view loaded, or null if there is none. The result
    // may be another card than the one found here, so callers must use what is returned and not a
    // card they read earlier.
    if (!card) return nullptr;
    // The view loads (and the card fills itself) outside the places the
    // layout uses; a card that asks to be replaced then never gets placed.
    loadingForLayout_ = true;
    replacementAsked_ = nullptr;
    (void)card->view();
    // Lowered before the replacement is applied, so that later requests go straight to
    // replaceCard.
    loadingForLayout_ = false;
    if (auto asked = std::exchange(replacementAsked_, nullptr)) {
        replaceCard(asked);
        // The replacement took over the same index, so reading the index again yields the new
        // card.
        card = cardAt(index);
        (void)card->view();
    }
    return card;
}

CGFloat ORBBoardingCardSplitScrollController::cardHeight() const {
    // The holder of the cover's inside exists from the first opening on. Before that the view from
    // the interface file gives the height, and without either it is 0.
    if (coverInsideView_) return coverInsideView_->frame().size.height;
    return coverInside_ ? coverInside_->frame().size.height : 0;
}

void ORBBoardingCardSplitScrollController::removeBoardingCards() {
    auto scroll = topScroll();
    if (!scroll) return;
    // Walks a copy, because removing a view changes the scroll view's own list.
    const auto subviews = scroll->subviews();
    for (const auto& view : subviews)
        if (view != coverImageView_ && view != coverInsideView_) view->removeFromSuperview();
}

void ORBBoardingCardSplitScrollController::placeCards(std::size_t from) {
    auto scroll = topScroll();
    const std::size_t count = viewControllers().size();
    // With no cards the paging set-up below is skipped as well.
    if (!scroll || count == 0) return;
    // The last card is loaded and decorated first, even when the walk starts beyond it: with two
    // cards and from = 2 nothing is placed, but the second card still gets its background.
    if (auto last = loadedCardAt(count - 1)) last->decorateAsLastPage();
    // The list may change under the walk (a replacement): each step reads the card at its index again.
    for (std::size_t i = from; i < count && i < viewControllers().size(); ++i) {
        auto card = loadedCardAt(i);
        if (!card) continue;
        auto view = card->view();
        // Keeps the card's own y and width; the slot gives x and the cover's inside gives the
        // height. Index 2 lands at x 640.
        const CGRect own = view->frame();
        view->setFrame(CGRectMake(kCardSlot * static_cast<CGFloat>(i), own.origin.y, own.size.width, cardHeight()));
        scroll->addSubview(view);
    }
    setUpPages();
}

void ORBBoardingCardSplitScrollController::setUpPages() {
    auto scroll = topScroll();
    const std::size_t count = viewControllers().size();
    if (!scroll) return;
    // One card: no paging, and a content one point wider than the slot, so
    // that the strip can still be dragged.
    if (count == 1) {
        // The single card's content is 321 wide. With paging on, three cards give 960, three whole
        // pages. The height of 0 leaves nothing to scroll vertically.
        scroll->setPagingEnabled(false);
        scroll->setContentSize(CGSizeMake(kCardSlot + 1, 0));
    } else {
        scroll->setPagingEnabled(true);
        scroll->setContentSize(CGSizeMake(kCardSlot * static_cast<CGFloat>(count), 0));
    }
    // Selects the first card after each placing, so a rebuild of an open pager also returns the
    // selection to the first card.
    setSelectedBanner(count > 0 ? viewControllers().front() : nullptr);
    propButtons();
}

void ORBBoardingCardSplitScrollController::propBoardingCards() { placeCards(0); }

// The opening stages have already placed the first two cards, so the walk starts at the third.
// With one or two cards this just decorates the last one and sets up the paging.
void ORBBoardingCardSplitScrollController::propRemainingCards() { placeCards(2); }

// Opening and closing.

float ORBBoardingCardSplitScrollController::usableCoverScale() const {
    // The result is used as a divisor. Zero, negative, infinite and NaN scales become 1, which
    // means no zoom.
    return std::isfinite(coverScale_) && coverScale_ > 0 ? coverScale_ : 1.0f;
}

std::shared_ptr<UIView> ORBBoardingCardSplitScrollController::parentView() const {
    // The zooms act on this view around the scroll view, so covers and cards change size together.
    // Null while the scroll view is in no view.
    auto scroll = topScroll();
    return scroll ? scroll->superview() : nullptr;
}

// A count, so that overlapping animations each hold back the waiting work. Each call needs exactly
// one endAnimation at the end of its chain, on failing paths too, or the waiting rebuilds and
// closings would not run.
void ORBBoardingCardSplitScrollController::beginAnimation() { ++runningAnimations_; }

void ORBBoardingCardSplitScrollController::endAnimation() {
    if (runningAnimations_ > 0) --runningAnimations_;
    // The work that has waited runs when the last animation ends. The rebuild comes first, so that
    // a waiting closing turns back the new cards.
    if (runningAnimations_ > 0) return;
    if (rebuildPending_) rebuild();
    // Cleared before startClosing, which begins a new animation. The return leaves the idle blocks
    // for the end of that one.
    if (std::exchange(closePending_, false)) {
        startClosing();
        return;
    }
    // Taken out of the member before they run, so a block that adds another does not change the
    // list being walked.
    auto blocks = std::exchange(idleBlocks_, {});
    for (const auto& block : blocks)
        if (block) block();
}

void ORBBoardingCardSplitScrollController::animateInWithCompletion(const Completion& block) {
    auto scroll = topScroll();
    auto parent = parentView();
    // Shown or opening already: nothing opens again; the block runs once nothing animates.
    if (showingCards_ || closing_) {
        // An empty block may be stored, since endAnimation tests each one before calling it.
        if (isAnimating())
            idleBlocks_.push_back(block);
        else if (block)
            block();
        return;
    }
    if (!scroll || !parent) {
        if (block) block();
        return;
    }
    const float scale = usableCoverScale();
    const CGSize inside =
        coverInside_ ? coverInside_->frame().size : CGSizeMake(kCardSlot, scroll->frame().size.height);
    // A cover with neither an image nor a size takes the size of the inside, so the centring below
    // has a width and height to work with.
    if (!coverImageView_->image() && coverImageView_->frame().size.width == 0)
        coverImageView_->setFrame(CGRectMake(0, 0, inside.width, inside.height));
    const CGSize current = coverImageView_->frame().size;
    // The offset is multiplied by the scale because the parent is about to shrink by it. With
    // scale 2, a scroll view 320 wide and a cover 160 wide, x is 2 * (320 - 160) / 2 = 160, which
    // shows as 80 once the parent is at half size; an inside 320 wide then shows as 160, the
    // cover's own width.
    const float x = scale * (static_cast<float>(scroll->frame().size.width) - static_cast<float>(current.width)) / 2.0f;
    const float y =
        scale * (static_cast<float>(scroll->frame().size.height) - static_cast<float>(current.height)) / 2.0f +
        static_cast<float>(kCoverDrop);
    coverImageView_->setFrame(CGRectMake(x, y, inside.width, inside.height));
    scroll->addSubview(coverImageView_);
    parent->setTransform(CGAffineTransformIdentity);
    // Start of the zoom chain. With scale 2 the parent begins at 0.5, goes to 0.5 * 0.6 = 0.3
    // while the cover turns, then is multiplied by 2 / 0.6 and ends at 1. Changing one factor
    // without the others leaves the open cards at the wrong size.
    parent->setTransform(CGAffineTransformMakeScale(1.0 / scale, 1.0 / scale));
    if (viewControllers().empty()) {
        // Decided: with nothing to open the block runs at once, so an owner
        // waiting for the end of the opening does not wait for ever.
        if (block) block();
        return;
    }
    // Raised before the first stage, so a closing asked for during the opening waits instead of
    // finding nothing shown.
    showingCards_ = true;
    beginAnimation();
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    // The caller's block runs while the animation still counts as running; a waiting rebuild or
    // closing follows in endAnimation.
    propBoardingCardsWithCompletion([weakSelf, block] {
        if (block) block();
        if (auto self = weakSelf.lock()) self->endAnimation();
    });
    // Runs beside the first turn. At 0.4 s against the turn's 0.5 s, it is over before the zoom in
    // starts.
    zoomAnimateParentToScale(kZoomedOutScale, kZoomDuration, nullptr);
}

void ORBBoardingCardSplitScrollController::zoomAnimateParentToScale(float scale, float duration,
                                                                    const Completion& block) {
    // The scale is relative to the present transform, so successive calls multiply. Without a
    // parent the block runs at once, which keeps a chain of stages from stopping here.
    auto parent = parentView();
    if (!parent) {
        if (block) block();
        return;
    }
    UIView::transitionWithView(
        parent, duration, 0,
        [parent, scale] { parent->setTransform(CGAffineTransformScale(parent->transform(), scale, scale)); },
        [block](bool) {
            if (block) block();
        });
}

void ORBBoardingCardSplitScrollController::zoomParentToFullSize() {
    // Cuts the content back to one page and sets the transform outright, dropping whatever factor
    // the zooms have left.
    if (auto scroll = topScroll()) scroll->setContentSize(CGSizeMake(kCardSlot, 0));
    if (auto parent = parentView()) parent->layer()->setTransform(CATransform3DIdentity);
}

void ORBBoardingCardSplitScrollController::propBoardingCardsWithCompletion(const Completion& block) {
    auto scroll = topScroll();
    const std::size_t count = viewControllers().size();
    if (!scroll || count == 0) {
        if (block) block();
        return;
    }
    // Decorated before the turning shows it; with one card the last is also the first.
    if (auto last = loadedCardAt(count - 1)) last->decorateAsLastPage();
    // Made anew for each opening as an empty holder, so that the two inside views can be swapped
    // in it without touching the view that the turns animate.
    coverInsideView_ = UIView::make<UIView>(coverInside_ ? coverInside_->frame() : coverImageView_->frame());
    coverInsideView_->setBackgroundColor(UIColor::clearColor());
    showCoverInside(coverInside_);
    auto first = loadedCardAt(0);
    // The first card lies right under the cover with the same frame, so turning the cover uncovers
    // it.
    first->view()->setFrame(coverImageView_->frame());
    scroll->insertSubviewBelow(first->view(), coverImageView_.get());
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    // Last stage of the opening. If the pager has gone meanwhile, the block is still called.
    auto finish = [weakSelf, block] {
        auto self = weakSelf.lock();
        if (!self) {
            if (block) block();
            return;
        }
        // Undoes the zoom out and the starting size together. The remaining cards are placed once
        // the zoom has ended, and the paging is set up with them.
        self->zoomAnimateParentToScale(self->usableCoverScale() / kZoomedOutScale, kZoomDuration, [weakSelf, block] {
            if (auto pager = weakSelf.lock()) pager->propRemainingCards();
            if (block) block();
        });
    };
    turnCardsOnOpening(finish);
}

void ORBBoardingCardSplitScrollController::turnCardsOnOpening(const Completion& finish) {
    auto scroll = topScroll();
    const std::size_t count = viewControllers().size();
    auto cover = coverImageView_;
    auto inside = coverInsideView_;
    auto extra = UIImageView::initWithImage(ORBImageNamed(kSecondCoverImage));
    extra->setFrame(cover->frame());
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    // One card needs one turn: the cover goes over to its inside.
    if (count == 1) {
        ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(cover, inside, kTurnDuration, finish);
        return;
    }
    // With two cards an extra cover waits under the front one. Once the front has turned, the
    // extra turns over with the second card as its other side.
    if (count == 2) {
        scroll->insertSubviewBelow(extra, cover.get());
        ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(cover, inside, kTurnDuration, [weakSelf, extra, finish] {
            auto self = weakSelf.lock();
            auto second = self ? self->loadedCardAt(1) : nullptr;
            // finish must run even without the second card, or the opening would not reach
            // endAnimation.
            if (!second) {
                finish();
                return;
            }
            ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(extra, second->view(), kTurnDuration, finish);
        });
        return;
    }
    // Three or more cards take three turns: the cover, the extra cover onto a second one, and that
    // one onto itself. The nested blocks copy the view pointers, which keeps the views alive
    // between stages, and reach the pager through the weak pointer.
    auto secondExtra = UIImageView::initWithImage(ORBImageNamed(kSecondCoverImage));
    scroll->insertSubviewBelow(extra, cover.get());
    ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(cover, inside, kTurnDuration, [=] {
        ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(extra, secondExtra, kTurnDuration, [=] {
            auto self = weakSelf.lock();
            auto second = self ? self->loadedCardAt(1) : nullptr;
            auto holder = secondExtra->superview();
            if (!second || !holder) {
                finish();
                return;
            }
            // The second card takes the frame the extra cover has reached and goes in beneath it,
            // so it is hidden until the last turn.
            second->view()->setFrame(secondExtra->frame());
            holder->insertSubviewBelow(second->view(), secondExtra.get());
            // The extra cover turns over onto itself and lands one page
            // further right, uncovering the second card.
            ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(secondExtra, secondExtra, kTurnDuration,
                                                               [secondExtra, finish] {
                                                                   secondExtra->removeFromSuperview();
                                                                   finish();
                                                               });
        });
    });
}

void ORBBoardingCardSplitScrollController::showCoverInside(const std::shared_ptr<UIView>& shown) {
    // Does nothing before an opening has made the holder, or when the wanted view is already in
    // it. The latter lets the scroll callback ask repeatedly.
    if (!coverInsideView_ || !shown || shown->superview() == coverInsideView_) return;
    const auto subviews = coverInsideView_->subviews();
    for (const auto& view : subviews) view->removeFromSuperview();
    shown->setFrame(coverInsideView_->bounds());
    coverInsideView_->addSubview(shown);
}

void ORBBoardingCardSplitScrollController::animateOutWithCompletion(const Completion& block) {
    // Asked during a closing, or while the opening or a turn-over runs: the
    // block waits for that closing, or for a closing started when they end.
    // (Started at once, the closing would remove cards the opening goes on to
    // place, and its zooms would compound with the running ones.)
    if (closing_ || (showingCards_ && isAnimating())) {
        // Stored in both cases. During a closing, endClosing runs the block; during an opening or
        // a turn-over, closePending_ makes endAnimation start the closing first.
        closeBlocks_.push_back(block);
        if (!closing_) closePending_ = true;
        return;
    }
    closeBlocks_.push_back(block);
    startClosing();
}

void ORBBoardingCardSplitScrollController::endClosing() {
    // Lowered before the blocks run, so a block that asks for another closing is answered at once
    // instead of waiting for one that has ended.
    closing_ = false;
    auto blocks = std::exchange(closeBlocks_, {});
    for (const auto& block : blocks)
        if (block) block();
    // Comes after the blocks. A waiting rebuild then changes just the list, unless a block has
    // opened the cards again.
    endAnimation();
}

void ORBBoardingCardSplitScrollController::startClosing() {
    auto scroll = topScroll();
    auto parent = parentView();
    // Nothing shown (never opened, closed already, or no cards): nothing to turn back.
    if (!showingCards_ || viewControllers().empty() || !scroll || !parent) {
        // Even with nothing to turn back, the zoom is reset and the waiting blocks run, here
        // before the call returns.
        showingCards_ = false;
        zoomParentToFullSize();
        auto blocks = std::exchange(closeBlocks_, {});
        for (const auto& block : blocks)
            if (block) block();
        return;
    }
    // From here a new opening is refused through closing_, and further closing requests join
    // closeBlocks_.
    showingCards_ = false;
    closing_ = true;
    beginAnimation();
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    auto done = [weakSelf] {
        if (auto self = weakSelf.lock()) self->endClosing();
    };
    // Scrolls back to the first page before anything turns, because the turns work on the covers
    // and the first two cards.
    UIView::transitionWithView(
        parent, kScrollBackDuration, 0, [scroll] { scroll->setContentOffset(CGPointMake(0, 0)); },
        [weakSelf, done](bool) {
            auto self = weakSelf.lock();
            if (!self) {
                done();
                return;
            }
            self->removeBoardingCardsWithCompletion(done);
            self->zoomAnimateParentToScale(kZoomedOutScale, kCloseZoomDuration, nullptr);
        });
}

void ORBBoardingCardSplitScrollController::removeBoardingCardsWithCompletion(const Completion& block) {
    auto scroll = topScroll();
    const std::size_t count = viewControllers().size();
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    // Last stage of the closing. Unlike removeBoardingCards it takes out the cover's inside too,
    // leaving the front cover alone in the scroll view.
    auto finish = [weakSelf, block] {
        auto self = weakSelf.lock();
        auto top = self ? self->topScroll() : nullptr;
        if (!top) {
            if (block) block();
            return;
        }
        const auto subviews = top->subviews();
        for (const auto& view : subviews)
            if (view != self->coverImageView_) view->removeFromSuperview();
        // Goes from the zoomed-out size to the size the opening began with: with scale 2, 0.6 * (1
        // / 0.6) / 2 = 0.5. zoomParentToFullSize then sets the parent back to its plain size.
        self->zoomAnimateParentToScale((1.0f / kZoomedOutScale) / self->usableCoverScale(), kZoomDuration,
                                       [weakSelf, block] {
                                           if (auto pager = weakSelf.lock()) pager->zoomParentToFullSize();
                                           if (block) block();
                                       });
    };
    auto cover = coverImageView_;
    auto inside = coverInsideView_;
    // With nothing to turn, the clean-up and the zoom still run, so the block is reached.
    if (!scroll || count == 0 || !inside) {
        finish();
        return;
    }
    // Turns the inside back over to the front cover. This is the last turn whatever the number of
    // cards.
    auto closeCover = [cover, inside, finish] {
        ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(inside, cover, kTurnDuration, finish);
    };
    if (count == 1) {
        closeCover();
        return;
    }
    auto extra = UIImageView::initWithImage(ORBImageNamed(kSecondCoverImage));
    auto second = cardAt(1);
    // With two cards the second one turns over into the extra cover before the front cover closes.
    if (count == 2) {
        ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(second->view(), extra, kTurnDuration, closeCover);
        return;
    }
    // The extra cover starts over the third page, at x = 640, with the second card's y and width.
    // Being added last, it lies over the cards.
    extra->setFrame(
        CGRectMake(2 * kCardSlot, second->view()->frame().origin.y, second->view()->frame().size.width, cardHeight()));
    scroll->addSubview(extra);
    // The extra cover turns over onto itself, one page left each time.
    ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(extra, extra, kTurnDuration, [extra, second, closeCover] {
        // The second card goes before the next turn, which would otherwise uncover it again.
        second->view()->removeFromSuperview();
        ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(extra, extra, kTurnDuration, closeCover);
    });
}

// Turning a card over.

void ORBBoardingCardSplitScrollController::flipViewAnimatedInController(
    const std::shared_ptr<ORBBoardingCardBannerController>& card) {
    auto scroll = topScroll();
    auto parent = parentView();
    const auto& pages = viewControllers();
    // A card of another pager stays as it is, and so does every card during
    // a turn-over, the opening or the closing.
    if (!card || !scroll || !parent || isAnimating() || !showingCards_ ||
        std::find(pages.begin(), pages.end(), card) == pages.end())
        return;
    // Makes userDidPressInBannerController drop presses until the card has turned.
    isFlippingViews_ = true;
    beginAnimation();
    auto view = card->view();
    // Adding the view again puts it in front of the other cards, so they do not cover it while it
    // turns.
    view->removeFromSuperview();
    scroll->addSubview(view);
    // The face that has a superview is the one showing; no separate flag records the side.
    auto shown = card->frontPage() && card->frontPage()->superview() ? card->frontPage() : card->backPage();
    auto next = shown == card->frontPage() ? card->backPage() : card->frontPage();
    std::weak_ptr<ORBBoardingCardSplitScrollController> weakSelf = selfCardPager();
    // Three stages follow: lift for 0.3 s, flip for 1 s, lower for 0.3 s. The blocks hold the card
    // and its views, so they last until the end. The layer's transform is set outright here, so
    // the lift does not multiply with an earlier zoom.
    UIView::transitionWithView(
        parent, kLiftDuration, 0,
        [parent, shown] {
            parent->layer()->setTransform(CATransform3DMakeScale(kLiftScale, kLiftScale, 1));
            moveCentre(shown, -kLiftHeight);
        },
        [weakSelf, parent, card, view, shown, next](bool) {
            // The container comes to the front for the flip; the pocket goes back over it
            // afterwards.
            if (auto container = card->cardContainer()) view->bringSubviewToFront(container.get());
            ELMTicketAnitmatorHelper::cardFlipFromPage1ToPage2(
                shown, next, kCardFlipDuration, [weakSelf, parent, card, view, next] {
                    if (card->pocket()) view->bringSubviewToFront(card->pocket().get());
                    UIView::transitionWithView(
                        parent, kLiftDuration, 0,
                        [parent, next] {
                            parent->layer()->setTransform(CATransform3DMakeScale(1, 1, 1));
                            moveCentre(next, kLiftHeight);
                        },
                        [weakSelf](bool) {
                            auto self = weakSelf.lock();
                            if (!self) return;
                            // Cleared before endAnimation, which may rebuild the list or start a
                            // waiting closing.
                            self->isFlippingViews_ = false;
                            self->endAnimation();
                        });
                });
        });
}

void ORBBoardingCardSplitScrollController::userDidPressInBannerController(const id& sender,
                                                                          ORBFrontPageBannerController& page) {
    if (isFlippingViews_) return;
    ORBSplitScrollController::userDidPressInBannerController(sender, page);
}

// The close gesture.

void ORBBoardingCardSplitScrollController::scrollViewDidScroll(UIScrollView& scrollView) {
    // Past the limit the cover's inside shows the release hint, otherwise the drag hint. The
    // superview tests keep the views from being swapped on each scroll step.
    if (scrollView.contentOffset().x < kCloseOffset) {
        if (coverInsideReleaseToClose_ && coverInsideReleaseToClose_->superview() != coverInsideView_)
            showCoverInside(coverInsideReleaseToClose_);
    } else if (coverInside_ && coverInside_->superview() != coverInsideView_) {
        showCoverInside(coverInside_);
    }
}

void ORBBoardingCardSplitScrollController::scrollViewDidEndDragging(UIScrollView& scrollView, bool /*decelerate*/) {
    // The same limit as in scrollViewDidScroll, so letting go closes exactly when the release hint
    // applies; at the limit itself nothing closes.
    if (scrollView.contentOffset().x >= kCloseOffset) return;
    // The pager does not close itself here but asks its delegate; without one, letting go does
    // nothing.
    if (auto delegate = this->delegate()) delegate->removeScrollController(*this);
}

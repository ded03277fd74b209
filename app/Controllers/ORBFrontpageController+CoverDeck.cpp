// The front page's cover deck: a booking's ticket collection opens from its
// folder and closes back into it.
//
// Opening (1.8 s): the folder's picture, the second cover and the first
// ticket's picture are stacked in one container (animatedView) over the
// page; the strip slides out and the pager drops its views; the deck moves to
// the window's centre (0.3 s); it shrinks to half the cover scales while the
// folder's cover turns open about its left edge (0.5 s); the second cover
// turns open about its right edge (0.5 s); the deck zooms until the ticket's
// picture fills the page (0.5 s); then the collection is pushed over it
// without animation. Closing (1.8 s) pops back to the page and runs the same
// steps backwards from the ticket shown: the second cover closes beside the
// roll-back of the zoom-in (0.5 s), the folder's cover closes (0.5 s), the
// zoom-out and the centering roll back (0.5 s, 0.3 s), and the pager comes
// back on its page.
//
// Touches are ignored from the start of each transition to its end. Every
// step goes on when a view it needs is missing (it skips its animation), and
// every step's block holds the front page, so the chain always reaches its
// end and gives the touches back exactly once, also when the page left the
// window meanwhile.
#include <algorithm>

#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Managers/AnalyticsService.h"
#include "Misc/CustomPageControl.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "animation/ELMTicketAnitmatorHelper.h"

namespace {

// The zoom-out shares its half second with the first cover's turn, so opening takes 0.3 + 0.5 +
// 0.5 + 0.5 = 1.8 s, not 2.3 s.
constexpr double kCenteringDuration = 0.3;
constexpr double kRescalingDuration = 0.5;
constexpr double kTurningPageDuration = 0.5;

// Accepts null, so callers can pass covers that were not built.
void leaveSuperview(const std::shared_ptr<UIView>& view) {
    if (view) view->removeFromSuperview();
}

// The deck to the centre and transform in `duration`; then the completion, if any.
void moveDeck(const std::shared_ptr<UIView>& deck, double duration, CGPoint center, CGAffineTransform transform,
              std::function<void()> completion) {
    // Centre and transform change in one block, so a roll-back moves and rescales the deck
    // together. The blocks hold the deck themselves and do not depend on the member still pointing
    // to it.
    UIView::animateWithDuration(
        duration,
        [deck, center, transform] {
            deck->setCenter(center);
            deck->setTransform(transform);
        },
        [completion = std::move(completion)](bool) {
            // The test is needed because rollbackZoomInCoverDeck passes no completion, and calling
            // an empty std::function throws. The finished flag is ignored, so an interrupted
            // animation still continues the chain.
            if (completion) completion();
        });
}

// a / b, or 1 when b is not a usable size.
double ratio(CGFloat a, CGFloat b) { return b > 0 ? a / b : 1; }

}  // namespace

// The interface.

void ORBFrontpageController::openBoardingCard(const std::function<void()>& completion) {
    // A request while open or in transition changes nothing but still completes, so a caller
    // waiting on it is not left hanging.
    if (isDisplayingBoardingCard_ || isExecutingTransition_) {
        if (completion) completion();
        return;
    }
    // Must be set before the start: without a booking the completion runs inside that call and
    // clears the flag. Setting it afterwards would leave it true, and later opens and closes would
    // be refused.
    isExecutingTransition_ = true;
    startTransitionToTicketsCollectionController([self = selfPage(), completion](bool opened) {
        // Without a booking nothing opened: the flag would claim a collection
        // that is not there, and the next scroll request would close an empty deck.
        self->isDisplayingBoardingCard_ = opened;
        // Both flags are settled before the caller's completion runs, so that completion may
        // itself request a close.
        self->isExecutingTransition_ = false;
        if (completion) completion();
    });
}

// Mirrors openBoardingCard: the collection counts as displayed until the last closing step is
// done, and a request at any other moment completes at once.
void ORBFrontpageController::closeBoardingCard(const std::function<void()>& completion) {
    if (!isDisplayingBoardingCard_ || isExecutingTransition_) {
        if (completion) completion();
        return;
    }
    isExecutingTransition_ = true;
    startTransitionFromTicketsCollectionController([self = selfPage(), completion] {
        self->isDisplayingBoardingCard_ = false;
        self->isExecutingTransition_ = false;
        if (completion) completion();
    });
}

// Reached through the delegate set in makeTicketsCollection. A touch during a transition is
// dropped by the checks in closeBoardingCard.
void ORBFrontpageController::closeTouchedInTicketCollection(ORBTicketCollectionController& /*collection*/) {
    closeBoardingCard(nullptr);
}

// Swaps the collection on the stack for a newly built one without animation. The cover deck from
// the opening stays under it with its saved positions, so a later close can still run the steps
// backwards.
void ORBFrontpageController::ticketCollectionNeedsRebuildUI(ORBTicketCollectionController& collection) {
    // The steps of a running transition read ticketsCollectionController_, so it must not be
    // exchanged under them.
    if (!isDisplayingBoardingCard_ || isExecutingTransition_) return;
    auto reference = collection.booking() ? collection.booking()->reference() : nullptr;
    // A booking deleted meanwhile gives a collection without pages, whose close button still works.
    auto booking = reference ? BookingMO::findBookingWithPnr(reference) : nullptr;
    // The booking's reference is read before this assignment, which may give up the page's hold on
    // the old collection.
    ticketsCollectionController_ = makeTicketsCollection(booking);
    // The old collection has to leave the stack before the push, or it would remain between the
    // page and the new one.
    if (auto navigation = navigationController()) (void)navigation->popToViewController(selfPage(), false);
    showImmediatelyTicketCollectionController();
}

// Opening.

std::shared_ptr<ORBTicketCollectionController> ORBFrontpageController::makeTicketsCollection(
    const std::shared_ptr<BookingMO>& booking) {
    // Expects bookingController_ to be chosen already, because the cover scales come from its
    // view. The booking may be null, as when a rebuild finds it deleted.
    auto collection = UIViewController::make<ORBTicketCollectionController>();
    collection->setDelegate(selfPage());
    collection->setBooking(booking);
    centeringDuration_ = kCenteringDuration;
    rescalingDuration_ = kRescalingDuration;
    turningPageDuration_ = kTurningPageDuration;
    const CGSize page = view()->frame().size;
    const CGSize folder =
        bookingController_ && bookingController_->view() ? bookingController_->view()->frame().size : CGSizeZero;
    // The scales say how much larger the page is than the folder: a 320 by 480 page and a 200 by
    // 300 folder give 1.6 both ways. Without a folder view the size is zero and ratio gives 1.
    coverWidthScale_ = ratio(page.width, folder.width);
    coverHeightScale_ = ratio(page.height, folder.height);
    return collection;
}

void ORBFrontpageController::startTransitionToTicketsCollectionController(std::function<void(bool opened)> completion) {
    // Kept in a member because the cover scales, the cover's picture and its frame are later taken
    // from this banner.
    bookingController_ = bannerScrollController_ ? bannerScrollController_->selectedBanner() : nullptr;
    const auto& pages =
        bannerScrollController_ ? bannerScrollController_->viewControllers() : ORBSplitScrollController::Pages();
    // Without a page control the index is -1, which fails the range test below and leaves the
    // folder null. A page that is not a document folder also ends as null.
    const long index = pageControl_ ? pageControl_->currentPage() : -1;
    auto folder = index >= 0 && static_cast<std::size_t>(index) < pages.size()
                      ? as<ORBDocumentFolderBannerController>(pages[static_cast<std::size_t>(index)])
                      : nullptr;
    auto booking = folder ? BookingMO::findByPnr(folder->pnr(), CDK_defaultContext()) : nullptr;
    // Leaves before touches are blocked or a view is changed, so there is nothing to undo here.
    if (!booking) {
        completion(false);
        return;
    }
    ticketsCollectionController_ = makeTicketsCollection(booking);

    // Paired with the end call in finish below. Each early way out must stay above this line or go
    // through finish, or touches would stay blocked.
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    configureBeforeAnimation();
    // The container must exist before the covers, whose frame is expressed in its coordinates.
    addAnimatedView();
    addCoverDeckBeforeOpening();
    moveButtonsDownAnimated();
    // Comes after the covers are made: it takes the folder out of the page, and the picture and
    // frame need it still in place.
    removePageControlAndBookingBanners();

    auto self = selfPage();
    auto finish = [self, completion = std::move(completion)] {
        // Undoes the hiding done in configureBeforeAnimation, now that the covers have been made.
        if (self->ticketsCollectionController_) self->ticketsCollectionController_->maybeShowPageControl();
        // The push comes before touches are given back, so that no tap reaches the page
        // underneath.
        self->showImmediatelyTicketCollectionController();
        UIApplication::sharedApplication()->endIgnoringInteractionEvents();
        completion(true);
    };
    // The finish block is moved from step to step, which is why the lambdas are mutable. Each of
    // them may therefore run only once.
    moveCoversToWindowCenterAnimated([self, finish = std::move(finish)]() mutable {
        // Starts its animation and returns at once, so the shrinking runs beside the cover's turn.
        // The chain waits for the turn alone.
        self->zoomOutCoverDeck();
        self->openBookingCoverAnimated([self, finish = std::move(finish)]() mutable {
            self->openSecondCoverAnimated(
                [self, finish = std::move(finish)]() mutable { self->zoomInCoverDeck(std::move(finish)); });
        });
    });
}

// Gives the collection the page's size before ticket covers are made from it.
void ORBFrontpageController::configureBeforeAnimation() {
    if (!ticketsCollectionController_) return;
    ticketsCollectionController_->view()->setFrame(view()->bounds());
    ticketsCollectionController_->hidePageControl();
}

// A container left from an earlier run is taken away first. The new one spans the page's bounds
// and is clear, so the page stays visible around the covers.
void ORBFrontpageController::addAnimatedView() {
    leaveSuperview(animatedView_);
    animatedView_ = UIView::make(view()->bounds());
    animatedView_->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(animatedView_);
}

// Stacks, from top to bottom, the folder's picture, the second cover and the ticket's picture. All
// three get the same frame, so they lie exactly over each other and over the folder.
void ORBFrontpageController::addCoverDeckBeforeOpening() {
    for (const auto& cover : {bookingCover_, bookingCoverBack_, secondCover_, secondCoverBack_, ticketCover_})
        leaveSuperview(cover);
    if (!animatedView_ || !ticketsCollectionController_) return;
    const CGRect frame = calculateCoverFrame();
    bookingCover_ = createBookingCover();
    bookingCover_->setFrame(frame);
    animatedView_->addSubview(bookingCover_);
    secondCover_ = createSecondCover();
    secondCover_->setFrame(frame);
    animatedView_->insertSubviewBelow(secondCover_, bookingCover_.get());
    auto& collection = *ticketsCollectionController_;
    ticketCover_ = collection.createTicketCover(0, coverWidthScale_, coverHeightScale_);
    ticketCover_->setFrame(frame);
    animatedView_->insertSubviewBelow(ticketCover_, secondCover_.get());
    // The backs are for the neighbours of ticket 0, at -1 and 1, matching shown - 1 and shown + 1
    // on closing. They are not added to the container here; the turning steps pass them to the
    // helper.
    bookingCoverBack_ = collection.createTicketCover(-1, coverWidthScale_, coverHeightScale_);
    secondCoverBack_ = collection.createTicketCover(1, coverWidthScale_, coverHeightScale_);
}

std::shared_ptr<UIView> ORBFrontpageController::createBookingCover() {
    // An empty view instead of null keeps the later steps going, since they skip their animation
    // when the cover is missing.
    if (!bookingController_) return UIView::make(CGRectZero);
    auto cover = UIImageView::initWithImage(makeScreenShotWidthScale(
        *bookingController_, static_cast<float>(coverWidthScale_), static_cast<float>(coverHeightScale_)));
    cover->setBackgroundColor(UIColor::clearColor());
    cover->setOpaque(false);
    return cover;
}

std::shared_ptr<UIView> ORBFrontpageController::createSecondCover() {
    auto cover = UIImageView::initWithImage(ORBImageNamed("bg_documentFolder_secondCover"));
    cover->setBackgroundColor(UIColor::clearColor());
    cover->setOpaque(false);
    return cover;
}

// A frame is given in the superview's coordinates, so the origin is converted to the container's.
// A folder at (60, 30) in a holder at the container's origin stays at (60, 30); with the holder 50
// lower it becomes (60, 80). The size is taken over unchanged.
CGRect ORBFrontpageController::calculateCoverFrame() const {
    auto folder = bookingController_ ? bookingController_->view() : nullptr;
    if (!animatedView_ || !folder) return CGRectZero;
    const CGRect frame = folder->frame();
    const CGPoint origin =
        folder->superview() ? folder->superview()->convertPointToView(frame.origin, animatedView_.get()) : frame.origin;
    return CGRect{origin, frame.size};
}

// No completion is passed: the slide runs beside the deck's steps and nothing waits for it.
void ORBFrontpageController::moveButtonsDownAnimated() { scrollButtonsIn(false, nullptr); }

void ORBFrontpageController::removePageControlAndBookingBanners() {
    if (pageControl_) pageControl_->setHidden(true);
    if (topScrollHolder_) {
        // Works on a copy of the list, because removing a subview changes the holder's own list
        // during the loop. removeAnimationView later puts the pager's view back.
        auto subviews = topScrollHolder_->subviews();
        for (const auto& subview : subviews) subview->removeFromSuperview();
    }
    if (bannerScrollController_) bannerScrollController_->dumpUnusedViews();
}

void ORBFrontpageController::moveCoversToWindowCenterAnimated(DeckStep completion) {
    auto windows = UIApplication::sharedApplication()->windows();
    if (!ticketsCollectionController_ || !animatedView_ || !bookingCover_ || windows.empty()) {
        completion();
        return;
    }
    // Saved for the last closing step, rollbackCenteringCoverDeckAnimated, which returns the deck
    // to its place over the folder.
    animatedViewCenterBeforeCentering_ = animatedView_->center();
    animatedViewTransformBeforeCentering_ = animatedView_->transform();
    const auto& window = windows.front();
    const CGRect windowBounds = window->bounds();
    const CGPoint windowCenter =
        window->convertPointToView(CGPointMake(CGRectGetMidX(windowBounds), CGRectGetMidY(windowBounds)), view().get());
    const CGPoint coverCenter = animatedView_->convertPointToView(bookingCover_->center(), view().get());
    const CGPoint center = animatedView_->center();
    // Shifts the whole container by the distance from cover to window centre, all in the page's
    // coordinates. With the window's centre at (160, 240), the cover's at (160, 180) and the
    // container's at (160, 240), the container goes to (160, 300).
    const CGPoint moved =
        CGPointMake(center.x + windowCenter.x - coverCenter.x, center.y + windowCenter.y - coverCenter.y);
    auto deck = animatedView_;
    UIView::animateWithDuration(
        centeringDuration_, [deck, moved] { deck->setCenter(moved); },
        [completion = std::move(completion)](bool) { completion(); });
}

void ORBFrontpageController::zoomOutCoverDeck() {
    if (!animatedView_) return;
    // Read after the centering has ended, so the roll-back returns to the centred deck at full
    // size.
    animatedViewCenterBeforeZoomingOut_ = animatedView_->center();
    animatedViewTransformBeforeZoomingOut_ = animatedView_->transform();
    auto deck = animatedView_;
    // Half the cover scales makes a cover half the page: with scale 1.6 the factor is 0.8, and a
    // 200 wide cover becomes 160 on a 320 wide page. This replaces the transform, which is still
    // the identity in a fresh container.
    const CGAffineTransform scale = CGAffineTransformMakeScale(coverWidthScale_ * 0.5, coverHeightScale_ * 0.5);
    UIView::animateWithDuration(rescalingDuration_, [deck, scale] { deck->setTransform(scale); });
}

void ORBFrontpageController::openBookingCoverAnimated(DeckStep completion) {
    // With a view missing the next step starts at once, while the zoom-out may still be running.
    if (!ticketsCollectionController_ || !bookingCover_ || !bookingCoverBack_) {
        completion();
        return;
    }
    ELMTicketAnitmatorHelper::leftEdgeTurnPageFrontToBack(bookingCover_, bookingCoverBack_, turningPageDuration_,
                                                          std::move(completion));
}

void ORBFrontpageController::openSecondCoverAnimated(DeckStep completion) {
    if (!ticketsCollectionController_ || !secondCover_ || !secondCoverBack_) {
        completion();
        return;
    }
    // The opposite edge from the first cover, so the two open to different sides.
    ELMTicketAnitmatorHelper::rightEdgeTurnPageFrontToBack(secondCover_, secondCoverBack_, turningPageDuration_,
                                                           std::move(completion));
}

void ORBFrontpageController::zoomInCoverDeck(DeckStep completion) {
    if (!ticketsCollectionController_ || !animatedView_ || !ticketCover_) {
        completion();
        return;
    }
    const CGSize page = view()->frame().size;
    const CGSize cover = ticketCover_->frame().size;
    // Computed from the ticket's unscaled frame within the container, so these factors replace the
    // zoom-out scale instead of adding to it.
    const CGFloat sx = ratio(page.width, cover.width);
    const CGFloat sy = ratio(page.height, cover.height);
    // Measured with the deck at the identity and put back, outside any
    // animation block, so that the measurement itself animates nothing.
    const CGAffineTransform transform = animatedView_->transform();
    animatedView_->setTransform(CGAffineTransformIdentity);
    // A view's centre does not change with its transform, but converted points do. That is why the
    // origin below needs the identity.
    const CGPoint center = animatedView_->center();
    const CGPoint origin = animatedView_->convertPointToView(ticketCover_->frame().origin, view().get());
    animatedView_->setTransform(transform);
    // The transform saved is the zoomed-out one, not the identity, so the first closing step
    // returns to the half-size deck.
    animatedViewCenterBeforeZoomingIn_ = animatedView_->center();
    animatedViewTransformBeforeZoomingIn_ = transform;
    auto deck = animatedView_;
    const CGAffineTransform scale = CGAffineTransformMakeScale(sx, sy);
    // Scaling works about the centre, so a point p ends at zoomed + s * (p - center). Solving for
    // the ticket's origin to land on (0, 0) gives s * (center - origin). With scale 1.6, centre
    // (160, 300) and origin (60, 90) this is (160, 336), and the 200 by 300 ticket then covers
    // exactly 320 by 480.
    const CGPoint zoomed = CGPointMake(sx * (center.x - origin.x), sy * (center.y - origin.y));
    UIView::animateWithDuration(
        turningPageDuration_,
        [deck, scale, zoomed] {
            deck->setTransform(scale);
            deck->setCenter(zoomed);
        },
        [completion = std::move(completion)](bool) { completion(); });
}

void ORBFrontpageController::showImmediatelyTicketCollectionController() {
    auto navigation = navigationController();
    if (!navigation || !ticketsCollectionController_) {
        NSLog("no navigation or no collection to show the tickets in");
        return;
    }
    const auto stack = navigation->viewControllers();
    // UIKit does not allow the same controller on a navigation stack twice, so a repeated request
    // is reported and dropped.
    if (std::find(stack.begin(), stack.end(), ticketsCollectionController_) != stack.end()) {
        AnalyticsService::sendSystemMessage(NSStr("ORBTicketCollectionController is already displayed"));
        return;
    }
    navigation->pushViewController(ticketsCollectionController_, false);
}

// Closing.

void ORBFrontpageController::startTransitionFromTicketsCollectionController(DeckStep completion) {
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
    // The pop uncovers the page with the deck still zoomed in, as the opening left it. The closing
    // starts from that state.
    if (auto navigation = navigationController()) (void)navigation->popToViewController(selfPage(), false);
    // Must run before the collection is released in the next line, because the new covers are made
    // from it. The closing steps after it need only the covers.
    updateCoverDeckBeforeClosing();
    ticketsCollectionController_ = nullptr;

    auto self = selfPage();
    auto finish = [self, completion = std::move(completion)] {
        // The deck goes and the pager returns before touches are given back and the completion
        // clears the flags.
        self->removeAnimationView();
        UIApplication::sharedApplication()->endIgnoringInteractionEvents();
        completion();
    };
    // Not waited for: it runs beside the second cover's closing, and the chain continues from the
    // cover.
    rollbackZoomInCoverDeck();
    closeSecondCoverAnimated([self, finish = std::move(finish)]() mutable {
        self->closeBookingCoverAnimated([self, finish = std::move(finish)]() mutable {
            self->rollbackZoomOutCoverDeckAnimated([self, finish = std::move(finish)]() mutable {
                self->rollbackCenteringCoverDeckAnimated(std::move(finish));
            });
        });
    });
}

void ORBFrontpageController::updateCoverDeckBeforeClosing() {
    if (!ticketsCollectionController_ || !animatedView_) return;
    auto& collection = *ticketsCollectionController_;
    // The user may have moved to another ticket since the opening. With ticket 2 shown, the covers
    // are made for 2, 1 and 3.
    const long shown = collection.selectedTicketIndex();
    const auto replace = [&](std::shared_ptr<UIView>& cover, long index) {
        auto fresh = collection.createTicketCover(index, coverWidthScale_, coverHeightScale_);
        // A new cover takes over the old one's frame. The folder's frame is used only when there
        // was no cover.
        fresh->setFrame(cover ? cover->frame() : calculateCoverFrame());
        leaveSuperview(cover);
        cover = fresh;
        animatedView_->addSubview(cover);
    };
    replace(ticketCover_, shown);
    replace(bookingCoverBack_, shown - 1);
    replace(secondCoverBack_, shown + 1);
    // These two leave the container, but the members keep them, because the closing steps turn
    // back to them.
    leaveSuperview(bookingCover_);
    leaveSuperview(secondCover_);
}

// Returns to the state zoomInCoverDeck saved, so the deck is again centred and zoomed out.
void ORBFrontpageController::rollbackZoomInCoverDeck() {
    if (!animatedView_) return;
    moveDeck(animatedView_, rescalingDuration_, animatedViewCenterBeforeZoomingIn_,
             animatedViewTransformBeforeZoomingIn_, nullptr);
}

void ORBFrontpageController::closeSecondCoverAnimated(DeckStep completion) {
    if (!secondCover_ || !secondCoverBack_) {
        completion();
        return;
    }
    // The opening's turn reversed: the ticket side is now the front, the second cover is the back,
    // and the edge is the left one.
    ELMTicketAnitmatorHelper::leftEdgeTurnPageFrontToBack(secondCoverBack_, secondCover_, turningPageDuration_,
                                                          std::move(completion));
}

void ORBFrontpageController::closeBookingCoverAnimated(DeckStep completion) {
    if (!bookingCover_ || !bookingCoverBack_) {
        completion();
        return;
    }
    // Likewise reverses the folder cover's turn, about the right edge, and ends on the folder's
    // picture.
    ELMTicketAnitmatorHelper::rightEdgeTurnPageFrontToBack(bookingCoverBack_, bookingCover_, turningPageDuration_,
                                                           std::move(completion));
}

void ORBFrontpageController::rollbackZoomOutCoverDeckAnimated(DeckStep completion) {
    if (!animatedView_) {
        completion();
        return;
    }
    // Brings the deck back to full size, still in the window's centre. The centering is undone
    // separately afterwards, in the reverse of the opening's order.
    moveDeck(animatedView_, rescalingDuration_, animatedViewCenterBeforeZoomingOut_,
             animatedViewTransformBeforeZoomingOut_, std::move(completion));
}

void ORBFrontpageController::rollbackCenteringCoverDeckAnimated(DeckStep completion) {
    if (!animatedView_) {
        completion();
        return;
    }
    // Puts the covers back over the folder's place, where the pager's view can take over from
    // them.
    moveDeck(animatedView_, centeringDuration_, animatedViewCenterBeforeCentering_,
             animatedViewTransformBeforeCentering_, std::move(completion));
}

void ORBFrontpageController::removeAnimationView() {
    // The views must leave their superviews first: a superview holds its subviews, so clearing the
    // members alone would leave the deck on the page.
    for (const auto& view :
         {animatedView_, bookingCover_, bookingCoverBack_, secondCover_, secondCoverBack_, ticketCover_})
        leaveSuperview(view);
    animatedView_ = nullptr;
    bookingCover_ = nullptr;
    bookingCoverBack_ = nullptr;
    secondCover_ = nullptr;
    secondCoverBack_ = nullptr;
    ticketCover_ = nullptr;
    // Without a pager there is nothing to put back; the deck is already gone at this point.
    if (!bannerScrollController_) return;
    // The pager's views load again, on the page it remembered.
    if (topScrollHolder_) topScrollHolder_->addSubview(bannerScrollController_->view());
    // Called after the pager's view is back in the holder that removePageControlAndBookingBanners
    // emptied.
    newScrollControllerReady(bannerScrollController_);
}

// All boarding cards of one booking side by side in a paging strip that opens
// out of a cover picture its owner gives: the cover turns like a book page,
// the cards appear, and dragging the strip right past an offset of -75 asks
// the owner to close it again (animateOutWithCompletion). No screen of the
// app makes it; an owner creates it, becomes its delegate, mounts its view
// (topScroll) in a container of its own (the pager scales that container,
// topScroll's superview, while it opens and closes), calls
// animateInWithCompletion, and answers a card's selection with
// flipViewAnimatedInController, which turns the card over.
//
// The cards: for each route and flight by departure, one card per traveller
// (the booking owner first) who has a segment on that flight, numbered 1 to
// n. They are built when the view loads, placed by the opening, rebuilt on
// "NotificationBookingsUpdated" (when the booking still exists) and one card
// is replaced when it posts kReloadORBBoardingCardBannerControllerNotification
// (its wallet answer changed). Both notices are observed only between
// viewWillAppear and viewWillDisappear; notices for a card of another pager,
// or without one, are ignored.
//
// While the opening, the closing or a turn-over runs, a rebuild waits for its
// end and then runs once with the latest data: run at once, it would remove
// views the running stages go on to insert. A card that asks for its
// replacement while its view loads in a layout is replaced right there, so
// no stale view is left placed. Button presses are dropped during a
// turn-over.
//
// A closing asked while the opening or a turn-over runs starts when that
// ends; one asked while a closing runs joins it (its block runs at the same
// end); one asked when no card is shown runs its block at once. Run at once
// instead, the closing would remove cards the opening goes on to place, and
// its zooms would compound with the running ones. A turn-over asked during
// the opening or the closing is ignored. A rebuild while nothing is shown
// refreshes the list without placing cards over the closed cover.
//
// Decided: the opening with no cards runs its block at once; a cover scale
// that is not finite or not above 0 counts as 1; a nil cover picture gives an
// empty cover of the cover inside's size.
//
// Made with the interface files "ORBSplitScrollController" and
// "ORBBoardingCardCoverView". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBSplitScrollController.h"

class BookingMO;
class NSNotification;
class ORBBoardingCardBannerController;
class UIImage;
class UIImageView;
class UILabel;
class UIView;

class ORBBoardingCardSplitScrollController : public ORBSplitScrollController {
public:
    using Cards = std::vector<std::shared_ptr<ORBBoardingCardBannerController>>;

    std::string className() const override { return "ORBBoardingCardSplitScrollController"; }

    static constexpr const char* kCoverNibName = "ORBBoardingCardCoverView";
    // The offset left of the first card past which a drag closes the strip.
    static constexpr double kCloseOffset = -75.0;

    // initWithDocumentCoverImage:scale:andBooking: on a new pager.
    static std::shared_ptr<ORBBoardingCardSplitScrollController> initWithDocumentCoverImage(
        const std::shared_ptr<UIImage>& image, float scale, const std::shared_ptr<BookingMO>& booking);

    const std::shared_ptr<NSString>& pnr() const { return m_pnr_; }
    const std::shared_ptr<UIImageView>& coverImageView() const { return coverImageView_; }
    float coverScale() const { return coverScale_; }
    const std::shared_ptr<UIView>& coverInsideView() const { return coverInsideView_; }
    const std::shared_ptr<UIView>& coverInside() const { return coverInside_; }
    const std::shared_ptr<UIView>& coverInsideReleaseToClose() const { return coverInsideReleaseToClose_; }
    const std::shared_ptr<UILabel>& dragToCloseLabel() const { return dragToCloseLabel_; }
    const std::shared_ptr<UILabel>& releaseToCloseLabel() const { return releaseToCloseLabel_; }
    bool isFlippingViews() const { return isFlippingViews_; }
    // Whether an opening, a closing or a turn-over runs now.
    bool isAnimating() const { return runningAnimations_ > 0; }
    // Whether the cards are shown: from the start of an opening with cards to the start of a closing.
    bool isShowingCards() const { return showingCards_; }
    // The cards in slot order.
    Cards cards() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // The card list.
    void updateView();
    void onBackendDatasoreUpdated(const std::shared_ptr<NSNotification>& notification);
    void onReloadBoardingCardBannerController(const std::shared_ptr<NSNotification>& notification);
    void removeBoardingCards();
    void propBoardingCards();
    void propRemainingCards();

    // Opening, closing, turn-over.
    void animateInWithCompletion(const Completion& block);
    void animateOutWithCompletion(const Completion& block);
    void propBoardingCardsWithCompletion(const Completion& block);
    void removeBoardingCardsWithCompletion(const Completion& block);
    void zoomAnimateParentToScale(float scale, float duration, const Completion& block);
    void zoomParentToFullSize();
    void flipViewAnimatedInController(const std::shared_ptr<ORBBoardingCardBannerController>& card);

    // Dropped while a card turns over.
    void userDidPressInBannerController(const id& sender, ORBFrontPageBannerController& page) override;

    // The close gesture (instead of the superclass's scroll handling).
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(UIScrollView& scrollView, bool decelerate) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBBoardingCardSplitScrollController> selfCardPager();
    std::shared_ptr<ORBBoardingCardBannerController> cardAt(std::size_t index) const;
    // The cover scale as the animations use it.
    float usableCoverScale() const;
    std::shared_ptr<UIView> parentView() const;
    CGFloat cardHeight() const;
    // Loads the card's view for a layout step and applies a replacement the
    // load asked for; answers the card now at that index.
    std::shared_ptr<ORBBoardingCardBannerController> loadedCardAt(std::size_t index);
    void replaceCard(const std::shared_ptr<ORBBoardingCardBannerController>& old);
    void placeCards(std::size_t from);
    void setUpPages();
    void rebuild();
    void beginAnimation();
    void endAnimation();
    void turnCardsOnOpening(const Completion& finish);
    void startClosing();
    void endClosing();
    void showCoverInside(const std::shared_ptr<UIView>& shown);

    std::shared_ptr<NSString> m_pnr_;
    std::shared_ptr<UIImageView> coverImageView_;
    float coverScale_ = 1;
    std::shared_ptr<UIView> coverInsideView_;
    std::shared_ptr<UIView> coverInside_;
    std::shared_ptr<UIView> coverInsideReleaseToClose_;
    std::shared_ptr<UILabel> dragToCloseLabel_;
    std::shared_ptr<UILabel> releaseToCloseLabel_;
    bool isFlippingViews_ = false;
    bool observing_ = false;
    int runningAnimations_ = 0;
    bool rebuildPending_ = false;
    bool showingCards_ = false;
    bool closing_ = false;
    bool closePending_ = false;
    // The blocks of the closings asked, run when the closing ends; those of
    // openings asked while the cards are shown, run when nothing animates.
    std::vector<Completion> closeBlocks_;
    std::vector<Completion> idleBlocks_;
    // A layout step loading a card's view; the card that asked to be replaced meanwhile.
    bool loadingForLayout_ = false;
    std::shared_ptr<ORBBoardingCardBannerController> replacementAsked_;
};

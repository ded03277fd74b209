/*
 * Builds the pager on loading, opens it on the first appearance and brings every way of closing
 * together in closeBoardingCardWithBlock. Opening and closing are each started once: opened_ and
 * closing_ are set and never reset, so a screen serves for one showing. Both animations finish in
 * blocks that hold the screen weakly and give the interaction events back first. The delegate
 * methods at the end turn the pager's events into a flip, a closing or the check-in page.
 */
#include "BoardingCardsHostController.h"

#include <utility>

#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardSplitScrollController.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Checkin/ORBCheckinInfoVC.h"
#include "Controllers/ORBCachedWebViewScreen.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/CacheRequests/CheckinInfoPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIView.h"

// The booking reference is stored before the caller can show the screen, because viewDidLoad reads
// it for both the cover and the pager.
std::shared_ptr<BoardingCardsHostController> BoardingCardsHostController::makeWithBookingPnr(
    const std::shared_ptr<NSString>& pnr) {
    auto host = UIViewController::make<BoardingCardsHostController>();
    host->pnr_ = pnr;
    host->setTitleType(ORBTitleTypeLogo);
    return host;
}

// Works only while a shared_ptr owns the screen, so it can't be used in a constructor.
std::shared_ptr<BoardingCardsHostController> BoardingCardsHostController::selfHost() {
    return std::static_pointer_cast<BoardingCardsHostController>(shared_from_this());
}

void BoardingCardsHostController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(UIColor::blackColor());

    auto item = navigationItem();
    forceBackButtonToHide(*item);
    closeButton_ = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"));
    closeButton_->setBackgroundImage(ORBImageNamed("button_close_s.png"), UIControlStateHighlighted);
    // The screen owns the button, so a strong pointer in the button's action would keep the screen
    // alive through its own member.
    std::weak_ptr<BoardingCardsHostController> weakSelf = selfHost();
    closeButton_->addTarget(shared_from_this(), "closeBoardingCards:", UIControlEventTouchUpInside,
                            [weakSelf](const id&, const id&, const id&) {
                                if (auto self = weakSelf.lock()) self->closeBoardingCardWithBlock(nullptr);
                            });
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(closeButton_));

    container_ = UIView::make<UIView>(root->bounds());
    container_->setBackgroundColor(UIColor::clearColor());
    root->addSubview(container_);

    // The cover: the booking's folder page as the front page shows it.
    auto folder = ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, pnr_);
    auto cover = makeScreenShotWidthScale(*folder, 1, 1);
    // A folder view without a width yet falls back to the front page's 300, which also keeps the
    // division below from dividing by zero.
    const double folderWidth =
        folder->view()->frame().size.width > 0 ? folder->view()->frame().size.width : kFolderWidth;
    // For a container 320 wide and a folder 300 wide this is 320 / 300, about 1.07.
    const float scale = static_cast<float>(container_->bounds().size.width / folderWidth);

    pager_ = ORBBoardingCardSplitScrollController::initWithDocumentCoverImage(cover, scale,
                                                                              BookingMO::findBookingWithPnr(pnr_));
    pager_->setDelegate(selfHost());
    addChildViewController(pager_);
    auto pagerView = pager_->view();
    // A first size only; viewDidAppear sets it again before the opening runs.
    pagerView->setFrame(container_->bounds());
    container_->addSubview(pagerView);
}

void BoardingCardsHostController::viewDidAppear(bool animated) {
    ORBViewController::viewDidAppear(animated);
    // The screen appears again when the check-in page above it is popped; the pager is open by
    // then and must not run its opening twice.
    if (opened_ || !pager_) return;
    opened_ = true;
    // The view has its size under the bar by now: the container and the pager take it.
    container_->setFrame(view()->bounds());
    pager_->view()->setFrame(container_->bounds());
    holdInteraction();
    std::weak_ptr<BoardingCardsHostController> weakSelf = selfHost();
    pager_->animateInWithCompletion([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Released before the cards are checked, because a closing takes a hold of its own. With a
        // single flag for both, a release after that call would end the closing's hold while it is
        // still animating.
        self->releaseInteraction();
        // A booking without cards has nothing to show: the screen goes again.
        if (self->pager_->cards().empty()) {
            NSLogFormat("BoardingCardsHost: booking %@ has no boarding cards", self->pnr_);
            self->closeBoardingCardWithBlock(nullptr);
        }
    });
}

// The application's begin and end calls must balance. The flag lets through one begin per hold and
// one end per release, so a repeated call of either method changes nothing.
void BoardingCardsHostController::holdInteraction() {
    if (holdingInteraction_) return;
    holdingInteraction_ = true;
    UIApplication::sharedApplication()->beginIgnoringInteractionEvents();
}

void BoardingCardsHostController::releaseInteraction() {
    if (!holdingInteraction_) return;
    holdingInteraction_ = false;
    UIApplication::sharedApplication()->endIgnoringInteractionEvents();
}

void BoardingCardsHostController::closeBoardingCardWithBlock(const std::function<void()>& block) {
    // Queued ahead of the check, so that a caller who asks during a running closing still has its
    // block run when that closing ends.
    closeBlocks_.push_back(block);
    if (closing_ || !pager_) return;
    closing_ = true;
    holdInteraction();
    std::weak_ptr<BoardingCardsHostController> weakSelf = selfHost();
    pager_->animateOutWithCompletion([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->releaseInteraction();
        // The list is emptied before the blocks run, so a block that asks for another closing adds
        // to a fresh list and doesn't alter the one being looped over.
        auto blocks = std::exchange(self->closeBlocks_, {});
        for (const auto& done : blocks)
            if (done) done();
        // Popped after the blocks, so they run while the screen is still on the navigation stack.
        if (auto navigation = self->navigationController()) (void)navigation->popViewControllerAnimated(true);
    });
}

void BoardingCardsHostController::removeScrollController(ORBSplitScrollController&) {
    closeBoardingCardWithBlock(nullptr);
}

void BoardingCardsHostController::userDidSelectInSplitScrollController(ORBFrontPageBannerController& page,
                                                                       ORBSplitScrollController&) {
    // The pager takes the card as a shared pointer, while the event brings a plain reference to a
    // page. Pages that aren't boarding cards give null here and are ignored.
    auto card = std::dynamic_pointer_cast<ORBBoardingCardBannerController>(page.shared_from_this());
    if (card && pager_) pager_->flipViewAnimatedInController(card);
}

void BoardingCardsHostController::userDidPressInBannerControllerHostingScrollController(
    const id& sender, ORBFrontPageBannerController& page, ORBSplitScrollController&) {
    auto card = dynamic_cast<ORBBoardingCardBannerController*>(&page);
    // The sender is compared by identity with the card's info button. The null check matters
    // because a missing sender would otherwise equal a button that hasn't been made.
    if (card && sender && sender == card->infoButton()) showCheckinInformation();
}

void BoardingCardsHostController::scrollingEndedInScrollController(ORBSplitScrollController&) {}

void BoardingCardsHostController::showCheckinInformation() {
    auto navigation = navigationController();
    if (!navigation) return;
    // Asked at each press, so a change of the setting takes effect the next time the info button
    // is used.
    if (!WebPageCache::webContentViewIsEnabled()) {
        navigation->pushViewController(UIViewController::make<ORBCheckinInfoVC>(), true);
        return;
    }
    // The stored page, made by class name (the screen holds a web view).
    auto screen = ORBCachedWebViewScreen::makeWithCacheRequest(std::make_shared<CheckinInfoPageCacheRequest>());
    // If no cached screen could be made, nothing is pushed and the cards stay in view.
    if (screen) navigation->pushViewController(screen->viewController(), true);
}

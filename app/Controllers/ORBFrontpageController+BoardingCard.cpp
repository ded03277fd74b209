// The front page's opening and closing of a booking's ticket collection.
// A first form: the collection is pushed and popped without animation; the
// cover-deck transition grows it in place.
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "Misc/CustomPageControl.h"
#include "UIKit/UINavigationController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace {

// The collection's delegate on behalf of the front page, which it holds
// weakly; the collection keeps it as an associated object.
class BoardingCardCloser : public NSObject, public ORBTicketCollectionControllerDelegate {
public:
    explicit BoardingCardCloser(std::weak_ptr<ORBFrontpageController> frontPage) : frontPage_(std::move(frontPage)) {}
    bool respondsToCloseTouchedInTicketCollection() const override { return true; }
    void closeTouchedInTicketCollection(ORBTicketCollectionController& /*collection*/) override {
        if (auto frontPage = frontPage_.lock()) frontPage->closeBoardingCard(nullptr);
    }
    std::string className() const override { return "BoardingCardCloser"; }

private:
    std::weak_ptr<ORBFrontpageController> frontPage_;
};

const char kCloserKey = 0;

}  // namespace

void ORBFrontpageController::openBoardingCard(const std::function<void()>& completion) {
    auto navigation = navigationController();
    if (isDisplayingBoardingCard_ || isExecutingTransition_ || !navigation) {
        if (completion) completion();
        return;
    }
    const auto& pages =
        bannerScrollController_ ? bannerScrollController_->viewControllers() : ORBSplitScrollController::Pages();
    const long index = pageControl_ ? pageControl_->currentPage() : -1;
    auto folder = index >= 0 && static_cast<std::size_t>(index) < pages.size()
                      ? as<ORBDocumentFolderBannerController>(pages[static_cast<std::size_t>(index)])
                      : nullptr;
    auto booking = folder ? BookingMO::findByPnr(folder->pnr(), CDK_defaultContext()) : nullptr;
    if (!booking) {
        if (completion) completion();
        return;
    }
    auto collection = UIViewController::make<ORBTicketCollectionController>();
    auto closer =
        std::make_shared<BoardingCardCloser>(std::static_pointer_cast<ORBFrontpageController>(shared_from_this()));
    collection->setAssociatedObject(&kCloserKey, closer);
    collection->setDelegate(closer);
    collection->setBooking(booking);
    // The pages are built before the push, so that the page control shows only for more than one.
    collection->initializeUI();
    collection->maybeShowPageControl();
    navigation->pushViewController(collection, false);
    isDisplayingBoardingCard_ = true;
    if (completion) completion();
}

void ORBFrontpageController::closeBoardingCard(const std::function<void()>& completion) {
    auto navigation = navigationController();
    if (isDisplayingBoardingCard_ && !isExecutingTransition_ && navigation) {
        (void)navigation->popToViewController(std::static_pointer_cast<UIViewController>(shared_from_this()), false);
        isDisplayingBoardingCard_ = false;
    }
    if (completion) completion();
}

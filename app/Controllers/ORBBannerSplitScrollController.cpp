/*
 * Restores the pager to its remembered page once its views are loaded, and finds the selected page
 * from the scroll offset, or from the remembered index without a scroll view.
 */
#include "Controllers/ORBBannerSplitScrollController.h"

#include <algorithm>

#include "Foundation/NSNumber.h"
#include "UIKit/UIScrollView.h"

void ORBBannerSplitScrollController::viewDidLoad() {
    ORBSplitScrollController::viewDidLoad();
    propViews();
    propButtons();
    if (const auto remembered = currentPageIndex()) {
        // With two pages left, a remembered 4 becomes 1; with none, 0.
        const long last = std::max(0L, static_cast<long>(viewControllers().size()) - 1);
        showSlot(std::clamp(remembered->longValue(), 0L, last));
    }
}

std::shared_ptr<ORBFrontPageBannerController> ORBBannerSplitScrollController::selectedBanner() const {
    if (const auto scroll = topScroll()) return pageAtOffset(scroll->contentOffset().x);
    if (const auto remembered = currentPageIndex()) return pageAtOffset(remembered->doubleValue() * kSlotWidth);
    return nullptr;
}

#include "Controllers/ORBSplitScrollController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

namespace {

constexpr double kPagerSlot = ORBSplitScrollController::kSlotWidth;
constexpr NSTimeInterval kPagerChangeDuration = 0.5;
constexpr CGFloat kPagerHalfSize = 0.5;

// The slot index of an offset: its whole part divided by the slot width,
// truncated towards zero.
long pagerSlotOf(double x) { return static_cast<long>(x) / static_cast<long>(kPagerSlot); }

bool pagerSameClass(const ORBFrontPageBannerController& a, const ORBFrontPageBannerController& b) {
    return typeid(a) == typeid(b);
}

// Changes made without animation, also inside an animation block someone
// else opened.
template <class Change>
void pagerWithoutAnimation(const Change& change) {
    const bool enabled = UIView::areAnimationsEnabled();
    UIView::setAnimationsEnabled(false);
    change();
    UIView::setAnimationsEnabled(enabled);
}

}  // namespace

std::shared_ptr<ORBSplitScrollController> ORBSplitScrollController::selfPager() {
    return std::static_pointer_cast<ORBSplitScrollController>(shared_from_this());
}

// The view.

void ORBSplitScrollController::setValueForKey(const id& value, const std::string& key) {
    if (key == "topScroll")
        topScroll_ = as<UIScrollView>(value);
    else if (key == "bottomScroll")
        bottomScroll_ = as<UIScrollView>(value);
    else
        UIViewController::setValueForKey(value, key);
}

void ORBSplitScrollController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (topScroll_) topScroll_->setDelegate(selfPager());
}

bool ORBSplitScrollController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBSplitScrollController::dumpUnusedViews() {
    if (!topScroll_) return;
    currentPageIndex_ = NSNumber::numberWithLong(pagerSlotOf(topScroll_->contentOffset().x));
    // The old page scroll view may stay on screen a moment longer in its
    // owner's hands; it reports to nobody from now on.
    topScroll_->setDelegate(nullptr);
    setView(nullptr);
    topScroll_ = nullptr;
    bottomScroll_ = nullptr;
}

// Layout.

void ORBSplitScrollController::propViews() {
    if (viewControllers_.empty() || !topScroll_) return;
    const auto self = selfPager();
    const CGSize slot = topScroll_->frame().size;
    for (std::size_t i = 0; i < viewControllers_.size(); ++i) {
        const auto& page = viewControllers_[i];
        const auto view = page->view();
        if (view->superview() != topScroll_) topScroll_->addSubview(view);
        page->setDelegate(self);
        const CGSize own = view->bounds().size;
        view->setFrame(CGRectMake(static_cast<CGFloat>(i) * slot.width + (slot.width - own.width) / 2,
                                  (slot.height - own.height) / 2, own.width, own.height));
    }
    topScroll_->setContentSize(CGSizeMake(static_cast<CGFloat>(viewControllers_.size()) * slot.width, slot.height));
    selectedBanner_ = viewControllers_.front();
}

void ORBSplitScrollController::propButtons() {
    if (!bottomScroll_) return;
    for (std::size_t i = 0; i < viewControllers_.size(); ++i) {
        const auto strip = viewControllers_[i]->buttonView();
        if (!strip) continue;
        strip->setFrame(CGRectMake(static_cast<CGFloat>(i) * kPagerSlot, 0, kPagerSlot, strip->bounds().size.height));
        if (strip->superview() != bottomScroll_) bottomScroll_->addSubview(strip);
    }
    bottomScroll_->setContentSize(CGSizeMake(static_cast<CGFloat>(viewControllers_.size()) * kPagerSlot, 0));
}

void ORBSplitScrollController::alignStrip() {
    if (!topScroll_ || !bottomScroll_) return;
    // A finger still on the pages, or their swipe still settling, aligns the
    // strip itself when it ends.
    if (topScroll_->isDragging() || topScroll_->isDecelerating()) return;
    pagerWithoutAnimation([this] { bottomScroll_->setContentOffset(topScroll_->contentOffset()); });
}

void ORBSplitScrollController::restOnSlot() {
    if (!topScroll_ || topScroll_->isDragging() || topScroll_->isDecelerating()) return;
    const double x = topScroll_->contentOffset().x;
    const double last = std::max(0.0, static_cast<double>(viewControllers_.size()) - 1);
    const double slot = std::clamp(std::round(x / kPagerSlot), 0.0, last);
    if (slot * kPagerSlot == x) return;
    pagerWithoutAnimation([this, slot] { topScroll_->setContentOffset(CGPointMake(slot * kPagerSlot, 0)); });
}

void ORBSplitScrollController::showSlot(long index) {
    if (!topScroll_) return;
    const CGPoint offset = CGPointMake(static_cast<CGFloat>(index) * kPagerSlot, 0);
    pagerWithoutAnimation([this, offset] {
        topScroll_->setContentOffset(offset);
        if (bottomScroll_) bottomScroll_->setContentOffset(offset);
    });
}

std::shared_ptr<ORBFrontPageBannerController> ORBSplitScrollController::pageAtOffset(double x) const {
    const long index = pagerSlotOf(x);
    if (index < 0 || static_cast<std::size_t>(index) >= viewControllers_.size()) return nullptr;
    return viewControllers_[static_cast<std::size_t>(index)];
}

// Changing the pages.

void ORBSplitScrollController::completeLater(const Completion& completion) {
    if (completion) NSRunLoop::mainRunLoop()->performBlock([completion] { completion(); });
}

void ORBSplitScrollController::refuse(const char* operation, unsigned index, std::size_t count) {
    NSLog(std::string("[UI] ORBSplitScrollController ") + operation + ": no slot " + std::to_string(index) + " among " +
          std::to_string(count) + " pages, nothing changed");
}

void ORBSplitScrollController::insertItem(const std::shared_ptr<ORBFrontPageBannerController>& page, unsigned index,
                                          const Completion& completion) {
    if (!page || index > viewControllers_.size()) {
        refuse("insertItem", index, viewControllers_.size());
        return;
    }
    Pages pages = viewControllers_;
    pages.insert(pages.begin() + index, page);
    viewControllers_ = std::move(pages);
    if (!topScroll_) {
        completeLater(completion);
        return;
    }

    const auto view = page->view();
    const CGSize slot = topScroll_->frame().size;
    const CGSize own = view->bounds().size;
    view->setTransform(CGAffineTransformIdentity);
    view->setFrame(CGRectMake(static_cast<CGFloat>(index) * kPagerSlot + (slot.width - own.width) / 2,
                              (slot.height - own.height) / 2, own.width, own.height));
    view->setAlpha(0);
    view->setTransform(CGAffineTransformMakeScale(kPagerHalfSize, kPagerHalfSize));
    // Placed before the block: a view that is in no layer tree yet when the
    // block changes it has nothing to animate, and would pop in at full size.
    if (view->superview() != topScroll_) topScroll_->addSubview(view);

    const std::weak_ptr<ORBSplitScrollController> weakSelf = selfPager();
    // The order matters: the view is back at full size before propViews sets
    // its frame, since a frame set under the half-size transform would place
    // it wrongly.
    UIView::transitionWithView(
        topScroll_, kPagerChangeDuration, 0,
        [weakSelf, view] {
            view->setAlpha(1.0);
            view->setTransform(CGAffineTransformIdentity);
            if (const auto self = weakSelf.lock()) self->propViews();
        },
        [weakSelf, completion](bool) {
            if (const auto self = weakSelf.lock()) {
                self->propButtons();
                self->alignStrip();
            }
            if (completion) completion();
        });
}

void ORBSplitScrollController::removeItemAtIndex(unsigned index, const Completion& completion) {
    if (index >= viewControllers_.size()) {
        refuse("removeItemAtIndex", index, viewControllers_.size());
        return;
    }
    const auto removed = viewControllers_[index];
    Pages pages = viewControllers_;
    pages.erase(pages.begin() + index);
    viewControllers_ = std::move(pages);
    if (!topScroll_) {
        // The page remembered steps back as the offset would have.
        if (currentPageIndex_) {
            const long shown = currentPageIndex_->longValue();
            if (static_cast<long>(index) <= shown && shown > 0) currentPageIndex_ = NSNumber::numberWithLong(shown - 1);
        }
        completeLater(completion);
        return;
    }

    const auto view = removed->isViewLoaded() ? removed->view() : nullptr;
    if (view) view->setAlpha(1.0);
    const std::weak_ptr<ORBSplitScrollController> weakSelf = selfPager();
    const auto scroll = topScroll_;
    UIView::transitionWithView(
        topScroll_, kPagerChangeDuration, 0,
        [weakSelf, view, scroll, index] {
            if (view) {
                view->setAlpha(0);
                view->setTransform(CGAffineTransformMakeScale(kPagerHalfSize, kPagerHalfSize));
            }
            // Never before the first slot: removing the first page while it
            // is shown leaves the offset at 0. A step made while a swipe
            // settles stops the settle between two slots; the end of the
            // removal puts the pages back on one.
            const CGPoint offset = scroll->contentOffset();
            if (static_cast<double>(index) * kPagerSlot <= offset.x)
                scroll->setContentOffset(CGPointMake(std::max(0.0, offset.x - kPagerSlot), 0));
            if (const auto self = weakSelf.lock()) self->propViews();
        },
        [weakSelf, removed, view, completion](bool) {
            const auto self = weakSelf.lock();
            // A page put back meanwhile keeps its view and strip.
            const bool back = self && std::find(self->viewControllers_.begin(), self->viewControllers_.end(),
                                                removed) != self->viewControllers_.end();
            if (!back) {
                if (view) view->removeFromSuperview();
                if (const auto strip = removed->buttonView()) strip->removeFromSuperview();
            }
            if (self) {
                self->propButtons();
                self->restOnSlot();
                self->alignStrip();
            }
            if (completion) completion();
        });
}

void ORBSplitScrollController::updateItemAtIndex(unsigned index,
                                                 const std::shared_ptr<ORBFrontPageBannerController>& page,
                                                 const Completion& completion) {
    if (!page || index >= viewControllers_.size()) {
        refuse("updateItemAtIndex", index, viewControllers_.size());
        return;
    }
    const auto old = viewControllers_[index];
    Pages pages = viewControllers_;
    pages[index] = page;
    viewControllers_ = std::move(pages);
    if (!topScroll_) {
        completeLater(completion);
        return;
    }
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (const auto strip = old->buttonView()) strip->removeFromSuperview();
    propViews();
    propButtons();
    alignStrip();
    if (completion) completion();
}

// The pages' taps and buttons.

void ORBSplitScrollController::userDidSelect(ORBFrontPageBannerController& page) {
    if (const auto delegate = this->delegate()) delegate->userDidSelectInSplitScrollController(page, *this);
}

void ORBSplitScrollController::userDidPressInBannerController(const id& sender, ORBFrontPageBannerController& page) {
    if (const auto delegate = this->delegate())
        delegate->userDidPressInBannerControllerHostingScrollController(sender, page, *this);
}

// Scrolling.

void ORBSplitScrollController::scrollViewDidScroll(UIScrollView& scrollView) {
    // Resting on a slot: nothing to link.
    if (static_cast<long>(scrollView.contentOffset().x) % static_cast<long>(kPagerSlot) == 0) return;
    if (!topScroll_ || !bottomScroll_) return;
    const double at = topScroll_->contentOffset().x / kPagerSlot;
    const double lo = std::floor(at);
    const double hi = std::ceil(at);
    const auto count = static_cast<double>(viewControllers_.size());
    if (lo < 0 || hi < 0 || lo >= count || hi >= count) return;
    const auto& left = *viewControllers_[static_cast<std::size_t>(lo)];
    const auto& right = *viewControllers_[static_cast<std::size_t>(hi)];
    // Between pages of one class the strip stands still; between classes it
    // follows the pages.
    if (!pagerSameClass(left, right)) bottomScroll_->setContentOffset(topScroll_->contentOffset());
}

void ORBSplitScrollController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    if (&scrollView != topScroll_.get()) return;
    selectedBanner_ = pageAtOffset(topScroll_->contentOffset().x);
    alignStrip();
    if (const auto delegate = this->delegate()) delegate->scrollingEndedInScrollController(*this);
}

void ORBSplitScrollController::scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) {
    // A scroll by code that came to rest: the strip goes under the page
    // shown, as at the end of a swipe, but the delegate hears nothing (the
    // owner that scrolled knows where it went). Left to the links above, the
    // strip would stay where the last pair of different classes left it: a
    // point short of the slot, or under another page of the same class.
    if (&scrollView != topScroll_.get()) return;
    alignStrip();
}

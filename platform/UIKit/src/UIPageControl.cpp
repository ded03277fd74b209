/*
 * Shows a centred row of round dots, one for each page, and steps one page back or forward when a
 * touch is released inside the control. Two indices are kept: currentPage_ is the control's value
 * and displayedPage_ is the dot drawn as current. They part only while defersCurrentPageDisplay_
 * holds the display back, until updateCurrentPageDisplay or setCurrentPage brings them together.
 * Changes of count, colour or visibility are stored first and then pushed to the dots by
 * updateDotColors and updateDotsShown.
 */
#include "UIKit/UIPageControl.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSCoder.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"
#include "UIKitMainThread.h"
#include "UIPixelRounding.h"

namespace {

constexpr CGFloat kDotDiameter = 7;
// From one dot's left edge to the next one's.
constexpr CGFloat kDotPitch = 16;
constexpr CGFloat kPageControlHeight = 37;
constexpr CGFloat kOtherDotsAlpha = 0.2;

}  // namespace

void UIPageControl::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    setOpaque(false);
}

void UIPageControl::initWithCoder(NSCoder& coder) {
    UIControl::initWithCoder(coder);
    // The fields are set directly here, since the dots they affect are made by setNumberOfPages
    // further down, which applies colours and visibility itself.
    if (auto color = UINibDecodeColor(coder, "pageIndicatorTintColor")) pageIndicatorTintColor_ = color;
    if (auto color = UINibDecodeColor(coder, "currentPageIndicatorTintColor")) currentPageIndicatorTintColor_ = color;
    if (auto hides = UINibDecodeBool(coder, "hidesForSinglePage")) hidesForSinglePage_ = *hides;
    if (auto defers = UINibDecodeBool(coder, "defersCurrentPageDisplay")) defersCurrentPageDisplay_ = *defers;
    // The count goes in before the page: setCurrentPage clamps to the count, so with no pages yet
    // a stored page 3 would become 0.
    if (auto pages = UINibDecodeInteger(coder, "numberOfPages")) setNumberOfPages(*pages);
    if (auto page = UINibDecodeInteger(coder, "currentPage")) setCurrentPage(*page);
}

void UIPageControl::setNumberOfPages(long numberOfPages) {
    UIKitCheckMainThread("UIPageControl setNumberOfPages");
    // A negative count is taken as none, which also keeps the loops below from running past an
    // empty dots_.
    numberOfPages = std::max(0l, numberOfPages);
    if (numberOfPages == numberOfPages_) return;
    numberOfPages_ = numberOfPages;
    // Dots stay as long as their page does, so views a subclass put into
    // them survive a change of the count.
    while (static_cast<long>(dots_.size()) > numberOfPages_) {
        dots_.back()->removeFromSuperview();
        dots_.pop_back();
    }
    while (static_cast<long>(dots_.size()) < numberOfPages_) {
        auto dot = UIView::make(CGRectMake(0, 0, kDotDiameter, kDotDiameter));
        dot->layer()->setCornerRadius(kDotDiameter / 2);
        // A touch on a dot must reach the control itself, which does the tracking.
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        dots_.push_back(std::move(dot));
    }
    // A shorter row may have lost the current dot: going from 5 pages to 3 with page 4 current
    // leaves page 2. The inner max keeps the upper bound at 0 when there are no pages, as clamp
    // needs a bound no lower than 0.
    currentPage_ = std::clamp(currentPage_, 0l, std::max(0l, numberOfPages_ - 1));
    displayedPage_ = std::clamp(displayedPage_, 0l, std::max(0l, numberOfPages_ - 1));
    updateDotsShown();
    updateDotColors();
    setNeedsLayout();
}

void UIPageControl::setCurrentPage(long currentPage) {
    UIKitCheckMainThread("UIPageControl setCurrentPage");
    // Out of range pages are pulled to the nearest end. No event is sent from here, so setting the
    // page in code does not look like a touch.
    currentPage_ = std::clamp(currentPage, 0l, std::max(0l, numberOfPages_ - 1));
    displayedPage_ = currentPage_;
    updateDotColors();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateDotsShown();
}

void UIPageControl::setDefersCurrentPageDisplay(bool defers) { defersCurrentPageDisplay_ = defers; }

void UIPageControl::updateCurrentPageDisplay() {
    displayedPage_ = currentPage_;
    updateDotColors();
}

void UIPageControl::setPageIndicatorTintColor(const std::shared_ptr<UIColor>& color) {
    pageIndicatorTintColor_ = color;
    updateDotColors();
}

void UIPageControl::setCurrentPageIndicatorTintColor(const std::shared_ptr<UIColor>& color) {
    currentPageIndicatorTintColor_ = color;
    updateDotColors();
}

void UIPageControl::updateDotColors() {
    // The fallbacks are resolved at each update, so setting a tint back to null returns the dots
    // to white, faint for the others and full for the current one.
    auto other = pageIndicatorTintColor_ ? pageIndicatorTintColor_ : UIColor::colorWithWhite(1, kOtherDotsAlpha);
    auto current = currentPageIndicatorTintColor_ ? currentPageIndicatorTintColor_ : UIColor::whiteColor();
    for (std::size_t i = 0; i < dots_.size(); ++i)
        dots_[i]->setBackgroundColor(static_cast<long>(i) == displayedPage_ ? current : other);
}

void UIPageControl::updateDotsShown() {
    // The dots are hidden rather than the control, whose own hidden state stays with its user.
    const bool hidden = hidesForSinglePage_ && numberOfPages_ <= 1;
    for (const auto& dot : dots_) dot->setHidden(hidden);
}

CGSize UIPageControl::sizeForNumberOfPages(long pageCount) const {
    if (pageCount <= 0) return CGSizeMake(0, kPageControlHeight);
    // The last dot adds its diameter and not a whole pitch: 3 pages take 2 * 16 + 7 = 39 points.
    return CGSizeMake(static_cast<CGFloat>(pageCount - 1) * kDotPitch + kDotDiameter, kPageControlHeight);
}

CGSize UIPageControl::sizeThatFits(CGSize) { return sizeForNumberOfPages(numberOfPages_); }

void UIPageControl::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect bounds = this->bounds();
    const CGSize row = sizeForNumberOfPages(numberOfPages_);
    // When the bounds are narrower than the row, left falls before the bounds and the dots
    // overhang evenly on both sides.
    const CGFloat left = bounds.origin.x + (bounds.size.width - row.width) / 2;
    const CGFloat top = bounds.origin.y + (bounds.size.height - kDotDiameter) / 2;
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        dots_[i]->setFrame(CGRectMake(UIPixelRound(left + static_cast<CGFloat>(i) * kDotPitch), UIPixelRound(top),
                                      kDotDiameter, kDotDiameter));
    }
}

void UIPageControl::endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) {
    UIControl::endTrackingWithTouch(touch, event);
    // With no pages the clamp below would get an upper bound of -1, so that case must leave here.
    if (!touch || !isTouchInside() || numberOfPages_ == 0) return;
    const CGRect bounds = this->bounds();
    const CGFloat left = bounds.origin.x + (bounds.size.width - sizeForNumberOfPages(numberOfPages_).width) / 2;
    // The side is judged against the dot the user sees, hence displayedPage_. With 5 pages in 100
    // points the row is 71 wide and starts at 14.5, so page 2 has its centre at 14.5 + 32 + 3.5 =
    // 50.
    const CGFloat currentCentre = left + static_cast<CGFloat>(displayedPage_) * kDotPitch + kDotDiameter / 2;
    // The step itself starts from currentPage_, so repeated touches go on counting while the
    // display is deferred. At either end the clamp gives the same page again, and no event is
    // sent.
    const long page = std::clamp(touch->locationInView(this).x < currentCentre ? currentPage_ - 1 : currentPage_ + 1,
                                 0l, numberOfPages_ - 1);
    if (page == currentPage_) return;
    if (defersCurrentPageDisplay_) {
        // displayedPage_ stays behind on purpose, and the old dot remains lit until
        // updateCurrentPageDisplay.
        currentPage_ = page;
    } else {
        setCurrentPage(page);
    }
    sendActionsForControlEvents(UIControlEventValueChanged);
}

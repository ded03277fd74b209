// A row of dots, one per page, the current one brighter: the indicator under
// a pager. Each dot is a real subview of the control (a 7-point round view),
// laid out in layoutSubviews in a centred row 16 points apart, so a subclass
// may walk the subviews in order and change their look.
//
// currentPage is always within 0 ... numberOfPages - 1 (0 when there are no
// pages): a value outside is pinned to the nearer end, and lowering
// numberOfPages pins it again. A tap left of the current dot's centre goes one
// page back, right of it one page on, and sends value changed; at either end the tap changes nothing and
// sends nothing. With defersCurrentPageDisplay the dots keep showing the old
// page after such a tap until updateCurrentPageDisplay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIControl.h"
#include "UIKit/UIKitForward.h"

class UIPageControl : public UIControl {
public:
    std::string className() const override { return "UIPageControl"; }
    // A tap acts on the control whether or not it has targets.
    bool handlesTaps() const override { return isEnabled(); }

    // Dots in the platform's default colours, no pages.
    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h).
    // The keys: numberOfPages, currentPage, hidesForSinglePage,
    // defersCurrentPageDisplay, pageIndicatorTintColor,
    // currentPageIndicatorTintColor (after UIControl's).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    long numberOfPages() const { return numberOfPages_; }
    // Below zero counts as zero. Adds or removes dot subviews to match.
    virtual void setNumberOfPages(long numberOfPages);
    long currentPage() const { return currentPage_; }
    // Pinned into 0 ... numberOfPages - 1; shows the page at once (even when
    // the display is deferred).
    virtual void setCurrentPage(long currentPage);

    // Hidden (the dots, not the view's hidden flag) when there is one page or none.
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    bool defersCurrentPageDisplay() const { return defersCurrentPageDisplay_; }
    void setDefersCurrentPageDisplay(bool defers);
    // Shows currentPage on the dots (after a deferred tap).
    void updateCurrentPageDisplay();

    // The dots' colours; nil is the default (white at 20 % for the others,
    // white for the current one).
    std::shared_ptr<UIColor> pageIndicatorTintColor() const { return pageIndicatorTintColor_; }
    void setPageIndicatorTintColor(const std::shared_ptr<UIColor>& color);
    std::shared_ptr<UIColor> currentPageIndicatorTintColor() const { return currentPageIndicatorTintColor_; }
    void setCurrentPageIndicatorTintColor(const std::shared_ptr<UIColor>& color);

    // The smallest size that shows that many dots: 16 points a dot less the
    // gap after the last, 37 points high (zero wide for no pages).
    CGSize sizeForNumberOfPages(long pageCount) const;
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;

    void endTrackingWithTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event) override;

private:
    void updateDotColors();
    void updateDotsShown();

    std::vector<std::shared_ptr<UIView>> dots_;
    long numberOfPages_ = 0;
    long currentPage_ = 0;
    long displayedPage_ = 0;
    bool hidesForSinglePage_ = false;
    bool defersCurrentPageDisplay_ = false;
    std::shared_ptr<UIColor> pageIndicatorTintColor_;
    std::shared_ptr<UIColor> currentPageIndicatorTintColor_;
};

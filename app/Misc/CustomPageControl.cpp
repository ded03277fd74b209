/*
 * Turns a platform page control into a row of bullet images. The base class still keeps the page
 * count, the current page and the dot subviews; the overrides let it act first and then run
 * updateDots, which takes a subview's index as its page number and sets the image to match. Both
 * initialisers clear the tints, and imageViewForSubview finds or makes the view that carries a
 * bullet.
 */
#include "Misc/CustomPageControl.h"

#include <vector>

#include "Helpers/ORBImages.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

void CustomPageControl::initWithFrame(CGRect frame) {
    UIPageControl::initWithFrame(frame);
    hidePlatformDots();
}

void CustomPageControl::initWithCoder(NSCoder& coder) {
    UIPageControl::initWithCoder(coder);
    hidePlatformDots();
    activeImage_ = ORBImageNamed("gfx_bullet_selected.png");
    inactiveImage_ = ORBImageNamed("gfx_bullet.png");
}

void CustomPageControl::hidePlatformDots() {
    // The platform paints its dots with the tint colours; the bullets replace them.
    setPageIndicatorTintColor(UIColor::clearColor());
    setCurrentPageIndicatorTintColor(UIColor::clearColor());
}

void CustomPageControl::layoutSubviews() {
    UIPageControl::layoutSubviews();
    updateDots();
}

void CustomPageControl::setCurrentPage(long currentPage) {
    UIPageControl::setCurrentPage(currentPage);
    updateDots();
}

void CustomPageControl::setNumberOfPages(long numberOfPages) {
    UIPageControl::setNumberOfPages(numberOfPages);
    updateDots();
}

void CustomPageControl::updateDots() {
    // A copy: a dot may get an image view of its own on the way.
    const std::vector<std::shared_ptr<UIView>> dots = subviews();
    // With three dots and currentPage() at 1, dots 0 and 2 get inactiveImage_ and dot 1 gets
    // activeImage_.
    for (std::size_t i = 0; i < dots.size(); ++i) {
        auto dot = imageViewForSubview(dots[i]);
        dot->setImage(static_cast<long>(i) == currentPage() ? activeImage_ : inactiveImage_);
        CGRect frame = dot->frame();
        frame.size = CGSizeMake(12, 12);
        dot->setFrame(frame);
    }
}

std::shared_ptr<UIImageView> CustomPageControl::imageViewForSubview(const std::shared_ptr<UIView>& view) {
    if (auto imageView = as<UIImageView>(view)) return imageView;
    // This also finds the view added below by an earlier call, so repeated updates do not stack
    // image views on one dot.
    for (const auto& subview : view->subviews())
        if (auto imageView = as<UIImageView>(subview)) return imageView;
    const CGSize size = view->frame().size;
    auto imageView = UIView::make<UIImageView>(CGRectMake(0, 0, size.width, size.height));
    view->addSubview(imageView);
    return imageView;
}

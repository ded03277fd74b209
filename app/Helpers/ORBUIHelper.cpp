/*
 * Adjusts a view by copying its frame, changing one part and writing the whole frame back, so the
 * other parts keep their values. It also sizes a button from its image and a scroll view's content
 * from its frame.
 */
#include "Helpers/ORBUIHelper.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

void ORBUIHelper::moveView(UIView& view, std::int32_t x, std::int32_t y) {
    CGRect frame = view.frame();
    frame.origin = CGPointMake(x, y);
    view.setFrame(frame);
}

void ORBUIHelper::setWidth(UIView& view, std::int32_t width) {
    CGRect frame = view.frame();
    frame.size.width = width;
    view.setFrame(frame);
}

void ORBUIHelper::setHeight(UIView& view, std::int32_t height) {
    CGRect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

std::shared_ptr<UIButton> ORBUIHelper::createRegularButtonWithImage(const std::shared_ptr<UIImage>& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // A nil image gives a zero-sized button.
    CGSize size = image ? image->size() : CGSizeZero;
    button->setFrame(CGRectMake(0, 0, size.width, size.height));
    button->setBackgroundImage(image, UIControlStateNormal);
    return button;
}

std::shared_ptr<UIScrollView> ORBUIHelper::makeThisViewScrollable(const std::shared_ptr<UIScrollView>& view,
                                                                  CGRect rect) {
    if (!view) {
        return nullptr;
    }
    CGFloat height = view->frame().size.height;
    // The view's own frame decides, not its subviews. With a rect 460 high, a frame of 500 gives
    // 502, and a frame of 460 or less gives 460.
    CGFloat contentHeight = height > rect.size.height ? height + 2.0 : rect.size.height;
    view->setContentSize(CGSizeMake(rect.size.width, contentHeight));
    return view;
}

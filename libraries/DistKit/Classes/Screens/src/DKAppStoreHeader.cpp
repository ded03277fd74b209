#include "DistKitScreens/DKAppStoreHeader.h"

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"
#include "DKScreenValues.h"
#include "DistKit/DKKitHelper.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

namespace {

constexpr CGFloat kHeaderIconSide = 72;
constexpr CGPoint kHeaderIconOrigin{14, 12};

// One of the two labels beside the icon, made once and set at every layout.
void placeHeaderLabel(UIView& header, std::shared_ptr<UILabel>& label, const std::shared_ptr<UIFont>& font, CGFloat y,
                      int textGrey, const std::shared_ptr<NSString>& text) {
    if (!label) label = UIView::make<UILabel>(CGRectZero);
    label->setFont(font);
    label->setFrame(CGRectMake(96, y, header.frame().size.width - 24 + kHeaderIconSide, 20));
    label->setTextColor(DKScreenValues::grey(textGrey));
    label->setBackgroundColor(UIColor::clearColor());
    label->setText(text);
    // Added once: adding it again at every pass would ask for another layout
    // each time, and the header would lay itself out at every display tick.
    if (label->superview().get() != &header) header.addSubview(label);
}

}  // namespace

void DKAppStoreHeader::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    setBackgroundColor(DKScreenValues::grey(245));
    style_ = DKAppStoreHeaderStyleDefault;
}

void DKAppStoreHeader::setHeaderText(const std::shared_ptr<NSString>& text) {
    if (text == headerText_) return;
    headerText_ = text ? text->copy() : nullptr;
    setNeedsDisplay();
}

void DKAppStoreHeader::setSubHeaderText(const std::shared_ptr<NSString>& text) {
    if (text == subHeaderText_) return;
    subHeaderText_ = text ? text->copy() : nullptr;
    setNeedsDisplay();
}

void DKAppStoreHeader::setIconImage(const std::shared_ptr<UIImage>& image) {
    if (image == iconImage_) return;
    // The fitted image is drawn at the screen's scale, so the rounding keeps
    // that scale whichever scale it reads.
    auto fitted = dk_imageToFitSize(image, CGSizeMake(kHeaderIconSide, kHeaderIconSide), true);
    iconImage_ = dk_roundedCornerImage(fitted, style_ == DKAppStoreHeaderStyleDefault ? 12 : 16, 0);
    setNeedsDisplay();
}

void DKAppStoreHeader::layoutSubviews() {
    if (style_ == DKAppStoreHeaderStyleOS7) setBackgroundColor(UIColor::whiteColor());
    UIView::layoutSubviews();
    placeHeaderLabel(*this, headerLabelView_, UIFont::boldSystemFontOfSize(15), 12, 61, headerText_);
    placeHeaderLabel(*this, middleLabelView_, UIFont::systemFontOfSize(10), 29, 100, subHeaderText_);
}

void DKAppStoreHeader::drawRect(CGRect) {
    const CGRect bounds = this->bounds();
    auto context = UIGraphicsGetCurrentContext();
    if (style_ != DKAppStoreHeaderStyleDefault) {
        CGContextSetStrokeColorWithColor(context, DKScreenValues::grey(186)->CGColor());
        CGContextSetLineWidth(context, 1);
        CGContextMoveToPoint(context, 0, CGRectGetMaxY(bounds));
        CGContextAddLineToPoint(context, CGRectGetMaxX(bounds), CGRectGetMaxY(bounds));
        CGContextStrokePath(context);
    } else {
        const auto start = DKScreenValues::grey(186)->CGColor();
        const CGFloat locations[] = {0, 1};
        auto gradient = CGGradientCreateWithColors(CGColorGetColorSpace(start),
                                                   {start, DKScreenValues::grey(235)->CGColor()}, locations);
        CGContextDrawLinearGradient(context, gradient, CGPointMake(CGRectGetMidX(bounds), bounds.size.height - 3),
                                    CGPointMake(CGRectGetMidX(bounds), CGRectGetMaxY(bounds)), 0);
    }
    if (iconImage_) iconImage_->drawAtPoint(kHeaderIconOrigin);
    // UIView's own drawRect draws nothing, and a drawing that reaches it
    // counts as none (the view would keep no backing image): not called.
}

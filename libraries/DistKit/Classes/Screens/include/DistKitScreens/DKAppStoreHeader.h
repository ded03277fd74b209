// The header of the update screen, laid out like an app's page in a store:
// the rounded icon on the left, a bold title and a smaller subtitle beside
// it, over a light background with a soft bottom edge. Two looks: a grey
// background with a gradient edge (systems before version 7) and a white one
// with a thin bottom line. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "UIKit/UIView.h"

class UIImage;
class UILabel;

using DKAppStoreHeaderStyle = std::uint64_t;
inline constexpr DKAppStoreHeaderStyle DKAppStoreHeaderStyleDefault = 0;
inline constexpr DKAppStoreHeaderStyle DKAppStoreHeaderStyleOS7 = 1;

class DKAppStoreHeader : public UIView {
public:
    // Flexible width, background grey 245, the default style.
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "DKAppStoreHeader"; }

    // Another object is kept as a copy and asks for a redraw; the labels take
    // the texts at the next layout pass.
    std::shared_ptr<NSString> headerText() const { return headerText_; }
    void setHeaderText(const std::shared_ptr<NSString>& text);
    std::shared_ptr<NSString> subHeaderText() const { return subHeaderText_; }
    void setSubHeaderText(const std::shared_ptr<NSString>& text);
    // Another image is scaled to fit 72 x 72 points at the screen's scale and
    // given rounded corners (16 in the flat look, 12 in the other), then kept.
    std::shared_ptr<UIImage> iconImage() const { return iconImage_; }
    void setIconImage(const std::shared_ptr<UIImage>& image);
    DKAppStoreHeaderStyle style() const { return style_; }
    void setStyle(DKAppStoreHeaderStyle style) { style_ = style; }

    // Made at the first layout.
    const std::shared_ptr<UILabel>& headerLabelView() const { return headerLabelView_; }
    const std::shared_ptr<UILabel>& middleLabelView() const { return middleLabelView_; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    std::shared_ptr<NSString> headerText_;
    std::shared_ptr<NSString> subHeaderText_;
    std::shared_ptr<UIImage> iconImage_;
    DKAppStoreHeaderStyle style_ = DKAppStoreHeaderStyleDefault;
    std::shared_ptr<UILabel> headerLabelView_;
    std::shared_ptr<UILabel> middleLabelView_;
};

// Image views: an image shown in the view's bounds, placed by the view's
// content mode (scale to fill by default). A highlighted image view shows its
// highlighted image when it has one. A resizable image (one with cap
// insets) filling the bounds (scale to fill or redraw) is drawn as nine
// slices, its caps kept at their size, and drawn again when the bounds change
// size; other images are the layer's contents, scaled by the compositor.
//
// Made with UIView::make<UIImageView>(frame) or initWithImage. An image view
// ignores touches and is not opaque. Main thread only.
#pragma once

#include <memory>

#include "UIKit/UIView.h"

class UIImage;

class UIImageView : public UIView {
public:
    // An image view as large as the image (in points) at the origin; an
    // empty one for nil.
    static std::shared_ptr<UIImageView> initWithImage(const std::shared_ptr<UIImage>& image);
    static std::shared_ptr<UIImageView> initWithImage(const std::shared_ptr<UIImage>& image,
                                                      const std::shared_ptr<UIImage>& highlightedImage);

    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UIImageView"; }

    // Interface files (UIKit/UINibCoding.h).
    // The image view keys of an interface file: image, highlightedImage
    // (after UIView's, with initWithFrame's defaults for the keys not held).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    // nil by default.
    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& image);
    std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const std::shared_ptr<UIImage>& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The shown image's size in points; zero without one.
    CGSize sizeThatFits(CGSize size) override;

    bool displayLayer(CALayer& layer) override;
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;

private:
    // The image shown now: the highlighted image when highlighted and set,
    // else the image.
    std::shared_ptr<UIImage> shownImage() const;
    // Whether the shown image is drawn as slices into a backing image of the bounds.
    bool drawsSlices() const;
    void shownImageMayHaveChanged(const std::shared_ptr<UIImage>& before);

    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
    // The bounds' size the slices were last drawn at.
    CGSize slicedSize_{};
};

/*
 * Shows one of two images, normal or highlighted, as the contents of a view's layer. Each setter
 * notes the shown image, makes its change and asks for a new display only if another image now
 * shows. Display then hands the image straight to the layer or, for cap insets in a stretching
 * mode, has it drawn at the size of the bounds. That size is remembered, so that layout can ask
 * for a redraw after a resize.
 */
#include "UIKit/UIImageView.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSCoder.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKitMainThread.h"

std::shared_ptr<UIImageView> UIImageView::initWithImage(const std::shared_ptr<UIImage>& image) {
    return initWithImage(image, nullptr);
}

std::shared_ptr<UIImageView> UIImageView::initWithImage(const std::shared_ptr<UIImage>& image,
                                                        const std::shared_ptr<UIImage>& highlightedImage) {
    // The normal image alone sets the size; with none, the view starts at zero size even if a
    // highlighted image is given.
    auto view = UIView::make<UIImageView>(CGRect{CGPointZero, image ? image->size() : CGSizeZero});
    view->setImage(image);
    view->setHighlightedImage(highlightedImage);
    return view;
}

void UIImageView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setOpaque(false);
}

std::shared_ptr<UIImage> UIImageView::shownImage() const {
    // Without a highlighted image, a highlighted view keeps showing the normal one.
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

// Takes the image shown before the change, so callers must read it before they touch a field.
// Pointers are compared: replacing the highlighted image while not highlighted asks for no
// display.
void UIImageView::shownImageMayHaveChanged(const std::shared_ptr<UIImage>& before) {
    if (shownImage() != before) setNeedsDisplay();
}

void UIImageView::setImage(const std::shared_ptr<UIImage>& image) {
    UIKitCheckMainThread("UIImageView setImage");
    auto before = shownImage();
    image_ = image;
    shownImageMayHaveChanged(before);
}

void UIImageView::setHighlightedImage(const std::shared_ptr<UIImage>& image) {
    UIKitCheckMainThread("UIImageView setHighlightedImage");
    auto before = shownImage();
    highlightedImage_ = image;
    shownImageMayHaveChanged(before);
}

void UIImageView::setHighlighted(bool highlighted) {
    UIKitCheckMainThread("UIImageView setHighlighted");
    auto before = shownImage();
    highlighted_ = highlighted;
    shownImageMayHaveChanged(before);
}

CGSize UIImageView::sizeThatFits(CGSize) {
    auto image = shownImage();
    return image ? image->size() : CGSizeZero;
}

bool UIImageView::drawsSlices() const {
    auto image = shownImage();
    if (!image || image->capInsets() == UIEdgeInsetsZero) return false;
    return contentMode() == UIViewContentMode::ScaleToFill || contentMode() == UIViewContentMode::Redraw;
}

bool UIImageView::displayLayer(CALayer& layer) {
    if (&layer != this->layer().get()) return UIView::displayLayer(layer);
    auto image = shownImage();
    if (drawsSlices()) {
        // A backing image of the bounds at the screen's scale, drawn by drawRect.
        layer.setContentsScale(UIScreen::mainScreen()->scale());
        // Kept for layoutSubviews: drawn at 100 x 40 and then widened to 200 x 40, the sizes
        // differ and the slices are drawn again.
        slicedSize_ = layer.bounds().size;
        return UIView::displayLayer(layer);
    }
    // The image itself, at its own scale, so that the layer knows its size in points.
    layer.setContentsScale(image ? image->scale() : UIScreen::mainScreen()->scale());
    layer.setContents(image ? image->CGImage() : nullptr);
    return true;
}

void UIImageView::drawRect(CGRect) {
    // Fills the whole bounds, not the passed rect, since the slices are laid out from the full
    // size.
    if (auto image = shownImage()) image->drawInRect(bounds());
}

void UIImageView::layoutSubviews() {
    UIView::layoutSubviews();
    if (drawsSlices() && !CGSizeEqualToSize(bounds().size, slicedSize_)) setNeedsDisplay();
}

// Interface files.

void UIImageView::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    // initWithFrame's defaults, for the keys the file does not hold.
    if (!coder.containsValueForKey("userInteractionEnabled")) setUserInteractionEnabled(false);
    if (!coder.containsValueForKey("opaque")) setOpaque(false);
    // Unlike initWithImage, the size is not taken from the image here.
    if (auto image = UINibDecodeImage(coder, "image")) setImage(image);
    if (auto image = UINibDecodeImage(coder, "highlightedImage")) setHighlightedImage(image);
}

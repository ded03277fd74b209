/*
 * Keeps a bar's picture in its layer's contents: setBgImage writes the bitmap there and asks for a
 * redraw, and drawRect reads it back. drawRect takes part in the bars' drawing once
 * UINavigationBarDrawCustomBackground has installed it for the class.
 */
#include "UIExtentions/UINavigationBar+CustomBackground.h"

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationBar.h"

void setBgImage(UINavigationBar& bar, const std::shared_ptr<UIImage>& image) {
    // A null image clears the contents, and drawRect then draws nothing.
    bar.layer()->setContents(image ? image->CGImage() : nullptr);
    bar.setOpaque(false);
    bar.setBackgroundColor(UIColor::clearColor());
    bar.setNeedsDisplay();
}

// The rectangle passed in is ignored: the picture is always laid over the whole bar, so its
// stretching does not depend on the part being redrawn.
void drawRect(UINavigationBar& bar, CGRect) {
    auto bitmap = as<CGImage>(bar.layer()->contents());
    if (!bitmap) {
        return;
    }
    // Through UIImage, which draws upright in the view's y-down space.
    CGSize size = bar.frame().size;
    UIImage::imageWithCGImage(bitmap)->drawInRect(CGRectMake(0, 0, size.width, size.height));
}

void UINavigationBarDrawCustomBackground() {
    UINavigationBar::setClassDrawRect([](UINavigationBar& bar, CGRect rect) { drawRect(bar, rect); });
}

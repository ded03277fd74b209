/*
 * Swaps the view's image for a pass or fail mark and cross-fades to it through a layer transition.
 */
#include "Misc/UIImageView+ValidationGfx.h"

#include "Helpers/ORBImages.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransition.h"
#include "UIKit/UIImageView.h"

namespace {

constexpr CFTimeInterval kValidationFadeDuration = 0.3;

}  // namespace

void showValidationStatus(UIImageView& imageView, bool valid) {
    auto transition = CATransition::animation();
    transition->setDuration(kValidationFadeDuration);
    transition->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    transition->setType(kCATransitionFade);
    imageView.setImage(ORBImageNamed(valid ? "gfx_checked.png" : "gfx_failed.png"));
    // A transition blends from the layer's previous content to its new one, so it is added
    // together with the image change.
    imageView.layer()->addAnimation(transition, "");
}

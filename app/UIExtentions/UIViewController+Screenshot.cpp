#include "UIExtentions/UIViewController+Screenshot.h"

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIGraphicsImageContext.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<UIImage> makeScreenShotWidthScale(UIViewController& controller, float widthScale, float heightScale) {
    auto view = controller.view();
    CGSize viewSize = view->frame().size;
    const CGContextRef outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(widthScale * viewSize.width, heightScale * viewSize.height),
                                           false, 1.0);
    CGContextRef context = UIGraphicsGetCurrentContext();
    // An empty or unallocatable picture begins no context: none is drawn into
    // or ended, an enclosing one least of all.
    if (!context || context == outer) return nullptr;
    CGContextScaleCTM(context, widthScale, heightScale);
    view->layer()->renderInContext(context);
    // The picture takes the context's pixels over instead of a copy of them:
    // the context ends here, so this function drops its own reference first.
    context.reset();
    return UIGraphicsTakeImageEndingImageContext();
}

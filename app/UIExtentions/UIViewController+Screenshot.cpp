#include "UIExtentions/UIViewController+Screenshot.h"

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<UIImage> makeScreenShotWidthScale(UIViewController& controller, float widthScale, float heightScale) {
    auto view = controller.view();
    CGSize viewSize = view->frame().size;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(widthScale * viewSize.width, heightScale * viewSize.height),
                                           false, 1.0);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextScaleCTM(context, widthScale, heightScale);
    view->layer()->renderInContext(context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

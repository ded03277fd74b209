// A picture of a screen.
#pragma once

#include <memory>

class UIImage;
class UIViewController;

// The controller's view rendered into a non-opaque image of (width scale x
// view width, height scale x view height) points at scale 1, the view scaled
// by the two factors.
std::shared_ptr<UIImage> makeScreenShotWidthScale(UIViewController& controller, float widthScale, float heightScale);

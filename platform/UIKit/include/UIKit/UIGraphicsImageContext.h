// What the views' backing images need of the image-context stack beyond the
// public functions.
#pragma once

#include <memory>

class UIImage;

// Ends the current image context (as UIGraphicsEndImageContext) and answers its
// pixels as an image (as UIGraphicsGetImageFromCurrentImageContext, nil when
// the current context is no image context). The image takes the pixels over
// without a copy unless someone else still holds the context.
std::shared_ptr<UIImage> UIGraphicsTakeImageEndingImageContext();

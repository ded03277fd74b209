// The image-context stack beyond the functions of UIGraphics.h: an image
// context's pixels handed on instead of copied.
#pragma once

#include <memory>

class UIImage;

// Ends the current image context (as UIGraphicsEndImageContext) and answers its
// pixels as an image (as UIGraphicsGetImageFromCurrentImageContext, nil when
// the current context is no image context). The image takes the pixels over
// without a copy unless someone else still holds the context, so a caller
// drops its own reference to the context before this call.
[[nodiscard]] std::shared_ptr<UIImage> UIGraphicsTakeImageEndingImageContext();

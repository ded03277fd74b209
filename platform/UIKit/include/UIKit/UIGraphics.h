// The UI kit's drawing contexts: a stack of current contexts per thread, and
// image contexts that draw into a new bitmap.
//
// An image context of size w x h points at scale s is a bitmap context of
// ceil(w s) x ceil(h s) pixels whose CTM starts as the flip and the scale
// (x, y) -> (s x, pixelHeight - s y): UIKit drawing is top-down in points,
// origin at the top left. CGContextDrawImage and CGContextClipToMask still lay
// an image's top row at the rectangle's maximum y, so in an image context they
// show it upside down; UIImage's drawing compensates. Shadow offsets and blur
// are measured in the same flipped points.
#pragma once

#include <memory>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"

class UIImage;

// Pushes a new transparent image context at scale 1.
void UIGraphicsBeginImageContext(CGSize size);
// Pushes a new image context: opaque ones start black and keep no alpha; a
// scale of 0 means the main screen's. A size or scale that is negative, not
// finite or gives no pixel pushes no context (nothing to draw into), as does
// an image too large to allocate.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// The context on top of this thread's stack, or nil.
CGContextRef UIGraphicsGetCurrentContext();
// Makes a context current on this thread (nil is ignored) until the matching pop.
void UIGraphicsPushContext(const CGContextRef& context);
// Pops the context on top of this thread's stack when it was pushed with
// UIGraphicsPushContext; does nothing otherwise.
void UIGraphicsPopContext();
// The image drawn so far in the current context, in points at the context's
// scale, when the current context is an image context; else nil.
[[nodiscard]] std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the current context when it is an image context; does nothing otherwise.
void UIGraphicsEndImageContext();

// Fills the rectangle in the current context with its fill colour in the
// copy blend mode, so that the colour replaces what was there (a clear colour
// clears); nothing without a context.
void UIRectFill(CGRect rect);
// The same in the given blend mode (the tint of an image fills in the colour mode).
void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode blendMode);

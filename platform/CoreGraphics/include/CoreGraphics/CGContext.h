// Drawing destinations and the calls that draw into them.
//
// A context's user space has its origin at the bottom left with y going up;
// the current transform (CTM) maps it to the device's pixels, identity for a
// new bitmap context. Paths are built in user space and consumed by the
// filling, stroking and clipping calls. The graphics state (CTM, clip, colours,
// line attributes, alpha, blend mode, shadow, antialiasing, interpolation,
// text matrix and drawing mode) is saved and restored as a stack; the current
// path and the text position are not part of it.
//
// Drawing is done by Cairo on an ARGB32 image surface whose base matrix maps
// this device space (y up) onto Cairo's (y down). Shadows and clips to image
// masks have no Cairo counterpart: a drawing under either is rendered into a
// layer of its own, whose alpha, blurred with three box passes and offset,
// becomes the shadow, and which is composed through the mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"

struct CGAffineTransform;

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };

enum CGPathDrawingMode { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };

enum CGBlendMode : int {
    kCGBlendModeNormal,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusLighter = 27,
};

enum CGInterpolationQuality {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationMedium = 4,
    kCGInterpolationHigh = 3,
};

enum CGTextDrawingMode {
    kCGTextFill,
    kCGTextStroke,
    kCGTextFillStroke,
    kCGTextInvisible,
    kCGTextFillClip,
    kCGTextStrokeClip,
    kCGTextFillStrokeClip,
    kCGTextClip,
};

class CGContext {
public:
    // A context drawing into an ARGB32 (opaque: RGB24) Cairo image surface,
    // which it references. ownsPixels: the surface's pixels were allocated for
    // this context (not the caller's memory), so takeImage may hand them on.
    CGContext(cairo_surface_t* surface, bool opaque, bool ownsPixels = false);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    // The Cairo context, its matrix the CTM followed by the base matrix, for
    // the text engine and the compositor, which draw with Cairo directly.
    cairo_t* cairo() const;
    std::size_t width() const;
    std::size_t height() const;
    bool isOpaque() const;
    // The pixels, flushed for reading.
    uint8_t* data() const;
    std::size_t bytesPerRow() const;
    // A copy of the pixels as an image.
    std::shared_ptr<CGImage> makeImage() const;
    // The pixels as an image for a context that is dropped with this call:
    // when the caller gave up the only reference to a non-opaque context that
    // owns its pixels, the image takes them over without a copy (nothing can
    // draw into them any more); otherwise the image is a copy, as makeImage.
    static std::shared_ptr<CGImage> takeImage(std::shared_ptr<CGContext>&& context);

    // The context's default user space, which shadow offsets and blur radii
    // are measured in and pattern colours are tiled in: identity (the
    // device's pixels, y up) for a bitmap context. The image contexts of the
    // UI kit set their flip and scale here.
    void setShadowSpace(CGAffineTransform transform);

    // A drawing made with Cairo directly (text): the function paints into the
    // Cairo context it is given, whose matrix is this context's, multiplying
    // its colours by the alpha it is given. The drawing goes through the
    // context's shadow, image mask and blend mode like any other.
    void drawWithCairo(const std::function<void(cairo_t*, CGFloat alpha)>& render);
    // Makes the fill colour (a pattern colour too) at its own alpha the
    // source of a Cairo context whose matrix is this context's, such as the
    // one drawWithCairo gives.
    void setFillSource(cairo_t* target) const;

    struct Core;
    Core& core() const { return *core_; }

private:
    std::unique_ptr<Core> core_;
};

// Graphics state.
void CGContextSaveGState(const CGContextRef& c);
// Restores the last saved state; does nothing when none is saved.
void CGContextRestoreGState(const CGContextRef& c);

// The current transform.
CGAffineTransform CGContextGetCTM(const CGContextRef& c);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform transform);
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);

// Colours and drawing attributes. A pattern colour paints its pattern (see
// CGPattern.h) wherever a fill or stroke colour paints; as a shadow colour it
// is black at its alpha.
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color);
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat alpha);
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat alpha);
// The alpha every drawing is multiplied by, clamped to 0...1.
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit);
// Dashes of the given lengths (user space), starting phase into the
// pattern; no lengths means solid lines.
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat lengths[], std::size_t count);
void CGContextSetShouldAntialias(const CGContextRef& c, bool shouldAntialias);
// Whether the context may antialias at all (not part of the state).
void CGContextSetAllowsAntialiasing(const CGContextRef& c, bool allowsAntialiasing);
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c);
// A shadow under everything drawn later, offset and blurred in the shadow
// space; black at a third alpha without a colour, none with a nil colour.
void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur);
void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color);

// The current path.
void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     bool clockwise);
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextClosePath(const CGContextRef& c);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddRects(const CGContextRef& c, const CGRect rects[], std::size_t count);
void CGContextAddLines(const CGContextRef& c, const CGPoint points[], std::size_t count);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path);
bool CGContextIsPathEmpty(const CGContextRef& c);
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c);
// The current path as a path object in user space.
[[nodiscard]] CGPathRef CGContextCopyPath(const CGContextRef& c);

// Painting the current path (which they consume) or shapes of their own.
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextFillRects(const CGContextRef& c, const CGRect rects[], std::size_t count);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect);
// Lines between each pair of points.
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint points[], std::size_t count);
// Makes the rectangle transparent, whatever the blend mode, alpha or shadow.
void CGContextClearRect(const CGContextRef& c, CGRect rect);

// Clipping: every call narrows the clip, which only restoring a state widens.
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
void CGContextClipToRect(const CGContextRef& c, CGRect rect);
void CGContextClipToRects(const CGContextRef& c, const CGRect rects[], std::size_t count);
// Clips to the image laid into rect as CGContextDrawImage would lay it: its
// alpha is the mask (its grey level for an opaque image); nothing outside rect
// is drawn.
void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask);
// The smallest user-space rectangle holding the clip.
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);

// Images and gradients.
// Draws the image scaled into rect, its top row at the rectangle's maximum y,
// so that it is upright in a y-up space.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);
// Fills the clip with copies of the image at rect's size, one of them in rect.
void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);
// Fills the clip with the gradient along the line from start to end; beyond
// either end only when the options say so.
void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options);
// The gradient between two circles; before the start circle and after the
// end circle only when the options say so.
void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options);

// Text state, read by the text engine.
void CGContextSetTextMatrix(const CGContextRef& c, CGAffineTransform transform);
CGAffineTransform CGContextGetTextMatrix(const CGContextRef& c);
void CGContextSetTextDrawingMode(const CGContextRef& c, CGTextDrawingMode mode);
CGTextDrawingMode CGContextGetTextDrawingMode(const CGContextRef& c);
void CGContextSetTextPosition(const CGContextRef& c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(const CGContextRef& c);

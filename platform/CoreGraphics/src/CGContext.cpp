/*
 * Draws through Cairo on behalf of functions that pass a context around. Cairo itself holds the
 * matrix, clip, path and line settings; State holds the paints, alpha, blend mode, shadow and
 * mask, and a save or restore moves both stacks together. Fills, strokes, images and gradients go
 * to Core::draw, which paints straight onto the surface or, with a shadow or mask, renders a layer
 * first and composes shadow and layer onto the surface. The base matrix set at construction flips
 * y-up coordinates into Cairo's y-down pixels.
 */
#include "CoreGraphics/CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "CGPixelBuffers.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/CGPattern.h"
#include "CoreGraphics/CGShadowBlur.h"
#include "Foundation/NSException.h"

namespace {

// A reference-counted Cairo surface.
struct SurfaceRef {
    cairo_surface_t* surface = nullptr;
    SurfaceRef() = default;
    // Takes over the caller's reference without adding one, so the caller must not destroy the
    // surface afterwards.
    explicit SurfaceRef(cairo_surface_t* adopted) : surface(adopted) {}
    // A copy shares the surface and adds a reference. Copying a State on save therefore shares its
    // mask instead of duplicating the pixels.
    SurfaceRef(const SurfaceRef& other) : surface(other.surface ? cairo_surface_reference(other.surface) : nullptr) {}
    SurfaceRef& operator=(const SurfaceRef& other) {
        // Copying first and swapping means the old surface is released when the local goes out of
        // scope, and assigning an object to itself does no harm.
        SurfaceRef copy(other);
        std::swap(surface, copy.surface);
        return *this;
    }
    ~SurfaceRef() {
        if (surface) {
            cairo_surface_destroy(surface);
        }
    }
};

// What fills or strokes paint: a colour, or the pattern of a pattern colour
// (whose alpha is the colour's fourth value).
struct Paint {
    double rgba[4] = {0, 0, 0, 1};
    // When set, this is painted instead of the first three values of rgba; the fourth still
    // applies as the alpha.
    CGPatternRef pattern;
};

// The settings kept outside Cairo, copied whole on each save. A new per-save setting that Cairo
// does not hold belongs here, or a restore will not bring it back.
struct State {
    Paint fill;
    Paint stroke;
    double alpha = 1;
    CGBlendMode blendMode = kCGBlendModeNormal;
    CGSize shadowOffset{};
    CGFloat shadowBlur = 0;
    double shadowColor[4] = {0, 0, 0, 0};
    bool shouldAntialias = true;
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGAffineTransform textMatrix = CGAffineTransformIdentity;
    CGTextDrawingMode textDrawingMode = kCGTextFill;
    // An A8 surface of the device's size that every drawing is masked with.
    SurfaceRef mask;

    // An alpha of zero is how "no shadow" is stored; copyRGBA writes it for a null colour.
    bool hasShadow() const { return shadowColor[3] > 0; }
};

cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
        case kCGBlendModeNormal:
            return CAIRO_OPERATOR_OVER;
        case kCGBlendModeMultiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case kCGBlendModeScreen:
            return CAIRO_OPERATOR_SCREEN;
        case kCGBlendModeOverlay:
            return CAIRO_OPERATOR_OVERLAY;
        case kCGBlendModeDarken:
            return CAIRO_OPERATOR_DARKEN;
        case kCGBlendModeLighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case kCGBlendModeColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case kCGBlendModeColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case kCGBlendModeSoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case kCGBlendModeHardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case kCGBlendModeDifference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case kCGBlendModeExclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case kCGBlendModeHue:
            return CAIRO_OPERATOR_HSL_HUE;
        case kCGBlendModeSaturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case kCGBlendModeColor:
            return CAIRO_OPERATOR_HSL_COLOR;
        case kCGBlendModeLuminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case kCGBlendModeClear:
            return CAIRO_OPERATOR_CLEAR;
        case kCGBlendModeCopy:
            // Cairo's source operator replaces the pixels with their alpha instead of blending
            // over them, so transparent parts of the source erase what was there.
            return CAIRO_OPERATOR_SOURCE;
        case kCGBlendModeSourceIn:
            return CAIRO_OPERATOR_IN;
        case kCGBlendModeSourceOut:
            return CAIRO_OPERATOR_OUT;
        case kCGBlendModeSourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case kCGBlendModeDestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case kCGBlendModeDestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case kCGBlendModeDestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case kCGBlendModeDestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case kCGBlendModeXOR:
            return CAIRO_OPERATOR_XOR;
        case kCGBlendModePlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_filter_t cairoFilter(CGInterpolationQuality quality) {
    switch (quality) {
        case kCGInterpolationNone:
            return CAIRO_FILTER_NEAREST;
        case kCGInterpolationLow:
            return CAIRO_FILTER_FAST;
        case kCGInterpolationHigh:
            return CAIRO_FILTER_BEST;
        case kCGInterpolationDefault:
        case kCGInterpolationMedium:
            return CAIRO_FILTER_GOOD;
    }
    return CAIRO_FILTER_GOOD;
}

cairo_matrix_t cairoMatrix(CGAffineTransform t) {
    cairo_matrix_t m;
    // The two libraries order the values alike: a, b, c, d are Cairo's xx, yx, xy, yy. Note that
    // yx comes second; swapping it with xy would reverse rotations.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

CGAffineTransform transformOf(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

void copyRGBA(double target[4], const CGColorRef& color) {
    if (!color) {
        target[0] = target[1] = target[2] = target[3] = 0;
        return;
    }
    CGFloat rgba[4];
    color->getRGBA(rgba);
    std::copy(rgba, rgba + 4, target);
}

void setPaint(Paint& paint, const CGColorRef& color) {
    copyRGBA(paint.rgba, color);
    // Written on each change of colour, so that a plain colour set after a pattern colour removes
    // the pattern.
    paint.pattern = color ? color->pattern() : nullptr;
}

// Whether an operator changes pixels that the source leaves untouched
// (Cairo's unbounded operators), which a layer must not be composed with
// over its whole extent.
bool layerComposable(CGBlendMode mode) {
    switch (mode) {
        case kCGBlendModeSourceIn:
        case kCGBlendModeSourceOut:
        case kCGBlendModeDestinationIn:
        case kCGBlendModeDestinationAtop:
        case kCGBlendModeCopy:
        case kCGBlendModeClear:
            return false;
        default:
            return true;
    }
}

}  // namespace

// The state behind a context: one owned reference each to the surface and its Cairo context, the
// current State and the saved ones. The free functions reach it through core() and change it
// directly.
struct CGContext::Core {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool opaque = false;
    // False when the pixels are the memory a caller passed in; takeImage then copies instead of
    // handing out the surface.
    bool ownsPixels = false;
    int width = 0;
    int height = 0;
    // Device space (y up) onto Cairo's device space (y down).
    cairo_matrix_t base{};
    State state;
    // Holds one entry for each cairo_save made by CGContextSaveGState. Other cairo_save calls in
    // this code are paired with a cairo_restore in the same function, so the two stacks stay in
    // step.
    std::vector<State> saved;
    // Kept outside State, so a save does not record it; antialiasing needs both this and State's
    // own flag.
    bool allowsAntialiasing = true;
    CGPoint textPosition{};
    // Maps the default user space, as it is before drawing code changes the CTM, onto y-up device
    // space. Shadow offsets, blur and pattern cells are measured in it, so scaling the CTM does
    // not affect them.
    CGAffineTransform shadowSpace = CGAffineTransformIdentity;

    void applyAntialias() {
        cairo_set_antialias(
            cr, allowsAntialiasing && state.shouldAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }

    CGAffineTransform ctm() const {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_matrix_t inverseBase = base;
        cairo_matrix_invert(&inverseBase);
        cairo_matrix_t result;
        // Cairo's matrix is the CTM followed by base, so following it with the inverse of base
        // leaves the CTM. On a fresh context the matrix equals base and the result is the
        // identity.
        cairo_matrix_multiply(&result, &m, &inverseBase);
        return transformOf(result);
    }

    // A drawing: the function paints into the Cairo context it is given,
    // whose matrix is this context's, with the alpha it is given, using the
    // current path when there is one.
    using Render = std::function<void(cairo_t*, double alpha)>;

    void draw(const Render& render) {
        // Without a shadow or mask the drawing goes straight to the surface, and the blend mode
        // can be Cairo's operator for the whole of it.
        if (!state.hasShadow() && !state.mask.surface) {
            cairo_save(cr);
            cairo_set_operator(cr, cairoOperator(state.blendMode));
            render(cr, state.alpha);
            cairo_restore(cr);
            // The path is not part of what cairo_restore brings back, and a render that just
            // paints does not consume it, so it is cleared here. Every drawing thus ends with an
            // empty path.
            cairo_new_path(cr);
            return;
        }
        // The layer is drawn with the context's alpha but without its blend mode, which is applied
        // in compose. As the shadow is made from the layer's alpha, it fades along with the
        // drawing.
        SurfaceRef layer = renderLayer(render);
        cairo_new_path(cr);
        // The shadow goes first so that the drawing lies on top of it.
        if (state.hasShadow()) {
            composeShadow(layer.surface);
        }
        compose([&](cairo_t* target) { cairo_set_source_surface(target, layer.surface, 0, 0); });
    }

    // The drawing rendered alone on a transparent surface of the device's size.
    SurfaceRef renderLayer(const Render& render) {
        SurfaceRef layer(CGCreatePixelSurface(CAIRO_FORMAT_ARGB32, width, height));
        cairo_t* lc = cairo_create(layer.surface);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // Must come before the path is appended: cairo_copy_path gives points in user space, and
        // appending maps them through the layer's matrix at that moment.
        cairo_set_matrix(lc, &m);
        cairo_path_t* path = cairo_copy_path(cr);
        cairo_append_path(lc, path);
        cairo_path_destroy(path);
        // A new Cairo context starts with default settings, so each one a render may depend on is
        // copied over. The clip is left out on purpose of the order here: it acts later, in
        // compose, so a shape cut by the clip still casts the shadow of its whole outline.
        cairo_set_line_width(lc, cairo_get_line_width(cr));
        cairo_set_line_cap(lc, cairo_get_line_cap(cr));
        cairo_set_line_join(lc, cairo_get_line_join(cr));
        cairo_set_miter_limit(lc, cairo_get_miter_limit(cr));
        cairo_set_fill_rule(lc, cairo_get_fill_rule(cr));
        cairo_set_antialias(lc, cairo_get_antialias(cr));
        int dashCount = cairo_get_dash_count(cr);
        if (dashCount > 0) {
            std::vector<double> dashes(static_cast<std::size_t>(dashCount));
            double offset = 0;
            cairo_get_dash(cr, dashes.data(), &offset);
            cairo_set_dash(lc, dashes.data(), dashCount, offset);
        }
        render(lc, state.alpha);
        cairo_destroy(lc);
        // Completes pending drawing before the layer's pixels are used as an image.
        cairo_surface_flush(layer.surface);
        return layer;
    }

    // Paints the source the function sets, in device pixels, through the clip
    // and the mask with the blend mode.
    void compose(const std::function<void(cairo_t*)>& setSource) {
        cairo_save(cr);
        // The layer and the mask are both of the device's size, so they must be laid down pixel
        // for pixel, without the CTM.
        cairo_identity_matrix(cr);
        // Painting a mostly transparent layer with Copy, for example, would erase the whole clip
        // area and not just the shape. The modes that act where the source is empty are therefore
        // replaced by normal blending on this route.
        CGBlendMode mode = layerComposable(state.blendMode) ? state.blendMode : kCGBlendModeNormal;
        if (state.mask.surface && nonSeparable(mode)) {
            composeNonSeparableThroughMask(mode, setSource);
        } else {
            cairo_set_operator(cr, cairoOperator(mode));
            setSource(cr);
            // The mask's alpha scales the source at each pixel; without a mask the source covers
            // the whole clip.
            if (state.mask.surface) {
                cairo_mask_surface(cr, state.mask.surface, 0, 0);
            } else {
                cairo_paint(cr);
            }
        }
        cairo_restore(cr);
    }

    static bool nonSeparable(CGBlendMode mode) {
        return mode == kCGBlendModeHue || mode == kCGBlendModeSaturation || mode == kCGBlendModeColor ||
               mode == kCGBlendModeLuminosity;
    }

    // pixman's hue, saturation, colour and luminosity blends leave a mask out of part of the source, so
    // where the mask is empty over transparent pixels they write colour without alpha. A blend through a
    // mask is the unmasked blend weighted by the mask: the blend is made on a copy of the pixels and laid
    // in through the mask with Cairo's source operator, which weights it so.
    void composeNonSeparableThroughMask(CGBlendMode mode, const std::function<void(cairo_t*)>& setSource) {
        SurfaceRef blended(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        cairo_t* bc = cairo_create(blended.surface);
        cairo_set_operator(bc, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(bc, surface, 0, 0);
        cairo_paint(bc);
        cairo_set_operator(bc, cairoOperator(mode));
        // The new context has the identity matrix that the source function expects and no clip.
        // The clip takes effect when the result is painted back through cr.
        setSource(bc);
        cairo_paint(bc);
        cairo_destroy(bc);
        // With this operator a mask value of 51 out of 255 takes 20 % of the blended pixel and
        // keeps 80 % of the existing one; a value of 0 leaves the pixel as it was.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, blended.surface, 0, 0);
        cairo_mask_surface(cr, state.mask.surface, 0, 0);
    }

    void composeShadow(cairo_surface_t* layer) {
        // The offset and blur measured in the shadow space, in device pixels (y up).
        CGSize offset = CGSizeApplyAffineTransform(state.shadowOffset, shadowSpace);
        CGSize unit = CGSizeApplyAffineTransform({1, 0}, shadowSpace);
        // The length of the transformed unit vector is the scale of the shadow space along x: with
        // a scale of 2, a blur of 3 becomes 6 device pixels.
        double blur = state.shadowBlur * std::hypot(unit.width, unit.height);
        SurfaceRef shadow(CGShadowBlurAlpha(layer, blur));
        compose([&](cairo_t* target) {
            // The coloured shadow is built in a group because it already needs a mask of its own,
            // the blurred alpha. Popping the group turns it into an ordinary source, which compose
            // can put through the context's mask as well.
            cairo_push_group(target);
            cairo_set_source_rgba(target, state.shadowColor[0], state.shadowColor[1], state.shadowColor[2],
                                  state.shadowColor[3]);
            // The offset is y up and Cairo's pixels are y down, hence the minus: an offset height
            // of -3 places the shadow 3 pixels lower.
            cairo_mask_surface(target, shadow.surface, offset.width, -offset.height);
            cairo_pop_group_to_source(target);
        });
    }

    // Makes the paint, its alpha multiplied by alpha, the source of a Cairo
    // context whose matrix is this context's.
    void setSource(cairo_t* target, const Paint& paint, double alpha) const {
        const double* c = paint.rgba;
        if (!paint.pattern) {
            cairo_set_source_rgba(target, c[0], c[1], c[2], c[3] * alpha);
            return;
        }
        cairo_pattern_t* pattern = patternSource(*paint.pattern, c[3] * alpha);
        if (!pattern) {
            // A transparent source replaces whatever source was set before, so the drawing does
            // not come out in a stale colour.
            cairo_set_source_rgba(target, 0, 0, 0, 0);
            return;
        }
        // A source is fixed to the user space it is set in: Cairo's device
        // space here, which the pattern's matrix starts from.
        cairo_matrix_t user;
        cairo_get_matrix(target, &user);
        cairo_identity_matrix(target);
        cairo_set_source(target, pattern);
        cairo_set_matrix(target, &user);
        // The target holds its own reference to the pattern by now.
        cairo_pattern_destroy(pattern);
    }

    // The pattern's image repeated over Cairo's device space (pixels, y down):
    // pattern space laid onto the default space (shadowSpace) and on by the
    // base matrix; null when the default space is singular.
    cairo_pattern_t* patternSource(const CGPattern& cells, double alpha) const {
        const CGImage& image = *cells.image();
        cairo_matrix_t toDevice = cairoMatrix(shadowSpace), toCairo;
        // Cairo applies the first operand first: pattern space to y-up device space, then the flip
        // into Cairo's pixels.
        cairo_matrix_multiply(&toCairo, &toDevice, &base);
        // A Cairo pattern matrix runs from the painted space back to the image, so the mapping is
        // inverted; from here on toCairo leads from pixels to pattern space.
        if (cairo_matrix_invert(&toCairo) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        cairo_matrix_t toPixels, matrix;
        // Scales cell units to image pixels: an image 20 pixels wide in a cell 10 wide gives a
        // factor of 2.
        cairo_matrix_init_scale(&toPixels, static_cast<double>(image.width()) / cells.cellSize().width,
                                static_cast<double>(image.height()) / cells.cellSize().height);
        // For example, with an identity shadow space, a height of 100 and an image of 20 x 20 in
        // cells of 10 x 10, Cairo's pixel position (15, 95) becomes (15, 5) in pattern space and
        // (30, 10) in the image, which repeats to (10, 10).
        cairo_matrix_multiply(&matrix, &toCairo, &toPixels);
        cairo_pattern_t* pattern = nullptr;
        if (alpha < 1) {
            // The alpha goes into a copy of the tile, so that the pattern is
            // drawn like a colour, with any operator.
            cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width()),
                                                               static_cast<int>(image.height()));
            cairo_t* tc = cairo_create(tile);
            cairo_set_source_surface(tc, image.cairoSurface(), 0, 0);
            cairo_paint_with_alpha(tc, alpha);
            cairo_destroy(tc);
            pattern = cairo_pattern_create_for_surface(tile);
            // The pattern keeps the tile alive.
            cairo_surface_destroy(tile);
        } else {
            pattern = cairo_pattern_create_for_surface(image.cairoSurface());
        }
        cairo_pattern_set_matrix(pattern, &matrix);
        // Repeating the image in its own pixel space is what makes the cells follow one another,
        // since one image width equals one cell width after the scaling.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, cairoFilter(state.interpolation));
        return pattern;
    }

    void fillOrStroke(bool fill, bool stroke, cairo_fill_rule_t rule) {
        draw([this, fill, stroke, rule](cairo_t* target, double alpha) {
            // Set on the target inside the render: on the direct route cairo_restore undoes it,
            // and on a layer it disappears with the layer.
            cairo_set_fill_rule(target, rule);
            if (fill) {
                setSource(target, state.fill, alpha);
                if (stroke) {
                    // cairo_fill would discard the path that the stroke below still needs. Fill
                    // and stroke each apply the alpha, so under normal blending a translucent
                    // stroke shows the fill through its inner half.
                    cairo_fill_preserve(target);
                } else {
                    cairo_fill(target);
                }
            }
            if (stroke) {
                setSource(target, state.stroke, alpha);
                cairo_stroke(target);
            }
        });
    }

    // Adds the path's elements from the given one on.
    void addPath(const CGPath& path, std::size_t from = 0) {
        const auto& elements = path.elements();
        for (std::size_t i = from; i < elements.size(); ++i) {
            const CGPath::Element& e = elements[i];
            const CGPoint* p = e.points;
            switch (e.type) {
                case kCGPathElementMoveToPoint:
                    cairo_move_to(cr, p[0].x, p[0].y);
                    break;
                case kCGPathElementAddLineToPoint:
                    cairo_line_to(cr, p[0].x, p[0].y);
                    break;
                case kCGPathElementAddQuadCurveToPoint: {
                    double x0, y0;
                    cairo_get_current_point(cr, &x0, &y0);
                    // Each cubic control point lies two thirds of the way from an end point to the
                    // quadratic control point. With x values 0, 3 and 6 for start, control and
                    // end, they are 0 + 2/3 * 3 = 2 and 6 - 2/3 * 3 = 4.
                    cairo_curve_to(cr, x0 + 2.0 / 3 * (p[0].x - x0), y0 + 2.0 / 3 * (p[0].y - y0),
                                   p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x,
                                   p[1].y);
                    break;
                }
                case kCGPathElementAddCurveToPoint:
                    cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                    break;
                case kCGPathElementCloseSubpath:
                    cairo_close_path(cr);
                    break;
            }
        }
    }

    // Adds to the path, in user space, a polygon covering the half-plane of
    // points p with (p - origin)·direction >= 0, large enough to reach past
    // every device pixel.
    void addHalfPlane(CGPoint origin, CGPoint direction) {
        double reach = 0;
        const double corners[4][2] = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
        for (const auto& corner : corners) {
            double x = corner[0], y = corner[1];
            // The corners are taken into user space because the polygon is built there; the
            // farthest one from the origin sets how far it must extend under the current matrix.
            cairo_device_to_user(cr, &x, &y);
            reach = std::max(reach, std::hypot(x - origin.x, y - origin.y));
        }
        reach += 1;
        double length = std::hypot(direction.x, direction.y);
        // Divides by the length, so the direction must not be zero; CGContextDrawLinearGradient
        // checks that before calling.
        double ux = direction.x / length, uy = direction.y / length;
        // Along the edge (-uy, ux), into the half plane (ux, uy).
        cairo_move_to(cr, origin.x - uy * reach, origin.y + ux * reach);
        // With origin (0, 0), direction (1, 0) and a reach of 10, the four corners are (0, 10),
        // (0, -10), (10, -10) and (10, 10).
        cairo_line_to(cr, origin.x + uy * reach, origin.y - ux * reach);
        cairo_line_to(cr, origin.x + uy * reach + ux * reach, origin.y - ux * reach + uy * reach);
        cairo_line_to(cr, origin.x - uy * reach + ux * reach, origin.y + ux * reach + uy * reach);
        cairo_close_path(cr);
    }

    // Adds the gradient's stops to the pattern, paints it over the clip and destroys it, so
    // callers hand over their reference and must not use the pattern afterwards.
    void drawGradient(cairo_pattern_t* pattern, const CGGradient& gradient) {
        for (const auto& stop : gradient.stops()) {
            cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.rgba[0], stop.rgba[1], stop.rgba[2],
                                              stop.rgba[3]);
        }
        draw([pattern](cairo_t* target, double alpha) {
            // The target has this context's matrix, on the surface and on a layer alike, so the
            // gradient's points are read in user space.
            cairo_set_source(target, pattern);
            cairo_paint_with_alpha(target, alpha);
        });
        cairo_pattern_destroy(pattern);
    }
};

CGContext::CGContext(cairo_surface_t* surface, bool opaque, bool ownsPixels) : core_(std::make_unique<Core>()) {
    // The context holds its own reference, and the caller remains responsible for the one it
    // passed.
    core_->surface = cairo_surface_reference(surface);
    core_->cr = cairo_create(surface);
    core_->opaque = opaque;
    core_->ownsPixels = ownsPixels;
    core_->width = cairo_image_surface_get_width(surface);
    core_->height = cairo_image_surface_get_height(surface);
    // Maps y to height - y: in a context 100 pixels high, y = 0 is the bottom edge, Cairo's 100.
    cairo_matrix_init(&core_->base, 1, 0, 0, -1, 0, core_->height);
    cairo_set_matrix(core_->cr, &core_->base);
    cairo_set_miter_limit(core_->cr, 10);
    // Lines are one unit wide until told otherwise (Cairo's own default is two).
    cairo_set_line_width(core_->cr, 1);
}

CGContext::~CGContext() {
    cairo_destroy(core_->cr);
    cairo_surface_destroy(core_->surface);
}

cairo_t* CGContext::cairo() const { return core_->cr; }
std::size_t CGContext::width() const { return static_cast<std::size_t>(core_->width); }
std::size_t CGContext::height() const { return static_cast<std::size_t>(core_->height); }
bool CGContext::isOpaque() const { return core_->opaque; }

uint8_t* CGContext::data() const {
    // Completes pending drawing so that the memory shows it.
    cairo_surface_flush(core_->surface);
    return cairo_image_surface_get_data(core_->surface);
}

std::size_t CGContext::bytesPerRow() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(core_->surface));
}

std::shared_ptr<CGImage> CGContext::makeImage() const {
    const uint8_t* pixels = data();
    if (!core_->opaque) {
        return CGImage::imageWithPixels(width(), height(), reinterpret_cast<const uint32_t*>(pixels), bytesPerRow(),
                                        false);
    }
    // The skipped byte of an opaque context holds anything; the image's alpha is full.
    std::vector<uint32_t> opaquePixels(width() * height());
    for (std::size_t y = 0; y < height(); ++y) {
        // Copies row by row because the surface's rows may be longer than their pixels: with a
        // width of 10 and 48 bytes per row, 40 bytes are taken and 8 skipped.
        std::memcpy(&opaquePixels[y * width()], pixels + y * bytesPerRow(), width() * 4);
    }
    for (uint32_t& pixel : opaquePixels) {
        pixel |= 0xFF000000u;
    }
    return CGImage::imageWithPixels(width(), height(), opaquePixels.data(), width() * 4, true);
}

// Turns the context into an image, without copying when nobody else holds the context, its pixels
// have alpha and it allocated them itself; otherwise it goes through makeImage. Either way the
// caller's pointer is left empty.
std::shared_ptr<CGImage> CGContext::takeImage(std::shared_ptr<CGContext>&& context) {
    std::shared_ptr<CGContext> dropped = std::move(context);
    if (!dropped) return nullptr;
    // Anyone else holding the context could still draw into the pixels the
    // image would show; an opaque context's pixels are in another format.
    if (dropped.use_count() != 1 || dropped->core_->opaque || !dropped->core_->ownsPixels) {
        return dropped->makeImage();
    }
    cairo_surface_flush(dropped->core_->surface);
    // The image references the surface; the context's references go with it.
    return std::make_shared<CGImage>(dropped->core_->surface, false);
}

void CGContext::setShadowSpace(CGAffineTransform transform) { core_->shadowSpace = transform; }

// The function may receive this context's own Cairo context or that of a temporary layer, so it
// must draw into the one it is given and apply the given alpha itself.
void CGContext::drawWithCairo(const std::function<void(cairo_t*, CGFloat alpha)>& render) {
    // The current path belongs to the caller's drawing, not to this one.
    cairo_path_t* path = cairo_copy_path(core_->cr);
    cairo_new_path(core_->cr);
    core_->draw([&](cairo_t* target, double alpha) { render(target, alpha); });
    // Core::draw leaves the path empty, so the caller's is put back. The matrix is the same as
    // when it was copied, so its user-space points land where they were.
    cairo_append_path(core_->cr, path);
    cairo_path_destroy(path);
}

// Leaves the context's alpha out, since drawWithCairo passes that to its function separately.
void CGContext::setFillSource(cairo_t* target) const { core_->setSource(target, core_->state.fill, 1); }

// --- Graphics state ----------------------------------------------------------------------------------

void CGContextSaveGState(const CGContextRef& c) {
    auto& core = c->core();
    // Cairo's stack takes the matrix, clip and line settings, and the vector takes State. The
    // current path is on neither, so it carries on through a save and a restore.
    cairo_save(core.cr);
    core.saved.push_back(core.state);
}

void CGContextRestoreGState(const CGContextRef& c) {
    auto& core = c->core();
    // An unmatched restore is ignored. Passing it on would put the Cairo context into an error
    // state, after which it draws nothing more.
    if (core.saved.empty()) {
        return;
    }
    cairo_restore(core.cr);
    core.state = std::move(core.saved.back());
    core.saved.pop_back();
}

CGAffineTransform CGContextGetCTM(const CGContextRef& c) { return c->core().ctm(); }

void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform transform) {
    cairo_matrix_t m = cairoMatrix(transform);
    // The new transform acts on points before the existing CTM, as with the translate, scale and
    // rotate functions below.
    cairo_transform(c->core().cr, &m);
}

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) { cairo_translate(c->core().cr, tx, ty); }
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) { cairo_scale(c->core().cr, sx, sy); }
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) { cairo_rotate(c->core().cr, angle); }

void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color) {
    setPaint(c->core().state.fill, color);
}

void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color) {
    setPaint(c->core().state.stroke, color);
}

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    CGFloat components[4] = {red, green, blue, alpha};
    // Going through CGColor clamps the values to 0 to 1 and clears a pattern set earlier.
    CGContextSetFillColorWithColor(c, CGColorCreate(CGColorSpaceCreateDeviceRGB(), components));
}

void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    CGFloat components[4] = {red, green, blue, alpha};
    CGContextSetStrokeColorWithColor(c, CGColorCreate(CGColorSpaceCreateDeviceRGB(), components));
}

void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat alpha) {
    CGContextSetRGBFillColor(c, gray, gray, gray, alpha);
}

void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat alpha) {
    CGContextSetRGBStrokeColor(c, gray, gray, gray, alpha);
}

void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
    c->core().state.alpha = std::clamp(alpha, CGFloat{0}, CGFloat{1});
}

void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) { c->core().state.blendMode = mode; }

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) { cairo_set_line_width(c->core().cr, width); }

void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    // Indexed by the enum's value, so the order must match CGLineCap; the joins below depend on
    // CGLineJoin in the same way.
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    cairo_set_line_cap(c->core().cr, caps[cap]);
}

void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_join(c->core().cr, joins[join]);
}

void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit) { cairo_set_miter_limit(c->core().cr, limit); }

void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat lengths[], std::size_t count) {
    // A null array gives a count of 0, which turns dashing off and makes the line solid.
    cairo_set_dash(c->core().cr, lengths, lengths ? static_cast<int>(count) : 0, phase);
}

void CGContextSetShouldAntialias(const CGContextRef& c, bool shouldAntialias) {
    c->core().state.shouldAntialias = shouldAntialias;
    c->core().applyAntialias();
}

void CGContextSetAllowsAntialiasing(const CGContextRef& c, bool allowsAntialiasing) {
    c->core().allowsAntialiasing = allowsAntialiasing;
    c->core().applyAntialias();
}

void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality quality) {
    c->core().state.interpolation = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c) { return c->core().state.interpolation; }

void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur) {
    // Black at an alpha of one third, given as grey and alpha.
    CGFloat components[2] = {0, 1.0 / 3.0};
    CGContextSetShadowWithColor(c, offset, blur, CGColorCreate(CGColorSpaceCreateDeviceGray(), components));
}

void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color) {
    State& s = c->core().state;
    s.shadowOffset = offset;
    // A negative blur counts as none.
    s.shadowBlur = std::max(CGFloat{0}, blur);
    // A null colour is stored with alpha 0, which turns the shadow off whatever the offset and
    // blur.
    copyRGBA(s.shadowColor, color);
}

// --- The current path --------------------------------------------------------------------------------

void CGContextBeginPath(const CGContextRef& c) { cairo_new_path(c->core().cr); }
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) { cairo_move_to(c->core().cr, x, y); }

void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) { cairo_line_to(c->core().cr, x, y); }

void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    // The cubic curve that draws the quadratic one.
    cairo_t* cr = c->core().cr;
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    // For a start of (0, 0), a control point of (30, 60) and an end of (60, 0), the cubic control
    // points are (20, 40) and (40, 40).
    cairo_curve_to(cr, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                   y + 2.0 / 3 * (cpy - y), x, y);
}

void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
    cairo_curve_to(c->core().cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     bool clockwise) {
    // Clockwise means decreasing angles, in CG's terms and in Cairo's alike.
    if (clockwise) {
        cairo_arc_negative(c->core().cr, x, y, radius, startAngle, endAngle);
    } else {
        cairo_arc(c->core().cr, x, y, radius, startAngle, endAngle);
    }
}

void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (CGContextIsPathEmpty(c)) {
        NSException::raise(NSInternalInconsistencyException, "CGContextAddArcToPoint: no current point");
    }
    auto path = CGPathCreateMutable();
    // The scratch path starts at the current point because the arc's tangent geometry depends on
    // it.
    path->moveTo(CGContextGetPathCurrentPoint(c));
    CGPathAddArcToPoint(path, nullptr, x1, y1, x2, y2, radius);
    // Skips element 0, the move made above. Adding it would start a new subpath and break the join
    // with what is already there.
    c->core().addPath(*path, 1);
}

void CGContextClosePath(const CGContextRef& c) { cairo_close_path(c->core().cr); }

void CGContextAddRect(const CGContextRef& c, CGRect rect) {
    auto path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, rect);
    c->core().addPath(*path);
}

void CGContextAddRects(const CGContextRef& c, const CGRect rects[], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        CGContextAddRect(c, rects[i]);
    }
}

void CGContextAddLines(const CGContextRef& c, const CGPoint points[], std::size_t count) {
    auto path = CGPathCreateMutable();
    CGPathAddLines(path, nullptr, points, count);
    c->core().addPath(*path);
}

void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
    auto path = CGPathCreateMutable();
    CGPathAddEllipseInRect(path, nullptr, rect);
    c->core().addPath(*path);
}

void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
    if (path) {
        c->core().addPath(*path);
    }
}

bool CGContextIsPathEmpty(const CGContextRef& c) { return !cairo_has_current_point(c->core().cr); }

CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c) {
    double x = 0, y = 0;
    // An empty path gives (0, 0).
    if (cairo_has_current_point(c->core().cr)) {
        cairo_get_current_point(c->core().cr, &x, &y);
    }
    return {x, y};
}

CGPathRef CGContextCopyPath(const CGContextRef& c) {
    auto path = CGPathCreateMutable();
    // The points come back in the user space of the CTM at this moment, even when the path was
    // built under a different one.
    cairo_path_t* cp = cairo_copy_path(c->core().cr);
    // Each element is a header followed by its points, and the header's length counts itself: 2
    // for a move, 4 for a curve. The points therefore start at d[1].
    for (int i = 0; i < cp->num_data; i += cp->data[i].header.length) {
        const cairo_path_data_t* d = &cp->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                path->moveTo({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_LINE_TO:
                path->lineTo({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_CURVE_TO:
                path->curveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                // Cairo follows a close with an explicit move to the subpath's start, so moveTo is
                // called next for a closed subpath.
                path->closeSubpath();
                break;
        }
    }
    cairo_path_destroy(cp);
    return path;
}

// --- Painting ----------------------------------------------------------------------------------------

void CGContextFillPath(const CGContextRef& c) { c->core().fillOrStroke(true, false, CAIRO_FILL_RULE_WINDING); }
void CGContextEOFillPath(const CGContextRef& c) { c->core().fillOrStroke(true, false, CAIRO_FILL_RULE_EVEN_ODD); }
void CGContextStrokePath(const CGContextRef& c) { c->core().fillOrStroke(false, true, CAIRO_FILL_RULE_WINDING); }

void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    switch (mode) {
        case kCGPathFill:
            return c->core().fillOrStroke(true, false, CAIRO_FILL_RULE_WINDING);
        case kCGPathEOFill:
            return c->core().fillOrStroke(true, false, CAIRO_FILL_RULE_EVEN_ODD);
        case kCGPathStroke:
            return c->core().fillOrStroke(false, true, CAIRO_FILL_RULE_WINDING);
        case kCGPathFillStroke:
            // Both are painted in a single drawing, so a shadow is cast once by the combined shape
            // and the stroke's shadow does not fall on the fill.
            return c->core().fillOrStroke(true, true, CAIRO_FILL_RULE_WINDING);
        case kCGPathEOFillStroke:
            return c->core().fillOrStroke(true, true, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

void CGContextFillRect(const CGContextRef& c, CGRect rect) { CGContextFillRects(c, &rect, 1); }

void CGContextFillRects(const CGContextRef& c, const CGRect rects[], std::size_t count) {
    // Drops any path under construction, which is not brought back; the rectangle and ellipse
    // helpers below do the same.
    CGContextBeginPath(c);
    CGContextAddRects(c, rects, count);
    CGContextFillPath(c);
}

void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
    CGContextBeginPath(c);
    CGContextAddRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width) {
    cairo_t* cr = c->core().cr;
    double saved = cairo_get_line_width(cr);
    cairo_set_line_width(cr, width);
    CGContextStrokeRect(c, rect);
    // The width is put back by hand, so the call adds nothing to the saved states.
    cairo_set_line_width(cr, saved);
}

void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect) {
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextFillPath(c);
}

void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect) {
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint points[], std::size_t count) {
    CGContextBeginPath(c);
    // Points are used in pairs and an unpaired last one is ignored: 5 points draw two segments, 0
    // or 1 draw none.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        CGContextMoveToPoint(c, points[i].x, points[i].y);
        CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
    }
    CGContextStrokePath(c);
}

void CGContextClearRect(const CGContextRef& c, CGRect rect) {
    auto& core = c->core();
    cairo_save(core.cr);
    cairo_new_path(core.cr);
    CGContextAddRect(c, rect);
    // Erases directly instead of through Core::draw, so the alpha, blend mode, shadow and mask
    // have no part in it; the CTM and Cairo's clip still apply.
    cairo_set_operator(core.cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(core.cr);
    cairo_restore(core.cr);
}

// --- Clipping ----------------------------------------------------------------------------------------

void CGContextClip(const CGContextRef& c) {
    cairo_set_fill_rule(c->core().cr, CAIRO_FILL_RULE_WINDING);
    // Intersects the clip with the path and consumes the path. A clip can just shrink this way;
    // restoring a saved state is what widens it again.
    cairo_clip(c->core().cr);
}

void CGContextEOClip(const CGContextRef& c) {
    // The rule is put back afterwards because the clip and fill calls in drawImage and
    // CGContextClearRect use whichever rule is current.
    cairo_fill_rule_t rule = cairo_get_fill_rule(c->core().cr);
    cairo_set_fill_rule(c->core().cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(c->core().cr);
    cairo_set_fill_rule(c->core().cr, rule);
}

void CGContextClipToRect(const CGContextRef& c, CGRect rect) { CGContextClipToRects(c, &rect, 1); }

void CGContextClipToRects(const CGContextRef& c, const CGRect rects[], std::size_t count) {
    // The current path survives a clip to rectangles.
    cairo_t* cr = c->core().cr;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    // The rectangles form one path, so the clip is cut to the area they cover together, not to
    // their overlap. A count of 0 gives an empty path and an empty clip.
    CGContextAddRects(c, rects, count);
    CGContextClip(c);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

namespace {

// The image's alpha (its grey level when it is opaque) as an A8 surface of its size.
cairo_surface_t* maskSurfaceOf(const CGImage& image) {
    int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(mask));
    for (std::size_t y = 0; y < image.height(); ++y) {
        for (std::size_t x = 0; x < image.width(); ++x) {
            uint32_t p = image.pixelAt(x, y);
            // The top byte of a pixel is its alpha.
            uint32_t value = p >> 24;
            if (image.isOpaque()) {
                // Weights red, green and blue by 299, 587 and 114 thousandths, and the 500 rounds
                // to nearest: pure green gives (587 * 255 + 500) / 1000 = 150.
                value = (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF) + 500) / 1000;
            }
            data[y * stride + x] = static_cast<uint8_t>(value);
        }
    }
    // Tells Cairo that the pixels were written behind its back, so it does not use an outdated
    // copy.
    cairo_surface_mark_dirty(mask);
    return mask;
}

// The pattern that lays the image into rect, top row at the maximum y.
cairo_pattern_t* imagePattern(cairo_surface_t* surface, std::size_t width, std::size_t height, CGRect rect) {
    CGRect r = CGRectStandardize(rect);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // User space to image pixels.
    cairo_matrix_t m;
    // First built from image pixels to user space, with y negated. An image of 10 x 20 pixels in a
    // rectangle of 100 x 100 at the origin gets scales of 10 and -5 and a y offset of 100, so
    // pixel corner (0, 0) lands at (0, 100) and (10, 20) at (100, 0).
    cairo_matrix_init(&m, r.size.width / static_cast<double>(width), 0, 0, -r.size.height / static_cast<double>(height),
                      r.origin.x, r.origin.y + r.size.height);
    // Needs a rectangle with area, since a zero side leaves no inverse; both callers return early
    // for an empty one. The caller owns the returned pattern.
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(pattern, &m);
    return pattern;
}

}  // namespace

void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask) {
    auto& core = c->core();
    // A null mask or an empty rectangle leaves the clipping as it is, rather than clipping
    // everything away.
    if (!mask || CGRectIsEmpty(rect)) {
        return;
    }
    // A fresh surface is made instead of changing the present mask, because saved states may share
    // that one and must get it back unaltered.
    cairo_surface_t* combined = cairo_image_surface_create(CAIRO_FORMAT_A8, core.width, core.height);
    cairo_t* mc = cairo_create(combined);
    if (core.state.mask.surface) {
        cairo_set_source_surface(mc, core.state.mask.surface, 0, 0);
    } else {
        // With no mask so far, everything starts fully let through.
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
    }
    // Painted while the matrix is still the identity, so the old mask is copied pixel for pixel;
    // the CTM is set after this for placing the image.
    cairo_paint(mc);
    cairo_matrix_t m;
    cairo_get_matrix(core.cr, &m);
    cairo_set_matrix(mc, &m);
    cairo_surface_t* imageMask = maskSurfaceOf(*mask);
    cairo_pattern_t* pattern = imagePattern(imageMask, mask->width(), mask->height(), rect);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, cairoFilter(core.state.interpolation));
    // Outside rect the mask is empty: DEST_IN clears what the source does not cover.
    cairo_push_group_with_content(mc, CAIRO_CONTENT_ALPHA);
    CGRect r = CGRectStandardize(rect);
    cairo_rectangle(mc, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_set_source(mc, pattern);
    cairo_fill(mc);
    cairo_pop_group_to_source(mc);
    // Multiplies what is there by the group's alpha, so masks accumulate: 0.5 under an earlier
    // mask and 0.5 in this one leave 0.25.
    cairo_set_operator(mc, CAIRO_OPERATOR_DEST_IN);
    cairo_identity_matrix(mc);
    cairo_paint(mc);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(imageMask);
    cairo_destroy(mc);
    cairo_surface_flush(combined);
    // The temporary adopts the new surface, and the assignment releases this state's reference to
    // the old one.
    core.state.mask = SurfaceRef(combined);
}

CGRect CGContextGetClipBoundingBox(const CGContextRef& c) {
    double x1, y1, x2, y2;
    // Given in the current user space and from Cairo's clip alone; a mask set by
    // CGContextClipToMask does not make it smaller.
    cairo_clip_extents(c->core().cr, &x1, &y1, &x2, &y2);
    return CGRectStandardize({{x1, y1}, {x2 - x1, y2 - y1}});
}

// --- Images and gradients ----------------------------------------------------------------------------

namespace {

// Paints the image laid into rect: repeated over the whole clip when tiled,
// else within rect only (its edges padded so that they stay sharp).
void drawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image, bool tiled) {
    auto& core = c->core();
    if (!image || CGRectIsEmpty(rect)) {
        return;
    }
    cairo_pattern_t* pattern = imagePattern(image->cairoSurface(), image->width(), image->height(), rect);
    cairo_pattern_set_extend(pattern, tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, cairoFilter(core.state.interpolation));
    // Replaces the current path, which is then empty after the drawing.
    cairo_new_path(core.cr);
    if (!tiled) {
        CGContextAddRect(c, rect);
    }
    core.draw([pattern, tiled](cairo_t* target, double alpha) {
        if (!tiled) {
            // Clips to the rectangle added above, which both routes of Core::draw provide as the
            // target's path. The clip ends with the cairo_restore there or with the layer.
            cairo_clip(target);
        }
        cairo_set_source(target, pattern);
        cairo_paint_with_alpha(target, alpha);
    });
    cairo_pattern_destroy(pattern);
}

}  // namespace

void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    drawImage(c, rect, image, false);
}

void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    drawImage(c, rect, image, true);
}

void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startPoint,
                                 CGPoint endPoint, CGGradientDrawingOptions options) {
    auto& core = c->core();
    if (!gradient) {
        return;
    }
    bool before = options & kCGGradientDrawsBeforeStartLocation;
    bool after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y);
    // Cairo has one extend setting for both ends. A gradient wanted on one side is therefore
    // padded on both and cut by a clip below; with neither option, nothing is painted beyond the
    // ends.
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    CGPoint direction{endPoint.x - startPoint.x, endPoint.y - startPoint.y};
    cairo_save(core.cr);
    // The caller's path is copied because cairo_save does not cover it and the half plane needs
    // the path for itself.
    cairo_path_t* path = cairo_copy_path(core.cr);
    if (before != after && (direction.x != 0 || direction.y != 0)) {
        // Padding on one side only: cut the other side away.
        cairo_new_path(core.cr);
        if (before) {
            // Keeps everything from the end point backwards, including the padding before the
            // start; the other branch mirrors this from the start point forwards.
            core.addHalfPlane(endPoint, {-direction.x, -direction.y});
        } else {
            core.addHalfPlane(startPoint, direction);
        }
        cairo_clip(core.cr);
    }
    cairo_new_path(core.cr);
    core.drawGradient(pattern, *gradient);
    // Removes the half-plane clip. The pattern needs no cleanup here, as drawGradient has
    // destroyed it.
    cairo_restore(core.cr);
    cairo_append_path(core.cr, path);
    cairo_path_destroy(path);
}

void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options) {
    auto& core = c->core();
    if (!gradient) {
        return;
    }
    bool before = options & kCGGradientDrawsBeforeStartLocation;
    bool after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_t* pattern =
        cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius);
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(core.cr);
    cairo_path_t* path = cairo_copy_path(core.cr);
    if (before != after) {
        // Padding on one side only: inside the end circle (no padding after
        // the end), or outside the start circle (none before the start).
        cairo_new_path(core.cr);
        if (before) {
            cairo_arc(core.cr, endCenter.x, endCenter.y, endRadius, 0, 2 * std::numbers::pi);
            cairo_clip(core.cr);
        } else if (startRadius > 0) {
            double x1, y1, x2, y2;
            cairo_clip_extents(core.cr, &x1, &y1, &x2, &y2);
            // The rectangle covers the present clip area, and the circle added to it becomes a
            // hole under the even-odd rule.
            cairo_rectangle(core.cr, x1, y1, x2 - x1, y2 - y1);
            // Without this, cairo_arc would join the rectangle's current point to the circle with
            // a line.
            cairo_new_sub_path(core.cr);
            cairo_arc(core.cr, startCenter.x, startCenter.y, startRadius, 0, 2 * std::numbers::pi);
            cairo_set_fill_rule(core.cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(core.cr);
        }
    }
    cairo_new_path(core.cr);
    core.drawGradient(pattern, *gradient);
    // Brings back the fill rule along with the clip.
    cairo_restore(core.cr);
    cairo_append_path(core.cr, path);
    cairo_path_destroy(path);
}

// --- Text state --------------------------------------------------------------------------------------

void CGContextSetTextMatrix(const CGContextRef& c, CGAffineTransform transform) {
    c->core().state.textMatrix = transform;
}
CGAffineTransform CGContextGetTextMatrix(const CGContextRef& c) { return c->core().state.textMatrix; }
void CGContextSetTextDrawingMode(const CGContextRef& c, CGTextDrawingMode mode) {
    c->core().state.textDrawingMode = mode;
}
CGTextDrawingMode CGContextGetTextDrawingMode(const CGContextRef& c) { return c->core().state.textDrawingMode; }
// Stored beside State rather than in it, so restoring a saved state brings back the text matrix
// and drawing mode but leaves the position where it is.
void CGContextSetTextPosition(const CGContextRef& c, CGFloat x, CGFloat y) { c->core().textPosition = {x, y}; }
CGPoint CGContextGetTextPosition(const CGContextRef& c) { return c->core().textPosition; }

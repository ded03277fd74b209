#include "CARenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "CAKeptShadows.h"
#include "CAPlane.h"
#include "CAWarp.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPattern.h"
#include "CoreGraphics/CGShadowBlur.h"
#include "QuartzCore/CAShapeLayer.h"

namespace {

// The largest side of an offscreen rendering, in pixels.
constexpr double kMaxOffscreenSide = 4096;
// Where a plane meets the eye's plane (w = 0) it is cut a little in front of it.
constexpr double kNearW = 1e-4;

CATransform3D toMatrix(CGAffineTransform a) { return CATransform3DMakeAffineTransform(a); }

cairo_matrix_t affineOf(const CAPlaneMap& map) {
    const auto& h = map.h;
    double w = h[8];
    cairo_matrix_t m;
    cairo_matrix_init(&m, h[0] / w, h[1] / w, h[3] / w, h[4] / w, h[6] / w, h[7] / w);
    return m;
}

void setSourceColor(cairo_t* cr, const CGColorRef& color, double alpha = 1) {
    CGFloat rgba[4];
    color->getRGBA(rgba);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
}

void roundedRect(cairo_t* cr, CGRect r, double radius) {
    r = CGRectStandardize(r);
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    double x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// What a picture shows of a layer tree: the model's values, at a frame's
// media time the presentation's (made once per layer and frame), or the
// values and sublayers a transition fades from.
class Shown {
public:
    explicit Shown(std::optional<CFTimeInterval> time) : time_(time) {}
    explicit Shown(const CALayerOldTree& old) : old_(&old) {}

    const std::optional<CFTimeInterval>& time() const { return time_; }
    bool isOld() const { return old_ != nullptr; }

    const CALayer& operator()(const CALayer& layer) {
        if (old_) {
            const auto found = old_->nodes.find(&layer);
            return found != old_->nodes.end() ? *found->second.values : layer;
        }
        if (!time_) return layer;
        auto [found, added] = presentations_.try_emplace(&layer);
        if (added) found->second = CARenderer::presentationForFrame(layer, *time_);
        return found->second ? *found->second : layer;
    }
    const std::vector<std::shared_ptr<CALayer>>& sublayers(const CALayer& layer) const {
        if (old_) {
            const auto found = old_->nodes.find(&layer);
            if (found != old_->nodes.end()) return found->second.sublayers;
        }
        return layer.sublayers();
    }
    const std::shared_ptr<CALayer>& mask(const CALayer& layer) { return (*this)(layer).mask(); }
    // The transform from a sublayer's space to its superlayer's.
    CATransform3D toSuperlayer(const CALayer& sublayer, const CALayer& superlayer) {
        return CARenderer::transformToSuperlayer((*this)(sublayer), &(*this)(superlayer));
    }
    CATransform3D placement(const CALayer& layer) { return CARenderer::placement((*this)(layer)); }

private:
    std::optional<CFTimeInterval> time_;
    const CALayerOldTree* old_ = nullptr;
    std::unordered_map<const CALayer*, std::shared_ptr<CALayer>> presentations_;
};

std::vector<const CALayer*> drawingOrder(const CALayer& layer, Shown& shown) {
    const auto& sublayers = shown.sublayers(layer);
    std::vector<std::pair<const CALayer*, CGFloat>> order;
    order.reserve(sublayers.size());
    for (const auto& sublayer : sublayers) order.emplace_back(sublayer.get(), shown(*sublayer).zPosition());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<const CALayer*> layers;
    layers.reserve(order.size());
    for (const auto& entry : order) layers.push_back(entry.first);
    return layers;
}

// The rectangle, in device pixels, of the context's clip.
void deviceClipExtents(cairo_t* cr, double& x0, double& y0, double& x1, double& y1) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
}

// The device box (x0, y0, x1, y1) of a rectangle of a layer's space that m maps onto the device.
struct DeviceBox {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
};
DeviceBox deviceBox(CGRect rect, const cairo_matrix_t& m) {
    DeviceBox box;
    for (CGPoint c :
         {CGPoint{CGRectGetMinX(rect), CGRectGetMinY(rect)}, CGPoint{CGRectGetMaxX(rect), CGRectGetMinY(rect)},
          CGPoint{CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, CGPoint{CGRectGetMinX(rect), CGRectGetMaxY(rect)}}) {
        cairo_matrix_transform_point(&m, &c.x, &c.y);
        box.x0 = std::min(box.x0, c.x);
        box.y0 = std::min(box.y0, c.y);
        box.x1 = std::max(box.x1, c.x);
        box.y1 = std::max(box.y1, c.y);
    }
    return box;
}

// Whether the picture (an ARGB32 image surface of at least 3 x 3 pixels) is opaque within its outermost ring.
bool isOpaqueInside(cairo_surface_t* picture) {
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    if (width < 3 || height < 3) return false;
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    for (int y = 1; y < height - 1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 1; x < width - 1; ++x) {
            if ((row[x] >> 24) != 0xFF) return false;
        }
    }
    return true;
}

// Whether the context's clip is a set of rectangles on whole device pixels (the context's matrix the identity).
bool clipIsWholePixelRectangles(cairo_t* cr) {
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    bool whole = list->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        for (double edge : {r.x, r.y, r.width, r.height}) whole = whole && edge == std::round(edge);
    }
    cairo_rectangle_list_destroy(list);
    return whole;
}

// Whether the box's edges fall on whole pixels.
bool isWholePixelBox(const DeviceBox& box) {
    constexpr double kEpsilon = 1e-9;
    for (double edge : {box.x0, box.y0, box.x1, box.y1}) {
        if (!std::isfinite(edge) || std::fabs(edge - std::round(edge)) > kEpsilon) return false;
    }
    return true;
}

// A background fill smaller than this many pixels is not worth looking for what covers it.
constexpr double kMinCoveredFill = 256 * 256;
// How many levels below a background its covering sublayers are looked for (its sublayers and theirs), and
// how many layers at most: the look costs less than what it saves only for a few large fills.
constexpr int kCoverSearchDepth = 1;
constexpr int kCoverSearchLayers = 32;

// An image surface covering whole device pixels [x, x + width) x [y, y + height),
// drawn into with the same device coordinates as the context it stands beside.
struct Canvas {
    int x = 0, y = 0, width = 0, height = 0;
    cairo_surface_t* surface = nullptr;
    Canvas(double x0, double y0, double x1, double y1, cairo_format_t format = CAIRO_FORMAT_ARGB32) {
        x = static_cast<int>(std::floor(x0));
        y = static_cast<int>(std::floor(y0));
        width = std::max(0, static_cast<int>(std::ceil(x1)) - x);
        height = std::max(0, static_cast<int>(std::ceil(y1)) - y);
        if (width > 0 && height > 0) {
            surface = cairo_image_surface_create(format, width, height);
            cairo_surface_set_device_offset(surface, -x, -y);
        }
    }
    ~Canvas() {
        if (surface) cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// The region of a layer's space its flat rendering covers.
CGRect flatExtent(const CALayer& layer, Shown& shown, int depth = 0);

// Where a layer's contents image goes in its space (its contents gravity may place it beyond the
// bounds), and the part of the image shown, in the image's pixels; none when nothing is shown.
struct ContentsPlacement {
    CGRect dest, source;
};
std::optional<ContentsPlacement> contentsPlacement(const CALayer& layer) {
    auto image = std::dynamic_pointer_cast<CGImage>(layer.contents());
    if (!image || image->width() == 0 || image->height() == 0) return std::nullopt;
    CGRect unit = CGRectIntersection(CGRectStandardize(layer.contentsRect()), CGRectMake(0, 0, 1, 1));
    if (CGRectIsEmpty(unit)) return std::nullopt;
    double iw = static_cast<double>(image->width()), ih = static_cast<double>(image->height());
    CGRect source = CGRectMake(unit.origin.x * iw, unit.origin.y * ih, unit.size.width * iw, unit.size.height * ih);
    double scale = layer.contentsScale();
    CGSize natural = {source.size.width / scale, source.size.height / scale};
    CGRect b = layer.bounds();
    const std::string& gravity = layer.contentsGravity();
    CGRect dest;
    if (gravity == kCAGravityResize) {
        dest = b;
    } else if (gravity == kCAGravityResizeAspect || gravity == kCAGravityResizeAspectFill) {
        double sx = b.size.width / natural.width, sy = b.size.height / natural.height;
        double s = gravity == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        CGSize size = {natural.width * s, natural.height * s};
        dest = {{CGRectGetMidX(b) - size.width / 2, CGRectGetMidY(b) - size.height / 2}, size};
    } else {
        // Natural size, placed by the gravity's edges (y down: top is the minimum y).
        double x = CGRectGetMidX(b) - natural.width / 2, y = CGRectGetMidY(b) - natural.height / 2;
        if (gravity.find("eft") != std::string::npos) x = CGRectGetMinX(b);
        if (gravity.find("ight") != std::string::npos) x = CGRectGetMaxX(b) - natural.width;
        if (gravity.rfind("top", 0) == 0) y = CGRectGetMinY(b);
        if (gravity.rfind("bottom", 0) == 0) y = CGRectGetMaxY(b) - natural.height;
        dest = {{x, y}, natural};
    }
    if (!(dest.size.width > 0) || !(dest.size.height > 0)) return std::nullopt;
    return ContentsPlacement{dest, source};
}

// The device rectangle outside which a mask placed by toTarget lets nothing
// through, when it is known for certain: a shape layer without sublayers,
// shadow or contents draws only its background and border (within its bounds)
// and its path (within the path's box and half its line's width). None for
// any other mask, or one placed where the plane folds.
std::optional<CGRect> maskDeviceExtent(const CALayer& mask, Shown& shown, const CATransform3D& toTarget) {
    const auto* shape = dynamic_cast<const CAShapeLayer*>(&shown(mask));
    if (!shape || !shown.sublayers(mask).empty() || shape->shadowOpacity() > 0 || shape->contents())
        return std::nullopt;
    CGRect extent = shape->bounds();
    if (shape->path() && !shape->path()->isEmpty()) {
        const CGFloat half = shape->strokeColor() ? shape->lineWidth() / 2 + 1 : 1;
        extent = CGRectUnion(extent, CGRectInset(CGPathGetBoundingBox(shape->path()), -half, -half));
    }
    CAPlaneMap map(toTarget);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (CGPoint c :
         {CGPoint{CGRectGetMinX(extent), CGRectGetMinY(extent)}, CGPoint{CGRectGetMaxX(extent), CGRectGetMinY(extent)},
          CGPoint{CGRectGetMaxX(extent), CGRectGetMaxY(extent)},
          CGPoint{CGRectGetMinX(extent), CGRectGetMaxY(extent)}}) {
        if (map.w(c) <= kNearW) return std::nullopt;
        const CGPoint p = map.apply(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0));
}

// Whether the mask lets through exactly what its path, filled opaque, covers: a shape layer that draws
// nothing else (no background, border, contents, stroke, shadow, sublayers or mask of its own), fully
// opaque, flat and facing the viewer, with no transition running. The layer it masks, drawn aside, is then
// filled through that path: the mask needs no canvas of its own.
bool isPathMask(const CALayer& mask, Shown& shown, const CATransform3D& toTarget, double orientation) {
    const auto* shape = dynamic_cast<const CAShapeLayer*>(&shown(mask));
    if (!shape || !shown.sublayers(mask).empty() || shown.mask(mask) || shape->contents() || shape->backgroundColor() ||
        (shape->borderWidth() > 0 && shape->borderColor()) || (shape->shadowOpacity() > 0 && shape->shadowColor()) ||
        shape->masksToBounds() || !(shape->opacity() >= 1))
        return false;
    if (!shape->path() || shape->path()->isEmpty() || !shape->fillColor() || CGColorGetPattern(shape->fillColor()) ||
        !(CGColorGetAlpha(shape->fillColor()) >= 1) || (shape->strokeColor() && shape->lineWidth() > 0))
        return false;
    if (const auto& time = shown.time(); time && CARenderer::transitionAt(mask, *time)) return false;
    CAPlaneMap map(toTarget);
    if (!map.isAffine() || map.determinant() == 0) return false;
    return shape->isDoubleSided() || map.determinant() * orientation >= 0;
}

class Renderer {
public:
    // orientation: the sign of the determinant of the root's map onto the
    // device (negative for a target whose y goes up), which a face seen from
    // the front keeps.
    // root: the layer a frame is rendered from, whose picture is never kept
    // (a frame is only composed when something in it changed); keeps: whether
    // pictures of subtrees are kept and laid in again (not within a picture
    // that is itself kept).
    Renderer(double orientation, Shown& shown, const CALayer* root = nullptr, bool keeps = false)
        : orientation_(orientation), shown_(shown), root_(root), keeps_(keeps) {}
    // Renders a layer placed by toTarget (its space onto the target's device
    // space); ppp is the resolution of the plane it is placed on.
    void renderLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);

private:
    void renderShownLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    void renderCrossfade(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp, double progress,
                         const CALayerOldTree& old);
    void renderTransformLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    // The layer with its shadow, mask and clip, at full opacity (flat: its
    // plane maps affinely).
    void renderFlat(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    void renderBody(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    void renderWarped(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    void drawShadow(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp);
    // The largest rectangle of whole device pixels, within `within`, that the sublayers of the layer placed by
    // toTarget (and theirs, a level down) are sure to cover with an opaque background of their own; looks at
    // no more than `budget` layers.
    void findOpaqueCover(const CALayer& layer, const CATransform3D& toTarget, const DeviceBox& within, int depth,
                         int& budget, DeviceBox& best);
    void drawContents(const CALayer& layer, cairo_t* cr);
    // A translucent layer that draws nothing but a plain square background on whole device pixels, filled
    // with the colour its picture drawn aside and painted with its opacity has (one solid blend, no
    // canvas); false for any other layer.
    bool fillFadedPlainLayer(const CALayer& layer, cairo_t* cr, const cairo_matrix_t& m);
    // Lays in the kept picture of the layer's subtree when it still holds, or
    // renders and keeps one; false when the layer is to be rendered as usual.
    bool drawKeptPicture(const CALayer& layer, const CALayer& shown, cairo_t* cr, const CATransform3D& toTarget,
                         const cairo_matrix_t& m, double ppp);

    double orientation_;
    Shown& shown_;
    const CALayer* root_;
    bool keeps_;
};

void Renderer::renderLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    if (const auto& time = shown_.time()) {
        if (const auto transition = CARenderer::transitionAt(layer, *time)) {
            renderCrossfade(layer, cr, toTarget, ppp, transition->first, *transition->second);
            return;
        }
    }
    renderShownLayer(layer, cr, toTarget, ppp);
}

void Renderer::renderCrossfade(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp,
                               double progress, const CALayerOldTree& old) {
    cairo_push_group(cr);
    renderShownLayer(layer, cr, toTarget, ppp);
    cairo_pattern_t* now = cairo_pop_group(cr);
    Shown before(old);
    cairo_push_group(cr);
    Renderer(orientation_, before).renderShownLayer(layer, cr, toTarget, ppp);
    cairo_pattern_t* then = cairo_pop_group(cr);
    // Each pixel the weighted sum of the two pictures: where one of them is
    // clear, the other fades in or out.
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_set_source(cr, then);
    cairo_paint_with_alpha(cr, 1 - progress);
    cairo_set_source(cr, now);
    cairo_paint_with_alpha(cr, progress);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_pattern_destroy(then);
    cairo_pattern_destroy(now);
}

void Renderer::renderShownLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    const CALayer& shown = shown_(layer);
    if (shown.isHidden() || !(shown.opacity() > 0)) return;
    CAPlaneMap map(toTarget);
    // Seen from the back: its plane's picture comes out mirrored.
    if (!shown.isDoubleSided() && map.determinant() * orientation_ < 0) return;
    if (layer.preservesDepth()) {
        renderTransformLayer(layer, cr, toTarget, ppp);
        return;
    }
    if (!map.isAffine()) {
        renderWarped(layer, cr, toTarget, ppp);
        return;
    }
    cairo_matrix_t m = affineOf(map);
    double determinant = std::fabs(m.xx * m.yy - m.xy * m.yx);
    double ownPpp = std::sqrt(determinant);
    if (determinant == 0) return;
    if (keeps_ && drawKeptPicture(layer, shown, cr, toTarget, m, ownPpp)) return;
    if (shown.opacity() >= 1) {
        renderFlat(layer, cr, toTarget, ownPpp);
        return;
    }
    if (fillFadedPlainLayer(layer, cr, m)) return;
    // Drawn aside, then painted with its opacity, on a canvas no larger than
    // what the layer covers: a fading row needs a row's canvas, not the
    // screen's (a canvas as large as the clip is cleared and composited whole).
    cairo_save(cr);
    const DeviceBox box = deviceBox(flatExtent(layer, shown_), m);
    if (std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)) {
        // Whole pixels and one more each way, for the smoothed edges.
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, std::floor(box.x0) - 1, std::floor(box.y0) - 1, std::ceil(box.x1) - std::floor(box.x0) + 2,
                        std::ceil(box.y1) - std::floor(box.y0) + 2);
        cairo_clip(cr);
    }
    cairo_push_group(cr);
    renderFlat(layer, cr, toTarget, ownPpp);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, shown.opacity());
    cairo_restore(cr);
}

void Renderer::renderTransformLayer(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    // Its sublayers share its 3-D space: each is placed and warped on its own.
    const float opacity = shown_(layer).opacity();
    bool group = opacity < 1;
    if (group) cairo_push_group(cr);
    for (const CALayer* sublayer : drawingOrder(layer, shown_)) {
        renderLayer(*sublayer, cr, CATransform3DConcat(shown_.toSuperlayer(*sublayer, layer), toTarget), ppp);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
}

void Renderer::renderFlat(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    const CALayer& shown = shown_(layer);
    cairo_matrix_t m = affineOf(CAPlaneMap(toTarget));
    cairo_save(cr);
    const std::shared_ptr<CALayer> maskLayer = shown_.mask(layer);
    bool masked = maskLayer && !shown_(*maskLayer).isHidden();
    // A mask that only fills its path is that path's coverage: the layer drawn aside is filled through the
    // path, with no second canvas for the mask.
    const bool pathMask =
        masked &&
        isPathMask(*maskLayer, shown_, CATransform3DConcat(shown_.placement(*maskLayer), toTarget), orientation_);
    if (masked) {
        // The layer and its mask are drawn aside, each on a canvas as large as
        // the clip; where the mask's extent is known the clip is narrowed to
        // it first (a rounded header's mask needs a header's canvas, not the
        // screen's).
        if (const auto box =
                maskDeviceExtent(*maskLayer, shown_, CATransform3DConcat(shown_.placement(*maskLayer), toTarget))) {
            cairo_matrix_t entry;
            cairo_get_matrix(cr, &entry);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, box->origin.x, box->origin.y, box->size.width, box->size.height);
            cairo_clip(cr);
            cairo_set_matrix(cr, &entry);
        }
        cairo_push_group(cr);
    }
    if (shown.masksToBounds()) {
        cairo_set_matrix(cr, &m);
        roundedRect(cr, shown.bounds(), shown.cornerRadius());
        cairo_clip(cr);
        // The clip is kept in device space; the sublayers start from the
        // identity, as without a clip: a masked sublayer's groups are popped
        // and painted at the identity.
        cairo_identity_matrix(cr);
    }
    if (shown.shadowOpacity() > 0 && shown.shadowColor() && shown.shadowPath()) {
        drawShadow(layer, cr, toTarget, ppp);
        renderBody(layer, cr, toTarget, ppp);
    } else if (shown.shadowOpacity() > 0 && shown.shadowColor()) {
        // The shadow of what the layer shows: its body drawn aside first, on a
        // canvas as large as the body with room for the blur, and no larger than
        // what can cast a shadow into the clip (a bar's shadow blurs the bar, not
        // the screen).
        double dx = shown.shadowOffset().width, dy = shown.shadowOffset().height;
        cairo_matrix_transform_distance(&m, &dx, &dy);
        double reach = shown.shadowRadius() * ppp * 1.5 + 1;
        double x0, y0, x1, y1;
        deviceClipExtents(cr, x0, y0, x1, y1);
        x0 -= std::abs(dx) + reach;
        y0 -= std::abs(dy) + reach;
        x1 += std::abs(dx) + reach;
        y1 += std::abs(dy) + reach;
        const DeviceBox extent = deviceBox(flatExtent(layer, shown_), m);
        Canvas body(std::max(x0, extent.x0 - reach), std::max(y0, extent.y0 - reach), std::min(x1, extent.x1 + reach),
                    std::min(y1, extent.y1 + reach));
        if (body.surface) {
            cairo_t* bodyCr = cairo_create(body.surface);
            renderBody(layer, bodyCr, toTarget, ppp);
            cairo_destroy(bodyCr);
            cairo_surface_flush(body.surface);
            // The blur keeps the surface's device offset: the results are placed by hand. The blurred
            // alpha is kept for the frames that draw the same outline (a bar with another title).
            cairo_surface_set_device_offset(body.surface, 0, 0);
            cairo_surface_t* blurred =
                CAKeptBodyShadows::ofThisThread().blurred(body.surface, shown.shadowRadius() * ppp);
            cairo_identity_matrix(cr);
            setSourceColor(cr, shown.shadowColor(), shown.shadowOpacity());
            cairo_mask_surface(cr, blurred, body.x + dx, body.y + dy);
            cairo_surface_destroy(blurred);
            cairo_set_source_surface(cr, body.surface, body.x, body.y);
            cairo_paint(cr);
        }
    } else {
        renderBody(layer, cr, toTarget, ppp);
    }
    if (masked && pathMask) {
        cairo_pop_group_to_source(cr);
        cairo_pattern_t* content = cairo_pattern_reference(cairo_get_source(cr));
        const auto& shape = static_cast<const CAShapeLayer&>(shown_(*maskLayer));
        const cairo_matrix_t path = affineOf(CAPlaneMap(CATransform3DConcat(shown_.placement(*maskLayer), toTarget)));
        cairo_identity_matrix(cr);
        cairo_set_source(cr, content);
        cairo_set_matrix(cr, &path);
        CARendererAppendPath(cr, *shape.path());
        cairo_set_fill_rule(
            cr, shape.fillRule() == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_pattern_destroy(content);
    } else if (masked) {
        cairo_pop_group_to_source(cr);
        cairo_pattern_t* content = cairo_pattern_reference(cairo_get_source(cr));
        const CALayer& mask = *maskLayer;
        cairo_push_group(cr);
        renderLayer(mask, cr, CATransform3DConcat(shown_.placement(mask), toTarget), ppp);
        cairo_pattern_t* alpha = cairo_pop_group(cr);
        cairo_identity_matrix(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, alpha);
        cairo_pattern_destroy(alpha);
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

// The blurred shapes of the last shadow paths drawn, for the frames that
// follow: a layer that moves by whole pixels (a container dragged, a panel
// sliding) keeps the same shape in its canvas, and blurring a screen-sized
// shape is most of such a frame. An entry is found by everything its pixels
// come from: the path's elements, the map onto the device without its
// whole-pixel part, the blur and the canvas's size; so it is right for any
// layer that draws the same. Each thread that renders keeps its own.
class ShadowShapes {
public:
    struct Key {
        std::vector<CGPath::Element> elements;
        double xx, yx, xy, yy, x0, y0;  // the map onto the canvas's pixels
        double blur;
        int width, height;
        bool operator==(const Key&) const = default;
    };
    ~ShadowShapes() { clear(); }
    // The blurred shape for the key, made by `make` when it is not kept; the
    // caller gets a reference of its own. Shapes of more than kMaxKeptPixels
    // are made every time rather than held.
    template <class Make>
    cairo_surface_t* find(Key key, Make make) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key != key) continue;
            // The most recently used first.
            std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                        entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return cairo_surface_reference(entries_.front().blurred);
        }
        if (static_cast<double>(key.width) * key.height > kMaxKeptPixels) return make();
        if (entries_.size() == kKept) {
            cairo_surface_destroy(entries_.back().blurred);
            entries_.pop_back();
        }
        entries_.insert(entries_.begin(), Entry{std::move(key), make()});
        return cairo_surface_reference(entries_.front().blurred);
    }
    void clear() {
        for (auto& entry : entries_) cairo_surface_destroy(entry.blurred);
        entries_.clear();
    }

private:
    static constexpr std::size_t kKept = 4;
    // About four screens' worth of an A8 shape.
    static constexpr double kMaxKeptPixels = 4 * 1024 * 1024;
    struct Entry {
        Key key;
        cairo_surface_t* blurred;
    };
    std::vector<Entry> entries_;
};

ShadowShapes& shadowShapes() {
    thread_local ShadowShapes shapes;
    return shapes;
}

}  // namespace

void CARendererForgetKeptShadows() {
    shadowShapes().clear();
    CAKeptBodyShadows::ofThisThread().clear();
}

namespace {

void Renderer::drawShadow(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    const CALayer& shown = shown_(layer);
    cairo_matrix_t m = affineOf(CAPlaneMap(toTarget));
    double blur = shown.shadowRadius() * ppp;
    double margin = std::ceil(blur * 1.5) + 2;
    // The path in device pixels, at the shadow's offset; its box widened by the blur.
    cairo_save(cr);
    cairo_set_matrix(cr, &m);
    cairo_translate(cr, shown.shadowOffset().width, shown.shadowOffset().height);
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);
    cairo_new_path(cr);
    CARendererAppendPath(cr, *shown.shadowPath());
    cairo_identity_matrix(cr);
    double cx0, cy0, cx1, cy1;
    cairo_path_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_new_path(cr);
    cairo_restore(cr);
    // The canvas: whole device pixels around the widened box.
    const int x = static_cast<int>(std::floor(cx0 - margin)), y = static_cast<int>(std::floor(cy0 - margin));
    const int width = static_cast<int>(std::ceil(cx1 + margin)) - x;
    const int height = static_cast<int>(std::ceil(cy1 + margin)) - y;
    if (!(width > 0 && height > 0)) return;
    // The canvas's pixels from the path's own space.
    cairo_matrix_t toCanvas = toDevice;
    toCanvas.x0 -= x;
    toCanvas.y0 -= y;
    ShadowShapes::Key key{.elements = shown.shadowPath()->elements(),
                          .xx = toCanvas.xx,
                          .yx = toCanvas.yx,
                          .xy = toCanvas.xy,
                          .yy = toCanvas.yy,
                          .x0 = toCanvas.x0,
                          .y0 = toCanvas.y0,
                          .blur = blur,
                          .width = width,
                          .height = height};
    cairo_surface_t* blurred = shadowShapes().find(std::move(key), [&] {
        cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* shapeCr = cairo_create(canvas);
        cairo_set_matrix(shapeCr, &toCanvas);
        CARendererAppendPath(shapeCr, *shown.shadowPath());
        cairo_identity_matrix(shapeCr);
        cairo_set_source_rgba(shapeCr, 0, 0, 0, 1);
        cairo_fill(shapeCr);
        cairo_destroy(shapeCr);
        cairo_surface_flush(canvas);
        cairo_surface_t* result = CGShadowBlurAlpha(canvas, blur);
        cairo_surface_destroy(canvas);
        return result;
    });
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setSourceColor(cr, shown.shadowColor(), shown.shadowOpacity());
    cairo_mask_surface(cr, blurred, x, y);
    cairo_restore(cr);
    cairo_surface_destroy(blurred);
}

bool Renderer::fillFadedPlainLayer(const CALayer& layer, cairo_t* cr, const cairo_matrix_t& m) {
    const CALayer& values = shown_(layer);
    const auto& background = values.backgroundColor();
    if (typeid(values) != typeid(CALayer) || !background || CGColorGetPattern(background) ||
        !shown_.sublayers(layer).empty() || values.contents() || shown_.mask(layer) || values.cornerRadius() > 0 ||
        (values.borderWidth() > 0 && values.borderColor()) || (values.shadowOpacity() > 0 && values.shadowColor()))
        return false;
    if (const auto& time = shown_.time(); time && CARenderer::transitionAt(layer, *time)) return false;
    if (m.xy != 0 || m.yx != 0) return false;
    const DeviceBox box = deviceBox(values.bounds(), m);
    if (!isWholePixelBox(box) || !(box.x1 > box.x0) || !(box.y1 > box.y0)) return false;
    // The picture drawn aside holds the background as Cairo stores a colour (16 bits a component,
    // premultiplied, whose upper byte the pixels get); painted with the opacity, each component is
    // multiplied by the opacity's byte, rounded as the blend rounds.
    auto toShort = [](double value) { return static_cast<unsigned>(value * 65535.0 + 0.5); };
    auto multiply = [](unsigned a, unsigned b) {
        const unsigned t = a * b + 0x80;
        return ((t >> 8) + t) >> 8;
    };
    CGFloat rgba[4];
    background->getRGBA(rgba);
    const double colorAlpha = std::clamp(static_cast<double>(rgba[3]), 0.0, 1.0);
    const unsigned opacity = toShort(std::clamp(static_cast<double>(values.opacity()), 0.0, 1.0)) >> 8;
    const unsigned blendedAlpha = multiply(toShort(colorAlpha) >> 8, opacity);
    unsigned blended[3];
    for (int i = 0; i < 3; ++i)
        blended[i] = multiply(toShort(std::clamp(static_cast<double>(rgba[i]), 0.0, 1.0) * colorAlpha) >> 8, opacity);
    if (blendedAlpha == 0) return true;  // nothing shows
    // The same colour given to Cairo: each premultiplied component in the middle of the 16-bit values
    // whose upper byte it is.
    const double a16 = blendedAlpha * 256.0 + 128;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, (blended[0] * 256.0 + 128) / a16, (blended[1] * 256.0 + 128) / a16,
                          (blended[2] * 256.0 + 128) / a16, a16 / 65535.0);
    cairo_rectangle(cr, std::round(box.x0), std::round(box.y0), std::round(box.x1 - box.x0),
                    std::round(box.y1 - box.y0));
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void Renderer::findOpaqueCover(const CALayer& layer, const CATransform3D& toTarget, const DeviceBox& within, int depth,
                               int& budget, DeviceBox& best) {
    for (const auto& sublayer : shown_.sublayers(layer)) {
        if (--budget < 0) return;
        const CALayer& values = shown_(*sublayer);
        // Drawn aside (a group for its opacity or mask, a crossfade), in depth or not at all: not sure to cover.
        if (values.isHidden() || !(values.opacity() >= 1) || sublayer->preservesDepth() || shown_.mask(*sublayer))
            continue;
        if (const auto& time = shown_.time(); time && CARenderer::transitionAt(*sublayer, *time)) continue;
        const CATransform3D toSublayer =
            CATransform3DConcat(CAFlatten(shown_.toSuperlayer(*sublayer, layer)), toTarget);
        const CAPlaneMap map(toSublayer);
        if (!map.isAffine()) continue;
        const cairo_matrix_t m = affineOf(map);
        if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || (!values.isDoubleSided() && orientation_ < 0))
            continue;
        const DeviceBox box = deviceBox(values.bounds(), m);
        const auto& background = values.backgroundColor();
        if (background && !CGColorGetPattern(background) && CGColorGetAlpha(background) >= 1 &&
            values.cornerRadius() <= 0 && isWholePixelBox(box)) {
            const DeviceBox cover{std::max(box.x0, within.x0), std::max(box.y0, within.y0), std::min(box.x1, within.x1),
                                  std::min(box.y1, within.y1)};
            if (cover.x1 > cover.x0 && cover.y1 > cover.y0 &&
                (cover.x1 - cover.x0) * (cover.y1 - cover.y0) > (best.x1 - best.x0) * (best.y1 - best.y0))
                best = cover;
        }
        if (depth >= kCoverSearchDepth) continue;
        if (!values.masksToBounds()) {
            findOpaqueCover(*sublayer, toSublayer, within, depth + 1, budget, best);
        } else if (values.cornerRadius() <= 0 && isWholePixelBox(box)) {
            findOpaqueCover(*sublayer, toSublayer,
                            {std::max(box.x0, within.x0), std::max(box.y0, within.y0), std::min(box.x1, within.x1),
                             std::min(box.y1, within.y1)},
                            depth + 1, budget, best);
        }
    }
}

void Renderer::renderBody(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    const CALayer& shown = shown_(layer);
    cairo_matrix_t m = affineOf(CAPlaneMap(toTarget));
    cairo_save(cr);
    cairo_set_matrix(cr, &m);
    CGRect bounds = shown.bounds();
    if (const auto& background = shown.backgroundColor()) {
        cairo_save(cr);
        roundedRect(cr, bounds, shown.cornerRadius());
        if (auto pattern = CGColorGetPattern(background)) {
            // Cells of the pattern's size in points from the bounds' origin.
            cairo_pattern_t* paint = cairo_pattern_create_for_surface(pattern->image()->cairoSurface());
            cairo_pattern_set_extend(paint, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t cell;
            cairo_matrix_init_scale(&cell, static_cast<double>(pattern->image()->width()) / pattern->cellSize().width,
                                    static_cast<double>(pattern->image()->height()) / pattern->cellSize().height);
            cairo_matrix_translate(&cell, -bounds.origin.x, -bounds.origin.y);
            cairo_pattern_set_matrix(paint, &cell);
            cairo_set_source(cr, paint);
            cairo_pattern_destroy(paint);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, CGColorGetAlpha(background));
        } else {
            setSourceColor(cr, background);
            // What opaque sublayers cover is not filled: they lay their own pixels over all of it (a veil
            // under a dialog's panel, a window's background under its page). Only where the edges fall on
            // whole pixels, so that every pixel left is filled as it was.
            const DeviceBox box = deviceBox(bounds, m);
            if (shown.cornerRadius() <= 0 && m.xy == 0 && m.yx == 0 && isWholePixelBox(box) &&
                (box.x1 - box.x0) * (box.y1 - box.y0) >= kMinCoveredFill) {
                DeviceBox hole{0, 0, 0, 0};
                int budget = kCoverSearchLayers;
                findOpaqueCover(layer, toTarget, box, 0, budget, hole);
                if (hole.x1 > hole.x0 && hole.y1 > hole.y0) {
                    cairo_identity_matrix(cr);
                    cairo_rectangle(cr, hole.x0, hole.y0, hole.x1 - hole.x0, hole.y1 - hole.y0);
                    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                }
            }
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    drawContents(shown, cr);
    cairo_save(cr);
    CARenderer::renderOwnContent(shown, cr);
    cairo_restore(cr);
    cairo_restore(cr);

    for (const CALayer* sublayer : drawingOrder(layer, shown_)) {
        renderLayer(*sublayer, cr, CATransform3DConcat(CAFlatten(shown_.toSuperlayer(*sublayer, layer)), toTarget),
                    ppp);
    }

    if (shown.borderWidth() > 0 && shown.borderColor()) {
        cairo_save(cr);
        cairo_set_matrix(cr, &m);
        double w = shown.borderWidth();
        CGRect inner = CGRectInset(bounds, w / 2, w / 2);
        roundedRect(cr, inner, shown.cornerRadius() - w / 2);
        cairo_set_line_width(cr, w);
        setSourceColor(cr, shown.borderColor());
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Contents images drawn resampled (scaled, turned or at a fraction of a pixel), as drawn onto whole device
// pixels, for the frames that follow: filtering a large image down with the good filter is most of a frame
// that shows it zoomed out, and the same image at the same scale and sub-pixel offset comes out the same
// wherever it lands. An entry is found by everything its pixels come from: the image's surface (held, so
// neither it nor its memory goes while kept; images do not change once made), the part shown, the map from
// the part's pixels onto the picture's pixels and the picture's size. Each thread that renders keeps its
// own, the most recently used first, up to kMaxPixels in all.
class ScaledContents {
public:
    struct Key {
        cairo_surface_t* image;
        double sx, sy, sw, sh;          // the part shown, in the image's pixels
        double xx, yx, xy, yy, x0, y0;  // the map from the part's pixels onto the picture's
        int width, height;
        bool operator==(const Key&) const = default;
    };
    ~ScaledContents() { clear(); }
    // The picture for the key, made by `make` (a new surface) when it is not kept; the caller gets a reference
    // of its own. A picture larger than a quarter of what is kept is made every time.
    template <class Make>
    cairo_surface_t* find(const Key& key, Make make) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key != key) continue;
            std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                        entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return cairo_surface_reference(entries_.front().picture);
        }
        const double pixels = static_cast<double>(key.width) * key.height;
        if (pixels > kMaxPixels / 4) return make();
        while (!entries_.empty() && pixels_ + pixels > kMaxPixels) {
            drop(entries_.back());
            entries_.pop_back();
        }
        cairo_surface_reference(key.image);
        entries_.insert(entries_.begin(), Entry{key, make()});
        pixels_ += pixels;
        return cairo_surface_reference(entries_.front().picture);
    }
    void clear() {
        for (auto& entry : entries_) drop(entry);
        entries_.clear();
    }

private:
    // 32 MiB of pictures.
    static constexpr double kMaxPixels = 8 * 1024 * 1024;
    struct Entry {
        Key key;
        cairo_surface_t* picture;
    };
    void drop(Entry& entry) {
        pixels_ -= static_cast<double>(entry.key.width) * entry.key.height;
        cairo_surface_destroy(entry.picture);
        cairo_surface_destroy(entry.key.image);
    }
    std::vector<Entry> entries_;
    double pixels_ = 0;
};

ScaledContents& scaledContents() {
    thread_local ScaledContents kept;
    return kept;
}

// Whether the map moves pixels onto pixels: no scale, no turn, a whole-pixel offset.
bool isPixelExact(const cairo_matrix_t& m) {
    constexpr double kEpsilon = 1e-9;
    return std::fabs(m.xx - 1) < kEpsilon && std::fabs(m.yy - 1) < kEpsilon && std::fabs(m.xy) < kEpsilon &&
           std::fabs(m.yx) < kEpsilon && std::fabs(m.x0 - std::round(m.x0)) < kEpsilon &&
           std::fabs(m.y0 - std::round(m.y0)) < kEpsilon;
}

void Renderer::drawContents(const CALayer& layer, cairo_t* cr) {
    const auto placement = contentsPlacement(layer);
    if (!placement) return;
    auto image = std::dynamic_pointer_cast<CGImage>(layer.contents());
    const CGRect dest = placement->dest, source = placement->source;
    // The part shown as an image of its own, its edges extended: filtering
    // neither fades them nor pulls in pixels from beyond the part. Drawn
    // within dest, from the part's pixels by partToUser.
    cairo_matrix_t partToUser;
    cairo_matrix_init_translate(&partToUser, dest.origin.x, dest.origin.y);
    cairo_matrix_scale(&partToUser, dest.size.width / source.size.width, dest.size.height / source.size.height);
    // The part's pixels, unclipped (its edges extended); clipped to dest by the caller.
    auto drawPart = [&](cairo_t* target) {
        cairo_surface_t* part = cairo_surface_create_for_rectangle(
            image->cairoSurface(), source.origin.x, source.origin.y, source.size.width, source.size.height);
        cairo_set_source_surface(target, part, 0, 0);
        cairo_surface_destroy(part);
        cairo_pattern_set_extend(cairo_get_source(target), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(target), CAIRO_FILTER_GOOD);
        cairo_paint(target);
    };
    cairo_save(cr);
    cairo_transform(cr, &partToUser);
    cairo_matrix_t partToDevice;
    cairo_get_matrix(cr, &partToDevice);
    const bool scaled = std::fabs(partToDevice.xx - 1) > 1e-9 || std::fabs(partToDevice.yy - 1) > 1e-9 ||
                        std::fabs(partToDevice.xy) > 1e-9 || std::fabs(partToDevice.yx) > 1e-9;
    const DeviceBox box = deviceBox(CGRectMake(0, 0, source.size.width, source.size.height), partToDevice);
    if (!scaled || isPixelExact(partToDevice) || !std::isfinite(box.x0) || !std::isfinite(box.y0) ||
        !std::isfinite(box.x1) || !std::isfinite(box.y1) || box.x1 - box.x0 > kMaxOffscreenSide ||
        box.y1 - box.y0 > kMaxOffscreenSide) {
        // Unscaled, the image is copied or shifted by a fraction of a pixel: cheap enough to draw each time.
        cairo_rectangle(cr, 0, 0, source.size.width, source.size.height);
        cairo_clip(cr);
        drawPart(cr);
        cairo_restore(cr);
        return;
    }
    // Scaled: drawn once onto whole device pixels around where it lands, then laid in; nothing when it lands
    // outside the clip (a card of a strip beyond the screen's edge).
    double cx0, cy0, cx1, cy1;
    deviceClipExtents(cr, cx0, cy0, cx1, cy1);
    if (box.x1 <= cx0 || box.y1 <= cy0 || box.x0 >= cx1 || box.y0 >= cy1) {
        cairo_restore(cr);
        return;
    }
    const int x = static_cast<int>(std::floor(box.x0)), y = static_cast<int>(std::floor(box.y0));
    const int width = static_cast<int>(std::ceil(box.x1)) - x, height = static_cast<int>(std::ceil(box.y1)) - y;
    if (width > 0 && height > 0) {
        cairo_matrix_t partToPicture = partToDevice;
        partToPicture.x0 -= x;
        partToPicture.y0 -= y;
        const ScaledContents::Key key{image->cairoSurface(),
                                      source.origin.x,
                                      source.origin.y,
                                      source.size.width,
                                      source.size.height,
                                      partToPicture.xx,
                                      partToPicture.yx,
                                      partToPicture.xy,
                                      partToPicture.yy,
                                      partToPicture.x0,
                                      partToPicture.y0,
                                      width,
                                      height};
        cairo_surface_t* picture = scaledContents().find(key, [&] {
            cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* pictureCr = cairo_create(canvas);
            cairo_set_matrix(pictureCr, &partToPicture);
            drawPart(pictureCr);
            cairo_destroy(pictureCr);
            cairo_surface_flush(canvas);
            return canvas;
        });
        // Clipped to dest where it is laid in, as the image drawn directly is: the picture holds the filtered
        // pixels up to and beyond its edges.
        cairo_rectangle(cr, 0, 0, source.size.width, source.size.height);
        cairo_clip(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, picture, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(picture);
    }
    cairo_restore(cr);
}

// Pictures of subtrees as last rendered, for the frames that follow: a row
// scrolled by whole pixels or fading in draws the same pixels at another
// place or opacity, and laying them in again is far cheaper than drawing its
// backgrounds, images and texts anew. An entry is found by its layer and holds
// while everything its pixels come from is the same: the subtree's version
// (bumped by every change below the layer but not by its own placement and
// opacity), what animations change in the subtree then (its own placement and
// opacity left out), whether the frame shows presentation values, and the map
// onto the device up to a whole-pixel offset (its linear part and the offset's
// fractions of a pixel). The layer's own opacity is applied as the picture is
// laid in. A picture is made the second time a subtree is seen unchanged,
// so that what changes every frame costs no second canvas; only for subtrees
// that draw more than solid fills (contents, text, shapes, gradients,
// shadows), of at least kMinPixels, with no 3-D inside. Each thread that
// renders keeps its own, the least recently used given up first beyond
// kMaxPixels in all. Entries belong to layers that may be gone: a layer's
// version is a value no other layer had before (versions only grow), so a
// new layer at a gone one's address never finds its entry valid.
class KeptPictures {
public:
    struct State {
        uint64_t treeVersion = 0;
        std::vector<std::pair<uint64_t, double>> animationState;
        bool timed = false;
        double orientation = 0;
        double xx = 0, yx = 0, xy = 0, yy = 0, fx = 0, fy = 0;
        bool operator==(const State& other) const {
            constexpr double kEpsilon = 1e-7;
            auto same = [](double a, double b) { return std::fabs(a - b) <= kEpsilon; };
            return treeVersion == other.treeVersion && timed == other.timed && orientation == other.orientation &&
                   animationState == other.animationState && same(xx, other.xx) && same(yx, other.yx) &&
                   same(xy, other.xy) && same(yy, other.yy) && same(fx, other.fx) && same(fy, other.fy);
        }
    };
    struct Entry {
        State state;
        // The picture (none while the subtree was only seen), whose top left
        // is (dx, dy) pixels from the whole-pixel part of the map's offset.
        cairo_surface_t* picture = nullptr;
        int dx = 0, dy = 0, width = 0, height = 0;
        // Whether the picture is opaque within its outermost ring of pixels: laid in at full opacity, that
        // part is copied (what blending an opaque pixel gives).
        bool opaqueInside = false;
        // Its places in the recency orders (inPictured only while it holds a picture).
        std::list<const CALayer*>::iterator inOrder, inPictured;
    };
    static constexpr double kMinPixels = 48 * 48;
    // 48 MiB of pictures.
    static constexpr double kMaxPixels = 12 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 4096;

    ~KeptPictures() { clear(); }
    // The layer's entry (a new one if it had none), now the most recently used. A screen made anew
    // brings hundreds of layers a frame, so giving up the least recently used must not walk the table:
    // two recency orders, most recent first, find it at their ends.
    Entry& entryOf(const CALayer* layer) {
        auto [found, added] = entries_.try_emplace(layer);
        Entry& entry = found->second;
        if (added) {
            order_.push_front(layer);
            entry.inOrder = order_.begin();
            if (entries_.size() > kMaxEntries) evictOldest(order_, layer);
        } else {
            order_.splice(order_.begin(), order_, entry.inOrder);
            if (entry.picture) pictured_.splice(pictured_.begin(), pictured_, entry.inPictured);
        }
        return entry;
    }
    // Gives up an entry's picture (keeping the entry).
    void dropPicture(Entry& entry) {
        if (!entry.picture) return;
        pixels_ -= static_cast<double>(entry.width) * entry.height;
        cairo_surface_destroy(entry.picture);
        entry.picture = nullptr;
        pictured_.erase(entry.inPictured);
    }
    // Keeps the picture in the entry, giving up the least recently used
    // pictures beyond the cap (takes the caller's reference).
    void keep(const CALayer* layer, Entry& entry, cairo_surface_t* picture, int width, int height) {
        dropPicture(entry);
        const double pixels = static_cast<double>(width) * height;
        while (pixels_ + pixels > kMaxPixels && evictOldest(pictured_, layer)) {}
        entry.picture = picture;
        entry.width = width;
        entry.height = height;
        pixels_ += pixels;
        pictured_.push_front(layer);
        entry.inPictured = pictured_.begin();
    }
    void clear() {
        for (auto& [layer, entry] : entries_) dropPicture(entry);
        entries_.clear();
        order_.clear();
    }
    std::size_t pictureCount() const { return pictured_.size(); }
    bool keepsPictureOf(const CALayer* layer) const {
        auto found = entries_.find(layer);
        return found != entries_.end() && found->second.picture;
    }

private:
    // Removes the least recently used entry of the order (all entries, or those holding a picture),
    // other than keep's; false when there is none.
    bool evictOldest(const std::list<const CALayer*>& order, const CALayer* keep) {
        auto oldest = order.rbegin();
        if (oldest != order.rend() && *oldest == keep) ++oldest;
        if (oldest == order.rend()) return false;
        auto found = entries_.find(*oldest);
        dropPicture(found->second);
        order_.erase(found->second.inOrder);
        entries_.erase(found);
        return true;
    }
    std::unordered_map<const CALayer*, Entry> entries_;
    // Most recently used first: every entry, and the entries holding a picture.
    std::list<const CALayer*> order_, pictured_;
    double pixels_ = 0;
};

KeptPictures& keptPictures() {
    thread_local KeptPictures kept;
    return kept;
}

// What a kept picture of a layer's subtree depends on beyond its version:
// appends what animations change in it (the layer's own placement left out),
// and tells whether it draws more than solid fills and whether it is flat all
// through (no 3-D transforms, no transform layers), masks included. A subtree
// found not flat is not kept whatever the rest holds: the look stops there (a
// turning card's superlayers would each walk the card's layers again).
struct SubtreeSurvey {
    std::vector<std::pair<uint64_t, double>> animationState;
    bool draws = false;
    bool flat = true;
};
bool isAffineTransform(const CATransform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}
void surveySubtree(const CALayer& layer, const std::optional<CFTimeInterval>& time, bool placementToo,
                   SubtreeSurvey& survey, int depth = 0) {
    if (time) CARenderer::appendAnimationState(layer, *time, placementToo, survey.animationState);
    if (layer.contents() || layer.shadowOpacity() > 0 || typeid(layer) != typeid(CALayer)) survey.draws = true;
    if (layer.preservesDepth() || !isAffineTransform(layer.sublayerTransform()) ||
        (placementToo && !isAffineTransform(layer.transform())) || depth > 64)
        survey.flat = false;
    if (!survey.flat) return;
    if (const auto& mask = layer.mask()) surveySubtree(*mask, time, true, survey, depth + 1);
    for (const auto& sublayer : layer.sublayers()) {
        if (!survey.flat) return;
        surveySubtree(*sublayer, time, true, survey, depth + 1);
    }
}

bool Renderer::drawKeptPicture(const CALayer& layer, const CALayer& shown, cairo_t* cr, const CATransform3D& toTarget,
                               const cairo_matrix_t& m, double ppp) {
    if (&layer == root_ || shown_.isOld() || layer.treeVersion() == 0) return false;
    SubtreeSurvey survey;
    // Under a sublayer transform, which turns about the anchor point, the layer's own placement moves its
    // sublayers within its picture: all its animations count then.
    surveySubtree(layer, shown_.time(), !CATransform3DIsIdentity(shown.sublayerTransform()), survey);
    // Animated values of a 3-D subtree or of another kind of layer may show through
    // their presentations in ways the survey does not see: those are drawn as usual.
    if (!survey.flat || !survey.draws) return false;
    const double wholeX = std::floor(m.x0), wholeY = std::floor(m.y0);
    KeptPictures::State state{.treeVersion = layer.treeVersion(),
                              .animationState = std::move(survey.animationState),
                              .timed = shown_.time().has_value(),
                              .orientation = orientation_,
                              .xx = m.xx,
                              .yx = m.yx,
                              .xy = m.xy,
                              .yy = m.yy,
                              .fx = m.x0 - wholeX,
                              .fy = m.y0 - wholeY};
    auto& kept = keptPictures();
    auto& entry = kept.entryOf(&layer);
    const float opacity = shown.opacity();
    auto layIn = [&] {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        const double x = wholeX + entry.dx, y = wholeY + entry.dy;
        cairo_set_source_surface(cr, entry.picture, x, y);
        if (opacity >= 1 && entry.opaqueInside && clipIsWholePixelRectangles(cr)) {
            // The ring blended, the inside copied: both on whole pixels, so that no pixel is blended by a
            // fraction of its clip.
            cairo_save(cr);
            cairo_rectangle(cr, x, y, entry.width, entry.height);
            cairo_rectangle(cr, x + 1, y + 1, entry.width - 2, entry.height - 2);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_rectangle(cr, x + 1, y + 1, entry.width - 2, entry.height - 2);
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        } else if (opacity >= 1) {
            cairo_paint(cr);
        } else {
            cairo_paint_with_alpha(cr, opacity);
        }
        cairo_restore(cr);
    };
    if (entry.state == state) {
        if (entry.picture) {
            layIn();
            return true;
        }
    } else {
        // Changed since it was last seen: seen once more before a picture is made.
        kept.dropPicture(entry);
        entry.state = std::move(state);
        return false;
    }
    // Seen unchanged: its picture, on whole device pixels around what it covers (one more each way, for the
    // smoothed edges); none while it lies outside the clip, where drawing it costs next to nothing.
    const DeviceBox box = deviceBox(flatExtent(layer, shown_), m);
    double cx0, cy0, cx1, cy1;
    deviceClipExtents(cr, cx0, cy0, cx1, cy1);
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1) ||
        box.x1 - box.x0 > kMaxOffscreenSide || box.y1 - box.y0 > kMaxOffscreenSide || box.x1 <= cx0 || box.y1 <= cy0 ||
        box.x0 >= cx1 || box.y0 >= cy1)
        return false;
    Canvas canvas(std::floor(box.x0) - 1, std::floor(box.y0) - 1, std::ceil(box.x1) + 1, std::ceil(box.y1) + 1);
    const double pixels = static_cast<double>(canvas.width) * canvas.height;
    if (!canvas.surface || pixels < KeptPictures::kMinPixels || pixels > KeptPictures::kMaxPixels / 8) return false;
    cairo_t* pictureCr = cairo_create(canvas.surface);
    Renderer(orientation_, shown_).renderFlat(layer, pictureCr, toTarget, ppp);
    cairo_destroy(pictureCr);
    cairo_surface_flush(canvas.surface);
    cairo_surface_set_device_offset(canvas.surface, 0, 0);
    entry.dx = canvas.x - static_cast<int>(wholeX);
    entry.dy = canvas.y - static_cast<int>(wholeY);
    kept.keep(&layer, entry, cairo_surface_reference(canvas.surface), canvas.width, canvas.height);
    entry.opaqueInside = isOpaqueInside(canvas.surface);
    layIn();
    return true;
}

// The region of a layer's space its flat rendering covers: its bounds and,
// unless it clips to them, its sublayers' (shadows widen it).
CGRect flatExtent(const CALayer& layer, Shown& shown, int depth) {
    const CALayer& values = shown(layer);
    CGRect extent = values.bounds();
    if (const auto placement = contentsPlacement(values)) extent = CGRectUnion(extent, placement->dest);
    if (values.shadowOpacity() > 0) {
        CGRect shadow = values.shadowPath() ? CGPathGetBoundingBox(values.shadowPath()) : values.bounds();
        shadow = CGRectOffset(shadow, values.shadowOffset().width, values.shadowOffset().height);
        double margin = values.shadowRadius() * 1.5 + 1;
        extent = CGRectUnion(extent, CGRectInset(shadow, -margin, -margin));
    }
    if (values.masksToBounds() || depth > 32) return extent;
    for (const auto& sublayer : shown.sublayers(layer)) {
        if (shown(*sublayer).isHidden()) continue;
        CGRect inner = flatExtent(*sublayer, shown, depth + 1);
        CAPlaneMap map(shown.toSuperlayer(*sublayer, layer));
        CGPoint corners[] = {{CGRectGetMinX(inner), CGRectGetMinY(inner)},
                             {CGRectGetMaxX(inner), CGRectGetMinY(inner)},
                             {CGRectGetMaxX(inner), CGRectGetMaxY(inner)},
                             {CGRectGetMinX(inner), CGRectGetMaxY(inner)}};
        for (CGPoint c : corners) {
            if (map.w(c) <= kNearW) continue;
            CGPoint p = map.apply(c);
            extent = CGRectUnion(extent, CGRectMake(p.x, p.y, 0, 0));
        }
    }
    return extent;
}

// What animations change in a layer's subtree (masks included) at a media
// time: what a flat rendering of it was made with, the layer's own placement
// left out unless placementToo.
void appendSubtreeAnimationState(const CALayer& layer, CFTimeInterval time, bool placementToo,
                                 std::vector<std::pair<uint64_t, double>>& state) {
    CARenderer::appendAnimationState(layer, time, placementToo, state);
    if (const auto& mask = layer.mask()) appendSubtreeAnimationState(*mask, time, true, state);
    for (const auto& sublayer : layer.sublayers()) appendSubtreeAnimationState(*sublayer, time, true, state);
}

// The polygon of the rectangle where w > kNearW (Sutherland-Hodgman against one plane).
std::vector<CGPoint> clipInFront(CGRect r, const CAPlaneMap& map) {
    std::vector<CGPoint> in = {{CGRectGetMinX(r), CGRectGetMinY(r)},
                               {CGRectGetMaxX(r), CGRectGetMinY(r)},
                               {CGRectGetMaxX(r), CGRectGetMaxY(r)},
                               {CGRectGetMinX(r), CGRectGetMaxY(r)}};
    std::vector<CGPoint> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        CGPoint a = in[i], b = in[(i + 1) % in.size()];
        double wa = map.w(a) - kNearW, wb = map.w(b) - kNearW;
        if (wa > 0) out.push_back(a);
        if ((wa > 0) != (wb > 0)) {
            double t = wa / (wa - wb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

// The canvas the warps draw into, kept between frames (each thread its own) and wholly clear between warps: a
// fresh canvas for each warped plane at each frame, its pages zeroed as they were first touched, cost about
// as much as the warp itself. Its storage grows to the largest warp seen; after a warp only the runs it wrote
// are cleared.
class WarpCanvas {
public:
    WarpCanvas() = default;
    WarpCanvas(const WarpCanvas&) = delete;
    WarpCanvas& operator=(const WarpCanvas&) = delete;
    ~WarpCanvas() { release(); }

    // A clear canvas of [x, x + width) x [y, y + height) in device pixels (its device offset places it there),
    // to be given back before the next is lent; null when none can be had.
    cairo_surface_t* lend(int x, int y, int width, int height) {
        if (!storage_ || width > cairo_image_surface_get_width(storage_) ||
            height > cairo_image_surface_get_height(storage_)) {
            const int keptWidth = storage_ ? std::max(width, cairo_image_surface_get_width(storage_)) : width;
            const int keptHeight = storage_ ? std::max(height, cairo_image_surface_get_height(storage_)) : height;
            release();
            storage_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, keptWidth, keptHeight);
            if (cairo_surface_status(storage_) != CAIRO_STATUS_SUCCESS) {
                release();
                return nullptr;
            }
        }
        cairo_surface_t* canvas =
            cairo_image_surface_create_for_data(cairo_image_surface_get_data(storage_), CAIRO_FORMAT_ARGB32, width,
                                                height, cairo_image_surface_get_stride(storage_));
        if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(canvas);
            return nullptr;
        }
        cairo_surface_set_device_offset(canvas, -x, -y);
        return canvas;
    }
    // The runs of the lent canvas the warp wrote, cleared when it is given back.
    std::vector<CAWarpRun>& written() { return written_; }
    // Takes the lent canvas back, clear again.
    void giveBack(cairo_surface_t* canvas) {
        cairo_surface_finish(canvas);
        cairo_surface_destroy(canvas);
        unsigned char* data = cairo_image_surface_get_data(storage_);
        const std::ptrdiff_t stride = cairo_image_surface_get_stride(storage_);
        for (const CAWarpRun& run : written_)
            std::memset(data + run.y * stride + static_cast<std::ptrdiff_t>(run.from) * 4, 0,
                        static_cast<std::size_t>(run.to - run.from) * 4);
        written_.clear();
    }
    void release() {
        if (storage_) cairo_surface_destroy(storage_);
        storage_ = nullptr;
        written_.clear();
    }

private:
    cairo_surface_t* storage_ = nullptr;
    std::vector<CAWarpRun> written_;
};

WarpCanvas& warpCanvas() {
    thread_local WarpCanvas canvas;
    return canvas;
}

void Renderer::renderWarped(const CALayer& layer, cairo_t* cr, const CATransform3D& toTarget, double ppp) {
    CAPlaneMap map(toTarget);
    // The flat rendering, kept while nothing below the layer changes. The picture a transition fades from is
    // made for its frame only.
    std::shared_ptr<CARenderCache> once;
    auto& cache = shown_.isOld() ? once : CARenderer::cacheOf(layer);
    // A rendering made while animations changed the subtree holds only for
    // the same point of the same animations.
    std::vector<std::pair<uint64_t, double>> animationState;
    if (shown_.time()) appendSubtreeAnimationState(layer, *shown_.time(), false, animationState);
    // The same subtree at the same point of its animations covers the region it covered: not measured again.
    const bool sameSubtree =
        cache && cache->treeVersion == layer.treeVersion() && cache->animationState == animationState;
    CGRect region = sameSubtree ? cache->region : CGRectIntegral(flatExtent(layer, shown_));
    if (CGRectIsEmpty(region)) return;
    std::vector<CGPoint> polygon = clipInFront(region, map);
    if (polygon.size() < 3) return;
    // Where the plane lands, within the target's clip.
    double cx0, cy0, cx1, cy1;
    deviceClipExtents(cr, cx0, cy0, cx1, cy1);
    double x0 = cx1, y0 = cy1, x1 = cx0, y1 = cy0;
    for (CGPoint& p : polygon) {
        p = map.apply(p);
        // Far beyond the target when close to the eye's plane: keep Cairo's numbers small.
        p.x = std::clamp(p.x, cx0 - 1e5, cx1 + 1e5);
        p.y = std::clamp(p.y, cy0 - 1e5, cy1 + 1e5);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    if (x1 <= x0 || y1 <= y0) return;

    // The flat rendering, at the resolution of the plane it is placed on.
    double scale = ppp;
    double side = std::max(region.size.width, region.size.height) * scale;
    if (side > kMaxOffscreenSide) scale *= kMaxOffscreenSide / side;
    if (!sameSubtree || cache->scale != scale || !CGRectEqualToRect(cache->region, region)) {
        cache = std::make_shared<CARenderCache>();
        cache->treeVersion = layer.treeVersion();
        cache->animationState = std::move(animationState);
        cache->scale = scale;
        cache->region = region;
        int width = static_cast<int>(std::ceil(region.size.width * scale));
        int height = static_cast<int>(std::ceil(region.size.height * scale));
        cache->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
        cairo_t* flatCr = cairo_create(cache->surface);
        CATransform3D toPixels =
            CATransform3DConcat(CATransform3DMakeTranslation(-region.origin.x, -region.origin.y, 0),
                                CATransform3DMakeScale(scale, scale, 1));
        // The offscreen image is upright whatever the target's orientation.
        Renderer(1, shown_).renderFlat(layer, flatCr, toPixels, scale);
        cairo_destroy(flatCr);
        cairo_surface_flush(cache->surface);
        cache->surface = CAWarpWithBorder(cache->surface);
    }

    // Drawn through the plane's map, row by row, each pixel sampled where the plane's exact map puts it.
    const int wx = static_cast<int>(std::floor(x0)), wy = static_cast<int>(std::floor(y0));
    const int wwidth = static_cast<int>(std::ceil(x1)) - wx, wheight = static_cast<int>(std::ceil(y1)) - wy;
    WarpCanvas& kept = warpCanvas();
    cairo_surface_t* warped = kept.lend(wx, wy, wwidth, wheight);
    if (!warped) return;
    CAWarpDraw(
        warped, wx, wy, wx + wwidth, wy + wheight,
        {cache->surface, {region.origin.x - kCAWarpBorder / scale, region.origin.y - kCAWarpBorder / scale}, scale},
        map, polygon, &kept.written());

    // Laid in through the projected polygon: nothing from behind the eye.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, polygon[0].x, polygon[0].y);
    for (std::size_t i = 1; i < polygon.size(); ++i) cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
    cairo_clip(cr);
    cairo_set_source_surface(cr, warped, 0, 0);
    cairo_paint_with_alpha(cr, std::min(1.0, static_cast<double>(shown_(layer).opacity())));
    cairo_restore(cr);
    kept.giveBack(warped);
}

void prepareTree(CALayer& layer) {
    layer.displayIfNeeded();
    if (auto mask = layer.mask()) prepareTree(*mask);
    auto sublayers = layer.sublayers();
    for (auto& sublayer : sublayers) prepareTree(*sublayer);
}

}  // namespace

void CARendererAppendPath(cairo_t* cr, const CGPath& path) {
    CGPoint current{0, 0};
    CGPoint start{0, 0};
    for (const auto& e : path.elements()) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                current = start = e.points[0];
                break;
            case kCGPathElementAddLineToPoint:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                current = e.points[0];
                break;
            case kCGPathElementAddQuadCurveToPoint: {
                CGPoint c = e.points[0], end = e.points[1];
                cairo_curve_to(cr, current.x + 2.0 / 3 * (c.x - current.x), current.y + 2.0 / 3 * (c.y - current.y),
                               end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
                current = end;
                break;
            }
            case kCGPathElementAddCurveToPoint:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                current = e.points[2];
                break;
            case kCGPathElementCloseSubpath:
                cairo_close_path(cr);
                current = start;
                break;
        }
    }
}

CARenderCache::~CARenderCache() {
    if (surface) cairo_surface_destroy(surface);
}

void CARenderer::prepare(CALayer& layer) {
    layer.layoutIfNeeded();
    if (auto mask = layer.mask()) mask->layoutIfNeeded();
    prepareTree(layer);
}

CATransform3D CARenderer::placement(const CALayer& layer) {
    return layer.transformToSuperlayerWithoutSublayerTransform();
}

CATransform3D CARenderer::placementAt(const CALayer& layer, CFTimeInterval time) {
    const auto presentation = presentationForFrame(layer, time);
    return placement(presentation ? *presentation : layer);
}

bool CARenderer::treeAnimatesAfter(const CALayer& layer, CFTimeInterval time) {
    if (layer.animatesAfter(time)) return true;
    if (const auto& mask = layer.mask(); mask && treeAnimatesAfter(*mask, time)) return true;
    for (const auto& sublayer : layer.sublayers()) {
        if (treeAnimatesAfter(*sublayer, time)) return true;
    }
    return false;
}

void CARenderer::render(const CALayer& layer, cairo_t* cr, const CATransform3D& toDevice, double pixelsPerPoint,
                        std::optional<CFTimeInterval> time) {
    Shown shown(time);
    Renderer renderer(CAPlaneMap(toDevice).determinant() < 0 ? -1 : 1, shown, &layer, true);
    cairo_save(cr);
    renderer.renderLayer(layer, cr, toDevice, pixelsPerPoint);
    cairo_restore(cr);
}

void CARenderer::renderLayerInContext(CALayer& layer, const CGContextRef& context) {
    prepare(layer);
    cairo_t* cr = context->cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    CATransform3D toDevice = toMatrix(CGAffineTransformMake(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0));
    CGRect b = layer.bounds();
    // The layer's own bounds at the context's origin: its placement does not apply.
    toDevice = CATransform3DConcat(CATransform3DMakeTranslation(-b.origin.x, -b.origin.y, 0), toDevice);
    double ppp = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    render(layer, cr, toDevice, ppp);
}

void CARendererForgetKeptPictures() {
    CARendererForgetKeptShadows();
    warpCanvas().release();
    scaledContents().clear();
    keptPictures().clear();
}

std::size_t CARendererKeptSubtreePictures() { return keptPictures().pictureCount(); }
bool CARendererKeepsSubtreePictureOf(const CALayer& layer) { return keptPictures().keepsPictureOf(&layer); }

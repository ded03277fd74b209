#include "CAWarp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Polygon = std::vector<CGPoint>;

// An affine function of device points: f(p) = a x + b y + c.
struct Affine {
    double a = 0, b = 0, c = 0;
    double operator()(CGPoint p) const { return a * p.x + b * p.y + c; }
};

// The part of a convex polygon where f >= 0.
Polygon keepWhere(const Polygon& in, const Affine& f) {
    Polygon out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        CGPoint a = in[i], b = in[(i + 1) % in.size()];
        double fa = f(a), fb = f(b);
        if (fa >= 0) out.push_back(a);
        if ((fa >= 0) != (fb >= 0)) {
            double t = fa / (fa - fb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

double area(const Polygon& p) {
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const CGPoint& a = p[i];
        const CGPoint& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The plane's map and its inverse. depth(d) is 1 / w of the plane's point
// seen at device point d: affine in d, so the lines of equal depth are
// parallel lines on the device too.
struct Homography {
    const CAPlaneMap& map;
    std::array<double, 9> inverse;
    Affine depth;

    explicit Homography(const CAPlaneMap& m) : map(m), inverse(m.inverse()) {
        depth = {inverse[2], inverse[5], inverse[8]};
    }
    bool valid() const {
        return std::all_of(inverse.begin(), inverse.end(), [](double v) { return std::isfinite(v); });
    }
    // The plane's point seen at device point d (in front of the eye: depth(d) > 0).
    CGPoint toPlane(CGPoint d) const {
        double s = depth(d);
        return {(d.x * inverse[0] + d.y * inverse[3] + inverse[6]) / s,
                (d.x * inverse[1] + d.y * inverse[4] + inverse[7]) / s};
    }
};

// The points of a convex polygon a map is fitted to and judged at: its
// corners, the middles of its sides, its centre and the points halfway
// between the centre and the corners.
Polygon samplesOf(const Polygon& p) {
    Polygon samples = p;
    CGPoint centre{0, 0};
    for (CGPoint q : p) {
        centre.x += q.x / static_cast<double>(p.size());
        centre.y += q.y / static_cast<double>(p.size());
    }
    samples.push_back(centre);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const CGPoint& a = p[i];
        const CGPoint& b = p[(i + 1) % p.size()];
        samples.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
        samples.push_back({(a.x + centre.x) / 2, (a.y + centre.y) / 2});
    }
    return samples;
}

// The affine map from device points to plane points closest (least squares)
// to the plane's own over the samples; false when they span no area.
bool fitAffine(const Homography& h, const Polygon& samples, cairo_matrix_t& fitted) {
    Polygon targets;
    CGPoint meanD{0, 0}, meanT{0, 0};
    Polygon points;
    for (CGPoint d : samples) {
        if (!(h.depth(d) > 0)) continue;
        points.push_back(d);
        targets.push_back(h.toPlane(d));
    }
    if (points.size() < 3) return false;
    auto n = static_cast<double>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        meanD.x += points[i].x / n;
        meanD.y += points[i].y / n;
        meanT.x += targets[i].x / n;
        meanT.y += targets[i].y / n;
    }
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = points[i].x - meanD.x, y = points[i].y - meanD.y;
        double u = targets[i].x - meanT.x, v = targets[i].y - meanT.y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        sxu += x * u;
        syu += y * u;
        sxv += x * v;
        syv += y * v;
    }
    double det = sxx * syy - sxy * sxy;
    // Samples along a line (or nearly: a sliver) fix no map.
    if (!(det > 1e-9 * (sxx + syy) * (sxx + syy)) || !std::isfinite(det)) return false;
    double xx = (sxu * syy - syu * sxy) / det, xy = (syu * sxx - sxu * sxy) / det;
    double yx = (sxv * syy - syv * sxy) / det, yy = (syv * sxx - sxv * sxy) / det;
    cairo_matrix_init(&fitted, xx, yx, xy, yy, meanT.x - xx * meanD.x - xy * meanD.y,
                      meanT.y - yx * meanD.x - yy * meanD.y);
    return std::isfinite(fitted.xx) && std::isfinite(fitted.xy) && std::isfinite(fitted.yx) &&
           std::isfinite(fitted.yy) && std::isfinite(fitted.x0) && std::isfinite(fitted.y0);
}

// How far from d the plane's map puts the point a fitted map gives for d, at worst over the samples.
double worstErrorOf(const Homography& h, const cairo_matrix_t& fitted, const Polygon& samples) {
    double worst = 0;
    for (CGPoint d : samples) {
        if (!(h.depth(d) > 0)) continue;
        double x = d.x, y = d.y;
        cairo_matrix_transform_point(&fitted, &x, &y);
        CGPoint p{x, y};
        if (!(h.map.w(p) > 0)) return std::numeric_limits<double>::infinity();
        CGPoint shown = h.map.apply(p);
        worst = std::max(worst, std::hypot(shown.x - d.x, shown.y - d.y));
    }
    return worst;
}

// The band of a convex polygon where lo <= depth <= hi (lo may be -inf, hi
// +inf). A cut is always computed from the polygon's own corners, so
// neighbouring bands share their cut points exactly and the rasteriser gives
// each pixel to one of them.
Polygon bandOf(const Polygon& polygon, const std::vector<double>& depths, double lo, double hi) {
    Polygon band;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        std::size_t j = (i + 1) % polygon.size();
        double da = depths[i], db = depths[j];
        if (da >= lo && da <= hi) band.push_back(polygon[i]);
        std::array<double, 2> ts{};
        std::size_t count = 0;
        for (double s : {lo, hi}) {
            if ((da - s) * (db - s) < 0) ts[count++] = (da - s) / (da - db);
        }
        if (count == 2 && ts[1] < ts[0]) std::swap(ts[0], ts[1]);
        for (std::size_t k = 0; k < count; ++k) {
            band.push_back({polygon[i].x + ts[k] * (polygon[j].x - polygon[i].x),
                            polygon[i].y + ts[k] * (polygon[j].y - polygon[i].y)});
        }
    }
    return band;
}

// A strip's map fitted to the part of the plane seen within it, and how far
// that map is off there; false when nothing fixes a map.
bool fitStrip(const Homography& h, const Polygon& seenPart, const Polygon& strip, CAWarpStrip& fitted, double& error) {
    bool seen = seenPart.size() >= 3 && area(seenPart) > 1e-6;
    Polygon samples = samplesOf(seen ? seenPart : strip);
    if (!fitAffine(h, samples, fitted.toPlane)) return false;
    error = seen ? worstErrorOf(h, fitted.toPlane, samples) : 0;
    fitted.polygon = strip;
    return true;
}

// The count that should bring an error that shrinks in proportion to the
// strips' width within the tolerance.
std::size_t nextCount(std::size_t count, double error, double tolerance, std::size_t most) {
    double scaled = std::isfinite(error) ? std::ceil(static_cast<double>(count) * error / tolerance * 1.05)
                                         : static_cast<double>(count) * 4;
    return std::min(most, std::max(count + 1, static_cast<std::size_t>(std::min(scaled, 1e6))));
}

// Strips between lines of equal depth, cut from the canvas with the same cut
// points on both sides of each seam.
CAWarpPlan planStrips(const Homography& h, const Polygon& seen, const Polygon& drawn, double lo, double hi,
                      double tolerance) {
    std::vector<double> depths(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) depths[i] = h.depth(drawn[i]);
    // The width, in device pixels, across the lines of equal depth. Strips
    // may be narrower than a pixel: a plane turned far from the eye shrinks
    // along the lines much more on its far side than on its near side.
    double gradient = std::hypot(h.depth.a, h.depth.b);
    double across = gradient > 0 ? (hi - lo) / gradient : 0;
    auto most = static_cast<std::size_t>(std::clamp(std::ceil(across * 4), 1.0, 65536.0));
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    auto planOf = [&](std::size_t count) {
        CAWarpPlan plan;
        double step = (hi - lo) / static_cast<double>(count);
        for (std::size_t k = 0; k < count; ++k) {
            double from = lo + step * static_cast<double>(k), to = k + 1 == count ? hi : from + step;
            // The outer strips take in whatever rounding left beyond the ends.
            Polygon band = bandOf(drawn, depths, k == 0 ? -kInfinity : from, k + 1 == count ? kInfinity : to);
            if (band.size() < 3) continue;
            Polygon part = keepWhere(keepWhere(seen, {h.depth.a, h.depth.b, h.depth.c - from}),
                                     {-h.depth.a, -h.depth.b, to - h.depth.c});
            CAWarpStrip strip;
            double error = 0;
            if (!fitStrip(h, part, band, strip, error)) continue;
            plan.worstError = std::max(plan.worstError, error);
            plan.strips.push_back(std::move(strip));
        }
        return plan;
    };
    // Equal steps of depth are equal steps across the device; the error of
    // the strips' maps shrinks about in proportion to their width.
    std::size_t count = 1;
    CAWarpPlan plan = planOf(count);
    for (int attempt = 0; attempt < 8 && plan.worstError > tolerance && count < most; ++attempt) {
        count = nextCount(count, plan.worstError, tolerance, most);
        plan = planOf(count);
    }
    // Counted up from one strip the count overshoots: each strip costs a
    // fill, so fewer are tried once.
    auto fewer = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(static_cast<double>(count) * plan.worstError / tolerance * 1.02)));
    if (plan.worstError <= tolerance && fewer < count) {
        CAWarpPlan leaner = planOf(fewer);
        if (leaner.worstError <= tolerance) plan = std::move(leaner);
    }
    return plan;
}

}  // namespace

CAWarpPlan CAWarpPlanStrips(const CAPlaneMap& map, const std::vector<CGPoint>& visible, int x0, int y0, int x1, int y1,
                            double tolerance) {
    if (x1 <= x0 || y1 <= y0 || visible.size() < 3) return {};
    Homography h(map);
    if (!h.valid()) return {};
    auto withinCanvas = [&](Polygon p, double margin) {
        p = keepWhere(p, {1, 0, margin - x0});
        p = keepWhere(p, {-1, 0, x1 + margin});
        p = keepWhere(p, {0, 1, margin - y0});
        return keepWhere(p, {0, -1, y1 + margin});
    };
    // The plane as seen within the canvas (and a pixel beyond it, where the
    // polygon's edges still touch the canvas' pixels).
    Polygon seen = withinCanvas(visible, 1);
    // Seen edge-on (or not at all): nothing to draw.
    if (seen.size() < 3 || area(seen) < 1e-6) return {};
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (CGPoint p : seen) {
        lo = std::min(lo, h.depth(p));
        hi = std::max(hi, h.depth(p));
    }
    // What is drawn: the whole canvas, so that the polygon's antialiased
    // edges have the picture under them. (Strips cut from the polygon alone
    // would sample only within the picture, which Cairo then draws a row at a
    // time, at many times the cost.)
    auto left = static_cast<double>(x0), top = static_cast<double>(y0);
    auto right = static_cast<double>(x1), bottom = static_cast<double>(y1);
    const Polygon canvas = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    return planStrips(h, seen, canvas, lo, hi, tolerance);
}

void CAWarpDraw(cairo_surface_t* canvas, int x0, int y0, int x1, int y1, const CAWarpSource& source,
                const CAPlaneMap& map, const std::vector<CGPoint>& visible) {
    CAWarpPlan plan = CAWarpPlanStrips(map, visible, x0, y0, x1, y1);
    if (plan.strips.empty()) return;
    cairo_t* cr = cairo_create(canvas);
    // Without antialiasing each pixel belongs to the one strip that holds its
    // centre: neighbouring strips neither leave a gap between them nor blend
    // twice over their seam. The plane's edges are smoothed when the canvas
    // is laid in through its polygon; the source's border (see
    // CAWarpWithBorder) lies under them, so that an edge is not faded twice.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The canvas starts clear and the strips do not overlap: over is source here.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source.image);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    for (const CAWarpStrip& strip : plan.strips) {
        // Device point → plane point → source pixel.
        cairo_matrix_t toPixels = strip.toPlane;
        cairo_matrix_t pixels;
        cairo_matrix_init(&pixels, source.scale, 0, 0, source.scale, -source.origin.x * source.scale,
                          -source.origin.y * source.scale);
        cairo_matrix_multiply(&toPixels, &strip.toPlane, &pixels);
        cairo_matrix_t check = toPixels;
        // Cairo refuses a pattern matrix it cannot invert.
        if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) continue;
        cairo_pattern_set_matrix(pattern, &toPixels);
        cairo_set_source(cr, pattern);
        cairo_new_path(cr);
        cairo_move_to(cr, strip.polygon[0].x, strip.polygon[0].y);
        for (std::size_t i = 1; i < strip.polygon.size(); ++i)
            cairo_line_to(cr, strip.polygon[i].x, strip.polygon[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
}

cairo_surface_t* CAWarpWithBorder(cairo_surface_t* image) {
    int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    cairo_surface_t* bordered =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * kCAWarpBorder, height + 2 * kCAWarpBorder);
    cairo_t* cr = cairo_create(bordered);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, kCAWarpBorder, kCAWarpBorder);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(bordered);
    cairo_surface_destroy(image);
    return bordered;
}

// The warp of the 3-D path: a plane's flat rendering drawn through the
// plane's homography, as strips along its lines of equal depth, each strip
// drawn by Cairo with an affine map fitted to it.
#pragma once

#include <cairo.h>

#include <vector>

#include "CAPlane.h"
#include "CoreGraphics/CGGeometry.h"

// A flat rendering of part of a layer's plane with its border: its pixel
// (0, 0) starts at the plane's point origin, at scale pixels a point.
struct CAWarpSource {
    cairo_surface_t* image = nullptr;
    CGPoint origin = {0, 0};
    double scale = 1;
};

// How far, in device pixels, a strip's affine map may put a point of the
// plane from where the plane's own map puts it.
inline constexpr double kCAWarpTolerance = 0.5;

// The strips a plane is cut into: the device-space polygons between
// consecutive lines of equal depth, which together cover the canvas without
// overlapping, each with its map from device points to the plane's points.
struct CAWarpStrip {
    std::vector<CGPoint> polygon;
    cairo_matrix_t toPlane;
};
struct CAWarpPlan {
    std::vector<CAWarpStrip> strips;
    // The largest distance, in device pixels, between where a strip's map and
    // the plane's map put a point of the plane seen within the strip.
    double worstError = 0;
};

// Plans the strips over the canvas [x0, x1) x [y0, y1) of device pixels for a
// plane mapped onto the device by map (not affine) and seen within visible
// (its device-space polygon, convex, in front of the eye). A plane seen
// edge-on, or not within the canvas, has no strips.
CAWarpPlan CAWarpPlanStrips(const CAPlaneMap& map, const std::vector<CGPoint>& visible, int x0, int y0, int x1, int y1,
                            double tolerance = kCAWarpTolerance);

// The width, in pixels, of the border a warp's source needs.
inline constexpr int kCAWarpBorder = 2;

// The image with its edge pixels repeated kCAWarpBorder pixels outwards all
// round (the image given is released). Drawn through a plane's polygon, a
// strip samples the picture a little beyond its edges under the polygon's
// antialiased edges: there it must find the edge's colour, not a fade to
// clear, or those edges would fade twice. (Cairo's own extension of a
// pattern's edges costs many times as much for every strip.)
cairo_surface_t* CAWarpWithBorder(cairo_surface_t* image);

// Draws the source through map into the canvas (a clear ARGB32 image surface
// whose device offset places it at [x0, x1) x [y0, y1) of the device space):
// each of its pixels from exactly one strip, bilinear. The caller lays the
// canvas in through the plane's polygon, which smooths its edges.
void CAWarpDraw(cairo_surface_t* canvas, int x0, int y0, int x1, int y1, const CAWarpSource& source,
                const CAPlaneMap& map, const std::vector<CGPoint>& visible);

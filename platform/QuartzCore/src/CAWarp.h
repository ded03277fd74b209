// The warp of the 3-D path: a plane's flat rendering drawn through the
// plane's homography, row by row, each pixel sampled where the plane's exact
// map puts it.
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

// The width, in pixels, of the border a warp's source needs.
inline constexpr int kCAWarpBorder = 2;

// The image with its edge pixels repeated kCAWarpBorder pixels outwards all
// round (the image given is released). Drawn through a plane's polygon, a
// warp samples the picture a little beyond its edges under the polygon's
// antialiased edges: there it must find the edge's colour, not a fade to
// clear, or those edges would fade twice.
cairo_surface_t* CAWarpWithBorder(cairo_surface_t* image);

// A run of a canvas' pixels a warp may have written: row y's [from, to), in
// the canvas' pixels.
struct CAWarpRun {
    int y, from, to;
};

// Draws the source through map into the canvas (a clear ARGB32 image surface
// whose device offset places it at [x0, x1) x [y0, y1) of the device space):
// each of its pixels that the plane's polygon (visible, convex, in front of
// the eye) touches or comes within a pixel of, bilinear; the others, and
// those beyond the source, stay clear. The caller lays the canvas in through
// the polygon, which smooths its edges. A plane seen edge-on draws nothing.
// With written, appends the runs of pixels the warp may have written (no
// other pixel is): clearing them clears the canvas again.
void CAWarpDraw(cairo_surface_t* canvas, int x0, int y0, int x1, int y1, const CAWarpSource& source,
                const CAPlaneMap& map, const std::vector<CGPoint>& visible, std::vector<CAWarpRun>* written = nullptr);

// Draws image recipes with Cairo (shapes, glyphs) and Pango (text in the pinned fonts).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "ArtRecipe.h"

namespace artgen {

struct ArtSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using ArtSurface = std::unique_ptr<cairo_surface_t, ArtSurfaceRelease>;

struct ArtRendering {
    ArtSurface surface;  // ARGB, width × scale by height × scale pixels; null on a fault
    std::string error;
};

// The recipe drawn at the scale (1 or 2): one point is `scale` pixels.
ArtRendering ArtRenderImage(const ArtRecipe& recipe, int scale);

// Draws every recipe at 1x and 2x into `folder` ("name.png", "name@2x.png"); each
// file is written whole (a temporary file renamed). Answers the first fault's
// message, or an empty string.
std::string ArtWriteImages(const std::vector<ArtRecipe>& recipes, const std::string& folder);

}  // namespace artgen

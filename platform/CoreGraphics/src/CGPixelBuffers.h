#pragma once

#include <cairo.h>

#include <cstddef>

// Pixel buffers of image surfaces, kept for the next surface of the same size
// when their surface goes. A view redrawn at every frame (an animation drawn by
// hand) would otherwise map, clear and unmap megabytes at each frame; a screen of
// labels and shadows gives back hundreds of buffers of tens of kilobytes at each
// rebuild, which the allocator returns to the system and faults in again page by
// page. The surfaces are ordinary Cairo image surfaces whose pixels start cleared.
//
// A surface of the format and size, as cairo_image_surface_create makes it
// (an error surface when it cannot be made): small ones come from Cairo,
// large ones from the kept buffers when one of their size is there.
cairo_surface_t* CGCreatePixelSurface(cairo_format_t format, int width, int height);

// Bytes kept at most, and the smallest buffer worth keeping (below it the
// allocator serves surfaces from memory it keeps anyway).
inline constexpr std::size_t kCGPixelBuffersKeptBytes = 24u << 20;
inline constexpr std::size_t kCGPixelBufferSmallest = 16u << 10;

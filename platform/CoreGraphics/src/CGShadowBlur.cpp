/*
 * Turns an image into an A8 mask of its alpha and blurs it in place of a true Gaussian with three
 * box filters. The mask's bytes are widened into an array, each filter runs along the rows into a
 * second array and along the columns back into the first, and the result is written over the mask.
 * The caller owns the returned surface, which has the image's size, so a halo is cut off at the
 * edges.
 */
#include "CoreGraphics/CGShadowBlur.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "CGPixelBuffers.h"

namespace {

// The widths of three box filters whose succession approximates a Gaussian
// of standard deviation sigma: the two odd widths around the ideal one, as
// many of each as brings the variance closest.
std::vector<int> boxWidths(double sigma) {
    constexpr int kPasses = 3;
    // For sigma 2 the ideal width is sqrt(17), about 4.12, so lower is 3 and upper 5; m is 1.5,
    // which rounds to 2, giving widths 3, 3, 5. Odd widths keep each box centred on its pixel.
    double ideal = std::sqrt(12 * sigma * sigma / kPasses + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    int upper = lower + 2;
    double m = (12 * sigma * sigma - kPasses * lower * lower - 4 * kPasses * lower - 3 * kPasses) / (-4.0 * lower - 4);
    int lowerCount = static_cast<int>(std::lround(m));
    std::vector<int> widths;
    for (int i = 0; i < kPasses; ++i) {
        widths.push_back(i < lowerCount ? lower : upper);
    }
    return widths;
}

// One box pass along rows (step 1) or columns (step = stride), count lines
// of length values each.
void boxPass(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, int lines, int length, int lineStep, int step,
             int radius) {
    // Keeps a running sum, so the cost does not grow with the radius. Values beyond the ends count
    // as 0 while the divisor stays the full width: 0, 90, 0 at radius 1 gives 30, 30, 30. The
    // arrays must differ, since src[remove] is read after its place in dst is written.
    int width = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const uint32_t* src = in.data() + line * lineStep;
        uint32_t* dst = out.data() + line * lineStep;
        uint32_t sum = 0;
        for (int i = 0; i < radius && i < length; ++i) {
            sum += src[i * step];
        }
        for (int i = 0; i < length; ++i) {
            int add = i + radius;
            int remove = i - radius - 1;
            if (add < length) {
                sum += src[add * step];
            }
            if (remove >= 0) {
                sum -= src[remove * step];
            }
            dst[i * step] = (sum + static_cast<uint32_t>(width / 2)) / static_cast<uint32_t>(width);
        }
    }
}

}  // namespace

cairo_surface_t* CGShadowBlurAlpha(cairo_surface_t* image, double blur) {
    int w = cairo_image_surface_get_width(image);
    int h = cairo_image_surface_get_height(image);
    cairo_surface_t* mask = CGCreatePixelSurface(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(mask);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    double sigma = blur / 2;
    // A blur below 1 returns the plain alpha mask.
    if (sigma < 0.5) {
        return mask;
    }
    // Cairo must finish its drawing before the bytes are read directly, and be told afterwards
    // that they changed.
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    std::vector<uint32_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<uint32_t> b(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            a[static_cast<std::size_t>(y * w + x)] = data[y * stride + x];
        }
    }
    for (int width : boxWidths(sigma)) {
        int radius = (width - 1) / 2;
        boxPass(a, b, h, w, w, 1, radius);
        boxPass(b, a, w, h, 1, w, radius);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Fits a byte, as an average of values up to 255 stays within 255.
            data[y * stride + x] = static_cast<uint8_t>(a[static_cast<std::size_t>(y * w + x)]);
        }
    }
    cairo_surface_mark_dirty(mask);
    return mask;
}

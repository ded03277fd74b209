// One frame of the rope loader's drawing (36 sticks stroked as two paths of
// 4-point black lines, a rotated image, a filled ellipse and a linear
// gradient) in a 200 x 200 point view at scale 2, through CGContext, and the
// same drawing made on Cairo directly for reference. Goal: CGContext within
// 1.2 times the reference.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGradient.h"

namespace {

// Two benchmarks time the same frame, one through the CGContext calls and one through Cairo, each
// on its own 400 x 400 pixel surface. They share the stick geometry and the icon's pixels, made
// before timing starts, and repeat the same colours, widths and positions as literals, so a change
// to one drawing must be made in the other for the times to stay comparable. Each sets its base
// transform once before the loop, and each frame saves and restores the graphics state around its
// drawing, so nothing accumulates from one iteration to the next.
constexpr int kPoints = 200;
constexpr double kScale = 2;
constexpr int kSticks = 36;

struct Stick {
    double x1, y1, x2, y2;
};

// Sticks hanging as a rope does, in points.
std::vector<Stick> sticks() {
    std::vector<Stick> result;
    double x = 20, y = 20;
    for (int i = 0; i < kSticks; ++i) {
        // The angle grows from 0.4 to 2.15 radians and passes the vertical at i = 24 (1.6), so the
        // last sticks lead back to the left.
        double angle = 0.4 + 0.05 * i;
        double nx = x + 4.5 * std::cos(angle), ny = y + 4.5 * std::sin(angle);
        result.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    return result;
}

std::vector<uint32_t> iconPixels() {
    std::vector<uint32_t> pixels(48 * 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // A disc of radius 20 about pixel (24, 24): (43, 24) gives 361 and is inside, (44, 24)
            // gives 400 and is not. Pixels are either opaque or all zero, so they read the same
            // with premultiplied alpha.
            bool inside = (x - 24) * (x - 24) + (y - 24) * (y - 24) < 400;
            pixels[static_cast<std::size_t>(y * 48 + x)] = inside ? 0xFF3060C0u : 0x00000000u;
        }
    }
    return pixels;
}

void BM_FrameThroughCGContext(benchmark::State& state) {
    auto c = CGBitmapContextCreate(nullptr, kPoints * 2, kPoints * 2, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    auto pixels = iconPixels();
    auto icon = CGImage::imageWithPixels(48, 48, pixels.data(), 48 * 4, false);
    const CGFloat components[] = {1, 1, 1, 1, 0.8, 0.85, 0.9, 1};
    auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    auto rope = sticks();
    // The top-down space of a view's drawing.
    CGContextTranslateCTM(c, 0, kPoints * kScale);
    // With the translation before it, this maps (x, y) to (2x, 400 - 2y): the point (20, 20) lands
    // at (40, 360), 40 pixels below the top edge.
    CGContextScaleCTM(c, kScale, -kScale);
    for (auto _ : state) {
        CGContextSaveGState(c);
        CGContextDrawLinearGradient(c, gradient, CGPointMake(0, 0), CGPointMake(0, kPoints), 0);
        CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
        CGContextSetLineWidth(c, 4);
        CGContextSetLineCap(c, kCGLineCapRound);
        for (int half = 0; half < 2; ++half) {
            // The halves are sticks 0 to 17 and 18 to 35. Each stick is a subpath of its own, so
            // it gets round caps at its two ends and no joins.
            for (int i = half * kSticks / 2; i < (half + 1) * kSticks / 2; ++i) {
                CGContextMoveToPoint(c, rope[i].x1, rope[i].y1);
                CGContextAddLineToPoint(c, rope[i].x2, rope[i].y2);
            }
            CGContextStrokePath(c);
        }
        // The inner save keeps the translation and rotation away from the ellipse below.
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, 150, 50);
        CGContextRotateCTM(c, 0.3);
        CGContextDrawImage(c, CGRectMake(-12, -12, 24, 24), icon);
        CGContextRestoreGState(c);
        CGContextSetRGBFillColor(c, 0.9, 0.2, 0.1, 1);
        CGContextFillEllipseInRect(c, CGRectMake(120, 140, 30, 20));
        CGContextRestoreGState(c);
        benchmark::DoNotOptimize(CGBitmapContextGetData(c));
    }
}
BENCHMARK(BM_FrameThroughCGContext);

void BM_FrameOnCairo(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPoints * 2, kPoints * 2);
    cairo_t* cr = cairo_create(surface);
    auto pixels = iconPixels();
    // The surface uses the vector's memory without copying it, so the pixels must outlive it.
    cairo_surface_t* icon = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, 48, 48, 48 * 4);
    auto rope = sticks();
    cairo_scale(cr, kScale, kScale);
    for (auto _ : state) {
        cairo_save(cr);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, kPoints);
        cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0.8, 0.85, 0.9, 1);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int half = 0; half < 2; ++half) {
            for (int i = half * kSticks / 2; i < (half + 1) * kSticks / 2; ++i) {
                cairo_move_to(cr, rope[i].x1, rope[i].y1);
                cairo_line_to(cr, rope[i].x2, rope[i].y2);
            }
            cairo_stroke(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, 150, 50);
        cairo_rotate(cr, 0.3);
        cairo_pattern_t* image = cairo_pattern_create_for_surface(icon);
        cairo_matrix_t m;
        // A pattern matrix maps user space to the image: -12 becomes 2 * -12 + 24 = 0 and 12
        // becomes 48.
        cairo_matrix_init(&m, 2, 0, 0, 2, 24, 24);
        cairo_pattern_set_matrix(image, &m);
        cairo_pattern_set_extend(image, CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, -12, -12, 24, 24);
        // Padding extends the image's edge pixels without end, so the clip is what confines the
        // paint to the square.
        cairo_clip(cr);
        cairo_set_source(cr, image);
        cairo_paint(cr);
        cairo_pattern_destroy(image);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 0.9, 0.2, 0.1, 1);
        cairo_save(cr);
        cairo_translate(cr, 135, 150);
        cairo_scale(cr, 15, 10);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        // The path survives the restore, so the unit circle stays an ellipse with radii 15 and 10
        // about (135, 150), the one inscribed in the other benchmark's rectangle.
        cairo_restore(cr);
        cairo_fill(cr);
        cairo_restore(cr);
        // Cairo requires a flush before the pixels are accessed directly, so pending drawing is
        // finished within the timed frame.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(icon);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_FrameOnCairo);

}  // namespace

// The layer compositor on two frames, with references measured in the same run.
//
// (1) A front-page-like frame of about 60 layers (a full-screen background
// image, three page panels with rounded corners and shadow paths, 40 text
// layers with their drawings already made, 15 image layers with alpha),
// composed into a 640 x 1136 frame, against the same drawing written with
// Cairo directly (the shadows blurred by the same function) and against a
// plain Cairo blit of a 640 x 1136 image. Goal: the compositor within 1.5
// times the hand-written frame.
//
// (2) A card of 300 x 400 points (a picture, a title and a border) under a
// perspective of m34 = -0.002, turned 45° about y, against the same card
// flat. Goal: at most 4 times the flat frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/CGShadowBlur.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATextLayer.h"

namespace {

// Pixels per point: the 320 x 568 points of kScreen become 640 x 1136 pixels, the default size of
// backgroundImage, so that image fills the frame without resampling.
constexpr double kScale = 2;
constexpr CGSize kScreen = {320, 568};

CGColorRef rgb(double r, double g, double b, double a = 1) {
    const CGFloat components[] = {r, g, b, a};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

// An opaque picture of width x height pixels (the screen's by default).
CGImageRef backgroundImage(int width = 640, int height = 1136) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red ramps along x and blue along y while green stays at 0x40; at x = 320 of 640 the
            // red is 320 * 255 / 640 = 127. The integer division keeps both below 255, so neither
            // spills into the neighbouring byte.
            auto r = static_cast<uint32_t>(x * 255 / width), b = static_cast<uint32_t>(y * 255 / height);
            pixels[static_cast<std::size_t>(y * width + x)] = 0xFF000000u | (r << 16) | (0x40u << 8) | b;
        }
    }
    return CGImage::imageWithPixels(static_cast<std::size_t>(width), static_cast<std::size_t>(height), pixels.data(),
                                    static_cast<std::size_t>(width) * 4, true);
}

// A round icon of 60 x 60 pixels with transparent corners.
CGImageRef iconImage() {
    std::vector<uint32_t> pixels(60 * 60);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            // A disc of radius √800, about 28 pixels, around (30, 30), so it stays clear of the
            // image's edges. Its alpha of 0xC0 is about three quarters, so the inside has to be
            // blended too, not just the rim.
            bool inside = (x - 30) * (x - 30) + (y - 30) * (y - 30) < 800;
            pixels[static_cast<std::size_t>(y * 60 + x)] = inside ? 0xC02060A0u : 0;
        }
    }
    return CGImage::imageWithPixels(60, 60, pixels.data(), 60 * 4, false);
}

// Builds the layer tree and, beside it, lists of the same rectangles and images, so the compositor
// and the hand-written Cairo code draw from one description. The panels, texts and icons are all
// direct sublayers of the root, which keeps every listed rectangle in screen points.
struct FrontPage {
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::vector<CGRect> panels;
    std::vector<std::pair<CGRect, CGImageRef>> texts;  // their drawings, made once
    std::vector<CGRect> icons;
    CGImageRef background = backgroundImage();
    CGImageRef icon = iconImage();

    FrontPage() {
        root->setFrame({{0, 0}, kScreen});
        root->setContents(background);
        for (int p = 0; p < 3; ++p) {
            CGRect frame = {{16, 20.0 + p * 180}, {288, 160}};
            panels.push_back(frame);
            auto panel = CALayer::layer();
            panel->setFrame(frame);
            panel->setBackgroundColor(rgb(1, 1, 1, 0.95));
            panel->setCornerRadius(8);
            panel->setShadowOpacity(0.4f);
            panel->setShadowRadius(4);
            panel->setShadowOffset({0, 2});
            // The path is in the panel's own coordinates, hence the origin of 0, 0. It has square
            // corners although the panel's are rounded; the hand-written frame blurs a plain
            // rectangle to match.
            panel->setShadowPath(CGPathCreateWithRect({{0, 0}, frame.size}, nullptr));
            root->addSublayer(panel);
            // The first panel gets one line more: 14 + 13 + 13 = 40 texts.
            for (int t = 0; t < 13 + (p == 0); ++t) {
                auto text = CATextLayer::layer();
                CGRect textFrame = {{28, frame.origin.y + 8 + t * 11.0}, {200, 11}};
                text->setFrame(textFrame);
                text->setContentsScale(kScale);
                text->setFontSize(9);
                text->setForegroundColor(rgb(0.1, 0.1, 0.1));
                text->setString(NSString::stringWithText("Flight 1234 to Lisbon boards at gate B12"));
                // Makes the drawing now, outside the timed loops. It has to come before contents()
                // is read on the next line, because paintImage uses the stored image without a
                // null check.
                text->displayIfNeeded();
                texts.emplace_back(textFrame, std::dynamic_pointer_cast<CGImage>(text->contents()));
                root->addSublayer(text);
            }
            for (int i = 0; i < 5; ++i) {
                // 30 points at scale 2 are 60 pixels, the icon's own size.
                CGRect iconFrame = {{240.0, frame.origin.y + 6 + i * 30}, {30, 30}};
                icons.push_back(iconFrame);
                auto layer = CALayer::layer();
                layer->setFrame(iconFrame);
                layer->setContents(icon);
                root->addSublayer(layer);
            }
        }
    }
};

cairo_surface_t* frameSurface() {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kScreen.width * kScale),
                                      static_cast<int>(kScreen.height * kScale));
}

// Leaves the path on the context for the caller to fill. With y pointing down the arcs run
// clockwise from the top right corner; cairo_arc adds the straight edge from the previous arc's
// end, and closing the path adds the top one. The radius must not exceed half the shorter side.
void roundedRect(cairo_t* cr, CGRect r, double radius) {
    double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void paintImage(cairo_t* cr, CGRect rect, const CGImageRef& image) {
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    // The clip is set while rect is still in the caller's coordinates, and the move comes before
    // the scaling so that the origin is not scaled. The save and restore around it matter, as a
    // Cairo clip can otherwise only shrink.
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / static_cast<double>(image->width()),
                rect.size.height / static_cast<double>(image->height()));
    cairo_set_source_surface(cr, image->cairoSurface(), 0, 0);
    // The filter belongs to the current source pattern, so it can only be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void BM_FrontPageComposed(benchmark::State& state) {
    FrontPage page;
    CACompositor compositor(kScreen, kScale);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame({page.root}));
    }
}
BENCHMARK(BM_FrontPageComposed)->Unit(benchmark::kMillisecond);

// Draws all texts and icons after all panels, whereas the layer tree finishes one panel before the
// next. The result does not depend on this: the second panel's shadow image starts at 200 + 2 - 7
// = 195 points, below the first panel's last text, which ends at 182. Radius, opacity, offset and
// colours repeat the values in FrontPage and must change with them.
void BM_FrontPageHandWrittenCairo(benchmark::State& state) {
    FrontPage page;
    for (auto _ : state) {
        cairo_surface_t* surface = frameSurface();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        paintImage(cr, {{0, 0}, kScreen}, page.background);
        for (const CGRect& panel : page.panels) {
            // The shadow: the path's shape blurred in pixels, offset, in black.
            int margin = 14;
            int width = static_cast<int>(panel.size.width * kScale) + 2 * margin;
            int height = static_cast<int>(panel.size.height * kScale) + 2 * margin;
            cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* shapeCr = cairo_create(shape);
            cairo_rectangle(shapeCr, margin, margin, panel.size.width * kScale, panel.size.height * kScale);
            cairo_fill(shapeCr);
            cairo_destroy(shapeCr);
            cairo_surface_t* blurred = CGShadowBlurAlpha(shape, 4 * kScale);
            cairo_save(cr);
            // The blurred shape is already in pixels, so the scale of 2 is dropped and positions
            // are multiplied by hand. For the first panel the mask goes to (16 * 2 - 14, 22 * 2 -
            // 14) = (18, 30), which puts the shape's corner at (32, 44). The restore brings the
            // scale back for the panel itself.
            cairo_identity_matrix(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
            cairo_mask_surface(cr, blurred, panel.origin.x * kScale - margin, (panel.origin.y + 2) * kScale - margin);
            cairo_restore(cr);
            cairo_surface_destroy(blurred);
            cairo_surface_destroy(shape);
            roundedRect(cr, panel, 8);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
            cairo_fill(cr);
        }
        for (const auto& [rect, image] : page.texts) paintImage(cr, rect, image);
        for (const CGRect& rect : page.icons) paintImage(cr, rect, page.icon);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are accessed directly.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_FrontPageHandWrittenCairo)->Unit(benchmark::kMillisecond);

// No scale is set, so image pixels map one to one to frame pixels. The surface is created and
// destroyed inside the loop, as in the hand-written frame, so both timings include it.
void BM_ScreenBlit(benchmark::State& state) {
    CGImageRef background = backgroundImage();
    for (auto _ : state) {
        cairo_surface_t* surface = frameSurface();
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, background->cairoSurface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_ScreenBlit)->Unit(benchmark::kMillisecond);

// The card's centre, (10 + 150, 84 + 200) = (160, 284), is also the screen's centre, so a turn
// about y keeps it in the middle of the perspective.
struct CardScene {
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<CALayer> card = CALayer::layer();
    CardScene() {
        root->setFrame({{0, 0}, kScreen});
        root->setBackgroundColor(rgb(0.9, 0.9, 0.9));
        CATransform3D perspective = CATransform3DIdentity;
        // Perspective divides by w = 1 - 0.002 * z. A card turned by 45° has its side edges at z =
        // ±150 * sin 45°, about ±106, so w is about 0.79 at the near edge and 1.21 at the far one.
        // The near edge grows to about 508 points high, still within the 568 of the screen.
        perspective.m34 = -0.002;
        root->setSublayerTransform(perspective);
        card->setFrame({{10, 84}, {300, 400}});
        card->setBackgroundColor(rgb(1, 1, 1));
        card->setCornerRadius(6);
        card->setBorderWidth(1);
        card->setBorderColor(rgb(0.6, 0.6, 0.6));
        auto picture = CALayer::layer();
        picture->setFrame({{10, 10}, {280, 300}});
        picture->setContents(backgroundImage(560, 600));  // pixel for pixel at scale 2
        card->addSublayer(picture);
        auto title = CATextLayer::layer();
        title->setFrame({{10, 320}, {280, 30}});
        title->setContentsScale(kScale);
        title->setFontSize(20);
        title->setForegroundColor(rgb(0, 0, 0));
        title->setString(NSString::stringWithText("Boarding pass"));
        card->addSublayer(title);
        root->addSublayer(card);
    }
};

// The card lies at z = 0, where w is 1 and the perspective changes nothing, so the same scene
// serves as the flat reference.
void BM_CardFlat(benchmark::State& state) {
    CardScene scene;
    CACompositor compositor(kScreen, kScale);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame({scene.root}));
    }
}
BENCHMARK(BM_CardFlat)->Unit(benchmark::kMillisecond);

void BM_CardTurned45(benchmark::State& state) {
    CardScene scene;
    // Set once before the loop, so the timed work differs from BM_CardFlat only by drawing the
    // turned card.
    scene.card->setTransform(CATransform3DMakeRotation(std::numbers::pi / 4, 0, 1, 0));
    CACompositor compositor(kScreen, kScale);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compositor.composeFrame({scene.root}));
    }
}
BENCHMARK(BM_CardTurned45)->Unit(benchmark::kMillisecond);

}  // namespace

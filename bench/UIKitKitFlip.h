#pragma once
// The flip view, each against its reference in the same run:
//
// (3) The banner's flip view (five frames printed, 315 x 48 points at scale 2)
// composed in the middle of a step (0.04 s into the app's 0.08 s step: the
// top half turned in perspective, its shade half dark) against the same view
// composed still. Goal: the frame in mid-step within 3 times the still frame.
//
// (4) Printing one banner frame (two lines of text over the banner's picture
// rendered at scale 2, the picture cut into two halves, the frame's layers
// built) against the same picture made with PangoCairo on plain Cairo (the
// picture painted, the two lines laid out and drawn with the text engine's
// font map, the two halves cropped into surfaces of their own). Goal: the
// print within 1.5 times the reference.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CTFontSetup.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CATextLayer.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "animation/AnimationDelegate.h"
#include "animation/FlipView.h"

namespace kitflip_bench {

constexpr CGFloat kScale = 2;
constexpr CGRect kBanner = {{2, 5}, {315, 48}};
constexpr const char* kLine1 = "NEW INFORMATION ABOUT";
constexpr const char* kLine2 = "YOUR FLIGHT TO OSLO";

// The banner's picture, 630 x 96 pixels: a vertical gradient of blues.
inline std::shared_ptr<UIImage> bannerPicture() {
    const std::size_t w = 630, h = 96;
    std::vector<uint32_t> pixels(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const auto blue = static_cast<uint32_t>(0x7d - (0x7d - 0x5a) * y / h);
        for (std::size_t x = 0; x < w; ++x) pixels[y * w + x] = 0xff000000u | (0x24u << 16) | (0x50u << 8) | blue;
    }
    return std::make_shared<UIImage>(w, h, std::move(pixels), kScale);
}

inline std::shared_ptr<FlipView> bannerView() {
    auto view = FlipView::initWithAnimationType(FlipTypeTopBottom, kBanner);
    view->setFontSize(15);
    view->setFont("Helvetica Neue Bold");
    view->setFontAlignment(std::string(kCAAlignmentLeft));
    view->setTextOffset(CGPointMake(70, 2));
    view->setTextTruncationMode(std::string(kCATruncationEnd));
    return view;
}

inline std::shared_ptr<NSString> bannerText() { return NSString::stringWithText(std::string(kLine1) + " " + kLine2); }

// The banner with five frames, composed still or 0.04 s into a step.
inline void composeBanner(benchmark::State& state, bool midStep) {
    auto view = bannerView();
    auto picture = bannerPicture();
    for (int i = 0; i < 5; ++i) view->printText(bannerText(), picture, nullptr, UIColor::whiteColor());
    auto engine = AnimationDelegate::initWithSequenceType(FlipSequenceSingleStep, FlipDirectionNext);
    engine->setTransformView(view);
    engine->setPerspectiveDepth(200);
    engine->setNextDuration(0.08f);
    CATransaction::flush();
    if (midStep && !engine->startAnimation(1)) state.SkipWithError("the step did not start");
    CATransaction::flush();
    const CFTimeInterval time = CACurrentMediaTime() + (midStep ? 0.04 : 0);
    CACompositor compositor(CGSizeMake(320, 58), kScale);
    const std::vector<std::shared_ptr<CALayer>> roots = {view->layer()};
    for (auto _ : state) benchmark::DoNotOptimize(compositor.composeFrame(roots, time));
    engine->resetTransformValues();
}

inline void BM_FlipFrameStill(benchmark::State& state) { composeBanner(state, false); }
BENCHMARK(BM_FlipFrameStill)->Unit(benchmark::kMicrosecond);

inline void BM_FlipFrameMidStep(benchmark::State& state) { composeBanner(state, true); }
BENCHMARK(BM_FlipFrameMidStep)->Unit(benchmark::kMicrosecond);

// A fresh view every so many prints, so that the deck does not grow without end.
constexpr int kPrintsPerView = 64;

inline void BM_FlipPrintFrame(benchmark::State& state) {
    auto picture = bannerPicture();
    auto text = bannerText();
    auto white = UIColor::whiteColor();
    auto view = bannerView();
    int printed = 0;
    for (auto _ : state) {
        if (++printed == kPrintsPerView) {
            state.PauseTiming();
            view = bannerView();
            printed = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(view->printText(text, picture, nullptr, white));
    }
}
BENCHMARK(BM_FlipPrintFrame)->Unit(benchmark::kMicrosecond);

// One line as the text layer sets it: one line, cut with an ellipsis at the end of the box.
inline void drawLine(cairo_t* cr, PangoContext* context, PangoFontDescription* font, const char* text, double x,
                     double y) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, 220 * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

inline void BM_FlipPrintFramePangoCairo(benchmark::State& state) {
    auto picture = bannerPicture();
    cairo_surface_t* background = cairo_surface_reference(picture->CGImage()->cairoSurface());
    PangoFontDescription* font = CTFontSetupDescription(true, false, 15);
    PangoContext* context = CTFontSetupCreateContext();
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 630, 96);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, background, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        drawLine(cr, context, font, kLine1, 70, 2);
        drawLine(cr, context, font, kLine2, 70, 26);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        for (int half = 0; half < 2; ++half) {
            cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 630, 48);
            cairo_t* crop = cairo_create(piece);
            cairo_set_source_surface(crop, surface, 0, -48.0 * half);
            cairo_set_operator(crop, CAIRO_OPERATOR_SOURCE);
            cairo_paint(crop);
            cairo_destroy(crop);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(piece));
            cairo_surface_destroy(piece);
        }
        cairo_surface_destroy(surface);
    }
    g_object_unref(context);
    pango_font_description_free(font);
    cairo_surface_destroy(background);
}
BENCHMARK(BM_FlipPrintFramePangoCairo)->Unit(benchmark::kMicrosecond);

}  // namespace kitflip_bench

// 1,000 label-sized texts (the fonts and sizes of the app's labels, one to a
// few lines, a third of them truncated on one line) each measured with
// sizeWithFont:constrainedToSize:lineBreakMode: and drawn with
// drawInRect:withFont:lineBreakMode:alignment: into a screen-sized image
// context at scale 2, and for reference the same layouts made, measured and
// drawn with Pango directly on the text engine's font map (one layout to
// measure and one to draw, as the string functions make). Goal: the string
// functions within 1.3 times the reference.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "CTFontSetup.h"
#include "Foundation/NSString.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"

namespace {

// One text to lay out, with everything both benchmarks need to treat it alike: `labels()` builds
// the list once per run, before the timed loop, and the UIKit and Pango loops then walk it in the
// same order. The UIKit path uses the whole box, while the Pango path reads only its width and
// origin and takes the line limit from `oneLine`.
struct Label {
    std::shared_ptr<NSString> text;
    UIFontRef font;
    CGRect box;
    NSLineBreakMode mode;
    bool oneLine;
};

// Builds the same 1,000 labels on each call, since every choice derives from the index. Text,
// face, width and mode repeat together every 60 labels. For example, i = 3 gives "Boarding 07:45"
// in face 21 % 6 = 3, width index 9 % 4 = 1 (150 points), one line with middle truncation, at y =
// 66.
std::vector<Label> labels() {
    const std::array<const char*, 10> texts = {
        "SK 1415",
        "Copenhagen",
        "Gate B12 closes 20 minutes before departure",
        "Boarding 07:45",
        "Your flight to Stockholm Arlanda is now boarding at gate 7. Please have your boarding pass ready.",
        "Seat 14C",
        "Fast track security included",
        "Checked-in baggage: 2 pieces of 23 kg each",
        "Helsinki-Vantaa International Airport, Terminal 2",
        "On time",
    };
    struct Face {
        const char* name;
        CGFloat size;
    };
    const std::array<Face, 6> faces = {Face{"HelveticaNeue", 14},         Face{"HelveticaNeue-Bold", 17},
                                       Face{"Helvetica Neue Bold", 15},   Face{"HelveticaNeueLTStd-Roman", 12},
                                       Face{"HelveticaNeueLTStd-Bd", 13}, Face{"Helvetica-Bold", 16}};
    const std::array<CGFloat, 4> widths = {120, 150, 200, 280};
    std::vector<Label> result;
    for (int i = 0; i < 1000; ++i) {
        Label label;
        label.text = NSStr(texts[static_cast<std::size_t>(i) % texts.size()]);
        const Face& face = faces[static_cast<std::size_t>(i * 7) % faces.size()];
        label.font = UIFont::fontWithName(face.name, face.size);
        CGFloat width = widths[static_cast<std::size_t>(i * 3) % widths.size()];
        label.oneLine = i % 3 == 0;
        // One-line labels have indexes divisible by 3, so even ones (0, 6, 12) truncate at the
        // tail and odd ones (3, 9, 15) in the middle.
        label.mode = label.oneLine ? (i % 2 ? NSLineBreakByTruncatingMiddle : NSLineBreakByTruncatingTail)
                                   : NSLineBreakByWordWrapping;
        // Rows wrap after 25 labels, so the lowest origin is 24 * 22 = 528, inside the 568-point
        // context; later labels draw over earlier ones.
        label.box = CGRectMake(10, (i % 25) * 22, width, label.oneLine ? 20 : 0);
        result.push_back(label);
    }
    return result;
}

void BM_LabelsThroughUIKit(benchmark::State& state) {
    auto items = labels();
    // The context must be current before the fill colour is set and throughout the loop. Making it
    // here keeps its cost out of the timing.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 568), false, 2);
    UIColor::blackColor()->setFill();
    for (auto _ : state) {
        CGFloat total = 0;
        for (const Label& label : items) {
            CGSize size = sizeWithFont(*label.text, label.font, label.box.size, label.mode);
            total += size.height;
            drawInRect(*label.text, label.box, label.font, label.mode, NSTextAlignmentLeft);
        }
        benchmark::DoNotOptimize(total);
    }
    UIGraphicsEndImageContext();
}
BENCHMARK(BM_LabelsThroughUIKit)->Unit(benchmark::kMillisecond);

// The layout the string functions make for a label, made with Pango directly.
PangoLayout* pangoLayout(PangoContext* context, const Label& label, PangoFontDescription* description) {
    // The caller owns the returned layout and must unref it. Pango copies the description, so one
    // description can serve many layouts.
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, label.text->UTF8String(), -1);
    pango_layout_set_font_description(layout, description);
    // Pango widths are in units of 1/1024 point here: 120 becomes 122,880.
    pango_layout_set_width(layout, static_cast<int>(label.box.size.width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (label.oneLine) {
        pango_layout_set_ellipsize(
            layout, label.mode == NSLineBreakByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
        // A negative height counts lines per paragraph, and takes effect only with ellipsizing on:
        // -1 keeps one line.
        pango_layout_set_height(layout, -1);
    }
    return layout;
}

void BM_LabelsOnPango(benchmark::State& state) {
    auto items = labels();
    std::vector<PangoFontDescription*> descriptions;
    for (const Label& label : items) {
        // Kept parallel to `items`, so index i finds a label's description; they are freed after
        // the loop.
        descriptions.push_back(CTFontSetupDescription(label.font->entry().bold, false, label.font->pointSize()));
    }
    PangoContext* context = CTFontSetupCreateContext();
    // 320 by 568 points at scale 2, the same pixel size as the UIKit context.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Label& label = items[i];
            PangoLayout* measured = pangoLayout(context, label, descriptions[i]);
            PangoRectangle logical;
            // Pango lays text out lazily, so asking for the extents is what makes it do the
            // measuring work.
            pango_layout_get_extents(measured, nullptr, &logical);
            // Rounds up to whole points: 17,500 units are 17.09 points and count as 18.
            total += std::ceil(static_cast<double>(logical.height) / PANGO_SCALE);
            g_object_unref(measured);
            PangoLayout* drawn = pangoLayout(context, label, descriptions[i]);
            cairo_move_to(cr, label.box.origin.x, label.box.origin.y);
            pango_cairo_show_layout(cr, drawn);
            g_object_unref(drawn);
        }
        benchmark::DoNotOptimize(total);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(context);
    for (auto* description : descriptions) pango_font_description_free(description);
}
BENCHMARK(BM_LabelsOnPango)->Unit(benchmark::kMillisecond);

}  // namespace

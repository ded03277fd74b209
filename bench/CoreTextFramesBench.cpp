// 200 message texts (the feedback list's: one to five lines in the system
// font at 15 points, a link in each underlined and coloured) each measured
// with a suggested frame size at the cell's width, set in a frame of that
// size, hit-tested at three points through its lines and drawn into a
// screen-sized bitmap context at scale 2 with the flipped text transform of
// the attributed label. For reference the same texts with the same
// attributes laid out with Pango directly on the text engine's font map,
// measured, hit-tested at the same points and drawn. Goal: Core Text within
// 1.5 times the reference.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "CTFontSetup.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreText/CoreText.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// The link range is counted in characters for the attributed string and in UTF-8 bytes for Pango.
// The same numbers serve both just because the sentences are pure ASCII; other text would need two
// ranges.
struct Message {
    std::string text;
    NSRange link;
    CGFloat width;
};

std::vector<Message> messages() {
    const std::array<const char*, 6> sentences = {
        "Thanks for the update, the new boarding pass layout is much easier to read at the gate. ",
        "The app crashed when I opened my booking for tomorrow's flight to Copenhagen. ",
        "Could you add the terminal and gate to the notification? ",
        "Seat selection shows the wrong row numbers on the A321, see https://example.com/seatmap for a picture. ",
        "Works fine now, thank you! ",
        "I could not check in from Helsinki-Vantaa because the page kept loading for several minutes. ",
    };
    std::vector<Message> result;
    for (int i = 0; i < 200; ++i) {
        Message m;
        int count = 1 + i % 3;
        // Stepping by five among six sentences moves back one at a time, so a message never
        // repeats a sentence: i = 2 has three and takes 2, 1 and 0. The sentences end in a space
        // that separates them, and the last one is dropped below.
        for (int j = 0; j < count; ++j) m.text += sentences[static_cast<std::size_t>(i + j * 5) % sentences.size()];
        m.text.pop_back();
        // A link over the third word onwards, 12 characters long.
        m.link = NSMakeRange(std::min<std::size_t>(m.text.size() - 12, 10 + static_cast<std::size_t>(i % 7)), 12);
        m.width = i % 2 ? 300 : 280;
        result.push_back(m);
    }
    return result;
}

CGColorRef rgb(CGFloat r, CGFloat g, CGFloat b) {
    const CGFloat components[4] = {r, g, b, 1};
    return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
}

// The order of the calls matters: black covers the whole text first, and blue then replaces it
// within the link. The two colours are created once and shared by all the texts.
std::shared_ptr<NSAttributedString> attributed(const Message& m, const CTFontRef& font,
                                               const CTParagraphStyleRef& style) {
    auto text = std::make_shared<NSMutableAttributedString>(*NSAttributedString::attributedStringWithString(m.text));
    NSRange all = NSMakeRange(0, text->length());
    static const CGColorRef black = rgb(0, 0, 0), blue = rgb(0, 0, 1);
    text->addAttribute(kCTFontAttributeName, font, all);
    text->addAttribute(kCTForegroundColorAttributeName, black, all);
    text->addAttribute(kCTParagraphStyleAttributeName, style, all);
    text->addAttribute(kCTForegroundColorAttributeName, blue, m.link);
    text->addAttribute(kCTUnderlineStyleAttributeName, NSNumber::numberWithBool(true), m.link);
    return text;
}

// The points hit-tested, in the text's box (y down).
constexpr std::array<CGPoint, 3> kPoints = {CGPoint{12, 8}, CGPoint{150, 26}, CGPoint{60, 44}};

void BM_MessagesThroughCoreText(benchmark::State& state) {
    auto items = messages();
    auto font = CTFontCreateWithName(".HelveticaNeueInterface-M3", 15);
    CTTextAlignment left = kCTTextAlignmentLeft;
    // The setting holds the address of left and not its value, so left has to exist until the
    // style has been created.
    CTParagraphStyleSetting setting{kCTParagraphStyleSpecifierAlignment, sizeof left, &left};
    auto style = CTParagraphStyleCreate(&setting, 1);
    std::vector<std::shared_ptr<NSAttributedString>> texts;
    for (const Message& m : items) texts.push_back(attributed(m, font, style));
    constexpr CGBitmapInfo kPremultipliedFirst = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    // A null buffer and zero bytes per row leave the memory and the row length to the context.
    auto context = CGBitmapContextCreate(nullptr, 640, 1136, 8, 0, CGColorSpaceCreateDeviceRGB(), kPremultipliedFirst);
    // The image context's flip at scale 2, then the label's own.
    CGContextTranslateCTM(context, 0, 1136);
    // Together with the translation this maps a point (x, y) to pixel (2x, 1136 - 2y), so user
    // space is 320 by 568 with y running down.
    CGContextScaleCTM(context, 2, -2);
    for (auto _ : state) {
        long found = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Message& m = items[i];
            // Made anew for every message in every iteration, so typesetting is part of the
            // measured work; the attributed strings are prepared outside the loop.
            auto framesetter = CTFramesetterCreateWithAttributedString(texts[i]);
            // The range (0, 0) stands for the text to its end, and DBL_MAX leaves the height open,
            // so just the width limits the lines.
            CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr,
                                                                       {m.width, DBL_MAX}, nullptr);
            // The height is rounded up so that the last line is not squeezed out by a fraction of
            // a point. Messages start at one of eight heights, from 0 to 420 in steps of 60, and
            // draw over earlier ones.
            CGRect rect = CGRectMake(10, static_cast<CGFloat>(i % 8) * 60, m.width, std::ceil(size.height));
            auto frame =
                CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(rect, nullptr), nullptr);
            auto lines = CTFrameGetLines(frame);
            std::vector<CGPoint> origins(lines.size());
            CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
            for (CGPoint p : kPoints) {
                // Line origins are measured upwards from the bottom of the frame, while the points
                // count down from the top. In a frame 54 high, the point at y = 8 becomes 46. A
                // point below a short text comes out negative and normally meets no line.
                CGFloat flippedY = rect.size.height - p.y;
                for (std::size_t l = 0; l < lines.size(); ++l) {
                    CGFloat ascent = 0, descent = 0;
                    double width = CTLineGetTypographicBounds(lines[l], &ascent, &descent, nullptr);
                    // A line is hit between its descent and its ascent and within its width. The
                    // break ends the search at the first such line, so a point adds at most one
                    // index.
                    if (flippedY >= origins[l].y - descent && flippedY <= origins[l].y + ascent && p.x <= width) {
                        found += CTLineGetStringIndexForPosition(lines[l], {p.x - origins[l].x, 0});
                        break;
                    }
                }
            }
            CGContextSaveGState(context);
            CGContextSetTextMatrix(context, CGAffineTransformIdentity);
            // The three steps turn y into 2 * origin + height - y, which flips the box in place:
            // with origin 60 and height 36, 60 becomes 96 and 96 becomes 60. This undoes the
            // context's own flip for the glyphs. Restoring the state afterwards keeps the flips
            // from piling up over the messages.
            CGContextTranslateCTM(context, 0, rect.origin.y + rect.size.height);
            CGContextScaleCTM(context, 1, -1);
            CGContextTranslateCTM(context, 0, -rect.origin.y);
            CTFrameDraw(frame, context);
            CGContextRestoreGState(context);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MessagesThroughCoreText)->Unit(benchmark::kMillisecond);

void BM_MessagesOnPango(benchmark::State& state) {
    auto items = messages();
    PangoFontDescription* description = CTFontSetupDescription(false, false, 15);
    PangoContext* context = CTFontSetupCreateContext();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(surface);
    // Cairo's y axis already runs down, so the scale is enough and no flip is needed here.
    cairo_scale(cr, 2, 2);
    for (auto _ : state) {
        long found = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Message& m = items[i];
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_text(layout, m.text.data(), static_cast<int>(m.text.size()));
            pango_layout_set_font_description(layout, description);
            // Pango counts in units of 1/1024, so a width of 280 becomes 286,720. The extents and
            // hit points below are converted the same way.
            pango_layout_set_width(layout, static_cast<int>(m.width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            PangoAttrList* attributes = pango_attr_list_new();
            // Inserting hands the attribute over to the list, so it is not freed here. The layout
            // takes its own reference to the list, which is why the local one can be released
            // right after setting it.
            auto add = [&](PangoAttribute* attribute) {
                attribute->start_index = static_cast<guint>(m.link.location);
                attribute->end_index = static_cast<guint>(NSMaxRange(m.link));
                pango_attr_list_insert(attributes, attribute);
            };
            add(pango_attr_foreground_new(0, 0, 65535));
            add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attributes);
            pango_attr_list_unref(attributes);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            CGFloat height = std::ceil(static_cast<CGFloat>(logical.height) / PANGO_SCALE);
            for (CGPoint p : kPoints) {
                int index = 0, trailing = 0;
                if (p.y < height && pango_layout_xy_to_index(layout, static_cast<int>(p.x * PANGO_SCALE),
                                                             static_cast<int>(p.y * PANGO_SCALE), &index, &trailing)) {
                    // Pango returns the start of the character hit and, separately, whether the
                    // point lies in its trailing half. Adding the two gives an insertion index,
                    // the kind of position Core Text returns.
                    found += index + trailing;
                }
            }
            // Colours the text outside the link, which has no foreground attribute of its own.
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_move_to(cr, 10, static_cast<CGFloat>(i % 8) * 60);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
        benchmark::DoNotOptimize(found);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(context);
    pango_font_description_free(description);
}
BENCHMARK(BM_MessagesOnPango)->Unit(benchmark::kMillisecond);

}  // namespace

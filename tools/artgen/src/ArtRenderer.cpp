/*
 * Draws recipes into Cairo image surfaces and saves them as PNG files. ArtWriteImages goes through
 * the recipes at both scales and calls ArtRenderImage, which scales the context once so that the
 * drawing helpers can work in points. The shape is drawn first, then the glyphs, then the texts,
 * each over what is already there. Text depends on a font map that is built at first use and
 * shared by all later images. Faults travel upwards as message strings, an empty one meaning
 * success.
 */
#include "ArtRenderer.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <string>

namespace artgen {

namespace {

// The font files the app's text engine pins, so that the images' text looks the
// same on every machine whatever fonts it has installed.
constexpr const char* kPinnedFonts[] = {
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// Holds one of two outcomes: a map with an empty error, or a null map with the reason.
struct PinnedFonts {
    PangoFontMap* map = nullptr;
    std::string error;
};

// The static is filled by the first call and kept until the program ends, failure included, so a
// missing file is not looked for again. Recipes without text never come here and need no fonts.
const PinnedFonts& pinnedFonts() {
    static const PinnedFonts fonts = [] {
        PinnedFonts made;
        FcConfig* config = FcConfigCreate();  // no configuration files: no system fonts
        for (const char* file : kPinnedFonts) {
            // Every file on the list is required, whichever one a text would use: a missing bold
            // file stops a regular text too.
            if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
                FcConfigDestroy(config);
                made.error = std::string("the font file ") + file + " is missing";
                return made;
            }
        }
        // The FreeType kind is asked for by name because the cast below needs a map that works
        // through fontconfig, which the platform's default map need not do.
        made.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(made.map), config);
        // The map holds its own reference to the configuration, so this gives up only ours.
        FcConfigDestroy(config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(made.map), 72);  // a size in points is in pixels at 1x
        return made;
    }();
    return fonts;
}

// Cairo takes straight components here and premultiplies them itself, which matches ArtColor.
void setColor(cairo_t* cr, const ArtColor& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

// Adds a closed path and paints nothing; the caller fills or strokes it. The clamp turns a
// negative radius into square corners and limits a large one to half the shorter side, where the
// ends become semicircles.
void roundedRect(cairo_t* cr, const ArtRect& rect, double radius) {
    radius = std::clamp(radius, 0.0, std::min(rect.width, rect.height) / 2);
    const double right = rect.x + rect.width, bottom = rect.y + rect.height;
    constexpr double quarter = std::numbers::pi / 2;
    // Without a new sub-path, cairo_arc would first draw a line from wherever the last path ended.
    // Between the four arcs that same joining line is wanted: it makes the straight edges. With y
    // pointing down, growing angles run clockwise, starting at the top right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, rect.y + radius, radius, -quarter, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, quarter);
    cairo_arc(cr, rect.x + radius, bottom - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, rect.x + radius, rect.y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// Paints the background, then the border over it. Readers of recipes refuse a fill together with a
// gradient; should both be set, the fill is used.
void drawShape(cairo_t* cr, const ArtRecipe& recipe, const ArtRect& shape) {
    if (recipe.fill || recipe.gradient) {
        roundedRect(cr, shape, recipe.cornerRadius);
        if (recipe.fill) {
            setColor(cr, *recipe.fill);
            cairo_fill(cr);
        } else {
            const auto& gradient = *recipe.gradient;
            // The gradient line spans the shape and not the image, so with an inset the end
            // colours still fall on the shape's own edges.
            cairo_pattern_t* pattern = gradient.horizontal
                                           ? cairo_pattern_create_linear(shape.x, 0, shape.x + shape.width, 0)
                                           : cairo_pattern_create_linear(0, shape.y, 0, shape.y + shape.height);
            const auto stop = [&](double offset, const ArtColor& color) {
                cairo_pattern_add_color_stop_rgba(pattern, offset, color.red, color.green, color.blue, color.alpha);
            };
            stop(0, gradient.from);
            stop(1, gradient.to);
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
            // The context keeps its own reference to the source pattern, so ours can go.
            cairo_pattern_destroy(pattern);
        }
    }
    if (recipe.border) {
        // The border lies inside the shape: its outer edge is the shape's edge.
        const double half = recipe.border->width / 2;
        // A stroke covers half its width on either side of the path, so the path moves inwards by
        // that half. With a width of 2 on a shape from 0 to 44 it runs from 1 to 43 and the ink
        // covers 0 to 2 and 42 to 44. The radius shrinks equally, 8 to 7, which keeps the outer
        // curve at 8.
        roundedRect(cr, {shape.x + half, shape.y + half, shape.width - 2 * half, shape.height - 2 * half},
                    recipe.cornerRadius - half);
        setColor(cr, recipe.border->color);
        cairo_set_line_width(cr, recipe.border->width);
        cairo_stroke(cr);
    }
}

// A plane seen from above, nose up, as the right half of its outline in a box of
// -1...1 on both axes (y down); the left half is its mirror image.
struct PlanePoint {
    double x, y;
};
// The order is that of the outline, nose to tail, since fillPlane joins neighbours with lines. The
// first and last points have x = 0, so the mirrored half meets this one without a gap.
constexpr PlanePoint kPlaneHalfOutline[] = {
    {0.00, -1.00},  // the nose
    {0.12, -0.84},  // the fuselage ...
    {0.12, -0.22},  // ... to the wing's root
    {1.00, 0.24},   // the wing tip's leading
    {1.00, 0.40},   // and trailing corner
    {0.12, 0.18},   // the wing's root, trailing edge
    {0.12, 0.68},   // the fuselage to the tail plane
    {0.46, 0.88},   // the tail plane's tip
    {0.46, 1.00},   //
    {0.00, 0.92},   // the tail's end, on the centre line
};

// Fills the plane in the box, its nose towards the direction.
void fillPlane(cairo_t* cr, const ArtRect& box, const std::string& direction) {
    const double midX = box.x + box.width / 2, midY = box.y + box.height / 2;
    // The turn from nose-up to the direction, clockwise on screen (y down).
    const auto place = [&](double u, double v) {
        // Direction "up" needs no turn and falls through. For "right" the nose (0, -1) becomes (1,
        // 0), the middle of the box's right edge. The turn happens before the scaling to the box,
        // so in a box that is not square the plane is stretched to fit after turning.
        double x = u, y = v;
        if (direction == "right") {
            x = -v, y = u;
        } else if (direction == "down") {
            x = -u, y = -v;
        } else if (direction == "left") {
            x = v, y = -u;
        }
        return PlanePoint{midX + x * box.width / 2, midY + y * box.height / 2};
    };
    bool first = true;
    for (const auto& point : kPlaneHalfOutline) {
        const auto at = place(point.x, point.y);
        first ? cairo_move_to(cr, at.x, at.y) : cairo_line_to(cr, at.x, at.y);
        first = false;
    }
    // Goes back from tail to nose with x negated, so that the outline continues round instead of
    // crossing itself. The two centre points are visited twice, which adds nothing to the filled
    // area.
    for (auto it = std::rbegin(kPlaneHalfOutline); it != std::rend(kPlaneHalfOutline); ++it) {
        const auto at = place(-it->x, it->y);
        cairo_line_to(cr, at.x, at.y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Draws one glyph in its box, given in points. Kinds made of lines leave the switch by break and
// share the stroke at the end; dot and plane fill their own path and return. Lines run along the
// very edges of the box, so the ink reaches half a line width beyond it: 1 point for a width of 2.
void drawGlyph(cairo_t* cr, const ArtGlyph& glyph, const ArtRect& box) {
    const double left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
    const double midX = box.x + box.width / 2, midY = box.y + box.height / 2;
    setColor(cr, glyph.color);
    cairo_set_line_width(cr, glyph.lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const auto line = [&](double x1, double y1, double x2, double y2) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    };
    switch (glyph.kind) {
        case ArtGlyphKind::chevron:
            if (glyph.direction == "right") {
                cairo_move_to(cr, left, top), cairo_line_to(cr, right, midY), cairo_line_to(cr, left, bottom);
            } else if (glyph.direction == "left") {
                cairo_move_to(cr, right, top), cairo_line_to(cr, left, midY), cairo_line_to(cr, right, bottom);
            } else if (glyph.direction == "down") {
                cairo_move_to(cr, left, top), cairo_line_to(cr, midX, bottom), cairo_line_to(cr, right, top);
            } else {
                cairo_move_to(cr, left, bottom), cairo_line_to(cr, midX, top), cairo_line_to(cr, right, bottom);
            }
            break;
        case ArtGlyphKind::cross:
            line(left, top, right, bottom);
            line(right, top, left, bottom);
            break;
        case ArtGlyphKind::plus:
            line(midX, top, midX, bottom);
            line(left, midY, right, midY);
            break;
        case ArtGlyphKind::bars:
            for (int bar = 0; bar < glyph.count; ++bar) {
                // The bars spread evenly with the outer ones on the box's edges: three in a height
                // of 20 lie at 0, 10 and 20 from the top. A single bar goes to the middle, as the
                // formula would divide by zero.
                const double y = glyph.count == 1 ? midY : top + box.height * bar / (glyph.count - 1);
                line(left, y, right, y);
            }
            break;
        case ArtGlyphKind::dot:
            cairo_save(cr);
            cairo_translate(cr, midX, midY);
            // A unit circle is scaled into an ellipse that fills the box. The small minimum
            // matters because a rect may have zero width or height, and a scale of 0 would put the
            // context into an error state in which all later drawing is ignored.
            cairo_scale(cr, std::max(box.width, 1e-6) / 2, std::max(box.height, 1e-6) / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            // The path keeps its transformed points, so the scale can be undone before the fill.
            cairo_restore(cr);
            cairo_fill(cr);
            return;
        case ArtGlyphKind::plane:
            fillPlane(cr, box, glyph.direction);
            return;
    }
    // One stroke for the whole path paints the crossing of a cross or plus just once, so a
    // translucent colour does not get darker there.
    cairo_stroke(cr);
}

// Sets one text in its box and answers an empty string, or the font message when the map could not
// be made.
std::string drawText(cairo_t* cr, const ArtText& text, const ArtRect& box) {
    const auto& fonts = pinnedFonts();
    if (!fonts.map) return fonts.error;
    PangoContext* context = pango_font_map_create_context(fonts.map);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would fit letters and advances to the pixel grid, differently at 1x and 2x; without
    // it both sizes get the same layout.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Takes over the context's scale, and so must come before the layout is made and measured.
    pango_cairo_update_context(cr, context);

    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    // DejaVu Sans serves the characters that Nimbus Sans lacks.
    pango_font_description_set_family(description, "Nimbus Sans,DejaVu Sans");
    pango_font_description_set_weight(description, text.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, text.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.text.c_str(), -1);
    // Alignment and the ellipsis both need this width: text that is too long for the box is cut
    // with an ellipsis at its end. Pango counts in units of 1/1024, so 40 points are 40960.
    pango_layout_set_width(layout, static_cast<int>(box.width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, text.align == "left"    ? PANGO_ALIGN_LEFT
                                       : text.align == "right" ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_CENTER);
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    setColor(cr, text.color);
    // Centres by the measured height: 14 in a box of 44 starts 15 below its top. Text taller than
    // the box gives a negative offset and sticks out equally above and below.
    cairo_move_to(cr, box.x, box.y + (box.height - static_cast<double>(height) / PANGO_SCALE) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(context);
    return {};
}

}  // namespace

ArtRendering ArtRenderImage(const ArtRecipe& recipe, int scale) {
    ArtSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, recipe.width * scale, recipe.height * scale));
    // Cairo answers an error surface rather than null, so the status has to be asked. The largest
    // recipe, 2048 points square at 2x, takes 4096 × 4096 × 4 bytes, or 64 MiB.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return {nullptr, recipe.source + ": image \"" + recipe.name + "\": no room for its pixels"};
    }
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // An inset of 2 in a 44 by 30 image gives a shape at (2, 2) of 40 by 26. Glyphs and texts
    // without a rect of their own are placed in it.
    const ArtRect shape{recipe.inset, recipe.inset, recipe.width - 2 * recipe.inset, recipe.height - 2 * recipe.inset};
    drawShape(cr, recipe, shape);
    for (const auto& glyph : recipe.glyphs) drawGlyph(cr, glyph, glyph.rect.value_or(shape));
    std::string error;
    for (const auto& text : recipe.texts) {
        error = drawText(cr, text, text.rect.value_or(shape));
        if (!error.empty()) break;
    }
    cairo_destroy(cr);
    if (!error.empty()) return {nullptr, recipe.source + ": image \"" + recipe.name + "\": " + error};
    // Finishes pending drawing, so that the caller may read the pixels directly.
    cairo_surface_flush(surface.get());
    return {std::move(surface), {}};
}

// Stops at the first fault; images finished before it stay in the folder.
std::string ArtWriteImages(const std::vector<ArtRecipe>& recipes, const std::string& folder) {
    std::error_code code;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, code);
    if (code) return folder + ": cannot be made: " + code.message();
    for (const auto& recipe : recipes) {
        for (int scale : {1, 2}) {
            auto rendering = ArtRenderImage(recipe, scale);
            if (!rendering.surface) return rendering.error;
            const auto path = std::filesystem::path(folder) / recipe.fileName(scale);
            // The temporary file lies beside its target, so the rename stays within one file
            // system and replaces an older image in a single step. A failed write removes the
            // partial file, and the older image remains.
            const auto temporary = path.string() + ".partial";
            if (cairo_surface_write_to_png(rendering.surface.get(), temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
                std::filesystem::remove(temporary, code);
                return temporary + ": cannot be written";
            }
            std::filesystem::rename(temporary, path, code);
            if (code) return path.string() + ": cannot be written: " + code.message();
        }
    }
    return {};
}

}  // namespace artgen

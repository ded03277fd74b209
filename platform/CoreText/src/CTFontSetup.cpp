/*
 * Sets Pango up to draw from a fixed list of font files, unhinted, so measures do not follow the
 * machine's font configuration. One font map is built on first use and kept; each thread has its
 * own shared context on it. Callers hold the one lock around their Pango work.
 */
#include "CTFontSetup.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include "Foundation/NSException.h"

namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-BoldItalic.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

PangoFontMap* makeFontMap() {
    // An empty configuration (no configuration files, so no system fonts)
    // holding the pinned files only.
    FcConfig* config = FcConfigCreate();
    for (const char* file : kFontFiles) {
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
            NSException::raise(NSInternalInconsistencyException,
                               std::string("the text engine's font file is missing: ") + file);
        }
    }
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    // The map holds its own reference to the configuration, so this one can go.
    FcConfigDestroy(config);
    // At 72 dots per inch a point is one unit, so point sizes and absolute sizes agree.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    return map;
}

}  // namespace

std::unique_lock<std::recursive_mutex> CTFontSetupLock() {
    // Recursive because a holder may lock again: making a CTFont inside a paint callback of
    // CTDrawAtTextPositions would deadlock on a plain mutex.
    static std::recursive_mutex mutex;
    return std::unique_lock(mutex);
}

PangoFontMap* CTFontSetupFontMap() {
    static PangoFontMap* const map = makeFontMap();
    return map;
}

PangoContext* CTFontSetupCreateContext() {
    PangoContext* context = pango_font_map_create_context(CTFontSetupFontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Glyph positions keep their fractions; rounding them would make a line's width drift from the
    // sum of its unhinted advances.
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

PangoContext* CTFontSetupSharedContext() {
    struct Holder {
        PangoContext* context = CTFontSetupCreateContext();
        // Runs when the thread ends, and takes the lock because the context refers to the font map
        // other threads may be using.
        ~Holder() {
            auto lock = CTFontSetupLock();
            g_object_unref(context);
        }
    };
    thread_local Holder holder;
    return holder.context;
}

PangoFontDescription* CTFontSetupDescription(bool bold, bool italic, double size) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, "Nimbus Sans,DejaVu Sans");
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Absolute sizes count in Pango units, 1024 to one, so 12 is stored as 12288; the map's
    // resolution does not scale them.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    return description;
}

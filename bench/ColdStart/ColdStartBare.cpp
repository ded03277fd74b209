// The reference of the cold-start benchmark: a bare program that sets up the
// text engine's pinned fonts and Cairo, decodes the same image files and draws
// the same images, labels and button titles as the small app into a 640 x 1136
// image, checks it and ends at once. Exit status as ColdStartApp's.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CTFontSetup.h"
#include "ColdStartScreen.h"

namespace {

std::string imageFolder;

void drawImage(cairo_t* cr, const cold_start::ImageItem& item) {
    cairo_surface_t* image = cairo_image_surface_create_from_png((imageFolder + "/" + item.file).c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "ColdStartBare: cannot read %s\n", item.file.c_str());
        std::exit(1);
    }
    // Images of scale 2 on a frame of scale 2: one image pixel a frame pixel.
    cairo_save(cr);
    cairo_translate(cr, item.box.x, item.box.y);
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// One line in the box, cut with an ellipsis, centred vertically (and across
// when asked), as a label and a button's title show their text.
void drawText(cairo_t* cr, PangoContext* context, const std::string& text, const cold_start::Box& box, bool bold,
              double size, bool centred) {
    PangoFontDescription* description = CTFontSetupDescription(bold, false, size);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(box.width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    cairo_move_to(cr, box.x, box.y + (box.height - height) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    pango_font_description_free(description);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ColdStartBare IMAGE-FOLDER\n");
        return 2;
    }
    imageFolder = argv[1];
    PangoContext* context = CTFontSetupCreateContext();
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_t* cr = cairo_create(frame);
    cairo_scale(cr, 2, 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawImage(cr, cold_start::kBar);
    for (const auto& icon : cold_start::icons()) drawImage(cr, icon);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const auto& label : cold_start::labels()) {
        drawText(cr, context, label.text, label.box, label.bold, label.size, false);
    }
    cairo_set_source_rgb(cr, 0, 122.0 / 255, 1);
    for (const auto& button : cold_start::kButtons) drawText(cr, context, button.title, button.box, false, 15, true);
    cairo_surface_flush(frame);
    const auto* row = cairo_image_surface_get_data(frame) + cold_start::kProbeY * cairo_image_surface_get_stride(frame);
    const bool shown = reinterpret_cast<const uint32_t*>(row)[cold_start::kProbeX] == cold_start::kBarColor;
    // The frame is made: the process ends here, without tearing anything down.
    std::_Exit(shown ? 0 : 1);
}

// The image files of ColdStartScreen.h, written with Cairo into a temporary
// folder once per benchmark program and removed at its end; the programs that
// draw the screen are handed the folder.
#pragma once

#include <cairo.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ColdStartScreen.h"

namespace cold_start {

inline void writePNG(const std::string& path, int size, int height, uint32_t color, bool disc) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0, 1);
    if (disc) {
        cairo_arc(cr, size / 2.0, height / 2.0, size / 2.0 - 2, 0, 6.283185307179586);
        cairo_fill(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

class ImageFolder {
public:
    ImageFolder() {
        char pattern[] = "/tmp/wayminder-cold-start-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        path_ = pattern;
        writePNG(path_ + "/" + kBar.file, 640, 88, kBarColor, false);
        int i = 0;
        for (const auto& icon : icons()) {
            writePNG(path_ + "/" + icon.file, kIconPixels, kIconPixels,
                     0x204080u + static_cast<uint32_t>(i++) * 0x140C00u, true);
        }
    }
    ~ImageFolder() { std::filesystem::remove_all(path_); }
    ImageFolder(const ImageFolder&) = delete;
    ImageFolder& operator=(const ImageFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program's one folder.
inline const ImageFolder& imageFolder() {
    static ImageFolder folder;
    return folder;
}

}  // namespace cold_start

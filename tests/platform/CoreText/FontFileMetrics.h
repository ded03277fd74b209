// The metrics of a font file as FreeType reads them, to check the text
// engine's against (the CoreText and UIKit tests include this).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

namespace font_file {

inline constexpr const char* kRegular = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline constexpr const char* kBold = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";

// The hhea ascender, descender (positive, below the baseline) and line gap
// and the underline thickness of a font file, in points at the given size.
struct Metrics {
    double ascent, descent, lineGap, underlineThickness;
};

inline Metrics metrics(const char* path, double size) {
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double scale = size / face->units_per_EM;
    Metrics m{hhea->Ascender * scale, -hhea->Descender * scale, hhea->Line_Gap * scale,
              face->underline_thickness * scale};
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return m;
}

}  // namespace font_file

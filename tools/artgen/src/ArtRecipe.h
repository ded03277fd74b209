// The recipe of a generated image, as the recipe tables (app/Resources/Art/*.json)
// describe it; the format is described in docs/ARCHITECTURE.md ("Generated images").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace artgen {

// A colour with straight (not premultiplied) components in 0...1.
struct ArtColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// A rectangle in points, origin top left.
struct ArtRect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct ArtGradient {
    ArtColor from, to;
    bool horizontal = false;  // vertical (top to bottom) unless "horizontal"
};

struct ArtBorder {
    double width = 1;
    ArtColor color;
};

enum class ArtGlyphKind { chevron, cross, plus, bars, dot, plane };

// A simple figure drawn in a rectangle of the image (the shape's rectangle when none is given).
struct ArtGlyph {
    ArtGlyphKind kind = ArtGlyphKind::dot;
    std::optional<ArtRect> rect;
    ArtColor color;
    double lineWidth = 2;
    std::string direction = "right";  // chevron, plane: the way it points, "left", "right", "up" or "down"
    int count = 3;                    // bars: how many
};

// One line of text in the pinned fonts, centred vertically in its rectangle.
struct ArtText {
    std::string text;
    std::optional<ArtRect> rect;
    double size = 12;
    bool bold = false;
    ArtColor color;
    std::string align = "center";  // "left", "center" or "right"
};

struct ArtRecipe {
    std::string name;           // the file name at 1x, "name.png"; the 2x file is "name@2x.png"
    int width = 0, height = 0;  // in points
    double inset = 0;           // the shape's rectangle: the image inset by this much on every side
    std::optional<ArtColor> fill;
    std::optional<ArtGradient> gradient;
    double cornerRadius = 0;
    std::optional<ArtBorder> border;
    std::vector<ArtGlyph> glyphs;
    std::vector<ArtText> texts;
    std::string source;  // the recipe table it came from, for messages

    // The name of the file at the given scale (1 or 2).
    std::string fileName(int scale) const;
};

struct ArtRecipeTable {
    std::vector<ArtRecipe> recipes;
    std::string error;  // empty when every recipe of the table is sound
};

// Reads the recipe table at `path`. Any fault (no JSON, an unknown field, a missing
// or bad name, a bad size or colour) gives no recipes and one message that names
// the file and the recipe.
ArtRecipeTable ArtReadRecipeTable(const std::string& path);

// Reads the recipe tables in order; two recipes of one name are a fault too.
ArtRecipeTable ArtReadRecipeTables(const std::vector<std::string>& paths);

}  // namespace artgen

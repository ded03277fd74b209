/*
 * Turns JSON recipe tables into checked ArtRecipe values. ArtReadRecipeTables reads the tables one
 * after another through ArtReadRecipeTable, which parses a whole file and passes each list element
 * to readRecipe; that in turn passes glyph and text entries to readGlyph and readText. They all
 * take their values through one Reader, whose fail throws a RecipeFault. ArtReadRecipeTable
 * catches it, so callers get a message in the result and the first fault ends the reading.
 */
#include "ArtRecipe.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace artgen {

namespace {

using nlohmann::json;

// A fault of the table being read; caught where the table is read and turned into its message.
struct RecipeFault {
    std::string message;
};

// The largest side of an image, in points: far above anything a 320-point screen shows.
constexpr int kMaxSide = 2048;

// Checks JSON values for one recipe and converts them. Each check either answers a usable value or
// throws with the recipe's place in front of the message, so the code that calls it needs no error
// branches.
class Reader {
public:
    explicit Reader(std::string where) : where_(std::move(where)) {}

    [[noreturn]] void fail(const std::string& what) const { throw RecipeFault{where_ + ": " + what}; }

    // Refuses any key outside the known list, so that a misspelt "colour" is reported instead of
    // quietly leaving the default. It does not look for fields that are absent; callers test the
    // required ones with contains. They must do so before indexing, because operator[] on a const
    // json requires the key to exist.
    void checkFields(const json& object, const std::string& what, std::initializer_list<const char*> known) const {
        if (!object.is_object()) fail(what + " must be an object");
        for (const auto& [key, value] : object.items()) {
            bool found = false;
            for (const char* name : known) found = found || key == name;
            if (!found) fail("unknown field \"" + key + "\" in " + what);
        }
    }

    double number(const json& value, const std::string& what, double min, double max) const {
        if (!value.is_number()) fail(what + " must be a number");
        const double number = value.get<double>();
        // Both bounds are allowed values. A NaN would pass the two comparisons, since each is
        // false for it, hence the separate finiteness test.
        if (!std::isfinite(number) || number < min || number > max) {
            std::ostringstream range;
            range << what << " must lie in " << min << "..." << max;
            fail(range.str());
        }
        return number;
    }

    std::string string(const json& value, const std::string& what) const {
        if (!value.is_string()) fail(what + " must be a string");
        return value.get<std::string>();
    }

    ArtColor color(const json& value, const std::string& what) const {
        // A value that is no string becomes an empty text, which fails the shape test below, so
        // both faults share one message.
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        const bool shaped = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                            text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!shaped) fail(what + " must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Two hex digits give 0 to 255, divided into 0...1: "#FF8000" becomes 1.0, 128/255 (about
        // 0.502) and 0.0, with alpha 1 because only nine characters carry one. The shape test has
        // already admitted hex digits alone, so stoi cannot throw here.
        const auto component = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
        return {component(1), component(3), component(5), text.size() == 9 ? component(7) : 1.0};
    }

    // The origin may be negative, so a figure can start outside the image; width and height may be
    // zero but not less.
    ArtRect rect(const json& value, const std::string& what) const {
        if (!value.is_array() || value.size() != 4) fail(what + " must be [x, y, width, height]");
        ArtRect rect{number(value[0], what + " x", -kMaxSide, kMaxSide),
                     number(value[1], what + " y", -kMaxSide, kMaxSide), number(value[2], what + " width", 0, kMaxSide),
                     number(value[3], what + " height", 0, kMaxSide)};
        return rect;
    }

    const std::string& where() const { return where_; }

private:
    std::string where_;
};

// Reads one entry of "glyphs". The kind comes first because direction and count are checked
// against it. Optional fields that are absent keep the defaults of ArtGlyph, and an absent rect
// stays empty for the renderer to replace.
ArtGlyph readGlyph(const Reader& reader, const json& object, const std::string& what) {
    reader.checkFields(object, what, {"kind", "rect", "color", "lineWidth", "direction", "count"});
    ArtGlyph glyph;
    if (!object.contains("kind")) reader.fail(what + " has no \"kind\"");
    const std::string kind = reader.string(object["kind"], what + " kind");
    if (kind == "chevron") {
        glyph.kind = ArtGlyphKind::chevron;
    } else if (kind == "cross") {
        glyph.kind = ArtGlyphKind::cross;
    } else if (kind == "plus") {
        glyph.kind = ArtGlyphKind::plus;
    } else if (kind == "bars") {
        glyph.kind = ArtGlyphKind::bars;
    } else if (kind == "dot") {
        glyph.kind = ArtGlyphKind::dot;
    } else if (kind == "plane") {
        glyph.kind = ArtGlyphKind::plane;
    } else {
        reader.fail(what + " has an unknown kind \"" + kind + "\" (chevron, cross, plus, bars, dot or plane)");
    }
    if (object.contains("rect")) glyph.rect = reader.rect(object["rect"], what + " rect");
    if (!object.contains("color")) reader.fail(what + " has no \"color\"");
    glyph.color = reader.color(object["color"], what + " color");
    if (object.contains("lineWidth"))
        glyph.lineWidth = reader.number(object["lineWidth"], what + " lineWidth", 0.1, 64);
    if (object.contains("direction")) {
        if (glyph.kind != ArtGlyphKind::chevron && glyph.kind != ArtGlyphKind::plane)
            reader.fail(what + ": only a chevron or a plane has a direction");
        glyph.direction = reader.string(object["direction"], what + " direction");
        if (glyph.direction != "left" && glyph.direction != "right" && glyph.direction != "up" &&
            glyph.direction != "down") {
            reader.fail(what + " direction must be \"left\", \"right\", \"up\" or \"down\"");
        }
    }
    if (object.contains("count")) {
        if (glyph.kind != ArtGlyphKind::bars) reader.fail(what + ": only bars have a count");
        glyph.count = static_cast<int>(reader.number(object["count"], what + " count", 1, 16));
        // The cast above cuts off a fraction, so comparing with the original number finds it: 3.5
        // becomes 3, and 3 differs from 3.5. The range check came earlier, which keeps the cast
        // within int.
        if (glyph.count != object["count"].get<double>()) reader.fail(what + " count must be a whole number");
    }
    return glyph;
}

// Reads one entry of "texts". Text and color are required, and the text must not be empty; the
// other fields fall back to the defaults of ArtText.
ArtText readText(const Reader& reader, const json& object, const std::string& what) {
    reader.checkFields(object, what, {"text", "rect", "size", "bold", "color", "align"});
    ArtText text;
    if (!object.contains("text")) reader.fail(what + " has no \"text\"");
    text.text = reader.string(object["text"], what + " text");
    if (text.text.empty()) reader.fail(what + " text is empty");
    if (object.contains("rect")) text.rect = reader.rect(object["rect"], what + " rect");
    if (object.contains("size")) text.size = reader.number(object["size"], what + " size", 1, 512);
    if (object.contains("bold")) {
        if (!object["bold"].is_boolean()) reader.fail(what + " bold must be true or false");
        text.bold = object["bold"].get<bool>();
    }
    if (!object.contains("color")) reader.fail(what + " has no \"color\"");
    text.color = reader.color(object["color"], what + " color");
    if (object.contains("align")) {
        text.align = reader.string(object["align"], what + " align");
        if (text.align != "left" && text.align != "center" && text.align != "right") {
            reader.fail(what + " align must be \"left\", \"center\" or \"right\"");
        }
    }
    return text;
}

// Reads one recipe, throwing RecipeFault at the first thing wrong. The size must be read before
// inset, corner radius and border width, whose limits derive from it.
ArtRecipe readRecipe(const std::string& path, size_t index, const json& object) {
    // Images are counted from 1 in messages. The name is added only if it is already a string, as
    // nothing has been checked at this point and the message must be buildable for any JSON value.
    std::string where = path + ": image " + std::to_string(index + 1);
    if (object.is_object() && object.contains("name") && object["name"].is_string()) {
        where += " (\"" + object["name"].get<std::string>() + "\")";
    }
    const Reader reader(where);
    reader.checkFields(object, "the recipe",
                       {"name", "size", "inset", "fill", "gradient", "cornerRadius", "border", "glyphs", "texts"});
    ArtRecipe recipe;
    recipe.source = path;
    if (!object.contains("name")) reader.fail("the recipe has no \"name\"");
    recipe.name = reader.string(object["name"], "name");
    const std::string stem = recipe.name.size() > 4 ? recipe.name.substr(0, recipe.name.size() - 4) : std::string();
    if (!recipe.name.ends_with(".png") || stem.empty() || stem.find_first_of("/\\") != std::string::npos ||
        stem.ends_with("@2x") || stem.front() == '.') {
        reader.fail("name must be a plain file name \"<name>.png\" (the @2x file is made from it)");
    }

    if (!object.contains("size")) reader.fail("the recipe has no \"size\"");
    const json& size = object["size"];
    if (!size.is_array() || size.size() != 2) reader.fail("size must be [width, height] in points");
    for (int side = 0; side < 2; ++side) {
        const char* what = side == 0 ? "size width" : "size height";
        const double value = reader.number(size[side], what, 1, kMaxSide);
        // A fraction is refused instead of rounded, since the size times the scale must give whole
        // pixels.
        if (value != std::floor(value)) reader.fail(std::string(what) + " must be a whole number of points");
        (side == 0 ? recipe.width : recipe.height) = static_cast<int>(value);
    }

    // Half of the shorter side is the most an inset can take before the shape turns inside out: in
    // a 44 by 30 image it is 15, which leaves a shape of 14 by 0. The same limit, taken from the
    // full image and not from the inset shape, bounds corner radius and border width.
    const double half = std::min(recipe.width, recipe.height) / 2.0;
    if (object.contains("inset")) recipe.inset = reader.number(object["inset"], "inset", 0, half);
    if (object.contains("fill") && object.contains("gradient"))
        reader.fail("a recipe has a fill or a gradient, not both");
    if (object.contains("fill")) recipe.fill = reader.color(object["fill"], "fill");
    if (object.contains("gradient")) {
        const json& gradient = object["gradient"];
        reader.checkFields(gradient, "gradient", {"from", "to", "direction"});
        if (!gradient.contains("from") || !gradient.contains("to")) reader.fail("gradient needs \"from\" and \"to\"");
        // The third member keeps its default, so a gradient without a direction runs from top to
        // bottom.
        ArtGradient value{reader.color(gradient["from"], "gradient from"), reader.color(gradient["to"], "gradient to")};
        if (gradient.contains("direction")) {
            const std::string direction = reader.string(gradient["direction"], "gradient direction");
            if (direction != "vertical" && direction != "horizontal") {
                reader.fail("gradient direction must be \"vertical\" or \"horizontal\"");
            }
            value.horizontal = direction == "horizontal";
        }
        recipe.gradient = value;
    }
    if (object.contains("cornerRadius"))
        recipe.cornerRadius = reader.number(object["cornerRadius"], "cornerRadius", 0, half);
    if (object.contains("border")) {
        const json& border = object["border"];
        reader.checkFields(border, "border", {"width", "color"});
        if (!border.contains("color")) reader.fail("border has no \"color\"");
        ArtBorder value{1, reader.color(border["color"], "border color")};
        if (border.contains("width")) value.width = reader.number(border["width"], "border width", 0.1, half);
        recipe.border = value;
    }
    // The order within each list is kept, and it matters: the renderer draws entries in that
    // order, so a later one covers an earlier one.
    for (const char* list : {"glyphs", "texts"}) {
        if (!object.contains(list)) continue;
        if (!object[list].is_array()) reader.fail(std::string(list) + " must be a list");
        for (size_t at = 0; at < object[list].size(); ++at) {
            const std::string what =
                std::string(list == std::string("glyphs") ? "glyph " : "text ") + std::to_string(at + 1);
            // Comparing through std::string compares the characters; two const char pointers would
            // be compared by address.
            if (list == std::string("glyphs")) {
                recipe.glyphs.push_back(readGlyph(reader, object[list][at], what));
            } else {
                recipe.texts.push_back(readText(reader, object[list][at], what));
            }
        }
    }
    // What counts is whether something was given, not whether it shows: a fill with alpha 0 is
    // enough to pass.
    if (!recipe.fill && !recipe.gradient && !recipe.border && recipe.glyphs.empty() && recipe.texts.empty()) {
        reader.fail("the recipe draws nothing (no fill, gradient, border, glyph or text)");
    }
    return recipe;
}

}  // namespace

std::string ArtRecipe::fileName(int scale) const {
    const std::string stem = name.substr(0, name.size() - 4);
    return scale == 1 ? name : stem + "@" + std::to_string(scale) + "x.png";
}

ArtRecipeTable ArtReadRecipeTable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {{}, path + ": cannot be read"};
    std::ostringstream text;
    text << file.rdbuf();
    // With exceptions switched off, a syntax error comes back as a discarded value, tested next,
    // so the only exception to handle below is RecipeFault.
    const json table = json::parse(text.str(), nullptr, false);
    if (table.is_discarded()) return {{}, path + ": is not JSON"};
    if (!table.is_array()) return {{}, path + ": must be a list of image recipes"};
    ArtRecipeTable result;
    try {
        for (size_t index = 0; index < table.size(); ++index)
            result.recipes.push_back(readRecipe(path, index, table[index]));
    } catch (const RecipeFault& fault) {
        // Recipes read before the fault are dropped with the local result, so a caller never
        // receives half a table. An empty list is no fault and gives no recipes and no error.
        return {{}, fault.message};
    }
    return result;
}

// Gathers all tables into one list, in the order of the paths. The set of names spans every table
// and so also finds two equal names within a single one.
ArtRecipeTable ArtReadRecipeTables(const std::vector<std::string>& paths) {
    ArtRecipeTable all;
    std::set<std::string> names;
    for (const auto& path : paths) {
        auto table = ArtReadRecipeTable(path);
        if (!table.error.empty()) return {{}, table.error};
        for (auto& recipe : table.recipes) {
            // The message names the table that holds the second use. The set keeps its own copy of
            // the name, so moving the recipe away afterwards does not disturb it.
            if (!names.insert(recipe.name).second) {
                return {{}, path + ": image \"" + recipe.name + "\" is made by another recipe too"};
            }
            all.recipes.push_back(std::move(recipe));
        }
    }
    return all;
}

}  // namespace artgen

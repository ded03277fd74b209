// The image generator: reading recipe tables (sound and faulty), drawing them at
// 1x and 2x, and the program's run on good and bad tables.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ArtRecipe.h"
#include "ArtRenderer.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// Checks image recipe tables at three depths: reading JSON into recipes, drawing a recipe to a
// cairo surface, and running the generator as a child process. A test writes a table into a
// temporary folder or takes the fixture, hands it to the reader, and passes the resulting recipes
// to the renderer or the writer. Pictures are judged by probing pixels at positions worked out
// from the recipe's points times the scale, with a tolerance where colours are compared. Failures
// travel as error strings, an empty one meaning success, so tests look at that string before
// trusting recipes or surfaces.
std::string writeFile(const std::string& folder, const std::string& name, const std::string& text) {
    const auto path = (fs::path(folder) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Probes compare against the colours written in the recipes, which are not multiplied by alpha, so
// the surface's stored values are converted to this form first.
struct Pixel {
    int red, green, blue, alpha;  // straight components, 0...255
};

// A pixel of an image surface, its components unpremultiplied.
Pixel pixelAt(cairo_surface_t* surface, int x, int y) {
    // The stride counts bytes and may exceed four times the width, so the row is found on the byte
    // pointer before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // Cairo packs a pixel into one native-endian 32-bit word with alpha in the top byte, then red,
    // green and blue. Reading whole words and shifting keeps this independent of byte order.
    const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x];
    const int alpha = value >> 24;
    // Dividing by alpha undoes cairo's premultiplication: a stored red of 64 under alpha 128 gives
    // 64 * 255 / 128 = 127. The division truncates, and a fully clear pixel yields 0 for its
    // colours instead of dividing by zero.
    const auto straight = [&](int shift) { return alpha == 0 ? 0 : int(((value >> shift) & 0xff) * 255 / alpha); };
    return {straight(16), straight(8), straight(0), alpha};
}

// Cairo reports a failed load through a surface in an error state, not a null pointer. Turning
// that into nullptr lets callers test the result with a plain ASSERT_TRUE.
ArtSurface readPNG(const std::string& path) {
    ArtSurface surface(cairo_image_surface_create_from_png(path.c_str()));
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS ? std::move(surface) : nullptr;
}

// The result refers into the table, so the table must outlive it. An unknown name throws, which
// googletest reports as a failure of the running test.
const ArtRecipe& recipeNamed(const ArtRecipeTable& table, const std::string& name) {
    for (const auto& recipe : table.recipes) {
        if (recipe.name == name) return recipe;
    }
    throw std::runtime_error("no recipe " + name);
}

// Draws one fixture recipe straight to a surface, without going through a file. The caller owns
// the surface and must keep it alive while using the raw pointer from get().
ArtSurface render(const std::string& name, int scale) {
    // Read once, on the first call, and shared by the later ones, which also keeps the recipe
    // references valid.
    static const auto table = ArtReadRecipeTable(WAYMINDER_ARTGEN_FIXTURE);
    auto rendering = ArtRenderImage(recipeNamed(table, name), scale);
    // An EXPECT does not stop the test, so a surface is handed back even after an error has been
    // recorded.
    EXPECT_EQ(rendering.error, "");
    return std::move(rendering.surface);
}

// A macro rather than a function, so that a failure is reported at the line of the probe. The
// pixel is read once and its four components are checked separately, each within 2 to absorb
// rounding and antialiasing. The do/while wrapper makes it a single statement, which the unbraced
// loop over the plane's wings relies on.
#define EXPECT_PIXEL(surface, x, y, r, g, b, a)                                      \
    do {                                                                             \
        const Pixel found = pixelAt(surface, x, y);                                  \
        EXPECT_NEAR(found.red, r, 2) << "red at (" << (x) << ", " << (y) << ")";     \
        EXPECT_NEAR(found.green, g, 2) << "green at (" << (x) << ", " << (y) << ")"; \
        EXPECT_NEAR(found.blue, b, 2) << "blue at (" << (x) << ", " << (y) << ")";   \
        EXPECT_NEAR(found.alpha, a, 2) << "alpha at (" << (x) << ", " << (y) << ")"; \
    } while (false)

}  // namespace

TEST(ArtRecipeTable, ReadsTheFixtureInOrderWithItsFields) {
    const auto table = ArtReadRecipeTable(WAYMINDER_ARTGEN_FIXTURE);
    ASSERT_EQ(table.error, "");
    // Must be an ASSERT: the lines below index recipes 0 to 3 and would run past the end of a
    // shorter list.
    ASSERT_EQ(table.recipes.size(), 4u);
    const auto& framed = table.recipes[0];
    EXPECT_EQ(framed.name, "framed.png");
    EXPECT_EQ(framed.fileName(1), "framed.png");
    EXPECT_EQ(framed.fileName(2), "framed@2x.png");
    EXPECT_EQ(framed.width, 40);
    EXPECT_EQ(framed.height, 20);
    // Both parts are optional in a recipe, so their presence is settled before they are
    // dereferenced.
    ASSERT_TRUE(framed.fill && framed.border);
    // Colour components are held as fractions of 1: 0xC0 is 192, and 192 / 255 is about 0.753.
    EXPECT_NEAR(framed.fill->blue, 0xC0 / 255.0, 1e-9);
    EXPECT_EQ(framed.border->width, 2);
    EXPECT_EQ(framed.source, WAYMINDER_ARTGEN_FIXTURE);
    EXPECT_EQ(table.recipes[1].name, "shaded.png");
    EXPECT_FALSE(table.recipes[1].gradient->horizontal);
    EXPECT_EQ(table.recipes[2].glyphs.size(), 2u);
    EXPECT_EQ(table.recipes[3].texts.at(0).align, "left");
}

TEST(ArtRecipeTable, AFaultyTableGivesNoRecipesAndOneMessageNamingTheFileAndTheRecipe) {
    const TemporaryFolder folder;
    // Left without its closing brace on purpose, so a case can append a further field before
    // closing the object, or close it at once to get a sound recipe.
    const std::string good = R"({"name": "a.png", "size": [4, 4], "fill": "#000000")";
    // Each message is a fragment to be found in the error, not the whole text. A new case should
    // hold a single fault, or the result depends on which check comes first. Some limits follow
    // from the recipe: a radius of 3 is refused on a 4 x 4 image with the range 0...2, where 2 is
    // half the side.
    const struct {
        std::string json, message;
    } cases[] = {
        {"[{", ": is not JSON"},
        {R"({"name": "a.png"})", ": must be a list of image recipes"},
        {R"([{"size": [4, 4], "fill": "#000000"}])", ": image 1: the recipe has no \"name\""},
        {R"([{"name": 7, "size": [4, 4], "fill": "#000000"}])", ": image 1: name must be a string"},
        {"[" + good + R"(, "colour": "#FFFFFF"}])", ": image 1 (\"a.png\"): unknown field \"colour\" in the recipe"},
        {"[" + good + "}, " + good + R"(, "shadow": 1}])", ": image 2 (\"a.png\"): unknown field \"shadow\""},
        {R"([{"name": "a", "size": [4, 4], "fill": "#000000"}])", "name must be a plain file name"},
        {R"([{"name": "a@2x.png", "size": [4, 4], "fill": "#000000"}])", "name must be a plain file name"},
        {R"([{"name": "art/a.png", "size": [4, 4], "fill": "#000000"}])", "name must be a plain file name"},
        {R"([{"name": "a.png", "fill": "#000000"}])", "(\"a.png\"): the recipe has no \"size\""},
        {R"([{"name": "a.png", "size": [4], "fill": "#000000"}])", "size must be [width, height] in points"},
        {R"([{"name": "a.png", "size": [0, 4], "fill": "#000000"}])", "size width must lie in 1...2048"},
        {R"([{"name": "a.png", "size": [4, 5000], "fill": "#000000"}])", "size height must lie in 1...2048"},
        {R"([{"name": "a.png", "size": [4.5, 4], "fill": "#000000"}])", "size width must be a whole number"},
        {R"([{"name": "a.png", "size": ["4", 4], "fill": "#000000"}])", "size width must be a number"},
        {R"([{"name": "a.png", "size": [4, 4], "fill": "#12345"}])", "fill must be a colour"},
        {R"([{"name": "a.png", "size": [4, 4], "fill": "#12345G"}])", "fill must be a colour"},
        {R"([{"name": "a.png", "size": [4, 4], "fill": "#000000", "gradient": {"from": "#000000", "to": "#FFFFFF"}}])",
         "a fill or a gradient, not both"},
        {R"([{"name": "a.png", "size": [4, 4], "gradient": {"from": "#000000"}}])",
         "gradient needs \"from\" and \"to\""},
        {R"([{"name": "a.png", "size": [4, 4], "fill": "#000000", "cornerRadius": 3}])",
         "cornerRadius must lie in 0...2"},
        {R"([{"name": "a.png", "size": [4, 4], "border": {"width": 1}}])", "border has no \"color\""},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "star", "color": "#000000"}]}])",
         "glyph 1 has an unknown kind \"star\""},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "dot", "color": "#000000", "width": 2}]}])",
         "unknown field \"width\" in glyph 1"},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "dot", "color": "#000000", "count": 2}]}])",
         "only bars have a count"},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "dot", "color": "#000000", "direction": "up"}]}])",
         "only a chevron or a plane has a direction"},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "plane", "color": "#000000", "direction": "ne"}]}])",
         "glyph 1 direction must be"},
        {R"([{"name": "a.png", "size": [4, 4], "glyphs": [{"kind": "dot", "rect": [0, 0, 4], "color": "#000000"}]}])",
         "glyph 1 rect must be [x, y, width, height]"},
        {R"([{"name": "a.png", "size": [4, 4], "texts": [{"text": "", "color": "#000000"}]}])", "text 1 text is empty"},
        {R"([{"name": "a.png", "size": [4, 4], "texts": [{"text": "A", "color": "#000000", "align": "middle"}]}])",
         "text 1 align must be"},
        {R"([{"name": "a.png", "size": [4, 4]}])", "the recipe draws nothing"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.json);
        // The same file is overwritten for each case. The stream inside writeFile is a temporary
        // that closes at the end of its statement, so the text is complete on disk before the
        // table is read.
        const auto path = writeFile(folder.path(), "bad.json", item.json);
        const auto table = ArtReadRecipeTable(path);
        // Holds even for the case whose first recipe is sound and whose second is faulty: one bad
        // recipe discards the whole table.
        EXPECT_TRUE(table.recipes.empty());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the error must begin with the file's path and a colon.
        EXPECT_EQ(table.error.rfind(path + ":", 0), 0u) << table.error;
        EXPECT_NE(table.error.find(item.message), std::string::npos) << table.error;
    }
    // A file that cannot be opened is reported the same way as a faulty one, through the error
    // string and with the path in front.
    const auto missing = ArtReadRecipeTable(folder.path() + "/none.json");
    EXPECT_EQ(missing.error, folder.path() + "/none.json: cannot be read");
}

TEST(ArtRecipeTable, ANameMadeByTwoTablesIsAFault) {
    const TemporaryFolder folder;
    const auto first =
        writeFile(folder.path(), "first.json", R"([{"name": "a.png", "size": [4, 4], "fill": "#000000"}])");
    // The size and fill differ from the first table's, so the clash rests on the name alone.
    const auto second =
        writeFile(folder.path(), "second.json", R"([{"name": "a.png", "size": [8, 8], "fill": "#FFFFFF"}])");
    const auto both = ArtReadRecipeTables({first, second});
    EXPECT_TRUE(both.recipes.empty());
    // The message names the later table, where the repeated name turns up.
    EXPECT_EQ(both.error, second + ": image \"a.png\" is made by another recipe too");
    // Tables with distinct names are joined: one recipe from the first and four from the fixture
    // make five.
    EXPECT_EQ(ArtReadRecipeTables({first, WAYMINDER_ARTGEN_FIXTURE}).recipes.size(), 5u);
}

TEST(ArtRenderer, WritesEveryImageAtOneAndTwoTimesItsSizeInPoints) {
    const TemporaryFolder folder;
    const auto table = ArtReadRecipeTable(WAYMINDER_ARTGEN_FIXTURE);
    // The out folder does not exist yet, so the writer has to create it.
    ASSERT_EQ(ArtWriteImages(table.recipes, folder.path() + "/out"), "");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path() + "/out")) files.insert(entry.path().filename());
    // Comparing whole sets also catches surplus files, not just missing ones: four recipes at two
    // scales must leave exactly eight.
    EXPECT_EQ(files, (std::set<std::string>{"framed.png", "framed@2x.png", "shaded.png", "shaded@2x.png", "marks.png",
                                            "marks@2x.png", "label.png", "label@2x.png"}));
    for (const auto& recipe : table.recipes) {
        for (int scale : {1, 2}) {
            const auto image = readPNG(folder.path() + "/out/" + recipe.fileName(scale));
            ASSERT_TRUE(image) << recipe.fileName(scale);
            EXPECT_EQ(cairo_image_surface_get_width(image.get()), recipe.width * scale) << recipe.fileName(scale);
            EXPECT_EQ(cairo_image_surface_get_height(image.get()), recipe.height * scale) << recipe.fileName(scale);
        }
    }
    // The written file holds what the renderer drew.
    const auto written = readPNG(folder.path() + "/out/framed@2x.png");
    // At 2x the image is 80 x 40 pixels, so (40, 20) is its middle, well clear of the border.
    EXPECT_PIXEL(written.get(), 40, 20, 0x20, 0x40, 0xC0, 255);
}

TEST(ArtRenderer, FillBorderAndRoundedCornersLandOnTheirPixelsAtBothScales) {
    // framed: 40 x 20 points, fill #2040C0, a 2-point red border inside the edge, corners of radius 6.
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const auto image = render("framed.png", scale);
        cairo_surface_t* surface = image.get();
        const int s = scale;
        EXPECT_PIXEL(surface, 20 * s, 10 * s, 0x20, 0x40, 0xC0, 255);     // the middle: the fill
        EXPECT_PIXEL(surface, 0, 10 * s, 255, 0, 0, 255);                 // the left edge: the border
        // The border covers columns 0 to 2s - 1, so column 2s is the first of the fill. The probe
        // goes one further, to column 3 at 1x and 5 at 2x, to stay off a blended edge.
        EXPECT_PIXEL(surface, 2 * s + 1, 10 * s, 0x20, 0x40, 0xC0, 255);  // just inside the border: the fill
        EXPECT_PIXEL(surface, 20 * s, 20 * s - 1, 255, 0, 0, 255);        // the bottom edge: the border
        EXPECT_EQ(pixelAt(surface, 0, 0).alpha, 0);                       // the corners are cut
        EXPECT_EQ(pixelAt(surface, 40 * s - 1, 20 * s - 1).alpha, 0);
        // A limit rather than zero, because at 1x the arc grazes this pixel. Its centre (1.5, 1.5)
        // lies about 6.36 from the arc's centre (6, 6), just beyond the radius of 6, so a sliver
        // of the pixel may still be covered.
        EXPECT_LT(pixelAt(surface, s, s).alpha, 64);       // a square corner would be opaque here
        EXPECT_EQ(pixelAt(surface, 6 * s, 0).alpha, 255);  // where the corner's arc has ended
    }
}

TEST(ArtRenderer, AGradientRunsFromTopToBottomInsideTheInset) {
    // shaded: 10 x 30 points inset by 2, black at the top to white at the bottom.
    const auto image = render("shaded.png", 2);
    cairo_surface_t* surface = image.get();
    // At 2x the image is 20 x 60 pixels and the inset takes 4 on every side, leaving columns 4 to
    // 15 and rows 4 to 55 painted. Column 1 here and row 2 below fall in the margin.
    EXPECT_EQ(pixelAt(surface, 1, 30).alpha, 0);  // the inset stays clear
    EXPECT_EQ(pixelAt(surface, 10, 2).alpha, 0);
    const int top = pixelAt(surface, 10, 5).red, middle = pixelAt(surface, 10, 30).red,
              bottom = pixelAt(surface, 10, 55).red;
    // Row 5 shows that the gradient starts at the inset and not at the image's edge. Measured from
    // the inset it is (5.5 - 4) / 52 of the way, about 7 of 255; measured over all 60 rows it
    // would be about 23 and fail.
    EXPECT_LT(top, 20);
    EXPECT_NEAR(middle, 128, 8);
    EXPECT_GT(bottom, 235);
    EXPECT_EQ(pixelAt(surface, 10, 30).alpha, 255);
}

TEST(ArtRenderer, GlyphsFillTheirRectangles) {
    // marks at 2x: a green dot in (2, 2, 8, 8) and a blue plus of 2-point lines in (14, 14, 12, 12).
    const auto image = render("marks.png", 2);
    cairo_surface_t* surface = image.get();
    EXPECT_PIXEL(surface, 12, 12, 0, 255, 0, 255);  // the dot's centre
    // The dot's box is (4, 4, 16, 16) in pixels, so its radius is 8 around (12, 12). This pixel's
    // centre is about 9.2 away and must be clear.
    EXPECT_EQ(pixelAt(surface, 5, 5).alpha, 0);     // outside its circle, inside its box
    EXPECT_PIXEL(surface, 40, 40, 0, 0, 255, 255);  // the plus's centre
    EXPECT_PIXEL(surface, 40, 30, 0, 0, 255, 255);  // its upper arm
    EXPECT_PIXEL(surface, 30, 40, 0, 0, 255, 255);  // its left arm
    EXPECT_EQ(pixelAt(surface, 32, 32).alpha, 0);   // between the arms
    // The plus's box starts at row 28 in pixels, so row 24 is outside it. A line whose round cap
    // were added beyond the box would come closer to this probe.
    EXPECT_EQ(pixelAt(surface, 40, 24).alpha, 0);   // beyond the arm's round cap
}

// A plane fills a silhouette whose nose points the recipe's way: its wing tips lie
// behind the middle, on both sides, and the room ahead of the wings stays clear,
// so a plane turned the wrong way or mirrored shows on these pixels.
TEST(ArtRenderer, APlanePointsItsNoseTheWayItsDirectionSays) {
    const TemporaryFolder folder;
    const auto table = ArtReadRecipeTable(writeFile(folder.path(), "planes.json", R"([
        {"name": "default.png", "size": [40, 40], "glyphs": [{"kind": "plane", "color": "#0000FF"}]},
        {"name": "up.png", "size": [40, 40], "glyphs": [{"kind": "plane", "direction": "up", "color": "#0000FF"}]},
        {"name": "down.png", "size": [40, 40], "glyphs": [{"kind": "plane", "direction": "down", "color": "#0000FF"}]},
        {"name": "left.png", "size": [40, 40], "glyphs": [{"kind": "plane", "direction": "left", "color": "#0000FF"}]}
    ])"));
    ASSERT_EQ(table.error, "");
    struct Point {
        int x, y;
    };
    // The rows are quarter turns of one another about (20, 20). Turning right into up maps (x, y)
    // to (y, 40 - x), so the nose (36, 20) becomes (20, 4) and the wing (14, 38) becomes (38, 26).
    // Each clear point is a wing point reflected to the nose's side, such as 14 to 40 - 14 = 26.
    const struct {
        const char* name;
        Point nose, wings[2], clear[2];
    } cases[] = {
        {"default.png", {36, 20}, {{14, 38}, {14, 2}}, {{26, 38}, {26, 2}}},  // right, as a chevron
        {"up.png", {20, 4}, {{38, 26}, {2, 26}}, {{38, 14}, {2, 14}}},
        {"down.png", {20, 36}, {{2, 14}, {38, 14}}, {{2, 26}, {38, 26}}},
        {"left.png", {4, 20}, {{26, 2}, {26, 38}}, {{14, 2}, {14, 38}}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The rendering owns the surface, so it has to stay in scope for as long as the raw
        // pointer below is used.
        auto rendering = ArtRenderImage(recipeNamed(table, item.name), 1);
        ASSERT_EQ(rendering.error, "");
        cairo_surface_t* surface = rendering.surface.get();
        EXPECT_PIXEL(surface, 20, 20, 0, 0, 255, 255);  // the fuselage's middle
        EXPECT_PIXEL(surface, item.nose.x, item.nose.y, 0, 0, 255, 255);
        for (const auto& wing : item.wings) EXPECT_PIXEL(surface, wing.x, wing.y, 0, 0, 255, 255);
        for (const auto& clear : item.clear) EXPECT_EQ(pixelAt(surface, clear.x, clear.y).alpha, 0);
        EXPECT_EQ(pixelAt(surface, 0, 0).alpha, 0);  // a filled box would reach the corner
    }
}

TEST(ArtRenderer, TextIsDrawnInsideItsRectangleOnly) {
    // label: "WW" in bold 14 points, left-aligned in the left half (0, 0, 30, 20) of a 60 x 20 image.
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const auto image = render("label.png", scale);
        cairo_surface_t* surface = image.get();
        // Any pixel with alpha above zero counts, so even a faint antialiased spill past the
        // rectangle fails the test.
        int inked = 0, outside = 0;
        for (int y = 0; y < 20 * scale; ++y) {
            for (int x = 0; x < 60 * scale; ++x) {
                if (pixelAt(surface, x, y).alpha == 0) continue;
                (x < 30 * scale ? inked : outside) += 1;
            }
        }
        // The least amount of ink grows with the square of the scale, as area does: more than 20
        // pixels at 1x and more than 80 at 2x.
        EXPECT_GT(inked, 20 * scale * scale);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(pixelAt(surface, 0, 0).alpha, 0);  // vertically centred: the top row stays clear
    }
}

TEST(ArtGenProgram, ABadTableFailsTheRunWithItsMessageAndWritesNothing) {
    const TemporaryFolder folder;
    const auto bad =
        writeFile(folder.path(), "bad.json", R"([{"name": "a.png", "size": [4, 4], "fill": "#000000", "radius": 1}])");
    ChildProcess::Options options;
    // The output folder comes first, then the tables. The sound fixture stands before the bad
    // table, so a program that wrote images table by table would already have left files behind.
    options.arguments = {folder.path() + "/out", WAYMINDER_ARTGEN_FIXTURE, bad};
    const auto failed = runChild(WAYMINDER_ARTGEN, options);
    EXPECT_TRUE(failed.exitedWith(1)) << failed.describe();
    // An exact comparison, newline included: the message is the program's entire output.
    EXPECT_EQ(failed.output, bad + ": image 1 (\"a.png\"): unknown field \"radius\" in the recipe\n");
    EXPECT_FALSE(fs::exists(folder.path() + "/out"));

    // The same output folder is used again. It was just shown not to exist, so the file found
    // below must come from this run.
    options.arguments = {folder.path() + "/out", WAYMINDER_ARTGEN_FIXTURE};
    const auto succeeded = runChild(WAYMINDER_ARTGEN, options);
    EXPECT_TRUE(succeeded.exitedWith(0)) << succeeded.describe();
    EXPECT_TRUE(fs::exists(folder.path() + "/out/label@2x.png"));

    // With no table given the program exits with 2, which keeps wrong usage apart from the 1 of a
    // faulty table.
    options.arguments = {folder.path() + "/out"};
    const auto usage = runChild(WAYMINDER_ARTGEN, options);
    EXPECT_TRUE(usage.exitedWith(2)) << usage.describe();
}

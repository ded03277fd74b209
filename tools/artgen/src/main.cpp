// wayminder-artgen: draws the app's images from their recipe tables.
//
//   wayminder-artgen <output folder> <recipes.json> ...
//
// Every image is written at 1x ("name.png") and 2x ("name@2x.png"). A fault of a
// table is reported on standard error in one line that names the file and the
// recipe, and the exit status is 1; then no image is written.
#include <iostream>
#include <string>
#include <vector>

#include "ArtRecipe.h"
#include "ArtRenderer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: wayminder-artgen <output folder> <recipes.json> ...\n";
        return 2;
    }
    const std::vector<std::string> tables(argv + 2, argv + argc);
    const auto read = artgen::ArtReadRecipeTables(tables);
    if (!read.error.empty()) {
        std::cerr << read.error << "\n";
        return 1;
    }
    if (const auto error = artgen::ArtWriteImages(read.recipes, argv[1]); !error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}

// Writes the container fuzz target's seed containers (tests/libraries/TagKit/
// TKContainerSeeds.h, made with the tests' fixture builder) into the folder
// given as its argument, one file per seed.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TKContainerSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    for (const auto& seed : tk_seeds::seeds()) {
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}

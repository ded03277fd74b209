// Replays the container fuzz target's seed containers and every input it ever
// failed on (data/regressions) through the fuzz target's own checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TKContainerSeeds.h"
#include "TagContainerFuzzing.h"

namespace {

std::vector<std::filesystem::path> regressions() {
    std::vector<std::filesystem::path> files;
    const char* root = std::getenv("WAYMINDER_TEST_DATA");
    if (!root) return files;
    const auto dir = std::filesystem::path(root) / "regressions";
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "README") files.push_back(entry.path());
    }
    return files;
}

void replay(const std::string& bytes) {
    tk_fuzz::container(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(TKContainerCorpus, SeedsExpandOrFailCleanly) {
    const auto seeds = tk_seeds::seeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        replay(seed.bytes);
    }
}

// The sound seeds reach the expansion's end, so that the fuzzer starts from
// containers that get past every check.
TEST(TKContainerCorpus, SoundSeedsExpand) {
    for (const auto& fixture : {tk_seeds::rulesAndValues(), tk_seeds::nestedLists()}) {
        tkp::TKPResource parsed;
        const auto bytes = fixture.bytes();
        ASSERT_TRUE(TKPParse(parsed, bytes.data(), bytes.size()));
        const auto expanded = TKResourceUtil::expandResource(parsed);
        ASSERT_TRUE(expanded);
        EXPECT_EQ(expanded->rules().size(), static_cast<std::size_t>(parsed.rule_size()));
        EXPECT_FALSE(expanded->allMacros().empty());
    }
}

TEST(TKContainerCorpus, RegressionsExpandOrFailCleanly) {
    ASSERT_TRUE(std::getenv("WAYMINDER_TEST_DATA")) << "no test data folder";
    for (const auto& file : regressions()) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        replay(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

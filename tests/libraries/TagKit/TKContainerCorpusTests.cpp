// Replays the container fuzz target's seed containers and every input it ever
// failed on (data/regressions) through the fuzz target's own checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "AnalyticsKit/ATK.h"
#include "Foundation/NSArray.h"
#include "TKContainerSeeds.h"
#include "TagContainerFuzzing.h"
#include "TagKit/TKHit.h"
#include "TestSupport/Watchdog.h"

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

// The fuzz target really fires tags: the seed that fires every tag leaves
// the pixel's hit in the tag hit store, its URL wrapped to the loopback port
// that refuses, and its "_ua" tags made the tag manager the tracker's logger.
TEST(TKContainerCorpus, TheFiringSeedFiresItsTagsWithoutLeavingLoopback) {
    replay(tk_seeds::firingTags().bytes());
    EXPECT_TRUE(as<ATKLoggerImpl>(ATK::sharedLogger()));
    std::promise<std::vector<std::string>> fetched;
    TKDispatcher::instance()->store()->fetchHitsWithLimit(0, [&fetched](const std::shared_ptr<NSArray>& hits) {
        std::vector<std::string> urls;
        if (hits) {
            for (const id& hit : *hits) urls.push_back(as<TKHit>(hit)->dispatchURL()->text());
        }
        fetched.set_value(urls);
    });
    Watchdog watchdog("TheFiringSeedFiresItsTagsWithoutLeavingLoopback");
    const auto urls = fetched.get_future().get();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].rfind("http://127.0.0.1:", 0), 0u) << urls[0];
    EXPECT_NE(urls[0].find("/?u=http%3A%2F%2Fpixel.invalid%2Fp%3Fk%3Dv"), std::string::npos) << urls[0];
}

TEST(TKContainerCorpus, RegressionsExpandOrFailCleanly) {
    ASSERT_TRUE(std::getenv("WAYMINDER_TEST_DATA")) << "no test data folder";
    for (const auto& file : regressions()) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        replay(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

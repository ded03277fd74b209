// Replays the seed corpora of the crash reporter's fuzz targets and every input they
// ever failed on (data/<target>/regressions) through the fuzz targets' own checks. The
// Mach-O target's seeds are the fixtures the build links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CrashReporterFuzzing.h"
#include "MachOTestSupport.h"

namespace {

std::vector<std::vector<uint8_t>> inputs(const std::string& folder) {
    std::vector<std::vector<uint8_t>> files;
    const char* root = std::getenv("WAYMINDER_TEST_DATA");
    if (!root) return files;
    const auto dir = std::filesystem::path(root) / folder;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void replay(const std::string& target, void (*run)(const uint8_t*, size_t)) {
    const auto seeds = inputs(target + "/corpus");
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << target;
    for (const auto& input : seeds) run(input.data(), input.size());
    for (const auto& input : inputs(target + "/regressions")) run(input.data(), input.size());
}

}  // namespace

TEST(CrashReporterCorpus, CallFrameInputs) { replay("callframes", crk_fuzz::callFrames); }
TEST(CrashReporterCorpus, ExpressionInputs) { replay("expression", crk_fuzz::expression); }
TEST(CrashReporterCorpus, ElfImageInputs) { replay("elf", crk_fuzz::elfImage); }
TEST(CrashReporterCorpus, ReportInputs) { replay("reports", crk_fuzz::reportReader); }

TEST(CrashReporterCorpus, MachOImageInputs) {
    for (const machofixtures::Fixture* fixture : machofixtures::kAll) {
        const machotest::File file = machotest::readFixture(*fixture);
        crk_fuzz::machOImage(file.data(), file.size());
    }
    for (const auto& input : inputs("macho/regressions")) crk_fuzz::machOImage(input.data(), input.size());
}

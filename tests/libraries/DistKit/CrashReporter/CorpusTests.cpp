// Replays the seed corpora of the crash reporter's fuzz targets and every input they
// ever failed on (data/<target>/regressions) through the fuzz targets' own checks. The
// Mach-O target's seeds are the fixtures the build links.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CrashReporter/CRKElfImage.h"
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

// A header whose first segment claims terabytes past its two pages, with its dynamic symbols out
// there: a segment keeps only what could be read when the image was described, so the image is
// refused instead of being read later wherever the process maps something past it.
TEST(CrashReporterCorpus, AnElfSegmentClaimedPastItsMappingReachesNothingBeyond) {
    std::vector<uint8_t> bytes;
    for (const auto& file : inputs("elf/regressions"))
        if (file.size() == 8192) bytes = file;
    ASSERT_EQ(bytes.size(), 8192u);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The image's pages, a page without access, then a readable page such a segment would reach.
    const size_t length = bytes.size() + 2 * page;
    auto* region =
        static_cast<uint8_t*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    std::memcpy(region, bytes.data(), bytes.size());
    ASSERT_EQ(mprotect(region + bytes.size(), page, PROT_NONE), 0);
    crk_async_elf elf;
    EXPECT_EQ(crk_nasync_elf_init(&elf, crk_task_self(), "", reinterpret_cast<crk_vm_address_t>(region)),
              CRK_EINVALID_DATA);
    munmap(region, length);
}

TEST(CrashReporterCorpus, MachOImageInputs) {
    for (const machofixtures::Fixture* fixture : machofixtures::kAll) {
        const machotest::File file = machotest::readFixture(*fixture);
        crk_fuzz::machOImage(file.data(), file.size());
    }
    for (const auto& input : inputs("macho/regressions")) crk_fuzz::machOImage(input.data(), input.size());
}

// The memory report from the kernel's statistics file: the fields it adds up,
// sizes past 4 GiB, and what an unreadable file gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Helpers/VKMemoryController.h"

namespace {

// Checks VKMemoryController on statistics files the tests write themselves, and once on the
// machine's own. Each test has its own folder, made before it and removed after it; a file written
// there is passed by path, and the dictionary that comes back is read key by key. The same path
// also goes to the text form of the report.
class MemoryReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps the tests of this fixture apart in the shared
        // temporary directory.
        folder_ = std::filesystem::temp_directory_path() /
                  ("vkmemory-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string write(const std::string& text) {
        auto path = folder_ / "meminfo";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the path is returned. A second call replaces the file.
        std::ofstream(path) << text;
        return path.string();
    }
    // A key without a number records a failure and gives 0, so the test goes on. ASSERT cannot be
    // used here because the function returns a value.
    static std::uint64_t value(const std::shared_ptr<NSDictionary>& information, const char* key) {
        auto number = as<NSNumber>(information->objectForKey(NSStr(key)));
        EXPECT_TRUE(number) << key;
        return number ? number->unsignedLongLongValue() : 0;
    }

    std::filesystem::path folder_;
};

TEST_F(MemoryReport, FreeUsedAndTotalFromTheStatisticsIn64Bits) {
    // 6 GiB free, 3 + 2 GiB active and inactive, 1 GiB that cannot be paged
    // out; the other fields do not count.
    auto path = write(
        "MemTotal:       16777216 kB\n"
        "MemFree:         6291456 kB\n"
        "MemAvailable:    9000000 kB\n"
        "Buffers:          100000 kB\n"
        "Active:          3145728 kB\n"
        "Inactive:        2097152 kB\n"
        "Active(anon):    1000000 kB\n"
        "Unevictable:     1048576 kB\n"
        "HugePages_Total:       0\n");
    auto information = VKMemoryController::memoryInformation(path);
    const std::uint64_t GiB = 1ull << 30;
    EXPECT_EQ(value(information, "free"), 6 * GiB);
    // 3145728 + 2097152 + 1048576 = 6291456 kB, which is 6 GiB. Active(anon) must not be taken for
    // Active.
    EXPECT_EQ(value(information, "used"), 6 * GiB);
    // The total is free plus used, not the 16 GiB of MemTotal.
    EXPECT_EQ(value(information, "total"), 12 * GiB);
    EXPECT_EQ(information->count(), 3u);

    EXPECT_EQ(VKMemoryController::memoryInfoAsString(path)->text(),
              "Total: 12288.0 MB, Free: 6144.0 MB, Used: 6144.0 MB");
}

TEST_F(MemoryReport, UnreadableStatisticsAreLoggedAndGiveZeros) {
    struct Case {
        const char* name;
        // The table calls write while it is being filled, so the file exists before the loop
        // starts.
        std::string path;
    } cases[] = {
        {"no file", (folder_ / "missing").string()},
        {"a field missing", write("MemFree: 100 kB\nActive: 5 kB\nInactive: 5 kB\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        auto information = VKMemoryController::memoryInformation(c.path);
        // Reading the captured text also ends the capture, so each round starts its own.
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Failed to fetch vm statistics"), std::string::npos) << log;
        // The second file does have MemFree, but without Unevictable every value is zero rather
        // than a partial sum.
        EXPECT_EQ(value(information, "free"), 0u);
        EXPECT_EQ(value(information, "used"), 0u);
        EXPECT_EQ(value(information, "total"), 0u);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(VKMemoryController::memoryInfoAsString(cases[0].path)->text(),
              "Total: 0.0 MB, Free: 0.0 MB, Used: 0.0 MB");
    ::testing::internal::GetCapturedStderr();
}

TEST_F(MemoryReport, TheMachinesOwnStatisticsAreRead) {
    ::testing::internal::CaptureStderr();
    auto information = VKMemoryController::memoryInformation();
    std::string log = ::testing::internal::GetCapturedStderr();
    // An empty log shows that the failure path was not taken.
    EXPECT_EQ(log, "");
    EXPECT_GT(value(information, "free"), 0u);
    EXPECT_GT(value(information, "used"), 0u);
    // The three values come from one dictionary, so the sum holds even while the machine's memory
    // use changes.
    EXPECT_EQ(value(information, "total"), value(information, "free") + value(information, "used"));
}

// Division rounds down, so one byte short of a mebibyte gives 0. 5 GiB does not fit in 32 bits and
// must still give 5 * 1024 = 5120.
TEST_F(MemoryReport, BytesToWholeMebibytes) {
    EXPECT_EQ(VKMemoryController::calculateBytesToMB(0), 0u);
    EXPECT_EQ(VKMemoryController::calculateBytesToMB((1u << 20) - 1), 0u);
    EXPECT_EQ(VKMemoryController::calculateBytesToMB(1u << 20), 1u);
    EXPECT_EQ(VKMemoryController::calculateBytesToMB(5ull << 30), 5120u);
}

}  // namespace

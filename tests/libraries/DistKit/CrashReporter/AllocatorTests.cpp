// The async allocator: sizes, alignment, exhaustion and its guard pages.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "CrashReporter/CRKAsyncAllocator.h"
#include "TestSupport/ChildProcess.h"

// An allocator asked for 0 bytes still gets one page. Its record sits at the start of that page,
// so the usable address is the allocator's own address.
TEST(AsyncAllocator, BlocksAreAlignedAndTheUsableSizeIsWholePages) {
    crk_async_allocator* allocator = nullptr;
    ASSERT_EQ(crk_async_allocator_new(&allocator, 0, 0), CRK_ESUCCESS);
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(allocator->usable_size, page);
    EXPECT_EQ(allocator->usable_address, reinterpret_cast<uint64_t>(allocator));
    auto* first = static_cast<uint8_t*>(crk_async_allocator_alloc(allocator, 1, 0));
    auto* second = static_cast<uint8_t*>(crk_async_allocator_alloc(allocator, 1, 0));
    // The record takes the first 48 bytes, and a one-byte request then uses up 16, which keeps the
    // next block aligned.
    EXPECT_EQ(reinterpret_cast<uint64_t>(first), allocator->usable_address + 48);
    EXPECT_EQ(second - first, 16);
    // What is left for blocks: the page less the record and the two blocks.
    const size_t left = page - 48 - 32;
    // With a 4096-byte page, 4096 - 48 - 32 leaves 4016 bytes. A request for 4017 must return null
    // and take nothing, since the next line still expects all 4016.
    EXPECT_EQ(crk_async_allocator_alloc(allocator, left + 1, CRK_ASYNC_ALLOCATOR_MAY_FAIL), nullptr);
    EXPECT_NE(crk_async_allocator_alloc(allocator, left, CRK_ASYNC_ALLOCATOR_MAY_FAIL), nullptr);
    EXPECT_EQ(crk_async_allocator_alloc(allocator, 1, CRK_ASYNC_ALLOCATOR_MAY_FAIL), nullptr);
}

TEST(AsyncAllocator, AnEmptyAllocatorOfZeroBytesHoldsAPageLessItsRecord) {
    crk_async_allocator* allocator = nullptr;
    ASSERT_EQ(crk_async_allocator_new(&allocator, 0, CRK_ASYNC_ALLOCATOR_GUARD_HIGH), CRK_ESUCCESS);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_NE(crk_async_allocator_alloc(allocator, page - 48, CRK_ASYNC_ALLOCATOR_MAY_FAIL), nullptr);
    // One guard side adds 16 KiB to the region and nothing to the usable page.
    EXPECT_EQ(allocator->region_size, page + 16 * 1024);
}

TEST(AsyncAllocatorGuard, WritingPastTheUsableMemoryEndsTheProgramWithSIGSEGV) {
    for (const char* side : {"low", "high"}) {
        SCOPED_TRACE(side);
        // The write ends the process that makes it, so each side runs in a child of its own.
        ChildResult result =
            runChild(testChildPath("CrashReporterAllocatorChild"), {{side}, {}}, std::chrono::seconds(30));
        EXPECT_TRUE(result.killedBy(SIGSEGV)) << result.describe();
    }
}

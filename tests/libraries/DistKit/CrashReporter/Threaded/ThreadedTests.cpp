// The lock-free parts of the crash reporter under contention: the async-safe list
// with concurrent readers and writers, and the allocator with concurrent
// allocations. ./wayminder test runs this program again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "CrashReporter/CRKAsyncAllocator.h"
#include "CrashReporter/CRKAsyncList.h"

// Two writers make 2000 additions each while three readers walk the list without pause until the
// writers are done.
TEST(AsyncListContention, ReadersSeeWholeNodesWhileWritersAppendPrependAndRemove) {
    crk::async::async_list<uintptr_t> list;
    constexpr int kWriters = 2, kReaders = 3, kRounds = 2000;
    std::atomic<bool> done{false};
    std::atomic<long> walks{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            while (!done.load()) {
                // The mark covers the whole walk, because the loop holds bare node pointers while
                // writers may be removing those nodes.
                list.set_reading(true);
                size_t seen = 0;
                // The limit is far above the 4000 values ever added, so a list accidentally linked
                // into a ring ends the walk instead of hanging the test.
                for (auto* node = list.head(); node && seen < 100000; node = node->next(), ++seen) {
                    // Every value written is odd: a half-built node would show 0.
                    ASSERT_EQ(node->value() & 1, 1u);
                }
                list.set_reading(false);
                walks.fetch_add(1);
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                // Odd, and unique across writers: w = 1 and i = 5 give (2000 + 5) * 2 + 1 = 4011.
                // Uniqueness lets a writer find its own node again by value.
                const uintptr_t value = static_cast<uintptr_t>((w * kRounds + i) * 2 + 1);
                if (i % 2)
                    list.nasync_append(value);
                else
                    list.nasync_prepend(value);
                if (i % 3 == 0) {
                    // Removes the node it has just added (no other writer removes that one).
                    list.set_reading(true);
                    auto* node = list.head();
                    while (node && node->value() != value) node = node->next();
                    list.set_reading(false);
                    ASSERT_NE(node, nullptr);
                    list.nasync_remove_node(node);
                }
            }
        });
    }
    // Readers are threads 0 to 2 and writers 3 and 4. The writers are joined first, since readers
    // loop until done is set and joining them earlier would never end.
    for (int i = kReaders; i < kReaders + kWriters; ++i) threads[i].join();
    done.store(true);
    for (int i = 0; i < kReaders; ++i) threads[i].join();
    EXPECT_GT(walks.load(), 0);
    size_t remaining = 0;
    for (auto* node = list.head(); node; node = node->next()) ++remaining;
    // Each writer removes in rounds 0, 3, up to 1998, which is 2002 / 3 = 667 times, so 4000 - 2 *
    // 667 = 2666 nodes remain.
    EXPECT_EQ(remaining, static_cast<size_t>(kWriters * kRounds - kWriters * ((kRounds + 2) / 3)));
}

TEST(AsyncAllocatorContention, ConcurrentAllocationsAreDistinctAlignedAndInside) {
    crk_async_allocator* allocator = nullptr;
    ASSERT_EQ(crk_async_allocator_new(&allocator, 1 << 20, 0), CRK_ESUCCESS);
    constexpr int kThreads = 4, kEach = 2000;
    // The outer vector is sized before the threads start and each thread appends to its own inner
    // one, so no lock is needed.
    std::vector<std::vector<uintptr_t>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Sizes run from 1 to 100: i = 20 and t = 3 give 1 + 143 % 100 = 44. Even with
                // each rounded up to 112 bytes, 8000 blocks take 896,000 bytes, below the
                // 1,048,576 requested.
                const size_t size = 1 + (i * 7 + t) % 100;
                auto* block = static_cast<uint8_t*>(crk_async_allocator_alloc(allocator, size, 0));
                ASSERT_NE(block, nullptr);
                block[0] = static_cast<uint8_t>(t);
                // Marking the last byte as well lets a block that runs into another thread's block
                // spoil the first byte checked at the end.
                block[size - 1] = static_cast<uint8_t>(t);
                blocks[t].push_back(reinterpret_cast<uintptr_t>(block));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<uintptr_t> all;
    for (auto& list : blocks) all.insert(all.end(), list.begin(), list.end());
    // Sorting brings equal addresses together, which adjacent_find needs in order to see a
    // duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a block handed out twice";
    for (uintptr_t block : all) {
        EXPECT_EQ(block % 16, 0u);
        EXPECT_GE(block, allocator->usable_address + sizeof(crk_async_allocator));
        EXPECT_LT(block, allocator->usable_address + allocator->usable_size);
    }
    // Each thread's marks are still its own: no two blocks overlap.
    for (int t = 0; t < kThreads; ++t)
        for (uintptr_t block : blocks[t]) EXPECT_EQ(*reinterpret_cast<uint8_t*>(block), t);
}

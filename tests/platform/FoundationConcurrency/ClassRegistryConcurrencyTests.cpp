// The class registry used from several threads at once: registrations made
// while other threads look classes up, their chains and actions, are all kept
// and found.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSClassRegistry.h"

namespace class_registry_concurrency_tests {

// Four writers register 200 classes each, every one a subclass of the one before, while two
// readers keep looking up the middle of each chain.
TEST(ClassRegistryConcurrency, RegistrationsMadeDuringLookupsAreAllFound) {
    constexpr int kWriters = 4;
    constexpr int kClassesEach = 200;
    const auto nameOf = [](int writer, int index) {
        return "CRCClass" + std::to_string(writer) + "_" + std::to_string(index);
    };
    std::atomic<bool> writing{true};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                for (int w = 0; w < kWriters; ++w) {
                    // Each class's superclass is the writer's previous class.
                    if (const NSClass* c = NSClassFromString(nameOf(w, kClassesEach / 2))) {
                        // Null is normal until the writer gets to index 100. Once found, the class
                        // has its ancestors registered already, so the walk to index 0 crosses a
                        // finished part of the chain while the registry still grows.
                        if (c->isSubclassOfClassNamed(nameOf(w, 0)) && c->actionNamed("ping")) found.fetch_add(1);
                    }
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kClassesEach; ++i) {
                // Going up by index registers a superclass before its subclass; index 0 hangs from
                // NSObject by name.
                NSRegisterClass({.name = nameOf(w, i),
                                 .superclassName = i == 0 ? "NSObject" : nameOf(w, i - 1),
                                 .actions = {{"ping", [](const id&, const id&, const id&) {}}}});
            }
        });
    }
    for (auto& t : writers) t.join();
    // Cleared only after the writers are joined, so lookups overlap all registrations, and before
    // the readers are joined, as they loop until it is false.
    writing.store(false);
    for (auto& t : readers) t.join();

    for (int w = 0; w < kWriters; ++w) {
        const NSClass* last = NSClassFromString(nameOf(w, kClassesEach - 1));
        ASSERT_NE(last, nullptr);
        int depth = 0;
        // Counts index 199 down to 0, which is 200. NSObject is not a step of this walk, though
        // the check by name below must still find it.
        for (const NSClass* c = last; c; c = c->superclass()) ++depth;
        EXPECT_EQ(depth, kClassesEach) << "writer " << w;
        EXPECT_TRUE(last->isSubclassOfClassNamed("NSObject"));
        EXPECT_NE(last->actionNamed("ping"), nullptr);
    }
}

}  // namespace class_registry_concurrency_tests

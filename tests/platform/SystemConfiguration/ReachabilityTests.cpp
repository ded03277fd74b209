// Reachability flags from the interfaces and routes, the test override, and
// callbacks on run loops and dispatch queues.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

// The tests compare for equality with this set, so an additional flag fails them just as a missing
// one does.
constexpr SCNetworkReachabilityFlags kLocal = kSCNetworkReachabilityFlagsReachable |
                                              kSCNetworkReachabilityFlagsIsLocalAddress |
                                              kSCNetworkReachabilityFlagsIsDirect;

// The text must be a complete dotted IPv4 address. The port stays 0 from the initializer, as
// reachability here concerns the address alone.
SCNetworkReachabilityRef forIPv4(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return SCNetworkReachabilityCreateWithAddress(reinterpret_cast<sockaddr*>(&address));
}

SCNetworkReachabilityFlags flagsOf(const SCNetworkReachabilityRef& target) {
    // Starts from a value that no test expects, so a call that reported success without writing
    // the flags could not pass for the 0 of an unreachable target.
    SCNetworkReachabilityFlags flags = 0xdead;
    EXPECT_TRUE(SCNetworkReachabilityGetFlags(target, &flags));
    return flags;
}

// The first non-loopback IPv4 address of this machine, if any.
std::string ownAddress() {
    ifaddrs* list = nullptr;
    std::string found;
    // A failed query gives the same empty string as a machine with no such address, and the caller
    // then skips its check.
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here, so that is
        // tested before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    freeifaddrs(list);
    return found;
}

// Counts a target's callbacks (made and read on the main thread, or under the atomic).
struct Counter {
    // Atomic because a target set on a dispatch queue is called back on that queue while the test
    // reads the count from its own thread.
    std::atomic<int> calls{0};
    std::atomic<SCNetworkReachabilityFlags> last{0};
};

void watch(const SCNetworkReachabilityRef& target, const std::shared_ptr<Counter>& counter) {
    SCNetworkReachabilityContext context;
    // The callback is a plain function without captures, so the counter reaches it through this
    // raw pointer. infoOwner carries the shared pointer to the same counter.
    context.info = counter.get();
    context.infoOwner = counter;
    SCNetworkReachabilitySetCallback(
        target,
        [](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void* info) {
            auto* count = static_cast<Counter*>(info);
            // The flags are stored before the count goes up, so a test that has waited for the
            // count reads the flags of that call and not of the one before.
            count->last = flags;
            ++count->calls;
        },
        &context);
}

class Reachability : public ::testing::Test {
protected:
    // Emptying the main run loop first keeps callbacks left over from earlier work out of this
    // test's counts.
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override {
        // The override is taken back before the loop is drained, so callbacks caused by this
        // switch are run here as well and don't reach the next test.
        SCNetworkSetOfflineForTesting(false);
        drainMainRunLoop();
    }
    // As a member it is made before SetUp and destroyed after TearDown, so the setting covers the
    // whole test. The test of the override puts its own value over it in an inner scope.
    ScopedEnvironment online{"WAYMINDER_NETWORK_OFFLINE", nullptr};
};

TEST_F(Reachability, LocalAddressesAreReachableDirectly) {
    EXPECT_EQ(flagsOf(forIPv4("127.0.0.1")), kLocal);
    EXPECT_EQ(flagsOf(forIPv4("127.8.9.10")), kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName("localhost")), kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName("127.0.0.1")), kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachabilityCreateWithName("::1")), kLocal);
    std::string own = ownAddress();
    // A machine that has just loopback gives no address to try, and the test goes on without this
    // check.
    if (!own.empty()) {
        EXPECT_EQ(flagsOf(forIPv4(own.c_str())), kLocal) << own;
    }
    // Whatever the routes say about the rest, an answer never claims a local address.
    for (auto target : {forIPv4("0.0.0.0"), forIPv4("169.254.0.0"), SCNetworkReachabilityCreateWithName("example.org")})
        EXPECT_FALSE(flagsOf(target) & kSCNetworkReachabilityFlagsIsLocalAddress);
    EXPECT_FALSE(SCNetworkReachabilityCreateWithName(""));
    // A socket address of a family other than the internet ones makes no target, just as an empty
    // name makes none.
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    EXPECT_FALSE(SCNetworkReachabilityCreateWithAddress(&unknown));
}

TEST_F(Reachability, TheOverrideTakesTheNetworkAway) {
    // The targets are made while the network is there and are asked again under the override, so
    // the flags must be worked out at each question and not kept from creation.
    std::vector<SCNetworkReachabilityRef> targets{forIPv4("127.0.0.1"), forIPv4("0.0.0.0"), forIPv4("169.254.0.0"),
                                                  SCNetworkReachabilityCreateWithName("example.org"),
                                                  SCNetworkReachabilityCreateWithName("localhost")};
    {
        // The override has two ways in, this variable and the call further down. Each must bring
        // the flags to 0, even for loopback.
        ScopedEnvironment offline("WAYMINDER_NETWORK_OFFLINE", "1");
        EXPECT_TRUE(SCNetworkIsOfflineForTesting());
        for (const auto& target : targets) EXPECT_EQ(flagsOf(target), 0u);
    }
    SCNetworkSetOfflineForTesting(true);
    for (const auto& target : targets) EXPECT_EQ(flagsOf(target), 0u);
    SCNetworkSetOfflineForTesting(false);
    EXPECT_FALSE(SCNetworkIsOfflineForTesting());
    EXPECT_EQ(flagsOf(targets[0]), kLocal);
}

TEST_F(Reachability, OnlyHostNamesGetAFirstCallback) {
    auto loop = NSRunLoop::currentRunLoop();
    auto numeric = SCNetworkReachabilityCreateWithName("127.0.0.1");
    auto address = forIPv4("127.0.0.1");
    auto name = SCNetworkReachabilityCreateWithName("example.org");
    auto numericCount = std::make_shared<Counter>(), addressCount = std::make_shared<Counter>(),
         nameCount = std::make_shared<Counter>();
    watch(numeric, numericCount);
    watch(address, addressCount);
    watch(name, nameCount);
    for (const auto& target : {numeric, address, name})
        ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, loop, NSDefaultRunLoopMode));
    // Waits for the one callback that must come, then drains the loop, so that a wrong callback
    // for the numeric targets or a second one for the name has had its chance before the counts
    // are checked.
    runCurrentLoopUntil([&] { return nameCount->calls == 1; }, "the host name's first callback");
    drainMainRunLoop();
    EXPECT_EQ(numericCount->calls, 0);
    EXPECT_EQ(addressCount->calls, 0);
    EXPECT_EQ(nameCount->calls, 1);
}

TEST_F(Reachability, SwitchingTheOverrideCallsEveryScheduledTarget) {
    auto loop = NSRunLoop::currentRunLoop();
    auto onLoop = forIPv4("127.0.0.1");
    auto onQueue = SCNetworkReachabilityCreateWithName("localhost");
    auto unscheduled = forIPv4("127.0.0.1");
    auto ownerGone = forIPv4("127.0.0.1");
    auto loopCount = std::make_shared<Counter>(), queueCount = std::make_shared<Counter>(),
         unscheduledCount = std::make_shared<Counter>();
    watch(onLoop, loopCount);
    watch(onQueue, queueCount);
    watch(unscheduled, unscheduledCount);
    {
        // This counter loses its local owner at the end of the block, while the target stays
        // scheduled through the switches below. The callback must not touch a counter that is
        // gone.
        auto shortLived = std::make_shared<Counter>();
        watch(ownerGone, shortLived);
    }
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(onLoop, loop, NSDefaultRunLoopMode));
    // Scheduled here and taken off again below, so its count of 0 at the end shows that
    // unscheduling works, not merely that it was never scheduled.
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(unscheduled, loop, NSDefaultRunLoopMode));
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(ownerGone, loop, NSDefaultRunLoopMode));
    auto queue = dispatch_queue_create("reachability.test", DISPATCH_QUEUE_SERIAL);
    ASSERT_TRUE(SCNetworkReachabilitySetDispatchQueue(onQueue, queue));
    EXPECT_FALSE(SCNetworkReachabilitySetDispatchQueue(onLoop, queue));  // one place at a time
    ASSERT_TRUE(SCNetworkReachabilityUnscheduleFromRunLoop(unscheduled, loop, NSDefaultRunLoopMode));

    // "localhost" is a name that stands for an address: no first callback either.
    SCNetworkSetOfflineForTesting(true);
    runCurrentLoopUntil([&] { return loopCount->calls == 1; }, "the callback on the run loop");
    // dispatch_sync would wait forever on a queue that is stuck, so the watchdog covers the waits
    // from here to the end of the test.
    Watchdog watchdog("the callback on the queue");
    // The queue is serial, so this empty block runs after the work already put on it. Once the
    // call returns, the callback has finished and its count can be read.
    dispatch_sync(queue, [] {});
    EXPECT_EQ(queueCount->calls, 1);
    EXPECT_EQ(queueCount->last, 0u);
    EXPECT_EQ(loopCount->last, 0u);

    SCNetworkSetOfflineForTesting(false);
    // Each change of the override gives one callback, so going offline and back makes two, the
    // second with the local flags again.
    runCurrentLoopUntil([&] { return loopCount->calls == 2; }, "the second callback");
    dispatch_sync(queue, [] {});
    EXPECT_EQ(queueCount->calls, 2);
    EXPECT_EQ(loopCount->last, kLocal);
    EXPECT_EQ(queueCount->last, kLocal);
    drainMainRunLoop();
    EXPECT_EQ(unscheduledCount->calls, 0);

    // A callback already on its way to the run loop does not run once the target is unscheduled.
    SCNetworkSetOfflineForTesting(true);
    // The switch above has queued a callback but the loop has not run yet. Unscheduling in between
    // must cancel it, so the count stays at 2 after the drain.
    SCNetworkReachabilityUnscheduleFromRunLoop(onLoop, loop, NSDefaultRunLoopMode);
    drainMainRunLoop();
    EXPECT_EQ(loopCount->calls, 2);
    // Taken off its queue, a target hears nothing more.
    dispatch_sync(queue, [] {});
    // The queue is emptied before the target is taken off it, so the callback of the last switch
    // is already counted in the number read next.
    SCNetworkReachabilitySetDispatchQueue(onQueue, nullptr);
    int before = queueCount->calls;
    SCNetworkSetOfflineForTesting(false);
    dispatch_sync(queue, [] {});
    EXPECT_EQ(queueCount->calls, before);
}

TEST_F(Reachability, NoCallbackAfterTheTargetIsGone) {
    auto counter = std::make_shared<Counter>();
    {
        auto target = forIPv4("127.0.0.1");
        watch(target, counter);
        // The target's variable ends with this block while a callback is still queued on the loop.
        // The counter is declared outside, so it can be read after the drain has shown that
        // nothing ran.
        SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        SCNetworkSetOfflineForTesting(true);  // queued while the target lives
    }
    drainMainRunLoop();
    EXPECT_EQ(counter->calls, 0);
}

}  // namespace

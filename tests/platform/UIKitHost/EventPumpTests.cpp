/*
 * Checks the pump that lets the main run loop wait in GLib's poll: work from another thread must
 * end an unlimited wait, a second install must give the same pump back, and an install without a
 * display must report an error. The fixture replaces GLib's poll function with one that counts its
 * calls under a mutex and signals a condition. A worker waits for that count to rise before it
 * posts, which ties the post to a main thread that is going into an unlimited poll. Tear-down puts
 * the old poll function back and takes the pump off the run loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"
#include "UIKitHost/UIHostError.h"
#include "UIKitHost/UIHostEventPump.h"

namespace host_event_pump_tests {

// GLib's poll, recorded: whether a poll without a time limit has begun.
// (A poll function takes no user data, hence the one shared recorder.)
struct PollRecorder {
    std::mutex mutex;
    std::condition_variable condition;
    int unlimitedPolls = 0;
    int limitedPolls = 0;
};

PollRecorder& pollRecorder() {
    static PollRecorder recorder;
    return recorder;
}

// Counts before polling, since g_poll may block and the worker waits for the count. The inner
// scope drops the lock first; held through the poll, it would keep the worker from ever waking up
// to post.
gint recordingPoll(GPollFD* fds, guint count, gint timeout) {
    {
        auto& recorder = pollRecorder();
        std::lock_guard<std::mutex> guard(recorder.mutex);
        ++(timeout < 0 ? recorder.unlimitedPolls : recorder.limitedPolls);
        recorder.condition.notify_all();
    }
    return g_poll(fds, count, timeout);
}

class HostEventPump : public ::testing::Test {
protected:
    void SetUp() override {
        std::shared_ptr<NSError> error;
        pump = UIHostEventPump::installOnMainRunLoop(&error);
        ASSERT_NE(pump, nullptr) << (error ? error->description()->text() : "");
        // Runs what is already queued before the recorder goes in.
        drainMainRunLoop();
        previousPoll = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, recordingPoll);
    }
    void TearDown() override {
        g_main_context_set_poll_func(nullptr, previousPoll);
        NSRunLoop::mainRunLoop()->setEventPump(nullptr);
    }

    std::shared_ptr<UIHostEventPump> pump;
    GPollFunc previousPoll = nullptr;
};

TEST_F(HostEventPump, WorkFromAnotherThreadEndsAnUnlimitedPollAtOnce) {
    Watchdog watchdog("waking GTK's poll");
    EXPECT_EQ(NSRunLoop::mainRunLoop()->eventPump(), pump);
    std::atomic<int> ran{0};
    struct Case {
        const char* name;
        std::function<void()> post;  // on a worker thread
    };
    const std::vector<Case> cases{
        {"a block for the main run loop", [&] { NSRunLoop::mainRunLoop()->performBlock([&] { ++ran; }); }},
        {"a block for the main queue", [&] { dispatch_async(dispatch_get_main_queue(), [&] { ++ran; }); }},
        // GLib's own sources reach the same wait: an idle source added from another thread.
        {"an idle source of GLib",
         [&] {
             g_idle_add(
                 [](gpointer data) -> gboolean {
                     ++*static_cast<std::atomic<int>*>(data);
                     return G_SOURCE_REMOVE;
                 },
                 &ran);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran = 0;
        auto& recorder = pollRecorder();
        int unlimitedBefore;
        {
            std::lock_guard<std::mutex> guard(recorder.mutex);
            // The counts are never reset between cases, so each case compares with its own
            // starting value, read before its worker starts.
            unlimitedBefore = recorder.unlimitedPolls;
        }
        // The worker posts only once the main thread polls without a time limit:
        // the post must end that poll, since nothing else would.
        std::thread worker([&] {
            std::unique_lock<std::mutex> lock(recorder.mutex);
            recorder.condition.wait(lock, [&] { return recorder.unlimitedPolls > unlimitedBefore; });
            lock.unlock();
            c.post();
        });
        // One run may end for some other source with the block still waiting, hence the loop. The
        // infinite limit is what leads to a poll with a negative timeout.
        while (ran.load() == 0) {
            NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, std::numeric_limits<double>::infinity(), true);
        }
        worker.join();
        EXPECT_EQ(ran.load(), 1);
    }
}

TEST_F(HostEventPump, InstallingAgainKeepsTheOnePumpAndPutsItBack) {
    std::shared_ptr<NSError> error;
    // Takes the pump off the loop while the fixture still holds it, so the next install has to
    // find the same object.
    NSRunLoop::mainRunLoop()->setEventPump(nullptr);
    EXPECT_EQ(UIHostEventPump::installOnMainRunLoop(&error), pump);
    EXPECT_EQ(NSRunLoop::mainRunLoop()->eventPump(), pump);
    // Off the main thread an install raises instead of returning an error.
    std::thread([] {
        std::shared_ptr<NSError> error;
        EXPECT_RAISES(NSInternalInconsistencyException, (void)UIHostEventPump::installOnMainRunLoop(&error));
    }).join();
}

// Does without the fixture, whose SetUp needs the install to succeed.
TEST(HostEventPumpWithoutDisplay, InstallingFailsWithAClearError) {
    if (gdk_display_get_default()) GTEST_SKIP() << "GTK has opened a display in this process already";
    ScopedEnvironment noDisplay("DISPLAY", nullptr);
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    std::shared_ptr<NSError> error;
    EXPECT_EQ(UIHostEventPump::installOnMainRunLoop(&error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), UIHostErrorDomain);
    EXPECT_EQ(error->code(), UIHostErrorNoDisplay);
    EXPECT_EQ(NSRunLoop::mainRunLoop()->eventPump(), nullptr);
}

}  // namespace host_event_pump_tests

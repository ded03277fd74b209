// The headless runner's stepped clock: a script that asks for it runs on a
// manual clock that only its waits move on, a tick at a time at real speed,
// while answers from other threads arrive in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIApplicationLaunch.h"
#include "UIApplicationRunner.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace runner_stepped_clock_tests {

std::vector<std::string>& clockEvents() {
    static std::vector<std::string> log;
    return log;
}

std::string millisecondsSince(double start) {
    return std::to_string(std::lround((NSRunLoopClock::now() - start) * 1000)) + " ms";
}

// Tells whether it was launched on a manual clock, and when (on the run-loop
// clock, from the launch) an answer another thread sends 30 ms of real time
// after the launch, and the end of the application, came.
class ClockDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        launched = NSRunLoopClock::now();
        clockEvents().push_back(NSRunLoopClock::isManual() ? "launched on a manual clock" : "launched");
        answer = startAnswering(NSRunLoop::mainRunLoop(), launched);
        return true;
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        answer.join();
        clockEvents().push_back("terminate after " + millisecondsSince(launched));
    }

    std::shared_ptr<UIWindow> window;
    double launched = 0;
    std::thread answer;

protected:
    virtual std::thread startAnswering(std::shared_ptr<NSRunLoop> runLoop, double at) {
        return std::thread([runLoop, at] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            runLoop->performBlock({NSRunLoopCommonModes},
                                  [at] { clockEvents().push_back("answer after " + millisecondsSince(at)); });
        });
    }
};

// Starts two pieces of awaited work at the launch, as URL loads do, whose answers
// come 300 ms of real time later: one ended on the main thread by its answer, as
// a load whose delegate runs there; one ended on its own thread just after
// handing its answer over, as a load whose handler goes to a queue.
class AwaitingDelegate : public ClockDelegate {
protected:
    std::thread startAnswering(std::shared_ptr<NSRunLoop> runLoop, double at) override {
        NSAwaitedWorkBegin();
        NSAwaitedWorkBegin();
        return std::thread([runLoop, at] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            runLoop->performBlock({NSRunLoopCommonModes}, [at] {
                clockEvents().push_back("main-thread answer after " + millisecondsSince(at));
                NSAwaitedWorkEnd();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            runLoop->performBlock({NSRunLoopCommonModes},
                                  [at] { clockEvents().push_back("queued answer after " + millisecondsSince(at)); });
            NSAwaitedWorkEnd();
        });
    }
};

// Runs UIApplicationMain on the clock delegate (or another registered one)
// with the script; its status and what it wrote on the standard error.
std::pair<int, std::string> runClockScript(const std::string& script,
                                           const char* delegate = "RunnerSteppedClockTestsDelegate") {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "RunnerSteppedClockTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<ClockDelegate>();
                         }});
        NSRegisterClass({.name = "RunnerSteppedClockTestsAwaitingDelegate",
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<AwaitingDelegate>(); }});
    });
    clockEvents().clear();
    TemporaryFolder folder;
    const std::string path = folder.path() + "/steps.txt";
    std::ofstream(path) << script;
    std::vector<char*> argv{const_cast<char*>("runner"), const_cast<char*>("--headless"), const_cast<char*>("--script"),
                            const_cast<char*>(path.c_str())};
    std::ostringstream errors;
    auto* saved = std::cerr.rdbuf(errors.rdbuf());
    const int status = UIApplicationMain(static_cast<int>(argv.size()), argv.data(), nullptr, NSStr(delegate));
    std::cerr.rdbuf(saved);
    UIApplicationDiscard();
    return {status, errors.str()};
}

double realSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The tap takes no time on the clock and the wait exactly its length, lasting
// as long in real time; the answer is handled during the wait, at the tick it
// arrived in (at once when the launch and the tap took longer than 30 ms),
// not after the run. The clock goes with the run.
TEST(RunnerSteppedClock, MovesOnlyInTheWaitsAtRealSpeed) {
    Watchdog watchdog("the stepped clock");
    const auto started = std::chrono::steady_clock::now();
    const auto [status, errors] = runClockScript("stepped-clock\ntap 10 10\nwait 0.25\n");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_GE(realSecondsSince(started), 0.25) << "the wait lasted its length in real time";
    ASSERT_EQ(clockEvents().size(), 3u);
    EXPECT_EQ(clockEvents()[0], "launched on a manual clock");
    const std::vector<std::string> ticks = {"answer after 0 ms", "answer after 17 ms", "answer after 33 ms",
                                            "answer after 50 ms"};
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), clockEvents()[1]), ticks.end()) << clockEvents()[1];
    EXPECT_EQ(clockEvents()[2], "terminate after 250 ms");
    EXPECT_FALSE(NSRunLoopClock::isManual());
}

// The clock holds still while awaited work is under way, however long it takes
// in real time: both answers are handled at the launch's virtual moment, also
// the one whose work ended off the main thread, and the wait then lasts its
// length on the clock. So what a run asks for is answered at the same virtual
// moment on every run.
TEST(RunnerSteppedClock, HoldsStillWhileAwaitedWorkIsUnderWay) {
    Watchdog watchdog("the stepped clock");
    const auto started = std::chrono::steady_clock::now();
    const auto [status, errors] =
        runClockScript("stepped-clock\nwait 0.25\n", "RunnerSteppedClockTestsAwaitingDelegate");
    EXPECT_EQ(status, 0) << errors;
    EXPECT_GE(realSecondsSince(started), 0.4 + 0.25) << "the wait began once the answers were in";
    EXPECT_EQ(clockEvents(), (std::vector<std::string>{"launched on a manual clock", "main-thread answer after 0 ms",
                                                       "queued answer after 0 ms", "terminate after 250 ms"}));
    EXPECT_EQ(NSAwaitedWorkCount(), 0);
}

// Without the step the run keeps the real clock; under a test's manual clock
// the steps advance that one at once, and it stays installed.
TEST(RunnerSteppedClock, IsTakenOnlyWhenAskedForAndNoManualClockIsThere) {
    Watchdog watchdog("the stepped clock");
    {
        const auto [status, errors] = runClockScript("wait 0.05\n");
        EXPECT_EQ(status, 0) << errors;
        ASSERT_FALSE(clockEvents().empty());
        EXPECT_EQ(clockEvents().front(), "launched");
    }
    {
        NSManualClock clock;
        const auto started = std::chrono::steady_clock::now();
        const auto [status, errors] = runClockScript("stepped-clock\nwait 60\n");
        EXPECT_EQ(status, 0) << errors;
        EXPECT_LT(realSecondsSince(started), 30) << "a test's manual clock moves on at once";
        ASSERT_FALSE(clockEvents().empty());
        EXPECT_EQ(clockEvents().back(), "terminate after 60000 ms");
        EXPECT_TRUE(NSRunLoopClock::isManual());
    }
}

}  // namespace runner_stepped_clock_tests

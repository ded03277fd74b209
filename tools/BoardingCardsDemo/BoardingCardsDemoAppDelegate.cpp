/*
 * Runs the app's own launch and then works through timers on the run loop: an optional log-in
 * first, then a repeated look for the booking in the store. Both phases share timer_, and each
 * clears it before the next step, so one timer runs at a time. The options have to be set before
 * the class registry makes the delegate, because the factory copies them at that moment.
 */
#include "BoardingCardsDemoAppDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "BoardingCardsHostController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"

namespace {

// Both values are in seconds: the pause between two looks, and the longest wait for a connection
// before the log-in is tried regardless.
constexpr double kLookInterval = 0.1;
constexpr double kNetworkWait = 10;

// Carries the options from setOptions to the factory, which takes no arguments. Being a local
// static, it is built on first use.
BoardingCardsDemoOptions& nextOptions() {
    static BoardingCardsDemoOptions options;
    return options;
}

// Ends the program at once, as the app does (threads of the URL loading
// system may still be at work).
[[noreturn]] void endProgram(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

void BoardingCardsDemoAppDelegate::setOptions(const BoardingCardsDemoOptions& options) { nextOptions() = options; }

void BoardingCardsDemoAppDelegate::registerClass() {
    NSRegisterClass({.name = kClassName, .superclassName = "ORBAppDelegate", .factory = [] {
                         static std::once_flag initialized;
                         // The superclass's class-wide set-up has to run before the first delegate
                         // exists, and once only, however many delegates the factory makes.
                         std::call_once(initialized, ORBAppDelegate::initialize);
                         auto delegate = std::make_shared<BoardingCardsDemoAppDelegate>();
                         delegate->options_ = nextOptions();
                         return delegate;
                     }});
}

bool BoardingCardsDemoAppDelegate::applicationDidFinishLaunchingWithOptions(
    const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSDictionary>& options) {
    // The app's launch comes first, since the log-in and the look for the booking rely on what it
    // sets up.
    const bool launched = ORBAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    if (options_.user.empty())
        waitForBooking();
    else
        logIn();
    return launched;
}

void BoardingCardsDemoAppDelegate::logIn() {
    // The log-in asks the apps API only once the network's status is known
    // to be reachable; otherwise it would compare with the keychain.
    const double since = NSRunLoopClock::now();
    std::weak_ptr<BoardingCardsDemoAppDelegate> weakSelf =
        std::static_pointer_cast<BoardingCardsDemoAppDelegate>(shared_from_this());
    // The block holds the delegate weakly, so that a delegate and the timer it owns don't keep
    // each other alive.
    timer_ = NSTimer::scheduledTimerWithTimeInterval(kLookInterval, true, [weakSelf, since](const auto& timer) {
        auto self = weakSelf.lock();
        if (!self) return;
        const double waited = NSRunLoopClock::now() - since;
        // Offline, a look at 9.9 s returns and waits for the next; from 10 s on the log-in goes
        // ahead without a connection.
        if (!ORBSettingsManager::hasInternetConnection() && waited < kNetworkWait) return;
        // Stopped before the log-in is sent, as the next tick would otherwise start a second one
        // while the first is still under way.
        timer->invalidate();
        self->timer_ = nullptr;
        const auto& options = self->options_;
        ORBUserManager::sharedORBUserManager()->logInUser(
            NSStr(options.user), NSStr(options.password), nullptr,
            [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                auto strong = weakSelf.lock();
                if (!strong) return;
                if (!success) {
                    NSLogFormat("wayminder-boarding-cards-demo: the log-in of %s failed: %@",
                                strong->options_.user.c_str(), result ? result->message() : nullptr);
                    endProgram(1);
                }
                NSLogFormat("wayminder-boarding-cards-demo: %s is logged in", strong->options_.user.c_str());
                // The app's own bookings refresh stores the profile's bookings.
                ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
                // The wait for the booking starts only now, so the time spent on the network and
                // the log-in doesn't count towards its limit.
                strong->waitForBooking();
            });
    });
}

void BoardingCardsDemoAppDelegate::waitForBooking() {
    waitingSince_ = NSRunLoopClock::now();
    std::weak_ptr<BoardingCardsDemoAppDelegate> weakSelf =
        std::static_pointer_cast<BoardingCardsDemoAppDelegate>(shared_from_this());
    timer_ = NSTimer::scheduledTimerWithTimeInterval(kLookInterval, true, [weakSelf](const auto&) {
        if (auto self = weakSelf.lock()) self->lookForBooking();
    });
}

void BoardingCardsDemoAppDelegate::lookForBooking() {
    const auto pnr = NSStr(options_.booking);
    // The store is asked before the clock, so a booking found on a late tick still counts even if
    // the limit has passed.
    if (!BookingMO::findBookingWithPnr(pnr)) {
        if (NSRunLoopClock::now() - waitingSince_ < kBookingWait) return;
        NSLogFormat("wayminder-boarding-cards-demo: no booking %s stored after %g s; stopping",
                    options_.booking.c_str(), kBookingWait);
        endProgram(1);
    }
    // endProgram doesn't return, so the booking is stored from here on. The timer stops before the
    // push, so that the screen is pushed once.
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
    NSLogFormat("wayminder-boarding-cards-demo: booking %s is stored; showing its boarding cards",
                options_.booking.c_str());
    if (auto container = menuController())
        container->pushViewController(BoardingCardsHostController::makeWithBookingPnr(pnr), true);
}

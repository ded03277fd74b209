#include "UIKit/UIApplication.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "UIAlertWindow.h"
#include "UIApplicationLaunch.h"
#include "UIApplicationRunLoopMode.h"
#include "UIApplicationState.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UIMenuControllerPrivate.h"
#include "UIStatusBar.h"

namespace {

constexpr CGFloat kStatusBarHeight = 20;
// How far the date may drift from the run-loop clock (the system clock being
// slewed) before it counts as set.
constexpr NSTimeInterval kClockJumpTolerance = 1;

std::shared_ptr<UIApplication>& sharedSlot() {
    static std::shared_ptr<UIApplication> application;
    return application;
}

int& trackingDepth() {
    static int depth = 0;
    return depth;
}

// The mode changed: a run under way returns, so that its runner runs the new one.
void runLoopModeChanged() {
    const auto runLoop = NSRunLoop::mainRunLoop();
    if (!runLoop->currentMode().empty()) runLoop->stop();
}

}  // namespace

std::string UIApplicationRunLoopMode() {
    return trackingDepth() > 0 ? std::string(UITrackingRunLoopMode) : std::string(NSDefaultRunLoopMode);
}

void UIApplicationBeginTracking() {
    UIKitCheckMainThread("UIApplicationBeginTracking");
    if (trackingDepth()++ == 0) runLoopModeChanged();
}

void UIApplicationEndTracking() {
    UIKitCheckMainThread("UIApplicationEndTracking");
    if (trackingDepth() == 0) return;
    if (--trackingDepth() == 0) runLoopModeChanged();
}

void UIApplicationResetTracking() { trackingDepth() = 0; }

UIApplication::UIApplication(Private) : state_(std::make_unique<State>()) {}

UIApplication::~UIApplication() {
    stopWatchingTheClock();
    if (state_->expiryTimer) state_->expiryTimer->invalidate();
    if (state_->midnightTimer) state_->midnightTimer->invalidate();
    if (state_->notificationTimer) state_->notificationTimer->invalidate();
}

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    UIKitCheckMainThread("UIApplication sharedApplication");
    auto& application = sharedSlot();
    if (!application) UIApplicationInstall(std::make_shared<UIApplication>(Private{}));
    return application;
}

std::shared_ptr<UIApplicationDelegate> UIApplication::delegate() const {
    UIKitCheckMainThread("UIApplication delegate");
    return state_->delegate;
}

void UIApplication::setDelegate(const std::shared_ptr<UIApplicationDelegate>& delegate) {
    UIKitCheckMainThread("UIApplication setDelegate");
    state_->delegate = delegate;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    UIKitCheckMainThread("UIApplication keyWindow");
    return UIWindow::keyWindow();
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    UIKitCheckMainThread("UIApplication windows");
    return UIWindow::windows();
}

std::shared_ptr<UIResponder> UIApplication::nextResponder() const {
    return std::dynamic_pointer_cast<UIResponder>(state_->delegate);
}

UIApplicationState UIApplication::applicationState() const {
    UIKitCheckMainThread("UIApplication applicationState");
    return state_->applicationState;
}

// Interaction events.

void UIApplication::beginIgnoringInteractionEvents() {
    UIKitCheckMainThread("UIApplication beginIgnoringInteractionEvents");
    ++state_->ignoringDepth;
}

void UIApplication::endIgnoringInteractionEvents() {
    UIKitCheckMainThread("UIApplication endIgnoringInteractionEvents");
    if (state_->ignoringDepth > 0) --state_->ignoringDepth;
}

bool UIApplication::isIgnoringInteractionEvents() const {
    UIKitCheckMainThread("UIApplication isIgnoringInteractionEvents");
    return state_->ignoringDepth > 0;
}

// Background tasks.

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    UIKitCheckMainThread("UIApplication beginBackgroundTaskWithExpirationHandler");
    const auto identifier = ++state_->lastTask;
    state_->tasks.emplace(identifier, State::Task{std::move(handler)});
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    UIKitCheckMainThread("UIApplication endBackgroundTask");
    state_->tasks.erase(identifier);
}

void UIApplication::scheduleBackgroundExpiry() {
    const std::weak_ptr<UIApplication> weakSelf = std::static_pointer_cast<UIApplication>(self());
    state_->expiryTimer = NSTimer::timerWithFireTime(state_->backgroundSince + UIBackgroundTaskTimeLimit, 0, false,
                                                     [weakSelf](const std::shared_ptr<NSTimer>&) {
                                                         if (auto application = weakSelf.lock())
                                                             application->expireBackgroundTasks();
                                                     });
    NSRunLoop::mainRunLoop()->addTimer(state_->expiryTimer, NSRunLoopCommonModes);
}

void UIApplication::expireBackgroundTasks() {
    state_->expiryTimer = nullptr;
    // Handlers run in the order the tasks began. A handler may end its own task
    // or others, or begin new ones: each task still running when its turn comes
    // gets its handler called once and is then ended.
    std::vector<UIBackgroundTaskIdentifier> identifiers;
    for (const auto& [identifier, task] : state_->tasks) identifiers.push_back(identifier);
    for (const auto identifier : identifiers) {
        const auto found = state_->tasks.find(identifier);
        if (found == state_->tasks.end()) continue;
        auto handler = std::move(found->second.handler);
        if (handler) handler();
        state_->tasks.erase(identifier);
    }
}

// The status bar.

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    UIKitCheckMainThread("UIApplication statusBarOrientation");
    return state_->orientation;
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation) {
    setStatusBarOrientation(orientation, false);
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation, bool) {
    UIKitCheckMainThread("UIApplication setStatusBarOrientation");
    switch (orientation) {
        case UIInterfaceOrientation::Portrait:
        case UIInterfaceOrientation::PortraitUpsideDown:
        case UIInterfaceOrientation::LandscapeRight:
        case UIInterfaceOrientation::LandscapeLeft:
            break;
        case UIInterfaceOrientation::Unknown:
        default:
            NSException::raise(NSInvalidArgumentException,
                               "setStatusBarOrientation: " + std::to_string(static_cast<long>(orientation)) +
                                   " is not an interface orientation");
    }
    const auto oldOrientation = state_->orientation;
    if (orientation == oldOrientation) return;
    const auto oldFrame = statusBarFrame();
    state_->orientation = orientation;
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(
        UIApplicationDidChangeStatusBarOrientationNotification, self(),
        NSDictionary::dictionaryWithPairs(
            {{NSString::stringWithUTF8String(UIApplicationStatusBarOrientationUserInfoKey.c_str()),
              NSNumber::numberWithLong(static_cast<long>(oldOrientation))}}));
    if (!CGRectEqualToRect(oldFrame, statusBarFrame()))
        center->postNotificationName(
            UIApplicationDidChangeStatusBarFrameNotification, self(),
            NSDictionary::dictionaryWithPairs(
                {{NSString::stringWithUTF8String(UIApplicationStatusBarFrameUserInfoKey.c_str()),
                  NSStringFromCGRect(oldFrame)}}));
}

CGRect UIApplication::statusBarFrame() const {
    UIKitCheckMainThread("UIApplication statusBarFrame");
    const auto screen = UIScreen::mainScreen()->bounds();
    switch (state_->orientation) {
        case UIInterfaceOrientation::PortraitUpsideDown:
            return CGRectMake(0, screen.size.height - kStatusBarHeight, screen.size.width, kStatusBarHeight);
        case UIInterfaceOrientation::LandscapeRight:
            return CGRectMake(screen.size.width - kStatusBarHeight, 0, kStatusBarHeight, screen.size.height);
        case UIInterfaceOrientation::LandscapeLeft:
            return CGRectMake(0, 0, kStatusBarHeight, screen.size.height);
        case UIInterfaceOrientation::Portrait:
        case UIInterfaceOrientation::Unknown:
            break;
    }
    return CGRectMake(0, 0, screen.size.width, kStatusBarHeight);
}

UIStatusBarStyle UIApplication::statusBarStyle() const {
    UIKitCheckMainThread("UIApplication statusBarStyle");
    return state_->style;
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style) { setStatusBarStyle(style, false); }

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool) {
    UIKitCheckMainThread("UIApplication setStatusBarStyle");
    if (style != UIStatusBarStyle::Default && style != UIStatusBarStyle::LightContent)
        NSException::raise(
            NSInvalidArgumentException,
            "setStatusBarStyle: " + std::to_string(static_cast<long>(style)) + " is not a status bar style");
    state_->style = style;
    UIStatusBarUpdate();
}

bool UIApplication::isNetworkActivityIndicatorVisible() const {
    UIKitCheckMainThread("UIApplication isNetworkActivityIndicatorVisible");
    return state_->networkActivityIndicatorVisible;
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible) {
    UIKitCheckMainThread("UIApplication setNetworkActivityIndicatorVisible");
    willChangeValueForKey("networkActivityIndicatorVisible");
    state_->networkActivityIndicatorVisible = visible;
    didChangeValueForKey("networkActivityIndicatorVisible");
    UIStatusBarUpdate();
}

id UIApplication::valueForKey(const std::string& key) {
    if (key == "networkActivityIndicatorVisible") return NSNumber::numberWithBool(isNetworkActivityIndicatorVisible());
    return UIResponder::valueForKey(key);
}

// The life cycle.

void UIApplication::post(const std::string& name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, self());
}

std::shared_ptr<UIApplication> UIApplication::selfApplication() {
    return std::static_pointer_cast<UIApplication>(self());
}

void UIApplication::finishLaunching() {
    UIKitCheckMainThread("UIApplication finishLaunching");
    state_->launched = true;
    // Before the delegate, which may look at or replace what is pending.
    loadLocalNotifications();
    const auto application = selfApplication();
    // The delegate is kept for the call: a callback that replaces it must not end it midway.
    if (const auto delegate = state_->delegate)
        delegate->applicationDidFinishLaunchingWithOptions(application, nullptr);
    post(UIApplicationDidFinishLaunchingNotification);
    UIStatusBarShow();
    becomeActive();
    scheduleMidnight();
    watchTheClock();
    armNotificationTimer();
}

void UIApplication::becomeActive() {
    state_->applicationState = UIApplicationState::Active;
    if (const auto delegate = state_->delegate) delegate->applicationDidBecomeActive(selfApplication());
    post(UIApplicationDidBecomeActiveNotification);
    // The default time zone may have changed meanwhile, which moves
    // notifications that keep a wall-clock time.
    armNotificationTimer();
    // What arrived while the application was away, as if opened from its banner.
    deliverDeferred();
}

void UIApplication::resignActive() {
    if (const auto delegate = state_->delegate) delegate->applicationWillResignActive(selfApplication());
    post(UIApplicationWillResignActiveNotification);
    state_->applicationState = UIApplicationState::Inactive;
}

void UIApplication::enterBackground() {
    UIKitCheckMainThread("UIApplication enterBackground");
    if (state_->terminated || state_->applicationState != UIApplicationState::Active) return;
    resignActive();
    state_->applicationState = UIApplicationState::Background;
    state_->backgroundSince = NSRunLoopClock::now();
    scheduleBackgroundExpiry();
    if (const auto delegate = state_->delegate) delegate->applicationDidEnterBackground(selfApplication());
    post(UIApplicationDidEnterBackgroundNotification);
    // The process may be ended from here without another pass.
    writeLocalNotificationsIfChanged();
}

void UIApplication::enterForeground() {
    UIKitCheckMainThread("UIApplication enterForeground");
    if (state_->terminated || state_->applicationState != UIApplicationState::Background) return;
    if (state_->expiryTimer) {
        state_->expiryTimer->invalidate();
        state_->expiryTimer = nullptr;
    }
    // Still in the background while it is told; inactive until it becomes active.
    if (const auto delegate = state_->delegate) delegate->applicationWillEnterForeground(selfApplication());
    post(UIApplicationWillEnterForegroundNotification);
    state_->applicationState = UIApplicationState::Inactive;
    becomeActive();
    // The clock may have been set while the application was away.
    if (std::fabs(NSRunLoopClock::dateNow() - NSRunLoopClock::now() - state_->dateOffset) > kClockJumpTolerance) {
        significantTimeChange();
        scheduleMidnight();
    }
}

void UIApplication::terminate() {
    UIKitCheckMainThread("UIApplication terminate");
    if (state_->terminated) return;
    if (state_->applicationState == UIApplicationState::Active) resignActive();
    state_->terminated = true;
    stopWatchingTheClock();
    if (state_->expiryTimer) state_->expiryTimer->invalidate();
    if (state_->midnightTimer) state_->midnightTimer->invalidate();
    stopNotificationServices();
    if (const auto delegate = state_->delegate) delegate->applicationWillTerminate(selfApplication());
    post(UIApplicationWillTerminateNotification);
    writeLocalNotificationsIfChanged();
}

void UIApplication::receiveMemoryWarning() {
    UIKitCheckMainThread("UIApplication receiveMemoryWarning");
    if (const auto delegate = state_->delegate) delegate->applicationDidReceiveMemoryWarning(selfApplication());
    post(UIApplicationDidReceiveMemoryWarningNotification);
}

// Significant time changes: local midnight, as the date reads it on the
// run-loop clock, and the date jumping against that clock (the clock was set):
// in the foreground at the main run loop's next pass after a jump of more than
// a minute (NSSystemClockDidChangeNotification), in the background when the
// application comes back to the foreground. Either moves the next midnight.

void UIApplication::watchTheClock() {
    if (state_->clockObserver) return;
    const std::weak_ptr<UIApplication> weakSelf = selfApplication();
    state_->clockObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSSystemClockDidChangeNotification, nullptr, nullptr, [weakSelf](const std::shared_ptr<NSNotification>&) {
            auto application = weakSelf.lock();
            if (!application || application->state_->terminated ||
                application->state_->applicationState == UIApplicationState::Background)
                return;
            // Already told (coming back to the foreground noticed the jump first)?
            const auto& state = *application->state_;
            if (std::fabs(NSRunLoopClock::dateNow() - NSRunLoopClock::now() - state.dateOffset) <= kClockJumpTolerance)
                return;
            application->significantTimeChange();
            application->scheduleMidnight();
        });
}

void UIApplication::stopWatchingTheClock() {
    if (!state_->clockObserver) return;
    NSNotificationCenter::defaultCenter()->removeObserver(state_->clockObserver);
    state_->clockObserver = nullptr;
}

void UIApplication::scheduleMidnight() {
    if (state_->midnightTimer) state_->midnightTimer->invalidate();
    // NSDate counts from 2001-01-01; time_t from 1970-01-01.
    constexpr NSTimeInterval kReferenceDateSince1970 = 978307200;
    const NSTimeInterval now = NSRunLoopClock::now();
    const NSTimeInterval dateNow = NSRunLoopClock::dateNow();
    state_->dateOffset = dateNow - now;
    const NSTimeInterval unixNow = dateNow + kReferenceDateSince1970;
    // A millisecond on, so that a timer that fires a hair before midnight
    // (decimal steps of the manual clock) finds the next one.
    const auto today = static_cast<std::time_t>(std::floor(unixNow + 1e-3));
    std::tm local{};
    localtime_r(&today, &local);
    local.tm_sec = 0;
    local.tm_min = 0;
    local.tm_hour = 0;
    local.tm_mday += 1;
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    const std::weak_ptr<UIApplication> weakSelf = selfApplication();
    state_->midnightTimer = NSTimer::timerWithFireTime(now + (static_cast<NSTimeInterval>(midnight) - unixNow), 0,
                                                       false, [weakSelf](const std::shared_ptr<NSTimer>&) {
                                                           if (auto application = weakSelf.lock()) {
                                                               application->significantTimeChange();
                                                               application->scheduleMidnight();
                                                           }
                                                       });
    NSRunLoop::mainRunLoop()->addTimer(state_->midnightTimer, NSRunLoopCommonModes);
}

void UIApplication::significantTimeChange() {
    armNotificationTimer();
    if (const auto delegate = state_->delegate) delegate->applicationSignificantTimeChange(selfApplication());
    post(UIApplicationSignificantTimeChangeNotification);
}

// Events and actions are delivered in UIApplication+Events.cpp.

// UIApplicationMain and its steps.

void UIApplicationFinishLaunching(const std::shared_ptr<UIApplication>& application) { application->finishLaunching(); }

void UIApplicationInstall(const std::shared_ptr<UIApplication>& application) {
    UIKitCheckMainThread("UIApplicationInstall");
    auto& slot = sharedSlot();
    if (slot && slot->state_->launched)
        NSException::raise(NSInternalInconsistencyException, "UIApplicationMain: the application was launched already");
    if (!application) return;
    slot = application;
    UIWindow::setApplicationResponder(application);
}

void UIApplicationDiscard() {
    UIKitCheckMainThread("UIApplicationDiscard");
    auto& slot = sharedSlot();
    if (!slot) return;
    if (slot->state_->expiryTimer) slot->state_->expiryTimer->invalidate();
    if (slot->state_->midnightTimer) slot->state_->midnightTimer->invalidate();
    slot->stopWatchingTheClock();
    slot->writeLocalNotificationsIfChanged();
    slot->stopNotificationServices();
    slot = nullptr;
    UIStatusBarDiscard();
    UIAlertWindow::closeAll();
    UIMenuControllerReset();
    UIWindow::setApplicationResponder(nullptr);
    UIApplicationResetTracking();
    UIKeyboardReset();
}

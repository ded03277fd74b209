// The application object: the one UIApplication of the process with its
// delegate, its windows, its state and life cycle, background tasks, the switch
// that ignores touches, the status bar's values, and UIApplicationMain, which
// starts it all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSStringConstant.h"
#include "UIKit/UIInterfaceOrientation.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITouch.h"

class NSURL;
class UIAction;
class UIApplicationDelegate;
class UIEvent;
class UILocalNotification;
class UIWindow;

// The life cycle, posted with the application as the object, on the main thread.
inline constexpr NSStringConstant UIApplicationDidFinishLaunchingNotification{
    "UIApplicationDidFinishLaunchingNotification"};
inline constexpr NSStringConstant UIApplicationDidBecomeActiveNotification{"UIApplicationDidBecomeActiveNotification"};
inline constexpr NSStringConstant UIApplicationWillResignActiveNotification{
    "UIApplicationWillResignActiveNotification"};
inline constexpr NSStringConstant UIApplicationDidEnterBackgroundNotification{
    "UIApplicationDidEnterBackgroundNotification"};
inline constexpr NSStringConstant UIApplicationWillEnterForegroundNotification{
    "UIApplicationWillEnterForegroundNotification"};
inline constexpr NSStringConstant UIApplicationWillTerminateNotification{"UIApplicationWillTerminateNotification"};
inline constexpr NSStringConstant UIApplicationDidReceiveMemoryWarningNotification{
    "UIApplicationDidReceiveMemoryWarningNotification"};
inline constexpr NSStringConstant UIApplicationSignificantTimeChangeNotification{
    "UIApplicationSignificantTimeChangeNotification"};
// The status bar. The user info of the orientation notification holds the
// orientation before the change under UIApplicationStatusBarOrientationUserInfoKey
// (an NSNumber); that of the frame notification holds the frame before the
// change under UIApplicationStatusBarFrameUserInfoKey (its NSStringFromCGRect form).
inline constexpr NSStringConstant UIApplicationDidChangeStatusBarOrientationNotification{
    "UIApplicationDidChangeStatusBarOrientationNotification"};
inline constexpr NSStringConstant UIApplicationDidChangeStatusBarFrameNotification{
    "UIApplicationDidChangeStatusBarFrameNotification"};
inline constexpr NSStringConstant UIApplicationStatusBarOrientationUserInfoKey{
    "UIApplicationStatusBarOrientationUserInfoKey"};
inline constexpr NSStringConstant UIApplicationStatusBarFrameUserInfoKey{"UIApplicationStatusBarFrameUserInfoKey"};

enum class UIApplicationState : long {
    Active = 0,
    Inactive = 1,
    Background = 2,
};

enum class UIStatusBarStyle : long {
    Default = 0,       // the bar's own black band, light glyphs
    LightContent = 1,  // light glyphs over what lies under the bar, for dark backgrounds
};

// What remote notifications may do; combine with "|".
using UIRemoteNotificationType = unsigned long;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeNone = 0;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeBadge = 1 << 0;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeSound = 1 << 1;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeAlert = 1 << 2;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeNewsstandContentAvailability = 1 << 3;

// A background task's identifier; never UIBackgroundTaskInvalid for a task
// that was begun.
using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// How long a background task may run once the application is in the background.
inline constexpr NSTimeInterval UIBackgroundTaskTimeLimit = 180.0;

// Every method is main-thread only: a call from another thread raises
// NSInternalInconsistencyException. The application is the next responder of
// every window.
class UIApplication : public UIResponder {
protected:
    struct Private {};

public:
    explicit UIApplication(Private);
    ~UIApplication() override;

    // The one application of the process: the one UIApplicationMain made, or
    // a plain UIApplication made on first use.
    static std::shared_ptr<UIApplication> sharedApplication();

    // Held strongly: UIApplicationMain makes the delegate and nothing else keeps it.
    std::shared_ptr<UIApplicationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<UIApplicationDelegate>& delegate);

    // The key window, nil when there is none.
    std::shared_ptr<UIWindow> keyWindow() const;
    // The windows shown or made key: the app's, in the order they were first
    // shown, before the platform's own (status bar, keyboard, alerts).
    std::vector<std::shared_ptr<UIWindow>> windows() const;

    // Inactive until launching finishes.
    UIApplicationState applicationState() const;

    // Touches are dropped from the first begin to its matching end. An end
    // without a begin is ignored.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const;

    // Asks for time to finish work. While the application is in the background a
    // task runs out UIBackgroundTaskTimeLimit seconds (of the run-loop clock)
    // after the application entered it: its handler then runs on the main run
    // loop and the task ends. Returns the new task's identifier.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // Ends a task; an identifier that is not a running task is ignored.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);

    // The status bar. The window never rotates: setting the orientation or
    // the style only changes what is reported, and posts the did-change
    // notifications when the value changes.
    UIInterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(UIInterfaceOrientation orientation);
    void setStatusBarOrientation(UIInterfaceOrientation orientation, bool animated);
    // The status bar's frame in screen coordinates: a 20-point strip along the
    // screen's edge that is the top in the reported orientation.
    CGRect statusBarFrame() const;
    UIStatusBarStyle statusBarStyle() const;
    void setStatusBarStyle(UIStatusBarStyle style);
    void setStatusBarStyle(UIStatusBarStyle style, bool animated);
    // Observable by key-value observation as "networkActivityIndicatorVisible"
    // (every assignment is announced).
    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);
    id valueForKey(const std::string& key) override;

    // Opening URLs. Every URL given to openURL is recorded and logged as a line
    // "[openURL] <url>". http and https can always be opened: they go to the
    // handler installed for their scheme (the desktop's browser, when the
    // window runs) and are only recorded otherwise. Another scheme can be
    // opened only when a handler is installed for it (see
    // UIApplicationSetURLHandler); openURL answers false for the rest after
    // recording them. A nil URL is neither opened nor recorded.
    bool openURL(const std::shared_ptr<NSURL>& url);
    bool canOpenURL(const std::shared_ptr<NSURL>& url) const;
    // The URLs given to openURL, oldest first.
    std::vector<std::shared_ptr<NSURL>> openedURLs() const;

    // Local notifications. A scheduled notification is copied into the pending
    // list, which is kept in the app's Library and read back at the next
    // launch, when those whose date passed meanwhile are dropped. The list is
    // written once at the end of the run-loop pass that changed it, and at once
    // when the application enters the background, terminates or is discarded:
    // a process killed inside a pass loses that pass's changes. A file that
    // cannot be read is kept aside; one that cannot be written leaves the list
    // in memory, and it goes on working there. One timer on
    // the main run loop waits for the earliest; a notification that fires goes
    // to the delegate's applicationDidReceiveLocalNotification at once while the
    // application is active, and when it next becomes active otherwise.
    // Raises NSInvalidArgumentException for a nil notification or one whose
    // user info cannot be archived.
    void scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    // Delivers a copy now (or when the application next becomes active).
    void presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification);
    // Copies of the pending notifications, in the order they fire.
    std::vector<std::shared_ptr<UILocalNotification>> scheduledLocalNotifications();
    // Removes the pending notifications equal to this one.
    void cancelLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    void cancelAllLocalNotifications();
    long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long number);

    // Remote notifications. Registering records the types and, on the next
    // pass of the main run loop, hands the delegate this installation's device
    // token (32 bytes, made once and kept in the app's Library).
    void registerForRemoteNotificationTypes(UIRemoteNotificationType types);
    UIRemoteNotificationType enabledRemoteNotificationTypes() const;
    void unregisterForRemoteNotifications();
    // A push arriving: there is no push service, so tests and the headless
    // runner's "push" step call this. The payload goes to the delegate's
    // applicationDidReceiveRemoteNotification at once while the application is
    // active, and when it next becomes active otherwise.
    void receiveRemoteNotification(const std::shared_ptr<NSDictionary>& userInfo);

    // Delivers an event to the windows of its touches (dropped while interaction
    // events are ignored). Subclasses may watch every event.
    virtual void sendEvent(const std::shared_ptr<UIEvent>& event);
    // Sends an action (a selector name with its colons) to a target, with the
    // sender and the event as many as the name's colons ask for. A nil target
    // walks the responder chain from the first responder. Answers whether some
    // object handled it.
    bool sendAction(const std::string& action, const id& target, const id& sender,
                    const std::shared_ptr<UIEvent>& event);
    // The same for an action that brings its code (UIKit/UIAction.h): a control's
    // actions come this way. An action whose target has gone is not handled.
    virtual bool sendAction(const UIAction& action, const id& sender, const std::shared_ptr<UIEvent>& event);

    // What the device does to the application, as the host window and the test
    // driver report it. Each does nothing in a state it does not apply to.
    // Home button: will resign active, then did enter background.
    void enterBackground();
    // Back from the home screen: will enter foreground, then did become active.
    void enterForeground();
    // The process is about to end: will resign active when active, then will terminate.
    void terminate();
    // The memory-warning notification and the delegate's callback.
    void receiveMemoryWarning();
    // One finger on the screen at a point in screen points: Began puts it down,
    // Moved moves it, Ended lifts it, Cancelled takes it away. Each is sent as
    // an event through sendEvent, timed on the run-loop clock. A phase that does
    // not fit (Moved with no finger down, Began with one down) raises
    // NSInvalidArgumentException; Stationary is not a finger's own phase.
    void sendScreenTouch(UITouchPhase phase, CGPoint point);
    // The same at `timestamp` on the run-loop clock, when the finger was there
    // (a host's event time, a script's step): velocities come from these
    // times. A time before the previous touch's counts as that one's; one
    // that is not finite raises NSInvalidArgumentException.
    void sendScreenTouch(UITouchPhase phase, CGPoint point, NSTimeInterval timestamp);
    // Keyboard input for the first responder of the key window, when that
    // responder takes typing (UIKit/UIKeyInput.h); dropped otherwise. Answers
    // whether a responder took it.
    bool typeText(const std::shared_ptr<NSString>& text);
    bool pressKey(UIKeyboardKey key);

    // After the windows: the delegate, when it is a responder.
    std::shared_ptr<UIResponder> nextResponder() const override;

    std::string className() const override { return "UIApplication"; }

private:
    friend void UIApplicationFinishLaunching(const std::shared_ptr<UIApplication>& application);
    friend void UIApplicationInstall(const std::shared_ptr<UIApplication>& application);
    friend void UIApplicationDiscard();

    struct State;

    std::shared_ptr<UIApplication> selfApplication();
    void post(const std::string& name);
    void finishLaunching();
    void becomeActive();
    void resignActive();
    void scheduleBackgroundExpiry();
    void expireBackgroundTasks();
    void scheduleMidnight();
    // Follows NSSystemClockDidChangeNotification while the application runs.
    void watchTheClock();
    void stopWatchingTheClock();
    void significantTimeChange();
    void loadLocalNotifications();
    void saveLocalNotifications();
    // Marks the pending list changed and queues its write for the end of the
    // run-loop pass; writes it now when it changed since the last write.
    void localNotificationsChanged();
    void writeLocalNotificationsIfChanged();
    void armNotificationTimer();
    void fireLocalNotifications();
    void deliverWhenActive(std::function<void()> delivery);
    void deliverDeferred();
    void stopNotificationServices();

    std::unique_ptr<State> state_;
};

// Starts the application. principalClassName names a UIApplication subclass
// (nil: UIApplication); delegateClassName names the delegate's class, made
// through the class registry. Raises NSInvalidArgumentException for a class
// name that is not registered or makes no such object.
//
// It reads its own options among the program's arguments: "--screen 3.5"
// (or 4) chooses the emulated screen, "--headless" keeps the application out
// of a desktop window, "--script FILE" has the headless runner follow the
// steps of FILE (see src/UIApplicationRunner.h). With a display, a host runner
// installed and no "--headless", the host's window runs the application.
// Otherwise it runs headless: with a script it follows the script, tells the
// application it terminates and returns 0 (1 when a step could not be done);
// without one it runs the main run loop and never returns. A bad option or
// script is reported on the standard error before anything is launched, and
// gives 2.
int UIApplicationMain(int argc, char* argv[], const std::shared_ptr<NSString>& principalClassName,
                      const std::shared_ptr<NSString>& delegateClassName);

// How a desktop window runs the application: it gets the step that finishes
// launching, to call once its window and event pump are ready, and runs until
// the window closes, answering the exit status. The desktop window target
// provides one; a program installs it before UIApplicationMain. Empty by default.
using UIApplicationHostRunner = std::function<int(const std::function<void()>& launch)>;
void UIApplicationSetHostRunner(UIApplicationHostRunner runner);

// Opens the URLs of a scheme (lower case, without ":") for openURL: answers
// whether it opened the URL. The desktop window installs the browser for http
// and https; the wallet's pass viewer belongs here too. An empty function
// removes it.
using UIApplicationURLHandler = std::function<bool(const std::shared_ptr<NSURL>& url)>;
void UIApplicationSetURLHandler(const std::string& scheme, UIApplicationURLHandler handler);

// The mode the main run loop runs in now: UITrackingRunLoopMode while a
// scroll view is dragged or moves on after a release, the default mode
// otherwise. Whoever runs the main run loop (the desktop host, the headless
// runner, the test driver) runs it in this mode, and again in the new one
// when a run returns Stopped: a change of mode stops the run under way.
std::string UIApplicationRunLoopMode();

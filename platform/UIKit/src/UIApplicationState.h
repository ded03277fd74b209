// The state of the application, shared by its sources.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Foundation/NSTimer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"

struct UIApplication::State {
    std::shared_ptr<UIApplicationDelegate> delegate;
    UIApplicationState applicationState = UIApplicationState::Inactive;
    int ignoringDepth = 0;

    struct Task {
        std::function<void()> handler;
    };
    std::map<UIBackgroundTaskIdentifier, Task> tasks;
    UIBackgroundTaskIdentifier lastTask = UIBackgroundTaskInvalid;
    // When the application entered the background, on the run-loop clock.
    NSTimeInterval backgroundSince = 0;
    std::shared_ptr<NSTimer> expiryTimer;

    UIInterfaceOrientation orientation = UIInterfaceOrientation::Portrait;
    UIStatusBarStyle style = UIStatusBarStyle::Default;
    bool networkActivityIndicatorVisible = false;

    std::shared_ptr<NSTimer> midnightTimer;
    // The date minus the run-loop clock when midnight was last scheduled.
    NSTimeInterval dateOffset = 0;
    // The registration for NSSystemClockDidChangeNotification, from launch to the end.
    id clockObserver;
    // The finger on the screen, from touch down to lift-off, and its event.
    std::shared_ptr<UITouch> touch;
    std::shared_ptr<UIEvent> touchEvent;
    // Where and when the last finger was lifted, and its tap count.
    CGPoint lastTapPoint = CGPointZero;
    NSTimeInterval lastTapTime = 0;
    unsigned lastTapCount = 0;

    // Opened URLs, oldest first.
    std::vector<std::shared_ptr<NSURL>> openedURLs;
    // Pending local notifications in the order they were scheduled, read from
    // the Library on first use; the timer waits for the earliest.
    std::vector<std::shared_ptr<UILocalNotification>> pendingNotifications;
    bool notificationsLoaded = false;
    // The list changed since it was last written; a write is queued for the
    // end of the run-loop pass.
    bool notificationsDirty = false;
    bool notificationWriteQueued = false;
    std::shared_ptr<NSTimer> notificationTimer;
    // The earliest fire time pending when notificationTimer was armed.
    NSTimeInterval armedFireTime = 0;
    // Deliveries waiting for the application to become active, in order.
    std::vector<std::function<void()>> deferredDeliveries;
    long badgeNumber = 0;
    UIRemoteNotificationType remoteTypes = UIRemoteNotificationTypeNone;
    // Bumped by every registration and unregistration, so that only the
    // latest registration's token is handed over.
    unsigned long registration = 0;

    bool launched = false;
    bool terminated = false;
};

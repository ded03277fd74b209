// What the application tells its delegate. Every method is optional and does
// nothing by default; the application calls them on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSForward.h"

class UIApplication;
class UIWindow;
class UILocalNotification;
class UIUserNotificationSettings;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // The window the delegate shows its screens in; nil by default.
    virtual std::shared_ptr<UIWindow> window() const;

    // Launching is done; options is nil for a plain launch. The answer tells
    // whether the application could handle what it was launched for (true by
    // default); a plain launch goes on either way.
    virtual bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                          const std::shared_ptr<NSDictionary>& options);
    virtual void applicationDidBecomeActive(const std::shared_ptr<UIApplication>& application);
    virtual void applicationWillResignActive(const std::shared_ptr<UIApplication>& application);
    virtual void applicationDidEnterBackground(const std::shared_ptr<UIApplication>& application);
    virtual void applicationWillEnterForeground(const std::shared_ptr<UIApplication>& application);
    virtual void applicationWillTerminate(const std::shared_ptr<UIApplication>& application);
    virtual void applicationDidReceiveMemoryWarning(const std::shared_ptr<UIApplication>& application);
    virtual void applicationSignificantTimeChange(const std::shared_ptr<UIApplication>& application);

    // Notifications and the push device token (see UIApplication.h). The
    // user-notification settings and the action callbacks belong to later
    // systems than the emulated one: the application never calls them.
    virtual void applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>& application,
                                                        const std::shared_ptr<UILocalNotification>& notification);
    virtual void applicationDidRegisterUserNotificationSettings(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<UIUserNotificationSettings>& settings);
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSData>& deviceToken);
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<NSError>& error);
    virtual void applicationDidReceiveRemoteNotification(const std::shared_ptr<UIApplication>& application,
                                                         const std::shared_ptr<NSDictionary>& userInfo);
    // completionHandler is to be called once the action is handled.
    virtual void applicationHandleActionWithIdentifier(const std::shared_ptr<UIApplication>& application,
                                                       const std::shared_ptr<NSString>& identifier,
                                                       const std::shared_ptr<NSDictionary>& userInfo,
                                                       std::function<void()> completionHandler);
};

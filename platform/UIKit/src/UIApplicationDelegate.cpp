/*
 * Gives the application delegate's methods bodies that do nothing, so a delegate class need only
 * supply the ones it cares about. Two of them answer with a value: no window, and true for
 * launching. The rest return nothing and ignore their arguments, and no state is kept between
 * calls, so these bodies need no order of calls.
 */
#include "UIKit/UIApplicationDelegate.h"

// The result is null here, so a caller has to test it before use.
std::shared_ptr<UIWindow> UIApplicationDelegate::window() const { return nullptr; }

bool UIApplicationDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                                     const std::shared_ptr<NSDictionary>&) {
    // True whatever the launch dictionary holds; neither argument is read, so null ones do no harm
    // here.
    return true;
}

void UIApplicationDelegate::applicationDidBecomeActive(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationWillResignActive(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationDidEnterBackground(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationWillEnterForeground(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationWillTerminate(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationDidReceiveMemoryWarning(const std::shared_ptr<UIApplication>&) {}
void UIApplicationDelegate::applicationSignificantTimeChange(const std::shared_ptr<UIApplication>&) {}

void UIApplicationDelegate::applicationDidReceiveLocalNotification(const std::shared_ptr<UIApplication>&,
                                                                   const std::shared_ptr<UILocalNotification>&) {}
void UIApplicationDelegate::applicationDidRegisterUserNotificationSettings(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<UIUserNotificationSettings>&) {}
void UIApplicationDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSData>&) {}
// The error is dropped without a message, so a failed registration leaves no trace unless a
// delegate class handles it.
void UIApplicationDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    const std::shared_ptr<UIApplication>&, const std::shared_ptr<NSError>&) {}
void UIApplicationDelegate::applicationDidReceiveRemoteNotification(const std::shared_ptr<UIApplication>&,
                                                                    const std::shared_ptr<NSDictionary>&) {}
// The function passed last is not called here, so a caller cannot count on it having run once this
// returns.
void UIApplicationDelegate::applicationHandleActionWithIdentifier(const std::shared_ptr<UIApplication>&,
                                                                  const std::shared_ptr<NSString>&,
                                                                  const std::shared_ptr<NSDictionary>&,
                                                                  std::function<void()>) {}

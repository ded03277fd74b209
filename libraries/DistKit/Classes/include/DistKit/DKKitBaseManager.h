// The common base of the kit's component managers (crash, update, store
// update, feedback): the app identifier and the store-build flag given at
// creation, the service's API base address, the service's time-stamp parser,
// device and executable identification, keychain accessors on the kit's
// service name, and the presentation of the kit's own screens over the app.
//
// Creation is two-phase: create<T>(appIdentifier, isAppStoreEnvironment)
// makes the object, sends it the virtual init() (so a subclass's init runs
// with its overrides in place) and only then keeps the identifier and the
// flag. Always create components through it.
//
// Main thread only, except isPreiOS7Environment (computed once, safe anywhere).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/NSObject.h"
#include "UIKit/UIBarCommon.h"
#include "UIKit/UIViewController.h"

class CRKLoadedImages;
class NSDate;
class NSDateFormatter;
class NSError;
class UIColor;
class UINavigationController;
class UIWindow;

class DKKitBaseManager : public NSObject {
public:
    // Use create<T>(): a manager is usable only after both creation phases.
    DKKitBaseManager() = default;
    ~DKKitBaseManager() override;

    // initWithAppIdentifier:isAppStoreEnvironment:. Makes a T from the extra constructor
    // arguments, runs init(), then keeps the identifier and the flag.
    template <class T = DKKitBaseManager, class... Args>
    static std::shared_ptr<T> create(const std::optional<std::string>& appIdentifier, bool isAppStoreEnvironment,
                                     Args&&... args) {
        auto manager = std::make_shared<T>(std::forward<Args>(args)...);
        manager->init();
        manager->keepAppIdentifier(appIdentifier, isAppStoreEnvironment);
        return manager;
    }

    // The first phase: the defaults (server address, bar style and tint, presentation style, the
    // time-stamp parser). Subclasses call the base first.
    virtual void init();
    // Does nothing here; each component overrides it.
    virtual void startManager();

    std::string className() const override { return "DKKitBaseManager"; }

    // The distribution service's API base address used when nothing overrides it: the demo
    // service's loopback address, or WAYMINDER_DISTRIBUTION_URL when set (read once). Ends in "/".
    static std::string defaultServerURL();

    // Logs the error's localised description as an ERROR line under the kit log rule.
    void reportError(const std::shared_ptr<NSError>& error) const;
    // The app identifier escaped for use inside API paths (the bundle identifier without one).
    std::string encodedAppIdentifier() const;
    // Whether the platform's Foundation version number, rounded down, is at most 993.0 (a system
    // before the version 7 interface). Computed once per process.
    bool isPreiOS7Environment() const;
    // The hardware model ("hw.machine"); the empty string when it cannot be read.
    std::string getDevicePlatform() const;
    // The running executable's build UUID as 32 lower-case hex digits, or the empty string. Needs the
    // crash reporter's shared state (crk_nasync_load_shared_state, which the app's main loads first).
    std::string executableUUID() const;
    // The walk behind it: the first of the images whose Mach-O header has the executable file type
    // (2), and the 16 bytes of its UUID command as 32 lower-case hex digits; the empty string
    // without such an image or command.
    static std::string executableUUIDOfImages(const CRKLoadedImages& images);
    // A service time stamp such as "2014-05-06T07:08:09Z" (GMT); nil, with an INFO line under the
    // kit log rule, for anything else (a numeric zone offset included) and for nil.
    std::shared_ptr<NSDate> parseRFC3339Date(const std::optional<std::string>& string) const;

    // Keychain accessors on the kit's service name. Errors are dropped.
    // Stores or replaces the value with the default accessibility (when unlocked); false, and
    // nothing stored, for a nil value or key.
    bool addStringValueToKeychain(const std::optional<std::string>& value, const std::optional<std::string>& key);
    // The same, readable on this device only.
    bool addStringValueToKeychainForThisDeviceOnly(const std::optional<std::string>& value,
                                                   const std::optional<std::string>& key);
    // The stored string; nil when there is none or the key is nil.
    std::optional<std::string> stringValueFromKeychainForKey(const std::optional<std::string>& key);
    // Whether the delete succeeded.
    bool removeKeyFromKeychain(const std::optional<std::string>& key);

    // Presentation of the kit's screens.
    // The key window when it is not hidden; else the first window that is shown and has a root
    // view controller; else the (hidden) key window; nil when the application has no window.
    std::shared_ptr<UIWindow> findVisibleWindow() const;
    // A navigation controller around the controller, styled from this manager (bar style, tint,
    // modalPresentationStyle). The style argument is not used.
    std::shared_ptr<UINavigationController> customNavigationControllerWithRootViewController(
        const std::shared_ptr<UIViewController>& viewController, UIModalPresentationStyle presentationStyle);
    // Presents a kit screen over the topmost presented controller of the parent (the kit
    // delegate's choice, else the visible window's root), retrying 0.5 s later while that one is
    // still being presented; without a parent adds the screen's container to the window.
    void showView(const std::shared_ptr<UIViewController>& viewController);
    // A new kit screen of that class, constructed through the class registry (no init step: the
    // caller runs the screen's own), when the class is registered as a view controller with the
    // interface the manager talks to it through; else nil, after one line printed whatever the log
    // rule: the screens are a target of their own (DistKitScreens) that a program may leave out.
    template <class Interface>
    std::shared_ptr<Interface> kitScreenNamed(const std::string& className) const {
        auto screen = std::dynamic_pointer_cast<Interface>(instantiateViewController(className));
        if (!screen) logMissingKitScreen(className);
        return screen;
    }

    const std::string& serverURL() const { return serverURL_; }
    // Copied as given: the kit manager passes on only addresses that end in "/".
    void setServerURL(const std::string& serverURL) { serverURL_ = serverURL; }
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle barStyle) { barStyle_ = barStyle; }
    std::shared_ptr<UIColor> navigationBarTintColor() const { return navigationBarTintColor_; }
    void setNavigationBarTintColor(const std::shared_ptr<UIColor>& color) { navigationBarTintColor_ = color; }
    UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { modalPresentationStyle_ = style; }
    const std::optional<std::string>& appIdentifier() const { return appIdentifier_; }
    void setAppIdentifier(const std::optional<std::string>& appIdentifier) { appIdentifier_ = appIdentifier; }
    bool isAppStoreEnvironment() const { return isAppStoreEnvironment_; }

private:
    static std::shared_ptr<UIViewController> instantiateViewController(const std::string& className);
    static void logMissingKitScreen(const std::string& className);
    void keepAppIdentifier(const std::optional<std::string>& appIdentifier, bool isAppStoreEnvironment);

    std::shared_ptr<UINavigationController> navController_;
    std::shared_ptr<NSDateFormatter> rfc3339Formatter_;
    bool isAppStoreEnvironment_ = false;
    std::string serverURL_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> navigationBarTintColor_;
    UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationStyle::FullScreen;
    std::optional<std::string> appIdentifier_;
};

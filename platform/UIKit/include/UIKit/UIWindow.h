// Windows: the roots of the view trees shown on the screen, composed by
// window level (see UIScreenFrame.h). A window is hidden until shown
// (setHidden(false) or makeKeyAndVisible); one window of the app is the key
// window, the one that takes typing. Windows the platform itself shows (the
// status bar, the keyboard, alerts) are marked as the platform's and never
// come before the app's windows in windows().
//
// A window's frame is in screen points; its next responder is the
// application (setApplicationResponder). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "UIKit/UIView.h"

class UIViewController;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
public:
    UIWindow() = default;
    ~UIWindow() override;

    void initWithFrame(CGRect frame) override;

    std::string className() const override { return "UIWindow"; }

    // Interface files (UIKit/UINibCoding.h).
    // A window read from an interface file is hidden unless the file says
    // otherwise, as one made with initWithFrame.
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    // Windows of a higher level are in front; equal levels by the order they
    // were shown.
    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel level);

    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    // Makes the window the key window (the previous one resigns).
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Told when the window becomes or stops being the key window; empty by default.
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();

    // The key window, nil when none.
    static std::shared_ptr<UIWindow> keyWindow();
    // The windows shown or made key, the app's (in the order they were first
    // shown) before the platform's.
    static std::vector<std::shared_ptr<UIWindow>> windows();
    // Marks a window the platform shows for itself (status bar, keyboard,
    // alerts); set before it is shown.
    bool isPlatformWindow() const { return platformWindow_; }
    void setPlatformWindow(bool platform) { platformWindow_ = platform; }

    // The controller whose view fills the window below the status bar (held
    // strongly). Setting it takes the old root's view out of the window and
    // puts the new one's in, sized to the screen's application frame, with
    // the controllers' appearance callbacks.
    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);

    // The window's first responder, nil when none (held weakly).
    std::shared_ptr<UIResponder> firstResponder() const { return firstResponder_.lock(); }

    // The responder after every window: the application, once it is made
    // (held weakly; nil until then).
    static void setApplicationResponder(const std::shared_ptr<UIResponder>& application);
    std::shared_ptr<UIResponder> nextResponder() const override;

    // Delivers a touch event to the views and recognizers of this window
    // (UIWindow+Events.cpp).
    void sendEvent(const std::shared_ptr<UIEvent>& event);

    // Conversions between this window's space and window's (nil: the screen's).
    CGPoint convertPointToWindow(CGPoint point, const UIWindow* window) const;
    CGPoint convertPointFromWindow(CGPoint point, const UIWindow* window) const;
    CGRect convertRectToWindow(CGRect rect, const UIWindow* window) const;
    CGRect convertRectFromWindow(CGRect rect, const UIWindow* window) const;

protected:
    std::shared_ptr<UIWindow> responderWindow() const override;

private:
    friend class UIResponder;
    friend class UIView;
    friend struct UIViewTree;

    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
    bool platformWindow_ = false;
    std::shared_ptr<UIViewController> rootViewController_;
    std::weak_ptr<UIResponder> firstResponder_;
};

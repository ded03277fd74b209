/*
 * Keeps one record for the whole process of the windows shown, the key window and the
 * application's responder, and answers the window lists, key window changes and the end of the
 * responder chain from it. Making a window key also enters it in the list of shown windows.
 * Setting a root view controller swaps the controllers' views in the window. Points and rectangles
 * pass between windows by way of the screen, using each window's layer placement.
 */
#include "UIKit/UIWindow.h"

#include <algorithm>

#include "Foundation/NSCoder.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIDisplayTick.h"
#include "UIKit/UIViewController.h"
#include "UIKitMainThread.h"
#include "UIViewControllerAppearance.h"
#include "UIViewTree.h"

namespace {

// All references are weak, so being recorded here keeps no window or application alive, and each
// reader must expect an entry to have expired.
struct UIWindowRegistry {
    // In the order first shown.
    std::vector<std::weak_ptr<UIWindow>> shown;
    std::weak_ptr<UIWindow> key;
    std::weak_ptr<UIResponder> application;
};

UIWindowRegistry& windowRegistry() {
    static UIWindowRegistry registry;
    return registry;
}

}  // namespace

UIWindow::~UIWindow() = default;

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    UIKitCheckMainThread("UIWindow setRootViewController");
    // Setting the same controller again does not place its view a second time.
    if (controller == rootViewController_) return;
    auto old = rootViewController_;
    rootViewController_ = controller;
    // The old view is asked for only if loaded, so that a controller on its way out does not load
    // one, and it is removed only if it still sits directly in this window. The new controller is
    // already stored when the removal's hooks run.
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
    if (controller) UIViewControllerAppearance::placeRootView(*this, *controller);
}

void UIWindow::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // Windows are hidden until shown.
    layer()->setHidden(true);
}

void UIWindow::setWindowLevel(UIWindowLevel level) {
    UIKitCheckMainThread("UIWindow setWindowLevel");
    windowLevel_ = level;
    // The level does not change the order of the window list, only what the next display tick has
    // to work from.
    UIDisplayTickRequest();
}

std::vector<std::shared_ptr<UIWindow>> UIViewTree::shownWindows() {
    auto& shown = windowRegistry().shown;
    // Entries of destroyed windows are dropped here, each time the list is read.
    std::erase_if(shown, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<UIWindow>> windows;
    for (const auto& weak : shown) {
        // Two passes put the platform's windows last while each group keeps the order in which its
        // windows were first shown.
        if (auto window = weak.lock(); window && !window->isPlatformWindow()) windows.push_back(window);
    }
    for (const auto& weak : shown) {
        if (auto window = weak.lock(); window && window->isPlatformWindow()) windows.push_back(window);
    }
    return windows;
}

void UIViewTree::noteShown(const std::shared_ptr<UIWindow>& window) {
    auto& shown = windowRegistry().shown;
    // A window shown again keeps its first place in the list.
    bool known = std::any_of(shown.begin(), shown.end(), [&](const auto& weak) { return weak.lock() == window; });
    if (!known) shown.push_back(window);
}

// A window that is hidden again stays in this list, as only its destruction takes it out.
std::vector<std::shared_ptr<UIWindow>> UIWindow::windows() {
    UIKitCheckMainThread("UIWindow windows");
    return UIViewTree::shownWindows();
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    UIKitCheckMainThread("UIWindow keyWindow");
    return windowRegistry().key.lock();
}

void UIWindow::makeKeyAndVisible() {
    UIKitCheckMainThread("UIWindow makeKeyAndVisible");
    // The window becomes key first, so becomeKeyWindow runs before a new window is made visible.
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::makeKeyWindow() {
    UIKitCheckMainThread("UIWindow makeKeyWindow");
    auto self = std::static_pointer_cast<UIWindow>(selfView());
    auto& registry = windowRegistry();
    auto previous = registry.key.lock();
    if (previous == self) return;
    UIViewTree::noteShown(self);
    if (previous) previous->resignKeyWindow();
    // The record changes between the two calls: the previous window still answers true to
    // isKeyWindow during resignKeyWindow, and this one already does during becomeKeyWindow.
    registry.key = self;
    becomeKeyWindow();
}

bool UIWindow::isKeyWindow() const { return windowRegistry().key.lock().get() == this; }

void UIWindow::becomeKeyWindow() {}

void UIWindow::resignKeyWindow() {}

void UIWindow::setApplicationResponder(const std::shared_ptr<UIResponder>& application) {
    UIKitCheckMainThread("UIWindow setApplicationResponder");
    windowRegistry().application = application;
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return windowRegistry().application.lock(); }

std::shared_ptr<UIWindow> UIWindow::responderWindow() const {
    return std::const_pointer_cast<UIWindow>(std::static_pointer_cast<const UIWindow>(selfView()));
}

// Conversions through the screen: a window's space maps onto the screen by
// its layer's placement (position, anchor point and transform).
namespace {

CGAffineTransform windowToScreen(const UIWindow& window) {
    const CALayer& layer = *window.layer();
    CGRect bounds = layer.bounds();
    // The anchor point is a fraction of the bounds: 0.5 by 0.5 in a 320 by 480 window with origin
    // (0, 0) is the point (160, 240).
    CGPoint anchor = {bounds.origin.x + layer.anchorPoint().x * bounds.size.width,
                      bounds.origin.y + layer.anchorPoint().y * bounds.size.height};
    // The anchor is moved to the origin first, so that the layer's transform turns and scales
    // around it, and then to the layer's position. With that anchor, no transform and position
    // (160, 340), the point (0, 0) becomes (-160, -240) and then (0, 100) on the screen.
    CGAffineTransform t = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    t = CGAffineTransformConcat(t, CATransform3DGetAffineTransform(layer.transform()));
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(layer.position().x, layer.position().y));
}

// From one window's space to another's (nil: the screen's).
CGAffineTransform windowToWindow(const UIWindow& from, const UIWindow* to) {
    CGAffineTransform t = windowToScreen(from);
    // From the screen into the other window is the inverse of that window's own mapping.
    if (to) t = CGAffineTransformConcat(t, CGAffineTransformInvert(windowToScreen(*to)));
    return t;
}

}  // namespace

CGPoint UIWindow::convertPointToWindow(CGPoint point, const UIWindow* window) const {
    UIKitCheckMainThread("UIWindow convertPointToWindow");
    return CGPointApplyAffineTransform(point, windowToWindow(*this, window));
}

CGPoint UIWindow::convertPointFromWindow(CGPoint point, const UIWindow* window) const {
    UIKitCheckMainThread("UIWindow convertPointFromWindow");
    // Inverts the mapping from this window to the other; with a nil window the point is taken as a
    // screen point.
    return CGPointApplyAffineTransform(point, CGAffineTransformInvert(windowToWindow(*this, window)));
}

CGRect UIWindow::convertRectToWindow(CGRect rect, const UIWindow* window) const {
    UIKitCheckMainThread("UIWindow convertRectToWindow");
    // When a window is rotated, the result is the smallest upright rectangle around the turned
    // one, so converting there and back can give a larger one.
    return CGRectApplyAffineTransform(rect, windowToWindow(*this, window));
}

CGRect UIWindow::convertRectFromWindow(CGRect rect, const UIWindow* window) const {
    UIKitCheckMainThread("UIWindow convertRectFromWindow");
    return CGRectApplyAffineTransform(rect, CGAffineTransformInvert(windowToWindow(*this, window)));
}

// Interface files.

void UIWindow::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    // Hidden until shown, as from initWithFrame, unless the file says otherwise.
    if (!coder.containsValueForKey("hidden")) layer()->setHidden(true);
}

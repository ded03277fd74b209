// What a navigation controller tells the object that follows it. Held weakly.
#pragma once

#include <memory>

class UINavigationController;
class UIViewController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    // Before and after the navigation controller shows a controller on top
    // (a push, a pop, a new stack); empty unless overridden.
    virtual void navigationControllerWillShowViewController(UINavigationController& navigationController,
                                                            const std::shared_ptr<UIViewController>& controller,
                                                            bool animated);
    virtual void navigationControllerDidShowViewController(UINavigationController& navigationController,
                                                           const std::shared_ptr<UIViewController>& controller,
                                                           bool animated);
};

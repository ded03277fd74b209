/*
 * Climbs the responder chain one step at a time, starting above the view itself, until it meets a
 * view controller.
 */
#include "UIExtentions/UIView+FindUIViewController.h"

#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<UIViewController> firstAvailableUIViewController(const UIView& view) {
    std::shared_ptr<UIResponder> next = view.nextResponder();
    while (next) {
        if (auto controller = as<UIViewController>(next)) {
            return controller;
        }
        // A window is itself a view and is climbed through; the application above it ends the
        // search.
        if (!isKind<UIView>(next)) {
            return nullptr;
        }
        next = next->nextResponder();
    }
    return nullptr;
}

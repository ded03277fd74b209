// The view tree's internals, shared by the view, window and display sources.
#pragma once

#include <memory>
#include <vector>

#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

struct UIViewTree {
    // Moves view into superview at index (clamped to the end), or out of any
    // superview when superview is nil, with the move hooks in order.
    static void move(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& superview, std::size_t index);
    // The windows shown so far that still exist, the app's before the platform's.
    static std::vector<std::shared_ptr<UIWindow>> shownWindows();
    // Records a window that is shown (once).
    static void noteShown(const std::shared_ptr<UIWindow>& window);
    // Follows a change of view's bounds size from oldSize: autoresizes the
    // subviews and asks for layout.
    static void boundsSizeChanged(UIView& view, CGSize oldSize);
};

#include "UIKit/UIScreenFrame.h"

#include <algorithm>
#include <memory>

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIScreen.h"
#include "UIKitMainThread.h"
#include "UIViewTree.h"

std::shared_ptr<CGImage> UIScreenComposeFrame() { return UIScreenComposeFrame(CACurrentMediaTime()); }

std::shared_ptr<CGImage> UIScreenComposeFrame(CFTimeInterval time) {
    UIKitCheckMainThread("UIScreenComposeFrame");
    auto windows = UIViewTree::shownWindows();
    std::erase_if(windows, [](const auto& window) { return window->isHidden(); });
    // By level; windows of one level in the order they were shown, the app's first.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    std::vector<std::shared_ptr<CALayer>> roots;
    roots.reserve(windows.size());
    for (const auto& window : windows) roots.push_back(window->layer());
    // One compositor for the screen, so that what it keeps between frames
    // (flattened planes) serves the next; a new one when the screen changes.
    static std::unique_ptr<CACompositor> compositor;
    auto screen = UIScreen::mainScreen();
    CGSize size = screen->bounds().size;
    if (!compositor || compositor->size() != size || compositor->scale() != screen->scale()) {
        compositor = std::make_unique<CACompositor>(size, screen->scale());
    }
    return compositor->composeFrame(roots, time);
}

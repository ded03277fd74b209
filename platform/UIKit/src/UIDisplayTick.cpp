// The display tick: one step at the end of each run-loop pass in which views
// changed, and a repeating 1/60 s timer in the common modes while anything
// animates or still needs layout or display.
#include "UIDisplayTick.h"

#include <functional>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKitMainThread.h"
#include "UIViewTree.h"

namespace {

constexpr NSTimeInterval kTickInterval = 1.0 / 60;

struct UIDisplayTickState {
    // A step is queued for the end of the run-loop pass.
    bool stepQueued = false;
    // The steppers of a step are running: what they change is laid out and
    // drawn by that step, so they ask for none of their own.
    bool stepping = false;
    std::shared_ptr<NSTimer> timer;
    std::function<void()> frameHandler;
    std::vector<std::function<bool(NSTimeInterval)>> steppers;
};

UIDisplayTickState& tickState() {
    static UIDisplayTickState state;
    return state;
}

std::vector<std::shared_ptr<CALayer>> visibleWindowLayers() {
    std::vector<std::shared_ptr<CALayer>> layers;
    for (const auto& window : UIViewTree::shownWindows()) {
        if (!window->isHidden()) layers.push_back(window->layer());
    }
    return layers;
}

void displayTree(CALayer& layer) {
    layer.displayIfNeeded();
    auto sublayers = layer.sublayers();  // drawing may change the tree
    for (const auto& sublayer : sublayers) displayTree(*sublayer);
}

bool treeNeedsWork(const CALayer& layer) {
    if (layer.needsLayout() || layer.needsDisplay()) return true;
    for (const auto& sublayer : layer.sublayers()) {
        if (treeNeedsWork(*sublayer)) return true;
    }
    return false;
}

void displayStep() {
    auto& state = tickState();
    // Steppers first: what they move is laid out and drawn in this step. One
    // added meanwhile steps from the next.
    auto steppers = std::move(state.steppers);
    state.steppers.clear();
    const NSTimeInterval now = NSRunLoopClock::now();
    state.stepping = true;
    for (auto& step : steppers) {
        if (step(now)) state.steppers.push_back(std::move(step));
    }
    state.stepping = false;
    auto roots = visibleWindowLayers();
    // Top-down layout, then drawing, then the changes they made are committed.
    for (const auto& root : roots) root->layoutIfNeeded();
    for (const auto& root : roots) displayTree(*root);
    CATransaction::flush();
    if (state.frameHandler) {
        auto handler = state.frameHandler;
        handler();
    }
    bool more = !state.steppers.empty() || CACompositor::isAnimating(roots, CACurrentMediaTime());
    for (const auto& root : roots) more = more || treeNeedsWork(*root);
    if (more && !state.timer) {
        state.timer =
            NSTimer::timerWithTimeInterval(kTickInterval, true, [](const std::shared_ptr<NSTimer>&) { displayStep(); });
        NSRunLoop::mainRunLoop()->addTimer(state.timer, NSRunLoopCommonModes);
    } else if (!more && state.timer) {
        state.timer->invalidate();
        state.timer = nullptr;
    }
}

}  // namespace

void UIDisplayTickRequest() {
    UIKitCheckMainThread("UIKit display tick");
    auto& state = tickState();
    if (state.stepQueued || state.stepping) return;
    state.stepQueued = true;
    NSRunLoop::mainRunLoop()->performBlock([] {
        tickState().stepQueued = false;
        displayStep();
    });
}

void UIDisplayTickAddStepper(std::function<bool(NSTimeInterval now)> step) {
    UIKitCheckMainThread("UIKit display tick");
    tickState().steppers.push_back(std::move(step));
    UIDisplayTickRequest();
}

bool UIDisplayTickIsRunning() { return tickState().timer != nullptr; }

void UIScreenSetFrameHandler(std::function<void()> handler) {
    UIKitCheckMainThread("UIScreenSetFrameHandler");
    tickState().frameHandler = std::move(handler);
}

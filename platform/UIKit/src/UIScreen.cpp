/*
 * Answers the main screen's bounds, scale and application frame from a table of device facts,
 * picked by one process-wide setting. The geometry getters look the setting up through facts() at
 * each call, so a switch shows at the next one.
 */
#include "UIKit/UIScreen.h"

#include <atomic>

#include "UIKit/UIScreenEmulation.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"

namespace {

// Relaxed ordering is enough, since the value stands alone and publishes no other data.
std::atomic<UIEmulatedScreen> emulatedScreen{UIEmulatedScreen::Phone4Inch};

const UIKitDeviceFacts::Screen& facts() {
    switch (emulatedScreen.load(std::memory_order_relaxed)) {
        case UIEmulatedScreen::Phone4Inch:
            break;
        case UIEmulatedScreen::Phone35Inch:
            return UIKitDeviceFacts::kScreen35Inch;
    }
    return UIKitDeviceFacts::kScreen4Inch;
}

}  // namespace

void UIScreenSetEmulatedScreen(UIEmulatedScreen screen) { emulatedScreen.store(screen, std::memory_order_relaxed); }

UIEmulatedScreen UIScreenEmulatedScreen() { return emulatedScreen.load(std::memory_order_relaxed); }

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    // A single lookup keeps width and height from the same screen even if another thread switches
    // in between.
    const auto& screen = facts();
    return CGRectMake(0, 0, screen.width, screen.height);
}

CGFloat UIScreen::scale() const { return facts().scale; }

CGRect UIScreen::applicationFrame() const {
    const auto& screen = facts();
    return CGRectMake(screen.applicationFrameX(), screen.applicationFrameY(), screen.applicationFrameWidth(),
                      screen.applicationFrameHeight());
}

/*
 * Finds views by their shown text and taps them, for the drawn keyboard and the edit menu. Both go
 * through one search that differs only in which window it accepts, so equal text elsewhere on
 * screen is not hit. Each tap is followed by an advance of the app's clock before the next lookup.
 */
#include "TestSupportUI/UserInput.h"

#include <cctype>
#include <functional>

#include "Foundation/NSString.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

// A shown view with that text in a window that `inWindow` accepts.
std::shared_ptr<UIView> shownIn(const UITestApp& app, const std::string& title,
                                const std::function<bool(const UIWindow&)>& inWindow) {
    return app.find<UIView>([&](const UIView& view) {
        const auto shown = UITestApp::textOf(view);
        const auto window = view.window();
        return shown && shown->text() == title && !view.isHidden() && window && inWindow(*window);
    });
}

}  // namespace

std::shared_ptr<UIView> drawnKey(const UITestApp& app, const std::string& title) {
    // The keyboard's window lies in front of the app's windows and behind the status bar.
    return shownIn(app, title, [](const UIWindow& window) {
        return window.windowLevel() > UIWindowLevelNormal && window.windowLevel() < UIWindowLevelStatusBar;
    });
}

::testing::AssertionResult typeOnDrawnKeys(UITestApp& app, const std::string& text) {
    const auto tapKey = [&app](const std::string& title) {
        const auto key = drawnKey(app, title);
        if (!key) return false;
        app.tap(key);
        app.advance(0.05);
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        // A UTF-8 character is its first byte plus the following bytes of the form 10xxxxxx: "é"
        // (C3 A9) gives length 2 and is looked up whole.
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        const std::string character = text[i] == ' ' ? "space" : text.substr(i, length);
        i += length;
        const bool letter = length == 1 && std::isalpha(static_cast<unsigned char>(character[0]));
        // The visible keys are looked up again after each switch. A capital sought while "ABC"
        // shows takes "ABC" first and then "shift"; a symbol sought from the letters takes "123"
        // and then "#+=". Three switches bound the search for a character on no plane.
        for (int switches = 0; !drawnKey(app, character) && switches < 3; ++switches) {
            const char* switcher =
                letter ? (drawnKey(app, "ABC") ? "ABC" : "shift") : (drawnKey(app, "#+=") ? "#+=" : "123");
            if (!tapKey(switcher)) return ::testing::AssertionFailure() << "no drawn key " << switcher;
        }
        if (!tapKey(character)) return ::testing::AssertionFailure() << "no drawn key types \"" << character << "\"";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult chooseInEditMenu(UITestApp& app, const std::string& title) {
    const auto menu = UIMenuController::sharedMenuController();
    if (!menu->isMenuVisible()) return ::testing::AssertionFailure() << "no edit menu shows for \"" << title << "\"";
    // Comparing the window's address keeps a button in the app with the same title from being
    // tapped.
    const auto item =
        shownIn(app, title, [&menu](const UIWindow& window) { return &window == menu->menuWindow().get(); });
    if (!item) return ::testing::AssertionFailure() << "the edit menu has no item \"" << title << "\"";
    app.tap(item);
    app.advance(0.1);
    return ::testing::AssertionSuccess();
}

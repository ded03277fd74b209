/*
 * Walks the view trees of the application's windows and reads from single views what they display.
 * The search by text runs on top of the window walk and ends it at the first view that matches, so
 * of several views with the same text the earliest in walk order wins, even if another lies in
 * front of it. Screen positions are worked out in two steps, from the view to its window and from
 * the window to the screen.
 */
#include "UIViewSearch.h"

#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

bool visitTree(const std::shared_ptr<UIView>& view, const std::function<bool(const std::shared_ptr<UIView>&)>& f) {
    // A true answer passes up through the whole recursion, so no sibling or later window is
    // visited after it.
    if (f(view)) return true;
    // A copy: the callback may change the tree.
    const auto subviews = view->subviews();
    for (const auto& subview : subviews)
        if (visitTree(subview, f)) return true;
    return false;
}

bool shownInItsWindow(const UIView& view) {
    // The climb includes the window, itself a view, so a hidden window hides everything in it.
    for (const UIView* v = &view; v; v = v->superview().get())
        if (v->isHidden()) return false;
    return true;
}

}  // namespace

std::shared_ptr<NSString> UIViewShownText(const UIView& view) {
    if (const auto* label = dynamic_cast<const UILabel*>(&view)) return label->text();
    if (const auto* button = dynamic_cast<const UIButton*>(&view)) return button->currentTitle();
    return nullptr;
}

std::string UIViewShownImageName(const UIView& view) {
    const auto* imageView = dynamic_cast<const UIImageView*>(&view);
    if (!imageView) return {};
    // A highlighted view without a highlighted image falls back to its plain one.
    const auto image = imageView->isHighlighted() && imageView->highlightedImage() ? imageView->highlightedImage()
                                                                                   : imageView->image();
    return image ? image->name() : std::string();
}

void UIViewVisitWindows(const std::function<bool(const std::shared_ptr<UIView>&)>& f) {
    for (const auto& window : UIWindow::windows())
        if (visitTree(window, f)) return;
}

std::shared_ptr<UIView> UIViewFindShownText(const std::string& text) {
    std::shared_ptr<UIView> found;
    UIViewVisitWindows([&](const std::shared_ptr<UIView>& view) {
        const auto shown = UIViewShownText(*view);
        // The text is compared first, so only matching views pay for the climb through their
        // ancestors.
        if (!shown || shown->text() != text || !shownInItsWindow(*view)) return false;
        found = view;
        return true;
    });
    return found;
}

CGPoint UIViewCentreOnScreen(const UIView& view) {
    const auto window = view.window();
    if (!window) NSException::raise(NSInvalidArgumentException, "the view is in no window");
    const CGRect bounds = view.bounds();
    // The middle is taken in the view's own coordinates, with the bounds origin counted: an origin
    // of (0, 20) and a size of 100 by 40 give (50, 40).
    const CGPoint inWindow =
        view.convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), window.get());
    return window->convertPointToWindow(inWindow, nullptr);
}

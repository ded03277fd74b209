// The keyboard toolbar that screens with a column of text fields share: the
// Previous/Next control and Done on a dark translucent bar, the wrapping walk
// from field to field, the search for the field being edited, and the keyboard
// notification's size and centre. The front-page pages and the form screens
// build on it and keep their own placement of the bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIAction.h"

class NSDictionary;
class UIScrollView;
class UISegmentedControl;
class UITextFieldDelegate;
class UITextViewDelegate;
class UIToolbar;
class UIView;

class ORBKeyboardToolbar {
public:
    struct Parts {
        std::shared_ptr<UIToolbar> toolbar;
        // nil when the bar was made without navigation.
        std::shared_ptr<UISegmentedControl> nextPreviousControl;
    };

    // A bar `width` wide and 44 high at (0, 0), black translucent, tinted
    // dark grey: with navigation, the momentary Previous/Next control (30
    // high, "nextPrevious:" on value changes, sent to `target` through
    // `nextPrevious`), a flexible space and Done ("dismissKeyboard:" through
    // `dismiss`); without, the space and Done only.
    static Parts make(CGFloat width, bool withNavigation, const id& target, UIActionFunction nextPrevious,
                      UIActionFunction dismiss);

    // Makes the delegates the delegate of every text field and text view of
    // the list (other views are left alone).
    static void adoptFields(const std::vector<std::shared_ptr<UIView>>& fields,
                            const std::shared_ptr<UITextFieldDelegate>& fieldDelegate,
                            const std::shared_ptr<UITextViewDelegate>& textDelegate);

    // The field Next (segment 1) or Previous (any other segment) goes to from
    // `index` among `count` fields, wrapping both ways; an index of -1 (no
    // field being edited) goes to the first field with Next and to the last
    // with Previous. `count` must be above 0.
    static int32_t targetIndex(int32_t index, int32_t count, long segment);

    // The index of the first field of the list that is first responder, -1 when none.
    static int32_t indexOfFirstResponder(const std::vector<std::shared_ptr<UIView>>& fields);
    // That field; failing it the view when it is first responder itself; else nil.
    static std::shared_ptr<UIView> findFirstResponder(const std::vector<std::shared_ptr<UIView>>& fields,
                                                      const std::shared_ptr<UIView>& view);

    // Return in a field of a screen that takes no other action: Next is
    // selected and then none. Selecting from code sends no value-changed
    // event, so this moves no focus; it only keeps the line break out.
    static void selectNextAndNone(const std::shared_ptr<UISegmentedControl>& control);

    // What the navigation and status bars take above a screen's view: 64 in
    // portrait (not upside down), else 32; and below it: 50 in portrait, else 0.
    static CGFloat paddingTopComparedToWindow();
    static CGFloat paddingBottomComparedToWindow();

    // The keyboard comes: in 0.3 s the bar shows and sits on the keyboard of
    // that size and end centre, below the top offset, on whole points; a
    // scroll view at least as tall as the view is shortened to the bar's
    // place.
    static void slideOntoKeyboard(const std::shared_ptr<UIToolbar>& toolbar, const std::shared_ptr<UIView>& view,
                                  const std::shared_ptr<UIScrollView>& scroll, CGSize keyboard, CGPoint centre,
                                  std::function<void(bool)> completion);
    // The keyboard goes: a scroll view at most as tall as the view gets the
    // view's height back at once.
    static void restoreScrollView(const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<UIView>& view);
    // In 0.3 s the bar fades and goes with the keyboard, without the top
    // offset and not made whole.
    static void slideAwayWithKeyboard(const std::shared_ptr<UIToolbar>& toolbar, CGSize keyboard, CGPoint centre,
                                      std::function<void(bool)> completion);

    // Out of a keyboard notification's user info: the size of the rectangle
    // under `key` and the point under `key` (zero when missing).
    static CGSize sizeOfRect(const std::shared_ptr<NSDictionary>& info, std::string_view key);
    static CGPoint point(const std::shared_ptr<NSDictionary>& info, std::string_view key);
};

/*
 * Builds the bar that accompanies the keyboard, works out which field comes next, and animates the
 * bar in and out. Nothing is remembered between calls: the caller holds the bar, the field list
 * and the geometry and passes them in. The size and centre that sizeOfRect and point read from a
 * notification are the inputs of the two slides, and the -1 of indexOfFirstResponder is an index
 * targetIndex accepts. slideAwayWithKeyboard moves only the bar, so undoing slideOntoKeyboard
 * fully also takes restoreScrollView.
 */
#include "Misc/ORBKeyboardToolbar.h"

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSValue.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

constexpr CGFloat kKeyboardToolbarHeight = 44.0;
constexpr CGFloat kNextPreviousHeight = 30.0;
constexpr NSTimeInterval kKeyboardToolbarSlideDuration = 0.3;

bool isPortraitStatusBar() {
    return UIApplication::sharedApplication()->statusBarOrientation() == UIInterfaceOrientation::Portrait;
}

}  // namespace

ORBKeyboardToolbar::Parts ORBKeyboardToolbar::make(CGFloat width, bool withNavigation, const id& target,
                                                   UIActionFunction nextPrevious, UIActionFunction dismiss) {
    Parts parts;
    parts.toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, width, kKeyboardToolbarHeight));
    parts.toolbar->setBarStyle(UIBarStyleBlackTranslucent);
    parts.toolbar->setTintColor(UIColor::darkGrayColor());

    std::vector<std::shared_ptr<UIBarButtonItem>> items;
    if (withNavigation) {
        auto control =
            UISegmentedControl::initWithItems({ORBLocalizedText("COMMON_PREVIOUS"), ORBLocalizedText("COMMON_NEXT")});
        control->setSegmentedControlStyle(UISegmentedControlStyleBar);
        // Momentary, so no segment stays selected after a tap and tapping Next twice in a row
        // reports two value changes.
        control->setMomentary(true);
        control->setTintColor(UIColor::darkGrayColor());
        auto frame = control->frame();
        frame.size.height = kNextPreviousHeight;
        control->setFrame(frame);
        control->addTarget(target, "nextPrevious:", UIControlEventValueChanged, std::move(nextPrevious));
        parts.nextPreviousControl = control;
        items.push_back(UIBarButtonItem::initWithCustomView(control));
    }
    // The flexible space takes up the free width, which pushes Done to the right edge with or
    // without the control before it.
    items.push_back(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr, ""));
    items.push_back(UIBarButtonItem::initWithTitle(ORBLocalizedText("COMMON_DONE"), UIBarButtonItemStyleBordered,
                                                   target, "dismissKeyboard:", std::move(dismiss)));
    parts.toolbar->setItems(items);
    return parts;
}

void ORBKeyboardToolbar::adoptFields(const std::vector<std::shared_ptr<UIView>>& fields,
                                     const std::shared_ptr<UITextFieldDelegate>& fieldDelegate,
                                     const std::shared_ptr<UITextViewDelegate>& textDelegate) {
    for (const auto& field : fields) {
        if (auto textField = as<UITextField>(field))
            textField->setDelegate(fieldDelegate);
        else if (auto textView = as<UITextView>(field))
            textView->setDelegate(textDelegate);
    }
}

// Indexes outside the list are folded into the wrap instead of being refused. With 3 fields, Next
// from 2 gives 0, since 2 >= 3 - 1, and Previous from 0 or -1 gives 2. With a count of 0, Previous
// would answer -1, hence the precondition.
int32_t ORBKeyboardToolbar::targetIndex(int32_t index, int32_t count, long segment) {
    if (segment == 1) return index < 0 || index >= count - 1 ? 0 : index + 1;
    return index <= 0 || index >= count ? count - 1 : index - 1;
}

int32_t ORBKeyboardToolbar::indexOfFirstResponder(const std::vector<std::shared_ptr<UIView>>& fields) {
    // Null entries are passed over but still counted, so the answer is a position in the list as
    // given.
    for (std::size_t at = 0; at < fields.size(); ++at)
        if (fields[at] && fields[at]->isFirstResponder()) return static_cast<int32_t>(at);
    return -1;
}

std::shared_ptr<UIView> ORBKeyboardToolbar::findFirstResponder(const std::vector<std::shared_ptr<UIView>>& fields,
                                                               const std::shared_ptr<UIView>& view) {
    const int32_t at = indexOfFirstResponder(fields);
    if (at >= 0) return fields[static_cast<std::size_t>(at)];
    return view && view->isFirstResponder() ? view : nullptr;
}

void ORBKeyboardToolbar::selectNextAndNone(const std::shared_ptr<UISegmentedControl>& control) {
    if (!control) return;
    control->setSelectedSegmentIndex(1);
    control->setSelectedSegmentIndex(UISegmentedControlNoSegment);
}

CGSize ORBKeyboardToolbar::sizeOfRect(const std::shared_ptr<NSDictionary>& info, std::string_view key) {
    // A null dictionary, a missing key and an object of another kind all give the zero size.
    auto value = info ? as<NSValue>(info->objectForKey(key)) : nullptr;
    return value ? CGRectValue(*value).size : CGSizeZero;
}

CGPoint ORBKeyboardToolbar::point(const std::shared_ptr<NSDictionary>& info, std::string_view key) {
    auto value = info ? as<NSValue>(info->objectForKey(key)) : nullptr;
    return value ? CGPointValue(*value) : CGPointZero;
}

CGFloat ORBKeyboardToolbar::paddingTopComparedToWindow() { return isPortraitStatusBar() ? 64.0 : 32.0; }

CGFloat ORBKeyboardToolbar::paddingBottomComparedToWindow() { return isPortraitStatusBar() ? 50.0 : 0.0; }

void ORBKeyboardToolbar::slideOntoKeyboard(const std::shared_ptr<UIToolbar>& toolbar,
                                           const std::shared_ptr<UIView>& view,
                                           const std::shared_ptr<UIScrollView>& scroll, CGSize keyboard, CGPoint centre,
                                           std::function<void(bool)> completion) {
    UIView::animateWithDuration(
        kKeyboardToolbarSlideDuration, 0,
        UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionAllowUserInteraction,
        [toolbar, view, scroll, keyboard, centre] {
            toolbar->setAlpha(1);
            const CGSize size = toolbar->frame().size;
            // The centre less half the height is the keyboard's top edge, and the padding turns
            // that into a position in the view. In portrait, a 216-high keyboard centred at y 372
            // has its top at 264; less 64 and the bar's 44, y is 156.
            const CGFloat y = centre.y - keyboard.height * 0.5 - paddingTopComparedToWindow() - size.height;
            toolbar->setFrame(CGRectIntegral(CGRectMake(centre.x - keyboard.width * 0.5, y, size.width, size.height)));
            // One already shortened, or laid out smaller than the view, keeps its size. The new
            // height is the bar's y before rounding, so a scroll view that starts at the view's
            // top ends where the bar begins.
            if (scroll && scroll->frame().size.height >= view->frame().size.height) {
                auto frame = scroll->frame();
                frame.size.height = y;
                scroll->setFrame(frame);
            }
        },
        std::move(completion));
}

void ORBKeyboardToolbar::restoreScrollView(const std::shared_ptr<UIScrollView>& scroll,
                                           const std::shared_ptr<UIView>& view) {
    // The height given back is the view's, not a remembered one, so a scroll view that was taller
    // before it was shortened comes back at the view's height.
    if (!scroll || scroll->frame().size.height > view->frame().size.height) return;
    auto frame = scroll->frame();
    frame.size.height = view->frame().size.height;
    scroll->setFrame(frame);
}

void ORBKeyboardToolbar::slideAwayWithKeyboard(const std::shared_ptr<UIToolbar>& toolbar, CGSize keyboard,
                                               CGPoint centre, std::function<void(bool)> completion) {
    UIView::animateWithDuration(
        kKeyboardToolbarSlideDuration, 0,
        UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionAllowUserInteraction,
        [toolbar, keyboard, centre] {
            toolbar->setAlpha(0);
            auto frame = toolbar->frame();
            // Without the padding the bar ends lower than slideOntoKeyboard would put it: a
            // 216-high keyboard centred at y 588 gives 588 - 108 - 44 = 436.
            frame.origin =
                CGPointMake(centre.x - keyboard.width * 0.5, centre.y - keyboard.height * 0.5 - frame.size.height);
            toolbar->setFrame(frame);
        },
        std::move(completion));
}

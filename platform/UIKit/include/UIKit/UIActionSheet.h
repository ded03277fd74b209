// Action sheets: a title and a stack of buttons that slide up from the
// bottom of the view they are shown in, in a window of their own over the
// dimmed screen.
//
// Button indexes: the destructive button (when given) is 0, the other
// titles follow in order, then the cancel button (when given);
// addButtonWithTitle appends after all of them. destructiveButtonIndex and
// cancelButtonIndex are -1 when there is none; either may be set to any
// button's index. The buttons are stacked in index order with the cancel
// button apart at the bottom, the destructive one drawn red. When they do
// not fit between the status bar and the bottom of the view, the sheet
// reaches up to the status bar and the buttons other than cancel go into a
// vertical UIScrollView (a subview of the sheet, between the title and the
// cancel button) that a drag scrolls, shown from its top; a tap on one of
// them still answers its index, and the cancel button stays at the bottom.
//
// showInView puts the sheet at the bottom of the view's area of the screen
// (the whole screen width) and slides it up over kUIActionSheetShowDuration:
// the delegate hears willPresentActionSheet before the first frame and
// didPresentActionSheet when it is up. A tapped button tells the delegate
// actionSheetClickedButtonAtIndex, then actionSheetWillDismissWithButtonIndex;
// the sheet slides down (kUIActionSheetDismissDuration), then
// actionSheetDidDismissWithButtonIndex follows and its window goes.
// dismissWithClickedButtonIndex dismisses from code without the click call.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "UIKit/UIActionSheetDelegate.h"
#include "UIKit/UIView.h"

class NSString;
class UIActionSheet;
class UIButton;
class UILabel;
class UIScrollView;

enum class UIActionSheetStyle : long {
    Automatic = -1,
    Default = 0,
    BlackTranslucent = 2,
    BlackOpaque = 1,
};

inline constexpr NSTimeInterval kUIActionSheetShowDuration = 0.3;
inline constexpr NSTimeInterval kUIActionSheetDismissDuration = 0.3;

class UIActionSheet : public UIView {
public:
    UIActionSheet() = default;
    ~UIActionSheet() override;

    // Makes a T (UIActionSheet or a subclass) and runs its initWithTitle.
    // nil title, cancel or destructive title: none.
    template <class T = UIActionSheet, class... Args>
    static std::shared_ptr<T> make(const std::shared_ptr<NSString>& title,
                                   const std::shared_ptr<UIActionSheetDelegate>& delegate,
                                   const std::shared_ptr<NSString>& cancelButtonTitle,
                                   const std::shared_ptr<NSString>& destructiveButtonTitle,
                                   const std::vector<std::shared_ptr<NSString>>& otherButtonTitles, Args&&... args) {
        auto sheet = std::make_shared<T>(std::forward<Args>(args)...);
        sheet->initWithTitle(title, delegate, cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
        return sheet;
    }
    // The init step; subclasses call the base first. A nil entry among the
    // other titles raises NSInvalidArgumentException.
    virtual void initWithTitle(const std::shared_ptr<NSString>& title,
                               const std::shared_ptr<UIActionSheetDelegate>& delegate,
                               const std::shared_ptr<NSString>& cancelButtonTitle,
                               const std::shared_ptr<NSString>& destructiveButtonTitle,
                               const std::vector<std::shared_ptr<NSString>>& otherButtonTitles);
    // A sheet without title or buttons.
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UIActionSheet"; }

    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIActionSheetDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title);
    UIActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(UIActionSheetStyle style);

    // Appends a button; answers its index. A nil title raises NSInvalidArgumentException.
    long addButtonWithTitle(const std::shared_ptr<NSString>& title);
    // nil for an index that is not a button's.
    std::shared_ptr<NSString> buttonTitleAtIndex(long buttonIndex) const;
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    // -1 for none; another index that is not a button's raises NSRangeException.
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(long buttonIndex);
    long destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(long buttonIndex);
    // The first index that is neither the cancel nor the destructive button's; -1 when none.
    long firstOtherButtonIndex() const;

    bool isVisible() const { return visible_; }
    // A view that is in no window raises NSInvalidArgumentException.
    void showInView(const std::shared_ptr<UIView>& view);
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

    // The sheet's size for its title and buttons at the screen's width; the
    // places are set once, by showInView.
    CGSize sizeThatFits(CGSize size) override;

private:
    void buttonTapped(long buttonIndex);
    void dismiss(long buttonIndex, bool animated);
    // Places the title and buttons in at most maxHeight points.
    void arrange(CGFloat width, CGFloat maxHeight);
    void styleButtons();

    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::shared_ptr<NSString> title_;
    std::shared_ptr<UILabel> titleLabel_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    // Holds the buttons other than cancel while they do not fit; nil before.
    std::shared_ptr<UIScrollView> scrollView_;
    long cancelButtonIndex_ = -1;
    long destructiveButtonIndex_ = -1;
    UIActionSheetStyle style_ = UIActionSheetStyle::Automatic;
    bool visible_ = false;
    bool dismissing_ = false;
};

// Alerts: a box with a title, a message and one button per title, shown in
// a window of its own over the dimmed screen.
//
// The alert is a real view tree: a 270-point-wide box (the alert view
// itself) holding a UILabel for the title, a UILabel for the message and a
// UIButton per button, so a delegate may walk and resize its subviews before
// it shows. Two buttons sit side by side (the cancel button on the left);
// one, or more than two, are stacked, the cancel button at the bottom.
//
// Button indexes: the cancel button (when given) is 0, the other titles
// follow in order, and addButtonWithTitle appends. cancelButtonIndex is -1
// without a cancel button; firstOtherButtonIndex is the first index that is
// not the cancel button's, -1 when there is none.
//
// show puts the alert on screen: its window (level UIWindowLevelAlert, one
// of the platform's windows) becomes key, the delegate hears
// willPresentAlertView before the first frame is composed, so a resize made
// there is what shows, and didPresentAlertView when the zoom-and-fade
// (kUIAlertViewShowDuration) has ended. A tapped button tells the delegate
// alertViewClickedButtonAtIndex, then alertViewWillDismissWithButtonIndex;
// the alert fades out (kUIAlertViewDismissDuration) and then
// alertViewDidDismissWithButtonIndex follows, the window goes and the window
// that was key before becomes key again. dismissWithClickedButtonIndex
// dismisses from code: the will- and did-dismiss calls come with that index,
// without alertViewClickedButtonAtIndex; unanimated, the alert goes at once.
// An alert shown while another is up shows above it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "UIKit/UIAlertViewDelegate.h"
#include "UIKit/UIView.h"

class NSString;
class UIAlertView;
class UIButton;
class UILabel;

inline constexpr CGFloat kUIAlertViewWidth = 270;
inline constexpr NSTimeInterval kUIAlertViewShowDuration = 0.2;
inline constexpr NSTimeInterval kUIAlertViewDismissDuration = 0.2;

class UIAlertView : public UIView {
public:
    UIAlertView() = default;
    ~UIAlertView() override;

    // Makes a T (UIAlertView or a subclass) and runs its initWithTitle. nil
    // title, message or cancel title: none.
    template <class T = UIAlertView, class... Args>
    static std::shared_ptr<T> make(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
                                   const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                   const std::shared_ptr<NSString>& cancelButtonTitle,
                                   const std::vector<std::shared_ptr<NSString>>& otherButtonTitles, Args&&... args) {
        auto alert = std::make_shared<T>(std::forward<Args>(args)...);
        alert->initWithTitle(title, message, delegate, cancelButtonTitle, otherButtonTitles);
        return alert;
    }
    // The init step; subclasses call the base first. A nil entry among the
    // other titles raises NSInvalidArgumentException.
    virtual void initWithTitle(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
                               const std::shared_ptr<UIAlertViewDelegate>& delegate,
                               const std::shared_ptr<NSString>& cancelButtonTitle,
                               const std::vector<std::shared_ptr<NSString>>& otherButtonTitles);
    // An alert without title, message or buttons.
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UIAlertView"; }

    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<NSString> title() const { return title_; }
    void setTitle(const std::shared_ptr<NSString>& title);
    std::shared_ptr<NSString> message() const { return message_; }
    void setMessage(const std::shared_ptr<NSString>& message);

    // Appends a button; answers its index. A nil title raises NSInvalidArgumentException.
    long addButtonWithTitle(const std::shared_ptr<NSString>& title);
    // nil for an index that is not a button's.
    std::shared_ptr<NSString> buttonTitleAtIndex(long buttonIndex) const;
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    // -1 for none; another index that is not a button's raises NSRangeException.
    void setCancelButtonIndex(long buttonIndex);
    long firstOtherButtonIndex() const;

    // Whether the alert is on screen (from show until it has gone).
    bool isVisible() const { return visible_; }
    void show();
    // An index that is not a button's still dismisses (the delegate hears it as given).
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

    // The box's size for its labels and buttons (the width is always
    // kUIAlertViewWidth). show places them once, before willPresentAlertView,
    // and leaves them where the delegate puts them.
    CGSize sizeThatFits(CGSize size) override;
    // The lines between the buttons.
    void drawRect(CGRect rect) override;

private:
    void buttonTapped(long buttonIndex);
    void arrange();
    void styleButtons();
    void dismiss(long buttonIndex, bool animated);

    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::shared_ptr<NSString> title_;
    std::shared_ptr<NSString> message_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    long cancelButtonIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
};

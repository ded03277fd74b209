// The base of the full screens that hold a column of text fields: a keyboard
// toolbar riding on the keyboard (Previous/Next and Done), the walk from field
// to field that wraps both ways, a hook that lets the screen scroll the edited
// field into view, and a full-height scroll view shortened while the keyboard
// is up. The screen is the delegate of its fields.
//
// A screen activates the toolbar in viewWillAppear and deactivates it in
// viewWillDisappear; the next activation asks for the field list again, so a
// screen may change it between appearances. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "CoreGraphics/CGGeometry.h"
#include "Misc/ORBKeyboardToolbarState.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UITextViewDelegate.h"

class NSNotification;
class NSNumber;
class UIScrollView;
class UISegmentedControl;
class UIToolbar;

class ORBFormViewController : public ORBViewController, public UITextFieldDelegate, public UITextViewDelegate {
public:
    std::string className() const override { return "ORBFormViewController"; }

    std::shared_ptr<UIToolbar> keyboardToolbar() const { return keyboard_.toolbar(); }
    // nil when the screen has no field list.
    std::shared_ptr<UISegmentedControl> nextPreviousControl() const { return keyboard_.nextPreviousControl(); }
    // The fields in navigation order; made from createInputFieldsArray when
    // first needed after an activation.
    const std::vector<std::shared_ptr<UIView>>& inputFields() const { return keyboard_.inputFields(); }
    void setInputFields(std::vector<std::shared_ptr<UIView>> fields) { keyboard_.setInputFields(std::move(fields)); }
    bool isKeyboardToolbarShouldHide() const { return keyboard_.shouldHide(); }
    void setKeyboardToolbarShouldHide(bool hide) { keyboard_.setShouldHide(hide); }
    bool isHasBeenActivated() const { return keyboard_.isActive(); }
    // The scroll view that holds the fields, set by the screen; may be nil.
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }
    void setScrollView(const std::shared_ptr<UIScrollView>& scrollView) { scrollView_ = scrollView; }

    // Registers the keyboard observers (filtered by the view's window, any
    // sender while the view is in none) and builds the toolbar; once until
    // the next deactivation.
    void activateKeyboardToolbarAndRegisterListening();
    // Logs its name; when active, removes the observers and the toolbar and
    // forgets the toolbar, the control and the field list.
    void deactivateKeyboardToolbarAndRegisterListening();
    // The toolbar, built and added at the bottom edge of the view when there is none.
    std::shared_ptr<UIToolbar> createAndAddToViewKeyboardToolbar();
    // The control's action: the next (segment 1) or previous field, wrapping.
    void nextPrevious(UISegmentedControl& control);
    // The field being edited; else the view when it is first responder; else nil.
    std::shared_ptr<UIView> findFirstResponder();
    // Asks the screen to scroll to the element's y minus 8, when it can.
    void scrollToElement(const std::shared_ptr<UIView>& element);
    void dismissKeyboard(const id& sender);
    void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
    void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

    // 64 in portrait, else 32; 50 in portrait, else 0; their sum.
    static CGFloat viewsPaddingTopComparedToWindow();
    static CGFloat viewsPaddingBottomComparedToWindow();
    static CGFloat viewsPaddingComparedToWindow();

    // Hooks of the screen: its fields in order (none here: a toolbar with
    // Done only), and scrolling to a y offset when it can.
    virtual std::vector<std::shared_ptr<UIView>> createInputFieldsArray();
    virtual bool respondsToScrollToYPosition() const { return false; }
    virtual void scrollToYPosition(const std::shared_ptr<NSNumber>& /*y*/) {}

    bool textFieldShouldBeginEditing(UITextField& textField) override;
    bool textFieldShouldEndEditing(UITextField& textField) override;
    bool textFieldShouldReturn(UITextField& textField) override;
    bool textViewShouldBeginEditing(UITextView& textView) override;
    bool textViewShouldEndEditing(UITextView& textView) override;

private:
    std::shared_ptr<ORBFormViewController> selfForm();

    ORBKeyboardToolbarState keyboard_;
    std::shared_ptr<UIScrollView> scrollView_;
};

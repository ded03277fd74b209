// The screen where the user writes a message to the developers: one text view
// under a navigation bar with Cancel and Send. Send is enabled while the text
// is not empty; it hands the text to the kit's feedback manager, which sends
// it. When the manager wants the user's name or e-mail and either required
// data is missing or the user was never asked, the screen presents the
// user-data form as it appears; cancelling that form while required data is
// still missing closes this screen too.
//
// Finishing (Cancel, or after Send) tells the delegate with the result
// (DKFeedbackComposeResult); a delegate that implements either of its
// operations closes the screen itself. Only when the delegate implements
// neither (or there is none) does the screen dismiss itself.
//
// While on screen (viewWillAppear to viewWillDisappear) it is the manager's
// current compose screen, so the manager raises no new-message alert. The
// text view gives way to the keyboard (see textViewHeightForKeyboard).
//
// Making one: UIViewController::make<DKFeedbackComposeViewController>(), or the
// feedback manager's feedbackComposeViewController, which makes it by its
// registered class name and runs initFeedbackComposeScreen.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "DistKit/DKFeedbackComposeScreen.h"
#include "DistKitScreens/DKFeedbackUserDataDelegate.h"
#include "Foundation/NSForward.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UITextView.h"
#include "UIKit/UITextViewDelegate.h"
#include "UIKit/UIViewController.h"

class DKFeedbackComposeViewControllerDelegate;
class DKFeedbackManager;
class NSNotification;
class UIBarButtonItem;

enum DKFeedbackComposeResult : long {
    DKFeedbackComposeResultCancelled = 0,
    DKFeedbackComposeResultSubmitted = 1,
};

class DKFeedbackComposeViewController : public UIViewController,
                                        public DKFeedbackComposeScreen,
                                        public DKFeedbackUserDataDelegate,
                                        public UITextViewDelegate {
public:
    // Stops observing the keyboard.
    ~DKFeedbackComposeViewController() override;

    // The base step, then the title; not blocked, no delegate, no text; the kit's feedback manager.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "DKFeedbackComposeViewController"; }
    // The init step for a screen made by name (initWithNibName with no file).
    void initFeedbackComposeScreen() override;

    // Appends the items to the text to prefill: a string as it is, a URL by its absolute text,
    // one space before each piece when the text already holds something. Other items are
    // skipped with a debug line.
    void prepareWithItems(const std::shared_ptr<NSArray>& items);

    // White view, Cancel and Send in the bar, the text view.
    void viewDidLoad() override;
    // Keyboard observers, the manager's current compose screen, the status bar, the text view's
    // size and text, Send's state.
    void viewWillAppear(bool animated) override;
    // The user-data form when it is wanted, else the text view takes the keyboard.
    void viewDidAppear(bool animated) override;
    // Undoes viewWillAppear.
    void viewWillDisappear(bool animated) override;

    void keyboardWasShown(const std::shared_ptr<NSNotification>& notification);
    void keyboardWillBeHidden(const std::shared_ptr<NSNotification>& notification);

    // Presents the user-data form (grouped, this screen its delegate) in the manager's
    // navigation container, animated.
    void setUserDataAction();
    // Cancel: finishes with the cancelled result.
    void dismissAction();
    // Send: ends editing, hands the text to the manager, finishes as submitted.
    void sendAction();
    // Tells the delegate, or dismisses the screen when the delegate takes neither operation.
    void dismissWithResult(DKFeedbackComposeResult result);

    // The user-data form's answers.
    void userDataUpdateCancelled() override;
    void userDataUpdateFinished() override;

    // Send follows whether the text is empty.
    void textViewDidChange(UITextView& textView) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // What the text view's height depends on while the keyboard is up.
    struct KeyboardLayout {
        UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
        bool portrait = true;
        // The keyboard's frame at the start of its slide (kw x kh).
        CGSize keyboard{};
        // The screen's view frame (w x h) and its bounds' height (b).
        CGSize view{};
        CGFloat boundsHeight = 0;
        // The main screen's bounds (sw x sh) and the navigation bar's height (nb); used on a tablet.
        CGSize screen{};
        CGFloat navigationBarHeight = 0;
    };
    // The text view's height above the keyboard. Phone: the view's height less the keyboard's
    // height in portrait, less its width in landscape. Tablet (a form sheet centred on the
    // screen below the 20-point status bar): in portrait sh - 20 - nb - kh - (sh - 20 - b) / 2;
    // in landscape sw - nb - m - kw with the sheet's margin m = (sw - 20 - b) / 2, or 30 when
    // the keyboard leaves less than the sheet's height (sw - 20 - kw < b). Never below 0.
    static CGFloat textViewHeightForKeyboard(const KeyboardLayout& layout);

    std::shared_ptr<DKFeedbackComposeViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKFeedbackComposeViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<DKFeedbackManager> manager() const { return manager_.lock(); }
    void setManager(const std::shared_ptr<DKFeedbackManager>& manager) { manager_ = manager; }
    const std::shared_ptr<UITextView>& textView() const { return textView_; }
    const std::optional<std::string>& text() const { return text_; }
    void setText(const std::optional<std::string>& text) { text_ = text; }
    bool blockUserDataScreen() const { return blockUserDataScreen_; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }

private:
    std::shared_ptr<DKFeedbackComposeViewController> selfCompose() {
        return std::static_pointer_cast<DKFeedbackComposeViewController>(selfController());
    }
    std::shared_ptr<UIBarButtonItem> sendButton();
    void startObservingKeyboard();
    void stopObservingKeyboard();

    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool blockUserDataScreen_ = false;
    bool observingKeyboard_ = false;
    std::weak_ptr<DKFeedbackComposeViewControllerDelegate> delegate_;
    std::weak_ptr<DKFeedbackManager> manager_;
    std::shared_ptr<UITextView> textView_;
    std::optional<std::string> text_;
};

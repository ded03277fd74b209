// The short form for the user's name and e-mail that the feedback screens ask
// for before the first message when the feedback manager's settings want
// them: one grouped section that does not scroll, a row for each field the
// manager asks for (mode not "don't show"), the description as its footer,
// Cancel and Save in the navigation bar. Save is enabled only while every
// required field holds text and an e-mail that was entered is a valid
// address. Saving writes the fields the manager asks for into the manager and
// tells the delegate; cancelling only tells the delegate. Showing the form
// marks the user as asked (once, saved with the thread).
//
// Making one: UITableViewController::makeWithStyle<DKFeedbackUserDataViewController>(
// UITableViewStyleGrouped). The manager is the kit's feedback manager.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "UIKit/UIApplication.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"

class DKFeedbackManager;
class DKFeedbackUserDataDelegate;
class UIBarButtonItem;

class DKFeedbackUserDataViewController : public UITableViewController, public UITextFieldDelegate {
public:
    // The base step, the title, empty name and e-mail, the kit's feedback manager.
    void initWithStyle(UITableViewStyle style) override;
    std::string className() const override { return "DKFeedbackUserDataViewController"; }

    // The table does not scroll.
    void viewDidLoad() override;
    // Saves the status bar style (and sets it from the bar), puts Cancel and Save in the bar,
    // takes the manager's name and e-mail when set, marks the user as asked, and enables Save
    // by allRequiredFieldsEntered.
    void viewWillAppear(bool animated) override;
    // Puts the saved status bar style back.
    void viewWillDisappear(bool animated) override;

    // No required field is empty, and an entered e-mail is a valid address.
    bool allRequiredFieldsEntered();
    // The editing-changed actions of the two fields: take the text, re-evaluate Save.
    void userNameEntered(UITextField& textField);
    void userEmailEntered(UITextField& textField);
    // Cancel: tells the delegate. Save: writes the asked-for fields to the manager, then tells
    // the delegate.
    void dismissAction();
    void saveAction();

    // One section: the name row (when asked), then the e-mail row (when asked); the footer
    // holds the description.
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<NSString> tableViewTitleForFooterInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;

    // Return moves to the next field; on the last one it saves when the form is complete.
    // Never inserts a line break.
    bool textFieldShouldReturn(UITextField& textField) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    std::shared_ptr<DKFeedbackUserDataDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKFeedbackUserDataDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<DKFeedbackManager> manager() const { return manager_.lock(); }
    void setManager(const std::shared_ptr<DKFeedbackManager>& manager) { manager_ = manager; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& email() const { return email_; }
    void setEmail(const std::string& email) { email_ = email; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }

private:
    // Whether the manager asks for the name / the e-mail (mode not "don't show").
    bool asksName() const;
    bool asksEmail() const;
    void updateSaveButton();

    std::weak_ptr<DKFeedbackUserDataDelegate> delegate_;
    std::weak_ptr<DKFeedbackManager> manager_;
    std::string name_;
    std::string email_;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
};

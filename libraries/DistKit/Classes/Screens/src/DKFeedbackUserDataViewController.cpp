/*
 * Shows a small form asking for the user's name and e-mail, with the feedback manager's settings
 * deciding which of the two appear and which must be filled in. On appearance the form copies
 * stored values from the manager into name_ and email_, and the text fields start from those
 * copies. Edits flow back into the copies and re-evaluate the Save button. The manager gets the
 * values only on saving, by button or by the keyboard's return key. The form does not close
 * itself: it reports saving or cancelling to its delegate.
 */
#include "DistKitScreens/DKFeedbackUserDataViewController.h"

#include "DKScreenValues.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKFeedbackUserDataDelegate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

constexpr char kUserDataInputCell[] = "InputCell";

}  // namespace

void DKFeedbackUserDataViewController::initWithStyle(UITableViewStyle style) {
    UITableViewController::initWithStyle(style);
    setTitle(DKScreenValues::text("KitFeedbackUserDataTitle"));
    name_.clear();
    email_.clear();
    manager_ = DKKitManager::sharedKitManager()->feedbackManager();
}

// Without a manager the answer is false, as it is for asksEmail(), so the table then has no rows.
// Optional and required both count as asked; only DontShow hides the row.
bool DKFeedbackUserDataViewController::asksName() const {
    const auto manager = this->manager();
    return manager && manager->requireUserName() != DKFeedbackUserDataElementDontShow;
}

bool DKFeedbackUserDataViewController::asksEmail() const {
    const auto manager = this->manager();
    return manager && manager->requireUserEmail() != DKFeedbackUserDataElementDontShow;
}

void DKFeedbackUserDataViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    tableView()->setScrollEnabled(false);
}

// The order matters here: the bar buttons must exist and the stored values must be loaded before
// updateSaveButton() runs, since it looks up the right button and judges name_ and email_.
void DKFeedbackUserDataViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    const auto application = UIApplication::sharedApplication();
    // Read before the style is changed below, because viewWillDisappear() puts this value back for
    // the next screen.
    statusBarStyle_ = application->statusBarStyle();
    const auto navController = navigationController();
    // With no navigation controller this is false, so the default status bar style is used.
    const bool darkBar = navController && navController->navigationBar()->barStyle() != UIBarStyleDefault;
    application->setStatusBarStyle(darkBar ? UIStatusBarStyle::LightContent : UIStatusBarStyle::Default);

    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
        UIBarButtonSystemItemCancel, self(), "dismissAction:", [](const id& target, const id&, const id&) {
            // The target arrives as a plain id and the lambda captures nothing, so the cast
            // recovers the form and a failed cast makes the tap do nothing.
            if (const auto form = as<DKFeedbackUserDataViewController>(target)) form->dismissAction();
        }));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
        UIBarButtonSystemItemSave, self(), "saveAction:", [](const id& target, const id&, const id&) {
            if (const auto form = as<DKFeedbackUserDataViewController>(target)) form->saveAction();
        }));

    if (const auto manager = this->manager()) {
        // A null stored value leaves the member as it was, which on the first appearance is the
        // empty string set in initWithStyle().
        if (manager->userName()) name_ = *manager->userName();
        if (manager->userEmail()) email_ = *manager->userEmail();
        // Runs on appearance rather than on save, so it has already happened if the user then
        // cancels.
        manager->updateDidAskUserData();
    }
    updateSaveButton();
}

void DKFeedbackUserDataViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_);
}

// Decides whether saving is allowed, for both the Save button and the return key. Say the name is
// required and the e-mail optional: an empty name gives false at once, "Ann" with no e-mail gives
// true, and "Ann" with some e-mail text leaves the answer to dk_validateEmail(). Without a manager
// nothing is required, but entered e-mail text is still checked.
bool DKFeedbackUserDataViewController::allRequiredFieldsEntered() {
    const auto manager = this->manager();
    if (manager) {
        if (manager->requireUserName() == DKFeedbackUserDataElementRequired && name_.empty()) return false;
        if (manager->requireUserEmail() == DKFeedbackUserDataElementRequired && email_.empty()) return false;
    }
    // An e-mail that was entered must be an address, optional or not.
    if (!email_.empty()) return dk_validateEmail(email_);
    return true;
}

void DKFeedbackUserDataViewController::updateSaveButton() {
    // The button is created in viewWillAppear(), so before that there may be nothing to enable.
    if (const auto save = navigationItem()->rightBarButtonItem()) save->setEnabled(allRequiredFieldsEntered());
}

void DKFeedbackUserDataViewController::userNameEntered(UITextField& textField) {
    name_ = textField.text()->text();
    updateSaveButton();
}

void DKFeedbackUserDataViewController::userEmailEntered(UITextField& textField) {
    email_ = textField.text()->text();
    updateSaveButton();
}

// Nothing is written to the manager, so edits held in name_ and email_ do not reach it.
void DKFeedbackUserDataViewController::dismissAction() {
    if (const auto delegate = this->delegate()) delegate->userDataUpdateCancelled();
}

// Does not check the input itself. Its callers do: the Save button is disabled while
// allRequiredFieldsEntered() is false, and textFieldShouldReturn() tests it first. The delegate is
// told even when there is no manager to store into.
void DKFeedbackUserDataViewController::saveAction() {
    if (const auto manager = this->manager()) {
        // A value the form did not ask for is not written back. An optional field left blank is
        // written, as an empty string.
        if (manager->requireUserName() != DKFeedbackUserDataElementDontShow) manager->setUserName(name_);
        if (manager->requireUserEmail() != DKFeedbackUserDataElementDontShow) manager->setUserEmail(email_);
    }
    if (const auto delegate = this->delegate()) delegate->userDataUpdateFinished();
}

// Must agree with the row mapping in tableViewCellForRowAtIndexPath(): both asked gives 2 rows,
// one asked gives 1, none gives 0.
std::size_t DKFeedbackUserDataViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) {
    return (asksName() ? 1 : 0) + (asksEmail() ? 1 : 0);
}

std::shared_ptr<NSString> DKFeedbackUserDataViewController::tableViewTitleForFooterInSection(UITableView&,
                                                                                             std::size_t) {
    return DKScreenValues::text("KitFeedbackUserDataDescription");
}

std::shared_ptr<UITableViewCell> DKFeedbackUserDataViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    const auto identifier = NSString::stringWithText(kUserDataInputCell);
    const std::size_t row = indexPath->row();
    // The name, when asked, is always row 0. The e-mail is then row 1, or row 0 when it is asked
    // alone, so the row number by itself does not identify the field.
    const bool nameRow = row == 0 && asksName();
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = UITableViewCell::make(UITableViewCellStyle::Default, identifier);
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setBackgroundColor(UIColor::whiteColor());

        // The field starts 110 points in, leaving room for the label, and ends 35 points short of
        // the view's width: a view 320 wide gives a field 175 wide.
        auto field = UIView::make<UITextField>(CGRectMake(110, 11, view()->frame().size.width - 110 - 35, 24));
        if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad) {
            field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                       UIViewAutoresizingFlexibleBottomMargin);
        }
        field->setAdjustsFontSizeToFitWidth(true);
        field->setTextColor(UIColor::blackColor());
        field->setBackgroundColor(UIColor::whiteColor());
        field->setAutocorrectionType(UITextAutocorrectionType::No);
        field->setTextAlignment(NSTextAlignmentLeft);
        field->setClearButtonMode(UITextFieldViewMode::WhileEditing);
        // Makes the return key reach textFieldShouldReturn().
        field->setDelegate(std::static_pointer_cast<DKFeedbackUserDataViewController>(selfController()));
        // The tag equals the row, which is how textFieldShouldReturn() finds the following field.
        // Changing this numbering breaks the step from name to e-mail.
        field->setTag(static_cast<long>(row));
        bool takesKeyboard = false;
        if (nameRow) {
            field->setPlaceholder(DKKitLocalizedString("KitFeedbackUserDataNamePlaceHolder"));
            field->setText(name_);
            field->setKeyboardType(UIKeyboardType::Default);
            field->setAutocapitalizationType(UITextAutocapitalizationType::Words);
            // Mirrors what textFieldShouldReturn() will do: move on if an e-mail row follows,
            // otherwise try to save.
            field->setReturnKeyType(asksEmail() ? UIReturnKeyType::Next : UIReturnKeyType::Done);
            // Fires on each edit the user makes, so name_ and the Save button keep up with the
            // typing instead of waiting for the field to lose focus.
            field->addTarget(self(), "userNameEntered:", UIControlEventEditingChanged,
                             [](const id& target, const id& sender, const id&) {
                                 const auto form = as<DKFeedbackUserDataViewController>(target);
                                 const auto textField = as<UITextField>(sender);
                                 if (form && textField) form->userNameEntered(*textField);
                             });
            takesKeyboard = true;
        } else {
            field->setPlaceholder(DKKitLocalizedString("KitFeedbackUserDataEmailPlaceholder"));
            field->setText(email_);
            field->setKeyboardType(UIKeyboardType::EmailAddress);
            field->setAutocapitalizationType(UITextAutocapitalizationType::None);
            field->setReturnKeyType(UIReturnKeyType::Done);
            field->addTarget(self(), "userEmailEntered:", UIControlEventEditingChanged,
                             [](const id& target, const id& sender, const id&) {
                                 const auto form = as<DKFeedbackUserDataViewController>(target);
                                 const auto textField = as<UITextField>(sender);
                                 if (form && textField) form->userEmailEntered(*textField);
                             });
            // Only the first row's field takes the keyboard, so the e-mail does so only when no
            // name is asked.
            takesKeyboard = !asksName();
        }
        cell->contentView()->addSubview(field);
        if (takesKeyboard) {
            // A field takes the keyboard only inside a window, and the table adds the cell after
            // this answer: the field asks again once this run of the main loop is over.
            if (!field->becomeFirstResponder()) {
                performAfterDelay(field,
                                  NSSelector{"becomeFirstResponder",
                                             [](const id& target, const id&) {
                                                 if (const auto textField = as<UITextField>(target))
                                                     textField->becomeFirstResponder();
                                             }},
                                  nullptr, 0);
            }
        }
    }
    cell->textLabel()->setText(DKKitLocalizedString(nameRow ? "KitFeedbackUserDataName" : "KitFeedbackUserDataEmail"));
    return cell;
}

// With both rows shown, return in the name field (tag 0) finds tag 1 and moves there; return in
// the e-mail field looks for tag 2, finds none and tries to save. If the input is not acceptable,
// nothing happens and the keyboard stays up.
bool DKFeedbackUserDataViewController::textFieldShouldReturn(UITextField& textField) {
    const auto next = as<UITextField>(view()->viewWithTag(textField.tag() + 1));
    if (next) {
        next->becomeFirstResponder();
    } else if (allRequiredFieldsEntered()) {
        view()->endEditing(true);
        saveAction();
    }
    return false;
}

bool DKFeedbackUserDataViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) { return true; }

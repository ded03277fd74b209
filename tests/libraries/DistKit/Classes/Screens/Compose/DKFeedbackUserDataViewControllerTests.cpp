// The user-data form: Save's state over the manager's modes and the entered values, its rows and
// fields per mode, what Save writes, and the form in the compose screen's flow: asked for as the
// screen appears, typed into and saved, or cancelled (which closes the compose screen too while
// required data is missing, without telling the compose delegate).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ComposeTestSupport.h"
#include "DistKitScreens/DKFeedbackUserDataDelegate.h"
#include "DistKitScreens/DKFeedbackUserDataViewController.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"

namespace compose_tests {
namespace {

class RecordingUserDataDelegate : public DKFeedbackUserDataDelegate {
public:
    std::vector<std::string> calls;
    void userDataUpdateCancelled() override { calls.push_back("cancelled"); }
    void userDataUpdateFinished() override { calls.push_back("finished"); }
};

std::shared_ptr<DKFeedbackUserDataViewController> makeForm() {
    return UITableViewController::makeWithStyle<DKFeedbackUserDataViewController>(UITableViewStyleGrouped);
}

// The field of a row of the form's table.
std::shared_ptr<UITextField> fieldOfRow(DKFeedbackUserDataViewController& form, std::size_t row) {
    const auto cell = form.tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    if (!cell) return nullptr;
    for (const auto& view : cell->contentView()->subviews())
        if (auto field = std::dynamic_pointer_cast<UITextField>(view)) return field;
    return nullptr;
}

// The form presented by the compose screen's container, if any.
std::shared_ptr<DKFeedbackUserDataViewController> presentedForm(UIViewController& compose) {
    const auto container = std::dynamic_pointer_cast<UINavigationController>(compose.presentedViewController());
    return container ? std::dynamic_pointer_cast<DKFeedbackUserDataViewController>(container->topViewController())
                     : nullptr;
}

// Save's state: every required field holds text, and an e-mail that was entered (optional or
// not) is an address. Text of white space only counts as entered.
TEST_F(ComposeTest, SaveStateOverModesAndInputs) {
    struct Case {
        int64_t nameMode, emailMode;
        std::string name, email;
        bool enabled;
    };
    const std::string longName(1000, 'n');
    const Case cases[] = {
        {2, 1, "", "", false},
        {2, 1, "Ann", "", true},
        {2, 1, "Ann", "ann@example", false},
        {2, 1, "Ann", "ann@", false},
        {2, 1, "Ann", "ann@example.com", true},
        {1, 1, "", "", true},
        {1, 1, "", "not an address", false},
        {1, 2, "", "", false},
        {1, 2, "", "ann@example.com", true},
        {1, 2, "", " ann@example.com ", false},
        {2, 2, "  ", "ann@example.com", true},
        {0, 0, "", "", true},
        {2, 0, longName, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name mode " + std::to_string(c.nameMode) + " \"" + c.name + "\", e-mail mode " +
                     std::to_string(c.emailMode) + " \"" + c.email + "\"");
        manager_->setRequireUserName(c.nameMode);
        manager_->setRequireUserEmail(c.emailMode);
        auto form = makeForm();
        auto field = UIView::make<UITextField>(CGRectZero);
        field->setText(c.name);
        form->userNameEntered(*field);
        field->setText(c.email);
        form->userEmailEntered(*field);
        EXPECT_EQ(form->allRequiredFieldsEntered(), c.enabled);
    }
}

// Save writes the fields the manager asks for, and only those, then tells the delegate;
// Cancel only tells the delegate.
TEST_F(ComposeTest, SaveWritesOnlyTheAskedFields) {
    auto delegate = std::make_shared<RecordingUserDataDelegate>();
    manager_->setUserEmail("kept@example.com");
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    manager_->setRequireUserEmail(DKFeedbackUserDataElementDontShow);
    auto form = makeForm();
    form->setDelegate(delegate);
    form->setName("Ann");
    form->setEmail("other@example.com");
    form->dismissAction();
    EXPECT_FALSE(manager_->userName());
    form->saveAction();
    EXPECT_EQ(manager_->userName(), "Ann");
    EXPECT_EQ(manager_->userEmail(), "kept@example.com");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancelled", "finished"}));
}

// The rows per mode: the name row first when asked, the e-mail row after it; each field with its
// placeholder, keyboard, capitalisation and return key, the first one taking the keyboard; the
// description as the footer; the table does not scroll. The manager's values are shown, and the
// user counts as asked once the form was shown.
TEST_F(ComposeTest, RowsAndFieldsPerMode) {
    struct Case {
        int64_t nameMode, emailMode;
        std::vector<std::string> labels;
        std::vector<UIReturnKeyType> returnKeys;
    };
    const std::string name = DKKitLocalizedString("KitFeedbackUserDataName");
    const std::string email = DKKitLocalizedString("KitFeedbackUserDataEmail");
    const Case cases[] = {
        {1, 1, {name, email}, {UIReturnKeyType::Next, UIReturnKeyType::Done}},
        {2, 0, {name}, {UIReturnKeyType::Done}},
        {0, 2, {email}, {UIReturnKeyType::Done}},
        {0, 0, {}, {}},
    };
    manager_->setUserName("Stored Name");
    for (const auto& c : cases) {
        SCOPED_TRACE("modes " + std::to_string(c.nameMode) + " " + std::to_string(c.emailMode));
        manager_->setRequireUserName(c.nameMode);
        manager_->setRequireUserEmail(c.emailMode);
        manager_->setDidAskUserData(false);
        auto form = makeForm();
        root()->presentViewController(
            manager_->customNavigationControllerWithRootViewController(form, UIModalPresentationStyle::FormSheet), true,
            nullptr);
        app_->advance(1.0);
        EXPECT_TRUE(manager_->didAskUserData());
        EXPECT_FALSE(form->tableView()->isScrollEnabled());
        EXPECT_EQ(form->tableViewTitleForFooterInSection(*form->tableView(), 0)->text(),
                  DKKitLocalizedString("KitFeedbackUserDataDescription"));
        ASSERT_EQ(form->tableView()->numberOfRowsInSection(0), c.labels.size());
        for (std::size_t row = 0; row < c.labels.size(); ++row) {
            const auto cell = form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text()->text(), c.labels[row]);
            const auto field = fieldOfRow(*form, row);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->tag(), static_cast<long>(row));
            EXPECT_EQ(field->returnKeyType(), c.returnKeys[row]);
            EXPECT_EQ(field->isFirstResponder(), row == 0);
            EXPECT_EQ(field->frame(), CGRectMake(110, 11, form->view()->frame().size.width - 145, 24));
            const bool nameField = c.labels[row] == name;
            EXPECT_EQ(field->keyboardType(), nameField ? UIKeyboardType::Default : UIKeyboardType::EmailAddress);
            EXPECT_EQ(field->autocapitalizationType(),
                      nameField ? UITextAutocapitalizationType::Words : UITextAutocapitalizationType::None);
            EXPECT_EQ(field->placeholder()->text(),
                      DKKitLocalizedString(nameField ? "KitFeedbackUserDataNamePlaceHolder"
                                                     : "KitFeedbackUserDataEmailPlaceholder"));
            EXPECT_EQ(field->text()->text(), nameField ? "Stored Name" : "");
        }
        root()->dismissViewControllerAnimated(false, nullptr);
        app_->advance(0.1);
    }
}

// The compose flow with the name required and the e-mail optional: the form comes up as the
// compose screen appears, its name field taking the keyboard; Return moves to the e-mail field;
// an address that is not one keeps Save off and Return does nothing; Save stores the data and
// the thread file, closes the form, and the compose screen takes the keyboard; the message goes
// out with the name.
TEST_F(ComposeTest, ComposeAsksForUserDataFirstAndSendsWithIt) {
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    auto delegate = std::make_shared<RecordingComposeDelegate>();
    auto compose = presentCompose(delegate);
    const auto form = presentedForm(*compose);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title()->text(), DKKitLocalizedString("KitFeedbackUserDataTitle"));
    EXPECT_EQ(form->delegate(), compose);
    const auto save = form->navigationItem()->rightBarButtonItem();
    EXPECT_EQ(save->systemItem(), UIBarButtonSystemItemSave);
    EXPECT_FALSE(save->isEnabled());

    ASSERT_TRUE(app_->type("Ann"));
    EXPECT_EQ(form->name(), "Ann");
    EXPECT_TRUE(save->isEnabled());
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    const auto emailField = fieldOfRow(*form, 1);
    ASSERT_TRUE(emailField->isFirstResponder());
    ASSERT_TRUE(app_->type("ann@"));
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(1.0);
    EXPECT_EQ(presentedForm(*compose), form);
    EXPECT_EQ(emailField->text()->text(), "ann@");
    ASSERT_TRUE(app_->type("example.com"));
    EXPECT_TRUE(save->isEnabled());

    tapItem(save);
    EXPECT_EQ(presentedForm(*compose), nullptr);
    EXPECT_EQ(manager_->userName(), "Ann");
    EXPECT_EQ(manager_->userEmail(), "ann@example.com");
    // Saved with the thread: the name and e-mail are in the keychain.
    EXPECT_EQ(manager_->stringValueFromKeychainForKey("KitFeedbackName"), "Ann");
    EXPECT_EQ(manager_->stringValueFromKeychainForKey("KitFeedbackEmail"), "ann@example.com");
    EXPECT_TRUE(compose->textView()->isFirstResponder());
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), compose);

    ASSERT_TRUE(app_->type("Hi"));
    tapItem(sendItem(*compose));
    waitForAnswer();
    const auto threads = service_->feedbackThreads().threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].messages.at(0).name, "Ann");
    EXPECT_EQ(threads[0].messages.at(0).email, "ann@example.com");
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"result 1"});
}

// Cancel on the form while the name is required closes the form and then the compose screen,
// by a plain dismissal: the compose delegate hears nothing and nothing is sent.
TEST_F(ComposeTest, CancelWhileRequiredDataIsMissingClosesTheComposeScreen) {
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    auto delegate = std::make_shared<RecordingComposeDelegate>();
    auto compose = presentCompose(delegate);
    const auto form = presentedForm(*compose);
    ASSERT_TRUE(form);
    tapItem(cancelItem(*form));
    EXPECT_TRUE(compose->blockUserDataScreen());
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(manager_->currentFeedbackComposeViewController(), nullptr);
    EXPECT_EQ(service_->requestCount(), 0u);
}

// Cancel on the form when nothing required is missing closes only the form; the compose screen
// stays, takes the keyboard and does not offer the form again.
TEST_F(ComposeTest, CancelWithNothingRequiredClosesOnlyTheForm) {
    manager_->setDidAskUserData(false);
    auto compose = presentCompose(std::make_shared<RecordingComposeDelegate>());
    const auto form = presentedForm(*compose);
    ASSERT_TRUE(form);
    tapItem(cancelItem(*form));
    EXPECT_TRUE(compose->blockUserDataScreen());
    EXPECT_EQ(presentedForm(*compose), nullptr);
    ASSERT_TRUE(root()->presentedViewController());
    EXPECT_TRUE(compose->textView()->isFirstResponder());

    // Asked again (the user counts as asked now, but the name becomes required): the screen
    // stays without the form.
    manager_->setRequireUserName(DKFeedbackUserDataElementRequired);
    compose->viewDidAppear(false);
    app_->advance(1.0);
    EXPECT_EQ(presentedForm(*compose), nullptr);
}

}  // namespace
}  // namespace compose_tests

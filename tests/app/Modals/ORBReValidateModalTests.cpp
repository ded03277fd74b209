// The re-validation box from the app's own interface file: its texts and
// secure field, OK and Return handing over the password as typed (empty
// included) while the box stays for its delegate to remove, the log-out
// through the confirm box, the forgotten-password box up to the request, a
// tap outside the box that only puts the keyboard away, and a box without a
// delegate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Modals/ORBReValidateModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "app/Misc/KitViewTestApp.h"

namespace orb_revalidate_modal_tests {

using kit_view_tests::KitViewTestApp;

class DelegateLog : public ORBRevalidateModalDelegate {
public:
    std::vector<std::string> calls;
    std::shared_ptr<ORBReValidateModal> lastModal;
    void userTappedReValidate(const std::shared_ptr<ORBReValidateModal>& modal,
                              const std::shared_ptr<NSString>& password) override {
        calls.push_back("revalidate " + (password ? "'" + password->text() + "'" : std::string("nil")));
        lastModal = modal;
    }
    void userTappedLogout(const std::shared_ptr<ORBReValidateModal>& modal) override {
        calls.push_back("logout");
        lastModal = modal;
    }
};

class ORBReValidateModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_shared<DelegateLog>();
        auto modal =
            ORBReValidateModal::showWithMessageTitle(NSStr("Please log in again"), NSStr("Enter your password."), 3);
        ASSERT_NE(modal, nullptr);
        modal->setDelegate(delegate);
        weak = modal;
        app.advance(0.6);
    }
    // Closes what the test left open, so that no box outlives its test.
    void TearDown() override {
        auto open = NSArray::arrayWithArray(*ORBModalController::references());
        for (std::size_t i = 0; i < open->count(); ++i) as<ORBModalController>(open->objectAtIndex(i))->remove();
        app.advance(0.6);
    }
    std::shared_ptr<ORBReValidateModal> modal() const { return weak.lock(); }
    // The topmost open box of the class, nil when none.
    template <class T>
    static std::shared_ptr<T> topmost() {
        auto open = ORBModalController::references();
        for (std::size_t i = open->count(); i-- > 0;)
            if (auto box = as<T>(open->objectAtIndex(i))) return box;
        return nullptr;
    }
    void typePassword(const std::string& text) {
        app.tap(modal()->passwordField());
        ASSERT_TRUE(modal()->passwordField()->isFirstResponder());
        ASSERT_TRUE(app.type(text));
        // The box moves up with the keyboard; a tap while it moves would go to the backdrop.
        app.advance(0.6);
    }
    void tapAndWait(const std::shared_ptr<UIView>& view) {
        app.tap(view);
        app.advance(0.6);
    }

    KitViewTestApp app;
    std::shared_ptr<DelegateLog> delegate;
    std::weak_ptr<ORBReValidateModal> weak;
};

TEST_F(ORBReValidateModalTest, FillsTheFileWithASecureFieldAndKeepsTheRetrieveType) {
    auto box = modal();
    EXPECT_EQ(box->titleLabel()->text()->text(), "Please log in again");
    EXPECT_EQ(box->messageText()->text()->text(), "Enter your password.");
    EXPECT_EQ(box->passwordLabel()->text()->text(), "Password");
    EXPECT_EQ(box->sendButton()->titleForState(UIControlStateNormal)->text(), "OK");
    EXPECT_EQ(box->logoutButton()->titleForState(UIControlStateNormal)->text(), "Log out");
    EXPECT_EQ(box->passwordField()->placeholder()->text(), "Tap here to enter your password");
    EXPECT_TRUE(box->passwordField()->isSecureTextEntry());
    EXPECT_EQ(box->passwordField()->text()->text(), "");
    EXPECT_NE(box->messageView()->backgroundColor(), nullptr);
    EXPECT_EQ(box->retriveType(), 3);
    EXPECT_NE(app.findText("Log out"), nullptr);
}

TEST_F(ORBReValidateModalTest, OKAndReturnHandOverThePasswordAsTypedAndTheBoxStays) {
    tapAndWait(modal()->sendButton());  // nothing typed: the delegate decides what an empty password means
    typePassword(" Fjord-42 ");
    tapAndWait(modal()->sendButton());
    ASSERT_TRUE(app.key(UIKeyboardKey::Return));
    app.advance(0.6);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"revalidate ''", "revalidate ' Fjord-42 '", "revalidate ' Fjord-42 '"}));
    EXPECT_EQ(delegate->lastModal, modal());
    EXPECT_EQ(modal()->passwordField()->text()->text(), " Fjord-42 ") << "Return never enters the text";
    ASSERT_FALSE(weak.expired()) << "only the delegate removes the box";
    delegate->lastModal = nullptr;
    modal()->remove();
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ORBReValidateModalTest, LogOutIsConfirmedInABoxInFrontOfTheFadedBox) {
    typePassword("half");
    // The keyboard away, so that the confirm box's buttons are clear of it.
    (void)modal()->view()->endEditing(true);
    app.advance(0.6);
    const auto logoutButton = modal()->logoutButton();
    const CGPoint logoutCentre =
        logoutButton->convertPointToView(CGPointMake(logoutButton->bounds().size.width / 2, 10), nullptr);
    tapAndWait(logoutButton);
    EXPECT_TRUE(delegate->calls.empty()) << "not before the confirmation";
    EXPECT_EQ(modal()->view()->alpha(), 0);
    auto confirm = topmost<ORBMessageWithConfirmModal>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleLabel()->text()->text(), "Log out");
    EXPECT_EQ(confirm->delegate(), modal());
    EXPECT_FALSE(confirm->messageTypeImage()->isHidden()) << "type 1";

    // The faded box takes no touch: one where its log-out button lies reaches
    // the box in front or the backdrop, never the faded box.
    const auto hit = app.window()->hitTest(logoutCentre, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(hit->isDescendantOfView(modal()->view().get()));

    // Cancel: the box fades back with the typed password, the confirm box goes.
    std::weak_ptr<ORBMessageWithConfirmModal> weakConfirm = confirm;
    tapAndWait(confirm->cancelButton());
    confirm = nullptr;
    EXPECT_TRUE(weakConfirm.expired());
    EXPECT_EQ(modal()->view()->alpha(), 1);
    EXPECT_EQ(modal()->passwordField()->text()->text(), "half");
    EXPECT_TRUE(delegate->calls.empty());

    // OK: the confirm box goes, the delegate hears it, the box stays faded for it to remove.
    tapAndWait(modal()->logoutButton());
    confirm = topmost<ORBMessageWithConfirmModal>();
    ASSERT_NE(confirm, nullptr);
    weakConfirm = confirm;
    tapAndWait(confirm->okButton());
    confirm = nullptr;
    EXPECT_TRUE(weakConfirm.expired());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"logout"});
    EXPECT_EQ(delegate->lastModal, modal());
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(modal()->view()->alpha(), 0);
    delegate->lastModal = nullptr;
}

TEST_F(ORBReValidateModalTest, TheForgottenPasswordBoxWaitsForThreeCharactersAndCancelBringsTheBoxBack) {
    EXPECT_EQ(modal()->forgotPasswordButton()->titleForState(UIControlStateNormal)->text(), "Forgot your password?");
    tapAndWait(modal()->forgotPasswordButton());
    EXPECT_EQ(modal()->view()->alpha(), 0);
    auto retrieve = topmost<ORBRetrivePasswordModal>();
    ASSERT_NE(retrieve, nullptr);
    EXPECT_EQ(retrieve->retriveType(), 1);
    EXPECT_TRUE(retrieve->dontHideOnOutsideTap());
    EXPECT_EQ(retrieve->delegate(), modal());
    EXPECT_EQ(retrieve->titleLabel()->text()->text(), "New password");

    // Two characters: nothing is sent and nothing moves.
    app.tap(retrieve->emailField());
    ASSERT_TRUE(app.type("ab"));
    app.advance(0.6);
    tapAndWait(retrieve->sendButton());
    EXPECT_EQ(topmost<ORBRetrivePasswordModal>(), retrieve);
    EXPECT_EQ(modal()->view()->alpha(), 0);
    EXPECT_EQ(retrieve->emailVerifiedImage()->image(), nullptr) << "no mark here";

    // An outside tap keeps the box.
    app.tap(CGPointMake(8, 60));
    app.advance(0.6);
    EXPECT_EQ(topmost<ORBRetrivePasswordModal>(), retrieve);

    std::weak_ptr<ORBRetrivePasswordModal> weakRetrieve = retrieve;
    tapAndWait(retrieve->cancelButton());
    retrieve = nullptr;
    EXPECT_TRUE(weakRetrieve.expired());
    EXPECT_EQ(modal()->view()->alpha(), 1);
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ORBReValidateModalTest, ATapOutsideTheBoxOnlyPutsTheKeyboardAway) {
    typePassword("secret");
    // Left of the box, near the top: the backdrop, clear of the box and the keyboard.
    app.tap(CGPointMake(8, 60));
    app.advance(0.6);
    EXPECT_FALSE(weak.expired());
    EXPECT_FALSE(modal()->passwordField()->isFirstResponder());
    EXPECT_EQ(modal()->passwordField()->text()->text(), "secret");
    EXPECT_TRUE(delegate->calls.empty());
    // And again with the keyboard already gone.
    app.tap(CGPointMake(8, 60));
    app.advance(0.6);
    EXPECT_FALSE(weak.expired());
}

TEST_F(ORBReValidateModalTest, WithoutADelegateTheButtonsDoNothing) {
    modal()->setDelegate(nullptr);
    typePassword("secret");
    tapAndWait(modal()->sendButton());
    ASSERT_TRUE(app.key(UIKeyboardKey::Return));
    tapAndWait(modal()->logoutButton());
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace orb_revalidate_modal_tests

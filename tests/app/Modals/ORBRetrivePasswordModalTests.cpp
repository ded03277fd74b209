// The password retrieval box from the app's own interface file: the field's
// label and keyboard by type, Send and Return handing over the text as typed
// while the box stays, Cancel, the two kinds of outside tap, and the boxes
// the answer of a reset opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "ModalTestSupport.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"

namespace orb_retrive_password_modal_tests {

// Shows the retrieval box by type, types into its field, taps its buttons and compares the
// delegate calls, then feeds hand-built reset answers to the two static functions and checks which
// box each one opens. One log serves as delegate for both kinds of box, but it records only the
// retrieval box's calls. Boxes are closed between rounds, because topmost() would otherwise find
// one from an earlier round. Local strong pointers are dropped before a check on expired(), since
// they would keep the box alive themselves.
class RetrieveLog : public ORBRetrivePasswordModalDelegate, public ORBMessageModalDelegate {
public:
    std::vector<std::string> calls;
    // Notes the box's type with the text, as in "send 1 'abc'". The quotes make leading and
    // trailing blanks visible, and a null text is written as nil, which differs from the '' of an
    // empty one.
    void userTappedSendInORBRetrivePasswordModalWithInfo(const std::shared_ptr<ORBRetrivePasswordModal>& modal,
                                                         const std::shared_ptr<NSString>& info) override {
        calls.push_back("send " + std::to_string(modal->retriveType()) + " '" + (info ? info->text() : "nil") + "'");
    }
    // Only notes the call and does not remove the box, which is why the box is still there after
    // Cancel.
    void userTappedCancelInORBRetrivePasswordModal(const std::shared_ptr<ORBRetrivePasswordModal>&) override {
        calls.push_back("cancel");
    }
};

class RetrievalBox : public modal_test_support::ModalTest {
protected:
    // Returns a weak_ptr so that the caller can see the box go. The null check is explicit because
    // a gtest ASSERT cannot be used in a function that returns a value. The delegate and the
    // outside-tap setting are set after the box is shown but before time moves on.
    std::weak_ptr<ORBRetrivePasswordModal> show(int32_t type, bool dontHide) {
        auto modal = ORBRetrivePasswordModal::showWithMessageTitle(NSStr("New password"), NSStr("Type it."), type);
        EXPECT_NE(modal, nullptr);
        if (!modal) return {};
        modal->setDelegate(delegate);
        modal->setDontHideOnOutsideTap(dontHide);
        app.advance(0.6);
        return modal;
    }
    // gtest makes a new fixture for each test, so the calls start empty; within a test they add up
    // over all rounds.
    std::shared_ptr<RetrieveLog> delegate = std::make_shared<RetrieveLog>();
};

// Type 0 gets the same label and keyboard as type 2; of the three types tried, only 1 asks for an
// address.
TEST_F(RetrievalBox, LabelsTheFieldAndChoosesTheKeyboardByType) {
    const struct {
        int32_t type;
        const char* label;
        UIKeyboardType keyboard;
    } cases[] = {
        {1, "E-mail address", UIKeyboardType::EmailAddress},
        {2, "User name", UIKeyboardType::Default},
        {0, "User name", UIKeyboardType::Default},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.type);
        auto box = show(entry.type, false).lock();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleLabel()->text()->text(), "New password");
        EXPECT_EQ(box->messageText()->text()->text(), "Type it.");
        EXPECT_EQ(box->emailLabel()->text()->text(), entry.label);
        EXPECT_EQ(box->emailField()->keyboardType(), entry.keyboard);
        EXPECT_EQ(box->emailField()->autocapitalizationType(), UITextAutocapitalizationType::None);
        EXPECT_EQ(box->sendButton()->titleForState(UIControlStateNormal)->text(), "Send");
        EXPECT_EQ(box->cancelButton()->titleForState(UIControlStateNormal)->text(), "Cancel");
        ASSERT_NE(box->emailVerifiedImage(), nullptr);
        EXPECT_EQ(box->emailVerifiedImage()->image(), nullptr) << "no mark before a check";
        EXPECT_NE(box->messageView()->backgroundColor(), nullptr);
        closeAll();
    }
}

TEST_F(RetrievalBox, SendAndReturnHandOverTheTextAsTypedAndTheBoxStays) {
    auto weak = show(1, false);
    auto box = weak.lock();
    app.tap(box->emailField());
    ASSERT_TRUE(app.type(" kari.lund@wayminder "));
    // The box moves up with the keyboard, so the Send button must come to rest before it is
    // tapped.
    app.advance(0.6);
    tapAndWait(box->sendButton());
    // The box and its text outlast the Send tap, so Return hands over the same string again,
    // blanks included.
    ASSERT_TRUE(app.key(UIKeyboardKey::Return));
    app.advance(0.6);
    tapAndWait(box->cancelButton());
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"send 1 ' kari.lund@wayminder '", "send 1 ' kari.lund@wayminder '", "cancel"}));
    // Without this the local pointer would keep the box alive and the next check would prove
    // nothing.
    box = nullptr;
    EXPECT_FALSE(weak.expired()) << "only the delegate removes the box";

    // With the delegate gone, Send must add nothing: the count stays at the three calls made
    // above.
    weak.lock()->setDelegate(nullptr);
    tapAndWait(weak.lock()->sendButton());
    EXPECT_EQ(delegate->calls.size(), 3u);
}

TEST_F(RetrievalBox, AnOutsideTapClosesTheBoxUnlessItIsToStay) {
    for (const bool dontHide : {true, false}) {
        SCOPED_TRACE(dontHide);
        auto weak = show(1, dontHide);
        app.tap(weak.lock()->emailField());
        ASSERT_TRUE(app.type("kari"));
        app.advance(0.6);
        // A point left of the box and above the keyboard, so the tap lands on the backdrop.
        app.tap(CGPointMake(8, 60));
        app.advance(0.6);
        // No strong pointer is held in this round, so the box expires exactly when the tap closed
        // it: not for dontHide true, but for false.
        EXPECT_EQ(weak.expired(), !dontHide);
        if (dontHide) {
            // When the box stays, the tap still ends editing, and the typed text is kept.
            EXPECT_FALSE(weak.lock()->emailField()->isFirstResponder());
            EXPECT_EQ(weak.lock()->emailField()->text()->text(), "kari");
        }
        EXPECT_TRUE(delegate->calls.empty()) << "an outside tap never cancels";
        closeAll();
    }
}

TEST_F(RetrievalBox, TheAnswerOfAResetOpensTheBoxItCalledFor) {
    // Builds an answer as the reset would give it. The code goes into the status and, unless it is
    // 0, into an error as well, so 0 stands for success; a null message stays null.
    auto answer = [](long code, const char* message) {
        auto result = std::make_shared<ORBBaseObject>();
        result->setStatusCode(static_cast<int32_t>(code));
        result->setMessage(message ? NSStr(message) : nullptr);
        if (code != 0) result->setError(NSError::errorWithDomain("ORBAPIClient", code, nullptr));
        return result;
    };
    // By address: -52 asks for the user name; other errors and successes show the text.
    ORBRetrivePasswordModal::showAnswerOfResetByEmail(answer(-52, "Several profiles share it."), delegate, delegate);
    app.advance(0.6);
    auto byName = topmost<ORBRetrivePasswordModal>();
    ASSERT_NE(byName, nullptr);
    // The first box asked by address; this one has type 2, so its field asks for the user name,
    // and it shows the server's text as its message.
    EXPECT_EQ(byName->retriveType(), 2);
    EXPECT_EQ(byName->titleLabel()->text()->text(), "New password");
    EXPECT_EQ(byName->messageText()->text()->text(), "Several profiles share it.");
    EXPECT_EQ(byName->delegate(), delegate);
    EXPECT_FALSE(byName->dontHideOnOutsideTap());
    // Dropped before closing, so that the local pointer does not keep the closed box alive.
    byName = nullptr;
    closeAll();

    const struct {
        long code;
        const char* message;
        const char* title;
        const char* shown;
    } cases[] = {
        {-51, "No profile has this e-mail address.", "Something went wrong", "No profile has this e-mail address."},
        {-1009, "The network is away.", "Something went wrong", "The network is away."},
        {0, "We have sent an e-mail.", "Wayminder", "We have sent an e-mail."},
        {0, nullptr, "Wayminder", ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.code);
        ORBRetrivePasswordModal::showAnswerOfResetByEmail(answer(entry.code, entry.message), delegate, delegate);
        app.advance(0.6);
        auto box = topmost<ORBMessageModal>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleLabel()->text()->text(), entry.title);
        // A success without a message may leave the label's text null or empty; both count as ""
        // here.
        EXPECT_EQ(box->messageText()->text() ? box->messageText()->text()->text() : "", entry.shown);
        EXPECT_EQ(box->delegate(), delegate);
        // Among the codes tried here, only -52 leads to a second retrieval box. The check relies
        // on closeAll() having removed the one opened above.
        EXPECT_EQ(topmost<ORBRetrivePasswordModal>(), nullptr);
        box = nullptr;
        closeAll();
    }

    // By user name, success or not: "Password sent" with the server's text.
    for (const long code : {0L, -51L}) {
        // The -51 answer carries an error, yet title and text must equal those of the success
        // round, so only the server's text can tell the user how it went.
        ORBRetrivePasswordModal::showAnswerOfResetByUserName(answer(code, "Sent to the address of demo."), delegate);
        app.advance(0.6);
        auto box = topmost<ORBMessageModal>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->titleLabel()->text()->text(), "Password sent");
        EXPECT_EQ(box->messageText()->text()->text(), "Sent to the address of demo.");
        box = nullptr;
        closeAll();
    }
}

}  // namespace orb_retrive_password_modal_tests

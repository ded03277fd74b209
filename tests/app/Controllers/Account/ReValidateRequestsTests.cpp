// The re-validation box's forgotten-password flow against the demo apps API:
// the text sent as typed, without the address rule, the box faded back in
// when the request goes out, and the answers in the boxes they call for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccountTest.h"
#include "Controllers/ORBViewController.h"
#include "Foundation/NSDictionary.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBReValidateModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"

namespace account_tests {
namespace {

class ReValidateRequests : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        push(UIViewController::make<ORBViewController>());
        auto box = ORBReValidateModal::showWithMessageTitle(NSStr("Please log in again"), NSStr("Password?"), 3);
        ASSERT_NE(box, nullptr);
        box_ = box;
        app_->advance(0.6);
    }
    // Opens the retrieval box, puts the text in and sends it.
    void retrieve(const std::string& text) {
        tapAndWait(box_.lock()->forgotPasswordButton());
        auto open = boxes<ORBRetrivePasswordModal>();
        ASSERT_EQ(open.size(), 1u);
        open[0]->emailField()->setText(NSStr(text));
        tapAndWait(open[0]->sendButton());
    }
    std::weak_ptr<ORBReValidateModal> box_;
};

TEST_F(ReValidateRequests, AnyTextOfThreeCharactersGoesOutAsTypedAndTheAnswerShows) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"abc", "Something went wrong | No profile"},
        {"Tickets@wayminder.test", "Wayminder | "},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        demoBackend().clearRequests();
        retrieve(entry.text);
        EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty()) << "removed when the request goes out";
        EXPECT_EQ(box_.lock()->view()->alpha(), 1) << "faded back in at once";
        await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer");
        auto resets = requestsTo("/V1/Profile/ResetPasswordByEmail");
        ASSERT_EQ(resets.size(), 1u);
        EXPECT_EQ(textOf(bodyOf(resets[0])->objectForKey("email")), entry.text);
        // The title, and the server's text (only its start for a success, whose text the server words).
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].substr(0, std::string(entry.shown).size()), entry.shown);
        EXPECT_GT(messages()[0].size(), std::string(entry.shown).size());
        // The re-validation box is the box's delegate: OK removes it.
        EXPECT_EQ(boxes<ORBMessageModal>().front()->delegate(), box_.lock());
        tapAndWait(boxes<ORBMessageModal>().front()->okButton());
        EXPECT_TRUE(messages().empty());
        EXPECT_FALSE(box_.expired());
    }
}

TEST_F(ReValidateRequests, AnAddressOfSeveralProfilesOpensTheUserNameBoxOverTheBox) {
    retrieve(kDemoUser);
    await([] { return !boxes<ORBRetrivePasswordModal>().empty(); }, "the user-name box");
    auto byName = boxes<ORBRetrivePasswordModal>().back();
    EXPECT_EQ(byName->retriveType(), 2);
    EXPECT_EQ(byName->delegate(), box_.lock());
    EXPECT_FALSE(byName->dontHideOnOutsideTap());
    EXPECT_EQ(box_.lock()->view()->alpha(), 1);

    byName->emailField()->setText(NSStr("demo.family"));
    tapAndWait(byName->sendButton());
    byName = nullptr;
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer by user name");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].substr(0, 16), "Password sent | ");
    EXPECT_EQ(requestsTo("/V1/Profile/ResetPasswordByUsername").size(), 1u);

    // A second user-name box closes on an outside tap without a request.
    closeBoxes();
    box_ = ORBReValidateModal::showWithMessageTitle(NSStr("Please log in again"), NSStr("Password?"), 3);
    app_->advance(0.6);
    retrieve(kDemoUser);
    await([] { return !boxes<ORBRetrivePasswordModal>().empty(); }, "the user-name box");
    app_->tap(CGPointMake(8, 80));
    app_->advance(0.6);
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty());
    EXPECT_EQ(requestsTo("/V1/Profile/ResetPasswordByUsername").size(), 1u);
}

}  // namespace
}  // namespace account_tests

// The re-validation on the account road: Kari is logged in when the server
// starts asking for her password again. Becoming active refreshes and meets
// -12: one box, however many refusals follow. Its log-out asks in a confirm
// box that a tap beside it or Cancel answers by bringing the box back with
// what was typed; its forgotten password sends any text of three characters
// as typed and mails a new password, which, pasted into the box and sent,
// logs her in again. A second round confirms the log-out: the welcome screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccountRoad.h"
#include "Foundation/NSString.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Modals/ORBReValidateModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITextField.h"

namespace account_launch_tests {

namespace {

// Left of the boxes, near the top: the backdrop of the box in front.
const CGPoint kBesideTheBoxes = CGPointMake(8, 80);

std::shared_ptr<ORBReValidateModal> revalidationBox() {
    const auto open = boxes<ORBReValidateModal>();
    return open.empty() ? nullptr : open.back();
}

std::shared_ptr<ORBMessageWithConfirmModal> confirmBox() {
    const auto open = boxes<ORBMessageWithConfirmModal>();
    return open.empty() ? nullptr : open.back();
}

}  // namespace

void AccountRoad::revalidate() {
    ASSERT_EQ(rootClassName(), "ORBFrontpageController");
    servers_->appsAPI().requireRevalidation(kKariUser);

    // Becoming active refreshes; the server refuses: the box.
    const int refusalsBefore = revalidationCount_;
    leaveAndComeBack();
    await([] { return boxes<ORBReValidateModal>().size() == 1; }, "the re-validation box");
    EXPECT_GT(revalidationCount_, refusalsBefore);
    auto box = revalidationBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(shownText(box->titleLabel()->text()), localized("DIALOG_REVALIDATE_TITLE"));
    EXPECT_FALSE(loaderShown());
    EXPECT_TRUE(screenMatches("revalidate-box"));

    // Another refusal meanwhile changes nothing.
    const int refusalsShown = revalidationCount_;
    leaveAndComeBack();
    await([&] { return revalidationCount_ > refusalsShown; }, "the second refusal");
    EXPECT_EQ(boxes<ORBReValidateModal>().size(), 1u);
    EXPECT_EQ(revalidationBox(), box);

    // Something typed, the keyboard put away by a tap beside the box.
    retype(box->passwordField(), "half");
    app_->tap(kBesideTheBoxes);
    app_->advance(0.6);
    EXPECT_FALSE(box->passwordField()->isFirstResponder());
    EXPECT_EQ(revalidationBox(), box);

    // Log-out asks first, with the box faded out behind the confirm box.
    tapAndWait(box->logoutButton());
    EXPECT_EQ(box->view()->alpha(), 0);
    auto confirm = confirmBox();
    ASSERT_TRUE(confirm);
    CGFloat red = 0, green = 0, blue = 0, alpha = 0;
    ASSERT_TRUE(confirm->titleLabel()->textColor()->getRed(&red, &green, &blue, &alpha));
    EXPECT_NEAR(red, 0.812, 1e-3);
    EXPECT_FALSE(confirm->messageTypeImage()->isHidden());
    EXPECT_LT(confirm->messageTypeImage()->frame().origin.x, confirm->titleLabel()->frame().origin.x);
    EXPECT_TRUE(screenMatches("revalidate-confirm"));

    // A tap beside the confirm box answers it as Cancel: the box comes back with what was typed.
    app_->tap(kBesideTheBoxes);
    app_->advance(0.6);
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    EXPECT_EQ(box->view()->alpha(), 1);
    EXPECT_EQ(textOf(box->passwordField()->text()), "half");
    // So does Cancel.
    tapAndWait(box->logoutButton());
    confirm = confirmBox();
    ASSERT_TRUE(confirm);
    tapAndWait(confirm->cancelButton());
    confirm = nullptr;
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    EXPECT_EQ(box->view()->alpha(), 1);
    EXPECT_EQ(textOf(box->passwordField()->text()), "half");
    EXPECT_EQ(rootClassName(), "ORBFrontpageController");

    // The forgotten password: two characters do nothing; three go out as typed.
    const std::size_t resetsBefore = requests("/V1/Profile/ResetPasswordByEmail");
    auto retrieval = openRetrieval(box->forgotPasswordButton());
    ASSERT_TRUE(retrieval);
    EXPECT_TRUE(retrieval->dontHideOnOutsideTap());
    EXPECT_EQ(box->view()->alpha(), 0);
    retype(retrieval->emailField(), "ab");
    tapAndWait(retrieval->sendButton());
    EXPECT_EQ(boxes<ORBRetrivePasswordModal>().size(), 1u);
    EXPECT_EQ(requests("/V1/Profile/ResetPasswordByEmail"), resetsBefore);
    EXPECT_EQ(box->view()->alpha(), 0);
    retype(retrieval->emailField(), "abc");
    tapAndWait(retrieval->sendButton());
    retrieval = nullptr;
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty());
    EXPECT_EQ(box->view()->alpha(), 1) << "faded back in when the request goes out";
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer to \"abc\"");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | No profile has this e-mail address."});
    const auto resets = requestsTo("/V1/Profile/ResetPasswordByEmail");
    ASSERT_EQ(resets.size(), resetsBefore + 1);
    EXPECT_NE(resets.back().body.find("\"abc\""), std::string::npos) << resets.back().body;
    closeMessages();
    EXPECT_EQ(revalidationBox(), box);

    // Her address: a new password by mail, pasted into the box and sent.
    retrieval = openRetrieval(box->forgotPasswordButton());
    ASSERT_TRUE(retrieval);
    karisPassword_ = mailKarisPassword(retrieval);
    retrieval = nullptr;
    ASSERT_EQ(karisPassword_.size(), 10u);
    EXPECT_EQ(box->view()->alpha(), 1);
    UIPasteboard::generalPasteboard()->setString(NSStr(karisPassword_));
    ASSERT_NO_FATAL_FAILURE(pasteInto(box->passwordField()));
    EXPECT_EQ(textOf(box->passwordField()->text()), karisPassword_);

    const std::size_t loginsBefore = requests("/V1/Profile/LoginUser");
    const std::size_t bookingsBefore = requests("/V1/Travel/ActiveFullBookings");
    const std::size_t configurationsBefore = requests("/V1/Config/GetConfiguration");
    const int updatesBefore = bookingsUpdateCount_;
    const int refusalsBeforeLogIn = revalidationCount_;
    ASSERT_NO_FATAL_FAILURE(tapUnderTheLoader(box->sendButton(), "V1/Profile/LoginUser"));
    box = nullptr;
    await([&] { return bookingsUpdateCount_ > updatesBefore; }, "the bookings and messages after the log-in");
    const auto logins = requestsTo("/V1/Profile/LoginUser");
    ASSERT_EQ(logins.size(), loginsBefore + 1);
    EXPECT_NE(logins.back().body.find(karisPassword_), std::string::npos) << logins.back().body;
    EXPECT_EQ(logins.back().body.find("hashtoken"), std::string::npos) << logins.back().body;
    EXPECT_GT(requests("/V1/Travel/ActiveFullBookings"), bookingsBefore);
    await([&] { return requests("/V1/Config/GetConfiguration") > configurationsBefore; }, "the configuration");
    EXPECT_EQ(revalidationCount_, refusalsBeforeLogIn) << "no refusal any more";
    EXPECT_TRUE(boxes<ORBReValidateModal>().empty());
    EXPECT_FALSE(loaderShown());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(rootClassName(), "ORBFrontpageController");
}

void AccountRoad::logOutFromTheRevalidationBox() {
    servers_->appsAPI().requireRevalidation(kKariUser);
    leaveAndComeBack();
    await([] { return boxes<ORBReValidateModal>().size() == 1; }, "the re-validation box again");
    auto box = revalidationBox();
    ASSERT_TRUE(box);
    tapAndWait(box->logoutButton());
    auto confirm = confirmBox();
    ASSERT_TRUE(confirm);
    tapAndWait(confirm->okButton());
    confirm = nullptr;
    box = nullptr;
    await([this] { return rootClassName() == "ORBWelcomViewController"; }, "the welcome screen");
    EXPECT_TRUE(boxes<ORBReValidateModal>().empty());
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    EXPECT_EQ(container()->viewControllers().size(), 1u);
}

}  // namespace account_launch_tests

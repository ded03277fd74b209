// The confirm box from the app's own interface file: Cancel and OK to the
// delegate while the box stays, nothing without a delegate, a tap beside the
// box as Cancel, and type 1's red title centred in the box with the icon left
// of it, for a short and a long title.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "ModalTestSupport.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace orb_message_with_confirm_modal_tests {

class ConfirmLog : public ORBMessageWithConfirmModalDelegate {
public:
    std::vector<std::string> calls;
    void userTappedCancelInORBMessageWithConfirmModal(const std::shared_ptr<ORBMessageWithConfirmModal>&) override {
        calls.push_back("cancel");
    }
    void userTappedOKInORBMessageWithConfirm(const std::shared_ptr<ORBMessageWithConfirmModal>&) override {
        calls.push_back("ok");
    }
};

class ConfirmBox : public modal_test_support::ModalTest {
protected:
    // The log-out question of type 1, shown, with its delegate.
    void showLogOutBox(const std::shared_ptr<ConfirmLog>& delegate, std::weak_ptr<ORBMessageWithConfirmModal>& weak) {
        weak = ORBMessageWithConfirmModal::showWithMessageTitle(NSStr("Log out"), NSStr("Do you want to log out?"), 1);
        ASSERT_FALSE(weak.expired());
        weak.lock()->setDelegate(delegate);
        app.advance(0.6);
    }
};

TEST_F(ConfirmBox, TellsTheDelegateAndStaysUntilRemoved) {
    auto delegate = std::make_shared<ConfirmLog>();
    std::weak_ptr<ORBMessageWithConfirmModal> weak;
    ASSERT_NO_FATAL_FAILURE(showLogOutBox(delegate, weak));
    auto box = weak.lock();
    EXPECT_EQ(box->cancelButton()->titleForState(UIControlStateNormal)->text(), "Cancel");
    EXPECT_EQ(box->okButton()->titleForState(UIControlStateNormal)->text(), "OK");
    EXPECT_EQ(box->messageText()->text()->text(), "Do you want to log out?");
    tapAndWait(box->cancelButton());
    tapAndWait(box->okButton());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel", "ok"}));
    EXPECT_EQ(openBoxes(), 1u);

    box->setDelegate(nullptr);
    tapAndWait(box->okButton());
    tapAndWait(box->cancelButton());
    EXPECT_EQ(delegate->calls.size(), 2u);
    EXPECT_EQ(openBoxes(), 1u) << "without a delegate a tap does nothing";
    box->remove();
    box = nullptr;
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
}

// A caller may have put something away while the box asks (the
// re-validation box fades out behind it): a tap beside the box must reach
// the delegate, which removes the box, instead of closing it unheard.
TEST_F(ConfirmBox, ATapBesideTheBoxIsCancelForItsDelegate) {
    auto delegate = std::make_shared<ConfirmLog>();
    std::weak_ptr<ORBMessageWithConfirmModal> weak;
    ASSERT_NO_FATAL_FAILURE(showLogOutBox(delegate, weak));
    app.tap(CGPointMake(8, 60));
    app.advance(0.6);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"cancel"});
    ASSERT_EQ(openBoxes(), 1u) << "the delegate removes it";

    // Without a delegate nobody else could close it: the tap does.
    weak.lock()->setDelegate(nullptr);
    app.tap(CGPointMake(8, 60));
    app.advance(0.6);
    EXPECT_EQ(openBoxes(), 0u);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(ConfirmBox, TypeOneCentresTheRedTitleWithTheIconTwentyPointsLeftOfIt) {
    for (const char* title : {"Log out", "A title much longer than the others, nearly the box"}) {
        SCOPED_TRACE(title);
        auto box = ORBMessageWithConfirmModal::showWithMessageTitle(NSStr(title), NSStr("Sure?"), 1);
        ASSERT_NE(box, nullptr);
        app.advance(0.6);
        auto label = box->titleLabel();
        CGFloat red = 0, green = 0, blue = 0, alpha = 0;
        ASSERT_TRUE(label->textColor()->getRed(&red, &green, &blue, &alpha));
        EXPECT_NEAR(red, 0.812, 1e-3);
        EXPECT_NEAR(green, 0.055, 1e-3);
        EXPECT_NEAR(blue, 0.122, 1e-3);
        const CGRect frame = label->frame();
        const CGFloat boxWidth = box->messageBoxView()->frame().size.width;
        EXPECT_NEAR(frame.origin.x + frame.size.width / 2, boxWidth / 2, 0.5) << "centred in the box";
        EXPECT_LT(frame.size.width, boxWidth + 400) << "sized to its text";

        auto icon = box->messageTypeImage();
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->isHidden());
        EXPECT_EQ(icon->contentMode(), UIViewContentMode::Center) << "drawn centred, not stretched";
        EXPECT_EQ(icon->frame().size.width, frame.size.width);
        EXPECT_EQ(icon->frame().size.height, frame.size.height);
        EXPECT_EQ(icon->frame().origin.y, frame.origin.y);
        EXPECT_NEAR(icon->frame().origin.x + icon->frame().size.width / 2, frame.origin.x - 20, 1e-9);
        box = nullptr;
        closeAll();
    }
    // Another type leaves the title and the icon as the file has them.
    auto plain = ORBMessageWithConfirmModal::showWithMessageTitle(NSStr("Log out"), NSStr("Sure?"), 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->messageTypeImage()->isHidden());
}

}  // namespace orb_message_with_confirm_modal_tests

// The message-with-link dialog from the app's own interface file: its texts,
// the box fitted to the message before the link is set, OK and the link with
// and without a delegate, and a tap on the backdrop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Modals/ORBMessageWithLinkModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

namespace orb_message_with_link_tests {

using kit_view_tests::KitViewTestApp;

// Shows the link dialog in a test application, taps its controls and reads back its texts, its
// frames and whether it still exists. The tests keep a weak_ptr to the dialog, so expired() can
// tell that it has closed once nothing else owns it. A result is read after app.advance(0.6) has
// run virtual time past the fade. The log notes the delegate calls in order and, through
// closeOnButton, plays a delegate that closes the dialog or leaves it open.
class DelegateLog : public ORBMessageWithLinkModalDelegate {
public:
    std::vector<std::string> calls;
    bool closeOnButton = true;
    bool userTappedLinkInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>&) override {
        calls.push_back("link");
        return true;
    }
    bool userTappedButtonInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>& modal) override {
        calls.push_back("button");
        // remove() only starts the fade; the dialog lives on until the test advances the time.
        if (closeOnButton) modal->remove();
        return true;
    }
};

class ORBMessageWithLinkModalTest : public ::testing::Test {
protected:
    // Returning a weak_ptr lets the local owner go here, so the dialog lives on only through the
    // controller's own reference list. The 0.6 s outlasts the 0.5 s bounce, so later taps meet the
    // box at its final size.
    std::weak_ptr<ORBMessageWithLinkModal> show(const char* link) {
        auto modal = ORBMessageWithLinkModal::showWithTitle(NSStr("Payment failed"), NSStr("The card was declined."),
                                                            NSStr(link));
        EXPECT_NE(modal, nullptr);
        app.advance(0.6);
        return modal;
    }
    // The link's button: the one button directly in the message box.
    std::shared_ptr<UIButton> linkButton(const ORBMessageWithLinkModal& modal) {
        return app.find<UIButton>([&](const UIButton& button) { return button.superview() == modal.messageBoxView(); });
    }
    KitViewTestApp app;
};

TEST_F(ORBMessageWithLinkModalTest, FillsTheFileFromTitleMessageAndLink) {
    auto weak = show("https://quillfare.example/help");
    auto modal = weak.lock();
    EXPECT_EQ(modal->titleLabel()->text()->text(), "Payment failed");
    EXPECT_EQ(modal->messageText()->text()->text(), "The card was declined.");
    EXPECT_EQ(modal->linkLabel()->text()->text(), "https://quillfare.example/help");
    EXPECT_EQ(modal->okButton()->titleForState(UIControlStateNormal)->text(), "OK");
    EXPECT_NE(app.findText("OK"), nullptr);
    EXPECT_FALSE(modal->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(modal->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    // One short line: 220 - 60 of chrome + 55.
    EXPECT_EQ(modal->messageBoxView()->frame().size.height, 215);
    // A tap inside the box, off its buttons, does not close it.
    app.tap(modal->titleLabel());
    app.advance(0.6);
    EXPECT_FALSE(weak.expired());
}

TEST_F(ORBMessageWithLinkModalTest, ALongLinkDoesNotChangeTheBox) {
    // Both dialogs have the same title and message, so equal frames show that the link's length
    // plays no part in the fitting.
    auto shortLink = show("a.example");
    const CGRect shortBox = shortLink.lock()->messageBoxView()->frame();
    auto longLink = show("https://quillfare.example/a/very/long/link/that/goes/on/and/on/past/the/edge/of/the/box");
    EXPECT_TRUE(CGRectEqualToRect(longLink.lock()->messageBoxView()->frame(), shortBox));
}

TEST_F(ORBMessageWithLinkModalTest, WithoutADelegateOKClosesAndTheLinkDoesNothing) {
    auto weak = show("a.example");
    app.tap(linkButton(*weak.lock()));
    app.advance(0.6);
    // An ASSERT, because the next line dereferences the lock.
    ASSERT_FALSE(weak.expired());
    app.tap(weak.lock()->okButton());
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(app.findText("OK"), nullptr);
}

TEST_F(ORBMessageWithLinkModalTest, TheDelegateHearsTapsAndDecides) {
    auto delegate = std::make_shared<DelegateLog>();
    delegate->closeOnButton = false;
    auto weak = show("a.example");
    weak.lock()->setDelegate(delegate);
    app.tap(linkButton(*weak.lock()));
    app.tap(weak.lock()->okButton());
    app.advance(0.6);
    // With closeOnButton false, neither tap closes the dialog, so one dialog reports both, in tap
    // order.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"link", "button"}));
    ASSERT_FALSE(weak.expired());
    delegate->closeOnButton = true;
    app.tap(weak.lock()->okButton());
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ORBMessageWithLinkModalTest, BackdropTapClosesWithoutTellingTheDelegate) {
    auto delegate = std::make_shared<DelegateLog>();
    auto weak = show("a.example");
    weak.lock()->setDelegate(delegate);
    // The overlay reaches down to y = 568 and the box is centred in it, so this point near the
    // bottom lies on the backdrop.
    app.tap(CGPointMake(160, 540));
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
    // The log would have closed the dialog on "button", so the empty list shows that the backdrop
    // closed it by itself.
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace orb_message_with_link_tests

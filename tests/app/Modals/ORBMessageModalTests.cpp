// The message box from the app's own interface file: its texts and the box
// fitted to the message (nil texts included), OK with no delegate, with a
// delegate that leaves the box to itself and with one that takes the call, a
// tap on the backdrop, and two boxes open at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Modals/ORBMessageModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "app/Misc/KitViewTestApp.h"

namespace orb_message_modal_tests {

using kit_view_tests::KitViewTestApp;

// A delegate that only says it does not handle the button, as one that does
// not implement the call.
class SilentDelegate : public ORBMessageModalDelegate {};

class DelegateLog : public ORBMessageModalDelegate {
public:
    int taps = 0;
    bool closeOnButton = false;
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override {
        ++taps;
        if (closeOnButton) modal->remove();
        return true;
    }
};

class ORBMessageModalTest : public ::testing::Test {
protected:
    // Closes what the test left open, so that no box outlives its test.
    void TearDown() override {
        auto open = NSArray::arrayWithArray(*ORBModalController::references());
        for (std::size_t i = 0; i < open->count(); ++i) as<ORBModalController>(open->objectAtIndex(i))->remove();
        app.advance(0.6);
    }
    std::weak_ptr<ORBMessageModal> show(const std::shared_ptr<NSString>& title,
                                        const std::shared_ptr<NSString>& message) {
        auto modal = ORBMessageModal::showWithTitle(title, message);
        EXPECT_NE(modal, nullptr);
        app.advance(0.6);
        return modal;
    }
    std::weak_ptr<ORBMessageModal> show() { return show(NSStr("Booking added"), NSStr("K7QX2M is on its way.")); }
    void tapOK(const std::weak_ptr<ORBMessageModal>& weak) {
        ASSERT_FALSE(weak.expired());
        app.tap(weak.lock()->okButton());
        app.advance(0.6);
    }
    KitViewTestApp app;
};

TEST_F(ORBMessageModalTest, FillsTheFileAndFitsTheBoxToTheMessage) {
    auto weak = show();
    auto modal = weak.lock();
    EXPECT_EQ(modal->titleLabel()->text()->text(), "Booking added");
    EXPECT_EQ(modal->messageText()->text()->text(), "K7QX2M is on its way.");
    EXPECT_EQ(modal->okButton()->titleForState(UIControlStateNormal)->text(), "OK");
    EXPECT_NE(app.findText("OK"), nullptr);
    EXPECT_NE(modal->messageView()->backgroundColor(), nullptr);
    EXPECT_TRUE(modal->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(modal->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    // One short line: the 180-point box less its 60-point label, plus the least text height of 55.
    EXPECT_EQ(modal->messageBoxView()->frame().size.height, 175);

    std::string longMessage;
    for (int i = 0; i < 12; ++i) longMessage += "The flight now leaves from another gate. ";
    auto longBox = show(NSStr("Gate change"), NSStr(longMessage)).lock();
    EXPECT_GT(longBox->messageBoxView()->frame().size.height, 175 + 55);
}

TEST_F(ORBMessageModalTest, NilTitleAndMessageGiveAnEmptyBoxOfTheLeastHeight) {
    auto weak = show(nullptr, nullptr);
    {
        auto modal = weak.lock();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->titleLabel()->text(), nullptr);
        EXPECT_EQ(modal->messageText()->text(), nullptr);
        EXPECT_EQ(modal->messageBoxView()->frame().size.height, 175);
    }
    tapOK(weak);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ORBMessageModalTest, OKClosesTheBoxUnlessTheDelegateTakesTheCall) {
    {
        SCOPED_TRACE("no delegate");
        auto weak = show();
        tapOK(weak);
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(app.findText("OK"), nullptr);
    }
    {
        SCOPED_TRACE("a delegate that does not handle the button");
        auto delegate = std::make_shared<SilentDelegate>();
        auto weak = show();
        weak.lock()->setDelegate(delegate);
        tapOK(weak);
        EXPECT_TRUE(weak.expired());
    }
    {
        SCOPED_TRACE("a delegate that handles it: the box waits for its remove");
        auto delegate = std::make_shared<DelegateLog>();
        auto weak = show();
        weak.lock()->setDelegate(delegate);
        tapOK(weak);
        EXPECT_EQ(delegate->taps, 1);
        ASSERT_FALSE(weak.expired());
        delegate->closeOnButton = true;
        tapOK(weak);
        EXPECT_EQ(delegate->taps, 2);
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(ORBMessageModalTest, BackdropTapClosesWithoutTellingTheDelegate) {
    auto delegate = std::make_shared<DelegateLog>();
    auto weak = show();
    weak.lock()->setDelegate(delegate);
    app.tap(CGPointMake(160, 540));
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->taps, 0);
}

TEST_F(ORBMessageModalTest, TwoBoxesOpenAtOnceAreRemovedEachOnItsOwn) {
    auto first = show(NSStr("First"), NSStr("One"));
    auto second = show(NSStr("Second"), NSStr("Two"));
    ASSERT_FALSE(first.expired());
    tapOK(second);  // the one on top
    EXPECT_TRUE(second.expired());
    ASSERT_FALSE(first.expired());
    EXPECT_NE(app.findText("First"), nullptr);
    tapOK(first);
    EXPECT_TRUE(first.expired());
}

}  // namespace orb_message_modal_tests

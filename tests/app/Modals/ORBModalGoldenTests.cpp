// The message-with-link dialog at rest over the app's backdrop, as the screen shows it.
#include <gtest/gtest.h>

#include "Foundation/NSString.h"
#include "Modals/ORBMessageWithLinkModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "app/Misc/KitViewTestApp.h"

namespace orb_modal_golden_tests {

TEST(ORBModalGoldenTest, MessageWithLinkAtRest) {
    kit_view_tests::KitViewTestApp app(kit_view_tests::KitViewTestApp::fixedClock());
    testing::internal::CaptureStderr();
    auto modal = ORBMessageWithLinkModal::showWithTitle(
        NSStr("Payment failed"), NSStr("The card was declined. Please try another card or contact us."),
        NSStr("quillfare.example/help"));
    app.advance(1.0);
    // Every image the dialog names is in the bundle.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("missing image"), std::string::npos);
    EXPECT_TRUE(
        wayminder::testing::matchesGolden(app.snapshot(), wayminder::testing::goldenPath("message-with-link-at-rest")));
    modal->remove();
    app.advance(0.6);
}

}  // namespace orb_modal_golden_tests

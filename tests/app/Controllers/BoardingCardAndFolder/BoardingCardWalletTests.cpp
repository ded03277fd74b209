// The boarding card and the wallet: the interface file each configuration
// picks, the reload notice when the answer changed before the view loaded,
// the hand-off presented from the card, and the loader that always goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardingCardTest.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Misc/Loader.h"
#include "PassKit/PKPass.h"
#include "PassKit/PKPassLibrary.h"
#include "TestSupport/ConsoleCapture.h"
#include "UIKit/UIButton.h"

namespace boarding_card_tests {
namespace {

class BoardingCardWallet : public BoardingCardTest {
protected:
    void SetUp() override {
        BoardingCardTest::SetUp();
        // The wallet lives in the home, which the tests of the program share: start it empty.
        PKPassLibrary library;
        for (const auto& pass : objectsOfArray<PKPass>(library.passes())) library.removePass(pass);
        logIn();
        demoBackend().clearRequests();
        reloads_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            kReloadORBBoardingCardBannerControllerNotification, nullptr, nullptr,
            [this](const std::shared_ptr<NSNotification>& notice) { reloadObjects_.push_back(notice->object()); });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(reloads_);
        reloadObjects_.clear();
        BoardingCardTest::TearDown();
    }
    // The wallet file's pass control.
    static std::shared_ptr<UIButton> passControl(const ORBBoardingCardBannerController& card) {
        std::shared_ptr<UIButton> found;
        std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& view) {
            for (const auto& subview : view->subviews()) {
                auto button = as<UIButton>(subview);
                if (button && button != card.travelDetailsButton() && button != card.closeButton() &&
                    button != card.infoButton())
                    found = button;
                walk(subview);
            }
        };
        walk(card.frontPage());
        return found;
    }
    // What the card or the host presents, or nil.
    std::shared_ptr<UIViewController> presented(const ORBBoardingCardBannerController& card) const {
        if (auto shown = card.presentedViewController()) return shown;
        auto root = app_->window()->rootViewController();
        return root ? root->presentedViewController() : nullptr;
    }
    static bool loaderShown() { return Loader::instance()->loadingVC() != nullptr; }

    id reloads_;
    std::vector<id> reloadObjects_;
};

TEST_F(BoardingCardWallet, TheInterfaceFileFollowsTheWalletRule) {
    struct Case {
        const char* what;
        const char* reference;
        const char* passbookEnabled;
        bool switchedOff;
        bool walletFile;
    };
    const Case cases[] = {
        {"checked in, \"true\"", "WMCI03", "true", false, true},
        {"\"TRUE\"", "WMCI03", "TRUE", false, false},
        {"\"1\"", "WMCI03", "1", false, false},
        {"no switch", "WMCI03", nullptr, false, false},
        {"wallet unavailable", "WMCI03", "true", true, false},
        {"not checked in", "WMRT01", "true", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPassbookEnabled(c.passbookEnabled);
        PKPassLibrarySetUnavailableForTesting(c.switchedOff);
        auto card = cardOf(c.reference, 1, 1);
        showCard(card);
        PKPassLibrarySetUnavailableForTesting(false);
        EXPECT_EQ(card->isPassbookEnabled(), c.walletFile);
        EXPECT_EQ(passControl(*card) != nullptr, c.walletFile);
        EXPECT_TRUE(reloadObjects_.empty()) << "the answer did not change";
        remove(card);
    }
}

// The switch turning "true" after the card was made and before its view
// loaded: the load posts the reload notice once, with the card; a card made
// afterwards loads the wallet file and posts nothing.
TEST_F(BoardingCardWallet, AChangedAnswerAsksForAReplacementWhenTheViewLoads) {
    setPassbookEnabled(nullptr);
    auto card = cardOf("WMCI03", 1, 1);
    EXPECT_FALSE(card->isPassbookEnabled());
    setPassbookEnabled("true");
    EXPECT_TRUE(reloadObjects_.empty());
    showCard(card);
    ASSERT_EQ(reloadObjects_.size(), 1u);
    EXPECT_EQ(reloadObjects_.front(), card);
    app_->advance(0.5);
    EXPECT_EQ(reloadObjects_.size(), 1u);

    reloadObjects_.clear();
    auto replacement = cardOf("WMCI03", 1, 1);
    showCard(replacement);
    EXPECT_TRUE(replacement->isPassbookEnabled());
    EXPECT_TRUE(reloadObjects_.empty());
}

// WMCI03's pass: downloaded under the loader, presented from the card in the
// add screen; a second tap during the download is ignored.
TEST_F(BoardingCardWallet, TheHandOffPresentsTheAddScreenFromTheCard) {
    demoBackend().script("V1/Files/Pass", DemoAnswer::endpoint().held());
    auto card = cardOf("WMCI03", 1, 1);
    showCard(card);
    auto control = passControl(*card);
    ASSERT_TRUE(control);
    app_->tap(control);
    EXPECT_TRUE(loaderShown());
    ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Pass"));
    app_->tap(control);
    app_->advance(0.2);
    EXPECT_EQ(requestsTo("/V1/Files/Pass/"), 1u);
    demoBackend().release("V1/Files/Pass");
    ASSERT_TRUE(waitFor([&] { return presented(*card) != nullptr; })) << "the add screen";
    app_->advance(0.5);
    EXPECT_EQ(presented(*card)->className(), "PKAddPassesViewController");
    ASSERT_TRUE(card->presentedViewController()) << "presented from the card";
    EXPECT_EQ(card->presentedViewController()->className(), "PKAddPassesViewController");
    app_->advance(3);
    EXPECT_FALSE(loaderShown());
    EXPECT_FALSE(card->isDownloadingPass());
}

// Failures are logged, present nothing, and take the loader away; so does a
// card that went while its pass downloaded.
TEST_F(BoardingCardWallet, FailuresAndAGoneCardLeaveNoLoader) {
    auto card = cardOf("WMCI03", 1, 1);
    showCard(card);
    struct Case {
        const char* what;
        DemoAnswer answer;
        const char* line;
    };
    const Case cases[] = {
        {"404", DemoAnswer::status(404), "Failed to download pass data: "},
        {"HTML", DemoAnswer::status(200, "<html>Maintenance</html>", "text/html"),
         "Failed to create pass from received data: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console(::testing::TempDir() + "boarding-card-wallet.txt");
        demoBackend().script("V1/Files/Pass", c.answer);
        app_->tap(passControl(*card));
        ASSERT_TRUE(waitFor([&] { return console.text().find(c.line) != std::string::npos; })) << console.text();
        app_->advance(3);
        EXPECT_FALSE(loaderShown());
        EXPECT_EQ(presented(*card), nullptr);
        EXPECT_FALSE(card->isDownloadingPass());
    }

    demoBackend().script("V1/Files/Pass", DemoAnswer::endpoint().held());
    app_->tap(passControl(*card));
    ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Pass"));
    remove(card);
    card = nullptr;
    demoBackend().release("V1/Files/Pass");
    ASSERT_TRUE(waitWithClockFor([&] { return !loaderShown(); })) << "the loader's going";
    auto root = app_->window()->rootViewController();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace boarding_card_tests

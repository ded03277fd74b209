// The wallet strip of a ticket's front side against the demo apps API and
// the platform's wallet in the test's home: the rule that offers it, the
// hand-off (add screen, then the viewer; a pass already held opens at once),
// the failures (logged, the card unchanged, the loader gone) and a side that
// goes while its pass downloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "Foundation/NSURL.h"
#include "Misc/Loader.h"
#include "PassKit/PKPass.h"
#include "PassKit/PKPassLibrary.h"
#include "TestSupport/ConsoleCapture.h"
#include "TicketSideTest.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

namespace ticket_side_tests {
namespace {

class TicketWallet : public TicketSideTest {
protected:
    void SetUp() override {
        TicketSideTest::SetUp();
        // The wallet lives in the home, which the tests of the program share: start it empty.
        PKPassLibrary library;
        for (const auto& pass : objectsOfArray<PKPass>(library.passes())) library.removePass(pass);
        logIn();
        demoBackend().clearRequests();
    }
    std::shared_ptr<ORBTicketFrontSideController> frontOf(const std::shared_ptr<ORBTicket>& ticket) {
        auto side = UIViewController::make<ORBTicketFrontSideController>();
        side->setTicket(ticket);
        show(side);
        return side;
    }
    // What is presented over the host, or nil.
    std::shared_ptr<UIViewController> presented() const {
        auto root = app_->window()->rootViewController();
        return root ? root->presentedViewController() : nullptr;
    }
    std::string presentedClass() const {
        auto controller = presented();
        return controller ? controller->className() : "(none)";
    }
    static bool loaderShown() { return Loader::instance()->loadingVC() != nullptr; }
    // The loader's overlay has gone (its closing pull ends on the clock).
    void letLoaderGo() { app_->advance(3); }
    // The wallet button's tap (the strip must be shown).
    void tapWallet(const ORBTicketFrontSideController& side) {
        ASSERT_GT(side.passBookView()->frame().size.height, 0);
        app_->tap(side.passBookView()->subviews().front());
    }
    static constexpr const char* kPass = "/V1/Files/Pass/";
};

TEST_F(TicketWallet, TheStripFollowsTheWalletRuleInItsOrder) {
    struct Case {
        const char* what;
        const char* reference;
        const char* passbookEnabled;
        bool switchedOff;
        bool offered;
    };
    const Case cases[] = {
        {"checked in, \"true\"", "WMCI03", "true", false, true},
        {"\"TRUE\"", "WMCI03", "TRUE", false, false},
        {"\"yes\"", "WMCI03", "yes", false, false},
        {"no switch", "WMCI03", nullptr, false, false},
        {"wallet unavailable", "WMCI03", "true", true, false},
        {"open ticket", "WMRT01", "true", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPassbookEnabled(c.passbookEnabled);
        PKPassLibrarySetUnavailableForTesting(c.switchedOff);
        auto side = frontOf(ticketOf(c.reference, 1, 1));
        PKPassLibrarySetUnavailableForTesting(false);
        const CGRect strip = side->passBookView()->frame();
        EXPECT_EQ(strip.size.height, c.offered ? 60 : 0);
        EXPECT_EQ(side->bottomView()->frame().origin.y, strip.origin.y + strip.size.height);
        remove(side);
    }
}

// WMCI03's pass: downloaded under the loader, added through the add screen;
// the next tap opens it in the viewer without a request.
TEST_F(TicketWallet, ADownloadedPassIsAddedThenOpensInTheViewer) {
    auto side = frontOf(ticketOf("WMCI03", 1, 1));
    tapWallet(*side);
    EXPECT_TRUE(loaderShown());
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; })) << "the add screen";
    app_->advance(0.5);
    EXPECT_EQ(presentedClass(), "PKAddPassesViewController");
    letLoaderGo();
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(requestsTo(kPass), 1u);
    auto add = app_->findText("Add");
    ASSERT_TRUE(add);
    app_->tap(add);
    app_->advance(0.5);
    EXPECT_EQ(presented(), nullptr);
    const auto ticketNumber = side->ticket()->ticketNumber();
    ASSERT_TRUE(PKPassLibrary().passWithPassTypeIdentifier(NSStr("pass.com.quillfare.wayminder"), ticketNumber));

    const std::size_t opened = app_->application()->openedURLs().size();
    tapWallet(*side);
    app_->advance(0.5);
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(requestsTo(kPass), 1u);
    ASSERT_EQ(app_->application()->openedURLs().size(), opened + 1);
    EXPECT_EQ(app_->application()->openedURLs().back()->absoluteString()->text().rfind("wallet://pass/", 0), 0u);
    EXPECT_EQ(presentedClass(), "PKPassViewerController");
}

// A pass the wallet holds under its own serial, though the ticket's number
// differs: found only after the download, it opens in the viewer.
TEST_F(TicketWallet, ADownloadedPassTheWalletHoldsOpensInsteadOfTheAddScreen) {
    auto first = frontOf(ticketOf("WMCI03", 1, 1));
    tapWallet(*first);
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; }));
    app_->advance(0.5);
    app_->tap(app_->findText("Add"));
    letLoaderGo();
    remove(first);

    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMCI03"), context);
        booking->firstSegmentWithLegRef(1)->setTicketNumber(NSStr("0742199999999"));
    });
    ConsoleCapture console(::testing::TempDir() + "ticket-wallet-console.txt");
    auto side = frontOf(ticketOf("WMCI03", 1, 1));
    tapWallet(*side);
    ASSERT_TRUE(waitFor([&] { return presented() != nullptr; }));
    app_->advance(0.5);
    EXPECT_EQ(presentedClass(), "PKPassViewerController");
    EXPECT_EQ(requestsTo(kPass), 2u);
    EXPECT_NE(console.text().find("Pass is already in library (passTypeIdentifier pass.com.quillfare.wayminder, "
                                  "serialNumber "),
              std::string::npos)
        << console.text();
    letLoaderGo();
    EXPECT_FALSE(loaderShown());
}

// Each failure: its log line, nothing presented, the strip as it was, the loader gone.
TEST_F(TicketWallet, FailedPassDownloadsAreLoggedAndLeaveTheCardAsItWas) {
    struct Case {
        const char* what;
        DemoAnswer answer;
        const char* line;
        const char* screen;
    };
    const char* fail = "Failed to download pass data: ";
    const char* invalid = "Failed to create pass from received data: ";
    const Case cases[] = {
        {"404", DemoAnswer::status(404), fail, "PassDownload - Fail"},
        {"500", DemoAnswer::status(500, "down"), fail, "PassDownload - Fail"},
        {"empty body", DemoAnswer::status(200, "", "application/vnd.apple.pkpass"), fail, "PassDownload - Fail"},
        {"HTML", DemoAnswer::status(200, "<html>Maintenance</html>", "text/html"), invalid,
         "PassDownload - Invalid data"},
        {"a ZIP without pass.json", DemoAnswer::status(200, std::string("PK\x05\x06", 4) + std::string(18, '\0')),
         invalid, "PassDownload - Invalid data"},
    };
    auto side = frontOf(ticketOf("WMCI03", 1, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console(::testing::TempDir() + "ticket-wallet-failures.txt");
        demoBackend().script("V1/Files/Pass", c.answer);
        tapWallet(*side);
        EXPECT_TRUE(loaderShown());
        ASSERT_TRUE(waitFor([&] { return console.text().find(c.line) != std::string::npos; })) << console.text();
        EXPECT_NE(console.text().find(std::string("screen ") + c.screen), std::string::npos) << console.text();
        letLoaderGo();
        EXPECT_FALSE(loaderShown());
        EXPECT_EQ(presented(), nullptr);
        EXPECT_FALSE(side->isDownloadingPass());
        EXPECT_EQ(side->passBookView()->frame().size.height, 60);
    }
}

// A second tap while the pass downloads is ignored; the side that goes during
// the download leaves no loader over the app.
TEST_F(TicketWallet, TheLoaderGoesEvenWhenTheSideWentDuringTheDownload) {
    demoBackend().script("V1/Files/Pass", DemoAnswer::endpoint().held());
    {
        auto side = frontOf(ticketOf("WMCI03", 1, 1));
        tapWallet(*side);
        ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Files/Pass"));
        tapWallet(*side);
        app_->advance(0.2);
        EXPECT_EQ(requestsTo(kPass), 1u);
        remove(side);
    }
    app_->advance(0.2);
    EXPECT_TRUE(loaderShown());
    demoBackend().release("V1/Files/Pass");
    ASSERT_TRUE(waitWithClockFor([&] { return !loaderShown(); })) << "the loader's going";
    EXPECT_EQ(presented(), nullptr);
}

}  // namespace
}  // namespace ticket_side_tests

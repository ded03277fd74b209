// The cells' buttons by the row's type: the update notice opens the app's store
// page, the check-in reminder shows its booking on the front page and goes,
// the extras reminder runs the offer's purchase, anything else only logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport/BroadcastRecorder.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"
#include "Managers/ORBNotificationManager.h"
#include "Misc/CustomPageControl.h"
#include "NotificationListTest.h"
#include "TestSupport/ConsoleCapture.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace notification_list_tests {

namespace {

std::vector<std::string> openedURLs() {
    std::vector<std::string> texts;
    for (const auto& url : UIApplication::sharedApplication()->openedURLs())
        texts.push_back(textOf(url->absoluteString()));
    return texts;
}

class NotificationListButtonsTest : public NotificationListTest {
protected:
    // Opens the panel on the first row's cell and taps its button.
    void tapButtonOfFirstRow() {
        openPanel();
        list_->openCloseTouched(cell(0)->openCloseButton());
        app_->advance(0.6);
        auto button = cell(0)->changeFlightButton();
        ASSERT_FALSE(button->isHidden());
        app_->tap(button);
    }
    // The page the front page shows: "folder <reference>", "banner", or another class name.
    static std::string pageShown(const std::shared_ptr<ORBFrontpageController>& front) {
        const auto& pages = front->bannerScrollController()->viewControllers();
        const auto page = static_cast<std::size_t>(front->pageControl()->currentPage());
        if (page >= pages.size()) return "(none)";
        if (auto folder = as<ORBDocumentFolderBannerController>(pages[page])) return "folder " + textOf(folder->pnr());
        return page == 0 ? "banner" : pages[page]->className();
    }
    // The demo profile's first stored offer of extras.
    static std::shared_ptr<PurchaseAncillaryNotificationMO> demoOffer() {
        auto offer = PurchaseAncillaryNotificationMO::findFirst();
        EXPECT_TRUE(offer && offer->route() && offer->route()->booking()) << "the demo profile has an offer";
        return offer;
    }
};

}  // namespace

TEST_F(NotificationListButtonsTest, UpdateOpensTheStorePageOfTheApp) {
    storeRows({{.type = "Update", .title = "A new version", .read = true}});
    const auto before = openedURLs().size();
    tapButtonOfFirstRow();
    const auto urls = openedURLs();
    ASSERT_EQ(urls.size(), before + 1);
    EXPECT_EQ(urls.back(), "itms-apps://itunes.apple.com/app/id1234567890");
    app_->advance(0.6);
    EXPECT_EQ(list_->numberOfRows(), 1u) << "the notice stays";
    EXPECT_TRUE(menu_->showingRightView());
}

// A server message with a reference shows its button, and its tap only logs;
// so does any type the list does not know. A tag past the rows does nothing.
TEST_F(NotificationListButtonsTest, OtherTypesOnlyLog) {
    for (const char* type : {"Message", "Survey"}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(storeRows({{.type = type, .title = "A message", .pnr = "AB12CD", .read = true}}));
        ConsoleCapture console(::testing::TempDir() + "notification-list-other-types.txt");
        const auto urls = openedURLs();
        tapButtonOfFirstRow();
        app_->advance(0.6);
        EXPECT_NE(console.text().find(std::string("Unknown notification touched (type ") + type + ")"),
                  std::string::npos)
            << console.text();
        EXPECT_EQ(openedURLs(), urls);
        EXPECT_EQ(menu_->viewControllers().back(), root_);
        EXPECT_TRUE(menu_->showingRightView());
        EXPECT_EQ(list_->numberOfRows(), 1u);
        EXPECT_FALSE(list_->afterSaleController());

        auto pastTheEnd = UIView::make<UIButton>(CGRectMake(0, 0, 10, 10));
        pastTheEnd->setTag(1);
        list_->showBookingTouched(pastTheEnd);
        pastTheEnd->setTag(-1);
        list_->showBookingTouched(pastTheEnd);
        EXPECT_EQ(console.text().find("touched (type", console.text().find("touched (type") + 1), std::string::npos)
            << "one line only";

        bool deleted = false;
        ORBNotificationManager::deleteNotification(
            rowTitled("A message"), [&](bool, const std::shared_ptr<ORBBaseObject>&) { deleted = true; });
        ASSERT_TRUE(app_->waitFor([&] { return deleted; }, 20));
        menu_->showRootController(false);
        app_->advance(0.5);
    }
}

// A check-in reminder's button: the panel closes onto a new front page (the
// root was another screen), which shows the booking 0.1 s later; the
// reminder is deleted and the list hears of it.
TEST_F(NotificationListButtonsTest, CheckinShowsTheBookingAndRemovesTheReminder) {
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    auto booking = BookingMO::findFirst();
    ASSERT_TRUE(booking);
    const std::string pnr = textOf(booking->reference());
    storeRows({{.type = "Checkin", .title = "Check in now", .pnr = pnr.c_str(), .read = true},
               {.type = "Update", .title = "Stays", .read = true}});
    BroadcastRecorder updates(std::string(ORBNotificationUpdatedNotification.view()));

    tapButtonOfFirstRow();
    auto front = as<ORBFrontpageController>(menu_->viewControllers().back());
    ASSERT_TRUE(front) << "a new front page is the root";
    app_->advance(1.0);
    EXPECT_FALSE(menu_->showingRightView());
    EXPECT_EQ(pageShown(front), "folder " + pnr);

    finishBackgroundSaves();
    app_->advance(0.1);
    EXPECT_FALSE(rowTitled("Check in now"));
    ASSERT_FALSE(updates.objects().empty());
    EXPECT_FALSE(updates.objects().back()) << "posted without object";
    openPanel();
    EXPECT_EQ(headers(), std::vector<std::string>{"Stays"});
}

// A front page already at the root is kept; a reminder without a reference
// takes it to its first page.
TEST_F(NotificationListButtonsTest, CheckinWithoutReferenceKeepsTheFrontPageOnItsFirstPage) {
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    auto front = UIViewController::make<ORBFrontpageController>();
    menu_->setRootController(front, false);
    app_->advance(1.0);
    auto booking = BookingMO::findFirst();
    ASSERT_TRUE(booking);
    front->scrollToBookingWithPnr(booking->reference());
    app_->advance(1.0);
    ASSERT_NE(pageShown(front), "banner");

    storeRows({{.type = "Checkin", .title = "No reference", .read = true}});
    tapButtonOfFirstRow();
    EXPECT_EQ(menu_->viewControllers().back(), front);
    app_->advance(1.0);
    EXPECT_FALSE(menu_->showingRightView());
    EXPECT_EQ(pageShown(front), "banner");
    finishBackgroundSaves();
    EXPECT_FALSE(rowTitled("No reference"));
}

// An extras reminder's button runs the offer's purchase; its successful end
// refreshes the booking and announces it, a cancelled one changes nothing.
TEST_F(NotificationListButtonsTest, PurchaseRunsTheOffersWebVisit) {
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    auto offer = demoOffer();
    ASSERT_TRUE(offer);
    const std::string pnr = textOf(offer->route()->booking()->reference());
    const std::string start = textOf(offer->startUrl());
    const std::string success = textOf(offer->webviewSuccessSignal());
    ASSERT_FALSE(success.empty());
    const std::string gaCode = textOf(offer->gaCode());
    storeRows({{.type = "PurchaseAncillary",
                .title = "Extras",
                .button = "Buy",
                .pnr = pnr.c_str(),
                .read = true,
                .routeRef = offer->route()->routeRefValue(),
                .gaCode = gaCode.c_str()}});
    BroadcastRecorder refreshed(std::string(ORBNotificationRefreshBookingUI.view()));

    struct Visit {
        const char* name;
        bool succeeds;
    };
    for (const Visit& visit : {Visit{"cancelled", false}, Visit{"bought", true}}) {
        SCOPED_TRACE(visit.name);
        if (!menu_->showingRightView()) openPanel();
        list_->showBookingTouched(cell(0)->changeFlightButton());
        auto controller = list_->afterSaleController();
        ASSERT_TRUE(controller);
        auto process = controller->process();
        EXPECT_EQ(textOf(process->startURL()->absoluteString()), start);
        EXPECT_EQ(textOf(process->analyticsCode()), textOf(offer->gaCode()));
        EXPECT_EQ(textOf(process->successPattern()), success);
        EXPECT_EQ(textOf(process->failPattern()), textOf(offer->webviewFailSignal()));
        auto screen = StandInWebScreen::last();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->opened, std::vector<std::string>{start});

        screen->loadStartPageAndGoTo(visit.succeeds ? start + "/" + success : start + "/next");
        screen->closeTouched();
        if (visit.succeeds) {
            ASSERT_TRUE(app_->waitFor([&] { return !refreshed.objects().empty(); }, 20)) << "the booking's refresh";
            EXPECT_EQ(textOf(as<NSString>(refreshed.objects().back())), pnr);
        } else {
            app_->advance(1.0);
            finishBackgroundSaves();
            EXPECT_TRUE(refreshed.objects().empty());
        }
        app_->advance(1.0);
    }
    finishBackgroundSaves();
    EXPECT_TRUE(rowTitled("Extras")) << "only the check-in reminder goes";
}

// An extras reminder whose offer is gone logs and starts nothing.
TEST_F(NotificationListButtonsTest, PurchaseWithoutItsOfferOnlyLogs) {
    storeRows({{.type = "PurchaseAncillary",
                .title = "Gone",
                .button = "Buy",
                .pnr = "ZZ99ZZ",
                .read = true,
                .routeRef = 7,
                .gaCode = "FASTTRACK"}});
    ConsoleCapture console(::testing::TempDir() + "notification-list-offer-gone.txt");
    tapButtonOfFirstRow();
    EXPECT_NE(console.text().find("[WebView] PurchaseAncillaryNotificationMO is not found for NotificationMO (pnr: "
                                  "ZZ99ZZ, routeRef: 7, gaCode: FASTTRACK)"),
              std::string::npos)
        << console.text();
    EXPECT_FALSE(list_->afterSaleController());
}

}  // namespace notification_list_tests

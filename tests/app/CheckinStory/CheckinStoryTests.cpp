// Check-in told through the whole app: launched on a fresh home against the
// demo servers at the reference instant, the family profile logged in and its
// bookings fetched; the folder of WMFC14 (BGO-OSL-LHR in five hours) opens the
// check-in screen, whose overlay is declined once (the check-in information
// screen is shown first, as the boarding-card banner shows it); two check-ins are refused
// (the window closed, the server down) and leave everything as it was; the
// third, for Ada alone, goes through: the screen closes, a second later the
// bookings are fetched once, and the boarding passes open on the refreshed
// store, Ada's infant and the connection checked in with her. Brede is then
// checked in the same way; with nobody left on the route's first flight the
// folder offers no check-in and no check-in reminder of the booking is
// pending or listed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/Checkin/ORBCheckinInfoVC.h"
#include "Controllers/Checkin/ORBCheckinTravelerCell.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "Controllers/Checkin/ORBDangerousItemView.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DemoBackend/DemoBackend.h"
#include "FamilyStoryTest.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/StretchableImageView.h"
#include "Modals/ORBMessageModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketViewController.h"
#include "nlohmann/json.hpp"

namespace checkin_story_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

using family_story::kNetworkWait;

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

std::vector<std::shared_ptr<ORBMessageModal>> messageBoxes() {
    std::vector<std::shared_ptr<ORBMessageModal>> boxes;
    auto list = ORBModalController::references();
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto box = as<ORBMessageModal>(list->objectAtIndex(i))) boxes.push_back(box);
    return boxes;
}

// "<leg>/<pax>:<status>" of every stored segment of the booking, sorted.
std::vector<std::string> checkinStates(const char* reference) {
    std::vector<std::string> states;
    auto booking = BookingMO::findByPnr(NSStr(reference), CDK_defaultContext());
    if (!booking) return states;
    for (const auto& segment : booking->compileSegmentList()) {
        auto info = segment->checkinInfo();
        states.push_back(std::to_string(segment->legRefValue()) + "/" + std::to_string(segment->paxRefValue()) + ":" +
                         std::to_string(info ? info->checkinStatusValue() : -1));
    }
    std::sort(states.begin(), states.end());
    return states;
}

// The identity keys of the pending check-in reminders of the booking.
std::vector<std::string> pendingCheckinReminders(UIApplication& application, const char* reference) {
    const std::string prefix = std::string(NotificationType_Checkin.view()) + "_" + reference + "_";
    std::vector<std::string> keys;
    for (const auto& reminder : application.scheduledLocalNotifications()) {
        const auto key = textOf(ORBLocalNotificationManager::uniqueKeyForLocalNotification(reminder));
        if (key.rfind(prefix, 0) == 0) keys.push_back(key);
    }
    return keys;
}

// The legs of the booking's check-in reminders in the notification list.
std::vector<long> listedCheckinReminders(const char* reference) {
    std::vector<long> legs;
    auto rows = NotificationMO::findAllByType(NSStr(NotificationType_Checkin), CDK_defaultContext());
    for (std::size_t i = 0; rows && i < rows->count(); ++i) {
        auto row = as<NotificationMO>(rows->objectAtIndex(i));
        if (row && textOf(row->pnr()) == reference) legs.push_back(row->legRef() ? row->legRef()->longValue() : -1);
    }
    return legs;
}

// "<flight> <traveller>: <title> <seat>" of every page of the front page's
// ticket collection, as their front sides show them (the seat without the
// blank before the " -" of none). Travellers other than the booking's owner
// have no fixed order within a flight: compare as a set.
std::vector<std::string> ticketPages(const ORBFrontpageController& front) {
    std::vector<std::string> pages;
    auto collection = front.ticketsCollectionController();
    if (!collection) return pages;
    auto shown = [](const std::shared_ptr<UILabel>& label) { return label ? textOf(label->text()) : "(no label)"; };
    for (const auto& page : collection->ticketControllers()) {
        auto side = page ? page->frontSideController() : nullptr;
        auto ticket = page ? page->ticket() : nullptr;
        if (!side || !ticket) {
            pages.emplace_back("(no page)");
            continue;
        }
        std::string seat = shown(side->seatLabel());
        seat.erase(0, seat.find_first_not_of(' '));
        pages.push_back(shown(side->flightLabel()) + " " + textOf(ticket->travellerName()) + ": " +
                        shown(side->titleLabel()) + " " + seat);
    }
    return pages;
}

class CheckinStory : public family_story::FamilyStoryTest {
protected:
    std::vector<nlohmann::json> checkinBodies() const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : servers_->appsAPI().requests())
            if (request.path == "/V1/Travel/Checkin") bodies.push_back(nlohmann::json::parse(request.body));
        return bodies;
    }
    std::shared_ptr<ORBCheckinTravelerCell> travellerCell(ORBCheckInVC& screen, std::size_t row) {
        return as<ORBCheckinTravelerCell>(
            screen.contentTbl()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    void confirmAndAnswer(ORBCheckInVC& screen, bool yes) {
        app_->tap(screen.confirmButton());
        app_->advance(0.5);
        ASSERT_TRUE(screen.confirmDlg()->superview());
        app_->tap(yes ? screen.confirmDlg()->confirmButton() : screen.confirmDlg()->cancleButton());
    }
    // Once the refresh after a check-in is due: the cover deck, started when
    // the refresh has answered, runs to its end on the manual clock; one
    // refresh in all, and the loader gone.
    void expectPassesOpenedOnOneRefresh(ORBFrontpageController& front, std::size_t refreshesBefore) {
        ASSERT_TRUE(app_->waitFor(
            [&] { return front.ticketsCollectionController() != nullptr || front.isDisplayingBoardingCard(); },
            kNetworkWait));
        app_->advance(4);
        EXPECT_EQ(requestsTo("V1/Travel/ActiveFullBookings"), refreshesBefore + 1);
        EXPECT_TRUE(front.isDisplayingBoardingCard());
        EXPECT_FALSE(Loader::instance()->loadingVC());
    }
    // The ticket collection closed with its close button, as a user does.
    void closeBoardingPasses(ORBFrontpageController& front) {
        auto collection = front.ticketsCollectionController();
        ASSERT_TRUE(collection);
        app_->tap(collection->navigationItem()->rightBarButtonItem()->customView());
        app_->advance(3);
        ASSERT_FALSE(front.isDisplayingBoardingCard());
    }
};

TEST_F(CheckinStory, TheFamilyChecksAdaThenBredeInAfterTwoRefusals) {
    ASSERT_NO_FATAL_FAILURE(launchWithFamilyBookings());

    auto menu = container();

    // The check-in information, made by name and pushed on the container as
    // the boarding-card banner's info button does: the panel 50 points taller
    // than the text; the close button pops it.
    auto info = as<ORBCheckinInfoVC>(NSClassFromString("ORBCheckinInfoVC")->instantiate());
    ASSERT_TRUE(info);
    menu->pushViewController(info, true);
    app_->advance(1);
    ASSERT_EQ(menu->topViewController(), info);
    EXPECT_EQ(textOf(info->headerLbl()->text()), "Mobile check-in");
    EXPECT_DOUBLE_EQ(info->background()->frame().size.height, info->contentLbl()->frame().size.height + 50);
    EXPECT_TRUE(screenMatches("checkin-info"));
    app_->tap(info->navigationItem()->rightBarButtonItem()->customView());
    app_->advance(1);
    ASSERT_NE(menu->topViewController(), info);

    // The folder of WMFC14, its check-in button, the screen.
    auto front = frontPage();
    ASSERT_TRUE(front);
    auto folder = familyFolder();
    ASSERT_TRUE(folder) << app_->tree();
    ASSERT_TRUE(folder->checkinButton() && folder->checkinButton()->isEnabled());
    app_->tap(folder->checkinButton());
    app_->advance(1);
    auto screen = std::dynamic_pointer_cast<ORBCheckInVC>(menu->topViewController());
    ASSERT_TRUE(screen);

    // The route's ends, Ada with Mia, Brede with hand luggage; no row for Sigrid (checked in) or Mia.
    auto rows = screen->contentCellData();
    ASSERT_EQ(rows->count(), 4u);
    ASSERT_EQ(screen->contentTbl()->numberOfRowsInSection(0), 4u);
    auto ada = travellerCell(*screen, 1), brede = travellerCell(*screen, 2);
    ASSERT_TRUE(ada && brede);
    EXPECT_EQ(textOf(ada->travelerInfo()->text()), "Nordvik, Ada Ms");
    ASSERT_TRUE(ada->infantNameLabel());
    EXPECT_EQ(textOf(ada->infantNameLabel()->text()), "Nordvik, Mia Infant");
    EXPECT_EQ(ada->frame().size.height, 64);
    EXPECT_EQ(textOf(brede->travelerInfo()->text()), "Nordvik, Brede Mr");
    EXPECT_EQ(textOf(brede->lugageInfo()->text()), "Hand luggage only");
    EXPECT_EQ(brede->frame().size.height, 47);
    EXPECT_TRUE(screenMatches("checkin"));

    // Untick both: nothing to confirm; tick Ada again.
    app_->tap(ada->checkbox());
    app_->tap(brede->checkbox());
    EXPECT_FALSE(screen->confirmButton()->isEnabled());
    app_->tap(ada->checkbox());
    EXPECT_TRUE(screen->confirmButton()->isEnabled());

    // The overlay, declined: nothing sent.
    ASSERT_NO_FATAL_FAILURE(confirmAndAnswer(*screen, false));
    app_->advance(0.5);
    app_->tap(screen->confirmButton());
    app_->advance(0.5);
    std::size_t pictograms = 0;
    for (const auto& view : screen->confirmDlg()->dangerousItemsListing()->subviews())
        pictograms += as<ORBDangerousItemView>(view) ? 1 : 0;
    EXPECT_EQ(pictograms, 8u);
    EXPECT_TRUE(screenMatches("dangerous-goods"));
    app_->tap(screen->confirmDlg()->cancleButton());
    app_->advance(0.5);
    EXPECT_FALSE(screen->confirmDlg()->superview());
    EXPECT_EQ(requestsTo("V1/Travel/Checkin"), 0u);

    // Refused twice: the box with the server's or the transport's text; everything stays.
    const auto before = checkinStates("WMFC14");
    const struct {
        const char* name;
        DemoAnswer answer;
        const char* text;
    } refusals[] = {
        {"the window closed", DemoAnswer::envelope(-60, "Check-in has closed for this flight."),
         "Check-in has closed for this flight."},
        {"the server down", DemoAnswer::status(500, "down"), nullptr},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        servers_->appsAPI().script("V1/Travel/Checkin", refusal.answer);
        ASSERT_NO_FATAL_FAILURE(confirmAndAnswer(*screen, true));
        ASSERT_TRUE(app_->waitFor([] { return !messageBoxes().empty(); }, kNetworkWait));
        auto box = messageBoxes().front();
        EXPECT_EQ(textOf(box->messageTitle()), "Something went wrong");
        if (refusal.text) {
            EXPECT_THAT(textOf(box->message()), StartsWith(refusal.text));
        }
        app_->advance(2);
        EXPECT_FALSE(Loader::instance()->loadingVC());
        EXPECT_EQ(menu->topViewController(), screen);
        EXPECT_TRUE(travellerCell(*screen, 1)->checkbox()->isSelected());
        EXPECT_FALSE(travellerCell(*screen, 2)->checkbox()->isSelected());
        app_->tap(box->okButton());
        app_->advance(1);
        EXPECT_TRUE(messageBoxes().empty());
    }
    EXPECT_EQ(checkinStates("WMFC14"), before);
    ASSERT_EQ(checkinBodies().size(), 2u);

    // Ada alone, through: the screen closes; one refresh a second later; the passes open.
    const std::size_t refreshesBefore = requestsTo("V1/Travel/ActiveFullBookings");
    ASSERT_NO_FATAL_FAILURE(confirmAndAnswer(*screen, true));
    ASSERT_TRUE(app_->waitFor([&] { return menu->topViewController() != screen; }, kNetworkWait));
    auto bodies = checkinBodies();
    ASSERT_EQ(bodies.size(), 3u);
    const auto& body = bodies.back();
    EXPECT_EQ(body.value("pnr", ""), "WMFC14");
    EXPECT_EQ(body.value("flightcode", ""), "WM616");
    EXPECT_THAT(body.value("departuredate", ""), ::testing::Eq("2026-12-15T154100"));
    EXPECT_EQ(body.value("origin", ""), "BGO");
    ASSERT_EQ(body["paxlist"].size(), 1u);
    EXPECT_EQ(body["paxlist"][0].value("firstname", ""), "Ada");
    EXPECT_EQ(body["paxlist"][0].value("ticketnumber", ""), "0742100000141");
    EXPECT_THAT(body.value("latitude", ""), ::testing::MatchesRegex("-?[0-9]+\\.[0-9]{6}"));
    EXPECT_TRUE(Loader::instance()->loadingVC()) << "the loader stays up until the refresh";

    app_->advance(0.9);
    EXPECT_EQ(requestsTo("V1/Travel/ActiveFullBookings"), refreshesBefore) << "nothing before a second has passed";
    app_->advance(0.2);
    ASSERT_TRUE(
        app_->waitFor([&] { return requestsTo("V1/Travel/ActiveFullBookings") > refreshesBefore; }, kNetworkWait));
    ASSERT_NO_FATAL_FAILURE(expectPassesOpenedOnOneRefresh(*front, refreshesBefore));
    // Ada and Mia on both flights of the route (through check-in), Sigrid as before, Brede not.
    EXPECT_THAT(checkinStates("WMFC14"), ElementsAre("1/1:1", "1/2:2", "1/3:1", "1/4:1", "2/1:1", "2/2:2", "2/3:2",
                                                     "2/4:1", "3/1:2", "3/2:2", "3/3:2", "3/4:2"));
    // The passes, on the refreshed store: Ada and Mia (on Ada's seat) on both
    // flights of the route; Brede's and the way home's tickets still mobile ones.
    EXPECT_THAT(
        ticketPages(*front),
        UnorderedElementsAre("WM616 Nordvik, Ada Ms: Boarding pass 20A", "WM616 Nordvik, Mia Infant: Boarding pass 20A",
                             "WM616 Nordvik, Sigrid Ms: Boarding pass 14C", "WM616 Nordvik, Brede Mr: Mobile ticket -",
                             "WM637 Nordvik, Ada Ms: Boarding pass 20C", "WM637 Nordvik, Mia Infant: Boarding pass 20C",
                             "WM637 Nordvik, Sigrid Ms: Mobile ticket -", "WM637 Nordvik, Brede Mr: Mobile ticket -",
                             "WM638 Nordvik, Ada Ms: Mobile ticket -", "WM638 Nordvik, Mia Infant: Mobile ticket -",
                             "WM638 Nordvik, Sigrid Ms: Mobile ticket -", "WM638 Nordvik, Brede Mr: Mobile ticket -"));
    // Brede is still open on the first flight: its reminder stays listed.
    EXPECT_THAT(listedCheckinReminders("WMFC14"), ElementsAre(1));

    // Brede, the same way: the screen lists him alone; one request, one refresh.
    ASSERT_NO_FATAL_FAILURE(closeBoardingPasses(*front));
    folder = familyFolder();
    ASSERT_TRUE(folder && folder->checkinButton() && folder->checkinButton()->isEnabled()) << app_->tree();
    app_->tap(folder->checkinButton());
    app_->advance(1);
    screen = std::dynamic_pointer_cast<ORBCheckInVC>(menu->topViewController());
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->contentTbl()->numberOfRowsInSection(0), 3u);
    ASSERT_TRUE(travellerCell(*screen, 1));
    EXPECT_EQ(textOf(travellerCell(*screen, 1)->travelerInfo()->text()), "Nordvik, Brede Mr");
    const std::size_t refreshesBeforeBrede = requestsTo("V1/Travel/ActiveFullBookings");
    const std::size_t bredesBarcodesBefore[] = {requestsTo("V1/Files/Barcode/WMFC14/1/2"),
                                                requestsTo("V1/Files/Barcode/WMFC14/2/2")};
    ASSERT_NO_FATAL_FAILURE(confirmAndAnswer(*screen, true));
    ASSERT_TRUE(app_->waitFor([&] { return menu->topViewController() != screen; }, kNetworkWait));
    bodies = checkinBodies();
    ASSERT_EQ(bodies.size(), 4u);
    ASSERT_EQ(bodies.back()["paxlist"].size(), 1u);
    EXPECT_EQ(bodies.back()["paxlist"][0].value("firstname", ""), "Brede");
    app_->advance(1.1);
    ASSERT_NO_FATAL_FAILURE(expectPassesOpenedOnOneRefresh(*front, refreshesBeforeBrede));
    // Brede's barcodes fetched anew, as a checked-in traveller's always are,
    // and his passes on both flights of the route, on the next seats.
    auto bredesBarcodes = [&] {
        return std::vector<std::size_t>{requestsTo("V1/Files/Barcode/WMFC14/1/2") - bredesBarcodesBefore[0],
                                        requestsTo("V1/Files/Barcode/WMFC14/2/2") - bredesBarcodesBefore[1]};
    };
    EXPECT_TRUE(app_->waitFor(
        [&] {
            return bredesBarcodes() == std::vector<std::size_t>{1, 1};
        },
        kNetworkWait))
        << ::testing::PrintToString(bredesBarcodes());
    EXPECT_THAT(ticketPages(*front),
                UnorderedElementsAre(
                    "WM616 Nordvik, Ada Ms: Boarding pass 20A", "WM616 Nordvik, Mia Infant: Boarding pass 20A",
                    "WM616 Nordvik, Sigrid Ms: Boarding pass 14C", "WM616 Nordvik, Brede Mr: Boarding pass 20E",
                    "WM637 Nordvik, Ada Ms: Boarding pass 20C", "WM637 Nordvik, Mia Infant: Boarding pass 20C",
                    "WM637 Nordvik, Sigrid Ms: Mobile ticket -", "WM637 Nordvik, Brede Mr: Boarding pass 20F",
                    "WM638 Nordvik, Ada Ms: Mobile ticket -", "WM638 Nordvik, Mia Infant: Mobile ticket -",
                    "WM638 Nordvik, Sigrid Ms: Mobile ticket -", "WM638 Nordvik, Brede Mr: Mobile ticket -"));
    EXPECT_THAT(checkinStates("WMFC14"), ElementsAre("1/1:1", "1/2:1", "1/3:1", "1/4:1", "2/1:1", "2/2:1", "2/3:2",
                                                     "2/4:1", "3/1:2", "3/2:2", "3/3:2", "3/4:2"));

    // Nobody is left on the route's first flight, and the way home is not
    // open yet: no check-in on the folder, and no check-in reminder of the
    // booking listed or pending (the first flight's was delivered at launch
    // and is never scheduled again; the way home gets none while it is closed).
    ASSERT_NO_FATAL_FAILURE(closeBoardingPasses(*front));
    folder = familyFolder();
    ASSERT_TRUE(folder && folder->checkinButton()) << app_->tree();
    EXPECT_FALSE(folder->checkinButton()->isEnabled());
    EXPECT_TRUE(folder->checkinButton()->isHidden());
    EXPECT_THAT(pendingCheckinReminders(*app_->application(), "WMFC14"), ::testing::IsEmpty());
    EXPECT_THAT(listedCheckinReminders("WMFC14"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace checkin_story_tests

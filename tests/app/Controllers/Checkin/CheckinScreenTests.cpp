// The check-in screen: the rows it compiles from a booking, the confirm button
// over the check boxes, the extended information's fitting, the request it
// sends after the dangerous-goods confirmation, and what follows an answer:
// the error box, or the pop, the one refresh 1.0 s later and the boarding
// passes opened once.
#include <gmock/gmock.h>

#include "CheckinScreenTest.h"
#include "Controllers/Checkin/ORBCheckinTravelerCell.h"
#include "Controllers/Checkin/ORBConfirmCheckinView.h"
#include "Controllers/Checkin/Objects/TravellerBeforeCheckin.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBAppConstants.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Keychain/VKKeychainUtils.h"
#include "Modals/ORBMessageModal.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace checkin_tests {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Departure and arrival stand in one string, each as date, time and place, with a bar between
// them. The case without airport records yields the same row with both places blank, so the row
// does not depend on the airports being stored.
constexpr const char* kTrip = "trip 15 Dec 14:30 Bergen-Flesland |15 Dec 19:15 London-Heathrow ";
constexpr const char* kExtended = "extended extendedInfo";

// The check-in requests the backend received, their bodies decoded.
std::vector<std::shared_ptr<NSDictionary>> checkinBodies() {
    // Matching the exact path keeps the refresh's requests out, so the size of the result is the
    // number of check-ins sent. Order is that of arrival.
    std::vector<std::shared_ptr<NSDictionary>> bodies;
    for (const auto& request : demoBackend().requests())
        if (request.path == "/V1/Travel/Checkin")
            bodies.push_back(as<NSDictionary>(objectFromJSONString(*NSStr(request.body))));
    return bodies;
}

// "first last ticket" of each entry of a pax list ("-" for a key left out).
std::vector<std::string> paxOf(const std::shared_ptr<NSDictionary>& body) {
    // A null body or a body without a pax list gives an empty vector, so a missing list shows up
    // as a failed comparison in the caller and not as a null access here.
    std::vector<std::string> pax;
    auto list = body ? as<NSArray>(body->objectForKey("paxlist")) : nullptr;
    for (std::size_t i = 0; list && i < list->count(); ++i) {
        auto entry = as<NSDictionary>(list->objectAtIndex(i));
        // An entry that is no dictionary gives "-" for each of the three fields, so the position
        // of the entry in the result still matches its position in the list.
        auto field = [&](const char* key) {
            auto value = entry ? as<NSString>(entry->objectForKey(key)) : nullptr;
            return value ? value->text() : std::string("-");
        };
        pax.push_back(field("firstname") + " " + field("lastname") + " " + field("ticketnumber"));
    }
    return pax;
}

std::string bodyText(const std::shared_ptr<NSDictionary>& body, const char* key) {
    // The fallback text can't be mistaken for a value a test expects, and a failure then prints it
    // in place of the missing value.
    auto value = body ? as<NSString>(body->objectForKey(key)) : nullptr;
    return value ? value->text() : "(none)";
}

// Adds the two sequences that several tests share: answering the overlay with yes, and preparing a
// login so that the refresh has a profile to ask about.
class CheckinScreen : public CheckinScreenTest {
protected:
    // The overlay up (confirm tapped), then its yes button tapped.
    void confirmAndSayYes(const std::shared_ptr<ORBCheckInVC>& screen) {
        // The short advance lets the overlay come up before its button is tapped. The assertion
        // needs a void function and ends this helper alone, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; without that a test would run on with no request sent.
        app_->tap(screen->confirmButton());
        app_->advance(0.1);
        ASSERT_TRUE(screen->confirmDlg()->superview()) << "the overlay is up";
        app_->tap(screen->confirmDlg()->confirmButton());
    }
    // Logged in (so the refresh asks for the profile's bookings) with its answer scripted.
    void logInForTheRefresh() {
        // The user name saved here and the keychain entry below must carry the same name, since
        // the token is stored under it. The scripted answer holds an empty booking list, so the
        // profile adds no booking of its own to the store.
        CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto user = UserMO::createInContext(context);
            user->setUserName(NSStr(kDemoUser));
            user->setLoggedInValue(true);
        });
        VKKeychainUtils::save(NSStr(kDemoUser), NSStr(kDemoHashToken));
        demoBackend().script("V1/Travel/ActiveFullBookings", DemoAnswer::envelope(0, "", R"({"booking": []})"));
    }
};

// Each case stores a booking, opens the screen on it and compares the described rows. A traveller
// row reads name, infant or "-", luggage and height: 64 with an infant line, 47 without. The cases
// show that the infant joins the adult whose last field names its passenger number and gets no row
// of its own.
TEST_F(CheckinScreen, RowsAreCompiledFromTheFirstFlightOpenForCheckin) {
    // In the segments the first number links to a traveller, the third is 2 where the flight is
    // open for check-in and 1 where it is not, and the last is the luggage count. A count of 0 is
    // printed as a number, while no count and -1 both read as hand luggage only. The button is
    // enabled exactly in the cases that have a traveller row.
    const struct Case {
        const char* name;
        std::vector<TravellerSpec> travellers;
        std::vector<SegmentSpec> segments;
        bool airports;
        std::vector<std::string> rows;
        bool confirmEnabled;
    } cases[] = {
        {"an adult with her infant, an adult without a count, the infant's own segment",
         {{1, 1, "Ada", "Nordvik", "3"}, {2, 1, "Brede", "Nordvik", ""}, {3, 3, "Mia", "Nordvik", ""}},
         {{1, "T1", 2, 2}, {2, "T2", 2, std::nullopt}, {3, "T3", 2, 0}},
         true,
         {kTrip, "Nordvik, Ada Ms|Nordvik, Mia Infant|Checked bags: 2|64", "Nordvik, Brede Ms|-|Hand luggage only|47",
          kExtended},
         true},
        {"luggage 0 and a stored -1",
         {{1, 1, "Ada", "Nordvik", ""}, {2, 1, "Brede", "Nordvik", ""}},
         {{1, "T1", 2, 0}, {2, "T2", 2, -1}},
         true,
         {kTrip, "Nordvik, Ada Ms|-|Checked bags: 0|47", "Nordvik, Brede Ms|-|Hand luggage only|47", kExtended},
         true},
        {"only the infant open: the trip row and no traveller",
         {{1, 1, "Ada", "Nordvik", "3"}, {3, 3, "Mia", "Nordvik", ""}},
         {{1, "T1", 1, 2}, {3, "T3", 2, 0}},
         true,
         {kTrip, kExtended},
         false},
        {"a segment of no traveller, an infant reference naming nobody",
         {{1, 1, "Ada", "Nordvik", "7"}},
         {{9, "T9", 2, 1}, {1, "T1", 2, 1}},
         true,
         {kTrip, "Nordvik, Ada Ms|-|Checked bags: 1|47", kExtended},
         true},
        {"two travellers of one passenger number: one row",
         {{1, 1, "Ada", "Nordvik", ""}, {1, 1, "Ada", "Nordvik", ""}},
         {{1, "T1", 2, 1}},
         true,
         {kTrip, "Nordvik, Ada Ms|-|Checked bags: 1|47", kExtended},
         true},
        {"a route without airport records",
         {{1, 1, "Ada", "Nordvik", ""}},
         {{1, "T1", 2, 1}},
         false,
         {"trip 15 Dec 14:30  |15 Dec 19:15  ", "Nordvik, Ada Ms|-|Checked bags: 1|47", kExtended},
         true},
        {"nobody open: no rows at all", {{1, 1, "Ada", "Nordvik", ""}}, {{1, "T1", 1, 1}}, true, {}, false},
    };
    // Gives each case its own booking reference, from WMRW1 to WMRW7, because the bookings of
    // earlier cases are not removed here. It is raised while the booking is built, so the label
    // check further down uses the same number.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto booking =
            storeBooking(bookingJSON("WMRW" + std::to_string(++number), c.travellers, c.segments, c.airports));
        auto screen = openCheckin(booking);
        EXPECT_EQ(rows(screen), c.rows);
        // The table has to agree with the compiled rows, also in the last case, where both are
        // empty and not even the trip or the extended information is listed.
        EXPECT_EQ(screen->contentTbl()->numberOfRowsInSection(0), c.rows.size());
        EXPECT_EQ(screen->confirmButton()->isEnabled(), c.confirmEnabled);
        EXPECT_EQ(textOf(screen->referenceNumberLbl()->text()), "Booking reference WMRW" + std::to_string(number));
        (void)navigation_->popViewControllerAnimated(false);
        // Lets the pop end before the next case pushes its own screen onto the same navigation
        // controller.
        app_->advance(0.5);
    }
}

// A null booking is an accepted input: the screen opens without rows, the button is disabled and
// the reference label's text stays nil, which textOf prints as "(nil)".
TEST_F(CheckinScreen, WithoutABookingTheScreenIsEmptyAndCannotConfirm) {
    auto screen = openCheckin(nullptr);
    EXPECT_TRUE(rows(screen).empty());
    EXPECT_FALSE(screen->confirmButton()->isEnabled());
    EXPECT_EQ(textOf(screen->referenceNumberLbl()->text()), "(nil)");
}

// Table rows and traveller cells are numbered differently: row 0 is the trip, so cell 0 (Ada) is
// row 1 and cell 1 (Brede) is row 2. The test first reads the cells on screen, then taps the
// boxes, and at last compares newly made cells and the pax list with the state the taps left.
TEST_F(CheckinScreen, TheCellsShowTheRowsAndTheConfirmButtonFollowsTheTicks) {
    auto screen = openCheckin(storeFamily());
    auto cells = travellerCells(screen);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(textOf(cells[0]->travelerInfo()->text()), "Nordvik, Ada Ms");
    ASSERT_TRUE(cells[0]->infantNameLabel()) << "the cell with the infant line";
    EXPECT_EQ(textOf(cells[0]->infantNameLabel()->text()), "Nordvik, Mia Infant");
    EXPECT_EQ(textOf(cells[0]->lugageInfo()->text()), "Checked bags: 2");
    EXPECT_EQ(cells[1]->infantNameLabel(), nullptr) << "the cell without the infant line";
    EXPECT_EQ(cells[0]->frame().size.height, 64);
    EXPECT_EQ(cells[1]->frame().size.height, 47);
    EXPECT_TRUE(screen->confirmButton()->isEnabled()) << "everyone starts ticked";

    // Both boxes start ticked, and the button needs at least one tick. Ada off leaves Brede
    // (enabled), Brede off leaves nobody (disabled), Ada on enables, Ada off disables, and Brede
    // on enables again. The sequence ends with Ada off and Brede on, which the checks after the
    // loop rely on.
    const struct {
        std::size_t cell;
        bool enabledAfter;
    } taps[] = {{0, true}, {1, false}, {0, true}, {0, false}, {1, true}};
    for (const auto& tap : taps) {
        // The cells are looked up again for each tap, so the tap goes to the cell that is in the
        // table at that moment.
        app_->tap(travellerCells(screen)[tap.cell]->checkbox());
        app_->advance(0.1);
        EXPECT_EQ(screen->confirmButton()->isEnabled(), tap.enabledAfter);
    }
    // The cells on screen show the ticks, and a cell made anew for the row (every
    // request makes one) shows the row's state.
    EXPECT_FALSE(travellerCells(screen)[0]->checkbox()->isSelected());
    EXPECT_TRUE(travellerCells(screen)[1]->checkbox()->isSelected());
    // Asks the data source directly and bypasses the cells the table already shows. The argument
    // is a table row, so 1 is Ada and 2 is Brede.
    auto fresh = [&](std::size_t row) {
        return as<ORBCheckinTravelerCell>(
            screen->tableViewCellForRowAtIndexPath(*screen->contentTbl(), NSIndexPath::indexPathForRow(row, 0)));
    };
    ASSERT_TRUE(fresh(1) && fresh(2));
    // Both cells live until the end of the expression, so two different addresses really mean two
    // cells and not one address used twice.
    EXPECT_NE(fresh(1), fresh(1));
    EXPECT_NE(fresh(1), cells[0]);
    EXPECT_FALSE(fresh(1)->checkbox()->isSelected());
    EXPECT_TRUE(fresh(2)->checkbox()->isSelected());
    EXPECT_EQ(fresh(1)->backgroundColor(), UIColor::clearColor());
    // paxOf reads a request body, so the list is wrapped in a dictionary under the key it looks
    // for. Brede alone is left, which shows that the list follows the rows' ticks.
    EXPECT_THAT(paxOf(as<NSDictionary>(
                    NSDictionary::dictionaryWithPairs({{NSStr("paxlist"), screen->createCheckinPaxList()}}))),
                ElementsAre("Brede Nordvik 0742100000902"));
}

// The label, the container around it and the shadow below must move together: whatever height the
// label gains is added to the container's height and to the shadow's vertical position. If the
// label grew by 300, the container would be 300 taller and the shadow 300 lower.
TEST_F(CheckinScreen, TheExtendedInformationGrowsWithItsTextAndNeverShrinks) {
    auto screen = openCheckin(storeFamily());
    auto label = screen->extendedInformationLbl();
    auto container = screen->extendedInfoContainer();
    auto shadow = screen->hrShadowOnExtendedInfo();
    // These four values are read before the text changes, as the later checks compare with this
    // starting layout.
    const double labelY = label->frame().origin.y;
    const double containerHeight = container->frame().size.height;
    const double shadowY = shadow->frame().origin.y;
    const double labelHeight = label->frame().size.height;

    // The replacement swaps one character, so the length stays 2,000. After the blank comes a run
    // of 1,899 characters without a break, far wider than the label, so fitting it depends on
    // breaking inside a word.
    label->setText(NSStr(std::string(2000, 'x').replace(100, 1, " ")));
    screen->resizeAndPositionExntendedInfo();
    const double grown = label->frame().size.height - labelHeight;
    ASSERT_GT(grown, 100) << "2,000 characters need many lines";
    EXPECT_EQ(label->frame().origin.y, labelY);
    EXPECT_EQ(label->frame().size.width, 280);
    EXPECT_DOUBLE_EQ(container->frame().size.height, containerHeight + grown);
    EXPECT_DOUBLE_EQ(shadow->frame().origin.y, shadowY + grown);
    auto table = screen->contentTbl();
    const auto lastRow = NSIndexPath::indexPathForRow(screen->contentCellData()->count() - 1, 0);
    // The extended information is the last row, and the height the table is given for it has to
    // follow the container. With the old height the grown text would not fit its row.
    EXPECT_DOUBLE_EQ(*table->delegate()->tableViewHeightForRowAtIndexPath(*table, lastRow), containerHeight + grown);

    // Both a short and an empty text are fitted after the long one. The container and the shadow
    // keep the grown layout, and the label's own height is left unchecked here.
    for (const char* shorter : {"One line.", ""}) {
        SCOPED_TRACE(shorter);
        label->setText(NSStr(shorter));
        screen->resizeAndPositionExntendedInfo();
        EXPECT_DOUBLE_EQ(container->frame().size.height, containerHeight + grown) << "the container never shrinks";
        EXPECT_DOUBLE_EQ(shadow->frame().origin.y, shadowY + grown);
    }
}

// The screen keeps its last measurement of the extended text; the same text
// in another font is measured anew, and the first font's height comes back.
TEST_F(CheckinScreen, TheExtendedInformationIsMeasuredAgainInAnotherFont) {
    auto screen = openCheckin(storeFamily());
    auto label = screen->extendedInformationLbl();
    const auto font = label->font();
    label->setText(
        NSStr("Bags are dropped at the counter at least forty minutes before departure; "
              "hand luggage follows the rules of the flight."));
    screen->resizeAndPositionExntendedInfo();
    const double first = label->frame().size.height;
    ASSERT_GT(first, 0);

    // The text stays the same and the font alone changes, so a measurement remembered by text
    // alone would return the first height and fail the next comparison, as its ratio would be 1
    // and not above 1.5.
    label->setFont(UIFont::fontWithName(font->fontName(), font->pointSize() * 2));
    screen->resizeAndPositionExntendedInfo();
    EXPECT_GT(label->frame().size.height, first * 1.5) << "twice the size needs more and taller lines";

    // Going back to the first font must not return the height measured for the doubled one, so the
    // result has to equal the first height and not merely be smaller.
    label->setFont(font);
    screen->resizeAndPositionExntendedInfo();
    EXPECT_DOUBLE_EQ(label->frame().size.height, first);
}

TEST_F(CheckinScreen, DecliningTheDangerousGoodsSendsNothingAndKeepsTheSelection) {
    auto screen = openCheckin(storeFamily());
    // Unticking Brede makes the selection differ from the initial one, in which both are ticked.
    // Otherwise a selection that was reset on declining would look the same as one that was kept.
    app_->tap(travellerCells(screen)[1]->checkbox());
    app_->tap(screen->confirmButton());
    app_->advance(0.1);
    auto overlay = screen->confirmDlg();
    ASSERT_EQ(overlay->superview(), screen->view());
    app_->tap(overlay->cancleButton());
    // Two seconds is longer than the 1.0 s delay of the refresh, so a request started late would
    // also be counted below.
    app_->advance(2);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(demoBackend().requests().empty());
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(travellerCells(screen)[0]->checkbox()->isSelected());
    EXPECT_FALSE(travellerCells(screen)[1]->checkbox()->isSelected());

    // Shown again: the same overlay comes back.
    app_->tap(screen->confirmButton());
    app_->advance(0.1);
    // Declining takes the overlay out of the view tree but the screen keeps hold of it, so the
    // second tap shows the same object.
    EXPECT_EQ(screen->confirmDlg(), overlay);
    EXPECT_EQ(overlay->superview(), screen->view());
}

TEST_F(CheckinScreen, ASuccessfulCheckinPopsRefreshesOnceAfterASecondAndOpensTheBoardingPassesOnce) {
    // Logged in and with a booking added by reference: the refresh sends two
    // requests, and the boarding passes still open once, on the store the
    // refresh has left: the booking the server no longer knows is gone by then
    // (read while its deletion commits, its rows would be inaccessible).
    logInForTheRefresh();
    auto added = storeBooking(bookingJSON("WMAN77", {{1, 1, "Odd", "Berg", ""}}, {{1, "T7", 1, 1}}));
    CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::findByPnr(NSStr("WMAN77"), context);
        // The flag and the last name make the refresh ask for this booking separately from the
        // profile's bookings, which accounts for the second request.
        booking->setAddedAnonymouslyValue(true);
        booking->setLastNameLocallyStored(NSStr("Berg"));
    });
    // Held, so that the unknown booking's answer is the refresh's last one
    // (the time of the last refresh is set once the profile's bookings are stored).
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
    demoBackend().script("V1/Travel/AnonymousBooking", DemoAnswer::envelope(-21, "Gone.").held());
    demoBackend().script("V1/Travel/Checkin", DemoAnswer::envelope(0, "You are checked in."));

    auto goneWhenOpened = std::make_shared<std::vector<bool>>();
    // The callback copies the shared pointer and the context, so it does not depend on this
    // function's local variables. It adds one entry per opening, so a single true in the list
    // proves both that the passes opened once and that the booking was gone by then.
    front_->whenOpened = [goneWhenOpened, context = context_] {
        goneWhenOpened->push_back(!BookingMO::findByPnr(NSStr("WMAN77"), context));
    };

    auto screen = openCheckin(storeFamily());
    app_->tap(travellerCells(screen)[1]->checkbox());  // Brede stays behind
    // Taken while the test still holds the screen. Once the strong pointer is dropped below, a
    // successful lock means that something else keeps the screen alive, and a failed one that
    // nothing does.
    std::weak_ptr<ORBCheckInVC> weakScreen = screen;
    ASSERT_NO_FATAL_FAILURE(confirmAndSayYes(screen));
    // Checked before the answer is waited for: yes removes the overlay and shows the loader at
    // once.
    EXPECT_TRUE(loaderShown());
    EXPECT_EQ(screen->confirmDlg()->superview(), nullptr);
    screen = nullptr;

    ASSERT_TRUE(demoBackend().waitForRequest(1));
    app_->waitFor([&] { return top() == front_; }, 10);
    ASSERT_EQ(top(), front_) << "popped after the answer";
    auto bodies = checkinBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodyText(bodies[0], "pnr"), "WMFC90");
    EXPECT_EQ(bodyText(bodies[0], "flightcode"), "WM604");
    EXPECT_EQ(bodyText(bodies[0], "departuredate"), "2026-12-15T143000");
    EXPECT_EQ(bodyText(bodies[0], "origin"), "BGO");
    // Mia travels with Ada but has no entry of her own, and Brede is missing because his box was
    // unticked before the overlay came up.
    EXPECT_THAT(paxOf(bodies[0]), ElementsAre("Ada Nordvik 0742100000901"));
    // The position differs from run to run as far as this check is concerned, so the form alone is
    // fixed: an optional minus, digits, a point and exactly six decimals.
    EXPECT_THAT(bodyText(bodies[0], "latitude"), MatchesRegex("-?[0-9]+\\.[0-9]{6}"));

    // Nothing more until a second has passed on the clock; the pending refresh keeps the screen.
    app_->advance(0.9);
    EXPECT_EQ(demoBackend().requests().size(), 1u);
    EXPECT_TRUE(weakScreen.lock());
    EXPECT_TRUE(loaderShown());
    EXPECT_EQ(front_->boardingCardsOpened, 0);
    // With the 0.9 s before, this makes 1.1 s and crosses the 1.0 s mark at which the refresh
    // starts.
    app_->advance(0.2);
    ASSERT_TRUE(demoBackend().waitUntilHeld("V1/Travel/AnonymousBooking"));
    ASSERT_TRUE(app_->waitFor(
        [] { return NSUserDefaults::standardUserDefaults()->objectForKey(ORBLastSynchronizedDefault) != nullptr; }, 10))
        << "the profile's bookings answered and stored";
    // One of the two refresh requests is answered and the other is still held. The boarding passes
    // must wait for both, so nothing may have opened yet.
    EXPECT_EQ(front_->boardingCardsOpened, 0);
    demoBackend().release("V1/Travel/AnonymousBooking");
    ASSERT_TRUE(app_->waitFor([&] { return front_->boardingCardsOpened > 0; }, 10));
    app_->advance(2);
    EXPECT_EQ(front_->boardingCardsOpened, 1);
    EXPECT_THAT(*goneWhenOpened, ElementsAre(true)) << "opened before the unknown booking's deletion had ended";
    EXPECT_FALSE(loaderShown());
    std::vector<std::string> refresh;
    // Both names are cut to the 27 characters of "/V1/Travel/AnonymousBooking", which removes
    // whatever follows that path. The profile's path is longer and so loses its last two letters,
    // as the count below expects.
    for (const auto& request : demoBackend().requests()) refresh.push_back(request.path.substr(0, 27));
    EXPECT_EQ(refresh.size(), 3u);
    EXPECT_EQ(std::count(refresh.begin(), refresh.end(), "/V1/Travel/ActiveFullBookin"), 1);
    EXPECT_EQ(std::count(refresh.begin(), refresh.end(), "/V1/Travel/AnonymousBooking"), 1);
    // Saves and queued blocks may still hold the screen, so they are run to their end before the
    // weak pointer is tested.
    finishBackgroundSaves();
    drainMainRunLoop();
    EXPECT_FALSE(weakScreen.lock()) << "released once the refresh has answered";
}

// Nobody is logged in and no booking was added by reference, so the refresh has nothing to ask
// for. It must still report its end, as the boarding passes open on that. The one request counted
// at the end is the check-in itself.
TEST_F(CheckinScreen, ARefreshThatSendsNothingStillOpensTheBoardingPassesOnce) {
    demoBackend().script("V1/Travel/Checkin", DemoAnswer::envelope(0, "You are checked in."));
    auto screen = openCheckin(storeFamily());
    ASSERT_NO_FATAL_FAILURE(confirmAndSayYes(screen));
    ASSERT_TRUE(app_->waitFor([&] { return top() == front_; }, 10));
    app_->advance(1.1);
    ASSERT_TRUE(app_->waitFor([&] { return front_->boardingCardsOpened > 0; }, 10));
    EXPECT_EQ(front_->boardingCardsOpened, 1);
    app_->advance(3);
    EXPECT_EQ(front_->boardingCardsOpened, 1);
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(demoBackend().requests().size(), 1u) << "nobody logged in, nothing added by reference";
}

// The four answers run on one open screen, so each pass also shows that the failure before it left
// the screen ready for another attempt. The server's own text is expected for the refusal alone;
// for the other three the box needs some text, whichever it is.
TEST_F(CheckinScreen, ARefusedCheckinShowsTheErrorAndKeepsTheScreenAsItWas) {
    const struct {
        const char* name;
        DemoAnswer answer;
        bool serverText;
    } answers[] = {
        {"refused: the window closed", DemoAnswer::envelope(-60, "Check-in is not open for this flight."), true},
        {"HTTP 500", DemoAnswer::status(500, "down"), false},
        {"invalid JSON", DemoAnswer::invalidJSON(), false},
        {"no envelope", DemoAnswer::json(R"({"hello": 1})"), false},
    };
    auto screen = openCheckin(storeFamily());
    app_->tap(travellerCells(screen)[0]->checkbox());  // Ada stays behind
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Without this, the first body read further down would be the one from an earlier pass.
        demoBackend().clearRequests();
        demoBackend().script("V1/Travel/Checkin", answer.answer);
        ASSERT_NO_FATAL_FAILURE(confirmAndSayYes(screen));
        ASSERT_TRUE(app_->waitFor([&] { return !messageBoxes().empty(); }, 10));
        auto boxes = messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        auto box = boxes[0];
        EXPECT_EQ(textOf(box->messageTitle()), "Something went wrong");
        if (answer.serverText) {
            EXPECT_THAT(textOf(box->message()), ::testing::StartsWith("Check-in is not open for this flight."));
        } else {
            EXPECT_FALSE(textOf(box->message()).empty());
        }
        // Longer than the refresh delay, so a pop or a refresh that wrongly followed the error
        // would have happened by the checks below.
        app_->advance(2);
        EXPECT_FALSE(loaderShown());
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(front_->boardingCardsOpened, 0);
        EXPECT_THAT(paxOf(checkinBodies().at(0)), ElementsAre("Brede Nordvik 0742100000902"));
        EXPECT_FALSE(travellerCells(screen)[0]->checkbox()->isSelected());
        EXPECT_TRUE(travellerCells(screen)[1]->checkbox()->isSelected());
        // The box has to be gone before the next pass, which waits for a box to appear and then
        // expects exactly one.
        app_->tap(box->okButton());
        app_->advance(1);
        EXPECT_TRUE(messageBoxes().empty());
    }
}

// The request goes out with what the rows copied, and the server's refusal
// (a booking it does not know) shows in the error box.
TEST_F(CheckinScreen, ABookingDeletedWhileTheScreenIsOpenIsRefusedByTheServerWithoutACrash) {
    auto screen = openCheckin(storeFamily());
    CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
        context->deleteObject(BookingMO::findByPnr(NSStr("WMFC90"), context));
    });
    // Lets the work queued by the deletion reach the main thread first, so yes is tapped on a
    // screen whose booking is already gone.
    drainMainRunLoop();
    ASSERT_NO_FATAL_FAILURE(confirmAndSayYes(screen));
    ASSERT_TRUE(app_->waitFor([&] { return !messageBoxes().empty(); }, 10));
    auto bodies = checkinBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_THAT(paxOf(bodies[0]), ElementsAre("Ada Nordvik 0742100000901", "Brede Nordvik 0742100000902"))
        << "the names and tickets copied when the rows were made";
    EXPECT_EQ(bodyText(bodies[0], "pnr"), "WMFC90");
    EXPECT_EQ(top(), screen);
    app_->tap(messageBoxes()[0]->okButton());
    app_->advance(1);
    // The close button is the custom view of the right bar item, so the tap goes to that view. The
    // error box is closed first.
    app_->tap(screen->navigationItem()->rightBarButtonItem()->customView());
    app_->advance(1);
    EXPECT_EQ(top(), front_) << "the close button pops the screen";
}

}  // namespace
}  // namespace checkin_tests

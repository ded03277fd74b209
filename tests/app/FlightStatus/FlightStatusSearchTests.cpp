// The flight status search screen on the app's store, driven through the
// test driver on the manual clock: typing narrows the live list in distance
// order and never adds back; the nearby section, its spinner while the
// destination list is fetched from the demo apps API; return, history taps,
// the section layout and the rows' labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/DemoBackendEnvironment.h"
#include "Cells/ORBSearchOptionsCell.h"
#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBLocationManager.h"
#include "Misc/WayminderAppClasses.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

// Drives the airport search screen as a user would: rows are put into the store, the screen is
// shown in a test window, and taps, keys and clock steps move it on. The tests read the table by
// section: 0 holds the live matches, 1 the nearby airports and 2 the recent searches. Their shared
// fixture stores rows, makes the screen and replaces the opening of a result by a recorder, so a
// choice is checked by its airport code. Store contents, position and scripted backend answers
// must be in place before show(), since the new screen starts from them.
WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

// A missing text becomes "(nil)", so a failed comparison can tell it from an empty one.
std::string searchTextOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// A nullptr leaves the attribute unset, while "" and "nan" are stored as they stand. The tests
// need both, as a missing location and an unreadable one are different input.
struct Airport {
    const char* code;
    const char* displayName;
    const char* airportName;
    const char* latitude;  // nullptr: no location
    // Read only when latitude is set, and must then be set too.
    const char* longitude;
};

// Around the demo position at Gardermoen, in stored order (not distance order).
const std::vector<Airport> kAirports = {
    {"LHR", "London-Heathrow", "London Heathrow Airport", "51.4700", "-0.4543"},
    {"MJF", "Mosjøen", "Mosjøen Kjærstad", "65.7840", "13.2149"},
    {"BGO", "Bergen", "Bergen Airport Flesland", "60.2934", "5.2181"},
    {"CPH", "Copenhagen-Kastrup", "Copenhagen Airport", "55.6180", "12.6508"},
    {"OSL", "Oslo", "Oslo Airport Gardermoen", "60.1939", "11.1004"},
    {"ARN", "Stockholm-Arlanda", "Stockholm Arlanda Airport", "59.6498", "17.9238"},
    {"TRF", "Sandefjord-Torp", "Sandefjord Airport Torp", "59.1867", "10.2586"},
};

// Holds the app, the current screen and the codes it opened. The store's context_ and the
// backend() used below come from AppBackendTest.
class FlightStatusSearch : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        // Both sets of classes are registered before a test looks up a controller by name or loads
        // an interface file.
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        app_ = std::make_unique<kit_view_tests::KitViewTestApp>(kit_view_tests::KitViewTestApp::fixedClock());
        // The location manager is shared by the whole process, so each test sets the position
        // again and does not inherit the one left by a test before it.
        setPosition(60.1976, 11.1004);
        opened_.clear();
        // The opener belongs to the controller class, not to one screen, so it serves every screen
        // a test makes.
        ORBSearchFlightStatusViewController::setResultOpener(
            [this](ORBSearchFlightStatusViewController&, const std::shared_ptr<NSString>& code) {
                opened_.push_back(searchTextOf(code));
            });
    }
    void TearDown() override {
        // The recorder captures this fixture, so it has to be removed before the fixture is gone.
        ORBSearchFlightStatusViewController::setResultOpener(nullptr);
        // The controllers are let go before the app whose window showed them, and the app before
        // the base class tears down.
        screen_ = nullptr;
        navigation_ = nullptr;
        app_.reset();
        AppBackendTest::TearDown();
    }

    static void setPosition(double latitude, double longitude) {
        ORBLocationManager::sharedORBLocationManager()->setCurrentLocation(
            std::make_shared<CLLocation>(latitude, longitude));
    }

    // Adds an airport row without saving it. The caller saves, so many rows can share one save.
    std::shared_ptr<DestinationMO> store(const Airport& airport) {
        auto row = DestinationMO::createInContext(context_);
        if (airport.code) row->setIataAirportCode(NSStr(airport.code));
        if (airport.displayName) row->setDisplayName(NSStr(airport.displayName));
        if (airport.airportName) row->setAirportName(NSStr(airport.airportName));
        if (airport.latitude) {
            // A location row is made only for an airport with a latitude. Coordinates are stored
            // as text, which is how "nan" or "200" can get into the store.
            auto location = LocationMO::createInContext(context_);
            location->setLatitude(NSStr(airport.latitude));
            location->setLongitude(NSStr(airport.longitude));
            row->setLocation(location);
        }
        return row;
    }
    // The airports, and a fresh destination list so that the screen fetches nothing.
    void storeAirports(const std::vector<Airport>& airports, bool listIsFresh = true) {
        for (const auto& airport : airports) store(airport);
        // The date on this row is what makes the list fresh. Without it the screen would fetch the
        // destinations from the backend.
        if (listIsFresh) DestinationsMO::createInContext(context_)->setSynchronizedCoreData(NSDate::date());
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes
        // on after the call.
        ASSERT_TRUE(CDK_save(context_));
    }
    // Stores one row of the search history and saves it. The age is in seconds before now, so a
    // larger age is an older search, and null texts stay unset.
    void storeSearch(const char* query, const char* header, const char* subHeader, bool isAirport, double age) {
        auto row = SearchMO::createInContext(context_);
        if (query) row->setQuery(NSStr(query));
        if (header) row->setHeader(NSStr(header));
        if (subHeader) row->setSubHeader(NSStr(subHeader));
        row->setIsAirportValue(isAirport);
        row->setLastSearch(NSDate::dateWithTimeIntervalSinceNow(-age));
        ASSERT_TRUE(CDK_save(context_));
    }

    // Makes a new screen on each call and puts it in place of the one before, so references into
    // the former screen must not be used afterwards. The half second gives the screen time to
    // settle before a test reads it.
    void show() {
        screen_ = UIViewController::makeWithNib<ORBSearchFlightStatusViewController>(NSStr("ORBSearchFlight"), nullptr);
        navigation_ = UINavigationController::makeWithRootViewController<UINavigationController>(screen_);
        app_->window()->setRootViewController(navigation_);
        app_->advance(0.5);
    }

    // Needs a screen, so show() has to come first.
    std::shared_ptr<UITableView> table() const { return screen_->tblView(); }

    // The cell the table shows for a row, as "dark|light".
    std::shared_ptr<ORBSearchOptionsCell> cellAt(std::size_t section, std::size_t row) const {
        // The order of the arguments turns round here: cellAt takes the section first, the index
        // path the row first. The result is null when there is no cell or when it is of another
        // class.
        return std::dynamic_pointer_cast<ORBSearchOptionsCell>(
            table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
    }
    // Reads a section as the user sees it, from the labels of its cells and not from the arrays
    // behind them.
    std::vector<std::string> rowsOf(std::size_t section) const {
        std::vector<std::string> rows;
        for (std::size_t row = 0; row < table()->numberOfRowsInSection(section); ++row) {
            auto cell = cellAt(section, row);
            if (!cell) {
                // A row without a cell still takes its place, so later rows keep their index and
                // the comparison shows the gap.
                rows.push_back("(no cell)");
                continue;
            }
            rows.push_back(searchTextOf(cell->darkLabel()->text()) + "|" + searchTextOf(cell->lightLabel()->text()));
        }
        return rows;
    }
    std::vector<std::string> darkTextsOf(std::size_t section) const {
        std::vector<std::string> rows;
        // Keeps what stands before the first "|". "(no cell)" has none, so find gives npos and the
        // entry stays whole.
        for (const auto& row : rowsOf(section)) rows.push_back(row.substr(0, row.find('|')));
        return rows;
    }
    // Adds to what is in the field: "o" and then "s" make the query "os". The field is tapped only
    // when it is not being edited, as keys need a first responder.
    void typeIntoQuery(const std::string& text) {
        if (!screen_->userQuery()->isFirstResponder()) app_->tap(screen_->userQuery());
        ASSERT_TRUE(app_->type(text));
    }

    std::unique_ptr<kit_view_tests::KitViewTestApp> app_;
    std::shared_ptr<ORBSearchFlightStatusViewController> screen_;
    std::shared_ptr<UINavigationController> navigation_;
    // Codes in the order they were opened, "(nil)" for an airport without one. Loops inside a test
    // do not clear it.
    std::vector<std::string> opened_;
};

TEST_F(FlightStatusSearch, TheScreenIsMadeByNameWithTheLogoTitleAndItsOwnInterfaceFile) {
    storeAirports(kAirports);  // a fresh list: nothing is fetched
    const NSClass* registered = NSClassFromString("ORBSearchFlightStatusViewController");
    ASSERT_NE(registered, nullptr);
    // Made from the class alone, without an interface file name. The controller has to find
    // "ORBSearchFlight" by itself, although its class name is longer.
    auto controller = as<UIViewController>(registered->instantiate());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->className(), "ORBSearchFlightStatusViewController");
    auto screen = as<ORBViewController>(controller);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->TitleType(), ORBTitleTypeLogo);
    EXPECT_EQ(screen->titleString(), nullptr);
    ASSERT_NE(controller->nibName(), nullptr) << "no interface file of that name in the bundle";
    EXPECT_EQ(controller->nibName()->text(), "ORBSearchFlight");
    // The file's view, not the plain view of the application frame.
    auto view = controller->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewController().get(), controller.get());
    EXPECT_NE(view->backgroundColor(), nullptr);
    EXPECT_LT(view->frame().size.height, 548);
    auto search = as<ORBSearchFlightStatusViewController>(controller);
    ASSERT_TRUE(search->userQuery() && search->tblView() && search->cleanUpButton() && search->searchView());
    EXPECT_EQ(searchTextOf(search->userQuery()->placeholder()), "Airport or flight number");
    EXPECT_EQ(searchTextOf(search->liveSearchLabel()->text()), "Matching airports");
    EXPECT_EQ(searchTextOf(search->airportsNearbyLabel()->text()), "Airports near you");
    EXPECT_EQ(searchTextOf(search->latestSearchHeaderLabel()->text()), "Recent searches");
    // Compares addresses, not contents: with one shared array, a change to the live list is a
    // change to what the table shows.
    EXPECT_EQ(search->liveSearchArray().get(), search->sectionContents()->objectForKey("Search").get())
        << "the live list and the section's contents are one array";
}

TEST_F(FlightStatusSearch, TypingNarrowsInDistanceOrderAndNeverAddsBack) {
    storeAirports(kAirports);
    // A route end repeats Oslo without a location: one row per code survives.
    store({"OSL", "Oslo route end", nullptr, nullptr, nullptr});
    ASSERT_TRUE(CDK_save(context_));
    show();
    const struct {
        // Two of the names are actions, "backspace" and "clear"; any other is typed as text. The
        // steps build on each other, so their order matters.
        const char* step;
        // The rows after the step. "os" leaves Oslo and Mosjøen, as both contain it, and "osl"
        // leaves Oslo alone.
        std::vector<std::string> rows;
    } steps[] = {
        {"o",
         {"Oslo|- Oslo Airport Gardermoen (OSL)", "Sandefjord|- Torp (TRF)", "Bergen|- Bergen Airport Flesland (BGO)",
          "Stockholm|- Arlanda (ARN)", "Copenhagen|- Kastrup (CPH)", "Mosjøen|- Mosjøen Kjærstad (MJF)",
          "London|- Heathrow (LHR)"}},
        {"s", {"Oslo|- Oslo Airport Gardermoen (OSL)", "Mosjøen|- Mosjøen Kjærstad (MJF)"}},
        {"l", {"Oslo|- Oslo Airport Gardermoen (OSL)"}},
        {"backspace", {"Oslo|- Oslo Airport Gardermoen (OSL)"}},
        {"backspace", {"Oslo|- Oslo Airport Gardermoen (OSL)"}},
        {"clear", {}},
        {"O",
         {"Oslo|- Oslo Airport Gardermoen (OSL)", "Sandefjord|- Torp (TRF)", "Bergen|- Bergen Airport Flesland (BGO)",
          "Stockholm|- Arlanda (ARN)", "Copenhagen|- Kastrup (CPH)", "Mosjøen|- Mosjøen Kjærstad (MJF)",
          "London|- Heathrow (LHR)"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const std::string name = step.step;
        if (name == "backspace") {
            // After two of these the query is "o" again, but the list still holds only Oslo,
            // because a change of the query searches the rows that are left.
            ASSERT_TRUE(app_->key(UIKeyboardKey::Backspace));
        } else if (name == "clear") {
            // Clearing empties the list and ends the narrowing, so the "O" after it starts again
            // from all seven airports and finds them in upper case too.
            app_->tap(screen_->cleanUpButton());
        } else {
            typeIntoQuery(name);
        }
        app_->advance(0.5);
        EXPECT_EQ(rowsOf(0), step.rows);
        // The table's rows and the list behind them must agree in number after each step.
        EXPECT_EQ(screen_->liveSearchArray()->count(), step.rows.size());
    }
}

TEST_F(FlightStatusSearch, ThreeKeystrokesWithinATenthOfASecondLeaveTheTableInStepWithTheList) {
    storeAirports(kAirports);
    show();
    typeIntoQuery("o");
    // The keys come 0.03 seconds apart, far less than the half second other tests wait after
    // typing, so each change of the list meets a table that has had little time to follow the
    // last.
    app_->advance(0.03);
    typeIntoQuery("s");
    app_->advance(0.03);
    typeIntoQuery("l");
    app_->advance(0.6);
    EXPECT_EQ(darkTextsOf(0), std::vector<std::string>{"Oslo"});
}

TEST_F(FlightStatusSearch, TheNearbySectionListsTheNearestThreeOrAllOfFewer) {
    const struct {
        const char* name;
        std::vector<Airport> airports;
        // The case without a fix uses 0, 0, which counts as no position, so its rows come in
        // stored order: London, Mosjøen, Bergen.
        double latitude, longitude;
        std::vector<std::string> nearby;
    } cases[] = {
        {"seven candidates from the demo position", kAirports, 60.1976, 11.1004, {"Oslo", "Sandefjord", "Bergen"}},
        {"no fix yet: stored order", kAirports, 0, 0, {"London", "Mosjøen", "Bergen"}},
        {"three candidates",
         {kAirports[0], kAirports[2], kAirports[4]},
         60.1976,
         11.1004,
         {"Oslo", "Bergen", "London"}},
        {"unlocated, NaN and out-of-range go last",
         {{"XNA", "Nowhere", nullptr, "nan", "nan"},
          {"XEM", "Empty", nullptr, "", ""},
          {"XOR", "Outside", nullptr, "200", "10"},
          kAirports[0],
          kAirports[6]},
         60.1976,
         11.1004,
         {"Sandefjord", "London", "Nowhere"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)DestinationMO::truncateAllInContext(context_);
        (void)DestinationsMO::truncateAllInContext(context_);
        // All cases run in one fixture, so the destination tables are emptied first. Otherwise the
        // airports of the case before would be candidates here too.
        storeAirports(c.airports);
        setPosition(c.latitude, c.longitude);
        show();
        // In the last case only Sandefjord and London have usable places. The third row is
        // Nowhere, the first of the unusable ones in stored order.
        EXPECT_EQ(darkTextsOf(1), c.nearby);
        app_->tap(cellAt(1, 0));
        app_->advance(0.5);
        ASSERT_FALSE(opened_.empty());
        // Earlier cases leave their codes in opened_, so only the last one belongs to this tap. It
        // must be the code of the airport at the head of the nearby list.
        EXPECT_EQ(opened_.back(),
                  screen_->nearbyAirports()->count()
                      ? searchTextOf(as<DestinationMO>(screen_->nearbyAirports()->objectAtIndex(0))->iataAirportCode())
                      : "");
    }
}

TEST_F(FlightStatusSearch, WithNothingStoredTheNearbyRowSpinsUntilTheDestinationListAnswers) {
    // The answer is held back so that the state during the fetch can be looked at. This has to be
    // set before show(), which starts the fetch.
    backend().script("V1/Config/GetDestinations", DemoAnswer::endpoint().held());
    show();
    ASSERT_TRUE(screen_->isSearchingForNearbyAirports());
    ASSERT_EQ(table()->numberOfRowsInSection(1), 1u);
    auto spinner = cellAt(1, 0);
    // While the fetch runs, the section has one row, which shows the spinner in place of the arrow
    // and has an empty text.
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->activityIndicator()->isHidden());
    EXPECT_TRUE(spinner->activityIndicator()->isAnimating());
    EXPECT_TRUE(spinner->actionIndicator()->isHidden());
    EXPECT_EQ(searchTextOf(spinner->darkLabel()->text()), "");
    app_->tap(spinner);
    EXPECT_TRUE(opened_.empty()) << "the spinner row opens nothing";

    // The request must have reached the backend before its answer can be released.
    ASSERT_TRUE(backend().waitUntilHeld("V1/Config/GetDestinations"));
    backend().release("V1/Config/GetDestinations");
    // The answer arrives in its own time, so the test waits for the state to change and does not
    // step the clock by a fixed amount.
    ASSERT_TRUE(app_->waitFor([&] { return !screen_->isSearchingForNearbyAirports(); }, 10));
    app_->advance(0.5);
    // The demo list's three nearest airports to Gardermoen.
    EXPECT_EQ(darkTextsOf(1), (std::vector<std::string>{"Oslo", "Sandefjord", "Bergen"}));
    EXPECT_TRUE(cellAt(1, 0)->activityIndicator()->isHidden());
}

// The typed query is matched against the candidates of the moment: a list
// that arrives after a first keystroke is what the next keystroke searches.
TEST_F(FlightStatusSearch, AQueryTypedAfterTheDestinationListArrivesMatchesItsAirports) {
    backend().script("V1/Config/GetDestinations", DemoAnswer::endpoint().held());
    show();
    typeIntoQuery("o");
    app_->advance(0.5);
    EXPECT_EQ(screen_->liveSearchArray()->count(), 0u) << "nothing stored, nothing to match yet";

    ASSERT_TRUE(backend().waitUntilHeld("V1/Config/GetDestinations"));
    backend().release("V1/Config/GetDestinations");
    ASSERT_TRUE(app_->waitFor([&] { return !screen_->isSearchingForNearbyAirports(); }, 10));
    // The query is now "os". The empty result of "o" must not limit it, as the airports came in
    // after that search.
    typeIntoQuery("s");
    app_->advance(0.5);
    const auto rows = darkTextsOf(0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "Oslo");
    // Every match must hold "os" in one of its own fields. The "|" between them keeps a match from
    // forming across two fields.
    for (std::size_t at = 0; at < screen_->liveSearchArray()->count(); ++at) {
        auto destination = as<DestinationMO>(screen_->liveSearchArray()->objectAtIndex(at));
        const std::string texts = searchTextOf(destination->displayName()) + "|" +
                                  searchTextOf(destination->iataAirportCode()) + "|" +
                                  searchTextOf(destination->airportName());
        EXPECT_NE(ORBFlightStatusSearchRules::lowerCased(texts).find("os"), std::string::npos) << texts;
    }
}

TEST_F(FlightStatusSearch, ReturnOpensTheFirstLiveMatchOrNothingAndEndsEditing) {
    storeAirports(kAirports);
    show();
    // No airport contains "zz", so Return has nothing to open, but it must still end the editing.
    typeIntoQuery("zz");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(screen_->userQuery()->isFirstResponder());

    // Without this the next text would be added to the old one and make "zzTORP", which matches
    // nothing.
    app_->tap(screen_->cleanUpButton());
    typeIntoQuery("TORP");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    // "TORP" is found in the name Sandefjord-Torp, and what is opened is that airport's code.
    EXPECT_EQ(opened_, std::vector<std::string>{"TRF"});
    EXPECT_FALSE(screen_->userQuery()->isFirstResponder());
}

// Without a replacement a chosen airport pushes its board: arrivals, query type 0.
TEST_F(FlightStatusSearch, AChosenAirportPushesItsBoard) {
    // Takes away the fixture's recorder, so that the controller's own way of opening a result
    // runs.
    ORBSearchFlightStatusViewController::setResultOpener(nullptr);
    storeAirports(kAirports);
    show();
    typeIntoQuery("TORP");
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(1.0);
    // Null when something other than the board is on top, for example when nothing was pushed.
    auto board = std::dynamic_pointer_cast<ORBSearchFlightResultViewController>(navigation_->topViewController());
    ASSERT_TRUE(board);
    EXPECT_EQ(searchTextOf(board->query()), "TRF");
    EXPECT_EQ(board->queryType(), 0);
    // The search screen at the root and the board above it.
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(FlightStatusSearch, HistoryRowsShowTheirHeaderAndOpenAKnownCodeOnly) {
    storeAirports(kAirports);
    storeSearch("osl", "Oslo-Gardermoen", "OSL", true, 60);
    storeSearch("xyz", "Nowhere", "XYZ", false, 30);
    // A history row with no texts at all. It is shown as "|- ()", with the missing header and code
    // read as empty.
    storeSearch(nullptr, nullptr, nullptr, true, 10);
    show();
    // Newest first: the ages 10, 30 and 60 seconds give the reverse of the order in which the rows
    // were stored.
    EXPECT_EQ(rowsOf(2), (std::vector<std::string>{"|- ()", "Nowhere|- (XYZ)", "Oslo|- Gardermoen (OSL)"}));
    // The stored airport flag picks the icon: Nowhere was stored with false and gets the flight
    // icon, Oslo with true and gets the location icon.
    EXPECT_EQ(cellAt(2, 1)->icon()->image(), ORBImageNamed("icon_flight.png"));
    EXPECT_EQ(cellAt(2, 2)->icon()->image(), ORBImageNamed("icon_location.png"));
    // Neither tap may open anything: no stored airport has the code XYZ, and the row at the top
    // has no code.
    app_->tap(cellAt(2, 1));
    app_->tap(cellAt(2, 0));
    app_->advance(0.5);
    EXPECT_TRUE(opened_.empty());
    app_->tap(cellAt(2, 2));
    app_->advance(0.5);
    EXPECT_EQ(opened_, std::vector<std::string>{"OSL"});
}

TEST_F(FlightStatusSearch, HeadersAndFootersFollowTheSectionsContents) {
    storeAirports(kAirports);
    show();
    // The screen is asked directly as the table's delegate, so the values are its own answers and
    // not the layout the table makes of them.
    auto& source = static_cast<UITableViewDelegate&>(*screen_);
    const CGFloat header = screen_->nearbyAirportsViewHeader()->frame().size.height;
    ASSERT_GT(header, 0);
    EXPECT_EQ(source.tableViewHeightForHeaderInSection(*table(), 0), 0.0) << "no live matches";
    EXPECT_EQ(source.tableViewHeightForHeaderInSection(*table(), 1), header);
    EXPECT_EQ(source.tableViewHeightForHeaderInSection(*table(), 2), 0.0) << "no history";
    // With no history below it the nearby section has no footer at all, while the live section
    // keeps one of height 1 even when empty.
    EXPECT_EQ(source.tableViewHeightForFooterInSection(*table(), 1), 0.0);
    EXPECT_EQ(source.tableViewViewForFooterInSection(*table(), 1), nullptr);
    EXPECT_EQ(source.tableViewHeightForFooterInSection(*table(), 0), 1.0);
    EXPECT_EQ(source.tableViewHeightForRowAtIndexPath(*table(), NSIndexPath::indexPathForRow(0, 1)), 37.0);

    storeSearch("osl", "Oslo-Gardermoen", "OSL", true, 60);
    show();
    // show() has put a new screen in place, and source still refers to the former one, so a new
    // reference is needed.
    auto& withHistory = static_cast<UITableViewDelegate&>(*screen_);
    EXPECT_EQ(withHistory.tableViewHeightForHeaderInSection(*table(), 2), header);
    EXPECT_EQ(withHistory.tableViewHeightForFooterInSection(*table(), 1), 1.0);
    // One history row is enough to give the nearby section a footer again, this time with a view
    // of its own.
    EXPECT_EQ(withHistory.tableViewViewForFooterInSection(*table(), 1), screen_->tblNoFooter());
    EXPECT_NE(withHistory.tableViewViewForFooterInSection(*table(), 0), screen_->tblNoFooter())
        << "one view cannot be the footer of two sections";
}

TEST_F(FlightStatusSearch, TheLightLabelStartsFivePointsAfterTheDarkText) {
    // Latitudes 60, 61 and 62 are about 0.2, 0.8 and 1.8 degrees from the fixture's position, so
    // the rows come in the order AAA, BBB, CCC.
    storeAirports({{"AAA", "A-B-C", nullptr, "60", "11"},
                   {"BBB", "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch-Station", nullptr, "61", "11"},
                   {"CCC", "-", nullptr, "62", "11"}});
    show();
    auto shortRow = cellAt(1, 0);
    auto longRow = cellAt(1, 1);
    auto dashOnly = cellAt(1, 2);
    ASSERT_TRUE(shortRow && longRow && dashOnly);
    EXPECT_EQ(searchTextOf(shortRow->lightLabel()->text()), "- B-C (AAA)") << "the remainder stays whole";
    EXPECT_EQ(searchTextOf(dashOnly->darkLabel()->text()), "");
    // The two spaces are right: "- ", then the empty rest of the name, then " (CCC)".
    EXPECT_EQ(searchTextOf(dashOnly->lightLabel()->text()), "-  (CCC)");
    // The dark label of the short row also serves as the measure for the other two rows below.
    const CGRect dark = shortRow->darkLabel()->frame();
    const CGFloat shortX = shortRow->lightLabel()->frame().origin.x;
    EXPECT_GT(shortX, dark.origin.x + 5.0);
    EXPECT_LT(shortX, dark.origin.x + 5.0 + 30.0) << "one letter is narrow";
    // A dark text wider than its label is measured within the label's width.
    EXPECT_EQ(longRow->lightLabel()->frame().origin.x, dark.origin.x + dark.size.width + 5.0);
    // An empty dark text has no width, so only the gap of five points is left.
    EXPECT_EQ(dashOnly->lightLabel()->frame().origin.x, dark.origin.x + 5.0);
    EXPECT_EQ(shortRow->lightLabel()->frame().origin.y, longRow->lightLabel()->frame().origin.y);
}

TEST_F(FlightStatusSearch, TheMenuBroadcastsEndEditingOnlyWhileTheScreenIsShown) {
    storeAirports(kAirports);
    show();
    typeIntoQuery("o");
    ASSERT_TRUE(screen_->userQuery()->isFirstResponder());
    NSNotificationCenter::defaultCenter()->postNotificationName("ORBDisplayMenu", nullptr);
    EXPECT_FALSE(screen_->userQuery()->isFirstResponder());

    // Covered and shown again: observed again, once.
    auto cover = UIViewController::make<UIViewController>();
    // Pushing another controller and popping it makes the search screen disappear and appear
    // again. The clock steps give both changes time to finish.
    navigation_->pushViewController(cover, false);
    app_->advance(0.5);
    navigation_->popViewControllerAnimated(false);
    app_->advance(0.5);
    typeIntoQuery("s");
    // The field has to be in editing again, or the last check would hold without the broadcast
    // doing anything.
    ASSERT_TRUE(screen_->userQuery()->isFirstResponder());
    NSNotificationCenter::defaultCenter()->postNotificationName("ORBDisplayNotifications", nullptr);
    EXPECT_FALSE(screen_->userQuery()->isFirstResponder());
}

TEST_F(FlightStatusSearch, TwoThousandAirportsAndOddNamesGiveRowsNotCrashes) {
    // Airport holds bare pointers, so these vectors keep the texts alive while store() reads them.
    std::vector<std::string> codes, names;
    for (int at = 0; at < 2000; ++at) {
        codes.push_back("Q" + std::to_string(at));
        // Numbers divisible by 3 get an empty name. Further down those divisible by 5 get none at
        // all, and those divisible by 7 get a latitude of "nan".
        names.push_back(at % 3 == 0 ? std::string() : "Place-" + std::to_string(at));
    }
    for (int at = 0; at < 2000; ++at) {
        store(
            {codes[at].c_str(), at % 5 == 0 ? nullptr : names[at].c_str(), nullptr, at % 7 == 0 ? "nan" : "59", "10"});
    }
    // One row with nothing set. Its missing code is a key of its own, so it is kept and makes the
    // count 2001.
    store({nullptr, nullptr, nullptr, nullptr, nullptr});
    DestinationsMO::createInContext(context_)->setSynchronizedCoreData(NSDate::date());
    ASSERT_TRUE(CDK_save(context_));
    show();
    EXPECT_EQ(screen_->destinations()->count(), 2001u);
    typeIntoQuery("place-19");
    app_->advance(0.5);
    // Numbers starting with 19 are 19, 190 to 199 and 1900 to 1999. Without those divisible by 3
    // or 5, which have no name, 1, 6 and 54 are left, 61 in all. Rows with an unusable latitude
    // still match.
    EXPECT_EQ(screen_->liveSearchArray()->count(), 61u);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 61u);
}

TEST_F(FlightStatusSearch, TheScreenWithATypedQueryOverAllThreeSectionsLooksRight) {
    storeAirports(kAirports);
    storeSearch("osl", "Oslo-Gardermoen", "OSL", true, 60);
    storeSearch("bgo", "Bergen", "BGO", true, 120);
    show();
    typeIntoQuery("os");
    app_->advance(0.5);
    // Checked before the picture, so that a wrong list is reported by its texts and not as a
    // difference between images.
    ASSERT_EQ(darkTextsOf(0), (std::vector<std::string>{"Oslo", "Mosjøen"}));
    screen_->removeKeyboard();  // the keyboard would cover the history
    app_->advance(0.5);
    EXPECT_TRUE(wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app_->snapshot()),
                                                  wayminder::testing::goldenPath("flight-status-search")));
}

TEST_F(FlightStatusSearch, PullingTheListDownMovesTheSearchBarAndTheBottomEndsEditing) {
    // Enough matches of "o" for a list taller than the screen.
    std::vector<std::string> codes;
    // The codes P10 to P29 are all different, as rows with the same code would shrink to one.
    for (int at = 0; at < 20; ++at) codes.push_back("P" + std::to_string(10 + at));
    // These rows are not saved here: storeAirports saves the same context on the next line.
    for (const auto& code : codes) store({code.c_str(), "Port", nullptr, "59", "10"});
    storeAirports(kAirports);
    show();
    auto bar = screen_->searchView();
    const CGFloat x = bar->center().x;
    // A negative offset is the list pulled down past its top. The bar follows by the same 30
    // points, and only vertically.
    table()->setContentOffset(CGPointMake(0, -30));
    EXPECT_EQ(bar->center().y, bar->bounds().size.height / 2 + 30);
    EXPECT_EQ(bar->center().x, x);
    table()->setContentOffset(CGPointMake(0, 0));
    EXPECT_EQ(bar->center().y, bar->bounds().size.height / 2);

    typeIntoQuery("o");
    app_->advance(0.5);
    ASSERT_TRUE(screen_->userQuery()->isFirstResponder());
    table()->setContentOffset(CGPointMake(0, 10));
    EXPECT_TRUE(screen_->userQuery()->isFirstResponder()) << "far from the bottom";
    // The offset at which the last row meets the lower edge: a content of 900 points in a table of
    // 500 would give 400.
    const CGFloat bottom = table()->contentSize().height - table()->bounds().size.height;
    // One point past the bottom. The max keeps the offset positive should the content be shorter
    // than the table.
    table()->setContentOffset(CGPointMake(0, std::max<CGFloat>(bottom, 0) + 1));
    EXPECT_FALSE(screen_->userQuery()->isFirstResponder()) << "the keyboard goes at the bottom of the list";
}

}  // namespace

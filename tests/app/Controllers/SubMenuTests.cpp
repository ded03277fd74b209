// The side menu as the container's left panel: its seven entries rebuilt at
// each opening (the log-in row, the check-in switch), the cell shapes, and
// what choosing an entry opens.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "Cells/ORBSubMenuCell.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMyProfileViewController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBSubMenuDO.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSUserDefaults.h"
#include "MenuControllerTest.h"
#include "Misc/CustomPageControl.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

namespace menu_controller_tests {
namespace {

// Checks the side menu end to end: the tests store users, configurations and segments in an
// in-memory context, open the panel through its container, then read the entries and cells or
// choose a row and look at the top of the container's stack. The fixture below owns the panel,
// while the container, the driver and the context come from its base. Data has to be saved before
// the menu opens, because the entries are built at the opening. Time passes only when a test
// advances the driver, so each check depends on how far the clock has been moved since the last
// action.
std::string rect(CGRect r) {
    std::ostringstream out;
    out << "(" << r.origin.x << " " << r.origin.y << " " << r.size.width << " " << r.size.height << ")";
    return out.str();
}

// Keeps one panel for the length of a test and hands it to the container at set-up, so the tests
// can open it through the container and question it directly. The helpers that store data save at
// once, and what they store shows up at the next openMenu().
class SideMenu : public MenuControllerTest {
protected:
    void SetUp() override {
        MenuControllerTest::SetUp();
        // Set before the panel is made and removed again in TearDown, since the standard defaults
        // are shared by the whole process and would carry the flag into other tests.
        NSUserDefaults::standardUserDefaults()->setBoolForKey(true, ORBReturningUserDefault);
        menuPanel_ = UIViewController::make<ORBSubMenuViewController>();
        menu_->setLeftController(menuPanel_);
    }
    // Undoes SetUp in reverse: the fixture's default and its hold on the panel go first, the
    // base's container and store last.
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBReturningUserDefault);
        menuPanel_ = nullptr;
        MenuControllerTest::TearDown();
    }
    // The opening is animated, so the clock moves half a second for it to finish. A row chosen
    // while the container still moves is ignored, as the last test shows.
    void openMenu() {
        menu_->showLeftController(true);
        app_->advance(0.5);
    }
    // Gives nil when the table has no cell on screen for the row or the cell is of another class,
    // so callers assert the result before using it.
    std::shared_ptr<ORBSubMenuCell> cellAt(std::size_t row) {
        auto table = menuPanel_->tableView();
        return as<ORBSubMenuCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // Calls the table's delegate method directly instead of sending a touch. Whether the cell
    // accepts touches plays no part here; the check-in test looks at that separately.
    void choose(std::size_t row) {
        menuPanel_->tableViewDidSelectRowAtIndexPath(*menuPanel_->tableView(), NSIndexPath::indexPathForRow(row, 0));
    }
    // Replaces the configuration stored before, so that just one is left. A null argument leaves
    // the switch unset on a stored configuration, which is not the same as having no configuration
    // at all.
    void storeConfiguration(const char* checkinenabled) {
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        if (checkinenabled) configuration->setCheckinenabled(NSStr(checkinenabled));
        ASSERT_TRUE(CDK_save(context_));
    }
    // A booking whose one slice allows check-in and whose segment is open for it.
    void storeSegmentOpenForCheckin(const char* reference, bool withBooking = true) {
        auto slice = SliceMO::createInContext(context_);
        slice->setCheckinAllowedValue(true);
        // The reference is read only inside this branch, so a caller that wants a slice without a
        // booking may pass null for it.
        if (withBooking) {
            auto booking = BookingMO::createInContext(context_);
            booking->setReference(NSStr(reference));
            booking->setIsTraveledValue(false);
            slice->setBooking(booking);
        }
        auto segment = SegmentMO::createInContext(context_);
        segment->setSlice(slice);
        auto info = CheckInInfoMO::createInContext(context_);
        info->setCheckinStatusValue(2);
        segment->setCheckinInfo(info);
        ASSERT_TRUE(CDK_save(context_));
    }
    // A user without `points` has no balance stored (registered on this phone, the profile not asked for).
    void logIn(const char* first, const char* last, std::optional<int> points) {
        auto user = UserMO::createInContext(context_);
        user->setUserName(NSStr("traveller@example.com"));
        user->setFirstName(NSStr(first));
        user->setLastName(NSStr(last));
        // Tests whether a number was given, not its value: a balance of 0 would be stored, while
        // nullopt leaves the attribute unset.
        if (points) user->setRewardBalanceValue(*points);
        user->setLoggedInValue(true);
        ASSERT_TRUE(CDK_save(context_));
    }

    std::shared_ptr<ORBSubMenuViewController> menuPanel_;
};

TEST_F(SideMenu, SevenEntriesWithTheLogInRowFirst) {
    openMenu();
    const auto& entries = menuPanel_->controllers();
    // An assertion rather than an expectation, because the loop below indexes rows 0 to 6 without
    // checking.
    ASSERT_EQ(entries.size(), 7u);
    struct Expected {
        const char* text;
        const char* image;
        int type;
        double height;
    };
    // The height follows from the type: 58 for type 1, 52 for 2, 44 for 3 and 50 for 4. Changing
    // an entry's type therefore changes its row height as well.
    const Expected expected[] = {{"Log in", "icon_profile.png", 1, 58},      {"My reservations", "icon_tag.png", 2, 52},
                                 {"Add reservation", "icon_add.png", 3, 44}, {"Check in", "icon_login.png", 3, 44},
                                 {"Flight status", "icon_clock.png", 4, 50}, {"Contact us", "icon_phone.png", 2, 52},
                                 {"Settings", "icon_settings.png", 4, 50}};
    auto table = menuPanel_->tableView();
    for (std::size_t row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(entries[row]->mainText()->text(), expected[row].text);
        EXPECT_EQ(entries[row]->image()->text(), expected[row].image);
        EXPECT_EQ(entries[row]->type(), expected[row].type);
        EXPECT_EQ(menuPanel_->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(row, 0)),
                  expected[row].height);
        // Makes sure the named icon can really be loaded, which comparing the names alone would
        // not show.
        EXPECT_TRUE(UIImage::imageNamed(expected[row].image));
    }
    // Logged out: one line, at y 7.
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->subText()->text()->text(), "");
    EXPECT_EQ(rect(cell->mainText()->frame()), "(65 7 150 30)");
}

TEST_F(SideMenu, ALogInBetweenTwoOpeningsChangesTheFirstRow) {
    openMenu();
    EXPECT_EQ(cellAt(0)->mainText()->text()->text(), "Log in");
    // The panel has to be closed before the log-in, as the row picks up the new user only when the
    // menu is opened again.
    menu_->showRootController(false);
    app_->advance(0.5);
    logIn("Kari", "Nordmann", 1250);
    openMenu();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    // The last name comes first. With points to show below it, the name also moves up from y 7 to
    // y 0.
    EXPECT_EQ(cell->mainText()->text()->text(), "Nordmann Kari");
    EXPECT_EQ(cell->subText()->text()->text(), "1250 points");
    EXPECT_EQ(rect(cell->mainText()->frame()), "(65 0 150 30)");
}

// An unset balance reads as zero points instead of leaving the second line blank.
TEST_F(SideMenu, AUserWithoutAStoredBalanceHasNoPoints) {
    logIn("Nora", "Berg", std::nullopt);
    openMenu();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->subText()->text()->text(), "0 points");
}

// The entry needs both conditions at once, and the switch counts only when its text is exactly
// "true": "TRUE" and "1" leave it off even with an open segment. The entry's flag and the cell's
// look and touch handling must agree.
TEST_F(SideMenu, CheckInNeedsTheSwitchAndAnOpenSegment) {
    struct Case {
        const char* name;
        const char* checkinenabled;  // nil: no configuration
        bool segment;
        bool enabled;
    };
    const Case cases[] = {{"no configuration", nullptr, true, false},
                          {"switch on, no segment", "true", false, false},
                          {"capitals", "TRUE", true, false},
                          {"one", "1", true, false},
                          {"empty", "", true, false},
                          {"on with a segment", "true", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)SegmentMO::truncateAllInContext(context_);
        (void)ConfigurationMO::truncateAllInContext(context_);
        // Clears what the previous case stored, otherwise its segment would still be open in the
        // case that expects none. Bookings and slices may stay, since without a segment they do
        // not enable the entry.
        ASSERT_TRUE(CDK_save(context_));
        if (c.checkinenabled) storeConfiguration(c.checkinenabled);
        if (c.segment) storeSegmentOpenForCheckin("CHK");
        openMenu();
        EXPECT_EQ(menuPanel_->controllers()[3]->enabled(), c.enabled);
        auto cell = cellAt(3);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->isUserInteractionEnabled(), c.enabled);
        EXPECT_EQ(cell->image()->alpha(), c.enabled ? 1.0 : ORBSubMenuDisabledAlpha);
        EXPECT_EQ(cell->arrow()->alpha(), c.enabled ? 1.0 : ORBSubMenuDisabledAlpha);
        EXPECT_EQ(cell->mainText()->isEnabled(), c.enabled);
        // Closes the panel so that the next case's openMenu() is a real opening and rebuilds the
        // entries from the new data.
        menu_->showRootController(false);
        app_->advance(0.5);
    }
}

TEST_F(SideMenu, CellShapes) {
    struct Case {
        int type;
        const char* subText;
        const char* background;
        const char* mainText;
        const char* subFrame;
        const char* arrow;
        double iconShift;
    };
    // For type 1 the main text sits at y 0 above a second line and at y 7 without one, where an
    // empty and a null sub text count alike. Type 7 stands for a type the cell does not know: it
    // gets no background and no frames, but its icon is still set.
    const Case cases[] = {
        {1, "12 points", "cell_bg_single", "(65 0 150 30)", "(65 25 150 30)", "(225 17 25 25)", 0},
        {1, "", "cell_bg_single", "(65 7 150 30)", "(65 25 150 30)", "(225 17 25 25)", 0},
        {1, nullptr, "cell_bg_single", "(65 7 150 30)", "(65 25 150 30)", "(225 17 25 25)", 0},
        {2, nullptr, "cell_bg_top", "(65 13 150 30)", "(0 0 0 0)", "(225 19 25 25)", 3},
        {3, nullptr, "cell_bg_standard", "(65 12 150 30)", "(0 0 0 0)", "(225 8 25 25)", -1},
        {4, nullptr, "cell_bg_buttom", "(65 7 150 30)", "(0 0 0 0)", "(225 8 25 25)", -4},
        {7, nullptr, nullptr, "(0 0 0 0)", "(0 0 0 0)", "(0 0 0 0)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh cell for each case, because setInfo moves the icon relative to where the
        // interface file put it and a reused cell would add up the shifts.
        auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBSubMenuCell", menuPanel_);
        auto cell = as<ORBSubMenuCell>(objects->objectAtIndex(0));
        ASSERT_TRUE(cell);
        // Has to be read before setInfo. With type 2, for example, an icon starting at y 10 would
        // have to end at y 13.
        const CGFloat iconY = cell->image()->frame().origin.y;
        cell->setInfo(ORBSubMenuDO::make(NSStr("Main"), c.subText ? NSStr(c.subText) : nullptr, NSStr("icon_tag.png"),
                                         c.type, 2, true));
        EXPECT_EQ(rect(cell->mainText()->frame()), c.mainText);
        EXPECT_EQ(rect(cell->subText()->frame()), c.subFrame);
        EXPECT_EQ(rect(cell->arrow()->frame()), c.arrow);
        EXPECT_EQ(cell->image()->frame().origin.y, iconY + c.iconShift);
        EXPECT_EQ(cell->image()->image(), UIImage::imageNamed("icon_tag.png"));
        if (c.background) {
            auto background = UIImage::imageNamed(std::string(c.background) + ".png");
            auto selected = UIImage::imageNamed(std::string(c.background) + "_s.png");
            // Without this a missing image would go unnoticed, as the comparisons below would then
            // match null with null.
            ASSERT_TRUE(background && selected);
            EXPECT_EQ(cell->backgroundImage()->image(), background);
            EXPECT_EQ(cell->selectedBackgroundImage()->image(), selected);
            // The background view takes its height from the image, so swapping the artwork resizes
            // it.
            EXPECT_EQ(cell->backgroundView()->frame().size.height, background->size().height);
        } else {
            EXPECT_FALSE(cell->backgroundImage()->image());
            EXPECT_FALSE(cell->selectedBackgroundImage()->image());
        }
    }
}

TEST_F(SideMenu, ChoosingAnEntryOpensItsScreenOrOnlyClosesThePanel) {
    openMenu();
    // Flight status: a new screen, then, chosen again, the panel only closes.
    choose(4);
    app_->advance(1.0);
    auto flightStatus = as<ORBSearchFlightStatusViewController>(menu_->viewControllers().back());
    ASSERT_TRUE(flightStatus);
    openMenu();
    choose(4);
    app_->advance(1.0);
    // Compares the controller itself and not just its class: a second flight status screen on top
    // would fail here.
    EXPECT_EQ(menu_->viewControllers().back(), flightStatus);
    EXPECT_FALSE(menu_->showingLeftView());

    struct Case {
        std::size_t row;
        std::function<bool(const std::shared_ptr<UIViewController>&)> opened;
    };
    // The rows run one after another on the same stack, each checked by the class of the screen on
    // top. Row 0 expects the welcome screen, which holds only while nobody is logged in, so the
    // log-in comes after the loop.
    const Case cases[] = {
        {0, [](const auto& top) { return as<ORBWelcomViewController>(top) != nullptr; }},
        {5, [](const auto& top) { return as<ORBContactViewController>(top) != nullptr; }},
        {6, [](const auto& top) { return as<ORBSettingsViewController>(top) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        openMenu();
        choose(c.row);
        app_->advance(1.0);
        EXPECT_TRUE(c.opened(menu_->viewControllers().back()));
    }
    logIn("Kari", "Nordmann", 10);
    openMenu();
    choose(0);
    app_->advance(1.0);
    EXPECT_TRUE(as<ORBMyProfileViewController>(menu_->viewControllers().back()));
}

// The scroll asked for by the row must come between a quarter and half a second after the choice.
// Both sides of that window are checked, so a changed delay has to stay inside it.
TEST_F(SideMenu, TheFrontPageRowsScrollItALittleLater) {
    // Without bookings the front page holds the front banner, the no-booking
    // page and the add-booking page.
    struct Case {
        std::size_t row;
        const char* name;
        long page;
    };
    const Case cases[] = {{1, "my trips", 1}, {2, "add a trip", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openMenu();
        choose(c.row);
        auto frontpage = as<ORBFrontpageController>(menu_->viewControllers().back());
        ASSERT_TRUE(frontpage);
        // Puts the front page back on its first page while the menu's scroll is still pending.
        // Otherwise the check for page 0 could fail in the second case, after the first one has
        // scrolled to page 1.
        frontpage->scrollToAdBanner(nullptr);
        app_->advance(0.25);
        ASSERT_TRUE(frontpage->pageControl());
        EXPECT_EQ(frontpage->pageControl()->currentPage(), 0) << "not yet";
        app_->advance(0.25);
        EXPECT_EQ(frontpage->pageControl()->currentPage(), c.page);
        EXPECT_EQ(frontpage->pageControl()->numberOfPages(), 3);
    }
}

TEST_F(SideMenu, CheckInScrollsTheFrontPageToTheBookingAndStopsQuietlyWithoutOne) {
    storeConfiguration("true");
    storeSegmentOpenForCheckin("CHK123");
    openMenu();
    choose(3);
    // Long enough for the panel to close and the delayed scroll to finish; the page control is
    // read only after that.
    app_->advance(1.5);
    auto frontpage = as<ORBFrontpageController>(menu_->viewControllers().back());
    ASSERT_TRUE(frontpage);
    ASSERT_TRUE(frontpage->pageControl());
    EXPECT_EQ(frontpage->pageControl()->currentPage(), 1) << "the page of CHK123, the only booking";
    // Page 1 alone would also fit the no-booking page, so the booking behind the page is fetched
    // and its reference compared.
    auto booking = frontpage->fetchBookingCorespondingToCurrentPageIndex();
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->reference()->text(), "CHK123");

    // A segment whose slice has lost its booking: nothing opens.
    (void)SegmentMO::truncateAllInContext(context_);
    (void)BookingMO::truncateAllInContext(context_);
    ASSERT_TRUE(CDK_save(context_));
    storeSegmentOpenForCheckin(nullptr, false);
    auto top = menu_->viewControllers().back();
    // Called on the panel directly, with the menu closed, so nothing but this call could change
    // the stack before the comparison.
    menuPanel_->showCheckIn(menu_);
    app_->advance(1.0);
    EXPECT_EQ(menu_->viewControllers().back(), top);
}

TEST_F(SideMenu, ASelectionWhileTheContainerMovesIsIgnored) {
    openMenu();
    auto top = menu_->viewControllers().back();
    menu_->showRootController(true);
    // Guards the test's premise: if the container were already at rest, row 5 would open the
    // contact screen as usual.
    ASSERT_TRUE(menu_->animating());
    choose(5);
    // Gives a selection that was merely postponed time to show itself before the stack is
    // compared.
    app_->advance(1.0);
    EXPECT_EQ(menu_->viewControllers().back(), top);
}

}  // namespace
}  // namespace menu_controller_tests

// The update screen on an update manager whose list the test sets: which
// builds are listed before and after the footer button, what each row's page
// holds, the store button's states and the manager's notices (dropped while
// the screen is in no window), the rows' heights from the engine's
// measurements and the footer's stretch; and, without an app, the icon choice
// and the footer arithmetic as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DistKit/DKKitHelper.h"
#include "DistKitScreens/DKAppStoreHeader.h"
#include "DistKitScreens/DKStoreButtonData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKitWebView/UIWebView.h"
#include "UpdateScreenTestSupport.h"

namespace update_screen_tests {
namespace {

// "<UpdateVersion> 46": the version text of a record without a short version.
std::string v(const std::string& version) { return DKKitLocalizedString("UpdateVersion") + " " + version; }
// The same with the installed mark.
std::string installed(const std::string& version) { return v(version) + " *"; }

std::vector<std::string> titlesWithMarks(const DKUpdateViewController& screen) {
    std::vector<std::string> titles;
    for (const auto& cell : screen.cells()) {
        const auto content = cell->webViewContent();
        const bool marked = content && content->text().find("float:right;") != std::string::npos;
        titles.push_back(rowTitle(*cell) + (marked ? " *" : ""));
    }
    return titles;
}

Build build(const std::string& version, std::optional<std::string> notes = "Fixes") {
    return Build{.version = version, .notes = std::move(notes), .timestamp = 1400000000, .size = 2097152};
}

}  // namespace

// MARK: - Without an app

TEST(UpdateScreenIcon, HeightsThatFitEachDevice) {
    struct Case {
        CGFloat height;
        UIUserInterfaceIdiom idiom;
        CGFloat scale;
        bool fits;
    };
    const auto phone = UIUserInterfaceIdiomPhone;
    const auto pad = UIUserInterfaceIdiomPad;
    const Case cases[] = {
        {57, phone, 1, true},   {57, phone, 2, false}, {114, phone, 2, true}, {120, phone, 2, true},
        {114, phone, 1, false}, {72, phone, 1, false}, {72, pad, 1, true},    {76, pad, 1, true},
        {57, pad, 1, false},    {144, pad, 2, true},   {152, pad, 2, true},   {144, pad, 1, false},
        {76, pad, 2, false},    {120, pad, 2, false},  {57, phone, 3, true},  {152, pad, 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DKUpdateViewController::iconHeightFits(c.height, c.idiom, c.scale), c.fits)
            << "height " << c.height << " idiom " << static_cast<long>(c.idiom) << " scale " << c.scale;
    }
}

TEST(UpdateScreenIcon, TheFileNamedByTheInformationDictionary) {
    const auto heights = [](const std::string& name) -> std::optional<CGFloat> {
        if (name == "Icon-57.png") return 57;
        if (name == "Icon-114.png") return 114;
        if (name == "Icon-144.png") return 144;
        if (name == "Icon-152.png") return 152;
        return std::nullopt;  // does not load
    };
    const auto list = [](std::vector<std::string> names) {
        std::vector<id> items;
        for (const auto& name : names) items.push_back(NSString::stringWithText(name));
        return NSArray::arrayWithObjects(std::move(items));
    };
    const auto dict = [](std::vector<std::pair<std::string, id>> entries) {
        auto result = std::make_shared<NSMutableDictionary>();
        for (auto& [key, value] : entries) result->setObjectForKey(value, NSString::stringWithText(key));
        return std::static_pointer_cast<NSDictionary>(result);
    };
    struct Case {
        const char* what;
        std::shared_ptr<NSDictionary> info;
        UIUserInterfaceIdiom idiom;
        CGFloat scale;
        std::optional<std::string> name;
    };
    const auto phone = UIUserInterfaceIdiomPhone;
    const auto pad = UIUserInterfaceIdiomPad;
    const auto files = list({"Missing.png", "Icon-57.png", "Icon-114.png", "Icon-144.png", "Icon-152.png"});
    const Case cases[] = {
        {"phone at 1", dict({{"CFBundleIconFiles", files}}), phone, 1, "Icon-57.png"},
        {"phone at 2", dict({{"CFBundleIconFiles", files}}), phone, 2, "Icon-114.png"},
        {"tablet at 2: the first that fits", dict({{"CFBundleIconFiles", files}}), pad, 2, "Icon-144.png"},
        {"tablet at 2, 152 listed first", dict({{"CFBundleIconFiles", list({"Icon-152.png", "Icon-144.png"})}}), pad, 2,
         "Icon-152.png"},
        {"none fits: the last", dict({{"CFBundleIconFiles", list({"Icon-57.png", "Missing.png"})}}), pad, 1,
         "Missing.png"},
        {"empty list: no icon", dict({{"CFBundleIconFiles", list({})}}), phone, 2, std::nullopt},
        {"the primary icon's list",
         dict({{"CFBundleIcons", dict({{"CFBundlePrimaryIcon",
                                        dict({{"CFBundleIconFiles", list({"Icon-57.png", "Icon-114.png"})}})}})}}),
         phone, 2, "Icon-114.png"},
        {"icons without a primary list: the single file",
         dict({{"CFBundleIcons", NSString::stringWithText("odd")}, {"CFBundleIconFile", NSStr("Single.png")}}), phone,
         2, "Single.png"},
        {"nothing: Icon.png", dict({}), phone, 2, "Icon.png"},
        {"no dictionary: Icon.png", nullptr, phone, 2, "Icon.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DKUpdateViewController::iconFileName(c.info, c.idiom, c.scale, heights), c.name) << c.what;
    }
}

TEST(UpdateScreenFooter, HeightIsTheFreeSpaceWhenThereIsEnoughAndNeverWraps) {
    struct Case {
        std::uint64_t viewHeight;
        std::uint64_t used;
        CGFloat height;
    };
    const Case cases[] = {
        {504, 403, 101},  // just enough
        {504, 404, 50},   // 100 free
        {504, 504, 50},   // none free
        {504, 5000, 50},  // rows far taller than the view: the difference would wrap
        {504, 0, 504},   {0, 0, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DKUpdateViewController::footerHeight(c.viewHeight, c.used), c.height)
            << c.viewHeight << " - " << c.used;
    }
}

// MARK: - Listing

// The bundle's build is 45. Each case shows a screen, then taps the footer button when there is one.
TEST_F(UpdateScreenTest, TheNewerBuildsAreListedAndTheFooterButtonAppendsTheInstalledAndOlderOnes) {
    auto twice = build("45", "Second upload");
    struct Case {
        const char* what;
        std::vector<Build> builds;
        std::vector<std::string> before;
        std::vector<std::string> after;  // empty: no footer button
    };
    const std::vector<Case> cases = {
        {"installed in the middle",
         {build("47"), build("46"), build("45"), build("44")},
         {v("47"), v("46")},
         {v("47"), v("46"), installed("45"), v("44")}},
        {"installed newest",
         {build("45"), build("44"), build("43")},
         {installed("45")},
         {installed("45"), v("44"), v("43")}},
        {"installed not listed", {build("47"), build("46")}, {v("47"), v("46")}, {v("47"), v("46")}},
        {"installed listed twice",
         {build("47"), build("45"), twice, build("44")},
         {v("47")},
         {v("47"), installed("45"), installed("45"), v("44")}},
        {"installed newest and listed twice",
         {build("45"), twice},
         {installed("45")},
         {installed("45"), installed("45")}},
        {"a single build", {build("47")}, {v("47")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeManager(c.builds);
        showScreen();
        EXPECT_EQ(titlesWithMarks(*screen_), c.before);
        EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), c.before.size());
        const auto button = footerButton(*screen_);
        ASSERT_EQ(button != nullptr, !c.after.empty());
        if (button) {
            EXPECT_EQ(UITestApp::textOf(*button)->text(), DKKitLocalizedString("UpdateShowPreviousVersions"));
            app_->tap(button);
            EXPECT_TRUE(screen_->showAllVersions());
            EXPECT_EQ(titlesWithMarks(*screen_), c.after);
            EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), c.after.size());
            EXPECT_FALSE(screen_->tableView()->tableFooterView());
        } else {
            // Without a footer the table takes the screen's own background.
            EXPECT_EQ(greyOf(screen_->tableView()->backgroundColor()), 255);
        }
        root_->dismissViewControllerAnimated(false, nullptr);
        app_->advance(0.1);
    }
}

TEST_F(UpdateScreenTest, APlaceholderListShowsTheRunningBuildAlone) {
    makeManager({});
    ASSERT_EQ(manager_->appVersions()->count(), 1u);
    showScreen();
    EXPECT_EQ(titlesWithMarks(*screen_), std::vector<std::string>{"(no notes)"});
    EXPECT_FALSE(footerButton(*screen_));
}

// What the page of a row holds, byte for byte: the version text, the installed mark, the date and
// size details (each only when there), the notes; the centred block for a newest build without notes.
TEST_F(UpdateScreenTest, EachRowsPageHoldsTheVersionTheMarkTheDetailsAndTheNotes) {
    const auto newestWithNotes = record(build("45", "<ul><li>Faster</li></ul>"));
    const auto dated = record(Build{.version = "44", .notes = "Old", .timestamp = 1400000000});
    const std::string date = dated->dateString();
    const std::string mark =
        "<span style=\"float:right;\"><b>" + DKKitLocalizedString("UpdateInstalled") + "</b></span>";
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<DKAppVersionMetaInfo>> list;  // the row's record is the last
        std::string content;
    };
    const auto bare = record(Build{.name = std::nullopt, .version = "43"});
    const auto sized = record(Build{.version = "42", .size = 1572864});
    const auto withoutNotes = record(Build{.version = "47"});
    const auto emptyNotes = record(Build{.version = "47", .notes = ""});
    const Case cases[] = {
        {"newest, installed, with notes",
         {newestWithNotes},
         "<p><b>" + v("45") + "</b>" + mark + "<br/><small>" + newestWithNotes->dateString() +
             " - 2.0 MB</small></p><p><ul><li>Faster</li></ul></p>"},
        {"newest without notes",
         {withoutNotes},
         "<div style=\"min-height:130px;vertical-align:middle;text-align:center;\">" +
             DKKitLocalizedString("UpdateNoReleaseNotesAvailable") + "</div>"},
        {"newest with empty notes",
         {emptyNotes},
         "<div style=\"min-height:130px;vertical-align:middle;text-align:center;\">" +
             DKKitLocalizedString("UpdateNoReleaseNotesAvailable") + "</div>"},
        {"older with a date only",
         {withoutNotes, dated},
         "<p><b>" + v("44") + "</b><br/><small>" + date + "</small></p><p>Old</p>"},
        {"older with a size only",
         {withoutNotes, sized},
         "<p><b>" + v("42") + "</b><br/><small>1.5 MB</small></p><p></p>"},
        {"older with nothing", {withoutNotes, bare}, "<p><b>" + v("43") + "</b><br/><small></small></p><p></p>"},
    };
    makeManager({build("50")});
    showScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager_->setAppVersions(NSArray::arrayWithObjects(std::vector<id>(c.list.begin(), c.list.end())));
        const auto cell = UITableViewCell::make<DKWebTableViewCell>(UITableViewCellStyle::Default, NSStr("notes"));
        screen_->configureWebCell(cell, c.list.back());
        ASSERT_TRUE(cell->webViewContent());
        EXPECT_EQ(cell->webViewContent()->text(), c.content);
        EXPECT_EQ(greyOf(cell->cellBackgroundColor()), 255);
        EXPECT_TRUE(cell->webView()) << "the page is loading";
    }
}

TEST_F(UpdateScreenTest, TheHeaderShowsTheNewestNameAndTheCompanyAndAMandatoryScreenCannotBeClosed) {
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSStr("Quillfare Labs"), "DKUpdateCurrentCompanyName");
    makeManager({build("47"), build("45")});
    showScreen();
    EXPECT_EQ(screen_->title()->text(), DKKitLocalizedString("UpdateScreenTitle"));
    ASSERT_TRUE(screen_->appStoreHeader());
    EXPECT_EQ(screen_->tableView()->tableHeaderView(), screen_->appStoreHeader());
    EXPECT_EQ(screen_->appStoreHeader()->headerText()->text(), "Wayminder");
    EXPECT_EQ(screen_->appStoreHeader()->subHeaderText()->text(), "Quillfare Labs");
    EXPECT_EQ(screen_->appStoreHeader()->style(), DKAppStoreHeaderStyleOS7);
    EXPECT_EQ(screen_->appStoreButton()->style(), DKStoreButtonStyleOS7);
    EXPECT_EQ(screen_->appStoreButton()->superview(), screen_->appStoreHeader());
    EXPECT_TRUE(screen_->navigationItem()->leftBarButtonItem()) << "Done";
    EXPECT_EQ(manager_->currentKitViewController(), screen_);

    // A newest build without a name empties the header; a mandatory screen has no Done button.
    root_->dismissViewControllerAnimated(false, nullptr);
    app_->advance(0.1);
    EXPECT_FALSE(manager_->currentKitViewController());
    makeManager({Build{.name = std::nullopt, .version = "47"}, build("45")});
    showScreen(true);
    EXPECT_FALSE(screen_->appStoreHeader()->headerText());
    EXPECT_FALSE(screen_->navigationItem()->leftBarButtonItem());
}

// MARK: - The store button

TEST_F(UpdateScreenTest, EachButtonStateHasItsLabelAndEnabledFlag) {
    struct Case {
        DKAppStoreButtonState state;
        const char* key;
        bool enabled;
    };
    const Case cases[] = {
        {AppStoreButtonStateOffline, "UpdateButtonOffline", false},
        {AppStoreButtonStateCheck, "UpdateButtonCheck", true},
        {AppStoreButtonStateSearching, "UpdateButtonSearching", false},
        {AppStoreButtonStateUpdate, "UpdateButtonUpdate", true},
        {AppStoreButtonStateInstalling, "UpdateButtonInstalling", false},
    };
    makeManager({build("47")});
    showScreen();
    for (const auto& c : cases) {
        screen_->setAppStoreButtonState(c.state);
        EXPECT_EQ(screen_->appStoreButtonState(), c.state);
        EXPECT_EQ(buttonLabel(), DKKitLocalizedString(c.key));
        EXPECT_EQ(screen_->appStoreButton()->isEnabled(), c.enabled) << c.key;
    }
    // An unknown state is kept but leaves the button as it was.
    screen_->setAppStoreButtonState(7);
    EXPECT_EQ(screen_->appStoreButtonState(), 7u);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonInstalling"));
}

// The state follows the manager's notices, a tap in the update state hands the install off (the
// desktop refuses "itms-services" links, a stand-in manager accepts them), and the return to the
// app after a hand-off offers the update again.
TEST_F(UpdateScreenTest, TheButtonFollowsTheManagerAndTheInstallHandOff) {
    makeManager({build("47"), build("45")});
    showScreen();
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateCheck);
    EXPECT_TRUE(screen_->appStoreButton()->isEnabled());

    manager_->setCheckInProgress(true);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateSearching);
    app_->advance(0.3);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonSearching"));
    EXPECT_FALSE(screen_->appStoreButton()->isEnabled());
    // Back from the background while the check runs: still searching.
    app_->background();
    app_->foreground();
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateSearching);

    manager_->setUpdateAvailable(true);
    manager_->setCheckInProgress(false);
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonUpdate"));

    // The platform's answer: the installation link goes to openURL, which cannot open it here, and
    // the state stays.
    app_->tap(screen_->appStoreButton());
    EXPECT_EQ(manager_->downloadsInitiated, 1);
    const auto opened = app_->application()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->absoluteString()->text().rfind("itms-services://?action=download-manifest&url=", 0), 0u);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);

    manager_->handOff = true;
    app_->tap(screen_->appStoreButton());
    app_->advance(0.3);
    EXPECT_EQ(manager_->downloadsInitiated, 2);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateInstalling);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonInstalling"));
    EXPECT_FALSE(screen_->appStoreButton()->isEnabled());
    // Installing or searching: a tap that reaches the screen does nothing.
    screen_->storeButtonFired(screen_->appStoreButton());
    EXPECT_EQ(manager_->downloadsInitiated, 2);

    app_->background();
    app_->foreground();
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonUpdate"));

    manager_->setUpdateAvailable(false);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateCheck);
}

// MARK: - Notices and observation

TEST_F(UpdateScreenTest, NoticesWhileTheScreenIsInNoWindowAreDroppedAndTheNextAppearanceRedraws) {
    makeManager({build("47"), build("45")});
    showScreen();
    ASSERT_EQ(rowTitles(*screen_), std::vector<std::string>{v("47")});
    ASSERT_TRUE(screen_->kvoRegistered());

    // Something covers the screen: its view leaves the window.
    const auto cover = UIViewController::make();
    container_->presentViewController(cover, false, nullptr);
    app_->advance(0.1);
    ASSERT_FALSE(screen_->view()->window());
    manager_->setCheckInProgress(true);
    manager_->setUpdateAvailable(true);
    manager_->setAppVersions(records({build("48"), build("47"), build("45")}));
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateCheck);
    EXPECT_EQ(rowTitles(*screen_), std::vector<std::string>{v("47")});

    container_->dismissViewControllerAnimated(false, nullptr);
    app_->advance(0.1);
    EXPECT_EQ(rowTitles(*screen_), (std::vector<std::string>{v("48"), v("47")}));
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);

    // In the window again, a new list redraws at once.
    manager_->setAppVersions(records({build("49"), build("45")}));
    EXPECT_EQ(rowTitles(*screen_), std::vector<std::string>{v("49")});

    // Closed and gone: its observations end with it, and the manager's later notices reach nothing.
    root_->dismissViewControllerAnimated(false, nullptr);
    app_->advance(0.1);
    const std::weak_ptr<DKUpdateViewController> gone = screen_;
    screen_.reset();
    container_.reset();
    app_->advance(0.1);
    EXPECT_TRUE(gone.expired());
    manager_->setCheckInProgress(false);
    manager_->setAppVersions(records({build("50")}));
    app_->background();
    app_->foreground();
}

// A row's height is its page's measured height, 250 (first row) or 44 while unmeasured; each
// measurement reloads the table and stretches the footer again. A row dropped by a redraw is no
// longer watched.
TEST_F(UpdateScreenTest, RowsTakeTheEnginesMeasurementsAndTheFooterFillsTheRest) {
    makeManager({build("47", "<p>Line one</p><p>Line two</p><p>Line three</p>"), build("46"), build("45")});
    showScreen();
    ASSERT_EQ(screen_->cells().size(), 2u);
    const auto table = screen_->tableView();
    const auto rowHeight = [&](std::size_t row) {
        return screen_->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(row, 0)).value_or(-1);
    };
    ASSERT_TRUE(app_->waitFor(
        [&] {
            for (const auto& cell : screen_->cells()) {
                if (cell->webViewSize().height <= 0) return false;
            }
            return true;
        },
        20));
    app_->advance(0.1);
    for (std::size_t row = 0; row < 2; ++row) {
        const auto& cell = screen_->cells()[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(rowHeight(row), cell->webViewSize().height);
        EXPECT_EQ(cell->frame().size.height, cell->webViewSize().height) << "the table took the new height";
    }
    EXPECT_GT(screen_->cells()[0]->webViewSize().height, screen_->cells()[1]->webViewSize().height);
    // The rows are short: the footer takes the free space of the view, less the header, the rows,
    // the navigation bar and the status bar.
    const auto footer = table->tableFooterView();
    ASSERT_TRUE(footer);
    const double used = 99 + std::floor(rowHeight(0)) + std::floor(rowHeight(1)) + 44 + 20;
    EXPECT_EQ(footer->frame().size.height, std::floor(screen_->view()->frame().size.height) - used);
    EXPECT_EQ(greyOf(table->backgroundColor()), 245);

    // Unmeasured rows.
    screen_->cells()[0]->setWebViewSize(CGSizeZero);
    screen_->cells()[1]->setWebViewSize(CGSizeZero);
    EXPECT_EQ(rowHeight(0), 250);
    EXPECT_EQ(rowHeight(1), 44);
    EXPECT_EQ(greyOf(table->backgroundColor()), 255);

    // A tall page leaves too little free space: the footer keeps its 50.
    screen_->cells()[0]->setWebViewSize(CGSizeMake(320, 1000));
    EXPECT_EQ(rowHeight(0), 1000);
    EXPECT_EQ(footer->frame().size.height, 50);

    // After a redraw the old rows' measurements move nothing.
    const auto oldCell = screen_->cells()[0];
    manager_->setAppVersions(records({build("48"), build("47"), build("45")}));
    ASSERT_NE(screen_->cells()[0], oldCell);
    const auto newFooter = table->tableFooterView();
    ASSERT_TRUE(newFooter);
    newFooter->setFrame(CGRectMake(0, newFooter->frame().origin.y, newFooter->frame().size.width, 7));
    oldCell->setWebViewSize(CGSizeMake(320, 10));
    EXPECT_EQ(newFooter->frame().size.height, 7);
    screen_->cells()[0]->setWebViewSize(CGSizeMake(320, 1000));
    EXPECT_EQ(newFooter->frame().size.height, 50);
}

TEST_F(UpdateScreenTest, ARowBeyondTheListGetsNoCell) {
    makeManager({build("47"), build("45")});
    showScreen();
    const auto table = screen_->tableView();
    EXPECT_EQ(screen_->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)), screen_->cells()[0]);
    EXPECT_FALSE(screen_->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 0)));
    EXPECT_EQ(screen_->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(3, 0)), 44);
}

}  // namespace update_screen_tests

namespace update_screen_tests {

// 200 KB of notes with unbalanced markup and a literal end of the page: one tall row at the
// engine's measurement, the footer at its 50 below it, and the page laid out again at the new
// width when the screen turns.
TEST_F(UpdateScreenTest, HugeNotesMakeOneTallRow) {
    std::string notes = "<p>Start</body></html><ul><li>";
    while (notes.size() < 200 * 1024) notes += "<p>Gate change announcements now arrive sooner. ";
    makeManager({build("47", notes), build("45")});
    showScreen();
    ASSERT_EQ(screen_->cells().size(), 1u);
    const auto cell = screen_->cells()[0];
    ASSERT_TRUE(app_->waitFor([&] { return cell->webViewSize().height > 0; }, 30));
    app_->advance(0.1);
    const CGFloat height = cell->webViewSize().height;
    EXPECT_GT(height, 5 * screen_->view()->frame().size.height);
    EXPECT_EQ(cell->frame().size.height, height);
    ASSERT_TRUE(screen_->tableView()->tableFooterView());
    EXPECT_EQ(screen_->tableView()->tableFooterView()->frame().size.height, 50);

    screen_->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_TRUE(cell->webView()->isLoading());
}

}  // namespace update_screen_tests

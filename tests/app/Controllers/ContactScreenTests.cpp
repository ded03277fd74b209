// The contact screen: its rows from the stored configuration (the self-help
// links, then the customer centre's numbers), the cells and heights each row
// gets, and what a tap opens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Cells/ORBContactCell.h"
#include "Cells/ORBSelfHelpLinkCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/ORBContactCellDO.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBHeaderCellDO.h"
#include "Controllers/ORBSelfHelpLinkCellDO.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSURL.h"
#include "ScreenTest.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

namespace screen_tests {
namespace {

// One row a line: "# title" for a header, "link title -> address" and
// "tel suffix number".
std::string describe(const std::vector<id>& rows) {
    // Tries the three row types in turn and prints "?" for anything else, so an unexpected row
    // fails the comparison and keeps its place in the text. A link without an address prints
    // "(none)".
    std::ostringstream out;
    for (const auto& row : rows) {
        if (auto header = as<ORBHeaderCellDO>(row)) {
            out << "# " << text(header->title()) << "\n";
        } else if (auto link = as<ORBSelfHelpLinkCellDO>(row)) {
            out << "link " << text(link->title()) << " -> "
                << (link->url() ? link->url()->absoluteString()->text() : "(none)") << "\n";
        } else if (auto contact = as<ORBContactCellDO>(row)) {
            out << "tel " << text(contact->countryImageSuffix()) << " " << text(contact->phoneNumber()) << "\n";
        } else {
            out << "?\n";
        }
    }
    return out.str();
}

// The header and the five numbers in their fixed order. They follow the self-help rows in each
// configuration, so the expected text of a case is its own rows plus this block.
const std::string kTelephoneRows =
    "# Call our customer centre\n"
    "tel N +47 815 20 400\n"
    "tel S +46 770 45 20 00\n"
    "tel Dk +45 70 10 20 00\n"
    "tel SF +358 600 0 2500\n"
    "tel global +47 21 49 00 15\n";

// A semicolon separates the links, and a bar separates a link's title from its address.
const char* const kTwoLinks = "Baggage|https://help.example/baggage;Special assistance|https://help.example/assist";

std::shared_ptr<ORBContactViewController> makeScreen() {
    return UIViewController::makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nullptr);
}

// Section 1 holds the self-help and telephone rows; section 0 has the single social media cell.
std::shared_ptr<NSIndexPath> rowPath(std::size_t row) { return NSIndexPath::indexPathForRow(row, 1); }

// Keeps the screen and its table for the tests that work on rows, and releases both before the
// base class takes down what they were shown in.
class ContactScreen : public ScreenTest {
protected:
    // A contact screen made over the self-help settings, shown; its table is
    // in screen_ and table_.
    void showScreenWith(const char* links) {
        // The settings must be stored before the screen is made, because the rows are built at
        // that moment and don't follow later changes.
        storeSelfHelp("true", links);
        screen_ = makeScreen();
        show(screen_);
        table_ = screen_->contactInfoTable();
        ASSERT_TRUE(table_);
    }
    void TearDown() override {
        screen_ = nullptr;
        table_ = nullptr;
        ScreenTest::TearDown();
    }

    std::shared_ptr<ORBContactViewController> screen_;
    std::shared_ptr<UITableView> table_;
};

TEST_F(ContactScreen, RowsComeFromTheStoredSelfHelpSettingsThenTheFiveNumbers) {
    // When store is false the configuration is removed and the two settings are ignored. A null
    // setting stands for a missing key and differs from an empty string: missing links give no
    // self-help group, while empty links give a header and one blank row.
    struct Case {
        const char* name;
        bool store;
        const char* enabled;
        const char* links;
        std::string selfHelpRows;
    };
    // The switch counts as on for the exact text "true" and for none of the other spellings tried.
    // The links are then cut at each semicolon, so ";;" gives three blank rows. In a piece with
    // three parts the third is ignored, and an address that can't be parsed leaves the row with
    // its title and no address.
    const Case cases[] = {
        {"no configuration", false, nullptr, nullptr, ""},
        {"enabled", true, "true", kTwoLinks,
         "# Self-help\nlink Baggage -> https://help.example/baggage\n"
         "link Special assistance -> https://help.example/assist\n"},
        {"false", true, "false", kTwoLinks, ""},
        {"capitals", true, "TRUE", kTwoLinks, ""},
        {"one", true, "1", kTwoLinks, ""},
        {"empty switch", true, "", kTwoLinks, ""},
        {"missing switch", true, nullptr, kTwoLinks, ""},
        {"no links", true, "true", nullptr, ""},
        // Every piece gives a row, an empty one too.
        {"trailing separator", true, "true", "Baggage|https://help.example/baggage;",
         "# Self-help\nlink Baggage -> https://help.example/baggage\nlink  -> (none)\n"},
        {"empty links", true, "true", "", "# Self-help\nlink  -> (none)\n"},
        {"only separators", true, "true", ";;", "# Self-help\nlink  -> (none)\nlink  -> (none)\nlink  -> (none)\n"},
        {"bar alone", true, "true", "|", "# Self-help\nlink  -> (none)\n"},
        {"title only", true, "true", "Call us", "# Self-help\nlink Call us -> (none)\n"},
        {"three parts", true, "true", "a|https://help.example/b|c", "# Self-help\nlink a -> https://help.example/b\n"},
        {"not an address", true, "true", "Help|ht tp://bad address", "# Self-help\nlink Help -> (none)\n"},
        {"non-ASCII title", true, "true", "Bagasje og håndbagasje ✈|https://help.example/b",
         "# Self-help\nlink Bagasje og håndbagasje ✈ -> https://help.example/b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.store) {
            storeSelfHelp(c.enabled, c.links);
        } else {
            (void)ConfigurationMO::truncateAllInContext(context_);
            // The removal is saved before the screen is made, so that the screen finds the store
            // without a configuration.
            ASSERT_TRUE(CDK_save(context_));
        }
        // A new screen is needed for each case, as an existing one would keep the rows of the case
        // before.
        auto screen = makeScreen();
        EXPECT_EQ(describe(screen->cellDataObjects()), c.selfHelpRows + kTelephoneRows);
        EXPECT_EQ(screen->TitleType(), ORBTitleTypeLogo);
    }
}

TEST_F(ContactScreen, TwoHundredLinksGiveTwoHundredRowsInOrder) {
    std::string links;
    for (int at = 0; at < 200; ++at)
        links +=
            (at ? ";" : "") + std::string("Link ") + std::to_string(at) + "|https://help.example/" + std::to_string(at);
    storeSelfHelp("true", links.c_str());
    auto rows = makeScreen()->cellDataObjects();
    // One self-help header, 200 links, then the telephone header with its five numbers. Link n
    // stands at index n + 1, so "Link 199" is at index 200.
    ASSERT_EQ(rows.size(), 1u + 200u + 6u);
    auto last = as<ORBSelfHelpLinkCellDO>(rows[200]);
    ASSERT_TRUE(last);
    EXPECT_EQ(text(last->title()), "Link 199");
    EXPECT_EQ(last->url()->absoluteString()->text(), "https://help.example/199");
}

TEST_F(ContactScreen, RowsAreFixedWhenTheScreenIsMade) {
    // The first screen is made while self-help is off. Switching it on afterwards must leave that
    // screen's rows alone, while a screen made later gets the header and both links, three rows
    // before the six telephone rows.
    storeSelfHelp("false", kTwoLinks);
    auto screen = makeScreen();
    storeSelfHelp("true", kTwoLinks);
    EXPECT_EQ(describe(screen->cellDataObjects()), kTelephoneRows);
    EXPECT_EQ(makeScreen()->cellDataObjects().size(), 3u + 6u);
}

TEST_F(ContactScreen, HeightsAndBackgroundsFollowTheGroupsEnds) {
    showScreenWith(kTwoLinks);
    auto& screen = screen_;
    auto& table = table_;
    ASSERT_EQ(table->numberOfSections(), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1u);
    ASSERT_EQ(table->numberOfRowsInSection(1), 9u);
    // The social media row has its own height, and its cell is the one the screen already holds,
    // unlike the rows of section 1.
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)), 132.0);
    EXPECT_EQ(screen->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)),
              screen->socialMediaTblCell());

    // header, link, last link, header, four numbers, the last number
    const double heights[] = {26, 40, 47, 26, 40, 40, 40, 40, 47};
    // An empty name means that the row has no background image, which is the case for rows inside
    // a group. A header uses the same image when selected, while a group's last row has a separate
    // one.
    const char* backgrounds[] = {"cell_bgCallCenterHeader.png",
                                 "",
                                 "cell_bg_selfHelpLink_last.png",
                                 "cell_bgCallCenterHeader.png",
                                 "",
                                 "",
                                 "",
                                 "",
                                 "cell_bg_callCenter_last.png"};
    const char* selectedBackgrounds[] = {"cell_bgCallCenterHeader.png",
                                         "",
                                         "cell_bg_selfHelpLink_last_s.png",
                                         "cell_bgCallCenterHeader.png",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "cell_bg_callCenter_last_s.png"};
    for (std::size_t row = 0; row < 9; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, rowPath(row)), heights[row]);
        auto cell = screen->tableViewCellForRowAtIndexPath(*table, rowPath(row));
        ASSERT_TRUE(cell);
        auto imageOf = [](const std::shared_ptr<UIView>& view) -> std::shared_ptr<UIImage> {
            auto imageView = as<UIImageView>(view);
            return imageView ? imageView->image() : nullptr;
        };
        if (*backgrounds[row]) {
            auto expected = UIImage::imageNamed(backgrounds[row]);
            // The image must exist before it is compared. Otherwise a missing file and a cell
            // without an image would both be null and count as equal.
            ASSERT_TRUE(expected) << backgrounds[row];
            ASSERT_TRUE(imageOf(cell->backgroundView()));
            EXPECT_EQ(imageOf(cell->backgroundView()), expected);
            auto selected = UIImage::imageNamed(selectedBackgrounds[row]);
            ASSERT_TRUE(selected) << selectedBackgrounds[row];
            ASSERT_TRUE(imageOf(cell->selectedBackgroundView()));
            EXPECT_EQ(imageOf(cell->selectedBackgroundView()), selected);
        } else {
            EXPECT_FALSE(imageOf(cell->backgroundView()));
        }
        // Cells are never reused: each request loads a new one.
        EXPECT_NE(screen->tableViewCellForRowAtIndexPath(*table, rowPath(row)), cell);
    }
}

// Rows are picked by their place with two links: 1 is the first link, 3 the telephone header and 6
// the third number. Header and number share one cell class and differ in which of its parts are
// hidden.
TEST_F(ContactScreen, CellsShowTheirRows) {
    showScreenWith(kTwoLinks);
    auto& screen = screen_;
    auto& table = table_;

    auto header = as<ORBContactCell>(screen->tableViewCellForRowAtIndexPath(*table, rowPath(3)));
    ASSERT_TRUE(header);
    EXPECT_EQ(text(header->contactHeaderLabel()->text()), "Call our customer centre");
    EXPECT_TRUE(header->contactView()->isHidden());
    EXPECT_TRUE(header->schedualView()->isHidden());

    auto number = as<ORBContactCell>(screen->tableViewCellForRowAtIndexPath(*table, rowPath(6)));
    ASSERT_TRUE(number);
    EXPECT_FALSE(number->contactView()->isHidden());
    EXPECT_TRUE(number->schedualView()->isHidden());
    EXPECT_EQ(text(number->phoneNumber()->text()), "+45 70 10 20 00");
    // Checked first because two missing images would also compare as equal in the next line.
    ASSERT_TRUE(UIImage::imageNamed("icon_Dk.png"));
    EXPECT_EQ(number->symboleIcon()->image(), UIImage::imageNamed("icon_Dk.png"));

    auto link = as<ORBSelfHelpLinkCell>(screen->tableViewCellForRowAtIndexPath(*table, rowPath(1)));
    ASSERT_TRUE(link);
    EXPECT_EQ(text(link->titleLabel()->text()), "Baggage");

    // The five markets' icons are all in the bundle.
    for (const char* icon : {"icon_N.png", "icon_S.png", "icon_Dk.png", "icon_SF.png", "icon_global.png"}) {
        EXPECT_TRUE(UIImage::imageNamed(icon)) << icon;
    }
}

TEST_F(ContactScreen, TheScreenShowsTheLogoAndItsTexts) {
    auto screen = makeScreen();
    show(screen);
    EXPECT_EQ(text(screen->socialMediaHeaderLabel()->text()), "Contact us");
    EXPECT_EQ(text(screen->facebookLabel()->text()), "Facebook");
    EXPECT_EQ(text(screen->twitterLabel()->text()), "Twitter");
    EXPECT_EQ(text(screen->facebookButton()->titleForState(UIControlStateNormal)), "Facebook");
    EXPECT_EQ(text(screen->twitterButton()->titleForState(UIControlStateNormal)), "Twitter");
    auto item = screen->navigationItem();
    ASSERT_TRUE(item->titleView());
    EXPECT_TRUE(item->hidesBackButton());
    // Portrait is accepted and landscape left refused; the other orientations are not asked about.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
}

TEST_F(ContactScreen, TapsCallANumberWithoutBlanksAndOpenSelfHelpInTheWebFlow) {
    showScreenWith(kTwoLinks);
    auto& screen = screen_;
    auto& table = table_;
    auto application = UIApplication::sharedApplication();
    // The application object is shared, so it may already list addresses opened by other tests.
    // The checks count from here and not from zero.
    const auto openedBefore = application->openedURLs().size();

    // Headers do nothing.
    app_->tap(table->cellForRowAtIndexPath(rowPath(0)));
    EXPECT_EQ(application->openedURLs().size(), openedBefore);
    EXPECT_FALSE(screen->afterSaleController());

    ::testing::internal::CaptureStderr();
    // The tap is the one step between starting and ending the capture of the error output, so no
    // failed assertion can leave the test while the output is still redirected.
    app_->tap(table->cellForRowAtIndexPath(rowPath(2)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    auto controller = screen->afterSaleController();
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->process());
    EXPECT_EQ(controller->process()->startURL()->absoluteString()->text(), "https://help.example/assist");
    // The code is put together from the tapped row's title, so the row without a title in the next
    // test gives an empty pair of quotes.
    EXPECT_EQ(text(controller->process()->analyticsCode()), "SelfHelpLink 'Special assistance'");
    // This program has no web view screen: the visit ends at once with its
    // log line, and a self-help page has no completion to call.
    EXPECT_NE(log.find("[WEBVIEW] No web view screen in this program"), std::string::npos) << log;
    EXPECT_TRUE(controller->visitEnded());
    EXPECT_FALSE(controller->webViewController());
    // A self-help address goes to the flow's controller and is not handed to the application, so
    // the number of opened addresses is unchanged.
    EXPECT_EQ(application->openedURLs().size(), openedBefore);

    // A later self-help tap makes a new flow.
    app_->tap(table->cellForRowAtIndexPath(rowPath(1)));
    ASSERT_TRUE(screen->afterSaleController());
    // The first controller is still held by the test, so a different address proves that a new one
    // was made.
    EXPECT_NE(screen->afterSaleController(), controller);

    // The numbers further down: the first one tapped on screen, the last one
    // through the table's delegate.
    app_->tap(table->cellForRowAtIndexPath(rowPath(4)));
    ASSERT_EQ(application->openedURLs().size(), openedBefore + 1);
    // The blanks are taken out and the plus sign stays: "+47 815 20 400" is dialled as
    // +4781520400.
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "tel://+4781520400");
    // Row 8 is the last number. Calling the delegate directly does not need the row's cell to be
    // on screen, which a tap would.
    screen->tableViewDidSelectRowAtIndexPath(*table, rowPath(8));
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "tel://+4721490015");
}

TEST_F(ContactScreen, SelfHelpRowWithoutAnAddressStartsAFlowWithoutAStartPage) {
    showScreenWith("Baggage|https://help.example/baggage;");
    auto& screen = screen_;
    auto& table = table_;
    // The trailing semicolon makes a blank second link, so row 2 follows the header and "Baggage".
    // Choosing it still creates a controller and a process, which then has a null start address.
    screen->tableViewDidSelectRowAtIndexPath(*table, rowPath(2));
    ASSERT_TRUE(screen->afterSaleController());
    EXPECT_FALSE(screen->afterSaleController()->process()->startURL());
    EXPECT_EQ(text(screen->afterSaleController()->process()->analyticsCode()), "SelfHelpLink ''");
}

TEST_F(ContactScreen, SocialButtonsOpenTheWebAddressesUnlessTheAppIsThere) {
    auto screen = makeScreen();
    show(screen);
    auto application = UIApplication::sharedApplication();
    // No handler for the network's own scheme is set at this point, so both buttons fall back to
    // the web address.
    app_->tap(screen->facebookButton());
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "https://www.facebook.com/quillfare");
    app_->tap(screen->twitterButton());
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "https://twitter.com/quillfare");

    // With the network's own app present, the account opens there.
    UIApplicationSetURLHandler("twitter", [](const std::shared_ptr<NSURL>&) { return true; });
    app_->tap(screen->twitterButton());
    // The handler belongs to the whole application, so it is cleared right after the tap and
    // before the check, whatever the check's outcome. Left in place, it would change which address
    // the button opens in later tests.
    UIApplicationSetURLHandler("twitter", {});
    EXPECT_EQ(application->openedURLs().back()->absoluteString()->text(), "twitter:///user?screen_name=quillfare");
}

}  // namespace
}  // namespace screen_tests

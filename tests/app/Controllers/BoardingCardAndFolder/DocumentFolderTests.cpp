// The booking folder page against the demo apps API and the real store: what
// it extracts from each kind of booking (one way, return, open jaw, routes
// without destination records, a booking deleted under the page), its button
// layouts, the flights text, and the cover's cache and download rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "FolderPageTest.h"
#include "Foundation/NSData.h"
#include "Foundation/NSNumber.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace folder_page_tests {
namespace {

class DocumentFolder : public FolderPageTest {
protected:
    void SetUp() override {
        FolderPageTest::SetUp();
        fillStore();
    }
    // The next answer for the photograph of an airport. The demo scripts a
    // file by its first three segments: with the configuration's base ending
    // in "/" the address doubles its slash and the third segment is empty.
    static void scriptCover(const std::string& code, const DemoAnswer& answer) {
        demoBackend().script("images/destinations/", answer);
        demoBackend().script("images/destinations/" + code + ".jpg", answer);
    }
    // The configuration's check-in switch, changed in a background save.
    static void setCheckinEnabled(const char* value) {
        changeInBackground([value](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto configuration = ConfigurationMO::findFirstInContext(context);
            ASSERT_TRUE(configuration);
            configuration->setCheckinenabled(NSStr(value));
        });
    }
};

// What the page shows for each kind of booking of the demo profile.
TEST_F(DocumentFolder, ExtractsTheRouteTextsDatesAndCoverCodeOfEachKindOfTrip) {
    storeOpenJaw();
    struct Case {
        const char* reference;
        bool divergent;
        const char* origin;
        const char* middle;  // open jaw only
        const char* destination;
        const char* code;
        bool oneWay;
        const char* flights;
    };
    const Case cases[] = {
        {"WMCI03", false, "Oslo (OSL)", nullptr, "Bergen (BGO)", "BGO", true, "1 flight"},
        {"WMRT01", false, "Oslo (OSL)", nullptr, "London (LHR)", "LHR", false, "2 flights"},
        {"WMTR02", false, "Bergen (BGO)", nullptr, "New York (JFK)", "JFK", true, "2 flights"},
        {"WMOJ99", true, "Oslo (OSL)", "London (LHR)", "Bergen (BGO)", "BGO", false, "2 flights"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto page = makeFolder(c.reference);
        ASSERT_TRUE(page->booking());
        EXPECT_EQ(textOf(page->pnr()), c.reference);
        EXPECT_EQ(textOf(page->originAirportText()), c.origin);
        EXPECT_EQ(textOf(page->destinationAirportText()), c.destination);
        EXPECT_EQ(textOf(page->divergentAirportText()), c.middle ? c.middle : "(nil)");
        EXPECT_EQ(textOf(page->destinationIATACode()), c.code);
        EXPECT_FALSE(page->missingData());

        show(page);
        // The trip view chosen when the view loaded, in the placeholder at its height.
        auto tripView = c.divergent ? page->divergentTripView() : page->directTripView();
        auto otherView = c.divergent ? page->directTripView() : page->divergentTripView();
        EXPECT_EQ(tripView->superview(), page->tripViewPlaceholder());
        EXPECT_EQ(otherView->superview(), nullptr);
        EXPECT_EQ(tripView->frame().origin.y, c.divergent ? 29 : 49);

        auto start = c.divergent ? page->divergentDepartureLocalDateTime() : page->directDepartureLocalDateTime();
        auto end = c.divergent ? page->divergentDepartureLocalDateTimeEnd() : page->directDepartureLocalDateTimeEnd();
        auto first = page->booking()->getAllRoutesSorted().front()->departureLocalDateTime();
        auto last = page->booking()->getAllRoutesSorted().back()->departureLocalDateTime();
        EXPECT_EQ(labelText(start), textOf(ORBFormatAndStringHelper::formatShorterAndNice(first)));
        EXPECT_EQ(labelText(end), textOf(ORBFormatAndStringHelper::formatShorterAndNice(last)));
        EXPECT_EQ(labelText(c.divergent ? page->divergentOriginAirport() : page->directOriginAirport()), c.origin);
        EXPECT_EQ(labelText(c.divergent ? page->divergentDestinationAirport() : page->directDestinationAirport()),
                  c.destination);
        if (c.divergent) {
            EXPECT_EQ(labelText(page->divergentAirport()), c.middle);
        }
        EXPECT_EQ(labelText(c.divergent ? page->divergentNumberOfFlights() : page->directNumberOfFlights()), c.flights);
        EXPECT_EQ(labelText(c.divergent ? page->divergentReference() : page->directReference()),
                  std::string("Booking reference: ") + c.reference);
        // One way: end date, arrow and divider hidden in both views.
        for (const auto& view : std::vector<std::shared_ptr<UIView>>{
                 page->directDepartureLocalDateTimeEnd(), page->directArrow(), page->directDivider(),
                 page->divergentDepartureLocalDateTimeEnd(), page->divergentArrow(), page->divergentDivider()})
            EXPECT_EQ(view->isHidden(), c.oneWay);
        EXPECT_EQ(textOf(page->displayFullTrippButton()->titleForState(UIControlStateNormal)), "View the whole trip");
        EXPECT_EQ(textOf(page->modifyTrippButton()->titleForState(UIControlStateNormal)), "Change flight");
        EXPECT_EQ(textOf(page->checkinButton()->titleForState(UIControlStateNormal)), "Check in");
    }
}

// Routes whose destination records are missing (the store has them only once
// the answer brought them): "-" for each missing name, no cover code, so no
// cached file is looked for and nothing is downloaded; one destination fetch
// is started, and its answer fills the page again.
TEST_F(DocumentFolder, RoutesWithoutDestinationRecordsShowDashesAndAskForNoCover) {
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = stored("WMCI03", context);
        for (const auto& route : booking->getAllRoutesSorted()) {
            route->setOriginData(nullptr);
            route->setDestinationData(nullptr);
        }
    });
    // A file named by an empty code must not be read.
    writeFile(coverFile(""), UIImageJPEGRepresentation(twoColourImage(8, 8, 0xFF0000FFu, 0xFF00FF00u), 1.0));
    ConsoleCapture console(::testing::TempDir() + "folder-console.txt");
    demoBackend().clearRequests();
    auto page = makeFolder("WMCI03");
    EXPECT_TRUE(page->missingData());
    EXPECT_EQ(textOf(page->originAirportText()), "- (OSL)");
    EXPECT_EQ(textOf(page->destinationAirportText()), "- (BGO)");
    EXPECT_EQ(page->destinationIATACode(), nullptr);
    EXPECT_EQ(page->coverImage(), nullptr);
    show(page);
    auto defaultCover = page->folderBackground()->image();
    ASSERT_TRUE(defaultCover);
    EXPECT_EQ(defaultCover->name().rfind("folder_cover_default", 0), 0u) << defaultCover->name();

    ASSERT_TRUE(waitFor([&] { return console.text().find("Destinations Downloaded") != std::string::npos; }))
        << console.text();
    app_->advance(0.5);
    EXPECT_EQ(labelText(page->directDestinationAirport()), "- (BGO)");
    EXPECT_EQ(page->folderBackground()->image(), defaultCover);
    std::size_t destinationFetches = 0;
    for (const auto& request : demoBackend().requests())
        destinationFetches += request.path.find("/V1/Config/GetDestinations/") == 0 ? 1 : 0;
    EXPECT_EQ(destinationFetches, 1u);
    EXPECT_TRUE(coverRequests().empty());
    EXPECT_EQ(console.text().find("No image for"), std::string::npos);
}

// A booking deleted while its folder exists: every later step reads nothing,
// shows dashes and no dates, and hides both action buttons.
TEST_F(DocumentFolder, AFolderWhoseBookingWasDeletedShowsDashesAndNoActions) {
    auto page = makeFolder("WMRT01");
    show(page);
    EXPECT_FALSE(page->checkinButton()->isHidden());
    changeInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        context->deleteObject(stored("WMRT01", context));
    });
    // Filled again before and after it looks its booking up again.
    page->populateView();
    page->updateView();
    page->populateView();
    EXPECT_EQ(page->booking(), nullptr);
    EXPECT_TRUE(page->missingData());
    EXPECT_EQ(labelText(page->directOriginAirport()), "- (-)");
    EXPECT_EQ(labelText(page->directDestinationAirport()), "- (-)");
    EXPECT_EQ(labelText(page->directDepartureLocalDateTime()), "");
    EXPECT_EQ(labelText(page->directNumberOfFlights()), "0 flight");
    EXPECT_TRUE(page->modifyTrippButton()->isHidden());
    EXPECT_TRUE(page->checkinButton()->isHidden());

    // A page made for a reference that is gone, its view loaded: the same.
    auto gone = makeFolder("WMRT01");
    show(gone);
    EXPECT_EQ(labelText(gone->directOriginAirport()), "- (-)");
    EXPECT_EQ(labelText(gone->directReference()), "Booking reference: -");
    EXPECT_TRUE(gone->modifyTrippButton()->isHidden());
    EXPECT_TRUE(gone->checkinButton()->isHidden());
}

// The change and check-in buttons under the whole-booking button.
TEST_F(DocumentFolder, LaysOutTheChangeAndCheckInButtonsByWhatIsEnabled) {
    storeOpenJaw();
    enum class Layout { Both, CheckinOnly, ChangeOnly, None };
    struct Case {
        const char* reference;
        const char* checkinEnabled;
        Layout layout;
    };
    const Case cases[] = {
        {"WMOJ99", "true", Layout::Both},        {"WMRT01", "true", Layout::CheckinOnly},
        {"WMFX05", "true", Layout::ChangeOnly},  {"WMTR02", "true", Layout::None},
        {"WMCI03", "true", Layout::None},        {"WMRT01", "false", Layout::None},
        {"WMOJ99", "false", Layout::ChangeOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " check-in " + c.checkinEnabled);
        setCheckinEnabled(c.checkinEnabled);
        auto page = makeFolder(c.reference);
        show(page);
        const CGRect whole = page->displayFullTrippButton()->frame();
        const CGFloat row = whole.origin.y + whole.size.height + 5;
        const CGFloat half = (whole.size.width - 8) * 0.5;
        auto change = page->modifyTrippButton();
        auto checkin = page->checkinButton();
        switch (c.layout) {
            case Layout::Both:
                EXPECT_FALSE(change->isHidden());
                EXPECT_FALSE(checkin->isHidden());
                EXPECT_TRUE(
                    CGRectEqualToRect(change->frame(), CGRectMake(whole.origin.x, row, half, whole.size.height)));
                EXPECT_TRUE(CGRectEqualToRect(checkin->frame(), CGRectMake(whole.origin.x + whole.size.width - half,
                                                                           row, half, whole.size.height)));
                EXPECT_EQ(checkin->frame().origin.x - CGRectGetMaxX(change->frame()), 8);
                for (const auto& button : {change, checkin}) {
                    EXPECT_EQ(button->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentLeft);
                    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(button->contentEdgeInsets(), UIEdgeInsetsZero));
                }
                break;
            case Layout::CheckinOnly:
            case Layout::ChangeOnly: {
                auto shown = c.layout == Layout::ChangeOnly ? change : checkin;
                auto hidden = c.layout == Layout::ChangeOnly ? checkin : change;
                EXPECT_TRUE(hidden->isHidden());
                EXPECT_FALSE(shown->isHidden());
                EXPECT_TRUE(CGRectEqualToRect(shown->frame(),
                                              CGRectMake(whole.origin.x, row, whole.size.width, whole.size.height)));
                EXPECT_EQ(shown->contentHorizontalAlignment(), UIControlContentHorizontalAlignmentCenter);
                const CGFloat imageWidth = shown->imageForState(UIControlStateNormal)->size().width;
                EXPECT_GT(imageWidth, 0);
                EXPECT_TRUE(
                    UIEdgeInsetsEqualToEdgeInsets(shown->contentEdgeInsets(), UIEdgeInsetsMake(0, 0, 0, imageWidth)));
                break;
            }
            case Layout::None:
                EXPECT_TRUE(change->isHidden());
                EXPECT_TRUE(checkin->isHidden());
                break;
        }
        // A hidden button is never an enabled one, and the reverse.
        EXPECT_EQ(change->isHidden(), !change->isEnabled());
        EXPECT_EQ(checkin->isHidden(), !checkin->isEnabled());
        // Their backgrounds: the small button art stretched with caps of 7.
        for (const auto& [state, name] : {std::pair{UIControlStateNormal, "btn_travels_small_i"},
                                          std::pair{UIControlStateHighlighted, "btn_travels_small_p"}}) {
            auto background = change->backgroundImageForState(state);
            ASSERT_TRUE(background);
            EXPECT_EQ(background->name().rfind(name, 0), 0u) << background->name();
            EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(background->capInsets(), UIEdgeInsetsMake(7, 7, 7, 7)));
        }
    }
}

// The folder's own rule: fewer than two flights take the singular text, 0 included.
TEST(DocumentFolderFlightsText, IsSingularBelowTwoFlightsZeroIncluded) {
    const std::pair<int, const char*> cases[] = {{0, "0 flight"}, {1, "1 flight"}, {2, "2 flights"}, {7, "7 flights"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(textOf(ORBDocumentFolderBannerController::constructFlightsStringDisplayTemplate(count)), text)
            << count;
}

// The cover: the cached file without a request, else a download that is shown
// and stored as JPEG and keeps the page alive while it runs.
TEST_F(DocumentFolder, ACachedCoverIsShownWithoutARequestAndAMissingOneIsDownloadedAndStored) {
    auto cached = twoColourImage(40, 20, 0xFF2040C0u, 0xFF20A040u);
    writeFile(coverFile("BGO"), UIImageJPEGRepresentation(cached, 1.0));
    demoBackend().clearRequests();
    auto page = makeFolder("WMCI03");
    ASSERT_TRUE(page->coverImage());  // before the view loads
    EXPECT_EQ(page->coverImage()->pixelWidth(), 40u);
    show(page);
    EXPECT_EQ(page->folderBackground()->image(), page->coverImage());
    app_->advance(1);
    EXPECT_TRUE(coverRequests().empty());

    // LHR is not cached: the page downloads it, even when nothing else holds the page.
    ASSERT_FALSE(std::filesystem::exists(coverFile("LHR")));
    std::weak_ptr<ORBDocumentFolderBannerController> released = makeFolder("WMRT01");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(coverFile("LHR")); }));
    EXPECT_EQ(coverRequests().size(), 1u);
    EXPECT_NE(coverRequests()[0].find("LHR.jpg"), std::string::npos);
    const std::string bytes = fileText(coverFile("LHR"));
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");  // a JPEG, whatever the server sent
    app_->advance(0.5);
    EXPECT_TRUE(released.expired());

    // The next folder of that destination reads the file and asks for nothing.
    auto again = makeFolder("WMRT01");
    ASSERT_TRUE(again->coverImage());
    app_->advance(0.5);
    EXPECT_EQ(coverRequests().size(), 1u);
    // Its page extracts again at every update: the cover it shows stays, the file is neither read
    // again (it may have gone meanwhile) nor the picture downloaded again.
    const auto shown = again->coverImage();
    std::filesystem::remove(coverFile("LHR"));
    again->updateView();
    EXPECT_EQ(again->coverImage(), shown);
    app_->advance(0.5);
    EXPECT_EQ(coverRequests().size(), 1u);
}

// Downloads that fail, files that are no picture, a caches folder that cannot be written.
TEST_F(DocumentFolder, AFailedDownloadKeepsTheDefaultCoverAndBadCacheStatesAreSurvived) {
    ConsoleCapture console(::testing::TempDir() + "folder-cover-console.txt");
    // A 404 (as for an airport without picture): the default cover stays, logged, nothing stored.
    scriptCover("BGO", DemoAnswer::status(404, "no picture"));
    auto page = makeFolder("WMCI03");
    show(page);
    ASSERT_TRUE(waitFor([&] { return console.text().find("No image for BGO using default") != std::string::npos; }));
    EXPECT_EQ(page->coverImage(), nullptr);
    EXPECT_EQ(page->folderBackground()->image()->name().rfind("folder_cover_default", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(coverFile("BGO")));
    // The next extraction tries again, and succeeds.
    page->updateView();
    page->populateView();
    ASSERT_TRUE(waitFor([&] { return page->coverImage() != nullptr; }));
    app_->advance(0.1);
    EXPECT_EQ(page->folderBackground()->image(), page->coverImage());
    EXPECT_EQ(coverRequests().size(), 2u);

    // A cached file that is no picture is downloaded again and replaced.
    { std::ofstream(coverFile("LHR")) << "<html>not a picture</html>"; }
    auto fromBadFile = makeFolder("WMRT01");
    ASSERT_TRUE(waitFor([&] { return fromBadFile->coverImage() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return fileText(coverFile("LHR")).substr(0, 2) == "\xFF\xD8"; }));

    // The caches folder is a plain file: the cover shows, nothing is stored, nothing breaks.
    std::filesystem::remove_all(caches_);
    { std::ofstream(caches_) << "not a folder"; }
    const std::size_t before = coverRequests().size();
    auto unwritable = makeFolder("WMTR02");
    ASSERT_TRUE(waitFor([&] { return unwritable->coverImage() != nullptr; }));
    EXPECT_EQ(coverRequests().size(), before + 1);
    app_->advance(0.5);
    EXPECT_TRUE(std::filesystem::is_regular_file(caches_));
    std::filesystem::remove(caches_);
    std::filesystem::create_directories(caches_);
}

}  // namespace
}  // namespace folder_page_tests

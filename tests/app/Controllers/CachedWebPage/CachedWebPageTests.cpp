// The cached web page screen on the real web engine under Xvfb, reached from
// the front page of the demo profile (logged in through the user manager, its
// bookings fetched from the demo apps API) and against the demo portal's trip
// pages on TLS: the page stored with its files online and shown from its
// file, the stored copy shown offline with nothing asked of the servers, the
// error alerts, a pop during an update and an immediate reopen, the check-in
// information page, the bar by its golden and the page by its colour blocks.
// The slides run on the manual clock; the engine and the downloads answer in
// real time and are waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBCachedWebViewController.h"
#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "FrontPageTest.h"
#include "HTTPClient/WebContent/CacheRequests/CheckinInfoPageCacheRequest.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestServer/TestServer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKitWebView/UIWebView.h"

namespace cached_web_page_tests {
namespace {

namespace stdfs = std::filesystem;
using front_page_tests::textOf;

// How long a wait for the engine or the portal may take: only a guard against a hang.
constexpr double kEngineSeconds = 150;
// The container's push and pop.
constexpr double kSlide = 0.5;
// On the 4-inch screen at scale 2: the navigation bar (points 20 to 64).
const CGRect kBarPixels = CGRectMake(0, 40, 640, 88);
// WMRT01's page at the portal: its first traveller is Nordvik.
constexpr const char* kPagePath = "portal/uk/reservation/WMRT01/Nordvik";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Each channel of the pixel between those of lowest and highest (0xAARRGGBB).
bool within(uint32_t shown, uint32_t lowest, uint32_t highest) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t channel = (shown >> shift) & 0xff;
        if (channel < ((lowest >> shift) & 0xff) || channel > ((highest >> shift) & 0xff)) return false;
    }
    return true;
}

// A probe of the page below the 64-point bar, in points.
struct Probe {
    const char* what;
    CGFloat x, y;
    uint32_t lowest, highest;
};

class CachedWebPage : public front_page_tests::FrontPageTest {
protected:
    void SetUp() override {
        FrontPageTest::SetUp();
        static std::once_flag once;
        std::call_once(once, [] { WayminderWebScreensRegisterClasses(); });
        SCNetworkSetOfflineForTesting(false);
        auto documents = std::static_pointer_cast<NSString>(
            NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)->objectAtIndex(0));
        root_ = stdfs::path(documents->text()) / "CachedWebPages";
        stdfs::remove_all(root_);
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        configuration->setWebcontentviewsenabled(NSStr("true"));
        configuration->setReservationdetailsurl(
            NSStr(backend().portalURL() + "[LANGUAGE]/reservation/[PNR]/[TRAVELLERNAME]"));
        configuration->setCheckininfourl(NSStr(backend().portalURL() + "[LANGUAGE]/checkin-information"));
        ASSERT_TRUE(CDK_save(context_));
    }
    void TearDown() override {
        if (auto alert = shownAlert()) alert->dismissWithClickedButtonIndex(0, false);
        SCNetworkSetOfflineForTesting(false);
        backend().clearScripts();
        if (delegate_ && delegate_->menuController() && front_)
            (void)delegate_->menuController()->popToViewController(front_, false);
        app_->advance(1.0);
        WebPageCache::sharedWebPageCache()->stopNetworkActivity();
        FrontPageTest::TearDown();
        std::error_code ignored;
        stdfs::remove_all(root_, ignored);
    }

    // The demo profile's front page, with the folder of WMRT01 shown.
    void showRoundTripFolder() {
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
        ASSERT_NO_FATAL_FAILURE(showFrontPage());
        front_->scrollToBookingWithPnr(NSStr("WMRT01"));
        app_->advance(2.0);
        folder_ = as<ORBDocumentFolderBannerController>(pager()->selectedBanner());
        ASSERT_TRUE(folder_ && folder_->displayFullTrippButton()) << app_->tree();
        ASSERT_EQ(textOf(folder_->pnr()), "WMRT01");
    }
    // Taps the folder's trip-details button: the screen pushed, its view
    // loaded; then the slide runs. Whether the indicator turned over the
    // hidden web view at the push is kept.
    std::shared_ptr<ORBCachedWebViewController> openTripDetails() {
        app_->tap(folder_->displayFullTrippButton());
        return slideIn();
    }
    // Pushes a screen of the request as a caller does.
    std::shared_ptr<ORBCachedWebViewController> open(const std::shared_ptr<WebPageCacheRequest>& request) {
        delegate_->menuController()->pushViewController(ORBCachedWebViewController::initWithCacheRequest(request),
                                                        true);
        return slideIn();
    }
    std::shared_ptr<ORBCachedWebViewController> slideIn() {
        auto screen = shown();
        turnedAtPush_ = screen && screen->activityIndicatorView() && screen->activityIndicatorView()->isAnimating() &&
                        screen->webView() && screen->webView()->isHidden();
        app_->advance(kSlide);
        return screen;
    }
    std::shared_ptr<ORBCachedWebViewController> shown() const {
        auto menu = delegate_->menuController();
        return menu ? as<ORBCachedWebViewController>(menu->topViewController()) : nullptr;
    }
    // Waits until the screen's web view shows a page that has loaded.
    bool waitForPage(const std::shared_ptr<ORBCachedWebViewController>& screen) {
        return app_->waitFor(
            [&] {
                auto web = screen->webView();
                return web && !web->isHidden() && !web->isLoading() && js(screen, "document.readyState") == "complete";
            },
            kEngineSeconds);
    }
    std::string js(const std::shared_ptr<ORBCachedWebViewController>& screen, const std::string& script) {
        auto web = screen ? screen->webView() : nullptr;
        return web ? textOf(web->stringByEvaluatingJavaScriptFromString(NSStr(script))) : "(no web view)";
    }
    void tapClose(const std::shared_ptr<ORBCachedWebViewController>& screen) {
        auto item = screen->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item && item->customView());
        app_->tap(item->customView());
        app_->advance(kSlide);
    }
    std::shared_ptr<UIAlertView> shownAlert() const {
        return app_ ? app_->find<UIAlertView>([](const UIAlertView& alert) { return alert.isVisible(); }) : nullptr;
    }
    // The error alert: no title, the error text and one button "OK".
    void expectErrorAlert() {
        app_->advance(0.5);
        auto alert = shownAlert();
        ASSERT_TRUE(alert) << "no alert";
        EXPECT_EQ(alert->title(), nullptr);
        EXPECT_EQ(textOf(alert->message()), textOf(ORBLocalizedText("DIALOG_ERROR")));
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(textOf(alert->buttonTitleAtIndex(0)), "OK");
        EXPECT_EQ(alert->delegate(), nullptr);
        alert->dismissWithClickedButtonIndex(0, false);
    }
    std::size_t portalRequests() { return backend().portalServer().requests().size(); }
    std::size_t pictureRequests() { return backend().pictureServer().requests().size(); }
    std::vector<std::string> workFolders() const {
        std::vector<std::string> names;
        if (stdfs::is_directory(root_ / "Temp"))
            for (const auto& entry : stdfs::directory_iterator(root_ / "Temp"))
                names.push_back(entry.path().filename().string());
        return names;
    }
    stdfs::path storedPage() const { return root_ / "ReservationDetails" / "uk" / "WMRT01_Nordvik" / "index.html"; }
    // The probes, once the engine has drawn the first one's colour block.
    void expectProbes(const std::vector<Probe>& probes) {
        auto pixel = [](const CGImage& image, CGFloat x, CGFloat y) {
            return image.pixelAt(static_cast<std::size_t>(x * 2), static_cast<std::size_t>(y * 2));
        };
        const Probe& first = probes.front();
        EXPECT_TRUE(app_->waitFor(
            [&] { return within(pixel(*app_->snapshot(), first.x, first.y), first.lowest, first.highest); },
            kEngineSeconds));
        const auto shot = app_->snapshot();
        for (const auto& probe : probes) {
            const uint32_t shown = pixel(*shot, probe.x, probe.y);
            EXPECT_TRUE(within(shown, probe.lowest, probe.highest)) << probe.what << ": " << std::hex << shown;
        }
    }

    stdfs::path root_;
    std::shared_ptr<ORBDocumentFolderBannerController> folder_;
    bool turnedAtPush_ = false;
};

// Below the 64-point bar: the page's striped bar (0 to 48 CSS pixels, two
// blues the scaled stripes blend), the title block in the page's own colour
// left of its badge, the scripted line's pale block.
std::vector<Probe> tripPageProbes(uint32_t titleColour) {
    return {
        {"the page's title block", 100, 64 + 112, titleColour, titleColour},
        {"the page's bar", 200, 64 + 24, 0xff0b3d91, 0xff0e4aa8},
        {"the scripted line", 300, 64 + 140, 0xffe6f4f1, 0xffe6f4f1},
    };
}

TEST_F(CachedWebPage, TheTripDetailsButtonStoresThePageOnlineAndShowsTheStoredCopyOffline) {
    ASSERT_NO_FATAL_FAILURE(showRoundTripFolder());

    // Online: the indicator turns over the hidden web view while the page and its files come.
    const auto pagesBefore = portalRequests();
    auto screen = openTripDetails();
    ASSERT_TRUE(screen) << "web content on: the trip details are the cached page";
    ASSERT_TRUE(screen->activityIndicatorView() && screen->webView());
    EXPECT_TRUE(turnedAtPush_);
    auto request = as<ReservationDetailsPageCacheRequest>(screen->cacheRequest());
    ASSERT_TRUE(request);
    EXPECT_EQ(textOf(request->pnr()), "WMRT01");
    EXPECT_EQ(textOf(request->travellerName()), "Nordvik");
    ASSERT_TRUE(waitForPage(screen));
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_GT(portalRequests(), pagesBefore);
    // The page shown is the stored file, and every file of it lies beside it.
    ASSERT_TRUE(stdfs::exists(storedPage()));
    EXPECT_EQ(js(screen, "location.protocol"), "file:");
    EXPECT_TRUE(contains(js(screen, "document.title"), "WMRT01"));
    EXPECT_EQ(js(screen, "document.querySelector('.scripted').textContent"), "Your trip is ready to read offline.");
    EXPECT_TRUE(workFolders().empty()) << "the work folder was moved into place";

    // The bar: the logo, the close button, no back button.
    const auto shot = app_->snapshot();
    EXPECT_TRUE(wayminder::testing::matchesGolden(CGImageCreateWithImageInRect(shot, kBarPixels),
                                                  wayminder::testing::goldenPath("cached-page-bar")));
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    expectProbes(tripPageProbes(0xff0f7b6c));

    // Close pops the screen.
    ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    EXPECT_EQ(delegate_->menuController()->topViewController(), front_);
    screen = nullptr;

    // The network goes away; the portal would refuse the page as well.
    SCNetworkSetOfflineForTesting(true);
    backend().script(kPagePath, DemoAnswer::raw(TestAnswer().withCloseBeforeAnswer()), 5);
    const auto portalBefore = portalRequests();
    const auto picturesBefore = pictureRequests();
    screen = openTripDetails();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForPage(screen));
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    // The stored copy with its style sheet, its script and its pictures.
    EXPECT_EQ(js(screen, "getComputedStyle(document.querySelector('.hero')).backgroundColor"), "rgb(15, 123, 108)");
    EXPECT_EQ(js(screen, "document.querySelector('.scripted').textContent"), "Your trip is ready to read offline.");
    // Every picture but the inline icon came from the folder: the logo twice,
    // the airport's (from the picture listener), the route (its query written
    // with "&amp;"), the "~/" stamp.
    EXPECT_EQ(js(screen,
                 "Array.prototype.map.call(document.images, function (i) {"
                 "  return i.className + ':' + (i.naturalWidth > 0); }).join(' ')"),
              "logo:true airport:true route:true icon:true stamp:true logo:true");
    EXPECT_EQ(portalRequests(), portalBefore);
    EXPECT_EQ(pictureRequests(), picturesBefore);
    expectProbes(tripPageProbes(0xff0f7b6c));
    ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    EXPECT_EQ(delegate_->menuController()->topViewController(), front_);
}

// A page never stored, offline; a page the portal refuses, online, which
// leaves the copy stored before on disk but does not show it; a load of the
// web view that fails. Each shows the error alert, and the screen stays.
TEST_F(CachedWebPage, WhatCannotBeShownGivesTheErrorAlertAndTheScreenStays) {
    ASSERT_NO_FATAL_FAILURE(showRoundTripFolder());

    SCNetworkSetOfflineForTesting(true);
    auto screen = openTripDetails();
    ASSERT_TRUE(screen);
    {
        SCOPED_TRACE("offline, never opened online");
        ASSERT_NO_FATAL_FAILURE(expectErrorAlert());
        EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
        EXPECT_TRUE(screen->webView()->isHidden());
        EXPECT_EQ(shown(), screen);
    }
    ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    SCNetworkSetOfflineForTesting(false);

    screen = openTripDetails();
    ASSERT_TRUE(waitForPage(screen));
    ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    ASSERT_TRUE(stdfs::exists(storedPage()));
    backend().script(kPagePath, DemoAnswer::raw(TestAnswer().withStatus(404).withBody("gone")));
    screen = openTripDetails();
    {
        SCOPED_TRACE("online, the portal refuses the page");
        ASSERT_TRUE(app_->waitFor([&] { return shownAlert() != nullptr; }, kEngineSeconds));
        ASSERT_NO_FATAL_FAILURE(expectErrorAlert());
        EXPECT_TRUE(screen->webView()->isHidden()) << "the stored copy is not shown";
        EXPECT_TRUE(stdfs::exists(storedPage())) << "but stays on disk";
        EXPECT_EQ(shown(), screen);
    }

    // The web view's failures: a load superseded or refused is no failure.
    const struct {
        const char* domain;
        long code;
        bool alert;
    } failures[] = {
        {"NSURLErrorDomain", -999, false},
        {"WebKitErrorDomain", 102, false},
        {"NSURLErrorDomain", -1009, true},
        {"WebKitErrorDomain", 101, true},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.domain) + " " + std::to_string(failure.code));
        screen->activityIndicatorView()->startAnimating();
        screen->webViewDidFailLoadWithError(*screen->webView(), NSError::errorWithDomain(failure.domain, failure.code));
        if (failure.alert) {
            ASSERT_NO_FATAL_FAILURE(expectErrorAlert());
            EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
        } else {
            app_->advance(0.5);
            EXPECT_EQ(shownAlert(), nullptr);
            EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
        }
    }
}

// A screen popped while its page is still coming abandons its update: the
// work folder goes, no alert shows and nothing is stored when the page comes
// late. A screen pushed again while the previous one still pops finds the
// cache busy with that one's update: it takes over without an exception, and
// the previous screen, going after it, leaves its update alone.
TEST_F(CachedWebPage, APopDuringAnUpdateAbandonsItAndAnImmediateReopenShowsThePage) {
    ASSERT_NO_FATAL_FAILURE(showRoundTripFolder());
    auto cache = WebPageCache::sharedWebPageCache();

    backend().script(kPagePath, DemoAnswer::endpoint().held());
    auto screen = openTripDetails();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app_->waitFor([&] { return backend().waitUntilHeld(kPagePath, 1, std::chrono::milliseconds(0)); },
                              kEngineSeconds));
    EXPECT_TRUE(cache->isWorking());
    EXPECT_EQ(workFolders().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    screen = nullptr;
    EXPECT_FALSE(cache->isWorking());
    EXPECT_TRUE(workFolders().empty()) << "the popped screen's work folder is deleted";
    backend().release(kPagePath);
    app_->waitFor([] { return false; }, 1.0);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_FALSE(stdfs::exists(storedPage()));
    EXPECT_TRUE(workFolders().empty());

    // Closed and at once opened again: the first screen, still sliding away
    // (held here as its slide would hold it), still has its update running
    // when the second one sends its request, and goes only after that.
    backend().script(kPagePath, DemoAnswer::endpoint().held());
    screen = openTripDetails();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app_->waitFor([&] { return backend().waitUntilHeld(kPagePath, 2, std::chrono::milliseconds(0)); },
                              kEngineSeconds));
    auto item = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    app_->tap(item->customView());
    ASSERT_TRUE(cache->isWorking());
    folder_->handleButton(folder_->displayFullTrippButton());
    auto reopened = shown();
    ASSERT_TRUE(reopened);
    ASSERT_NE(reopened, screen);
    EXPECT_EQ(cache->cacheRequest(), reopened->cacheRequest()) << "the second screen's update runs";
    std::weak_ptr<ORBCachedWebViewController> popped = screen;
    screen = nullptr;
    app_->advance(kSlide);
    EXPECT_TRUE(popped.expired());
    ASSERT_TRUE(waitForPage(reopened)) << "the first screen's going left the second one's update alone";
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_TRUE(stdfs::exists(storedPage()));
    backend().release(kPagePath);
    app_->waitFor([] { return false; }, 1.0);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(shown(), reopened);
}

// The check-in information page through its own request; a reservation page
// whose traveller's name is not ASCII ("Ødegård") is stored in a folder of
// that name and still loads from a valid file address.
TEST_F(CachedWebPage, TheCheckinInformationAndANonAsciiNameShowTheirPages) {
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    auto foreign = std::make_shared<ReservationDetailsPageCacheRequest>();
    foreign->setPnr(NSStr("WMAN07"));
    foreign->setTravellerName(NSStr("Ødegård"));
    const struct {
        const char* name;
        std::shared_ptr<WebPageCacheRequest> request;
        stdfs::path stored;
        uint32_t titleColour;
        const char* title;
    } pages[] = {
        {"check-in information", std::make_shared<CheckinInfoPageCacheRequest>(),
         root_ / "CheckinInfo" / "uk" / "index.html", 0xff5b2a86, "Check-in information"},
        {"WMAN07", foreign, root_ / "ReservationDetails" / "uk" / "WMAN07_Ødegård" / "index.html", 0xff0f7b6c,
         "Your trip WMAN07"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        auto screen = open(page.request);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitForPage(screen));
        EXPECT_EQ(shownAlert(), nullptr);
        EXPECT_TRUE(stdfs::exists(page.stored));
        EXPECT_EQ(js(screen, "document.title"), page.title);
        EXPECT_EQ(js(screen, "location.protocol"), "file:");
        expectProbes(tripPageProbes(page.titleColour));
        ASSERT_NO_FATAL_FAILURE(tapClose(screen));
    }
}

}  // namespace
}  // namespace cached_web_page_tests

// The front-page banner page in a test window against a real image server: the
// banner loaded when nothing is cached, the cache file and the remote debug
// logger's image entries after a success and a 404, answers that leave the
// banner alone, bad addresses, a page released during its load, and the
// reservation button fixed at creation; and the demo apps API's own banner.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Controllers/ORBFrontPageBannerTemplate.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Managers/ORBSettingsManager.h"
#include "MessageParts.h"
#include "NKNetworking/NKImageCache.h"
#include "NKNetworking/UIImageView+NKNetworking.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransition.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"
#include "ScreenTest.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace screen_tests {
namespace {

using Bytes = std::vector<uint8_t>;

// A PNG of `width` x 3 pixels: the banners of these tests are told apart by width.
std::string pngBody(std::size_t width) {
    auto png =
        UIImagePNGRepresentation(std::make_shared<UIImage>(width, 3, std::vector<uint32_t>(width * 3, 0xFF2266AAu)));
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

TestAnswer pngAnswer(std::size_t width) {
    return TestAnswer().withHeader("Content-Type", "image/png").withBody(pngBody(width));
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes bytesOf(const std::shared_ptr<NSData>& data) {
    return data ? Bytes(data->bytes(), data->bytes() + data->length()) : Bytes();
}

std::size_t widthOf(const std::shared_ptr<UIImage>& image) { return image ? image->pixelWidth() : 0; }

class FrontPageBanner : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        NKSharedImageCache()->removeAllObjects();
        (void)NSFileManager::defaultManager()->removeItemAtPath(ORBFrontPageBannerController::imagePath(), nullptr);
        placeholderWidth_ = widthOf(UIImage::imageNamed("banner_placeholder.png"));
        ASSERT_GT(placeholderWidth_, 0u);
        // The default logger, keeping what it is given instead of looking for a viewer.
        logger_ = LoggerGetDefaultLogger();
        LoggerSetOptionsForTesting(logger_, kLoggerOption_BufferLogsUntilConnection);
        LoggerStart(logger_);
        logged_ = LoggerQueuedMessagesForTesting(logger_).size();
    }
    // The image entries queued since the test began.
    std::vector<LoggerMessage> entries() const {
        auto all = LoggerQueuedMessagesForTesting(logger_);
        return std::vector<LoggerMessage>(all.begin() + static_cast<long>(logged_), all.end());
    }
    void TearDown() override {
        page_ = nullptr;
        (void)app_->waitFor([] { return false; }, 0.05);  // lets finished loads hand back
        (void)NSFileManager::defaultManager()->removeItemAtPath(ORBFrontPageBannerController::imagePath(), nullptr);
        NKSharedImageCache()->removeAllObjects();
        LoggerStopForTesting(logger_);
        ScreenTest::TearDown();
    }

    // Stores a configuration with the banner address and the reservation
    // switch (nil leaves one unset), replacing any stored before.
    void storeConfiguration(const char* banner, const char* reservation) {
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        if (banner) configuration->setBanner1(NSStr(banner));
        if (reservation) configuration->setStartreservationfrontpagebuttonenabled(NSStr(reservation));
        ASSERT_TRUE(CDK_save(context_));
    }
    std::shared_ptr<ORBFrontPageBannerTemplate> makePage() {
        return UIViewController::makeWithNib<ORBFrontPageBannerTemplate>(NSStr("ORBFrontPageBannerTemplate"), nullptr);
    }
    // The page as the window's root, loaded and laid out.
    void showPage() {
        page_ = makePage();
        app_->window()->setRootViewController(page_);
        app_->advance(0.1);
        ASSERT_TRUE(page_->bannerImageView());
    }
    std::shared_ptr<UIImage> shown() const { return page_->bannerImageView()->image(); }
    bool cacheExists() const {
        return NSFileManager::defaultManager()->fileExistsAtPath(ORBFrontPageBannerController::imagePath());
    }
    // What happens on background queues does not wake the main run loop, so
    // the wait looks again every few milliseconds.
    bool waitFor(const std::function<bool()>& predicate) {
        for (int round = 0; round < 2000; ++round)
            if (app_->waitFor(predicate, 0.01)) return true;
        return false;
    }

    TestServer server_;
    Logger* logger_ = nullptr;
    std::size_t logged_ = 0;
    std::shared_ptr<ORBFrontPageBannerTemplate> page_;
    std::size_t placeholderWidth_ = 0;
};

// One story: the first load, answers that leave the banner, a 404, and the
// next page served from the cache file.
TEST_F(FrontPageBanner, LoadsCachesAndLogsTheBannerAndA404FallsBackToThePlaceholder) {
    server_.answer("/banner1.png", pngAnswer(40).withHold());
    storeConfiguration(server_.url("/banner1.png").c_str(), "true");
    showPage();
    ASSERT_TRUE(server_.waitForRequest(1));
    EXPECT_EQ(widthOf(shown()), placeholderWidth_);  // nothing cached yet
    server_.release("/banner1.png");
    ASSERT_TRUE(waitFor([&] { return widthOf(shown()) == 40; }));
    ASSERT_TRUE(waitFor([&] { return cacheExists(); }));
    ASSERT_TRUE(waitFor([&] { return entries().size() == 1; }));
    auto fade =
        std::dynamic_pointer_cast<CATransition>(page_->bannerImageView()->layer()->animationForKey("transition"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->type(), "fade");
    EXPECT_DOUBLE_EQ(fade->duration(), 1.0);

    const Bytes cached = fileBytes(ORBFrontPageBannerController::imagePath());
    const Bytes shownPNG = bytesOf(UIImagePNGRepresentation(shown()));
    EXPECT_EQ(cached, shownPNG);
    {
        const MessageParts entry(entries()[0]);
        EXPECT_EQ(entry.text(PART_KEY_TAG), "graphics");
        EXPECT_FALSE(entry.has(PART_KEY_LEVEL));
        EXPECT_EQ(entry.number(PART_KEY_IMAGE_WIDTH), 320);
        EXPECT_EQ(entry.number(PART_KEY_IMAGE_HEIGHT), 180);
        EXPECT_EQ(entry.byKey.at(PART_KEY_MESSAGE), (std::pair<int, Bytes>{PART_TYPE_IMAGE, cached}));
    }

    // A server error, an HTML page and a truncated PNG leave the banner, the cache and the logger alone.
    const std::string png = pngBody(50);
    const TestAnswer keeping[] = {
        TestAnswer().withStatus(500).withBody("down"),
        TestAnswer().withHeader("Content-Type", "text/html").withBody("<html><body>maintenance</body></html>"),
        TestAnswer().withHeader("Content-Type", "image/png").withBody(png.substr(0, png.size() / 2)),
    };
    std::size_t requests = server_.requestCount();
    for (const auto& answer : keeping) {
        SCOPED_TRACE(requests);
        server_.answer("/banner1.png", answer);
        NKSharedImageCache()->removeAllObjects();  // else the image views' cache answers
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBConfigurationUpdatedNotification, nullptr);
        ASSERT_TRUE(server_.waitForRequest(++requests));
        ASSERT_TRUE(waitFor([&] { return !imageRequestOperation(*page_->bannerImageView()); }));
        app_->advance(0.1);
        EXPECT_EQ(widthOf(shown()), 40u);
        EXPECT_EQ(fileBytes(ORBFrontPageBannerController::imagePath()), cached);
    }
    EXPECT_EQ(entries().size(), 1u);

    // A 404 removes the cache and shows and logs the placeholder.
    server_.answer("/banner1.png", TestAnswer().withStatus(404).withBody("gone"));
    NKSharedImageCache()->removeAllObjects();
    page_->loadBannerWithURL(NSStr(server_.url("/banner1.png")));
    ASSERT_TRUE(waitFor([&] { return !cacheExists() && entries().size() == 2; }));
    EXPECT_EQ(widthOf(shown()), placeholderWidth_);
    {
        const MessageParts entry(entries()[1]);
        EXPECT_EQ(entry.text(PART_KEY_TAG), "graphics");
        EXPECT_EQ(entry.byKey.at(PART_KEY_MESSAGE).second, bytesOf(UIImagePNGRepresentation(shown())));
    }

    // A cached banner is shown by the next page without a request.
    server_.answer("/banner1.png", pngAnswer(60));
    NKSharedImageCache()->removeAllObjects();
    page_->loadBannerWithURL(NSStr(server_.url("/banner1.png")));
    ASSERT_TRUE(waitFor([&] { return cacheExists() && entries().size() == 3; }));
    requests = server_.requestCount();
    showPage();
    EXPECT_EQ(widthOf(shown()), 60u);
    app_->advance(0.5);
    EXPECT_EQ(server_.requestCount(), requests);
}

TEST_F(FrontPageBanner, BadAddressesLoadNothingAndAReleasedPageIsLeftAlone) {
    for (const char* address : {static_cast<const char*>(nullptr), "", "not a url at all", "http://[::1"}) {
        SCOPED_TRACE(address ? address : "(unset)");
        storeConfiguration(address, "true");
        showPage();
        app_->advance(0.5);
        EXPECT_EQ(widthOf(shown()), placeholderWidth_);
        EXPECT_FALSE(imageRequestOperation(*page_->bannerImageView()));
    }
    EXPECT_EQ(server_.requestCount(), 0u);

    // The page goes while its banner is on the way: the answer changes nothing.
    server_.answer("/held.png", pngAnswer(30).withHold());
    storeConfiguration(server_.url("/held.png").c_str(), "true");
    showPage();
    ASSERT_TRUE(server_.waitForRequest(1));
    std::weak_ptr<ORBFrontPageBannerTemplate> released = page_;
    app_->window()->setRootViewController(nullptr);
    page_ = nullptr;
    app_->advance(0.1);
    server_.release("/held.png");
    app_->advance(0.5);
    for (int round = 0; round < 30; ++round) EXPECT_FALSE(app_->waitFor([&] { return cacheExists(); }, 0.01));
    (void)released;
}

// The banner address of the demo apps API's configuration, as the demo ships it:
// the generated banner is shown, cached and logged as served.
TEST_F(FrontPageBanner, ShowsAndCachesTheDemoAPIsGeneratedBanner) {
    ScopedEnvironment trust;
    trust.set("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    trust.set("SSL_CERT_DIR", nullptr);
    DemoBackend backend;
    storeConfiguration((backend.picturesURL() + "images/banner1.png").c_str(), "true");
    showPage();
    ASSERT_TRUE(waitFor([&] { return cacheExists() && entries().size() == 1; }))
        << "requests for pictures: " << backend.pictureServer().requests().size();

    // What the demo serves, fetched and decoded on its own.
    httplib::SSLClient client("127.0.0.1", backend.pictureServer().port());
    client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto served = client.Get("/images/banner1.png");
    ASSERT_TRUE(served);
    ASSERT_EQ(served->status, 200);
    auto expected = UIImage::imageWithData(NSData::dataWithBytes(served->body.data(), served->body.size()));
    ASSERT_TRUE(expected);

    auto image = shown();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), expected->pixelWidth());
    ASSERT_EQ(image->pixelHeight(), expected->pixelHeight());
    EXPECT_NE(image->pixelWidth(), placeholderWidth_);
    for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0},
                               {image->pixelWidth() - 1, image->pixelHeight() - 1},
                               {image->pixelWidth() / 2, image->pixelHeight() / 3}})
        EXPECT_EQ(image->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
    const Bytes cached = fileBytes(ORBFrontPageBannerController::imagePath());
    EXPECT_EQ(cached, bytesOf(UIImagePNGRepresentation(image)));
    EXPECT_EQ(MessageParts(entries()[0]).byKey.at(PART_KEY_MESSAGE).second, cached);
}

// Records what the page tells its delegate.
class RecordingDelegate : public ORBFrontPageBannerControllerDelegate {
public:
    void userDidSelect(ORBFrontPageBannerController& /*controller*/) override { events.push_back("select"); }
    void userDidPressInBannerController(const id& sender, ORBFrontPageBannerController& controller) override {
        events.push_back(sender == controller.addTrippButton() ? "press add" : "press other");
    }
    std::vector<std::string> events;
};

TEST_F(FrontPageBanner, TapsAndButtonsReachTheDelegateAndAnUnwritableCacheIsPassedOver) {
    // The caches folder is a plain file: the banner is shown and logged, never cached.
    const std::string path = ORBFrontPageBannerController::imagePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    (void)NSFileManager::defaultManager()->removeItemAtPath(folder, nullptr);
    { std::ofstream(folder) << "not a folder"; }
    server_.answer("/banner1.png", pngAnswer(24));
    storeConfiguration(server_.url("/banner1.png").c_str(), "true");
    showPage();
    ASSERT_TRUE(waitFor([&] { return entries().size() == 1; }));
    EXPECT_EQ(widthOf(shown()), 24u);
    EXPECT_FALSE(cacheExists());
    (void)NSFileManager::defaultManager()->removeItemAtPath(folder, nullptr);

    auto delegate = std::make_shared<RecordingDelegate>();
    page_->setDelegate(delegate);
    app_->tap(page_->bannerImageView());
    app_->tap(page_->addTrippButton());
    app_->advance(0.5);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"select", "press add"}));

    // The page holds its delegate weakly (the pager that hosts it owns it): a
    // delegate that has gone is not kept alive and gets nothing.
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate = nullptr;
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(page_->delegate(), nullptr);
    app_->tap(page_->bannerImageView());
    app_->tap(page_->addTrippButton());
    app_->advance(0.5);
}

TEST_F(FrontPageBanner, TheReservationButtonIsFixedWhenThePageIsMade) {
    struct Case {
        const char* stored;
        bool shows;
    };
    const Case cases[] = {{"true", true}, {"false", false}, {"TRUE", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(unset)");
        storeConfiguration(nullptr, c.stored);
        auto page = makePage();
        // A later configuration does not change the page.
        storeConfiguration(nullptr, c.shows ? "false" : "true");
        ASSERT_TRUE(page->view());
        auto button = page->reservationButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isHidden(), !c.shows);
        EXPECT_EQ(text(page->myTripsButton()->titleForState(UIControlStateNormal)), "My trips");
        EXPECT_EQ(text(page->addTrippButton()->titleForState(UIControlStateNormal)), "Add a trip");
        if (c.shows) {
            EXPECT_EQ(text(button->titleForState(UIControlStateNormal)), "Book a trip");
        }
    }
    auto page = makePage();
    EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
}

}  // namespace
}  // namespace screen_tests

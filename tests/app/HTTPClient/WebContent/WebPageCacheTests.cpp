// The page cache and its requests: the placeholder fill and the stored paths
// on their own, then whole requests against the demo portal's pages in the
// test process, stored in the temporary home's Documents, online and with the
// network taken away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/AwaitCallBack.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/WebContent/CacheRequests/CheckinInfoPageCacheRequest.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/Download/WebPageDownloader.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "HTTPClient/WebContent/WebPageCacheListener.h"
#include "Managers/ORBSettingsManager.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/FileAccessCapabilities.h"
#include "TestSupport/Raises.h"

namespace {

namespace stdfs = std::filesystem;

std::shared_ptr<NSString> text(const std::string& value) { return NSString::stringWithText(value); }

std::shared_ptr<ReservationDetailsPageCacheRequest> reservation(const std::string& pnr, const std::string& name) {
    auto request = std::make_shared<ReservationDetailsPageCacheRequest>();
    request->setPnr(text(pnr));
    request->setTravellerName(text(name));
    return request;
}

// A request whose stored path is whatever the test says.
class PathRequest : public WebPageCacheRequest {
public:
    PathRequest(std::string url, std::string path) : url_(std::move(url)), path_(std::move(path)) {}
    std::shared_ptr<NSString> pageExternalUrl() const override { return text(url_); }
    std::shared_ptr<NSString> cachedPageRelativeFilePath() const override { return text(path_); }

private:
    std::string url_, path_;
};

// What the cache told, in order.
struct CacheListener : WebPageCacheListener {
    std::vector<std::string> heard;
    void webPageCachePageExistsAtFilePath(const std::shared_ptr<NSString>& path) override {
        heard.push_back("exists " + path->text());
    }
    void webPageCachePageIsNotFound() override { heard.push_back("not found"); }
    void webPageCacheFailedToUpdate() override { heard.push_back("failed"); }
};

std::string contentsOf(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> namesIn(const stdfs::path& folder) {
    std::vector<std::string> names;
    if (!stdfs::is_directory(folder)) return names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WebPageCacheTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        ORBSettingsManager::sharedORBSettingsManager();
        SCNetworkSetOfflineForTesting(false);
        auto documents = std::static_pointer_cast<NSString>(
            NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)->objectAtIndex(0));
        documents_ = documents->text();
        root_ = documents_ / "CachedWebPages";
        stdfs::remove_all(root_);
        storeConfiguration(backend().portalURL() + "[LANGUAGE]/reservation/[PNR]/[TRAVELLERNAME]",
                           backend().portalURL() + "[LANGUAGE]/checkin-information");
    }
    void TearDown() override {
        WebPageCache::sharedWebPageCache()->stopNetworkActivity();
        SCNetworkSetOfflineForTesting(false);
        std::error_code ignored;
        stdfs::permissions(root_ / "ReservationDetails" / "uk", stdfs::perms::owner_all, ignored);
        stdfs::remove_all(root_, ignored);
        AppBackendTest::TearDown();
    }
    // The configuration row with these templates; nullptr leaves a template out.
    void storeConfiguration(const std::optional<std::string>& reservationURL,
                            const std::optional<std::string>& checkinURL, const char* webContent = "true") {
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        if (reservationURL) configuration->setReservationdetailsurl(text(*reservationURL));
        if (checkinURL) configuration->setCheckininfourl(text(*checkinURL));
        if (webContent) configuration->setWebcontentviewsenabled(text(webContent));
        ASSERT_TRUE(CDK_save(context_));
    }
    // Sends the request and waits for the cache's one answer.
    std::vector<std::string> send(const std::shared_ptr<WebPageCacheRequest>& request) {
        listener_ = std::make_shared<CacheListener>();
        WebPageCache::sharedWebPageCache()->sendCacheRequest(request, listener_);
        runMainLoopUntil([&] { return !listener_->heard.empty(); }, "the page cache's answer");
        return listener_->heard;
    }
    std::string exists(const stdfs::path& relative) const { return "exists " + (root_ / relative).string(); }
    std::size_t portalRequests() { return backend().portalServer().requests().size(); }

    stdfs::path documents_;
    stdfs::path root_;
    std::shared_ptr<CacheListener> listener_;
};

const stdfs::path kNordvikPage = "ReservationDetails/uk/WMRT01_Nordvik/index.html";

TEST(WebPageCacheRequest, ThePlaceholderFillReplacesTheFirstExactNameLiterally) {
    const WebPageCacheRequest request;
    const struct {
        const char* source;
        const char* name;
        const char* value;
        const char* filled;
    } rows[] = {
        {"/[LANGUAGE]/x", "LANGUAGE", "uk", "/uk/x"},
        {"/no/placeholder", "PNR", "ABC123", "/no/placeholder"},
        // Only the first of a repeated placeholder.
        {"/[PNR]/[PNR]", "PNR", "ABC123", "/ABC123/[PNR]"},
        // Names compare exactly: a lower-case one is no match, and the search goes on past it.
        {"/[pnr]", "PNR", "ABC123", "/[pnr]"},
        {"/[pnr]/[PNR]", "PNR", "ABC123", "/[pnr]/ABC123"},
        // The value goes in as it stands.
        {"/[PNR]", "PNR", "a b/[c]", "/a b/[c]"},
        {"/[PNR]", "PNR", "", "/"},
        // Positions count past text that is not ASCII.
        {"/Ødegård/[PNR]?q=1", "PNR", "ABC123", "/Ødegård/ABC123?q=1"},
        {"", "PNR", "ABC123", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(request.replacePlaceholder(row.name, text(row.value), text(row.source))->text(), row.filled);
    }
    auto chained = request.replacePlaceholder("LANGUAGE", text("uk"), text("/[LANGUAGE]/[PNR]?n=[TRAVELLERNAME]"));
    chained = request.replacePlaceholder("PNR", text("ABC123"), chained);
    chained = request.replacePlaceholder("TRAVELLERNAME", text("Smith"), chained);
    EXPECT_EQ(chained->text(), "/uk/ABC123?n=Smith");
    EXPECT_EQ(request.languageId()->text(), "uk");
    EXPECT_RAISES("Override", (void)request.pageExternalUrl());
    EXPECT_RAISES("Override", (void)request.cachedPageRelativeFilePath());
}

// The booking's values are escaped for the address, so that every name makes
// a valid URL, and made safe as a folder name, so that none reaches outside
// the cache; names without those characters keep their plain places.
TEST_F(WebPageCacheTest, RequestsMakeValidAddressesAndPathsBelowTheCache) {
    const std::string portal = backend().portalURL();
    const struct {
        const char* pnr;
        const char* name;
        const char* address;  // after the portal's URL
        const char* path;
    } rows[] = {
        {"ABC123", "Smith", "uk/reservation/ABC123/Smith", "ReservationDetails/uk/ABC123_Smith/index.html"},
        {"WMAN07", "Ødegård", "uk/reservation/WMAN07/%C3%98deg%C3%A5rd",
         "ReservationDetails/uk/WMAN07_Ødegård/index.html"},
        {"AB C", "van der Berg", "uk/reservation/AB%20C/van%20der%20Berg",
         "ReservationDetails/uk/AB C_van der Berg/index.html"},
        {"../..", "O'Neil/../Smith", "uk/reservation/..%2F../O%27Neil%2F..%2FSmith",
         "ReservationDetails/uk/.._.._O'Neil_.._Smith/index.html"},
        {"..", "..\\x", "uk/reservation/../..%5Cx", "ReservationDetails/uk/.._.._x/index.html"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = reservation(row.pnr, row.name);
        auto address = request->pageExternalUrl();
        ASSERT_TRUE(address);
        EXPECT_EQ(address->text(), portal + row.address);
        EXPECT_TRUE(NSURL::URLWithString(address->text())) << address->text();
        EXPECT_EQ(request->cachedPageRelativeFilePath()->text(), row.path);
    }
    // A NUL in server data becomes "_" too.
    EXPECT_EQ(reservation("A", std::string("x\0y", 3))->cachedPageRelativeFilePath()->text(),
              "ReservationDetails/uk/A_x_y/index.html");

    CheckinInfoPageCacheRequest checkin;
    EXPECT_EQ(checkin.pageExternalUrl()->text(), portal + "uk/checkin-information");
    EXPECT_EQ(checkin.cachedPageRelativeFilePath()->text(), "CheckinInfo/uk/index.html");

    // No template, or an empty one, is no address.
    storeConfiguration(std::nullopt, "");
    EXPECT_EQ(reservation("ABC123", "Smith")->pageExternalUrl(), nullptr);
    EXPECT_EQ(checkin.pageExternalUrl(), nullptr);
    (void)ConfigurationMO::truncateAllInContext(context_);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_EQ(reservation("ABC123", "Smith")->pageExternalUrl(), nullptr);
}

TEST_F(WebPageCacheTest, WebContentIsOnOnlyForTrue) {
    for (const char* value : {"true", "TRUE", "1", "yes", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "<missing>");
        storeConfiguration(std::nullopt, std::nullopt, value);
        EXPECT_EQ(WebPageCache::webContentViewIsEnabled(), value && std::string(value) == "true");
    }
    (void)ConfigurationMO::truncateAllInContext(context_);
    ASSERT_TRUE(CDK_save(context_));
    EXPECT_FALSE(WebPageCache::webContentViewIsEnabled());
}

// Online each request stores the page afresh: the old copy's files go, the
// work folder is gone; offline the stored copy answers at once, without a request.
TEST_F(WebPageCacheTest, OnlineThePageIsStoredAfreshAndOfflineTheStoredCopyIsShown) {
    EXPECT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
    const stdfs::path folder = root_ / kNordvikPage.parent_path();
    const auto first = namesIn(folder);
    // The page, its style sheet, script, the logo once, two sheet pictures, the
    // stamp, the route picture and the airport picture.
    EXPECT_EQ(first.size(), 9u);
    EXPECT_NE(contentsOf(folder / "index.html").find("data-scripted"), std::string::npos);
    EXPECT_EQ(namesIn(root_ / "Temp"), std::vector<std::string>{});
    auto cache = WebPageCache::sharedWebPageCache();
    EXPECT_FALSE(cache->isWorking());
    EXPECT_EQ(cache->cachedPageDirectoryPath()->text(), folder.string());

    { std::ofstream(folder / "from-the-last-visit") << "old"; }
    EXPECT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
    const auto second = namesIn(folder);
    EXPECT_EQ(second.size(), 9u);
    EXPECT_FALSE(stdfs::exists(folder / "from-the-last-visit"));
    EXPECT_NE(first, second) << "every file has a fresh name";
    EXPECT_EQ(namesIn(root_ / "Temp"), std::vector<std::string>{});

    EXPECT_EQ(send(std::make_shared<CheckinInfoPageCacheRequest>()),
              std::vector<std::string>{exists("CheckinInfo/uk/index.html")});

    SCNetworkSetOfflineForTesting(true);
    const auto before = portalRequests();
    listener_ = std::make_shared<CacheListener>();
    cache->sendCacheRequest(reservation("WMRT01", "Nordvik"), listener_);
    EXPECT_EQ(listener_->heard, std::vector<std::string>{exists(kNordvikPage)}) << "answered before it returns";
    EXPECT_FALSE(cache->isWorking());
    EXPECT_EQ(send(std::make_shared<CheckinInfoPageCacheRequest>()),
              std::vector<std::string>{exists("CheckinInfo/uk/index.html")});
    // A booking never opened online has no copy.
    EXPECT_EQ(send(reservation("WMAN07", "Ødegård")), std::vector<std::string>{"not found"});
    EXPECT_EQ(portalRequests(), before);
    EXPECT_EQ(namesIn(folder), second);
}

// A failed download answers "failed" and leaves the old copy on disk; the
// work folder stays, with its request, until that request is abandoned.
TEST_F(WebPageCacheTest, AFailedUpdateKeepsTheOldCopyAndItsWorkFolderUntilStopped) {
    ASSERT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
    const std::string stored = contentsOf(root_ / kNordvikPage);

    backend().script("portal/uk/reservation/WMRT01/Nordvik", DemoAnswer::status(503, "<p>down</p>", "text/html"));
    auto request = reservation("WMRT01", "Nordvik");
    EXPECT_EQ(send(request), std::vector<std::string>{"failed"});
    EXPECT_EQ(contentsOf(root_ / kNordvikPage), stored);
    auto cache = WebPageCache::sharedWebPageCache();
    EXPECT_FALSE(cache->isWorking());
    EXPECT_EQ(cache->cacheRequest(), nullptr);
    EXPECT_EQ(cache->tempPageCacheRequest(), request);
    ASSERT_TRUE(cache->tempPageDirectoryPath());
    EXPECT_TRUE(stdfs::is_directory(cache->tempPageDirectoryPath()->text()));

    cache->stopNetworkActivity();
    EXPECT_FALSE(stdfs::exists(cache->tempPageDirectoryPath()->text()));
    EXPECT_EQ(cache->tempPageCacheRequest(), nullptr);
    EXPECT_EQ(contentsOf(root_ / kNordvikPage), stored);

    // A name that is no traveller's gets the portal's 404 page: failed, nothing stored.
    EXPECT_EQ(send(reservation("WMRT01", "Smith")), std::vector<std::string>{"failed"});
    EXPECT_FALSE(stdfs::exists(root_ / "ReservationDetails/uk/WMRT01_Smith"));
}

// The swap puts the new copy in place only whole: when the page's folder
// cannot be moved aside, the old copy stays and is the one shown.
TEST_F(WebPageCacheTest, AFailedSwapKeepsTheOldCopy) {
    ASSERT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
    { std::ofstream(root_ / kNordvikPage, std::ios::app) << "<!-- the stored copy -->"; }
    const std::string stored = contentsOf(root_ / kNordvikPage);
    const auto files = namesIn(root_ / kNordvikPage.parent_path());

    // With no old copy, a page folder that cannot be made is "not found", and
    // a name too long for the file system writes nothing outside the cache.
    const std::string checkin = backend().portalURL() + "uk/checkin-information";
    EXPECT_EQ(send(std::make_shared<PathRequest>(checkin, "CheckinInfo/" + std::string(300, 'x') + "/index.html")),
              std::vector<std::string>{"not found"});
    EXPECT_EQ(namesIn(root_ / "CheckinInfo"), std::vector<std::string>{});
    EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"CachedWebPages"});

    ScopedFilePermissions permissions;
    if (!permissions.holds()) GTEST_SKIP() << "file permissions do not hold for this process";
    const stdfs::path language = root_ / "ReservationDetails" / "uk";
    stdfs::permissions(language, stdfs::perms::owner_read | stdfs::perms::owner_exec);
    EXPECT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
    stdfs::permissions(language, stdfs::perms::owner_all);
    EXPECT_EQ(contentsOf(root_ / kNordvikPage), stored);
    EXPECT_EQ(namesIn(root_ / kNordvikPage.parent_path()), files);
    EXPECT_EQ(namesIn(language), std::vector<std::string>{"WMRT01_Nordvik"});
}

// Updates that cannot start fail at once, before any request: no template
// (nothing made, nothing deleted), a path that would leave the cache, and a
// work folder that cannot be made (nothing written elsewhere).
TEST_F(WebPageCacheTest, AnUpdateThatCannotStartFailsAtOnceAndWritesNothing) {
    stdfs::create_directories(root_ / "Temp" / "leftover");
    const auto before = portalRequests();
    auto cache = WebPageCache::sharedWebPageCache();
    auto failsAtOnce = [&](const std::shared_ptr<WebPageCacheRequest>& request) {
        listener_ = std::make_shared<CacheListener>();
        cache->sendCacheRequest(request, listener_);
        EXPECT_EQ(listener_->heard, std::vector<std::string>{"failed"});
        EXPECT_FALSE(cache->isWorking());
    };

    storeConfiguration(std::nullopt, std::nullopt);
    failsAtOnce(reservation("WMRT01", "Nordvik"));
    failsAtOnce(std::make_shared<CheckinInfoPageCacheRequest>());
    EXPECT_EQ(namesIn(root_), std::vector<std::string>{"Temp"});
    EXPECT_EQ(namesIn(root_ / "Temp"), std::vector<std::string>{"leftover"});

    const std::string page = backend().portalURL() + "uk/checkin-information";
    for (const char* path :
         {"../outside/index.html", "/tmp/index.html", "CheckinInfo/../../index.html", "CheckinInfo//index.html", ""}) {
        SCOPED_TRACE(path);
        failsAtOnce(std::make_shared<PathRequest>(page, path));
    }
    EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"CachedWebPages"});

    stdfs::remove_all(root_ / "Temp");
    std::ofstream(root_ / "Temp") << "a file where the work folders go";
    storeConfiguration(backend().portalURL() + "[LANGUAGE]/reservation/[PNR]/[TRAVELLERNAME]", std::nullopt);
    failsAtOnce(reservation("WMRT01", "Nordvik"));
    EXPECT_EQ(cache->tempPageDirectoryPath(), nullptr);
    EXPECT_EQ(namesIn(root_), std::vector<std::string>{"Temp"});
    EXPECT_EQ(portalRequests(), before);
}

// Work folders left by an earlier run go when the next update starts.
TEST_F(WebPageCacheTest, LeftoverWorkFoldersGoAtTheNextUpdate) {
    stdfs::create_directories(root_ / "Temp" / "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    std::ofstream(root_ / "Temp" / "6F9619FF-8B86-D011-B42D-00C04FC964FF" / "index.html") << "half a page";
    std::ofstream(root_ / "Temp" / "index.html") << "a file named like the page";
    EXPECT_EQ(send(std::make_shared<CheckinInfoPageCacheRequest>()),
              std::vector<std::string>{exists("CheckinInfo/uk/index.html")});
    EXPECT_EQ(namesIn(root_ / "Temp"), std::vector<std::string>{});
    EXPECT_NE(contentsOf(root_ / "CheckinInfo/uk/index.html").find("Check-in information"), std::string::npos);
}

// While an update runs, another request raises; stopping abandons the running
// one without an answer and deletes its work folder, after which the cache
// serves the next request.
TEST_F(WebPageCacheTest, ABusyCacheRaisesAndAStoppedUpdateIsNeverAnswered) {
    backend().script("portal/uk/checkin-information", DemoAnswer::endpoint().held());
    auto cache = WebPageCache::sharedWebPageCache();
    auto request = std::make_shared<CheckinInfoPageCacheRequest>();
    auto quiet = std::make_shared<CacheListener>();
    cache->sendCacheRequest(request, quiet);
    ASSERT_TRUE(backend().waitUntilHeld("portal/uk/checkin-information"));
    EXPECT_TRUE(cache->isWorking());
    EXPECT_EQ(cache->cacheRequest(), request);
    EXPECT_EQ(cache->tempPageCacheRequest(), request);
    const std::string work = cache->tempPageDirectoryPath()->text();
    EXPECT_TRUE(stdfs::is_directory(work));
    EXPECT_RAISES("InconsistentException", cache->sendCacheRequest(reservation("WMRT01", "Nordvik"), quiet));
    EXPECT_EQ(cache->cacheRequest(), request);

    auto downloader = cache->webPageDownloader();
    cache->stopNetworkActivity();
    EXPECT_FALSE(cache->isWorking());
    EXPECT_FALSE(stdfs::exists(work));
    EXPECT_EQ(cache->tempPageCacheRequest(), nullptr);
    backend().release("portal/uk/checkin-information");
    runMainLoopUntil([&] { return downloader->wasStopped(); }, "the abandoned download's end");
    EXPECT_TRUE(quiet->heard.empty());
    EXPECT_FALSE(stdfs::exists(root_ / "CheckinInfo"));

    EXPECT_EQ(send(reservation("WMRT01", "Nordvik")), std::vector<std::string>{exists(kNordvikPage)});
}

// The network going away in the middle of an update: the files asked for
// afterwards fail, the update still ends, and the page is stored with the
// files that did arrive.
TEST_F(WebPageCacheTest, TheNetworkGoingAwayMidUpdateStoresWhatArrived) {
    backend().script("portal/assets/css/trip.css", DemoAnswer::endpoint().held());
    auto cache = WebPageCache::sharedWebPageCache();
    listener_ = std::make_shared<CacheListener>();
    cache->sendCacheRequest(reservation("WMRT01", "Nordvik"), listener_);
    // The page's answer comes on the main queue, and the style sheet is asked for then.
    runMainLoopUntil(
        [&] {
            for (const auto& request : backend().portalServer().requests())
                if (request.path == "/assets/css/trip.css") return true;
            return false;
        },
        "the style sheet's request");
    ASSERT_TRUE(backend().waitUntilHeld("portal/assets/css/trip.css"));
    SCNetworkSetOfflineForTesting(true);
    backend().release("portal/assets/css/trip.css");
    runMainLoopUntil([&] { return !listener_->heard.empty(); }, "the page cache's answer");
    EXPECT_EQ(listener_->heard, std::vector<std::string>{exists(kNordvikPage)});
    EXPECT_FALSE(cache->isWorking());
    // The style sheet's two pictures were asked for offline: at most the page
    // and its own six files are there.
    const auto files = namesIn(root_ / kNordvikPage.parent_path());
    EXPECT_LE(files.size(), 7u);
    EXPECT_EQ(std::count(files.begin(), files.end(), "index.html"), 1);
    for (const auto& request : backend().portalServer().requests()) {
        EXPECT_NE(request.path, "/assets/img/stripes.png");
        EXPECT_NE(request.path, "/assets/img/badge.png");
    }
}

}  // namespace

/*
 * Runs the page downloader against the demo backend's servers and compares three results: what the
 * listener was told, which files ended up on disk, and which requests the servers received.
 * Typically a test scripts answers with serve(), starts a download into a temporary folder, and
 * turns the main loop until the listener has recorded a call. The saved text is then searched for
 * the file names the downloader chose, so the tests depend on those names being used consistently,
 * not on how they look. The folder and the listener belong to the fixture and are shared by the
 * steps of one test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "AppTestSupport/AwaitCallBack.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "HTTPClient/WebContent/Download/WebPageDownloader.h"
#include "HTTPClient/WebContent/Download/WebPageDownloaderListener.h"
#include "TestSupport/Raises.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

namespace fs = std::filesystem;

// What the listener heard, each call marked when it came off the main thread.
struct RecordingListener : WebPageDownloaderListener {
    // Kept in order of arrival. Tests compare the whole list with exact strings, so a duplicate
    // call recorded by then, or one carrying the "off main: " prefix, makes the comparison fail.
    std::vector<std::string> heard;
    void webPageDownloaderPageIsDownloaded(const std::shared_ptr<NSString>& url) override {
        heard.push_back(std::string(NSThread::isMainThread() ? "" : "off main: ") + "downloaded " + url->text());
    }
    // A failure may come without an address and is then recorded as "<nil>", whereas a success is
    // expected to name its page.
    void webPageDownloaderPageDownloadFailed(const std::shared_ptr<NSString>& url) override {
        heard.push_back(std::string(NSThread::isMainThread() ? "" : "off main: ") + "failed " +
                        (url ? url->text() : "<nil>"));
    }
};

std::string readFile(const fs::path& path) {
    // Binary mode keeps line ends and NUL bytes as they are on disk, which the picture comparisons
    // need. A file that cannot be opened yields an empty string, just like an empty file, so
    // existence has to be checked through files().
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WebPageDownloaderTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process share the name, which is why the folder is emptied before it is
        // created.
        folder_ = fs::temp_directory_path() / ("web-page-downloader-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        AppBackendTest::TearDown();
    }
    // Scripts `times` answers for one endpoint. The endpoint is written without a leading slash,
    // but the request log shows it with one: "V1/Site/Page" is recorded as "/V1/Site/Page".
    void serve(const std::string& endpoint, const std::string& type, const std::string& body, int status = 200,
               int times = 1) {
        backend().script(
            endpoint, DemoAnswer::raw(TestAnswer().withStatus(status).withHeader("Content-Type", type).withBody(body)),
            times);
    }
    // Downloads the page into the folder and waits for the listener.
    std::vector<std::string> download(const std::string& url) {
        auto downloader = std::make_shared<WebPageDownloader>();
        // The page itself goes to index.html, and the files it refers to are expected beside it in
        // the same folder.
        downloader->downloadPage(NSString::stringWithText(url),
                                 NSString::stringWithText((folder_ / "index.html").string()), listener_);
        // The wait ends as soon as the record is non-empty. A test that calls download() again
        // must clear `heard` first, or this returns at once with the earlier call's entry.
        runMainLoopUntil([&] { return !listener_->heard.empty(); }, "the page downloader's listener");
        return listener_->heard;
    }
    // Maps each file name to its bytes. The iterator does not descend into subfolders, so the
    // tests look for saved files directly in the folder.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            found[entry.path().filename().string()] = readFile(entry.path());
        }
        return found;
    }
    std::string page() const { return readFile(folder_ / "index.html"); }

    fs::path folder_;
    // The fixture has to own the listener, because the downloader holds it only weakly and would
    // otherwise have nobody to tell.
    std::shared_ptr<RecordingListener> listener_ = std::make_shared<RecordingListener>();
};

// The names the references of a saved file were rewritten to: the values that
// follow each `before`, up to their closing quote.
std::vector<std::string> namesAfter(const std::string& text, const std::string& before) {
    std::vector<std::string> names;
    // The search resumes one character after the previous match, so the results come in text order
    // and repeated names are kept. For <img src="a"><img src="b"> and the prefix <img src=" it
    // gives a, then b.
    for (auto at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        auto start = at + before.size();
        // Either kind of quote ends a name. With no quote left, the subtraction still gives a
        // count large enough for substr to take the rest of the text.
        names.push_back(text.substr(start, text.find_first_of("\"'", start) - start));
    }
    return names;
}
std::string nameAfter(const std::string& text, const std::string& before) {
    auto names = namesAfter(text, before);
    // The placeholder turns a reference that was not found into a readable mismatch, where
    // indexing an empty vector would be undefined.
    return names.empty() ? "<missing>" : names[0];
}

TEST_F(WebPageDownloaderTest, APageWithoutReferencesIsOneFile) {
    serve("V1/Site/Plain", "text/html", "<html><body>plain</body></html>");
    const std::string url = backend().baseURL() + "V1/Site/Plain";
    EXPECT_EQ(download(url), std::vector<std::string>{"downloaded " + url});
    // Comparing the whole map also proves that no second file was written.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"index.html", "<html><body>plain</body></html>"}}));
}

TEST_F(WebPageDownloaderTest, APageWithItsFilesIsSavedFlatWithItsReferencesRewritten) {
    // The explicit length of 16 is needed because the data contains NUL bytes; built from the
    // pointer alone, the string would stop at the first one, after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    serve("V1/Site/Page", "text/html",
          "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"../Css/site.css\" type=\"text/css\">"
          "<script src='../Js/page.js'></script></head><body>"
          "<img src=\"~/Img/logo.png\"><img src=\"../Img/logo.png\"><img src=\"data:image/png;base64,AA\">"
          "<img src=\"../Img/missing.png\"></body></html>");
    serve("V1/Css/site.css", "text/css", "body { background-image: url(\"../Img/back.png\"); }");
    serve("V1/Js/page.js", "application/javascript", "document.title = 'ran';");
    // The tilde form and the relative form name the same address: fetched once.
    serve("V1/Img/logo.png", "image/png", png);
    serve("V1/Img/back.png", "image/png", png + "back");
    // One image is made to fail on purpose: the page must still be reported as downloaded.
    serve("V1/Img/missing.png", "text/html", "gone", 404);

    const std::string url = backend().baseURL() + "V1/Site/Page";
    EXPECT_EQ(download(url), std::vector<std::string>{"downloaded " + url});

    const std::string saved = page();
    const std::string sheet = nameAfter(saved, "href=\"");
    const std::string script = nameAfter(saved, "src='");
    const auto images = namesAfter(saved, "<img src=\"");
    // An assertion that ends the test, since the fixed indexes below would read past a shorter
    // list.
    ASSERT_EQ(images.size(), 4u);
    const std::string logo = images[0];
    const std::string missing = images[3];
    // The expected page is rebuilt around the extracted names, so everything outside the
    // references must be unchanged. Using `logo` twice also requires both spellings of its address
    // to have become the same name, and the data: image must stay inline.
    EXPECT_EQ(saved, "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"" + sheet +
                         "\" type=\"text/css\"><script src='" + script + "'></script></head><body><img src=\"" + logo +
                         "\"><img src=\"" + logo + "\"><img src=\"data:image/png;base64,AA\"><img src=\"" + missing +
                         "\"></body></html>");
    auto saved_files = files();
    ASSERT_TRUE(saved_files.count(sheet));
    const std::string back = nameAfter(saved_files[sheet], "url(\"");
    EXPECT_EQ(saved_files[sheet], "body { background-image: url(\"" + back + "\"); }");
    EXPECT_EQ(saved_files[script], "document.title = 'ran';");
    EXPECT_EQ(saved_files[logo], png);
    EXPECT_EQ(saved_files[back], png + "back");
    // The failed image's reference is rewritten; its file is missing.
    EXPECT_EQ(saved_files.count(missing), 0u);
    // The five are the page, the sheet, the script, the logo and the sheet's background picture.
    EXPECT_EQ(saved_files.size(), 5u);

    std::map<std::string, int> fetched;
    // The log covers the page and its files alike, so the Accept header is checked on both.
    // Counting by path shows that the logo, named twice in the page, was requested once.
    for (const auto& request : backend().requests()) {
        ++fetched[request.path];
        EXPECT_EQ(request.header("Accept"),
                  "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    }
    EXPECT_EQ(fetched, (std::map<std::string, int>{{"/V1/Site/Page", 1},
                                                   {"/V1/Css/site.css", 1},
                                                   {"/V1/Js/page.js", 1},
                                                   {"/V1/Img/logo.png", 1},
                                                   {"/V1/Img/back.png", 1},
                                                   {"/V1/Img/missing.png", 1}}));
}

TEST_F(WebPageDownloaderTest, APageThatCannotBeFetchedFailsAndNeverHangs) {
    serve("V1/Site/Missing", "text/html", "<html>not here</html>", 404);
    // Status 200 with an empty body is also expected to count as a failed page.
    serve("V1/Site/Empty", "text/html", "");
    for (const std::string& url : {backend().baseURL() + "V1/Site/Missing", backend().baseURL() + "V1/Site/Empty",
                                   std::string("https://exa mple.test/no url")}) {
        SCOPED_TRACE(url);
        // Without this, the second round would see the first round's failure and finish before its
        // own download had answered.
        listener_->heard.clear();
        EXPECT_EQ(download(url), std::vector<std::string>{"failed " + url});
        EXPECT_TRUE(files().empty());
    }
    // A file path without a folder would put the files at the file system's root.
    serve("V1/Site/Plain", "text/html", "<html>plain</html>");
    const std::string plain = backend().baseURL() + "V1/Site/Plain";
    for (const char* path : {"", "index.html"}) {
        listener_->heard.clear();
        auto downloader = std::make_shared<WebPageDownloader>();
        downloader->downloadPage(NSString::stringWithText(plain), NSString::stringWithText(path), listener_);
        runMainLoopUntil([&] { return !listener_->heard.empty(); }, "the page downloader's listener");
        EXPECT_EQ(listener_->heard, std::vector<std::string>{"failed " + plain}) << path;
    }
    // The page had an answer ready, so its absence from the log shows that the path was refused
    // before the page was requested.
    for (const auto& request : backend().requests()) {
        EXPECT_NE(request.path, "/V1/Site/Plain");
    }
}

TEST_F(WebPageDownloaderTest, StoppedWorkEndsQuietlyAndAUsedDownloaderRefusesToStart) {
    serve("V1/Site/Held", "text/html", "<html><img src=\"a.png\"></html>");
    auto downloader = std::make_shared<WebPageDownloader>();
    // Stopping before any download must leave no stop request behind, or the download started next
    // would be affected.
    downloader->stopActivity();  // idle: nothing happens
    EXPECT_FALSE(downloader->shouldBeStopped());
    downloader->downloadPage(NSString::stringWithText(backend().baseURL() + "V1/Site/Held"),
                             NSString::stringWithText((folder_ / "index.html").string()), listener_);
    // The first download is still in progress here, as the main loop has not been turned since it
    // started. The refused call must not disturb it.
    EXPECT_RAISES("InconsistentException",
                  downloader->downloadPage(NSString::stringWithText("https://x.test/"),
                                           NSString::stringWithText((folder_ / "index.html").string()), listener_));
    downloader->stopActivity();
    // Stopping is not immediate: the downloader reports that it has stopped only once the main
    // loop has run, so the checks below wait for that.
    runMainLoopUntil([&] { return downloader->wasStopped(); }, "the stopped download's answer");
    EXPECT_FALSE(downloader->isWorking());
    // A stopped download counts neither as a success nor as a failure, so the listener hears
    // nothing at all.
    EXPECT_TRUE(listener_->heard.empty());
    EXPECT_TRUE(files().empty());
    // Having finished does not make the object reusable; another page needs a new downloader.
    EXPECT_RAISES("InconsistentException",
                  downloader->downloadPage(NSString::stringWithText("https://x.test/"),
                                           NSString::stringWithText((folder_ / "index.html").string()), listener_));
}

// The pending downloads hold the downloader: one its owner let go still ends
// and tells its listener. The listener is held weakly: one that is gone is not
// kept alive nor called, and the page is still saved.
TEST_F(WebPageDownloaderTest, PendingDownloadsHoldTheDownloaderButNotTheListener) {
    // Two answers are scripted because this test downloads the same page twice.
    serve("V1/Site/Plain", "text/html", "<html>plain</html>", 200, 2);
    const std::string url = backend().baseURL() + "V1/Site/Plain";
    const auto path = NSString::stringWithText((folder_ / "index.html").string());
    std::weak_ptr<WebPageDownloader> released;
    {
        // The inner scope drops the test's only strong reference while the download is pending;
        // the weak pointer then watches the object without prolonging its life.
        auto downloader = std::make_shared<WebPageDownloader>();
        downloader->downloadPage(NSString::stringWithText(url), path, listener_);
        released = downloader;
    }
    runMainLoopUntil([&] { return !listener_->heard.empty(); }, "the released downloader's listener");
    EXPECT_EQ(listener_->heard, std::vector<std::string>{"downloaded " + url});
    // A separate wait, because the listener may be called while the downloader is still held by
    // the work that is just ending.
    runMainLoopUntil([&] { return released.expired(); }, "the downloader's release after its last answer");

    // Removing the first copy makes the final check prove that the second download wrote the page.
    fs::remove(folder_ / "index.html");
    auto downloader = std::make_shared<WebPageDownloader>();
    std::weak_ptr<RecordingListener> gone;
    {
        auto shortLived = std::make_shared<RecordingListener>();
        gone = shortLived;
        downloader->downloadPage(NSString::stringWithText(url), path, shortLived);
    }
    // Checked before the main loop is turned again, so the listener is already gone when the
    // answer is handled.
    EXPECT_TRUE(gone.expired());
    // With no listener to wait for, the end is read from the downloader itself; wasStopped()
    // becomes true after an ordinary finish too, not just after stopActivity().
    runMainLoopUntil([&] { return downloader->wasStopped(); }, "the download without a listener");
    EXPECT_EQ(page(), "<html>plain</html>");
}

// A style sheet that names itself and the page: each address is fetched once,
// and every reference to it is rewritten to its one file.
TEST_F(WebPageDownloaderTest, EachAddressIsFetchedOnceAndKeepsOneFileName) {
    // From V1/Site/Loop, the reference "Loop" leads back to the page and "../Css/loop.css" to
    // V1/Css/loop.css. The sheet then names both again, once without quotes and once with them.
    serve("V1/Site/Loop", "text/html", "<link rel=stylesheet href=\"../Css/loop.css\"><img src=\"Loop\">");
    serve("V1/Css/loop.css", "text/css", ".a { background: url(loop.css) }\n.b { background: url(\"../Site/Loop\") }");
    const std::string url = backend().baseURL() + "V1/Site/Loop";
    EXPECT_EQ(download(url), std::vector<std::string>{"downloaded " + url});

    const std::string sheet = nameAfter(page(), "href=\"");
    EXPECT_EQ(page(), "<link rel=stylesheet href=\"" + sheet + "\"><img src=\"index.html\">");
    EXPECT_EQ(files()[sheet], ".a { background: url(" + sheet + ") }\n.b { background: url(\"index.html\") }");
    EXPECT_EQ(files().size(), 2u);
    std::vector<std::string> paths;
    for (const auto& request : backend().requests()) paths.push_back(request.path);
    // A list instead of counts, so the order is checked as well: the page first, then the sheet
    // found in it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/V1/Site/Loop", "/V1/Css/loop.css"}));
}

// The portal's reservation page with every kind of reference it writes: each
// file fetched once and saved, the "&amp;" picture fetched with both of its
// parameters, the "~/" path fetched from the folder above, the airport picture
// from the picture listener, and the inline data: icon left as it is.
TEST_F(WebPageDownloaderTest, ThePortalsReservationPageIsSavedWithEveryFile) {
    const std::string url = backend().portalURL() + "uk/reservation/WMRT01/Nordvik";
    EXPECT_EQ(download(url), std::vector<std::string>{"downloaded " + url});

    const std::string saved = page();
    // The leading space and the missing tag name let this match any element with a src attribute,
    // so the script is among the seven values.
    const auto images = namesAfter(saved, " src=\"");
    ASSERT_EQ(images.size(), 7u) << saved;
    // The logo in the bar and the footer is one file.
    EXPECT_EQ(images[0], images[5]);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(images[3].rfind("data:image/png;base64,", 0), 0u) << "the inline icon is left as it is";
    auto saved_files = files();
    // Eight files come from the portal server and one from the picture server, matching the two
    // request logs below.
    EXPECT_EQ(saved_files.size(), 9u);
    // Index 3 is skipped because it is inline and has no file, and index 5 because it equals index
    // 0.
    for (std::size_t i : {0u, 1u, 2u, 4u, 6u}) EXPECT_EQ(saved_files.count(images[i]), 1u) << images[i];
    EXPECT_EQ(saved_files[images[2]].rfind("\x89PNG", 0), 0u) << "the route picture";
    EXPECT_EQ(saved_files[images[1]].rfind("\xff\xd8", 0), 0u) << "the airport's JPEG";
    EXPECT_NE(saved_files[images[6]].find("data-scripted"), std::string::npos) << "the script";
    // The style sheet's pictures, relative to the sheet, are saved and named in it.
    const std::string sheet = saved_files[nameAfter(saved, "href=\"")];
    // The sheet writes one picture in double quotes and the other in single quotes, which is how
    // the two are told apart here.
    const std::string stripes = nameAfter(sheet, "url(\"");
    const std::string badge = nameAfter(sheet, "url('");
    EXPECT_EQ(saved_files[stripes].rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(saved_files[badge].rfind("\x89PNG", 0), 0u);

    std::map<std::string, int> fetched;
    // The target is used instead of the path because it keeps the query, which must show "&to=LHR"
    // and not the "&amp;to=LHR" written in the page.
    for (const auto& request : backend().portalServer().requests()) ++fetched[request.target];
    // The stamp shows the "~/" rule: the page lies in /uk/reservation/WMRT01/, so the path is
    // taken from the folder above, /uk/reservation/.
    EXPECT_EQ(fetched, (std::map<std::string, int>{{"/uk/reservation/WMRT01/Nordvik", 1},
                                                   {"/assets/css/trip.css", 1},
                                                   {"/assets/js/trip.js", 1},
                                                   {"/assets/img/logo.png", 1},
                                                   {"/assets/img/route.png?from=OSL&to=LHR", 1},
                                                   {"/uk/reservation/assets/img/stamp.png", 1},
                                                   {"/assets/img/stripes.png", 1},
                                                   {"/assets/img/badge.png", 1}}));
    std::vector<std::string> pictures;
    for (const auto& request : backend().pictureServer().requests()) pictures.push_back(request.target);
    EXPECT_EQ(pictures, std::vector<std::string>{"/images/destinations/LHR.jpg"});
}

}  // namespace

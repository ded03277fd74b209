// Image views loading remote images through the shared queue and cache, against
// a real server: hits and misses, the same URL in two views, a view reused
// before its image arrives, answers that give no image, and the cache's rules.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSOperationQueue.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "Loading.h"
#include "NKNetworking/NKImageCache.h"
#include "NKNetworking/UIImageView+NKNetworking.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace {

// A PNG of `width` x 2 pixels: images in these tests are told apart by width.
std::string pngBody(std::size_t width) {
    auto png =
        UIImagePNGRepresentation(std::make_shared<UIImage>(width, 2, std::vector<uint32_t>(width * 2, 0xFF336699u)));
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

TestAnswer pngAnswer(std::size_t width) {
    return TestAnswer().withHeader("Content-Type", "image/png").withBody(pngBody(width));
}

std::size_t widthOf(const std::shared_ptr<UIImage>& image) { return image ? image->pixelWidth() : 0; }

class ImageViewLoading : public ::testing::Test {
protected:
    void SetUp() override {
        drainMainRunLoop();
        NKSharedImageCache()->removeAllObjects();
    }
    void TearDown() override {
        drainMainRunLoop();
        NKSharedImageCache()->removeAllObjects();
    }
    std::shared_ptr<UIImageView> makeView() { return UIView::make<UIImageView>(CGRectMake(0, 0, 20, 20)); }
    std::shared_ptr<UIImage> cached(const std::string& path) {
        return NKSharedImageCache()->cachedImageForRequest(requestFor(server.url(path)));
    }

    TestServer server;
    std::shared_ptr<UIImage> placeholder = std::make_shared<UIImage>(1, 1, std::vector<uint32_t>{0xFF000000u});
};

TEST_F(ImageViewLoading, AMissShowsThePlaceholderThenTheImageAndAHitNeedsNoRequest) {
    server.answer("/a.png", pngAnswer(4));
    auto view = makeView();
    setImageWithURL(*view, NSURL::URLWithString(server.url("/a.png")), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    auto operation = imageRequestOperation(*view);
    ASSERT_TRUE(operation);
    runUntilFinished(operation);
    runCurrentLoopUntil([&] { return view->image() != placeholder; }, "the image");
    EXPECT_EQ(widthOf(view->image()), 4u);
    EXPECT_FALSE(imageRequestOperation(*view));
    EXPECT_EQ(cached("/a.png"), view->image());

    auto request = server.waitForRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("Accept"), "image/*");
    EXPECT_FALSE(request->hasHeader("Cookie"));

    // A second view is served from the cache, at once and without a request.
    auto other = makeView();
    int calls = 0;
    setImageWithURLRequest(
        *other, requestFor(server.url("/a.png")), placeholder,
        [&](const auto& hitRequest, const auto& response, const auto& image) {
            ++calls;
            EXPECT_FALSE(hitRequest);
            EXPECT_FALSE(response);
            EXPECT_EQ(image, view->image());
        },
        [&](const auto&, const auto&, const auto&) { ADD_FAILURE() << "no failure on a hit"; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other->image(), view->image());
    EXPECT_FALSE(imageRequestOperation(*other));

    // A request that ignores local data goes out; a nil placeholder clears the view meanwhile.
    auto reload = requestFor(server.url("/a.png"));
    reload->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    setImageWithURLRequest(*other, reload, nullptr, nullptr, nullptr);
    EXPECT_FALSE(other->image());
    ASSERT_TRUE(imageRequestOperation(*other));
    runUntilFinished(imageRequestOperation(*other));
    runCurrentLoopUntil([&] { return other->image() != nullptr; }, "the reloaded image");
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ImageViewLoading, TheSameURLInTwoViewsIsFetchedTwiceWhileTheFirstFetchRuns) {
    server.answer("/b.png", pngAnswer(6).withHold());
    auto first = makeView();
    auto second = makeView();
    setImageWithURL(*first, NSURL::URLWithString(server.url("/b.png")));
    setImageWithURL(*second, NSURL::URLWithString(server.url("/b.png")));
    ASSERT_TRUE(server.waitForRequest(2));
    server.release("/b.png");
    runCurrentLoopUntil([&] { return first->image() && second->image(); }, "both images");
    EXPECT_EQ(widthOf(first->image()), 6u);
    EXPECT_EQ(widthOf(second->image()), 6u);
    EXPECT_EQ(server.requestCount(), 2u);
}

// Holds the image operations' serial processing queue with an image
// operation of the test's own until release() (or the end of the scope).
class ProcessingQueueHold {
public:
    explicit ProcessingQueueHold(const std::string& url) {
        auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
            requestFor(url),
            [this, opened = gate_.get_future().share()](const std::shared_ptr<UIImage>& image) {
                entered_ = true;
                dispatch_async(dispatch_get_main_queue(), [] {});  // wakes the main run loop
                opened.wait();
                return image;
            },
            [](const auto&, const auto&, const auto&) {}, nullptr);  // the processing runs for a success block
        NKSharedImageRequestOperationQueue()->addOperation(operation);
        runCurrentLoopUntil([this] { return entered_.load(); }, "the processing queue held");
    }
    ~ProcessingQueueHold() { release(); }
    void release() {
        if (!released_) gate_.set_value();
        released_ = true;
    }

private:
    std::promise<void> gate_;
    std::atomic<bool> entered_{false};
    bool released_ = false;
};

TEST_F(ImageViewLoading, AViewReusedBeforeItsImageArrivesKeepsItsNewLoadAndTheLateImageIsCached) {
    // The late answer must be past its cancellation check when the view moves
    // on: its decoding waits on the held processing queue meanwhile.
    server.answer("/blocker.png", pngAnswer(2));
    server.answer("/late.png", pngAnswer(8).withHold());
    server.answer("/new.png", pngAnswer(10).withHold());
    struct Case {
        const char* reusedFor;
        std::size_t shownMeanwhile;  // the width shown once the late image has come
        std::size_t shownAtLast;
    };
    for (const auto& c : std::vector<Case>{{"/new.png", 0, 10}, {"/late.png", 8, 8}}) {
        SCOPED_TRACE(c.reusedFor);
        NKSharedImageCache()->removeAllObjects();
        server.clearRequests();
        ProcessingQueueHold hold(server.url("/blocker.png"));

        auto view = makeView();
        setImageWithURL(*view, NSURL::URLWithString(server.url("/late.png")));
        auto late = imageRequestOperation(*view);
        ASSERT_TRUE(late);
        ASSERT_TRUE(server.waitForRequest(2));
        server.release("/late.png");
        late->waitUntilFinished();  // its completion has queued the decoding
        setImageWithURL(*view, NSURL::URLWithString(server.url(c.reusedFor)));
        auto current = imageRequestOperation(*view);
        ASSERT_TRUE(current);
        ASSERT_NE(current, late);
        hold.release();

        runCurrentLoopUntil([&] { return cached("/late.png") != nullptr; }, "the late image in the cache");
        EXPECT_EQ(widthOf(cached("/late.png")), 8u);
        EXPECT_EQ(widthOf(view->image()), c.shownMeanwhile);
        // Still the view's: the next load or a cancel reaches it.
        EXPECT_EQ(imageRequestOperation(*view), current);

        ASSERT_TRUE(server.waitForRequest(3));
        server.release(c.reusedFor);
        runUntilFinished(current);
        runCurrentLoopUntil([&] { return !imageRequestOperation(*view); }, "the new load's end");
        EXPECT_EQ(widthOf(view->image()), c.shownAtLast);
    }
}

TEST_F(ImageViewLoading, AnswersWithoutAnImageKeepThePlaceholderAndCacheNothing) {
    std::string png = pngBody(12);
    struct Case {
        const char* path;
        TestAnswer answer;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"/missing.png", TestAnswer().withStatus(404).withHeader("Content-Type", "image/png"), "failure -1011"},
        {"/page.png", TestAnswer().withHeader("Content-Type", "text/html").withBody("<html></html>"), "failure -1016"},
        {"/truncated.png", TestAnswer().withHeader("Content-Type", "image/png").withBody(png.substr(0, 30)),
         "success without image"},
        {"/unknown.png", TestAnswer().withHeader("Content-Type", "image/png").withBody("GIF99a not an image"),
         "success without image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.answer(c.path, c.answer);
        auto view = makeView();
        std::string outcome;
        setImageWithURLRequest(
            *view, requestFor(server.url(c.path)), placeholder,
            [&](const auto&, const auto& response, const auto& image) {
                EXPECT_TRUE(response);
                outcome = image ? "success with image" : "success without image";
            },
            [&](const auto&, const auto&, const std::shared_ptr<NSError>& error) {
                outcome = "failure " + std::to_string(error->code());
            });
        runCurrentLoopUntil([&] { return !outcome.empty(); }, "the outcome");
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(imageRequestOperation(*view));
        EXPECT_FALSE(cached(c.path));
    }

    // Text that makes no URL: the load fails and the placeholder stays.
    {
        auto view = makeView();
        std::shared_ptr<NSError> error;
        setImageWithURLRequest(
            *view, NSURLRequest::requestWithURL(NSURL::URLWithString("")), placeholder,
            [&](const auto&, const auto&, const auto&) { ADD_FAILURE() << "no image without a URL"; },
            [&](const auto&, const auto&, const std::shared_ptr<NSError>& e) { error = e; });
        runCurrentLoopUntil([&] { return error != nullptr; }, "the failure without a URL");
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(imageRequestOperation(*view));
    }

    // A cancelled load ends without a call and leaves the placeholder.
    server.answer("/held.png", pngAnswer(4).withHold());
    auto view = makeView();
    bool called = false;
    setImageWithURLRequest(
        *view, requestFor(server.url("/held.png")), placeholder,
        [&](const auto&, const auto&, const auto&) { called = true; },
        [&](const auto&, const auto&, const auto&) { called = true; });
    auto operation = imageRequestOperation(*view);
    ASSERT_TRUE(server.waitForRequest(static_cast<std::size_t>(cases.size()) + 1));
    cancelImageRequestOperation(*view);
    EXPECT_FALSE(imageRequestOperation(*view));
    runUntilFinished(operation);
    server.release("/held.png");
    EXPECT_FALSE(called);
    EXPECT_EQ(view->image(), placeholder);
}

// A load by URL looks the cache up by the URL alone: it must find exactly what
// a lookup through the request it would send finds, for every kind of URL.
TEST_F(ImageViewLoading, ALoadByURLFindsWhatItsRequestFinds) {
    const auto base = NSURL::URLWithString("http://images.test/gate/");
    const std::vector<std::shared_ptr<NSURL>> urls = {
        NSURL::URLWithString("http://images.test/a.png"),
        NSURL::URLWithString("http://images.test/a.png?size=2&scale=1"),
        NSURL::URLWithString("http://images.test/a.png?size=2&scale=1#top"),
        NSURL::URLWithString("http://images.test/a.png#top"),
        NSURL::URLWithString("http://images.test/a%20b.png"),
        NSURL::URLWithString("http://images.test/a%2Fb.png"),
        NSURL::URLWithString("http://images.test/%C3%B8rsta.png?by=%E2%9C%88"),
        NSURL::URLWithString("http://images.test/ørsta.png"),
        NSURL::URLWithString("HTTP://Images.Test:80/a.png"),
        NSURL::URLWithString("http://user:secret@images.test:8080/a.png"),
        NSURL::URLWithString("../logo.png?v=1", base),
        NSURL::URLWithString("logo.png", base),
        NSURL::URLWithString("http://images.test/gate/logo.png"),
    };
    for (std::size_t i = 0; i < urls.size(); ++i)
        NKSharedImageCache()->cacheImageForRequest(
            std::make_shared<UIImage>(i + 1, 1, std::vector<uint32_t>(i + 1, 0xFFFFFFFFu)),
            NSURLRequest::requestWithURL(urls[i]));

    for (const auto& url : urls) {
        SCOPED_TRACE(url ? url->absoluteString()->text() : "(no URL)");
        auto throughRequest = NKSharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(url));
        EXPECT_EQ(NKSharedImageCache()->cachedImageForURL(url), throughRequest);
        if (!url) continue;
        // Another URL object of the same text finds the same image.
        EXPECT_EQ(NKSharedImageCache()->cachedImageForURL(NSURL::URLWithString(url->absoluteString())), throughRequest);
        ASSERT_TRUE(throughRequest);
        auto view = makeView();
        setImageWithURL(*view, url, placeholder);
        EXPECT_EQ(view->image(), throughRequest);
        EXPECT_FALSE(imageRequestOperation(*view));
    }
    EXPECT_FALSE(NKSharedImageCache()->cachedImageForURL(nullptr));
    EXPECT_FALSE(NKSharedImageCache()->cachedImageForURL(NSURL::URLWithString("http://images.test/a.png?size=3")));
}

TEST(ImageCache, LookupsIgnoreReloadPoliciesAndStoringNeedsAnImageAndARequest) {
    auto cache = std::make_shared<NKImageCache>();
    auto image = std::make_shared<UIImage>(3, 1, std::vector<uint32_t>(3, 0xFFFFFFFFu));
    cache->cacheImageForRequest(image, requestFor("http://images.test/a.png?size=2"));

    struct Case {
        NSURLRequestCachePolicy policy;
        bool hit;
    };
    for (const auto& c : std::vector<Case>{{NSURLRequestUseProtocolCachePolicy, true},
                                           {NSURLRequestReloadIgnoringLocalCacheData, false},
                                           {NSURLRequestReturnCacheDataElseLoad, true},
                                           {NSURLRequestReturnCacheDataDontLoad, true},
                                           {NSURLRequestReloadIgnoringLocalAndRemoteCacheData, false},
                                           {NSURLRequestReloadRevalidatingCacheData, true}}) {
        SCOPED_TRACE(c.policy);
        auto request = requestFor("http://images.test/a.png?size=2");  // another request, the same URL
        request->setCachePolicy(c.policy);
        EXPECT_EQ(cache->cachedImageForRequest(request), c.hit ? image : nullptr);
    }
    EXPECT_FALSE(cache->cachedImageForRequest(requestFor("http://images.test/a.png")));
    EXPECT_FALSE(cache->cachedImageForRequest(nullptr));

    // Without an image, a request or a URL nothing is stored (and nothing raises).
    cache->cacheImageForRequest(nullptr, requestFor("http://images.test/b.png"));
    cache->cacheImageForRequest(image, nullptr);
    cache->cacheImageForRequest(image, NSURLRequest::requestWithURL(nullptr));
    EXPECT_FALSE(cache->cachedImageForRequest(requestFor("http://images.test/b.png")));
    EXPECT_FALSE(cache->cachedImageForRequest(NSURLRequest::requestWithURL(nullptr)));
}

}  // namespace

// The web view screen made by name as the web flows make it, its bar, and
// the rules of its web view delegate: which errors reach the listener, which
// load is the start page, when the loader shows and hides, and that a screen
// that has left the window loads nothing when the cookie hand-over answers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Controllers/WebView/ORBWebPageLifeCycleListener.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "Controllers/WebView/ORBWebViewControllerDelegate.h"
#include "Controllers/WebView/ORBWebViewControllerLoader.h"
#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Misc/Loader.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINavigationItem.h"
#include "UIKitWebView/UIWebView.h"
#include "app/Misc/LoaderTestApp.h"

namespace web_view_screen_tests {

// Takes a plain string, so the tests can use one address both in requests and directly in openURL.
std::shared_ptr<NSURL> url(const std::string& address) { return NSURL::URLWithString(NSStr(address)); }

// What the screen reports, one line an event.
class RecordingListener : public ORBWebPageLifeCycleListener, public ORBWebViewControllerDelegate {
public:
    void webViewControllerWillOpenStartPage(ORBWebViewScreen&, const std::shared_ptr<NSURL>& address) override {
        events.push_back("open " + address->absoluteString()->text());
    }
    bool webViewControllerCanMoveToPageWithRequest(ORBWebViewScreen&,
                                                   const std::shared_ptr<NSURLRequest>& request) override {
        // The request is written down before the answer is given, so a refused navigation leaves a
        // line too.
        events.push_back("move " + request->URL()->absoluteString()->text());
        return allows;
    }
    void webViewControllerLoadedPage(ORBWebViewScreen&, bool isStartPage) override {
        events.push_back(isStartPage ? "loaded start" : "loaded");
    }
    void webViewControllerFailedToLoadPage(ORBWebViewScreen&, bool isStartPage,
                                           const std::shared_ptr<NSError>& error) override {
        // A start page failure reads like "failed start NSURLErrorDomain 102", a later one like
        // "failed WebKitErrorDomain -999". The opening test waits for the prefix "failed start",
        // so the wording must stay in step with it.
        events.push_back(std::string(isStartPage ? "failed start " : "failed ") + error->domain() + " " +
                         std::to_string(error->code()));
    }
    void webViewControllerCloseTouched(ORBWebViewScreen&) override { events.push_back("close"); }

    std::vector<std::string> events;
    // The answer to each move question; a test sets it to false to play a listener that refuses
    // the navigation.
    bool allows = true;
};

class WebViewScreen : public loader_test_app::LoaderTest {
protected:
    void SetUp() override {
        // Static, so the first test makes the home and later tests share it; it has to exist
        // before LoaderTest::SetUp runs.
        static TemporaryHome home;
        LoaderTest::SetUp();
        static std::once_flag once;
        // SetUp runs for each test but the classes are registered once per process. This must come
        // before makeNamed, which finds the screen class by its name.
        std::call_once(once, [] {
            UIKitRegisterClasses();
            WayminderWebScreensRegisterClasses();
        });
        // Launching ends what a launch before left behind (TearDown): first.
        launch();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        // makeNamed gives the general screen type. The cast yields null if the name led to another
        // class, and the assertion then ends SetUp before the pointer is used; gtest skips the
        // test body in that case.
        screen_ = std::dynamic_pointer_cast<ORBWebViewController>(ORBWebViewScreen::makeNamed("ORBWebViewController"));
        ASSERT_TRUE(screen_);
        listener_ = std::make_shared<RecordingListener>();
        // One object takes both roles, so lifecycle events and the close touch land in a single
        // list in the order they happened.
        screen_->setPageLifeCycleListener(listener_);
        screen_->setDelegate(listener_);
        (void)screen_->view();
        // Read only after the view() call above, which is made for its effect of loading the view;
        // its result is dropped.
        web_ = screen_->webView();
        ASSERT_TRUE(web_);
    }
    void TearDown() override {
        // The fixture lets go of the web view, screen and listener while the app and the store
        // still exist. LoaderTest::TearDown and the store's cleanUp follow only then.
        web_ = nullptr;
        screen_ = nullptr;
        listener_ = nullptr;
        LoaderTest::TearDown();
        CoreDataKitHelpers::cleanUp();
    }
    // Asks the app-wide Loader rather than the screen's own loader object, so it can still be used
    // once the screen is gone.
    bool loaderShown() const { return Loader::instance()->loadingVC() != nullptr; }

    std::shared_ptr<ORBWebViewController> screen_;
    std::shared_ptr<RecordingListener> listener_;
    // A separate owning reference: it keeps the web view alive after screen_ is dropped, which the
    // last test relies on.
    std::shared_ptr<UIWebView> web_;
};

TEST_F(WebViewScreen, ItsFileHoldsAFullSizeWebViewWhoseDelegateIsTheScreen) {
    EXPECT_EQ(screen_->className(), "ORBWebViewController");
    EXPECT_EQ(screen_->viewController(), screen_);
    auto view = screen_->view();
    EXPECT_EQ(web_->superview(), view);
    // A frame is given in the superview's coordinates, so being equal to the view's bounds means
    // the web view fills it. The mask checked next keeps it so when the view changes size.
    EXPECT_TRUE(CGRectEqualToRect(web_->frame(), view->bounds()));
    EXPECT_EQ(web_->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    EXPECT_EQ(std::dynamic_pointer_cast<ORBWebViewController>(web_->delegate()), screen_);
    EXPECT_TRUE(screen_->loader());
    EXPECT_FALSE(screen_->startPageIsLoaded());
}

TEST_F(WebViewScreen, ItsBarHasTheLogoAndACloseButtonThatTellsTheDelegate) {
    // Called by hand because this test never puts the screen in a window; the bar is examined
    // after it.
    screen_->viewWillAppear(false);
    auto item = screen_->navigationItem();
    EXPECT_TRUE(item->titleView());
    EXPECT_FALSE(item->leftBarButtonItem());
    EXPECT_TRUE(item->hidesBackButton());
    ASSERT_TRUE(item->rightBarButtonItem());
    auto button = std::dynamic_pointer_cast<UIButton>(item->rightBarButtonItem()->customView());
    ASSERT_TRUE(button);
    // Shared pointers compare by address, so this expects imageNamed to hand out the same object
    // for the same name.
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), UIImage::imageNamed("button_close"));
    EXPECT_EQ(button->backgroundImageForState(UIControlStateHighlighted), UIImage::imageNamed("button_close_s"));
    // Fires the button's action directly, without a tap on the display. The list compared next
    // holds "close" alone, so preparing the bar must not have reported anything.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(listener_->events, std::vector<std::string>{"close"});
}

TEST_F(WebViewScreen, OnlyTheFirstFinishIsTheStartPageAndTwoErrorsAreOnlyLogged) {
    auto page = NSURLRequest::requestWithURL(url("https://portal.test/a"));
    // The delegate methods are called directly throughout this test, so no page is fetched and the
    // order of starts, failures and finishes is fixed.
    EXPECT_TRUE(screen_->webViewShouldStartLoadWithRequest(*web_, page, UIWebViewNavigationTypeOther));
    EXPECT_TRUE(screen_->loader()->loaderIsVisible());

    // Ignored: a refused navigation and a superseded load; the loader stays up.
    screen_->webViewDidFailLoadWithError(*web_, NSError::errorWithDomain("WebKitErrorDomain", 102));
    screen_->webViewDidFailLoadWithError(*web_, NSError::errorWithDomain("NSURLErrorDomain", -999));
    EXPECT_TRUE(screen_->loader()->loaderIsVisible());
    EXPECT_FALSE(screen_->startPageIsLoaded());
    // The same codes in other domains are reported; before any finish, as the start page.
    screen_->webViewDidFailLoadWithError(*web_, NSError::errorWithDomain("NSURLErrorDomain", 102));
    // A reported failure takes the loader down, unlike the two ignored ones before it.
    EXPECT_FALSE(screen_->loader()->loaderIsVisible());
    // The failure above did not use up the start page: this first finish is still recorded as
    // "loaded start", and the second as plain "loaded". From then on a failure loses the word
    // "start" as well.
    screen_->webViewDidFinishLoad(*web_);
    screen_->webViewDidFinishLoad(*web_);
    screen_->webViewDidFailLoadWithError(*web_, NSError::errorWithDomain("WebKitErrorDomain", -999));

    // A refused request shows no loader; a scheme for another app neither.
    listener_->allows = false;
    EXPECT_FALSE(screen_->webViewShouldStartLoadWithRequest(*web_, page, UIWebViewNavigationTypeLinkClicked));
    listener_->allows = true;
    // The listener is asked about this address too and the load is allowed, but the loader stays
    // hidden.
    EXPECT_TRUE(screen_->webViewShouldStartLoadWithRequest(*web_, NSURLRequest::requestWithURL(url("tel:+4781520400")),
                                                           UIWebViewNavigationTypeLinkClicked));
    EXPECT_FALSE(screen_->loader()->loaderIsVisible());
    // Comparing the whole list also proves the silence: the two ignored errors came between the
    // first "move" and "failed start", and no line stands there.
    EXPECT_EQ(listener_->events, (std::vector<std::string>{
                                     "move https://portal.test/a",
                                     "failed start NSURLErrorDomain 102",
                                     "loaded start",
                                     "loaded",
                                     "failed WebKitErrorDomain -999",
                                     "move https://portal.test/a",
                                     "move tel:+4781520400",
                                 }));
}

TEST_F(WebViewScreen, OpeningLoadsAfterTheHandOverUnlessTheScreenHasLeftTheWindow) {
    // A null address ends the call early, with no event and no loader.
    screen_->openURL(nullptr);
    EXPECT_TRUE(listener_->events.empty());
    EXPECT_FALSE(screen_->loader()->loaderIsVisible());

    // A guest's hand-over answers at once; the page then loads. Without a
    // display the engine does not run: the load fails, and that is reported.
    screen_->openURL(url("https://portal.test/help/baggage"));
    // front() on an empty vector is undefined, hence the assertion. The "open" line is already
    // there when openURL returns.
    ASSERT_FALSE(listener_->events.empty());
    EXPECT_EQ(listener_->events.front(), "open https://portal.test/help/baggage");
    // No event loop has been run since openURL, so a request here shows that the hand-over
    // answered within the call.
    ASSERT_TRUE(web_->request());
    EXPECT_EQ(web_->request()->URL()->absoluteString()->text(), "https://portal.test/help/baggage");
    // rfind with position 0 tests for a prefix, leaving the error's domain and code open. The wait
    // ends as soon as the newest event matches, and fails after 10 seconds.
    EXPECT_TRUE(app_->waitFor([&] { return listener_->events.back().rfind("failed start", 0) == 0; }, 10))
        << listener_->events.back();
    EXPECT_FALSE(screen_->loader()->loaderIsVisible());

    // A screen the visit has already taken away loads nothing when the answer comes.
    auto closed = std::dynamic_pointer_cast<ORBWebViewController>(ORBWebViewScreen::makeNamed("ORBWebViewController"));
    closed->setPageLifeCycleListener(listener_);
    (void)closed->view();
    // Must come before openURL: the screen has to count as gone by the time the hand-over answers.
    closed->webViewRemovedFromWindow();
    // Both screens report to the same listener, so the first screen's lines are dropped before the
    // second one is opened.
    listener_->events.clear();
    closed->openURL(url("https://portal.test/late"));
    // The opening is still announced; what is held back is the load, so no "move" line follows and
    // the web view has no request.
    EXPECT_EQ(listener_->events, std::vector<std::string>{"open https://portal.test/late"});
    EXPECT_FALSE(closed->webView()->request());
}

TEST_F(WebViewScreen, AScreenThatGoesHidesItsLoaderAndLeavesItsWebViewWithoutDelegate) {
    // Shows the loader through the screen's loader object instead of openURL, so no page load is
    // running that could finish or fail and hide it first.
    screen_->loader()->webViewWillOpenStartPage();
    ASSERT_TRUE(loaderShown());
    // Drops the fixture's reference to the screen while web_ keeps the web view, so the delegate
    // checked next must have been cleared and not left pointing at a destroyed screen.
    screen_ = nullptr;
    EXPECT_FALSE(web_->delegate());
    // Time is moved on first, so hiding may take a while and need not be complete when the screen
    // goes.
    app_->advance(2.0);
    EXPECT_FALSE(loaderShown());
}

}  // namespace web_view_screen_tests

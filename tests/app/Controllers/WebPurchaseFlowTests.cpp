// The web purchase flows without a web engine: the after-sale and
// order-travel controllers driven through a recording stand-in for the web
// view screen on the manual clock (navigation rule, watchdog, the ends of a
// visit and their dialogs, log lines and completions), the request cache and
// its masking of card data, the failure's log line, the transition with plain
// view controllers in the side-menu container, and the loader's balance.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/AfterSale/ORBAfterSaleAnalytics.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/AfterSale/ORBAfterSaleProcessState.h"
#include "Controllers/AfterSale/ORBAfterSaleTimeout.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Controllers/OrderTravel/ORBOrderTravelTimeout.h"
#include "Controllers/WebView/ORBRequestCache.h"
#include "Controllers/WebView/ORBWebViewControllerLoader.h"
#include "Controllers/WebView/ORBWebViewTransition.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ORBErrorHelper.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "Misc/LoadingViewController.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithLinkModal.h"
#include "PurchaseButtonFlow.h"
#include "TestSupport/ConsoleCapture.h"
#include "WebFlowTest.h"

namespace web_flow_tests {

namespace {

// The three addresses are chosen against the patterns that purchase() sets: kStart contains
// neither, kDone contains "/extras/done" and kFailed contains "/extras/failed". The queries behind
// the last two show that a pattern only has to occur somewhere in the address, not to be all of
// it.
constexpr const char* kStart = "https://portal.test/extras/baggage/WMRT01/1";
constexpr const char* kDone = "https://portal.test/extras/done?order=7";
constexpr const char* kFailed = "https://portal.test/extras/failed?reason=card-declined";
// The container's push and pop.
constexpr double kSlide = 0.5;

// A null start or code leaves that property null, while an empty code becomes an empty string
// object, so the tests can tell a missing value from an empty one. Both patterns are set here; a
// test that needs others overwrites them before the visit starts.
std::shared_ptr<ORBAfterSaleProcess> purchase(const char* start = kStart, const char* code = "bag-out") {
    auto process = std::make_shared<ORBAfterSaleProcess>();
    process->setStartURL(start ? url(start) : nullptr);
    process->setAnalyticsCode(code ? NSStr(code) : nullptr);
    process->setSuccessPattern(NSStr("/extras/done"));
    process->setFailPattern(NSStr("/extras/failed"));
    return process;
}

// With a null failing address the error has no user info at all, so neither the failing URL nor
// the description can be read from it.
std::shared_ptr<NSError> engineError(const std::string& domain, long code, const char* failing) {
    auto info = failing ? NSDictionary::dictionaryWithPairs(
                              {{NSStr(std::string(NSURLErrorFailingURLErrorKey)), url(failing)},
                               {NSStr(std::string(NSLocalizedDescriptionKey)), NSStr("The load failed")}})
                        : nullptr;
    return NSError::errorWithDomain(domain, code, info);
}

// The cookies go into the storage shared by the whole process, not into something owned by a test.
// Give each cookie test hosts of its own, as the log line test does with shop.test and lower.test,
// or one test's cookies may show up in another's result.
void storeCookies(const std::string& address, const std::string& setCookie) {
    auto where = url(address);
    auto fields = NSDictionary::dictionaryWithPairs({{NSStr("Set-Cookie"), NSStr(setCookie)}});
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(
        NSHTTPCookie::cookiesWithResponseHeaderFields(fields, where), where, nullptr);
}

std::vector<std::string> fields(const std::string& line) { return logFields(line); }

}  // namespace

// ---- The request cache ----------------------------------------------------------------------------------------

TEST(WebRequestCache, CardAndSecretFieldNamesAreWholeWordsOfTheName) {
    // A name is split where its case changes and at signs such as _, - and brackets, and each word
    // is then compared whole. So "pan" is secret, but "company", which merely contains those
    // letters, is not; "shipping" and "spinner" contain "pin" in the same way. Keep such near
    // misses when extending the table, since they catch a change to plain substring search.
    const struct {
        const char* name;
        bool secret;
    } names[] = {
        {"cardNumber", true},   {"cardHolder", true},    {"cvc", true},       {"CVV", true},
        {"csc", true},          {"expiry", true},        {"exp_month", true}, {"ccExp", true},
        {"pinCode", true},      {"user-password", true}, {"passwd", true},    {"IBAN", true},
        {"securityCode", true}, {"card[number]", true},  {"pan", true},       {"company", false},
        {"shipping", false},    {"spinner", false},      {"expires", false},  {"cards", false},
        {"order", false},       {"name", false},         {"", false},
    };
    for (const auto& entry : names)
        EXPECT_EQ(ORBRequestCache::nameDenotesCardData(entry.name), entry.secret) << entry.name;
}

TEST(WebRequestCache, FormBodiesKeepTheirShapeWithTheSecretValuesMasked) {
    // The flag chooses the separator: false splits at &, true splits at line ends, which is why
    // "company=pan & co" survives whole in the plain text row. Only the name decides, so the value
    // "pan & co" is kept. A secret name followed by = gets the mask even when its value is empty:
    // "pin=" becomes "pin=***".
    const struct {
        const char* body;
        bool plainText;
        const char* masked;
    } bodies[] = {
        {"order=7&cardHolder=Ann+Lee&cardNumber=4000+0000+0000+0002&expiry=12%2F29&cvc=123&note=a%3Db", false,
         "order=7&cardHolder=***&cardNumber=***&expiry=***&cvc=***&note=a%3Db"},
        // An encoded name is read decoded: card[number].
        {"card%5Bnumber%5D=4000&company=Pan+Air", false, "card%5Bnumber%5D=***&company=Pan+Air"},
        {"cardHolder=Ann Lee\r\ncompany=pan & co\r\ncvv=999\r\n", true,
         "cardHolder=***\r\ncompany=pan & co\r\ncvv=***\r\n"},
        // Fields without a value, empty fields and a lone name stay as they are.
        {"pin=&&flag&x=1", false, "pin=***&&flag&x=1"},
        {"", false, ""},
    };
    for (const auto& entry : bodies)
        EXPECT_EQ(ORBRequestCache::maskedFormBody(entry.body, entry.plainText), entry.masked) << entry.body;
}

TEST(WebRequestCache, EntriesByAddressReplacedRemovedAndReadAsNullWhenMissing) {
    ORBRequestCache cache;
    const std::string pay = "https://portal.test/extras/pay";
    // An address that was never stored and a null address both give null rather than an error, so
    // a caller can ask without checking first.
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "null");
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(nullptr)), "null");

    cache.putRequestInCache(request(pay));
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "null") << "a request without a body";
    // The second request to the same address replaces the entry made without a body, and the body
    // is masked by the time it is read back.
    cache.putRequestInCache(request(pay, "cardNumber=4000000000000002&amount=350"));
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "cardNumber=***&amount=350");
    // The content type carries a charset parameter and must still be recognised as plain text.
    // Read as a form body, the line break would not separate the two fields, and "note=hi" would
    // be swallowed by the masked value.
    cache.putRequestInCache(request(pay, "cvc=123\r\nnote=hi", "text/plain;charset=UTF-8"));
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "cvc=***\r\nnote=hi");
    cache.putRequestInCache(request(pay, ""));
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "null") << "an empty body reads as none";

    // A body that is not UTF-8 takes the entry away.
    cache.putRequestInCache(request(pay, "amount=1"));
    // A readable body was stored just before, so a null answer afterwards shows that the old entry
    // went away. If it stayed, a later failure would be logged with the body of an earlier
    // request.
    auto latin = NSMutableURLRequest::requestWithURL(url(pay));
    // The byte FC can't occur in UTF-8. The escape ends before the "l" because that is not a
    // hexadecimal digit; a following letter from a to f would have been taken into it.
    latin->setHTTPBody(NSData::dataWithString("name=M\xFCller"));
    cache.putRequestInCache(latin);
    EXPECT_EQ(text(cache.cachedHTTPBodyForURL(url(pay))), "null");
    // The map is looked at directly because an entry without a body also reads as null through
    // cachedHTTPBodyForURL.
    EXPECT_FALSE(cache.map()->objectForKey(NSStr(pay)));

    // Neither a null request nor a request without an address has a key to be stored under, so
    // both must leave the map as empty as it was.
    cache.putRequestInCache(nullptr);
    cache.putRequestInCache(NSURLRequest::requestWithURL(nullptr));
    EXPECT_EQ(cache.map()->count(), 0u);
}

// ---- The watchdog on its own ----------------------------------------------------------------------------------

TEST_F(WebFlowTest, TheWatchdogArmsPerNavigationAndGoesQuietForGoodAfterASplashPage) {
    int fired = 0;
    // The listener counts through a pointer to the test's local variable, so one counter serves
    // both watchdogs that get this listener.
    struct Listener : ORBAfterSaleTimeoutListener {
        int* fired;
        void afterSaleTimeoutIsFired(const std::shared_ptr<ORBAfterSaleTimeout>&) override { ++*fired; }
    };
    auto listener = std::make_shared<Listener>();
    listener->fired = &fired;

    auto watchdog = std::make_shared<ORBAfterSaleTimeout>(30.0);
    watchdog->setListener(listener);
    watchdog->webViewWillOpenStartPage();
    // Worked through: 29.75 s after the opening nothing has fired, and the redirect starts a new
    // 30 s. Another 29.75 s makes 59.5 s in all but only 29.75 s for this page. The next 0.5 s
    // brings it to 30.25 s, and the timer fires once.
    app_->advance(29.75);
    watchdog->webViewRedirectedToPageWithURL(url("https://portal.test/page2"));
    app_->advance(29.75);
    EXPECT_EQ(fired, 0) << "each navigation has its own 30 s";
    app_->advance(0.5);
    EXPECT_EQ(fired, 1);
    // The timer is let go after firing, so a null timer means that nothing is being watched at the
    // moment.
    EXPECT_FALSE(watchdog->timer());

    // Splash words as written; one of them disarms the watchdog for good.
    watchdog->webViewRedirectedToPageWithURL(url("https://portal.test/extras/SeatingSplash"));
    // The splash words are compared with their case, so "SeatingSplash" counts as an ordinary page
    // and arms a timer, even after an earlier one has fired.
    EXPECT_TRUE(watchdog->timer());
    // The lower-case word stops the timer that the previous line armed and sets the flag checked
    // below.
    watchdog->webViewRedirectedToPageWithURL(url("https://portal.test/extras/seatingsplash"));
    EXPECT_FALSE(watchdog->timer());
    EXPECT_TRUE(watchdog->userConfirmedCreditCardCredentials());
    // Once the flag is set, neither a new opening nor another redirect may arm a timer. The 60 s
    // that follow are twice the duration, so a timer armed by mistake would raise the count to 2.
    watchdog->webViewWillOpenStartPage();
    watchdog->webViewRedirectedToPageWithURL(url("https://portal.test/extras/done"));
    app_->advance(60);
    EXPECT_EQ(fired, 1);

    // No timer for a duration of 0 or less; a watchdog that goes stops its timer.
    auto never = std::make_shared<ORBAfterSaleTimeout>(0);
    // The duration 0 is taken as "no watchdog"; a timer of zero length would instead end the visit
    // at the first pass of the clock.
    never->webViewWillOpenStartPage();
    EXPECT_FALSE(never->timer());
    auto gone = std::make_shared<ORBAfterSaleTimeout>(30.0);
    gone->setListener(listener);
    gone->webViewWillOpenStartPage();
    // The test holds the timer itself so that it can still ask whether it is valid after the
    // watchdog has been destroyed.
    auto timer = gone->timer();
    ASSERT_TRUE(timer && timer->isValid());
    // This drops the last reference to the watchdog. Its timer must be invalidated with it,
    // otherwise the clock would still hold a timer whose owner is gone; the 31 s below confirm
    // that the count stays the same.
    gone = nullptr;
    EXPECT_FALSE(timer->isValid());
    app_->advance(31);
    EXPECT_EQ(fired, 1);
}

// ---- One visit through the stand-in screen --------------------------------------------------------------------

// The members are public: the tables' steps play the page's part with them.
class WebVisit : public WebFlowTest {
public:
    // The base fixture comes first, and the screen is made within the surroundings it has built.
    void SetUp() override {
        WebFlowTest::SetUp();
        screen_ = UIViewController::make<RecordingWebScreen>();
    }
    // The controllers and the screen are released before the base fixture takes its surroundings
    // down. Left to the destructor of this class they would go only after TearDown has finished,
    // and would outlive the container they were shown in.
    void TearDown() override {
        afterSale_ = nullptr;
        orderTravel_ = nullptr;
        screen_ = nullptr;
        WebFlowTest::TearDown();
    }
    // The completion captures the fixture and appends each answer to completions_, so a visit that
    // ended twice would show as two elements. The controller is stored before it starts, because
    // the steps reach it through afterSale_.
    std::shared_ptr<ORBAfterSaleController> startAfterSale(std::shared_ptr<ORBAfterSaleProcess> process = purchase()) {
        afterSale_ = ORBAfterSaleController::initWithProcess(std::move(process), screen_);
        afterSale_->startProcessWithCompletion([this](bool succeeded) { completions_.push_back(succeeded); });
        return afterSale_;
    }
    // This controller gets a success and a fail pattern like the other one. The rows of the table
    // below show that it acts on neither, so the patterns must be present for that check to mean
    // anything.
    std::shared_ptr<ORBOrderTravelController> startOrderTravel() {
        auto process = std::make_shared<ORBOrderTravelProcess>();
        process->setStartURL(url("https://portal.test/book"));
        process->setAnalyticsCode(NSStr("Order Travel"));
        process->setSuccessPattern(NSStr("resmake/resmakereceipt"));
        process->setFailPattern(NSStr("technical-pages/messages"));
        orderTravel_ = ORBOrderTravelController::initWithProcess(process, screen_);
        orderTravel_->startProcessWithCompletion([this](bool succeeded) { completions_.push_back(succeeded); });
        return orderTravel_;
    }
    // The start page's request and its finish.
    void loadStartPage(const char* address = kStart) {
        // The steps follow the order of a real load: the request is allowed, the page finishes,
        // and the clock then runs for the length of the push. Without the last step the container
        // would still be in its transition when the next step comes.
        EXPECT_TRUE(screen_->navigate(request(address)));
        screen_->finish();
        app_->advance(kSlide);
    }
    // The two controllers return different watchdog types, and the cast brings them to their
    // common base. The after-sale controller is asked first, so a test that starts the other kind
    // must have cleared afterSale_, as the table loop does.
    std::shared_ptr<ORBWebPurchaseTimeout> watchdog() const {
        if (afterSale_) return afterSale_->timeout();
        return orderTravel_ ? std::static_pointer_cast<ORBWebPurchaseTimeout>(orderTravel_->timeout()) : nullptr;
    }
    // The screen is a child of the root controller with its view inside the root's view, but with
    // an empty frame, so it can load without being seen. isViewLoaded is asked before view(),
    // since asking for the view may itself load it and hide a view that was never laid.
    bool laidInvisibly() const {
        return screen_->parentViewController() == root_ && screen_->isViewLoaded() &&
               screen_->view()->superview() == root_->view() &&
               CGRectEqualToRect(screen_->view()->frame(), CGRectMake(0, 0, 0, 0));
    }

    // A visit uses up its screen: once closed, it refuses further requests. Tests with several
    // visits therefore put a new one here before each start.
    std::shared_ptr<RecordingWebScreen> screen_;
    std::shared_ptr<ORBAfterSaleController> afterSale_;
    std::shared_ptr<ORBOrderTravelController> orderTravel_;
    // The answers are kept in order, one element for each call of the completion; tests that make
    // several visits clear the list in between.
    std::vector<bool> completions_;
};

TEST_F(WebVisit, TheRoadOfOneVisitFromTheInvisibleScreenToTheCloseButton) {
    ConsoleCapture console(::testing::TempDir() + "web-visit-road.txt");
    auto controller = ORBAfterSaleController::initWithProcess(purchase(), screen_);
    // The fixture's member shares the controller so that TearDown releases it, although this test
    // spells out construction and start separately instead of using startAfterSale.
    afterSale_ = controller;
    EXPECT_TRUE(screen_->hasListener());
    EXPECT_TRUE(screen_->hasDelegate());
    // The screen that is on top at construction is remembered as the one the web screen will be
    // laid into and later leave again.
    EXPECT_EQ(controller->webViewTransition()->topViewController(), root_);
    EXPECT_TRUE(screen_->opened.empty()) << "nothing opens before the start";

    controller->startProcessWithCompletion([this](bool succeeded) { completions_.push_back(succeeded); });
    EXPECT_EQ(screen_->opened, std::vector<std::string>{kStart});
    EXPECT_TRUE(laidInvisibly());
    EXPECT_EQ(menu_->viewControllers().size(), 1u) << "the stack is unchanged until the start page loaded";
    EXPECT_EQ(text(controller->processingURL()->absoluteString()), kStart);
    ASSERT_TRUE(controller->timeout()->timer()) << "the watchdog runs from the opening";

    loadStartPage();
    EXPECT_EQ(menu_->topViewController(), screen_);
    // The push takes the screen out of the root's children, because a view controller has one
    // parent at a time and the navigation container becomes the new one.
    EXPECT_FALSE(screen_->parentViewController() == root_);
    EXPECT_TRUE(controller->webViewTransition()->webViewIsInNavigation());
    EXPECT_FALSE(controller->webViewTransition()->webViewIsInvisible());
    // A finished page stops its watchdog, so the time the user spends reading the page or filling
    // in a form does not count.
    EXPECT_FALSE(controller->timeout()->timer());

    // Pages, then the success page; the user closes the screen.
    EXPECT_TRUE(screen_->navigate(request("https://portal.test/extras/pay", "cardNumber=4000&amount=350")));
    EXPECT_TRUE(controller->timeout()->timer());
    screen_->finish();
    EXPECT_FALSE(controller->timeout()->timer());
    EXPECT_TRUE(screen_->navigate(request(kDone)));
    // The process is marked as finished when the request for the success page is allowed, before
    // that page has loaded.
    EXPECT_TRUE(controller->processState()->processIsFinished());
    screen_->finish();
    // Reaching the success page does not yet call the completion. The user may still be reading
    // the receipt, and the answer comes when the screen is closed.
    EXPECT_TRUE(completions_.empty());
    screen_->closeTouched();
    EXPECT_EQ(completions_, std::vector<bool>{true});
    // At the end of the visit the controller lets go of both the screen and the transition. The
    // test can still use screen_ afterwards because the fixture holds it too.
    EXPECT_FALSE(controller->webViewController());
    EXPECT_FALSE(controller->webViewTransition());
    EXPECT_EQ(screen_->removedFromWindow, 1);
    // The completion came at once, but the pop needs its half second before the root is on top
    // again.
    app_->advance(kSlide);
    EXPECT_EQ(menu_->topViewController(), root_);
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(logLines().empty());

    const std::string said = console.text();
    EXPECT_NE(said.find("screen Web 'bag-out' start - Success"), std::string::npos) << said;
    EXPECT_NE(said.find("screen Web 'bag-out' finish - Success"), std::string::npos) << said;
    EXPECT_EQ(said.find("- Fail"), std::string::npos) << said;
}

TEST_F(WebVisit, EachEndOfAVisitGivesItsDialogLogLineEventAndOneCompletion) {
    enum class Dialog { None, Timeout, WithLink };
    const struct {
        const char* name;
        bool orderTravel;
        // The steps get the fixture as an argument, not by capture, so that the table can be built
        // from plain lambdas; each runs after the visit has been started and before anything has
        // loaded.
        std::function<void(WebVisit&)> steps;
        std::vector<bool> completions;
        Dialog dialog;
        const char* code;   // the log line's code; nullptr: no line
        const char* event;  // the analytics event of the end; nullptr: none
    } rows[] = {
        {"success page then close",
         false,
         [](WebVisit& t) {
             // The table's first case is the only one whose completion says true: it needs both
             // the success page and the user's close.
             t.loadStartPage();
             EXPECT_TRUE(t.screen_->navigate(request(kDone)));
             t.screen_->finish();
             t.screen_->closeTouched();
         },
         {true},
         Dialog::None,
         nullptr,
         "finish - Success"},
        {"close before the success page",
         false,
         [](WebVisit& t) {
             t.loadStartPage();
             // Closing early is the user's choice and not a failure: the caller hears false, but
             // there is no dialog, no log line and no finish event.
             t.screen_->closeTouched();
         },
         {false},
         Dialog::None,
         nullptr,
         nullptr},
        {"a request with the fail pattern is refused",
         false,
         [](WebVisit& t) {
             t.loadStartPage();
             // The request is refused, and that refusal itself ends the visit. The page with the
             // error never loads, and the user sees the dialog instead.
             EXPECT_FALSE(t.screen_->navigate(request(kFailed)));
         },
         {false},
         Dialog::WithLink,
         "[CODE] -333222",
         "finish - Fail"},
        {"an address with both patterns is the error page",
         false,
         [](WebVisit& t) {
             t.loadStartPage();
             // The address contains "/extras/done" and "/extras/failed". The fail pattern is
             // tested first, so the visit can't be taken for a success.
             EXPECT_FALSE(t.screen_->navigate(request("https://portal.test/extras/done/extras/failed")));
         },
         {false},
         Dialog::WithLink,
         "[CODE] -333222",
         "finish - Fail"},
        {"the start page fails",
         false,
         [](WebVisit& t) { t.screen_->fail(engineError("NSURLErrorDomain", -1004, kStart)); },
         {false},
         Dialog::WithLink,
         "[CODE] -1004",
         "start - Fail"},
        {"a failure after the success page",
         false,
         [](WebVisit& t) {
             // A failure wins over a success page already reached: the process is marked as
             // finished by the allowed request, yet the completion says false because the load
             // broke off.
             t.loadStartPage();
             EXPECT_TRUE(t.screen_->navigate(request(kDone)));
             t.screen_->fail(engineError("NSURLErrorDomain", -1001, kDone));
         },
         {false},
         Dialog::WithLink,
         "[CODE] -1001",
         "finish - Fail"},
        {"the start page stalls: a timeout, reported as a finish",
         false,
         [](WebVisit& t) {
             // No request has been made at this point; the watchdog runs from the opening. At 29.5
             // s nothing has happened, and at 30.5 s the 30 s are over.
             t.app_->advance(29.5);
             EXPECT_TRUE(t.completions_.empty());
             t.app_->advance(1.0);
         },
         {false},
         Dialog::Timeout,
         "[CODE] -333111",
         "finish - Fail"},
        {"a later page stalls",
         false,
         [](WebVisit& t) {
             // The finish of the start page stopped the first timer, and the request for the next
             // page armed a new one. The 30.5 s are counted from that request, which never
             // finishes.
             t.loadStartPage();
             EXPECT_TRUE(t.screen_->navigate(request("https://portal.test/extras/pay")));
             t.app_->advance(30.5);
         },
         {false},
         Dialog::Timeout,
         "[CODE] -333111",
         "finish - Fail"},
        {"after a splash page nothing times out",
         false,
         [](WebVisit& t) {
             // The splash page turns the watchdog off for the rest of the visit, so the slow page
             // after it may take 60 s. The visit ends only when the user closes it, and without a
             // success page the answer is false.
             t.loadStartPage();
             EXPECT_TRUE(t.screen_->navigate(request("https://portal.test/extras/luggagesplash")));
             EXPECT_TRUE(t.screen_->navigate(request("https://portal.test/extras/slow")));
             t.app_->advance(60);
             t.screen_->closeTouched();
         },
         {false},
         Dialog::None,
         nullptr,
         nullptr},
        {"order travel refuses nothing and never succeeds",
         true,
         [](WebVisit& t) {
             // The addresses contain the fail and the success pattern of startOrderTravel, and
             // both requests go through. Neither ends the visit or marks a success, so the close
             // answers false.
             t.loadStartPage("https://portal.test/book");
             EXPECT_TRUE(t.screen_->navigate(request("https://portal.test/technical-pages/messages?code=1")));
             EXPECT_TRUE(t.screen_->navigate(request("https://portal.test/book/resmake/resmakereceipt?id=1")));
             EXPECT_FALSE(t.watchdog()->timer()) << "its watchdog watches the start page only";
             t.app_->advance(60);
             t.screen_->closeTouched();
         },
         {false},
         Dialog::None,
         nullptr,
         nullptr},
        {"order travel times out on its start page",
         true,
         [](WebVisit& t) { t.app_->advance(30.5); },
         {false},
         Dialog::Timeout,
         "[CODE] -333111",
         "finish - Fail"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleCapture console(::testing::TempDir() + "web-visit-ends.txt");
        completions_.clear();
        // Each row starts with its own screen, no controllers and an empty log. Clearing both
        // controllers also matters for watchdog(), which would otherwise return that of an earlier
        // row.
        screen_ = UIViewController::make<RecordingWebScreen>();
        afterSale_ = nullptr;
        orderTravel_ = nullptr;
        ORBLogManager::instance()->setEntries(NSMutableArray::array());
        if (row.orderTravel)
            startOrderTravel();
        else
            startAfterSale();
        row.steps(*this);
        // The half second lets the pop run to its end, so that the checks of the container below
        // see its final stack.
        app_->advance(kSlide);

        EXPECT_EQ(completions_, row.completions);
        auto shown = dialogs();
        // The kind of dialog is part of the rule: timeouts give the plain message box, while
        // failed loads and refused requests give the one with the link.
        switch (row.dialog) {
            case Dialog::None:
                EXPECT_TRUE(shown.empty());
                break;
            case Dialog::Timeout:
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_TRUE(as<ORBMessageModal>(shown[0]));
                break;
            case Dialog::WithLink:
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_TRUE(as<ORBMessageWithLinkModal>(shown[0]));
                break;
        }
        const auto lines = logLines();
        if (row.code) {
            // The count must be checked before lines[0] is read. Being exactly 1 also shows that
            // one failure is not logged both where it is noticed and where the visit ends.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(row.code), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
        const std::string code = row.orderTravel ? "Order Travel" : "bag-out";
        const std::string said = console.text();
        if (row.event) {
            EXPECT_NE(said.find("screen Web '" + code + "' " + row.event), std::string::npos) << said;
        }
        // This is checked for every row, not only for the one that expects it: a start page that
        // times out must be reported as "finish - Fail", with no "start - Fail" beside it.
        const bool startFailed = row.event && std::string(row.event) == "start - Fail";
        EXPECT_EQ(said.find("screen Web '" + code + "' start - Fail") != std::string::npos, startFailed) << said;
        // The screen is gone from the container whatever the end.
        EXPECT_EQ(menu_->topViewController(), root_);
        EXPECT_TRUE(root_->childViewControllers().empty());
        EXPECT_EQ(screen_->removedFromWindow, 1);
        // The dialogs stay up after the visit, so they are taken away here; otherwise the next row
        // would count them as its own.
        removeDialogs();
    }
}

TEST_F(WebVisit, AVisitEndsOnceWhateverComesAfterItsEnd) {
    // Two quick taps on the close button.
    startAfterSale();
    loadStartPage();
    screen_->closeTouched();
    // The second tap comes before the slide has ended, while the screen can still be touched. It
    // must not add a second answer.
    screen_->closeTouched();
    EXPECT_EQ(completions_, std::vector<bool>{false});

    // A failure reported while the screen slides away, and the page's late events.
    screen_->fail(engineError("NSURLErrorDomain", -1005, kStart));
    EXPECT_FALSE(screen_->navigate(request("https://portal.test/late"))) << "a closed screen loads nothing more";
    screen_->finish();
    // The 40 s are longer than the watchdog's 30 s, so a timer left running or armed again by the
    // late request would show here as a second answer, a dialog or a log line.
    app_->advance(40);
    EXPECT_EQ(completions_, std::vector<bool>{false});
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(logLines().empty());

    // A timeout, then the error its page reports, then a tap.
    completions_.clear();
    screen_ = UIViewController::make<RecordingWebScreen>();
    startAfterSale();
    // The timeout comes first and settles the visit. The three calls below offer an error, a close
    // and a second timeout to a visit that is already over, and each must be ignored.
    app_->advance(30.5);
    screen_->fail(engineError("NSURLErrorDomain", -1001, kStart));
    screen_->closeTouched();
    // The callback is called directly, without the timer, to show that the controller itself
    // guards against a second end and does not rely on the timer having been stopped.
    afterSale_->afterSaleTimeoutIsFired(afterSale_->timeout());
    app_->advance(kSlide);
    EXPECT_EQ(completions_, std::vector<bool>{false});
    EXPECT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(logLines().size(), 1u);
}

TEST_F(WebVisit, TheErrorDialogsButtonRemovesItAndItsLinkMakesTheContactScreenTheRoot) {
    // The caller's screen holds the controller, as the contact screen does: the
    // link replaces that screen, and with it the controller's last owner,
    // from inside the controller's own dialog callback.
    struct Caller : UIViewController {
        // This strong reference is what keeps the visit alive once the test has dropped its own.
        std::shared_ptr<ORBAfterSaleController> flow;
    };
    auto caller = UIViewController::make<Caller>();
    menu_->setRootController(caller, false);
    // The container gets time to settle with its new root, since the visit takes the top screen at
    // its construction.
    app_->advance(1.0);
    startAfterSale();
    EXPECT_EQ(afterSale_->webViewTransition()->topViewController(), caller);
    caller->flow = afterSale_;
    // Weak references let the test watch both objects without keeping them alive.
    std::weak_ptr<ORBAfterSaleController> weakFlow = afterSale_;
    std::weak_ptr<UIViewController> weakCaller = caller;
    // After these two lines the container owns the caller and the caller owns the controller.
    // Replacing the root therefore destroys both, which is the situation this test is about.
    afterSale_ = nullptr;
    caller = nullptr;
    screen_->fail(engineError("NSURLErrorDomain", -1004, kStart));
    auto shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    auto linked = as<ORBMessageWithLinkModal>(shown[0]);
    ASSERT_TRUE(linked);
    // The dialog reports back to the controller. The temporary reference from lock() ends with
    // this statement, so it does not disturb the check for destruction below.
    EXPECT_EQ(linked->delegate(), weakFlow.lock());
    // Within this call the contact screen becomes the root, and the last owner of the controller
    // may go. The controller must therefore keep itself alive until its callback has returned.
    linked->linkTouched(nullptr);
    app_->advance(1.0);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(as<ORBContactViewController>(menu_->viewControllers().front()));
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
    // Both must be gone: a reference left in the dialog, the web screen or the transition would
    // keep the old screen and its visit in memory.
    EXPECT_TRUE(weakCaller.expired());
    EXPECT_TRUE(weakFlow.expired());

    // The timeout box's button takes it away.
    screen_ = UIViewController::make<RecordingWebScreen>();
    startAfterSale();
    app_->advance(30.5);
    shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    auto box = as<ORBMessageModal>(shown[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->delegate(), afterSale_);
    box->ok(nullptr);
    app_->advance(1.0);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(WebVisit, TheNavigationRuleTestsTheFailPatternFirstAndReArmsOnlyForPageLoads) {
    // The rows differ only in the second request, since each visit starts with the same loaded
    // page. Allowed, finished and timer are listed separately because they are independent: a
    // telephone link is allowed without arming anything, and the success page arms the watchdog
    // like any other page.
    const struct {
        const char* address;
        bool allowed;
        bool finished;
        bool timerAfter;  // the watchdog armed after the request (it was not before)
    } rows[] = {
        {"https://portal.test/extras/pay", true, false, true},
        {"http://portal.test/extras/pay", true, false, true},
        {"https://portal.test/EXTRAS/DONE", true, false, true},  // patterns are case-sensitive
        {"https://portal.test/extras/done", true, true, true},
        {"tel:+4781520400", true, false, false},
        {"mailto:help@portal.test", true, false, false},
        {"HTTP://portal.test/upper", true, false, false},  // the loader's own test, as written
        {"https://portal.test/extras/failed", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        screen_ = UIViewController::make<RecordingWebScreen>();
        completions_.clear();
        startAfterSale();
        loadStartPage();
        // The finished start page must have stopped the watchdog, or a timer seen after the next
        // request could still be the old one.
        ASSERT_FALSE(afterSale_->timeout()->timer());
        EXPECT_EQ(screen_->navigate(request(row.address)), row.allowed);
        // The address is recorded for every request, including those refused or meant for another
        // app, so it names the latest request and not the latest page.
        EXPECT_EQ(text(afterSale_->processingURL()->absoluteString()), row.address);
        EXPECT_EQ(afterSale_->processState()->processIsFinished(), row.finished);
        EXPECT_EQ(afterSale_->timeout()->timer() != nullptr, row.timerAfter);
        // The cache is keyed by address, and kStart and the row's address differ. The refused
        // request is stored as well, so it goes in before the fail pattern ends the visit.
        EXPECT_EQ(afterSale_->requestCache()->map()->count(), 2u) << "the start page's request and this one";
        // The row with the fail pattern has ended its visit by itself; the others need the user's
        // close before the next row can start.
        if (!afterSale_->visitEnded()) screen_->closeTouched();
        app_->advance(kSlide);
        removeDialogs();
    }

    // A scheme handed to another app neither stops nor restarts a running watchdog.
    screen_ = UIViewController::make<RecordingWebScreen>();
    startAfterSale();
    app_->advance(20);
    // The pointer is kept to compare identity: an equal pointer afterwards proves that the timer
    // was not replaced by a fresh one with a full 30 s.
    auto running = afterSale_->timeout()->timer();
    EXPECT_TRUE(screen_->navigate(request("tel:+4781520400")));
    EXPECT_EQ(afterSale_->timeout()->timer(), running);
    // The total since the opening is 20 + 10.5 = 30.5 s. Had the telephone link restarted the
    // watchdog, only 10.5 s would have passed and the visit would still be open.
    app_->advance(10.5);
    EXPECT_TRUE(afterSale_->visitEnded()) << "the start page's 30 s ran on";

    // Patterns that are empty never match; "/" matches every page.
    auto open = purchase();
    open->setSuccessPattern(NSStr(""));
    open->setFailPattern(nullptr);
    screen_ = UIViewController::make<RecordingWebScreen>();
    startAfterSale(open);
    // The address would be refused with the usual patterns. With no fail pattern it is let
    // through, and the next request shows the same for success: the page loads but the process is
    // not finished.
    EXPECT_TRUE(screen_->navigate(request(kFailed)));
    EXPECT_TRUE(screen_->navigate(request(kDone)));
    EXPECT_FALSE(afterSale_->processState()->processIsFinished());
    screen_->closeTouched();
    auto everything = purchase();
    // Every address here contains a slash, so this pattern matches even the start page. It shows
    // that the start request gets no exemption from the rule.
    everything->setFailPattern(NSStr("/"));
    screen_ = UIViewController::make<RecordingWebScreen>();
    startAfterSale(everything);
    EXPECT_FALSE(screen_->navigate(request(kStart))) << "the start request ends the visit at once";
    EXPECT_TRUE(afterSale_->visitEnded());
}

TEST_F(WebVisit, WithoutAStartAddressOrAScreenNothingIsLaidAndTheCallerHearsNoOnTheNextPass) {
    const struct {
        const char* name;
        bool screen;
        const char* start;
        const char* line;
    } rows[] = {
        {"no start address", true, nullptr, "[WEBVIEW] No start URL"},
        {"no screen in the program", false, kStart, "[WEBVIEW] No web view screen in this program"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleCapture console(::testing::TempDir() + "web-visit-none.txt");
        completions_.clear();
        // A null screen stands for a program that has no web view to offer; the controller must
        // accept it at construction and only answer at the start.
        auto screen = row.screen ? UIViewController::make<RecordingWebScreen>() : nullptr;
        auto controller = ORBAfterSaleController::initWithProcess(purchase(row.start), screen);
        controller->startProcessWithCompletion([this](bool succeeded) { completions_.push_back(succeeded); });
        // The answer is put off to the next pass of the run loop, so a caller may still be setting
        // itself up when startProcessWithCompletion returns.
        EXPECT_TRUE(completions_.empty()) << "not inside the caller's own call";
        EXPECT_TRUE(root_->childViewControllers().empty());
        EXPECT_EQ(root_->view()->subviews().size(), 0u);
        if (screen) {
            EXPECT_TRUE(screen->opened.empty());
        }
        EXPECT_FALSE(controller->timeout()->timer());
        // The pending answer must not depend on the controller: its owner is gone here, and the
        // completion still has to arrive exactly once.
        controller = nullptr;  // the caller may drop it meanwhile
        app_->advance(0.1);
        EXPECT_EQ(completions_, std::vector<bool>{false});
        EXPECT_NE(console.text().find(row.line), std::string::npos) << console.text();
    }

    // A self-help page (no completion) without a screen: only the line.
    auto selfHelp = ORBAfterSaleController::make();
    // This entry point takes an address and a code instead of a process, and builds the process
    // itself. Without a completion the visit has nobody to answer, and it must still end cleanly.
    selfHelp->openPageWithURL(url("https://portal.test/help/baggage"), NSStr("SelfHelpLink 'Baggage'"));
    app_->advance(0.1);
    EXPECT_TRUE(selfHelp->visitEnded());
    EXPECT_EQ(text(selfHelp->analytics()->processCode()), "SelfHelpLink 'Baggage'");
    // With no success pattern, no page of a self-help visit can count as a success.
    EXPECT_FALSE(selfHelp->process()->successPattern());
}

TEST_F(WebVisit, AnEmptyOrMissingCodeSendsNoEventsAndACodeIsNeverAFormat) {
    // The last code is full of format specifiers. If it were ever used as a format string, %@ and
    // %s would read arguments that don't exist and %n could write to memory, so it has to come out
    // letter for letter.
    const struct {
        const char* code;    // nullptr: none
        const char* quoted;  // the code as the screen names show it; nullptr: no event at all
    } codes[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"50%@ off %n%s", "Web '50%@ off %n%s' "},
    };
    for (const auto& entry : codes) {
        SCOPED_TRACE(entry.code ? entry.code : "(nil)");
        ConsoleCapture console(::testing::TempDir() + "web-visit-codes.txt");
        screen_ = UIViewController::make<RecordingWebScreen>();
        startAfterSale(purchase(kStart, entry.code));
        loadStartPage();
        EXPECT_TRUE(screen_->navigate(request(kDone)));
        screen_->finish();
        // The fail pattern is still tested after the success page, so one visit produces all three
        // events looked for below.
        EXPECT_FALSE(screen_->navigate(request(kFailed)));
        app_->advance(kSlide);
        removeDialogs();
        const std::string said = console.text();
        if (entry.quoted) {
            for (const char* event : {"start - Success", "finish - Success", "finish - Fail"})
                EXPECT_NE(said.find(std::string(entry.quoted) + event), std::string::npos) << event << said;
        } else {
            // Without a usable code the whole event is left out, rather than sent with an empty
            // name between the quotes.
            EXPECT_EQ(said.find("screen Web"), std::string::npos) << said;
        }
    }
}

// ---- The failure's log line -----------------------------------------------------------------------------------

TEST_F(WebVisit, TheLogLineHasNineFieldsWithTheMaskedBodyAndTheLoadBalancerCookie) {
    ConsoleCapture console(::testing::TempDir() + "web-visit-log.txt");
    const std::string pay = "https://shop.test/extras/pay";
    // One header sets two cookies, separated by a comma. Only the second may appear in the log
    // line; the first is a session identifier and is there to show that it is not logged.
    storeCookies(pay, "ASP.NET_SessionId=s1; path=/, BIGipServerPortalPool=1234.5678.0000; path=/");
    startAfterSale(purchase("https://shop.test/extras/baggage/WMRT01/1", "bag %@ %n"));
    loadStartPage("https://shop.test/extras/baggage/WMRT01/1");
    // The body has to pass through the navigation rule, because that is where it enters the
    // request cache. The log line later finds it by the failing address of the error.
    EXPECT_TRUE(screen_->navigate(
        request(pay, "order=7&cardHolder=Ann+Lee&cardNumber=4000+0000+0000+0002&expiry=12%2F29&cvc=123")));
    // The description holds format specifiers, and so does the code above; both must reach the log
    // and the console unchanged.
    screen_->fail(NSError::errorWithDomain(
        "NSURLErrorDomain", -1005,
        NSDictionary::dictionaryWithPairs({{NSStr(std::string(NSURLErrorFailingURLErrorKey)), url(pay)},
                                           {NSStr(std::string(NSLocalizedDescriptionKey)), NSStr("lost %@ %n")}})));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    const auto parts = fields(lines[0]);
    // The number of fields is checked before they are read by index. It would also rise if a text
    // in the line contained the separator.
    ASSERT_EQ(parts.size(), 9u) << lines[0];
    EXPECT_EQ(parts[0], "AfterSaleWebError");
    // The date itself depends on the moment of the run, so only the label and the presence of
    // something after it are checked.
    EXPECT_EQ(parts[1].rfind("[DATE] ", 0), 0u);
    EXPECT_GT(parts[1].size(), std::string("[DATE] ").size());
    EXPECT_EQ(parts[2], "iOS 7.1, 1.0 (1)");
    EXPECT_EQ(parts[3], "[CODE] -1005");
    EXPECT_EQ(parts[4], "[DOMAIN] NSURLErrorDomain");
    EXPECT_EQ(parts[5], "[TEXT] lost %@ %n");
    EXPECT_EQ(parts[6], "[URL] " + pay);
    // The order number is kept for tracing the purchase, and the four fields with card data keep
    // their names but not their values.
    EXPECT_EQ(parts[7], "[BODY] order=7&cardHolder=***&cardNumber=***&expiry=***&cvc=***");
    EXPECT_EQ(parts[8], "BIGipServerPortalPool=1234.5678.0000");
    EXPECT_NE(console.text().find("screen Web 'bag %@ %n' finish - Fail"), std::string::npos) << console.text();

    // A name in lower case counts; an error without a URL logs "null" twice and no cookie.
    storeCookies("https://lower.test/", "bigipX=lower; path=/");
    EXPECT_EQ(text(ORBWebPurchaseController::bigipCookieForURL(url("https://lower.test/a"))), "bigipX=lower");
    // A host without such a cookie gives a fixed text instead of an empty field, so the line keeps
    // its nine fields.
    EXPECT_EQ(text(ORBWebPurchaseController::bigipCookieForURL(url("https://none.test/a"))), "BIGip=null");
    // The formatting is called directly on the controller whose visit has just ended. The error
    // has no user info, so there is no address to look up a body or a cookie with, and all three
    // fields fall back to their null texts.
    auto bare = afterSale_->formatLogEntryFromError(NSError::errorWithDomain("WebKitErrorDomain", 101));
    const auto bareParts = fields(text(bare));
    ASSERT_EQ(bareParts.size(), 9u) << text(bare);
    EXPECT_EQ(bareParts[3], "[CODE] 101");
    EXPECT_EQ(bareParts[6], "[URL] null");
    EXPECT_EQ(bareParts[7], "[BODY] null");
    EXPECT_EQ(bareParts[8], "BIGip=null");
}

// ---- The transition with plain view controllers ---------------------------------------------------------------

TEST_F(WebFlowTest, TheTransitionLaysPushesAndTakesAwayOnlyItsOwnScreen) {
    auto web = UIViewController::make();
    auto transition = ORBWebViewTransition::initWithWebViewController(web);
    EXPECT_EQ(transition->topViewController(), root_);

    transition->webViewWillOpenStartPage();
    EXPECT_TRUE(transition->webViewIsInvisible());
    EXPECT_EQ(web->parentViewController(), root_);
    EXPECT_EQ(web->view()->superview(), root_->view());
    EXPECT_TRUE(CGRectEqualToRect(web->view()->frame(), CGRectMake(0, 0, 0, 0)));
    // The screen has already been laid by the opening. A second call must not add it to the root's
    // children again.
    transition->showInvisibleWebView();
    EXPECT_EQ(root_->childViewControllers().size(), 1u) << "laid once";

    transition->webViewLoadedStartPage();
    EXPECT_FALSE(transition->webViewIsInvisible());
    EXPECT_TRUE(transition->webViewIsInNavigation());
    // The screen leaves the root's children when the push begins, before the slide has run.
    EXPECT_TRUE(root_->childViewControllers().empty());
    app_->advance(kSlide);
    EXPECT_EQ(menu_->topViewController(), web);
    // The screen is in the navigation stack now. Laying it into the root as well would give it two
    // places, so the call has no effect.
    transition->showInvisibleWebView();
    EXPECT_FALSE(transition->webViewIsInvisible()) << "at most one flag";

    // Another visit's screen pushed over this one stays where it is.
    auto other = UIViewController::make();
    menu_->pushViewController(other, false);
    // The stack is root, web, other. A plain pop would remove the other visit's screen, so the
    // transition has to take its own out of the middle, which leaves root and other.
    transition->closeWebView();
    app_->advance(kSlide);
    EXPECT_FALSE(transition->webViewIsInNavigation());
    ASSERT_EQ(menu_->viewControllers().size(), 2u);
    EXPECT_EQ(menu_->viewControllers()[0], root_);
    EXPECT_EQ(menu_->viewControllers()[1], other);
    // The other screen is removed without animation, so that the second part starts with the root
    // on top.
    menu_->popViewControllerAnimated(false);

    // On top, the screen is popped.
    auto second = UIViewController::make();
    auto again = ORBWebViewTransition::initWithWebViewController(second);
    again->webViewWillOpenStartPage();
    again->webViewLoadedStartPage();
    app_->advance(kSlide);
    again->closeWebView();
    app_->advance(kSlide);
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_EQ(menu_->topViewController(), root_);
}

TEST_F(WebFlowTest, TheTransitionDoesNothingWithoutItsScreens) {
    // No top screen (no container shown).
    auto web = UIViewController::make();
    // The second argument names the top screen outright. A null there stands for a program in
    // which no container is shown, and every call after it must leave the web screen without a
    // parent.
    auto orphan = ORBWebViewTransition::initWithWebViewController(web, nullptr);
    orphan->webViewWillOpenStartPage();
    orphan->webViewLoadedStartPage();
    EXPECT_FALSE(orphan->webViewIsInvisible());
    EXPECT_FALSE(orphan->webViewIsInNavigation());
    EXPECT_FALSE(web->parentViewController());
    orphan->closeWebView();

    // A top screen outside any navigation: laid, but never pushed.
    auto lone = UIViewController::make();
    auto unpushed = ORBWebViewTransition::initWithWebViewController(web, lone);
    // The lone controller has no navigation container to push onto, so the transition must neither
    // claim to be in navigation nor leave the web screen among its children.
    unpushed->webViewLoadedStartPage();
    EXPECT_FALSE(unpushed->webViewIsInNavigation());
    EXPECT_TRUE(lone->childViewControllers().empty());

    // The web screen gone before anything happened; then gone while laid.
    auto gone = UIViewController::make();
    auto lost = ORBWebViewTransition::initWithWebViewController(gone);
    // This was the last owner, as the transition holds the screen only weakly. A strong reference
    // would keep the screen alive here and the opening below would lay it.
    gone = nullptr;
    lost->webViewWillOpenStartPage();
    EXPECT_FALSE(lost->webViewIsInvisible());
    EXPECT_TRUE(root_->childViewControllers().empty());
    lost->closeWebView();

    std::weak_ptr<UIViewController> weakWeb = web;
    auto laid = ORBWebViewTransition::initWithWebViewController(web);
    laid->webViewWillOpenStartPage();
    // The root's child list and the view tree may each keep the laid screen alive. It is taken out
    // of both before the test drops its own reference, and the weak pointer confirms that it has
    // gone.
    root_->childViewControllers().front()->removeFromParentViewController();
    web->view()->removeFromSuperview();
    web = nullptr;
    EXPECT_TRUE(weakWeb.expired());
    // The transition still stands at "laid" when the page reports that it has loaded. It has to
    // notice that the screen no longer exists instead of pushing a null.
    laid->webViewLoadedStartPage();
    EXPECT_FALSE(laid->webViewIsInNavigation());
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
    laid->closeWebView();
}

// ---- The loader ----------------------------------------------------------------------------------------------

TEST_F(WebFlowTest, TheLoaderShowsAtMostOnceAndHidesOnlyWhatItShowed) {
    auto shared = Loader::instance();
    auto shownNow = [&] {
        // Hiding is animated, so the overlay disappears only after some time. Reading it
        // immediately would find it still there, even after a correct hide.
        app_->advance(2.0);  // the closing pull takes its time
        return shared->loadingVC() != nullptr;
    };
    ORBWebViewControllerLoader loader;
    loader.webViewWillOpenStartPage();
    // The overlay object itself is kept, so that the redirect below can be shown to reuse it and
    // not to put up another.
    auto overlay = shared->loadingVC();
    ASSERT_TRUE(overlay);
    loader.webViewWillRedirectToPageWithURL(url("https://portal.test/a"));
    EXPECT_EQ(shared->loadingVC(), overlay) << "shown twice is shown once";
    // One hide answers two shows: the loader remembers whether it is showing and does not count.
    // With a count, the overlay would stay up after this line.
    loader.webViewLoadedPage();
    EXPECT_FALSE(loader.loaderIsVisible());
    EXPECT_FALSE(shownNow()) << "hidden once is hidden";

    // The scheme is compared in lower case as it stands, so the upper-case address shows nothing.
    // The telephone and mail links load no page in the screen, and an overlay shown for them would
    // never get the event that hides it.
    const struct {
        const char* address;
        bool shows;
    } redirects[] = {
        {"http://portal.test/a", true}, {"https://portal.test/a", true}, {"HTTP://PORTAL.TEST/A", false},
        {"tel:+4781520400", false},     {"mailto:x@portal.test", false}, {nullptr, false},
    };
    for (const auto& redirect : redirects) {
        SCOPED_TRACE(redirect.address ? redirect.address : "(nil)");
        // The row must start without an overlay, or the check after the redirect could pass on one
        // left behind by an earlier row.
        ASSERT_FALSE(shared->loadingVC());
        loader.webViewWillRedirectToPageWithURL(redirect.address ? url(redirect.address) : nullptr);
        EXPECT_EQ(loader.loaderIsVisible(), redirect.shows);
        EXPECT_EQ(shared->loadingVC() != nullptr, redirect.shows);
        if (redirect.shows) {
            // A failed load hides the overlay just as a loaded page does. The call is made only
            // where something was shown, which also prepares the next row.
            loader.webViewFailedToLoadPage();
            EXPECT_FALSE(shownNow());
        }
    }

    // Another's overlay stays when this loader showed nothing.
    shared->show();
    // The overlay was put up directly through the shared object, so this loader's own flag is not
    // set. Its close and failure events must leave it alone, since another part of the program is
    // still waiting.
    loader.webViewClosed();
    loader.webViewFailedToLoadPage();
    EXPECT_TRUE(shownNow());
    // The shared object outlives this test, so the overlay is hidden here without animation.
    shared->hideAnimated(false);
}

// ---- A purchase button's visit --------------------------------------------------------------------------------

TEST_F(WebVisit, APurchaseButtonsVisitRefreshesItsBookingOnlyAfterSuccess) {
    auto button = PurchaseAncillaryButtonMO::createInContext(context_);
    button->setStartUrl(NSStr(kStart));
    button->setGaCode(NSStr("bag-out"));
    button->setWebviewSuccessSignal(NSStr("/extras/done"));
    button->setWebviewFailSignal(NSStr("/extras/failed"));
    ASSERT_TRUE(CDK_save(context_));

    // The button's stored texts are carried over into the process one by one; the address becomes
    // a URL, the others stay texts.
    auto process = purchase_button_flow::processFromButton(*button);
    EXPECT_EQ(text(process->startURL()->absoluteString()), kStart);
    EXPECT_EQ(text(process->analyticsCode()), "bag-out");
    EXPECT_EQ(text(process->successPattern()), "/extras/done");
    EXPECT_EQ(text(process->failPattern()), "/extras/failed");

    for (bool buys : {true, false}) {
        SCOPED_TRACE(buys ? "bought" : "closed");
        std::vector<std::string> refreshed;
        screen_ = UIViewController::make<RecordingWebScreen>();
        // The returned controller is kept in a local variable for the length of the round, so the
        // visit has an owner until the screen has slid away.
        auto controller = purchase_button_flow::startPurchase(
            *button, NSStr("WMRT01"),
            [&refreshed](const std::shared_ptr<NSString>& pnr, const std::function<void(bool)>&) {
                refreshed.push_back(text(pnr));
            },
            screen_);
        EXPECT_EQ(screen_->opened, std::vector<std::string>{kStart});
        loadStartPage();
        if (buys) {
            EXPECT_TRUE(screen_->navigate(request(kDone)));
        }
        screen_->closeTouched();
        // The list is compared right after the close, before the slide: the booking is fetched
        // again as soon as the visit has answered. With a visit that was merely closed nothing was
        // bought, so the list stays empty.
        EXPECT_EQ(refreshed, buys ? std::vector<std::string>{"WMRT01"} : std::vector<std::string>{});
        app_->advance(kSlide);
    }
}

}  // namespace web_flow_tests

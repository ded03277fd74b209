// The front page's own behaviour around its pages: the scroll requests of
// other screens (each target, an unknown reference, before the view loads,
// while a transition runs, while the ticket collection is shown), the button
// table by the page's exact class and while mounting, taps, the refresh of
// all bookings (two failures, no request at all), the add-booking page's back
// button, and the lifetime of a front page the container replaces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/ORBCachedWebViewScreen.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "Controllers/ORBFrontPageBannerTemplate.h"
#include "Controllers/OrderTravel/ORBOrderTravelController.h"
#include "Controllers/OrderTravel/ORBOrderTravelProcess.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSURL.h"
#include "FrontPageTest.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "Misc/Loader.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBMessageModal.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

namespace front_page_tests {
namespace {

// The cached pages' screen holds a web view and lives above this program's
// layers: a stand-in registered under its class name records the request it was given and
// whether its view had loaded by then.
class CachedPageStandIn : public UIViewController, public ORBCachedWebViewScreen {
public:
    // Not the screen's own name, which would load the screen's interface file with its web view.
    std::string className() const override { return "FrontPageTestsCachedPageStandIn"; }
    // A request of another class leaves request_ null, because the cast yields null, so a later
    // check that request_ is set also checks the request's type. The loaded state is noted at the
    // moment of the call, since asking afterwards would find the view loaded by the push.
    void setCacheRequest(const std::shared_ptr<WebPageCacheRequest>& request) override {
        request_ = std::dynamic_pointer_cast<ReservationDetailsPageCacheRequest>(request);
        viewLoadedFirst_ = isViewLoaded();
    }
    std::shared_ptr<UIViewController> viewController() override { return selfController(); }
    std::shared_ptr<ReservationDetailsPageCacheRequest> request_;
    bool viewLoadedFirst_ = false;
};

// The function-local static runs its initialiser on the first call, so repeated calls register the
// class once. Nothing here takes the registration back: from that call on, the class name gives
// this screen for the rest of the program's run.
void registerCachedPageStandIn() {
    static const bool registered = [] {
        NSRegisterClass({.name = kORBCachedWebViewControllerClassName,
                         .superclassName = "UIViewController",
                         .factory = [] { return UIViewController::make<CachedPageStandIn>(); }});
        return true;
    }();
    (void)registered;
}

// With three bookings the slots are 0 for the front banner, 1 to 3 for WG0001 to WG0003, and 4 for
// the add-booking page. The numbers in the tests below rest on this layout, so another count of
// bookings moves the last page.
class FrontPageScreen : public FrontPageTest {
protected:
    // The demo profile with three generated bookings, logged in and fetched,
    // and the front page shown.
    void showThreeBookings() {
        // The count of bookings and the clock are set before the log-in, because the log-in
        // fetches what the backend holds at that moment. A fatal failure in a helper returns from
        // that helper alone, hence the wrapper around these calls here and in the tests.
        backend().reset(3);
        backend().setNow(std::chrono::system_clock::from_time_t(kNow));
        ASSERT_NO_FATAL_FAILURE(logInAndFetch());
        ASSERT_NO_FATAL_FAILURE(showFrontPage());
    }
    // A slot past the end gives null instead of reading outside the vector, so a test with too few
    // pages fails on its own assertion and does not crash.
    std::shared_ptr<ORBFrontPageBannerController> page(std::size_t slot) const {
        const auto& pages = pager()->viewControllers();
        return slot < pages.size() ? pages[slot] : nullptr;
    }
    std::shared_ptr<ORBDocumentFolderBannerController> folder(std::size_t slot) const {
        return as<ORBDocumentFolderBannerController>(page(slot));
    }
    std::shared_ptr<UIViewController> top() const {
        auto menu = delegate_->menuController();
        return menu ? menu->topViewController() : nullptr;
    }
    // Goes to the page and lets the scroll end.
    void showPage(long slot) {
        // The indicator's value is set first because the handler takes no page of its own: it is
        // called with a null sender and has to read the target from the indicator.
        front_->pageControl()->setCurrentPage(slot);
        front_->pageControlChangedValue(nullptr);
        app_->advance(1.0);
    }
    // The pages rest on the indicator's page and the strip under them.
    void expectRestingOn(long slot) {
        // A page is 320 wide, so slot 3 means an offset of 960. The strip is compared with the
        // measured offset of the pages, not with the slot, so a strip that lags behind is reported
        // separately from pages that stopped in the wrong place.
        EXPECT_EQ(currentPage(), slot);
        EXPECT_DOUBLE_EQ(pagesOffset(), 320.0 * static_cast<double>(slot));
        EXPECT_DOUBLE_EQ(stripOffset(), pagesOffset()) << "the strip shows another page's buttons";
    }
    // Picks the message boxes out of the modal list, giving an empty vector when there is no list.
    // The result is a copy that shares ownership, so a caller can dismiss boxes while looping over
    // it, although dismissing changes the list itself.
    static std::vector<std::shared_ptr<ORBModalController>> messageBoxes() {
        std::vector<std::shared_ptr<ORBModalController>> boxes;
        auto list = ORBModalController::references();
        for (std::size_t i = 0; list && i < list->count(); ++i)
            if (auto box = as<ORBMessageModal>(list->objectAtIndex(i))) boxes.push_back(box);
        return boxes;
    }

    // As a fixture member it outlives the ConsoleCapture objects that the tests create as locals
    // and that write into this folder.
    TemporaryFolder folder_;
};

TEST_F(FrontPageScreen, ScrollRequestsGoToTheirPageWithTheStripBelow) {
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());
    // In each row the start differs from the target, so a request that did nothing would fail. For
    // example, WG0003 asked for from slot 1 must end in slot 3, at offset 960. The two rows
    // without a matching booking fall back to slot 0 rather than staying on slot 2.
    const struct {
        const char* name;
        long from;
        std::function<void()> request;
        long to;
    } requests[] = {
        {"the front banner", 2, [&] { front_->scrollToAdBanner(nullptr); }, 0},
        {"the first booking", 3, [&] { front_->scrollToFirstTravel(nullptr); }, 1},
        // Between two folders the strip is not carried by the swipe link.
        {"a booking from another folder", 1, [&] { front_->scrollToBookingWithPnr(NSStr("WG0003")); }, 3},
        {"an unknown reference", 2, [&] { front_->scrollToBookingWithPnr(NSStr("NOSUCH")); }, 0},
        {"no reference", 2, [&] { front_->scrollToBookingWithPnr(nullptr); }, 0},
        {"the add-booking page", 1, [&] { front_->scrollToAddAnonymousTravel(nullptr); }, 4},
    };
    for (const auto& item : requests) {
        SCOPED_TRACE(item.name);
        showPage(item.from);
        ASSERT_NO_FATAL_FAILURE(expectRestingOn(item.from));
        item.request();
        app_->advance(1.0);
        expectRestingOn(item.to);
    }
}

TEST_F(FrontPageScreen, ARequestBeforeTheViewLoadsLoadsItFirst) {
    backend().reset(3);
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    // The controller is made without a menu controller, so nothing but the scroll request can have
    // loaded its view by the time of the second check.
    front_ = UIViewController::make<CountingFrontpage>();
    ASSERT_FALSE(front_->isViewLoaded());
    front_->scrollToBookingWithPnr(NSStr("WG0002"));
    ASSERT_TRUE(front_->isViewLoaded());
    // The indicator is already right before any time passes: WG0002 is the second booking and slot
    // 0 is the banner, which gives 2. The offsets are checked after the page is in the menu
    // controller and a second has run.
    EXPECT_EQ(currentPage(), 2);
    delegate_->setMenuController(SMMenuController::makeWithRootViewController(front_));
    app_->advance(1.0);
    expectRestingOn(2);
    EXPECT_EQ(pageName(page(2)), "folder WG0002");
}

TEST_F(FrontPageScreen, RequestsWaitForTheTicketCollectionAndAreDroppedDuringATransition) {
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());

    front_->setIsExecutingTransition(true);
    // The two requests aim at slots 3 and 4, so resting on slot 0 a second later shows that
    // neither ran.
    front_->scrollToBookingWithPnr(NSStr("WG0003"));
    front_->scrollToAddAnonymousTravel(nullptr);
    app_->advance(1.0);
    expectRestingOn(0);
    front_->setIsExecutingTransition(false);

    // The collection closes first, then the same request runs.
    front_->setIsDisplayingBoardingCard(true);
    front_->scrollToBookingWithPnr(NSStr("WG0003"));
    app_->advance(1.0);
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    EXPECT_EQ(top(), front_);
    expectRestingOn(3);
}

TEST_F(FrontPageScreen, ButtonsActByThePagesExactClass) {
    // Stored before the front page is made, so that the reservation button is enabled when it
    // shows. The first value switches web content on and is turned to "false" further down to take
    // the other route; the address must come back as the start URL of the order process.
    ASSERT_NO_FATAL_FAILURE(storeConfiguration("true", "true", "https://book.example/start"));
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());
    ASSERT_TRUE(front_->reservationButtonEnabled());
    auto banner = page(0);
    auto second = folder(2);
    ASSERT_TRUE(banner && second);
    ConsoleCapture console(folder_.path() + "/console.txt");

    // The front banner's three buttons.
    banner->handleButton(banner->myTripsButton());
    app_->advance(1.0);
    expectRestingOn(1);
    // The banner's button is pressed while slot 1 is shown. What happens follows the page that
    // passes the press on, not the page on display, so the add-booking page still opens.
    banner->handleButton(banner->addTrippButton());
    app_->advance(1.0);
    expectRestingOn(4);
    banner->handleButton(banner->reservationButton());
    auto order = front_->orderTravelController();
    ASSERT_TRUE(order);
    ASSERT_TRUE(order->process());
    EXPECT_EQ(textOf(order->process()->startURL()->absoluteString()), "https://book.example/start");
    EXPECT_EQ(textOf(order->process()->analyticsCode()), "Order Travel");
    EXPECT_EQ(textOf(order->process()->successPattern()), "resmake/resmakereceipt");
    EXPECT_EQ(textOf(order->process()->failPattern()), "technical-pages/messages");
    // Without the web view screen in this program the visit ends at once.
    EXPECT_NE(console.text().find("[WEBVIEW] No web view screen in this program"), std::string::npos);
    EXPECT_TRUE(order->visitEnded());
    EXPECT_NE(console.text().find("ORBFrontPage: Start Reservation Button pressed"), std::string::npos);

    // A folder's buttons act on the booking of the page shown.
    showPage(2);
    // The booking comes from the indicator: slot 2 less the banner in slot 0 is the second
    // booking, WG0002. The same object is compared by pointer with what the screens opened below
    // hold.
    auto booking = front_->fetchBookingCorespondingToCurrentPageIndex();
    ASSERT_TRUE(booking);
    EXPECT_EQ(textOf(booking->reference()), "WG0002");

    registerCachedPageStandIn();
    // The press must come after the registration, since the screen is created by its class name.
    // If the trip summary opened instead, the cast of the top screen would give null.
    second->handleButton(second->displayFullTrippButton());
    app_->advance(1.0);
    auto web = std::dynamic_pointer_cast<CachedPageStandIn>(top());
    ASSERT_TRUE(web) << "web content on: the cached reservation-details page";
    ASSERT_TRUE(web->request_);
    EXPECT_FALSE(web->viewLoadedFirst_) << "the request comes before the view loads, which sends it";
    EXPECT_EQ(textOf(web->request_->pnr()), "WG0002");
    // The travellers are a set without an order, so they are sorted by their order property before
    // the first one's last name is compared with the name in the request.
    auto travellers = sortedArrayByOrderProperty<TravellerMO>(booking->travellerList());
    ASSERT_FALSE(travellers.empty());
    EXPECT_EQ(textOf(web->request_->travellerName()), textOf(travellers.front()->lastName()));
    (void)delegate_->menuController()->popToViewController(front_, false);

    // The configuration changes while the same front page and folder stay in place, so the next
    // press has to work from the new value and not from one kept since the page was made.
    ASSERT_NO_FATAL_FAILURE(storeConfiguration("false", "true", "https://book.example/start"));
    second->handleButton(second->displayFullTrippButton());
    app_->advance(1.0);
    auto summary = as<ORBTripSummaryViewController>(top());
    ASSERT_TRUE(summary) << "web content off: the trip summary";
    EXPECT_EQ(summary->booking(), booking);
    EXPECT_EQ(summary->delegate(), front_);
    (void)delegate_->menuController()->popToViewController(front_, false);

    second->handleButton(second->checkinButton());
    app_->advance(1.0);
    auto checkin = as<ORBCheckInVC>(top());
    ASSERT_TRUE(checkin);
    EXPECT_EQ(checkin->booking(), booking);
    EXPECT_EQ(checkin->delegate(), front_);
    (void)delegate_->menuController()->popToViewController(front_, false);
    app_->advance(1.0);

    second->handleButton(second->modifyTrippButton());
    app_->advance(1.0);
    std::shared_ptr<ORBChooseFlightToChangeModal> choose;
    auto list = ORBModalController::references();
    // The modal is looked up in the modal list, as it is not the top screen of the menu
    // controller. The last match is kept.
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto modal = as<ORBChooseFlightToChangeModal>(list->objectAtIndex(i))) choose = modal;
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->booking(), booking);
    EXPECT_EQ(choose->delegate(), front_);
    EXPECT_EQ(textOf(choose->booking()->reference()), "WG0002");
    ASSERT_TRUE(choose->messageLabel());
    EXPECT_EQ(textOf(choose->messageLabel()->text()), "Which flight to change?");
    // Calls the delegate method directly in place of a choice in the modal, passing the booking
    // and the modal it came from.
    front_->userWantsToChangeFlightInBookingFromModal(nullptr, booking, choose);
    app_->advance(1.0);
    EXPECT_TRUE(as<ORBChangeFlightViewController>(top()));
    (void)delegate_->menuController()->popToViewController(front_, false);
    app_->advance(1.0);

    // A subclass of a page in the table is not that page.
    const std::size_t before = console.text().size();
    // The page is built from its nib and its view loaded so that its buttons exist. It is not in
    // the pager, so the handler is called directly. A match by base class would scroll to slot 1;
    // resting on slot 2 rules that out.
    auto subclassPage =
        UIViewController::makeWithNib<ORBFrontPageBannerTemplate>(NSStr("ORBFrontPageBannerTemplate"), nullptr);
    (void)subclassPage->view();
    front_->userDidPressInBannerControllerHostingScrollController(subclassPage->myTripsButton(), *subclassPage,
                                                                  *pager());
    app_->advance(1.0);
    expectRestingOn(2);
    EXPECT_NE(console.text().find("button press not recognized", before), std::string::npos);

    // While the pager is being mounted a press does nothing.
    front_->setButtonsDisabled(true);
    // The search starts from this size, so the message logged just above for the subclass page is
    // not counted. The presses would otherwise go to slot 1 and open the check-in; that nothing is
    // logged shows they stop before the table is consulted.
    const std::size_t mounting = console.text().size();
    banner->handleButton(banner->myTripsButton());
    second->handleButton(second->checkinButton());
    app_->advance(1.0);
    expectRestingOn(2);
    EXPECT_EQ(top(), front_);
    EXPECT_EQ(console.text().find("button press not recognized", mounting), std::string::npos);
}

TEST_F(FrontPageScreen, TheAddBookingPagesBackButtonGoesToTheFrontBanner) {
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());
    front_->scrollToAddAnonymousTravel(nullptr);
    app_->advance(1.0);
    auto add = as<ORBAddAnonymousTravelViewController>(page(4));
    ASSERT_TRUE(add);
    // The cast turns the front page into the delegate's interface type, so that two pointers of
    // the same type are compared.
    EXPECT_EQ(add->anonymousDelegate(), std::static_pointer_cast<ORBAddAnonymousTravelViewControllerDelegate>(front_));
    ASSERT_TRUE(add->backButton());
    EXPECT_EQ(textOf(add->backButton()->titleForState(UIControlStateNormal)), "Back");
    add->back(add->backButton());
    app_->advance(1.0);
    expectRestingOn(0);
}

TEST_F(FrontPageScreen, TapsOpenTheBookingOrOnlyLog) {
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());
    ConsoleCapture console(folder_.path() + "/console.txt");
    // Covers a folder, the front banner and the add-booking page while the indicator stays on slot
    // 0, so the folder tap also finds no booking.
    front_->userDidSelectInSplitScrollController(*page(1), *pager());
    front_->userDidSelectInSplitScrollController(*page(0), *pager());
    front_->userDidSelectInSplitScrollController(*page(4), *pager());
    const std::string text = console.text();
    EXPECT_NE(text.find("the user pressed a banner"), std::string::npos) << text;
    // The indicator stands on the front banner: no booking to open.
    EXPECT_FALSE(front_->isDisplayingBoardingCard());
    EXPECT_EQ(top(), front_);
}

TEST_F(FrontPageScreen, ARefreshThatFailsTwiceShowsTwoBoxesAndHidesTheLoader) {
    backend().reset(1);
    backend().setNow(std::chrono::system_clock::from_time_t(kNow));
    ASSERT_NO_FATAL_FAILURE(logInAndFetch());
    // A booking added by reference, synchronised an hour ago: its own request.
    ASSERT_NO_FATAL_FAILURE(saveInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto booking = BookingMO::createInContext(context);
        booking->setReference(NSStr("WMCI03"));
        booking->setAddedAnonymouslyValue(true);
        booking->setIsTraveledValue(false);
        booking->setLastNameLocallyStored(NSStr("NORDVIK"));
        // The departure lies a day ahead (86400 seconds) and the last synchronisation an hour back
        // (3600 seconds), both counted from the current date.
        booking->setFirstDepartureLocalDateTime(NSDate::date()->dateByAddingTimeInterval(86400));
        booking->setSynchronizedCoreData(NSDate::date()->dateByAddingTimeInterval(-3600));
    }));
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    // The failures are scripted after the log-in has fetched, so they meet the refresh. One path
    // serves the profile's bookings and the other the booking added by reference, which makes two
    // failed requests and two boxes.
    backend().script("V1/Travel/ActiveFullBookings", DemoAnswer::status(500));
    backend().script("V1/Travel/AnonymousBooking", DemoAnswer::status(500));

    front_->updateLocalBookingData(nullptr);
    EXPECT_TRUE(Loader::instance()->loadingVC()) << "the Loader shows while the answers come";
    ASSERT_TRUE(app_->waitFor([] { return messageBoxes().size() == 2; }, 20)) << "one box per failed request";
    // The extra two seconds give a third box time to appear before the count is checked again.
    app_->advance(2.0);
    auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        auto message = as<ORBMessageModal>(box);
        EXPECT_EQ(textOf(message->messageTitle()), "Something went wrong");
        EXPECT_EQ(message->delegate(), front_);
        message->ok(nullptr);
    }
    app_->advance(2.0);
    EXPECT_TRUE(messageBoxes().empty()) << "the front page removes each box";
    EXPECT_FALSE(Loader::instance()->loadingVC()) << "the Loader is gone";
}

TEST_F(FrontPageScreen, ARefreshWithoutAnyRequestShowsNoLoader) {
    ASSERT_NO_FATAL_FAILURE(showFrontPage());
    EXPECT_EQ(pages(), (std::vector<std::string>{"banner", "none", "add"}));
    // Drops what showing the front page may have requested, so the empty list below speaks for the
    // refresh alone. The Loader is checked both at once and a second later, which also catches one
    // shown late.
    backend().clearRequests();
    front_->updateLocalBookingData(nullptr);
    EXPECT_FALSE(Loader::instance()->loadingVC());
    app_->advance(1.0);
    EXPECT_TRUE(backend().requests().empty());
    EXPECT_FALSE(Loader::instance()->loadingVC());
}

TEST_F(FrontPageScreen, AReplacedFrontPageGoesWithItsPagesAndHearsNoMoreOfTheStore) {
    ASSERT_NO_FATAL_FAILURE(showThreeBookings());
    std::weak_ptr<ORBFrontpageController> old = front_;
    std::weak_ptr<ORBBannerSplitScrollController> oldPager = pager();
    std::vector<std::weak_ptr<ORBFrontPageBannerController>> oldPages;
    for (const auto& page : pager()->viewControllers()) oldPages.push_back(page);
    // Gives up the fixture's own reference. The other handles above are weak, so once the menu
    // controller lets go, any owner left, such as a cycle between the page and its pager, would
    // keep the old page from expiring.
    front_ = nullptr;

    auto next = UIViewController::make<ORBFrontpageController>();
    delegate_->menuController()->setRootController(next, false);
    app_->advance(1.0);
    EXPECT_TRUE(old.expired()) << "the replaced front page lives on";
    EXPECT_TRUE(oldPager.expired());
    for (const auto& page : oldPages) EXPECT_TRUE(page.expired());

    // The deletion is saved after the old page has gone, so the store's change reaches the new
    // front page, which must drop WG0001's folder and keep the other two in order.
    ASSERT_NO_FATAL_FAILURE(saveInBackground([](const std::shared_ptr<NSManagedObjectContext>& context) {
        (void)BookingMO::findByPnr(NSStr("WG0001"), context)->deleteInContext(context);
    }));
    app_->advance(1.5);
    std::vector<std::string> names;
    // The pages are read from next, because front_ is null by now.
    for (const auto& page : next->bannerScrollController()->viewControllers()) names.push_back(pageName(page));
    EXPECT_EQ(names, (std::vector<std::string>{"banner", "folder WG0002", "folder WG0003", "add"}));
}

}  // namespace
}  // namespace front_page_tests

// The front page on the 4-inch screen, with the demo apps API in this process
// at a fixed reference instant, the demo profile logged in through the user
// manager and holding 20 generated bookings, the app's store a file in a
// temporary home, and the test driver on the manual clock at the same instant:
//   FrontPage/FirstRefresh      the first refresh of a front page showing no
//                               booking: the travel manager's background save
//                               inserts the 20 bookings; from its did-save
//                               notification (the merge into the default
//                               context follows on the main thread) to the
//                               pager at rest on the last folder with 22 pages
//                               laid out (banner, 20 folders, add-booking
//                               page), display tick by display tick on the
//                               manual clock, and one frame composed;
//   FrontPage/UpdateRefresh     a later refresh of the same 20 bookings: every
//                               booking is rewritten in place, 20 updates in
//                               one save, each folder page replaced; from the
//                               did-save notification to the pager at rest and
//                               one frame composed;
//   FrontPage/FolderPagesFloor  the floor of both: the same 20 folder pages
//                               made directly (initWithNibName:bundle:bookingPnr:,
//                               view loaded, populateView), laid into a plain
//                               paging scroll view in the pager's place, and
//                               one frame composed; inContainer:1 on a plain
//                               screen that is the container's root in place
//                               of the front page (the same navigation bar,
//                               whose shadow every changed frame draws again),
//                               the floor of the ratios; inContainer:0 bare in
//                               the window, for the container's share;
//   FrontPage/SwipeTick         one display tick while a finger, never lifted,
//                               swipes back and forth between the first folder
//                               and the front banner (pages of different
//                               classes, so the button strip follows the
//                               pages): the touch, the tick on the manual clock
//                               and the composed frame;
//   FrontPage/StillFrame        the reference of the swipe: a still frame of
//                               the same screen composed.
// Goals: each refresh within 1.5 times the floor, the swipe tick within 1.5
// times the still frame. The refreshes are timed by hand (the real time from
// the did-save notification); the driver's set-up between them (the bookings
// deleted, the pager back at rest on the no-booking page) is not timed.
// Counters: foldersMade, the folder pages the front page made per refresh
// (20 when each save rebuilds once); stripTravel, the farthest the strip
// moved during the swipe (0 would mean the strip stood still).
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchQuietConsole.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "FrontPageApp.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/CustomPageControl.h"
#include "Misc/LoaderWindowProvider.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CABase.h"
#include "QuartzCore/CACompositor.h"
#include "TestPKI/TestPKI.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {

using front_page_tests::kNow;
constexpr const char* kDemoPassword = "Fjord-Demo-42";
constexpr std::size_t kBookings = 20;
constexpr NSTimeInterval kTick = 1.0 / 60;
// The longest a pager may take to come to rest, in virtual seconds.
constexpr NSTimeInterval kMostSettling = 10;
constexpr CGFloat kPageWidth = ORBFrontpageController::kPageWidth;
// The pages after a refresh: the banner, the folders, the add-booking page.
constexpr std::size_t kPagesFilled = kBookings + 2;

using Clock = std::chrono::steady_clock;

using front_page_tests::FrontPageAppDelegate;

// The front page, counting the folder pages it makes and the saves it has
// applied.
class CountingFrontpage : public front_page_tests::CountingFrontpage {
public:
    int savesApplied = 0;

    void controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override {
        front_page_tests::CountingFrontpage::controllerDidChangeContent(controller);
        ++savesApplied;
    }
};

// The real time of the first did-save notification of a background context
// since it was last set to 0.
std::atomic<Clock::rep> firstBackgroundSave{0};

// The process's backend, home, store and log-in, set up once, with the
// driver of the first benchmark running (its manual clock at the reference
// instant); then the profile holds kBookings generated bookings.
DemoBackend& backend(UITestApp& app) {
    static DemoBackend* running = [&app] {
        bench::useTemporaryHome("wayminder-frontpage-bench");
        // The fixtures' dates rendered against the reference instant: an option, which reset() keeps
        // (an instant set by setNow lasts only until the next reset).
        DemoBackend::Options options;
        options.now = std::chrono::system_clock::from_time_t(kNow);
        auto* server = new DemoBackend(options);
        server->reset(kBookings);
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        bool answered = false, loggedIn = false;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(DemoBackend::kDemoProfile), NSStr(kDemoPassword),
                                                          nullptr, [&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
                                                              loggedIn = ok;
                                                              answered = true;
                                                          });
        if (!app.waitFor([&] { return answered; }, 30) || !loggedIn) std::abort();
        // The configuration, as the app fetches it at start: its imagebaseurl
        // is where the folders' covers come from.
        bool configured = false;
        (void)ORBConfigManager::getConfigurationWithCallBack(
            [&](bool ok, const std::shared_ptr<ORBBaseObject>&) { configured = ok; });
        if (!app.waitFor([&] { return configured; }, 30)) std::abort();
        // Background saves only: the default context saves on the main thread.
        static auto observer = std::make_shared<NSObject>();
        NSNotificationCenter::defaultCenter()->addObserver(
            observer,
            [](const std::shared_ptr<NSNotification>&) {
                Clock::rep none = 0;
                if (!NSThread::isMainThread())
                    firstBackgroundSave.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
            },
            NSManagedObjectContextDidSaveNotification, nullptr);
        return server;
    }();
    return *running;
}

std::unique_ptr<UITestApp> launch() {
    auto app = bench::launchFrontPageHost(kNow);
    (void)backend(*app);
    return app;
}

std::size_t storedBookings() { return BookingMO::countOfEntitiesWithContext(CDK_defaultContext()); }

// One refresh of all bookings through the travel manager; true when its
// callback said YES. The main run loop handles the answer, the merge and
// whatever the store's changes set off, while virtual time stands still.
bool refresh(UITestApp& app) {
    bool answered = false, success = false;
    ORBTravelManager::fetchAllBookingsWithCallBack([&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
        success = ok;
        answered = true;
    });
    return app.waitFor([&] { return answered; }, 30) && success;
}

// Every stored booking deleted in one background save, merged.
bool deleteAllBookings(UITestApp& app) {
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto all = BookingMO::findAllInContext(context);
            for (std::size_t i = 0; all && i < all->count(); ++i)
                context->deleteObject(as<BookingMO>(all->objectAtIndex(i)));
        },
        [&saved] { saved = true; });
    return app.waitFor([&saved] { return saved; }, 30) && storedBookings() == 0;
}

// The pages' scroll view holds `pages` pages and rests on `page`, the
// indicator agrees and nothing on the screen animates.
bool atRest(UITestApp& app, CountingFrontpage& front, std::size_t pages, long page) {
    auto pager = front.bannerScrollController();
    return pager && pager->viewControllers().size() == pages &&
           front.pageControl()->numberOfPages() == static_cast<long>(pages) &&
           front.pageControl()->currentPage() == page &&
           pager->topScroll()->contentOffset().x == static_cast<CGFloat>(page) * kPageWidth &&
           !CACompositor::isAnimating({app.window()->layer()}, CACurrentMediaTime());
}

// Display ticks on the manual clock until the pager is at rest; false when it
// does not come to rest.
bool settle(UITestApp& app, CountingFrontpage& front, std::size_t pages, long page) {
    for (NSTimeInterval waited = 0; waited < kMostSettling; waited += kTick) {
        if (atRest(app, front, pages, page)) return true;
        app.advance(kTick);
    }
    return atRest(app, front, pages, page);
}

// A front page made with init as the container's root, shown and mounted.
std::shared_ptr<CountingFrontpage> showFrontPage(UITestApp& app) {
    auto front = UIViewController::make<CountingFrontpage>();
    app.delegateAs<FrontPageAppDelegate>()->setMenuController(SMMenuController::makeWithRootViewController(front));
    app.advance(1.0);
    return front->isViewLoaded() && front->bannerScrollController() ? front : nullptr;
}

// Every folder's cover is in the caches folder (a folder without a
// destination code has none to look for).
bool coversCached(CountingFrontpage& front) {
    for (const auto& page : front.bannerScrollController()->viewControllers()) {
        auto folder = as<ORBDocumentFolderBannerController>(page);
        if (!folder || !folder->destinationIATACode() || folder->destinationIATACode()->length() == 0) continue;
        if (!std::filesystem::exists(
                ORBDocumentFolderBannerController::cachePathForFolderImage(folder->destinationIATACode())))
            return false;
    }
    return true;
}

// A front page showing the stored bookings (fetched first when the store
// holds none), at rest on the first folder with one frame composed.
std::shared_ptr<CountingFrontpage> showFirstFolder(UITestApp& app) {
    auto front = showFrontPage(app);
    if (!front) return nullptr;
    if (storedBookings() != kBookings && !refresh(app)) return nullptr;
    app.advance(kMostSettling);
    // The first folders download their covers; later ones read the cached files.
    if (!app.waitFor([&front] { return coversCached(*front); }, 30)) return nullptr;
    front->scrollToFirstTravel(nullptr);
    if (!settle(app, *front, kPagesFilled, 1)) return nullptr;
    app.advance(kTick);
    UIScreenComposeFrame();
    return front;
}

double secondsSince(Clock::rep start) {
    return std::chrono::duration<double>(Clock::now() - Clock::time_point(Clock::duration(start))).count();
}

// One refresh through the travel manager, timed from its save's did-save
// notification to the pager at rest on `page` with every page laid out and
// one frame composed; false (with the error set) when it went wrong.
bool timedRefresh(benchmark::State& state, UITestApp& app, CountingFrontpage& front, long page) {
    front.foldersMade = 0;
    const int savesBefore = front.savesApplied;
    firstBackgroundSave = 0;
    if (!refresh(app) || storedBookings() != kBookings) {
        state.SkipWithError("the refresh did not store the bookings");
        return false;
    }
    const Clock::rep saved = firstBackgroundSave;
    if (saved == 0 || front.savesApplied == savesBefore) {
        state.SkipWithError("no save reached the front page");
        return false;
    }
    if (!settle(app, front, kPagesFilled, page)) {
        state.SkipWithError("the pager did not come to rest");
        return false;
    }
    benchmark::DoNotOptimize(UIScreenComposeFrame());
    state.SetIterationTime(secondsSince(saved));
    return true;
}

// The first refresh: each iteration starts from a front page at rest on its
// no-booking page (every booking deleted) and times the refresh's save from
// its did-save notification to the pager at rest on the last folder and one
// frame composed.
void FirstRefresh(benchmark::State& state) {
    auto app = launch();
    auto front = showFirstFolder(*app);
    if (!front) return state.SkipWithError("the front page did not rest on the first folder");
    int foldersMade = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!deleteAllBookings(*app) || !settle(*app, *front, 3, 0))
            return state.SkipWithError("the front page did not come to rest without bookings");
        if (!timedRefresh(state, *app, *front, static_cast<long>(kBookings))) return;
        foldersMade = front->foldersMade;
    }
    state.counters["foldersMade"] = foldersMade;
}

// A later refresh of the same bookings: every booking rewritten in place, so
// every folder page is replaced.
void UpdateRefresh(benchmark::State& state) {
    auto app = launch();
    auto front = showFirstFolder(*app);
    if (!front) return state.SkipWithError("the front page did not rest on the first folder");
    int foldersMade = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        // A second passes on the app's clock, so that the refresh's stamps
        // differ from the stored ones and every booking is updated (a refresh
        // in the same instant writes the same values and saves nothing).
        app->advance(1.0);
        if (!timedRefresh(state, *app, *front, 1)) return;
        foldersMade = front->foldersMade;
    }
    state.counters["foldersMade"] = foldersMade;
}

// The floor: the stored bookings' folder pages made directly and laid into a
// plain paging scroll view where the pager's pages stand, one frame composed.
void FolderPagesFloor(benchmark::State& state) {
    auto app = launch();
    auto front = showFirstFolder(*app);
    if (!front) return state.SkipWithError("the front page did not rest on the first folder");
    // The references in the front page's order, and the place of its pages.
    std::vector<std::shared_ptr<NSString>> references;
    for (const auto& page : front->bannerScrollController()->viewControllers())
        if (auto folder = as<ORBDocumentFolderBannerController>(page)) references.push_back(folder->pnr());
    if (references.size() != kBookings) return state.SkipWithError("the front page does not show every booking");
    const auto window = app->window();
    const auto pages = front->bannerScrollController()->topScroll();
    const CGRect frame = pages->convertRectToView(pages->bounds(), window.get());
    const CGFloat pageHeight = frame.size.height;
    // The floor's own screen: a plain controller whose view holds the scroll
    // view, in the container's place of the front page (the same navigation
    // bar, with its shadow, over it) or, bare, as the window's root.
    auto plain = UIViewController::make<UIViewController>();
    if (state.range(0) == 1)
        app->delegateAs<FrontPageAppDelegate>()->menuController()->setRootController(plain, false);
    else
        window->setRootViewController(plain);
    app->advance(1.0);
    if (!plain->isViewLoaded() || !plain->view()->window()) return state.SkipWithError("the plain screen is not shown");
    const auto root = plain->view();
    int foldersMade = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto scroll = UIView::make<UIScrollView>(root->convertRectFromView(frame, window.get()));
        scroll->setPagingEnabled(true);
        scroll->setContentSize(CGSizeMake(kPageWidth * static_cast<CGFloat>(references.size()), pageHeight));
        std::vector<std::shared_ptr<ORBDocumentFolderBannerController>> folders;
        foldersMade = 0;
        for (std::size_t i = 0; i < references.size(); ++i) {
            auto folder = ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, references[i]);
            ++foldersMade;
            auto view = folder->view();
            folder->populateView();
            CGRect slot = view->frame();
            slot.origin.x = kPageWidth * static_cast<CGFloat>(i) + (kPageWidth - slot.size.width) / 2;
            slot.origin.y = (pageHeight - slot.size.height) / 2;
            view->setFrame(slot);
            scroll->addSubview(view);
            folders.push_back(std::move(folder));
        }
        root->addSubview(scroll);
        app->advance(0);  // the tick of this pass: commit, layout and drawing
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        scroll->removeFromSuperview();
        scroll = nullptr;
        folders.clear();
        app->advance(0);
        state.ResumeTiming();
    }
    state.counters["foldersMade"] = foldersMade;
}

void SwipeTick(benchmark::State& state) {
    auto app = launch();
    auto front = showFirstFolder(*app);
    if (!front) return state.SkipWithError("the front page did not rest on the first folder");
    const auto application = app->application();
    const auto pages = front->bannerScrollController()->topScroll();
    const auto strip = front->bannerScrollController()->bottomScroll();
    const CGRect frame = pages->convertRectToView(pages->bounds(), app->window().get());
    const CGFloat y = frame.origin.y + frame.size.height / 2;
    // The finger goes down on the left of the folder and moves right and back
    // by 16 points a tick, 200 points each way: the pages travel between the
    // folder and most of the way to the banner, never to rest.
    constexpr CGFloat kLeft = 60, kRight = 260, kStep = 16;
    CGFloat x = kLeft;
    bool rightwards = true;
    application->sendScreenTouch(UITouchPhase::Began, CGPointMake(x, y));
    app->advance(0);
    const CGFloat stripStart = strip->contentOffset().x;
    CGFloat stripTravel = 0, pagesTravel = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        x += rightwards ? kStep : -kStep;
        if (x >= kRight) rightwards = false;
        if (x <= kLeft) rightwards = true;
        application->sendScreenTouch(UITouchPhase::Moved, CGPointMake(x, y));
        app->advance(kTick);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        stripTravel = std::max(stripTravel, std::abs(strip->contentOffset().x - stripStart));
        pagesTravel = std::max(pagesTravel, kPageWidth - pages->contentOffset().x);
    }
    application->sendScreenTouch(UITouchPhase::Ended, CGPointMake(x, y));
    app->advance(1.0);
    state.counters["stripTravel"] = stripTravel;
    state.counters["pagesTravel"] = pagesTravel;
    if (state.iterations() > 30 && (pagesTravel < kStep || stripTravel < kStep))
        state.SkipWithError("the swipe did not move the pages and the strip together");
}

void StillFrame(benchmark::State& state) {
    auto app = launch();
    auto front = showFirstFolder(*app);
    if (!front) return state.SkipWithError("the front page did not rest on the first folder");
    const bench::QuietConsole quiet;
    for (auto _ : state) benchmark::DoNotOptimize(UIScreenComposeFrame());
}

// Each figure next to its reference.
// A refresh takes a few hundred milliseconds and its untimed set-up as long:
// a fixed number of refreshes each.
BENCHMARK(FirstRefresh)->Name("FrontPage/FirstRefresh")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(UpdateRefresh)
    ->Name("FrontPage/UpdateRefresh")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
// The floor of the ratios on the front page's screen (1), and bare in the window (0).
BENCHMARK(FolderPagesFloor)
    ->Name("FrontPage/FolderPagesFloor")
    ->ArgName("inContainer")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SwipeTick)->Name("FrontPage/SwipeTick")->Unit(benchmark::kMicrosecond);
BENCHMARK(StillFrame)->Name("FrontPage/StillFrame")->Unit(benchmark::kMicrosecond);

}  // namespace

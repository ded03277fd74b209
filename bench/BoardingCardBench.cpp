// The boarding cards and their pager, with the demo apps API in this process
// at a fixed reference instant, the demo profile logged in through the user
// manager and its bookings fetched through the travel manager into the app's
// store (a file in a temporary home), WMRT01 grown to six travellers on its
// two flights (twelve cards), and the test driver on the manual clock at the
// same instant. Each figure runs next to its reference:
//   BoardingCard/PopulateCard   a new card of WMCI03 (checked in, so it loads
//                               the wallet's interface file; made of the
//                               booking's objects found once) mounted in a
//                               plain host screen, its view loaded (which
//                               fills the card: populateView) up to its first
//                               composed frame; its barcode file is in the
//                               caches folder, so the frame shows it; the
//                               download a checked-in card sets off anew ends
//                               (its file written) untimed before the next
//                               card;
//   BoardingCard/PlainCard      its reference: the same interface file loaded
//                               by a plain controller, the texts and hidden
//                               flags the card showed set directly, the same
//                               PNG file decoded by gdk-pixbuf into the
//                               barcode's image view, and the first frame
//                               composed;
//   BoardingCard/OpeningFlip/stage:N  the pager of the twelve cards in a
//                               container filling the host screen, its cover
//                               the booking's folder page (as the demo tool
//                               makes it), in the middle of the first or the
//                               second half of the opening's first book flip
//                               (0.125 s or 0.375 s of 0.5: the cover turning
//                               away in perspective, then the cover's inside
//                               turning in, while the parent zooms out);
//   BoardingCard/OpenStill      their reference: the still frame of the open
//                               pager, the first card at rest;
//   BoardingCard/Rebuild        "NotificationBookingsUpdated" posted to the
//                               open pager of the twelve cards: the old cards
//                               removed, the twelve made again, loaded,
//                               filled and placed, and the next frame
//                               composed; the barcode downloads the cards set
//                               off end (their files written) untimed;
//   BoardingCard/MakePager      its reference: the pager of the same booking
//                               made once in a new container (its view's load
//                               makes the cards: updateView), its twelve cards
//                               loaded and placed (propBoardingCards), and the
//                               frame composed.
// Goals: the card within 1.3 times the plain card, each flip frame within 3
// times the still frame, the rebuild within 1.2 times the pager made once.
// With WAYMINDER_BENCH_SERVER_CORE set, the demo apps API's threads run on that core, not on the
// measured ones (BenchServerCore.h).
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchPixbuf.h"
#include "BenchQuietConsole.h"
#include "BenchServerCore.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardBannerController.h"
#include "Controllers/BoardingCardAndFolder/ORBBoardingCardSplitScrollController.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/UILabelStrikeThrough.h"
#include "PassKit/PassKitClasses.h"
#include "QuartzCore/CACompositor.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBBarcodeCache.h"

namespace {

// 2026-05-01 10:00:00 UTC: the app's clock and the demo's reference instant.
constexpr std::time_t kCardsNow = 1777629600;
constexpr const char* kCardsPassword = "Fjord-Demo-42";
// One traveller checked in on one flight: the wallet's card.
constexpr const char* kCheckedIn = "WMCI03";
// Two travellers on two flights, grown to six travellers: twelve cards.
constexpr const char* kTwelveCards = "WMRT01";
constexpr int kTravellers = 6;
constexpr std::size_t kCards = 12;
// Real seconds a download or a log-in may take.
constexpr double kMostWaiting = 30;
// The opening's first book flip: two halves of 0.25 s. The whole opening of
// twelve cards (three turns and two zooms) ends within 2 s.
constexpr double kFlipHalf = 0.25;
constexpr double kOpeningAtRest = 3.0;

using Card = ORBBoardingCardBannerController;
using Pager = ORBBoardingCardSplitScrollController;

// WMRT01's travellers 3 to 6, each on both flights as traveller 2 is.
bool addTravellers(UITestApp& app) {
    bool saved = false, grown = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&grown](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto booking = BookingMO::findByPnr(NSStr(kTwelveCards), context);
            if (!booking) return;
            auto model = booking->firstTravellerWithPaxRef(2);
            std::vector<std::shared_ptr<SegmentMO>> legs;
            for (const auto& segment : booking->compileSegmentList())
                if (segment->paxRefValue() == 2) legs.push_back(segment);
            if (!model || legs.size() != 2) return;
            for (int pax = 3; pax <= kTravellers; ++pax) {
                auto traveller = TravellerMO::insertInManagedObjectContext(context);
                traveller->setPaxRef(NSNumber::numberWithInt(pax));
                traveller->setOrder(NSNumber::numberWithInt(pax));
                traveller->setFirstName(NSStr("Traveller " + std::to_string(pax)));
                traveller->setLastName(model->lastName());
                traveller->setBooking(booking);
                for (const auto& leg : legs) {
                    auto segment = SegmentMO::insertInManagedObjectContext(context);
                    segment->setPaxRef(NSNumber::numberWithInt(pax));
                    segment->setLegRef(leg->legRef());
                    segment->setOrder(NSNumber::numberWithInt(leg->orderValue() * 100 + pax));
                    segment->setSeatNumber(NSStr(std::to_string(pax) + "C"));
                    segment->setSlice(leg->slice());
                }
            }
            grown = true;
        },
        [&saved] { saved = true; });
    return app.waitFor([&saved] { return saved; }, kMostWaiting) && grown;
}

// The process's backend, home, store, log-in and bookings, set up once with
// the driver of the first benchmark running.
DemoBackend& cardsBackend(UITestApp& app) {
    static DemoBackend* running = [&app] {
        bench::useTemporaryHome("wayminder-boarding-card-bench");
        // The fixtures' dates rendered against the reference instant: an option, which reset() keeps
        // (an instant set by setNow lasts only until the next reset).
        DemoBackend::Options options;
        options.now = std::chrono::system_clock::from_time_t(kCardsNow);
        // Its threads on a core of their own when one is named (BenchServerCore.h).
        auto* server = bench::onServerCore([&options] { return new DemoBackend(options); });
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        if (!bench::logIn(app, DemoBackend::kDemoProfile, kCardsPassword, kMostWaiting)) std::abort();
        // The configuration decides the wallet's interface file.
        if (!bench::fetchConfiguration(app, kMostWaiting) || !bench::fetchAllBookings(app, kMostWaiting) ||
            !addTravellers(app))
            std::abort();
        app.advance(0.1);
        return server;
    }();
    return *running;
}

// The reference card: a controller that loads the card's interface file and
// keeps its outlets by name, nothing more; its actions do nothing.
constexpr char kPlainCardName[] = "BoardingCardBenchPlainCard";
using PlainCardController = bench::OutletController<kPlainCardName>;

std::unique_ptr<UITestApp> launchCards() {
    auto app = bench::launchFrontPageHost(kCardsNow, [] {
        const NSClassActionFunction nothing = [](const id&, const id&, const id&) {};
        NSRegisterClass({.name = PlainCardController::kClassName,
                         .superclassName = "UIViewController",
                         .actions = {{"addToPassbookTouched:", nothing},
                                     {"flipBoardingCard", nothing},
                                     {"collapseBoardingCard", nothing},
                                     {"handleButton:", nothing}}});
    });
    // The wallet, as the app registers it.
    PassKitRegisterClasses();
    (void)cardsBackend(*app);
    return app;
}

// A plain host screen in the window.
std::shared_ptr<UIViewController> showCardsHost(UITestApp& app) {
    auto host = UIViewController::make<UIViewController>();
    app.window()->setRootViewController(host);
    app.advance(0.1);
    return host;
}

// Every barcode file stored so far is written (off the main thread, on the cache's queue).
void barcodeFilesWritten() {
    dispatch_sync(ORBBarcodeCache::writeQueue(), [] {});
}

void mountCard(UIViewController& host, const std::shared_ptr<UIViewController>& card) {
    host.addChildViewController(card);
    auto view = card->view();
    CGRect frame = view->frame();
    frame.origin = CGPointZero;
    view->setFrame(frame);
    host.view()->addSubview(view);
}

void unmount(const std::shared_ptr<UIViewController>& controller) {
    controller->view()->removeFromSuperview();
    controller->removeFromParentViewController();
}

// The stored objects a card is made of, as its pager hands them over.
struct CardSource {
    std::shared_ptr<BookingMO> booking;
    std::shared_ptr<SegmentMO> segment;
    std::shared_ptr<FlightMO> flight;
    std::shared_ptr<TravellerMO> traveller;
};

// The checked-in traveller's objects; a nil booking when they are not stored.
CardSource checkedInSource() {
    CardSource source;
    auto booking = BookingMO::findBookingWithPnr(NSStr(kCheckedIn));
    if (!booking) return source;
    for (const auto& segment : booking->compileSegmentList())
        if (segment->legRefValue() == 1 && segment->paxRefValue() == 1)
            return {booking, segment, booking->findFlightWithLegRef(1), booking->firstTravellerWithPaxRef(1)};
    return source;
}

// A new card of the checked-in traveller, its view not loaded.
std::shared_ptr<Card> checkedInCard(const CardSource& source) {
    if (!source.booking || !source.segment) return nullptr;
    return Card::makeWithBooking(nullptr, nullptr, source.booking, source.segment, source.flight, source.traveller, 1,
                                 1);
}

bool showsBarcode(const Card& card) {
    return card.barCodeImage() && !card.barCodeImage()->isHidden() && card.barCodeImage()->image() &&
           card.barcodeLoadIndicator()->isHidden();
}

// The labels of the card by their outlet names.
using CardLabelOf = std::function<std::shared_ptr<UILabel>(const Card&)>;
const std::vector<std::pair<std::string, CardLabelOf>>& cardLabels() {
    static const std::vector<std::pair<std::string, CardLabelOf>> labels = {
        {"boardingPassHeaderLabel", [](const Card& c) { return c.boardingPassHeaderLabel(); }},
        {"airportToFromLabel", [](const Card& c) { return c.airportToFromLabel(); }},
        {"shortDateLabel", [](const Card& c) { return c.shortDateLabel(); }},
        {"originAirportLabel", [](const Card& c) { return c.originAirportLabel(); }},
        {"destinationAirportLabel", [](const Card& c) { return c.destinationAirportLabel(); }},
        {"deprecatedDepartureTime", [](const Card& c) { return c.deprecatedDepartureTime(); }},
        {"deprecatedArrivalTime", [](const Card& c) { return c.deprecatedArrivalTime(); }},
        {"flightNumberLabel", [](const Card& c) { return c.flightNumberLabel(); }},
        {"referenceLabel", [](const Card& c) { return c.referenceLabel(); }},
        {"terminalLabel", [](const Card& c) { return c.terminalLabel(); }},
        {"gateLabel", [](const Card& c) { return c.gateLabel(); }},
        {"seatNumberLabel", [](const Card& c) { return c.seatNumberLabel(); }},
        {"sequenceNumberLabel", [](const Card& c) { return c.sequenceNumberLabel(); }},
        {"flightStatusMessageLabel", [](const Card& c) { return c.flightStatusMessageLabel(); }},
        {"passengerNameLabel", [](const Card& c) { return c.passengerNameLabel(); }},
        {"operatedByLabel", [](const Card& c) { return c.operatedByLabel(); }},
        {"messageToPassengerLabel", [](const Card& c) { return c.messageToPassengerLabel(); }},
        {"flightNoTextLabel", [](const Card& c) { return c.flightNoTextLabel(); }},
        {"orderNoTextLabel", [](const Card& c) { return c.orderNoTextLabel(); }},
        {"runNoTextLabel", [](const Card& c) { return c.runNoTextLabel(); }},
        {"terminalTextLabel", [](const Card& c) { return c.terminalTextLabel(); }},
        {"gateTextLabel", [](const Card& c) { return c.gateTextLabel(); }},
        {"seatTextLabel", [](const Card& c) { return c.seatTextLabel(); }},
        {"fallBackMessageLabel", [](const Card& c) { return c.fallBackMessageLabel(); }},
        {"originAirportBackLabel", [](const Card& c) { return c.originAirportBackLabel(); }},
        {"destinationAirportBackLabel", [](const Card& c) { return c.destinationAirportBackLabel(); }},
        {"viaAirportBackLabel", [](const Card& c) { return c.viaAirportBackLabel(); }},
        {"onBoardLuggageLabel", [](const Card& c) { return c.onBoardLuggageLabel(); }},
        {"checkedInLuggageCountLabel", [](const Card& c) { return c.checkedInLuggageCountLabel(); }},
        {"wifiInfoLabel", [](const Card& c) { return c.wifiInfoLabel(); }},
        {"extendedMsgToTravelerLabel", [](const Card& c) { return c.extendedMsgToTravelerLabel(); }},
        {"ticketNumberLabel", [](const Card& c) { return c.ticketNumberLabel(); }},
        {"nonAirTransactionsListLabel", [](const Card& c) { return c.nonAirTransactionsListLabel(); }},
        {"detailsTextLabel", [](const Card& c) { return c.detailsTextLabel(); }},
    };
    return labels;
}

// What a filled card shows: the labels' texts and hidden flags, and the
// hidden flags of the other views its status sets.
struct CardLook {
    struct Label {
        std::string outlet;
        std::shared_ptr<NSString> text;
        bool hidden;
    };
    std::vector<Label> labels;
    std::vector<std::pair<std::string, bool>> hiddenViews;
};

CardLook lookOf(const Card& card) {
    CardLook look;
    for (const auto& [outlet, labelOf] : cardLabels())
        if (auto label = labelOf(card)) look.labels.push_back({outlet, label->text(), label->isHidden()});
    const std::pair<const char*, std::shared_ptr<UIView>> views[] = {
        {"barcodeLoadIndicator", card.barcodeLoadIndicator()},
        {"fallbackOnMissingBarCode", card.fallbackOnMissingBarCode()},
        {"infoImage", card.infoImage()},
        {"regularBackground", card.regularBackground()},
        {"lastPageBackground", card.lastPageBackground()},
        {"travelCompleteTextView", card.travelCompleteTextView()},
    };
    for (const auto& [outlet, view] : views)
        if (view) look.hiddenViews.emplace_back(outlet, view->isHidden());
    return look;
}

// The checked-in card shown once, its barcode downloaded into the cache;
// nil when it did not show the barcode from the wallet's interface file.
std::shared_ptr<Card> firstCheckedInCard(UITestApp& app, UIViewController& host) {
    auto card = checkedInCard(checkedInSource());
    if (!card) return nullptr;
    mountCard(host, card);
    if (!app.waitFor([&card] { return !card->isDownloadingBarcode() && showsBarcode(*card); }, kMostWaiting))
        return nullptr;
    app.advance(0.1);
    barcodeFilesWritten();
    const auto file = card->barcodeCacheFile();
    if (!card->isPassbookEnabled() || !file || !std::filesystem::exists(file->text())) return nullptr;
    return card;
}

void PopulateCard(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    auto first = firstCheckedInCard(*app, *host);
    if (!first) return state.SkipWithError("the checked-in card did not show its cached barcode in the wallet's file");
    unmount(first);
    first = nullptr;
    bool shownAtFrame = true, walletFile = true;
    double endedInPass = 0;
    // The store's objects are found once, as the pager finds them for all its
    // cards: the figure is the card's making, filling and first frame.
    const CardSource source = checkedInSource();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto card = checkedInCard(source);
        mountCard(*host, card);  // the view's load fills the card
        app->advance(0);         // the tick of this pass: commit, layout and drawing
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        shownAtFrame = shownAtFrame && showsBarcode(*card);
        // The download anew is answered by the demo apps API in this process:
        // its completion (the file written) may land in the timed pass.
        endedInPass += card->isDownloadingBarcode() ? 0 : 1;
        walletFile = walletFile && card->isPassbookEnabled();
        if (!app->waitFor([&card] { return !card->isDownloadingBarcode(); }, kMostWaiting))
            return state.SkipWithError("the barcode download did not end");
        barcodeFilesWritten();
        unmount(card);
        card = nullptr;
        app->advance(0);
        state.ResumeTiming();
    }
    if (!shownAtFrame || !walletFile)
        state.SkipWithError("a card did not show its cached barcode at its first frame in the wallet's file");
    // The share of the iterations whose barcode download ended within the timed pass.
    state.counters["downloadEndedInPass"] = benchmark::Counter(endedInPass, benchmark::Counter::kAvgIterations);
}

void PlainCard(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    auto model = firstCheckedInCard(*app, *host);
    if (!model) return state.SkipWithError("the checked-in card did not show its cached barcode in the wallet's file");
    const CardLook look = lookOf(*model);
    const std::string file = model->barcodeCacheFile()->text();
    unmount(model);
    model = nullptr;
    app->advance(0);
    const auto nibName = NSStr(Card::kPassbookNibName);
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto card = UIViewController::makeWithNib<PlainCardController>(nibName, nullptr);
        mountCard(*host, card);
        for (const auto& shown : look.labels) {
            if (auto label = card->outlet<UILabel>(shown.outlet)) {
                label->setText(shown.text);
                label->setHidden(shown.hidden);
            }
        }
        for (const auto& [outlet, hidden] : look.hiddenViews)
            if (auto view = card->outlet<UIView>(outlet)) view->setHidden(hidden);
        auto image = bench::pixbufFileImage(file);
        if (auto view = card->outlet<UIImageView>("barCodeImage")) {
            view->setImage(image);
            view->setHidden(false);
        }
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        if (!image) return state.SkipWithError("gdk-pixbuf did not decode the barcode file");
        unmount(card);
        card = nullptr;
        app->advance(0);
        state.ResumeTiming();
    }
}

// The pager of the twelve cards, mounted in a container filling the host
// screen as the demo tool mounts it: its cover the booking's folder page.
struct MountedPager {
    std::shared_ptr<UIView> container;
    std::shared_ptr<Pager> pager;
};

struct PagerCover {
    std::shared_ptr<UIImage> image;
    float scale = 1;
};

PagerCover folderCover(const UIView& container) {
    auto folder = ORBDocumentFolderBannerController::makeWithBookingPnr(nullptr, nullptr, NSStr(kTwelveCards));
    PagerCover cover;
    cover.image = makeScreenShotWidthScale(*folder, 1, 1);
    const double width = folder->view()->frame().size.width;
    cover.scale = width > 0 ? static_cast<float>(container.bounds().size.width / width) : 1.0f;
    return cover;
}

MountedPager mountPager(UIViewController& host, const PagerCover& cover) {
    MountedPager mounted;
    mounted.container = UIView::make<UIView>(host.view()->bounds());
    host.view()->addSubview(mounted.container);
    mounted.pager =
        Pager::initWithDocumentCoverImage(cover.image, cover.scale, BookingMO::findBookingWithPnr(NSStr(kTwelveCards)));
    host.addChildViewController(mounted.pager);
    auto view = mounted.pager->view();
    view->setFrame(mounted.container->bounds());
    mounted.container->addSubview(view);
    return mounted;
}

void unmountPager(MountedPager& mounted) {
    unmount(mounted.pager);
    mounted.container->removeFromSuperview();
    mounted = {};
}

// The cards' barcode downloads ended and their files written.
bool downloadsEnded(UITestApp& app, const Pager& pager) {
    const bool ended = app.waitFor(
        [&pager] {
            for (const auto& card : pager.cards())
                if (card->isDownloadingBarcode()) return false;
            return true;
        },
        kMostWaiting);
    barcodeFilesWritten();
    return ended;
}

// Every card of the pager in its slot in the strip.
bool cardsPlaced(const Pager& pager) {
    const auto cards = pager.cards();
    if (cards.size() != kCards) return false;
    for (const auto& card : cards)
        if (!card->isViewLoaded() || card->view()->superview() != pager.topScroll()) return false;
    return true;
}

// The pager opened to rest, its barcode downloads ended.
bool openedPager(UITestApp& app, const MountedPager& mounted) {
    app.advance(0.1);
    bool opened = false;
    mounted.pager->animateInWithCompletion([&opened] { opened = true; });
    app.advance(kOpeningAtRest);
    if (!downloadsEnded(app, *mounted.pager)) return false;
    app.advance(0.1);
    return opened && !mounted.pager->isAnimating() && cardsPlaced(*mounted.pager);
}

// A pager opened to rest and taken away again, which leaves every card's
// barcode in the cache; false when it did not open its twelve cards.
bool openedOnce(UITestApp& app, UIViewController& host, const PagerCover& cover) {
    auto warm = mountPager(host, cover);
    if (!openedPager(app, warm)) return false;
    unmountPager(warm);
    app.advance(0.1);
    return true;
}

// The screen composed again and again at the clock's present instant.
void composeCardsStill(benchmark::State& state) {
    const CFTimeInterval now = CACurrentMediaTime();
    const bench::QuietConsole quiet;
    for (auto _ : state) benchmark::DoNotOptimize(UIScreenComposeFrame(now));
}

void OpeningFlip(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    const auto cover = folderCover(*host->view());
    if (!openedOnce(*app, *host, cover)) return state.SkipWithError("the pager did not open its twelve cards");

    auto mounted = mountPager(*host, cover);
    app->advance(0.1);
    bool opened = false;
    mounted.pager->animateInWithCompletion([&opened] { opened = true; });
    app->advance(state.range(0) == 1 ? kFlipHalf / 2 : kFlipHalf * 1.5);
    const bool turning = mounted.pager->isAnimating() &&
                         CACompositor::isAnimating({app->window()->layer()}, CACurrentMediaTime()) &&
                         mounted.pager->coverImageView()->superview() != mounted.pager->topScroll();
    composeCardsStill(state);
    app->advance(kOpeningAtRest);
    if (!turning || !opened) state.SkipWithError("the cover was not turning in the middle of the first book flip");
    (void)downloadsEnded(*app, *mounted.pager);
}

void OpenStill(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    auto mounted = mountPager(*host, folderCover(*host->view()));
    if (!openedPager(*app, mounted)) return state.SkipWithError("the pager did not open its twelve cards");
    composeCardsStill(state);
}

void Rebuild(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    auto mounted = mountPager(*host, folderCover(*host->view()));
    if (!openedPager(*app, mounted)) return state.SkipWithError("the pager did not open its twelve cards");
    auto& pager = *mounted.pager;
    auto centre = NSNotificationCenter::defaultCenter();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        const auto before = pager.cards();
        centre->postNotificationName(ORBNotificationBookingsUpdated, nullptr, nullptr);
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        const bool rebuilt = cardsPlaced(pager) && pager.cards().front() != before.front();
        if (!rebuilt || !downloadsEnded(*app, pager)) return state.SkipWithError("the pager did not rebuild its cards");
        app->advance(0);
        state.ResumeTiming();
    }
    state.counters["cards"] = static_cast<double>(pager.cards().size());
}

void MakePager(benchmark::State& state) {
    auto app = launchCards();
    auto host = showCardsHost(*app);
    const auto cover = folderCover(*host->view());
    if (!openedOnce(*app, *host, cover)) return state.SkipWithError("the pager did not open its twelve cards");
    std::size_t cards = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto mounted = mountPager(*host, cover);  // the view's load makes the cards
        mounted.pager->propBoardingCards();
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        cards = mounted.pager->cards().size();
        if (!cardsPlaced(*mounted.pager) || !downloadsEnded(*app, *mounted.pager))
            return state.SkipWithError("the pager did not place its twelve cards");
        unmountPager(mounted);
        app->advance(0);
        state.ResumeTiming();
    }
    state.counters["cards"] = static_cast<double>(cards);
}

BENCHMARK(PopulateCard)->Name("BoardingCard/PopulateCard")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCard)->Name("BoardingCard/PlainCard")->Unit(benchmark::kMicrosecond);
// The flip frames and their reference are single frames.
BENCHMARK(OpeningFlip)
    ->Name("BoardingCard/OpeningFlip")
    ->ArgName("stage")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OpenStill)->Name("BoardingCard/OpenStill")->Unit(benchmark::kMillisecond);
BENCHMARK(Rebuild)->Name("BoardingCard/Rebuild")->Unit(benchmark::kMillisecond);
BENCHMARK(MakePager)->Name("BoardingCard/MakePager")->Unit(benchmark::kMillisecond);

}  // namespace

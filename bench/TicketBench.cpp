// The ticket's front side and its barcode, with the demo apps API in this
// process at a fixed reference instant, the ticket profile logged in through
// the user manager and its bookings fetched through the travel manager into
// the app's store (a file in a temporary home), and the test driver on the
// manual clock at the same instant. Each figure runs next to its reference:
//   Ticket/FillFrontSide/checkedIn:1  initializeUI of a front side of a
//                               checked-in ticket whose departure and arrival
//                               are delayed (WMDY17, leg 1), its barcode file
//                               in the caches folder, up to its first composed
//                               frame. A checked-in ticket downloads its
//                               barcode anew even with a file: the fill sets
//                               the download off and the frame shows the
//                               spinner; the download ends (its file written)
//                               untimed before the next fill;
//   Ticket/FillFrontSide/checkedIn:0  the same for an open ticket whose
//                               arrival is delayed (WMDY17, leg 2), which
//                               shows its cached barcode file;
//   Ticket/FillPlainSide/...    the reference of both: the same interface
//                               file loaded by a plain controller, the texts
//                               and the hidden flags the side showed set
//                               directly, the same PNG file decoded by
//                               gdk-pixbuf into the barcode's image view, and
//                               the first frame composed;
//   Ticket/FillModelReads/...   the model's share of the fill: the ticket's
//                               store reads that initializeUI makes (each
//                               accessor as often as the side's code calls
//                               it, the barcode's file name and the stored
//                               configuration included), without the side;
//   Ticket/BarcodeMiss          an open ticket's barcode with no file: from
//                               the download through the API client to the
//                               image shown and its PNG written atomically
//                               (off the main thread: the figure waits for it);
//   Ticket/BarcodeMissCurl      its reference: libcurl on one reused TLS
//                               connection fetching the same bytes, gdk-pixbuf
//                               decoding into a Cairo ARGB32 surface, Cairo's
//                               PNG encoder and the same atomic, synced write;
//   Ticket/DemoBarcode          the demo apps API's barcode: the boarding
//                               message, zint's symbol and demoPNG;
//   Ticket/ZintPrint            its reference: zint alone encoding the same
//                               message and writing the PNG file itself
//                               (ZBarcode_Encode_and_Print, its libpng).
// Goals: the fill within 1.3 times the plain side, the miss within 1.3 times
// libcurl, the demo barcode within 1.5 times zint alone.
// With WAYMINDER_BENCH_SERVER_CORE set, the demo apps API's threads run on that core, not on the
// measured ones (BenchServerCore.h).
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>
#include <zint.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchAppCurl.h"
#include "BenchAppHost.h"
#include "BenchPixbuf.h"
#include "BenchQuietConsole.h"
#include "BenchServerCore.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DemoBackend/DemoBackend.h"
#include "DemoBarcode.h"
#include "DemoBoardingPass.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Managers/ORBConfigManager.h"
#include "Misc/UILabelStrikeThrough.h"
#include "Misc/WayminderAppClasses.h"
#include "PassKit/PassKitClasses.h"
#include "QuartzCore/CACompositor.h"
#include "TestPKI/TestPKI.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBBarcodeCache.h"
#include "Views/Ticket/ORBTicket.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"

namespace {

// 2026-05-01 10:00:00 UTC: the app's clock and the demo's reference instant.
constexpr std::time_t kNow = 1777629600;
constexpr const char* kTicketsUser = "tickets@wayminder.test";
constexpr const char* kTicketsPassword = "Fjord-Tickets-7";
constexpr const char* kDelayedReference = "WMDY17";
// Real seconds a download or a log-in may take.
constexpr double kMostWaiting = 30;

using Clock = std::chrono::steady_clock;
using front_page_tests::FrontPageAppDelegate;
using Side = ORBTicketFrontSideController;

// The process's backend, home, store, log-in and bookings, set up once with
// the driver of the first benchmark running.
DemoBackend& backend(UITestApp& app) {
    static DemoBackend* running = [&app] {
        bench::useTemporaryHome("wayminder-ticket-bench");
        // The fixtures' dates rendered against the reference instant: an option, which reset() keeps
        // (an instant set by setNow lasts only until the next reset).
        DemoBackend::Options options;
        options.now = std::chrono::system_clock::from_time_t(kNow);
        // Its threads on a core of their own when one is named (BenchServerCore.h).
        auto* server = bench::onServerCore([&options] { return new DemoBackend(options); });
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        if (!bench::logIn(app, kTicketsUser, kTicketsPassword, kMostWaiting)) std::abort();
        // The configuration decides the wallet strip.
        if (!bench::fetchConfiguration(app, kMostWaiting) || !bench::fetchAllBookings(app, kMostWaiting)) std::abort();
        return server;
    }();
    return *running;
}

// The reference: a controller that loads the front side's interface file and
// keeps its outlets by name, nothing more; its actions do nothing.
constexpr char kPlainSideName[] = "TicketBenchPlainSide";
using PlainSide = bench::OutletController<kPlainSideName>;

std::unique_ptr<UITestApp> launch() {
    auto app = bench::launchFrontPageHost(kNow, [] {
        PassKitRegisterClasses();
        const NSClassActionFunction nothing = [](const id&, const id&, const id&) {};
        NSRegisterClass({.name = PlainSide::kClassName,
                         .superclassName = "UIViewController",
                         .actions = {{"addToPassbookTouched:", nothing},
                                     {"reloadBarCodeTouched:", nothing},
                                     {"reservationDetailsTouched:", nothing}}});
    });
    (void)backend(*app);
    return app;
}

// The ticket of the traveller `paxRef` on leg `legRef` of a stored booking.
std::shared_ptr<ORBTicket> ticketOf(const char* reference, int legRef, int paxRef) {
    auto booking = BookingMO::findBookingWithPnr(NSStr(reference));
    if (!booking) return nullptr;
    for (const auto& segment : booking->compileSegmentList())
        if (segment->legRefValue() == legRef && segment->paxRefValue() == paxRef)
            return ORBTicket::initWithSegment(segment, booking->findFlightWithLegRef(legRef));
    return nullptr;
}

// The delayed ticket of the run: checked in (leg 1) or open (leg 2).
std::shared_ptr<ORBTicket> delayedTicket(bool checkedIn) {
    return checkedIn ? ticketOf(kDelayedReference, 1, 1) : ticketOf(kDelayedReference, 2, 2);
}

std::string cacheFileOf(const ORBTicket& ticket) {
    auto path = ticket.barCodeCacheFilePath();
    return path ? path->text() : std::string();
}

// Every barcode file stored so far is written (off the main thread, on the cache's queue).
void barcodeFilesWritten() {
    dispatch_sync(ORBBarcodeCache::writeQueue(), [] {});
}

// A host screen in the window: a plain controller whose view holds the sides.
std::shared_ptr<UIViewController> showHost(UITestApp& app) {
    auto host = UIViewController::make<UIViewController>();
    app.window()->setRootViewController(host);
    app.advance(0.1);
    return host;
}

void addSide(UIViewController& host, const std::shared_ptr<UIViewController>& side) {
    host.addChildViewController(side);
    auto view = side->view();
    CGRect frame = view->frame();
    frame.origin = CGPointMake(10, 10);
    view->setFrame(frame);
    host.view()->addSubview(view);
}

void removeSide(const std::shared_ptr<UIViewController>& side) {
    side->view()->removeFromSuperview();
    side->removeFromParentViewController();
}

bool barcodeShown(const Side& side) {
    return !side.isDownloadingBarCode() && side.barCodeImageView() && !side.barCodeImageView()->isHidden() &&
           side.barCodeImageView()->image();
}

// A filled front side of the ticket in the host, its barcode download (if
// any) ended; nil when it did not show its barcode.
std::shared_ptr<Side> filledSide(UITestApp& app, UIViewController& host, const std::shared_ptr<ORBTicket>& ticket) {
    auto side = UIViewController::make<Side>();
    side->setTicket(ticket);
    addSide(host, side);
    side->initializeUI();
    if (!app.waitFor([&side] { return barcodeShown(*side); }, kMostWaiting)) return nullptr;
    app.advance(0.1);
    barcodeFilesWritten();
    return side;
}

// The labels of the front side by their outlet names.
using LabelOf = std::function<std::shared_ptr<UILabel>(const Side&)>;
const std::vector<std::pair<std::string, LabelOf>>& sideLabels() {
    static const std::vector<std::pair<std::string, LabelOf>> labels = {
        {"titleLabel", [](const Side& s) { return s.titleLabel(); }},
        {"ticketTypeLabel", [](const Side& s) { return s.ticketTypeLabel(); }},
        {"airportFromLabel", [](const Side& s) { return s.airportFromLabel(); }},
        {"airportToLabel", [](const Side& s) { return s.airportToLabel(); }},
        {"deprecatedDepartureLabel", [](const Side& s) { return s.deprecatedDepartureLabel(); }},
        {"deprecatedArrivalLabel", [](const Side& s) { return s.deprecatedArrivalLabel(); }},
        {"flightTextLabel", [](const Side& s) { return s.flightTextLabel(); }},
        {"flightLabel", [](const Side& s) { return s.flightLabel(); }},
        {"operatedByLabel", [](const Side& s) { return s.operatedByLabel(); }},
        {"bookingTextLabel", [](const Side& s) { return s.bookingTextLabel(); }},
        {"bookingLabel", [](const Side& s) { return s.bookingLabel(); }},
        {"seqNoTextLabel", [](const Side& s) { return s.seqNoTextLabel(); }},
        {"seqNoLabel", [](const Side& s) { return s.seqNoLabel(); }},
        {"terminalTextLabel", [](const Side& s) { return s.terminalTextLabel(); }},
        {"terminalLabel", [](const Side& s) { return s.terminalLabel(); }},
        {"gateTextLabel", [](const Side& s) { return s.gateTextLabel(); }},
        {"gateLabel", [](const Side& s) { return s.gateLabel(); }},
        {"seatTextLabel", [](const Side& s) { return s.seatTextLabel(); }},
        {"seatLabel", [](const Side& s) { return s.seatLabel(); }},
        {"fullNameLabel", [](const Side& s) { return s.fullNameLabel(); }},
        {"superSizedFullNameLabel", [](const Side& s) { return s.superSizedFullNameLabel(); }},
        {"statusLabel", [](const Side& s) { return s.statusLabel(); }},
        {"reservationDetailsLabel", [](const Side& s) { return s.reservationDetailsLabel(); }},
    };
    return labels;
}

// What a filled side shows in its labels: the text and whether it is hidden.
struct ShownLabel {
    std::string outlet;
    std::shared_ptr<NSString> text;
    bool hidden;
};

std::vector<ShownLabel> shownLabels(const Side& side) {
    std::vector<ShownLabel> shown;
    for (const auto& [outlet, labelOf] : sideLabels())
        if (auto label = labelOf(side)) shown.push_back({outlet, label->text(), label->isHidden()});
    return shown;
}

// initializeUI of the delayed ticket's front side up to its first composed
// frame; the side's barcode download (the checked-in ticket's) ends untimed.
void FillFrontSide(benchmark::State& state) {
    auto app = launch();
    auto host = showHost(*app);
    const auto ticket = delayedTicket(state.range(0) != 0);
    if (!ticket) return state.SkipWithError("no delayed ticket is stored");
    // The first side downloads the barcode and leaves its file in the cache.
    auto first = filledSide(*app, *host, ticket);
    if (!first || !std::filesystem::exists(cacheFileOf(*ticket)))
        return state.SkipWithError("the ticket's barcode is not cached");
    removeSide(first);
    bool shownAtFrame = false;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto side = UIViewController::make<Side>();
        side->setTicket(ticket);
        addSide(*host, side);
        side->initializeUI();
        app->advance(0);  // the tick of this pass: commit, layout and drawing
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        shownAtFrame = barcodeShown(*side);
        if (!app->waitFor([&side] { return !side->isDownloadingBarCode(); }, kMostWaiting))
            return state.SkipWithError("the barcode download did not end");
        barcodeFilesWritten();
        removeSide(side);
        side = nullptr;
        app->advance(0);
        state.ResumeTiming();
    }
    // 1 when the first frame showed the barcode, 0 when it showed the spinner.
    state.counters["barcodeAtFrame"] = shownAtFrame ? 1 : 0;
}

// The reference of the fill: the interface file, the side's texts and the
// cached PNG through gdk-pixbuf, in a plain controller.
void FillPlainSide(benchmark::State& state) {
    auto app = launch();
    auto host = showHost(*app);
    const auto ticket = delayedTicket(state.range(0) != 0);
    if (!ticket) return state.SkipWithError("no delayed ticket is stored");
    auto model = filledSide(*app, *host, ticket);
    const std::string file = cacheFileOf(*ticket);
    if (!model || !std::filesystem::exists(file)) return state.SkipWithError("the ticket's barcode is not cached");
    const std::vector<ShownLabel> labels = shownLabels(*model);
    removeSide(model);
    model = nullptr;
    const auto nibName = NSStr("ORBTicketFrontSideController");
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto side = UIViewController::makeWithNib<PlainSide>(nibName, nullptr);
        addSide(*host, side);
        for (const auto& shown : labels) {
            if (auto label = side->outlet<UILabel>(shown.outlet)) {
                label->setText(shown.text);
                label->setHidden(shown.hidden);
            }
        }
        auto image = bench::pixbufFileImage(file);
        if (auto view = side->outlet<UIImageView>("barCodeImageView")) {
            view->setImage(image);
            view->setHidden(false);
        }
        if (auto spinner = side->outlet<UIActivityIndicatorView>("barCodeActivityIndicator")) spinner->setHidden(true);
        if (auto fallback = side->outlet<UIView>("barCodeFallbackView")) fallback->setHidden(true);
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        if (!image) return state.SkipWithError("gdk-pixbuf did not decode the barcode file");
        removeSide(side);
        side = nullptr;
        app->advance(0);
        state.ResumeTiming();
    }
}

// The store reads of one fill, the side left out.
void FillModelReads(benchmark::State& state) {
    auto app = launch();
    const auto ticket = delayedTicket(state.range(0) != 0);
    if (!ticket) return state.SkipWithError("no delayed ticket is stored");
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bool flags = false;
        for (int i = 0; i < 5; ++i) flags ^= ticket->flightIsCompleted();
        for (int i = 0; i < 5; ++i) flags ^= ticket->statusIsOpen();
        for (int i = 0; i < 3; ++i) flags ^= ticket->flightIsCancelled() ^ ticket->departureIsDelayed();
        for (int i = 0; i < 2; ++i) flags ^= ticket->arrivalIsDelayed();
        flags ^= ticket->flightIsPending();
        benchmark::DoNotOptimize(flags);
        for (const auto& text :
             {ticket->fareType(), ticket->formatOriginAndTimeString(), ticket->formatDestinationAndTimeString(),
              ticket->barCodeCacheFilePath(), ticket->flightCode(), ticket->operatedBy(), ticket->pnr(),
              ticket->sequenceNum(), ticket->terminal(), ticket->gate(), ticket->seat(), ticket->travellerName()})
            benchmark::DoNotOptimize(text.get());
        for (const auto& date : {ticket->departureLocalDateTime(), ticket->arrivalLocalDateTime(),
                                 ticket->realDepartureTime(), ticket->realArrivalTime()})
            benchmark::DoNotOptimize(date.get());
        benchmark::DoNotOptimize(ORBConfigManager::getConfigurationWithCallBack(nullptr).get());
    }
}

// The open delayed ticket's barcode with no file in the cache: the download
// through the API client, the decode, the file written and the image shown.
void BarcodeMiss(benchmark::State& state) {
    auto app = launch();
    auto host = showHost(*app);
    const auto ticket = delayedTicket(false);
    if (!ticket) return state.SkipWithError("no delayed ticket is stored");
    auto side = filledSide(*app, *host, ticket);
    const std::string file = cacheFileOf(*ticket);
    if (!side || file.empty()) return state.SkipWithError("the open ticket did not show its barcode");
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        std::filesystem::remove(file);
        side->barCodeImageView()->setImage(nullptr);
        const auto start = Clock::now();
        side->downloadBarCode();
        const bool shown = app->waitFor([&side] { return barcodeShown(*side); }, kMostWaiting);
        // The file is written off the main thread; the figure ends when it is.
        barcodeFilesWritten();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!shown || !std::filesystem::exists(file))
            return state.SkipWithError("the barcode was not shown and stored");
    }
}

// The reference of the miss: libcurl on one reused connection, gdk-pixbuf,
// Cairo's PNG encoder and an atomic write, synced as the app's atomic write is.
void BarcodeMissCurl(benchmark::State& state) {
    auto app = launch();
    auto& server = backend(*app);
    const auto ticket = delayedTicket(false);
    if (!ticket || !ticket->barCodeUrl()) return state.SkipWithError("no delayed ticket is stored");
    std::string url = server.baseURL();
    if (!url.empty() && url.back() != '/') url += '/';
    std::string path = ticket->barCodeUrl()->text();
    url += path.rfind('/', 0) == 0 ? path.substr(1) : path;
    const std::string file = cacheFileOf(*ticket) + ".reference.png";
    bench::AppCurl curl;
    // The connection is opened before the timing starts.
    if (!curl.download(url)) return state.SkipWithError(("the barcode was not fetched: " + curl.error).c_str());
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool fetched = curl.download(url);
        const std::string png = fetched ? bench::decodedAndEncodedAgain(curl.body) : std::string();
        const bool stored = !png.empty() && bench::writeAtomically(file, png, true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!stored) return state.SkipWithError("the barcode was not fetched, decoded and stored");
    }
    std::filesystem::remove(file);
}

// The boarding data of a checked-in traveller, as the demo API's bookings hold them.
const DemoBoardingData& boardingData() {
    static const DemoBoardingData data{.lastName = "Østby",
                                       .firstName = "Kari Anne",
                                       .reference = kDelayedReference,
                                       .origin = "OSL",
                                       .destination = "BGO",
                                       .flightCode = "WM603",
                                       .departureLocal = "2026-05-01T101500",
                                       .checkedIn = true,
                                       .seatNumber = "12A",
                                       .sequenceNumber = "AB-012"};
    return data;
}

// The demo apps API's barcode: the message, zint's symbol and demoPNG.
void DemoBarcode(benchmark::State& state) {
    std::size_t bytes = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        const DemoMadeFile png = demoPDF417PNG(demoBoardingPassMessage(boardingData()));
        if (!png.made()) return state.SkipWithError(png.error.c_str());
        bytes = png.bytes.size();
        benchmark::DoNotOptimize(png.bytes.data());
    }
    state.counters["pngBytes"] = static_cast<double>(bytes);
}

// Its reference: zint alone, with the same symbol settings, writing the PNG.
void ZintPrint(benchmark::State& state) {
    const std::string message = demoBoardingPassMessage(boardingData());
    const std::string file =
        (std::filesystem::temp_directory_path() / ("wayminder-ticket-bench-zint-" + std::to_string(getpid()) + ".png"))
            .string();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        zint_symbol* symbol = ZBarcode_Create();
        symbol->symbology = BARCODE_PDF417;
        symbol->input_mode = DATA_MODE;
        symbol->option_1 = 5;
        symbol->scale = 1.0f;
        symbol->whitespace_width = 2;
        symbol->whitespace_height = 2;
        std::snprintf(symbol->outfile, sizeof symbol->outfile, "%s", file.c_str());
        const int result = ZBarcode_Encode_and_Print(symbol, reinterpret_cast<const unsigned char*>(message.data()),
                                                     static_cast<int>(message.size()), 0);
        ZBarcode_Delete(symbol);
        if (result >= ZINT_ERROR) return state.SkipWithError("zint did not write the barcode");
    }
    state.counters["pngBytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

BENCHMARK(FillFrontSide)
    ->Name("Ticket/FillFrontSide")
    ->ArgName("checkedIn")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillPlainSide)
    ->Name("Ticket/FillPlainSide")
    ->ArgName("checkedIn")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FillModelReads)
    ->Name("Ticket/FillModelReads")
    ->ArgName("checkedIn")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BarcodeMiss)->Name("Ticket/BarcodeMiss")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BarcodeMissCurl)->Name("Ticket/BarcodeMissCurl")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(DemoBarcode)->Name("Ticket/DemoBarcode")->Unit(benchmark::kMicrosecond);
BENCHMARK(ZintPrint)->Name("Ticket/ZintPrint")->Unit(benchmark::kMicrosecond);

}  // namespace

// The ticket screens without a display, each figure next to its reference in
// the same run.
//
// Figures 1 and 2 drive the app's screens in the test driver on the manual
// clock: the front page in the side-menu container of the front page's test
// host, its store (in memory) filled by a real log-in and refresh of the demo
// profile against the demo apps API in this process at its reference instant,
// resting on the folder of WMRT01 (two travellers on two flights: four
// tickets). Frames are composed with the screen's compositor, at one instant
// of the clock per figure:
//   TicketFlip/FlipStage/stage:1  the collection shown, ticket 0's front side
//                           turning away in the middle of the flip's first
//                           stage (0.125 s of 0.25: the card at a quarter
//                           turn's half, in perspective);
//   TicketFlip/FlipStage/stage:2  the back side turning in, in the middle of
//                           the second stage (0.375 s), the buttons view
//                           sliding under the new height;
//   TicketFlip/TicketStill  their reference: the still frame of the same
//                           screen, the front side at rest;
//   TicketFlip/DeckTurn     the cover deck in the middle of its first turn
//                           (0.55 s after the opening began: the booking
//                           cover half turned about its left edge while the
//                           deck zooms out beside it);
//   TicketFlip/FrontStill   its reference: the still frame of the front page
//                           on the same folder;
//   TicketFlip/TapToDeck    a tap on the folder through the driver up to the
//                           deck's first frame composed: the collection
//                           built, the three covers and the folder's picture
//                           rendered, the first stage begun (the deck is run
//                           to its end and closed again untimed);
//   TicketFlip/BuildCollection  its reference: the same booking's collection
//                           made, its pages built, and its view composed once
//                           at the screen's size and scale.
// Goals: each flip stage and the deck's turn within 3 times their still
// frames; the tap within 1.5 times the collection built and composed.
//
// Figure 3, without the driver: each iteration builds forty rows of the trip
// summary and draws them once.
//   TicketFlip/SummaryRows  four flight sections of the trip summary (opening
//                           decoration, fare type, departure, a stop-over in
//                           three of them, arrival, flight and gate, three
//                           travellers, the first with an infant and two
//                           extras, closing decoration) and the extras row
//                           with two buttons: forty rows, each made from its
//                           interface file by the cells' constructors (the
//                           decorations from theirs, the extras buttons from
//                           theirs), filled, stacked at their heights in one
//                           320-point column and rendered at scale 2 into a
//                           bitmap context made once for the figure;
//   TicketFlip/PlainRows    its reference: forty UITableViewCells made in
//                           code, each with labels of the same fonts, colours,
//                           alignments, frames and texts as the visible
//                           labels of the row it stands for, and image views
//                           with the same images and frames as its visible
//                           images (a button's background image included),
//                           stacked and rendered the same way.
// Goal: the summary rows within 1.5 times the plain rows.
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BenchAppHost.h"
#include "BenchQuietConsole.h"
#include "Cells/ORBTripSummaryCell.h"
#include "Cells/ORBTripSummaryEyeCandyCell.h"
#include "Cells/ORBTripSummaryPurchaseAncillaryCell.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Misc/WayminderAppClasses.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "Views/Ticket/ORBTicketBackSideController.h"
#include "Views/Ticket/ORBTicketCollectionController.h"
#include "Views/Ticket/ORBTicketFrontSideController.h"
#include "Views/Ticket/ORBTicketViewController.h"

namespace {

constexpr std::size_t kSections = 4;
constexpr CGFloat kWidth = 320;
constexpr CGFloat kDecorationHeight = 35;

// The process's home (a temporary folder, for the caches) and its store in
// memory, set up once for every figure.
void setUpStore() {
    static std::once_flag once;
    std::call_once(once, [] {
        bench::useTemporaryHome("wayminder-ticketflip-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    });
}

// One row of the summary: what it is made from.
enum class RowKind { decoration, fare, airport, gate, traveller, extras };
struct Row {
    RowKind kind;
    id data;
};

std::shared_ptr<NSString> text(const char* value) { return NSStr(value); }

std::shared_ptr<ORBSummaryAirportCellDO> airportRow(const char* name, const char* time, uint64_t status) {
    auto row = std::make_shared<ORBSummaryAirportCellDO>();
    row->setCityAndAirportDisplayName(text(name));
    row->setTemporalDescription(text(time));
    row->setFlightStatus(status);
    return row;
}

std::shared_ptr<ORBSummaryTravellerCellDO> travellerRow(const char* name, const char* infant,
                                                        std::vector<std::shared_ptr<NSString>> products,
                                                        std::size_t k) {
    auto row = std::make_shared<ORBSummaryTravellerCellDO>();
    row->setTravellerFullNameAndTitle(text(name));
    row->setSeatNumberOnFlight(text("12C"));
    row->setNumberOfCheckedInLugageItems(1);
    if (infant) row->setInfantFullName(text(infant));
    row->setNonAirProducts(std::move(products));
    row->setFirst(k == 0);
    row->setDark(k % 2 == 0);
    return row;
}

// The forty rows of the run, made once (with the extras' models in an
// in-memory store).
const std::vector<Row>& summaryRows() {
    static const std::vector<Row> rows = [] {
        setUpStore();
        std::vector<Row> made;
        for (std::size_t section = 0; section < kSections; ++section) {
            made.push_back({RowKind::decoration, nullptr});
            auto fare = std::make_shared<ORBSummaryFareTypeCellDO>();
            fare->setFareType(text("Flex"));
            made.push_back({RowKind::fare, fare});
            made.push_back({RowKind::airport, airportRow("Oslo Gardermoen", "01 May 10:35", 0)});
            if (section < 3) made.push_back({RowKind::airport, airportRow("Stavanger Sola", "Via", 1)});
            made.push_back({RowKind::airport, airportRow("Bergen Flesland", "01 May 11:30", 2)});
            auto gate = std::make_shared<ORBSummaryGateCellDO>();
            gate->setFlightNr(text("WM601"));
            gate->setTerminal(text("2"));
            gate->setGate(text("C14"));
            gate->setOperatedBy(text("Operated by Fjordfly"));
            made.push_back({RowKind::gate, gate});
            made.push_back({RowKind::traveller, travellerRow("Mrs Ada Nordvik", "Per Nordvik",
                                                             {text("1 x Sport bag"), text("2 x Bag")}, 0)});
            made.push_back({RowKind::traveller, travellerRow("Ms Anne Marie van der Berg", nullptr, {}, 1)});
            made.push_back({RowKind::traveller, travellerRow("Mr Ola Nordmann", nullptr, {}, 2)});
            made.push_back({RowKind::decoration, nullptr});
        }
        std::vector<std::shared_ptr<PurchaseAncillaryButtonMO>> buttons;
        for (const auto& [title, subtitle, price] :
             {std::tuple{"Extra bag", "Up to 23 kg", "NOK 350"}, std::tuple{"Choose your seat", "", "from NOK 90"}}) {
            auto button = PurchaseAncillaryButtonMO::CDK_createEntity();
            button->setText(text(title));
            button->setSubText(text(subtitle));
            button->setPrice(text(price));
            button->setPurchaseEnabledValue(true);
            buttons.push_back(button);
        }
        auto extras = std::make_shared<ORBSummaryPurchaseAncillaryCellDO>();
        extras->setButtons(std::move(buttons));
        made.push_back({RowKind::extras, extras});
        return made;
    }();
    return rows;
}

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        (void)summaryRows();
    });
}

// The summary's cell of a row and its height, as the summary's table makes
// them (the decoration showing its section-edge image).
std::pair<std::shared_ptr<UITableViewCell>, CGFloat> summaryCell(const Row& row) {
    switch (row.kind) {
        case RowKind::decoration: {
            auto cell = as<ORBTripSummaryEyeCandyCell>(
                loadNibNamed(*NSBundle::mainBundle(), "ORBTripSummaryEyeCandyCell", nullptr)->objectAtIndex(0));
            cell->headerCandy()->setHidden(true);
            cell->footerCandy()->setHidden(true);
            cell->tableInfoHeader()->setHidden(true);
            return {cell, kDecorationHeight};
        }
        case RowKind::fare: {
            auto cell = ORBTripSummaryCell::cellWithFareTypeData(as<ORBSummaryFareTypeCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::airport: {
            auto cell = ORBTripSummaryCell::cellWithFlightAirportData(as<ORBSummaryAirportCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::gate: {
            auto cell = ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(as<ORBSummaryGateCellDO>(row.data),
                                                                                    nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::traveller: {
            auto cell = ORBTripSummaryCell::cellWithTravellerData(as<ORBSummaryTravellerCellDO>(row.data), nullptr);
            cell->populateCell();
            return {cell, cell->cellHeight()};
        }
        case RowKind::extras: {
            auto data = as<ORBSummaryPurchaseAncillaryCellDO>(row.data);
            auto cell = ORBTripSummaryPurchaseAncillaryCell::init();
            cell->setFrame(CGRectMake(0, 0, kWidth, data->cellHeight()));
            cell->layoutIfNeeded();
            cell->populateButtonModels(data->buttons());
            return {cell, data->cellHeight()};
        }
    }
    return {nullptr, 0};
}

// What the reference row draws: its visible labels and images, in the content
// view's space.
struct PlainLabel {
    CGRect frame;
    UIFontRef font;
    std::shared_ptr<UIColor> textColor, shadowColor;
    CGSize shadowOffset;
    NSTextAlignment alignment;
    std::shared_ptr<NSString> text;
};
struct PlainImage {
    CGRect frame;
    std::shared_ptr<UIImage> image;
};
struct PlainRow {
    CGFloat height;
    std::shared_ptr<UIColor> background;
    std::vector<PlainImage> images;
    std::vector<PlainLabel> labels;
};

void collect(const std::shared_ptr<UIView>& view, const UIView& content, PlainRow& into) {
    if (view->isHidden()) return;
    const CGRect frame = view->superview()->convertRectToView(view->frame(), &content);
    if (auto label = as<UILabel>(view)) {
        into.labels.push_back({frame, label->font(), label->textColor(), label->shadowColor(), label->shadowOffset(),
                               label->textAlignment(), label->text()});
    } else if (auto image = as<UIImageView>(view); image && image->image()) {
        into.images.push_back({frame, image->image()});
    } else if (auto button = as<UIButton>(view); button && button->currentBackgroundImage()) {
        into.images.push_back({frame, button->currentBackgroundImage()});
    }
    for (const auto& subview : view->subviews()) collect(subview, content, into);
}

// The reference rows, read once from the summary's rows.
const std::vector<PlainRow>& plainRows() {
    static const std::vector<PlainRow> rows = [] {
        std::vector<PlainRow> made;
        for (const auto& row : summaryRows()) {
            auto [cell, height] = summaryCell(row);
            cell->setFrame(CGRectMake(0, 0, kWidth, height));
            cell->layoutIfNeeded();
            PlainRow plain{height, cell->backgroundColor(), {}, {}};
            for (const auto& subview : cell->contentView()->subviews()) collect(subview, *cell->contentView(), plain);
            made.push_back(std::move(plain));
        }
        return made;
    }();
    return rows;
}

std::shared_ptr<UITableViewCell> plainCell(const PlainRow& row) {
    auto cell = UITableViewCell::make(UITableViewCellStyle::Default, nullptr);
    cell->setBackgroundColor(row.background);
    const auto& content = cell->contentView();
    for (const auto& image : row.images) {
        auto view = UIView::make<UIImageView>(image.frame);
        view->setImage(image.image);
        content->addSubview(view);
    }
    for (const auto& label : row.labels) {
        auto view = UIView::make<UILabel>(label.frame);
        view->setBackgroundColor(UIColor::clearColor());
        view->setFont(label.font);
        view->setTextColor(label.textColor);
        view->setShadowColor(label.shadowColor);
        view->setShadowOffset(label.shadowOffset);
        view->setTextAlignment(label.alignment);
        view->setText(label.text);
        content->addSubview(view);
    }
    return cell;
}

// The rows' column height: the same for both figures.
CGFloat columnHeight() {
    CGFloat height = 0;
    for (const auto& row : plainRows()) height += row.height;
    return height;
}

// A bitmap context at scale 2 for the column, made once per figure so that
// the iterations time the rows' drawing and not the allocation of its pixels.
class ColumnContext {
public:
    ColumnContext() { UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, columnHeight()), true, 2); }
    ~ColumnContext() { UIGraphicsEndImageContext(); }
    ColumnContext(const ColumnContext&) = delete;
    ColumnContext& operator=(const ColumnContext&) = delete;
};

// The rows stacked in one column and rendered into the current context.
void drawColumn(const std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>>& cells) {
    CGFloat height = 0;
    for (const auto& cell : cells) height += cell.second;
    auto column = UIView::make(CGRectMake(0, 0, kWidth, height));
    column->setBackgroundColor(UIColor::whiteColor());
    CGFloat y = 0;
    for (const auto& [cell, rowHeight] : cells) {
        cell->setFrame(CGRectMake(0, y, kWidth, rowHeight));
        column->addSubview(cell);
        y += rowHeight;
    }
    column->layoutIfNeeded();
    column->layer()->renderInContext(UIGraphicsGetCurrentContext());
}

void SummaryRows(benchmark::State& state) {
    prepare();
    const auto& rows = summaryRows();
    ColumnContext context;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>> cells;
        cells.reserve(rows.size());
        for (const auto& row : rows) cells.push_back(summaryCell(row));
        drawColumn(cells);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void PlainRows(benchmark::State& state) {
    prepare();
    const auto& rows = plainRows();
    ColumnContext context;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        std::vector<std::pair<std::shared_ptr<UITableViewCell>, CGFloat>> cells;
        cells.reserve(rows.size());
        for (const auto& row : rows) cells.emplace_back(plainCell(row), row.height);
        drawColumn(cells);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

// Figures 1 and 2: the front page, the deck and the ticket page.

using front_page_tests::CountingFrontpage;
using front_page_tests::FrontPageAppDelegate;

constexpr const char* kDemoPassword = "Fjord-Demo-42";
constexpr const char* kFourTickets = "WMRT01";
// Real seconds an answer of the demo apps API may take.
constexpr double kMostWaiting = 30;
// The deck's opening and closing last 1.8 s each; a little more brings them to rest.
constexpr NSTimeInterval kDeckAtRest = 1.9;
// The card flip's duration: two stages of a quarter of it, after a scroll to
// the top that ends on the next pass for a page at its top.
constexpr float kFlipDuration = 1.0f;

// The demo apps API of the process, the demo profile logged in and its
// bookings fetched into the store; set up once, with the driver of the first
// figure running.
DemoBackend& demoBackend(UITestApp& app) {
    static DemoBackend* running = [&app] {
        setUpStore();
        // The fixtures' dates rendered against the reference instant: an option, which reset() keeps
        // (an instant set by setNow lasts only until the next reset).
        DemoBackend::Options options;
        options.now = std::chrono::system_clock::from_time_t(front_page_tests::kNow);
        auto* server = new DemoBackend(options);
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        if (!bench::logIn(app, DemoBackend::kDemoProfile, kDemoPassword, kMostWaiting) ||
            !bench::fetchAllBookings(app, kMostWaiting))
            std::abort();
        return server;
    }();
    return *running;
}

// The driver with the front page as the container's root, resting on the
// folder of WMRT01; nil front page when it does not get there.
struct FrontPageScreen {
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<CountingFrontpage> front;
};

FrontPageScreen showFourTicketFolder() {
    FrontPageScreen screen;
    screen.app = bench::launchFrontPageHost(front_page_tests::kNow);
    auto& app = *screen.app;
    (void)demoBackend(app);
    auto front = UIViewController::make<CountingFrontpage>();
    app.delegateAs<FrontPageAppDelegate>()->setMenuController(SMMenuController::makeWithRootViewController(front));
    app.advance(1.0);
    if (!front->isViewLoaded() || !front->bannerScrollController()) return screen;
    front->scrollToBookingWithPnr(NSStr(kFourTickets));
    app.advance(1.0);
    auto folder = as<ORBDocumentFolderBannerController>(front->bannerScrollController()->selectedBanner());
    if (folder && folder->pnr() && folder->pnr()->text() == kFourTickets) screen.front = std::move(front);
    return screen;
}

// Every page of the collection shows its barcode (downloaded in real time).
bool barcodesShown(UITestApp& app, const ORBTicketCollectionController& collection) {
    const bool shown = app.waitFor(
        [&collection] {
            for (const auto& page : collection.ticketControllers()) {
                const auto& barcode = page->frontSideController()->barCodeImageView();
                if (!barcode || barcode->isHidden() || !barcode->image()) return false;
            }
            return true;
        },
        kMostWaiting);
    app.advance(0.1);
    return shown;
}

// The screen composed again and again at the clock's present instant.
void composeStill(benchmark::State& state) {
    const CFTimeInterval now = CACurrentMediaTime();
    const bench::QuietConsole quiet;
    for (auto _ : state) benchmark::DoNotOptimize(UIScreenComposeFrame(now));
}

// The collection opened through the deck, its barcodes shown, ticket 0's page
// at rest on its front side.
std::shared_ptr<ORBTicketViewController> openFirstTicket(benchmark::State& state, FrontPageScreen& screen) {
    if (!screen.front) {
        state.SkipWithError("the front page did not rest on the folder");
        return nullptr;
    }
    screen.front->openBoardingCard(nullptr);
    screen.app->advance(kDeckAtRest);
    auto collection = screen.front->ticketsCollectionController();
    if (!screen.front->isDisplayingBoardingCard() || !collection || collection->ticketControllers().empty() ||
        !barcodesShown(*screen.app, *collection)) {
        state.SkipWithError("the deck did not open into the tickets");
        return nullptr;
    }
    return collection->ticketControllers()[0];
}

void FlipStage(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    auto page = openFirstTicket(state, screen);
    if (!page) return;
    auto& app = *screen.app;
    const auto front = page->frontSideController();
    const auto back = page->backSideController();
    bool ended = false;
    page->flipFromSideController1ToSideController2(front, back, kFlipDuration, [&ended] { ended = true; });
    // The middle of stage 1 or 2, each a quarter of the duration.
    const double stage = kFlipDuration * 0.25;
    app.advance(state.range(0) == 1 ? stage / 2 : stage * 1.5);
    const std::shared_ptr<UIView> turned = state.range(0) == 1 ? front->view() : back->view();
    const bool turning = !CATransform3DIsIdentity(turned->layer()->presentationLayer()->transform());
    composeStill(state);
    app.advance(stage * 2);
    if (!turning || !ended || !back->view()->superview())
        state.SkipWithError("the card was not turning in the middle of its stage");
}

void TicketStill(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    if (!openFirstTicket(state, screen)) return;
    composeStill(state);
}

void DeckTurn(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    if (!screen.front) return state.SkipWithError("the front page did not rest on the folder");
    screen.front->openBoardingCard(nullptr);
    // The centering takes 0.3 s; the first turn and the zoom-out 0.5 s beside it.
    screen.app->advance(0.55);
    const bool turning = screen.front->isExecutingTransition() &&
                         CACompositor::isAnimating({screen.app->window()->layer()}, CACurrentMediaTime());
    composeStill(state);
    screen.app->advance(kDeckAtRest);
    if (!turning || !screen.front->isDisplayingBoardingCard())
        state.SkipWithError("the booking cover was not turning in the middle of the first turn");
}

void FrontStill(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    if (!screen.front) return state.SkipWithError("the front page did not rest on the folder");
    composeStill(state);
}

void TapToDeck(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    if (!screen.front) return state.SkipWithError("the front page did not rest on the folder");
    auto& app = *screen.app;
    auto& front = *screen.front;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        const auto folder = front.bannerScrollController()->selectedBanner();
        app.tap(folder->view());
        app.advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        const bool opening = front.isExecutingTransition() && front.ticketCover() && front.ticketCover()->superview();
        app.advance(kDeckAtRest);
        front.closeBoardingCard(nullptr);
        app.advance(kDeckAtRest);
        app.advance(1.0);
        if (!opening || front.isDisplayingBoardingCard() || front.isExecutingTransition()) {
            state.SkipWithError("the tap did not open the deck, or the deck did not close");
            break;
        }
        state.ResumeTiming();
    }
}

void BuildCollection(benchmark::State& state) {
    auto screen = showFourTicketFolder();
    if (!screen.front) return state.SkipWithError("the front page did not rest on the folder");
    const auto booking = BookingMO::findBookingWithPnr(NSStr(kFourTickets));
    const CGRect bounds = screen.front->view()->bounds();
    const auto mainScreen = UIScreen::mainScreen();
    CACompositor compositor(mainScreen->bounds().size, mainScreen->scale());
    std::size_t pages = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto collection = UIViewController::make<ORBTicketCollectionController>();
        collection->setBooking(booking);
        collection->view()->setFrame(bounds);
        collection->initializeUI();
        collection->view()->layoutIfNeeded();
        benchmark::DoNotOptimize(compositor.composeFrame({collection->view()->layer()}, CACurrentMediaTime()));
        pages = collection->ticketControllers().size();
    }
    state.counters["pages"] = static_cast<double>(pages);
}

}  // namespace

BENCHMARK(SummaryRows)->Name("TicketFlip/SummaryRows")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRows)->Name("TicketFlip/PlainRows")->Unit(benchmark::kMillisecond);
// The flip's stages and the deck's turn are single frames; the tap and its
// reference build a whole collection.
BENCHMARK(FlipStage)->Name("TicketFlip/FlipStage")->ArgName("stage")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(TicketStill)->Name("TicketFlip/TicketStill")->Unit(benchmark::kMillisecond);
BENCHMARK(DeckTurn)->Name("TicketFlip/DeckTurn")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontStill)->Name("TicketFlip/FrontStill")->Unit(benchmark::kMillisecond);
BENCHMARK(TapToDeck)->Name("TicketFlip/TapToDeck")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCollection)->Name("TicketFlip/BuildCollection")->Unit(benchmark::kMillisecond);

// The trip summary on the 4-inch screen in the test driver on the manual
// clock, without a display or network, over an in-memory store holding one
// generated booking: three routes of two flights, nine travellers (one an
// infant on the first adult's lap), two extras bought on every ticket and six
// offers (two per slice):
//   TripSummary/Summary     from initWithBooking and the push (without
//                           animation) onto a navigation controller in the key
//                           window to the first composed frame, then scrolled
//                           to the table's end 60 points a display tick, each
//                           tick's frame composed;
//   TripSummary/PlainTable  its reference: a UITableViewController with the same
//                           sections, row heights and texts, each row a
//                           UITableViewCell made in code with UILabels of the
//                           cells' fonts and frames and reused by identifier,
//                           pushed and scrolled the same way;
//   TripSummary/Compile     a part of the first: initWithBooking and the view
//                           loaded (the look-up and every section compiled);
//   TripSummary/CellNibs    the summary's share spent making cells from their
//                           interface files: every row's cell made and filled
//                           once by the summary (as a table asks for each row
//                           once while it scrolls), with no table, layout or
//                           frame.
// Goal: the summary within 2.0 times the plain table. The figures are timed
// by hand (the pop between iterations is not timed). The app's log lines go to
// standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchScreenAppDelegate.h"
#include "BenchTableTicks.h"
#include "BenchTemporaryHome.h"
#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightInformationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NonAirProductMO.h"
#include "DataObjects/ManagedObjects/NonAirTransactionsMO.h"
#include "DataObjects/ManagedObjects/OrderItemMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/TravellerMO.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace checkin_trip_summary_bench {

using Clock = std::chrono::steady_clock;
using bench::navigationIn;
using bench::scrollToEnd;
using bench::tick;

// With two flights per route, legs run from 1 to 6. Nine travellers on each leg make 54 segments,
// 18 to a slice.
constexpr int kRoutes = 3;
constexpr int kFlightsPerRoute = 2;
constexpr int kTravellers = 9;  // the last one an infant
// Indexed by leg number modulo 4, the literal used in booking(), so the length of this list and
// that literal have to change together.
const char* const kAirports[] = {"OSL", "BGO", "LHR", "CPH"};

// Seconds as a double, the unit SetIterationTime expects. The steady clock never runs backwards,
// so a change of the system time can't spoil a figure.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The booking --------------------------------------------------------------------------------------

std::shared_ptr<NSDate> day(int number, int hour) {
    // The base is midnight UTC, so day(3, 12) is 4 May at 12:00 UTC. The result depends on neither
    // the host's clock nor its time zone.
    return NSDate::dateWithTimeIntervalSince1970(1777593600.0 + number * 86400.0 + hour * 3600.0);  // 1 May 2026
}

// The booking, made once in the process's in-memory store.
std::shared_ptr<BookingMO> booking() {
    // A function-local static runs this block on the first call only. Later calls, including those
    // inside timed loops, just copy the shared pointer, so the benchmarks share one store and one
    // booking.
    static std::shared_ptr<BookingMO> made = [] {
        // The temporary home, the model classes and the in-memory stack are set up in this order
        // before the default context is fetched and the first object created in it.
        bench::useTemporaryHome("wayminder-checkin-trip-summary-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        for (const char* code : kAirports) {
            auto airport = DestinationMO::createInContext(context);
            airport->setIataAirportCode(NSStr(code));
            airport->setDisplayName(NSStr(std::string(code) + "-Airport"));
        }
        auto trip = BookingMO::createInContext(context);
        trip->setReference(NSStr("WMBN01"));
        for (int pax = 1; pax <= kTravellers; ++pax) {
            auto traveller = TravellerMO::createInContext(context);
            traveller->setPaxRefValue(pax);
            // The passenger reference counts from 1 while the order counts from 0: traveller 1 has
            // order 0 and traveller 9 has order 8.
            traveller->setOrderValue(pax - 1);
            traveller->setFirstName(NSStr("Traveller" + std::to_string(pax)));
            traveller->setLastName(NSStr("Nordvik"));
            traveller->setGenderValue(pax % 2);
            // Only the last traveller gets type 3, and the first one's infant reference is that
            // traveller's number as text, "9". Both follow kTravellers, so the pair still matches
            // if the count changes.
            traveller->setPaxTypeValue(pax == kTravellers ? 3 : 1);
            if (pax == 1) traveller->setInfantRef(NSStr(std::to_string(kTravellers)));
            traveller->setBooking(trip);
        }
        // A single transactions object, tied to the booking, collects the order items of all
        // travellers: 9 times 2, so 18 items.
        auto purchases = NonAirTransactionsMO::createInContext(context);
        purchases->setBooking(trip);
        for (int pax = 1; pax <= kTravellers; ++pax) {
            for (const char* name : {"Checked bag 23 kg", "Fast track"}) {
                auto item = OrderItemMO::createInContext(context);
                item->setProductCountValue(1);
                auto line = FlightInformationMO::createInContext(context);
                // The ticket number ties a purchase to a traveller: the segments below are given
                // the same string, "074213" for traveller 3 on each leg. Change the pattern in
                // both places or purchases and segments no longer share a ticket.
                line->setTicketNumber(NSStr("07421" + std::to_string(pax)));
                line->setOrderItem(item);
                auto product = NonAirProductMO::createInContext(context);
                product->setName(NSStr(name));
                item->setNonAirProduct(product);
                item->setNonAirTransaction(purchases);
            }
        }
        // Counted across routes and not reset for each one, so a leg number is unique in the
        // booking: route 0 has legs 1 and 2, route 2 has legs 5 and 6.
        int leg = 0;
        for (int r = 0; r < kRoutes; ++r) {
            auto route = RouteMO::createInContext(context);
            route->setOrderValue(r);
            // Routes leave three days apart, on 1, 4 and 7 May. This is also the departure time of
            // the route's first flight, where f is 0.
            route->setDepartureLocalDateTime(day(3 * r, 8));
            route->setBooking(trip);
            auto slice = SliceMO::createInContext(context);
            slice->setOrderValue(r);
            slice->setBooking(trip);
            for (int f = 0; f < kFlightsPerRoute; ++f) {
                ++leg;
                auto flight = FlightMO::createInContext(context);
                flight->setLegRefValue(leg);
                // Order restarts at 0 in each route, unlike the leg number, which keeps counting.
                flight->setOrderValue(f);
                flight->setFlightCode(NSStr("WM" + std::to_string(600 + leg)));
                // Each leg starts where the one before it ended. Leg 3 goes from index 3 to index
                // 0, CPH to OSL, and leg 4 then leaves from OSL.
                flight->setOrigin(NSStr(kAirports[leg % 4]));
                flight->setDestination(NSStr(kAirports[(leg + 1) % 4]));
                // The first flight runs from 8:00 to 10:00 and the second from 12:00 to 14:00 UTC,
                // so the two never overlap.
                flight->setDepartureLocalDateTime(day(3 * r, 8 + 4 * f));
                flight->setArrivalLocalDateTime(day(3 * r, 10 + 4 * f));
                flight->setOriginGate(NSStr("B" + std::to_string(leg)));
                flight->setOriginTerminal(NSStr("2"));
                flight->setOperatedByDisplayText(NSStr("Operated by Fjordfly"));
                flight->setRoute(route);
                for (int pax = 1; pax <= kTravellers; ++pax) {
                    auto segment = SegmentMO::createInContext(context);
                    segment->setLegRefValue(leg);
                    segment->setPaxRefValue(pax);
                    // Gives each segment its own place within the slice: the first flight takes 0
                    // to 8, the second 9 to 17. Traveller 1 on the second flight gets 9.
                    segment->setOrderValue((f * kTravellers) + pax - 1);
                    segment->setTicketNumber(NSStr("07421" + std::to_string(pax)));
                    segment->setFareTypeDisplay(NSStr(pax == kTravellers ? "Infant" : "Flex"));
                    segment->setLuggageCountValue(1);
                    // Rows 11 to 19, so no two travellers share a seat on a flight. A traveller
                    // keeps the same seat on every leg.
                    segment->setSeatNumber(NSStr(std::to_string(10 + pax) + "C"));
                    segment->setSlice(slice);
                }
            }
            // Offers are numbered through the whole booking as 2 * r + b, which gives 0 to 5; the
            // second slice has "Extra 2" and "Extra 3". Only the second offer of each slice has a
            // subtitle, so both forms occur.
            for (int b = 0; b < 2; ++b) {
                auto offer = PurchaseAncillaryButtonMO::createInContext(context);
                offer->setOrderValue(b);
                offer->setText(NSStr("Extra " + std::to_string(2 * r + b)));
                offer->setSubText(b ? NSStr("Per traveller") : nullptr);
                offer->setPrice(NSStr("NOK 350"));
                offer->setPurchaseEnabledValue(true);
                offer->setStartUrl(NSStr("https://portal.example/extras/" + std::to_string(2 * r + b)));
                offer->setSlice(slice);
            }
        }
        CDK_save(context);
        return trip;
    }();
    return made;
}

// ---- The driver ---------------------------------------------------------------------------------------

std::unique_ptr<UITestApp> launch() {
    // Class registration and the making of the booking come before the app is built. The
    // benchmarks call launch() ahead of their loops, so this cost stays out of the figures.
    registerBenchScreenAppClasses(WayminderAppRegisterClasses);
    (void)booking();
    UITestApp::Options options;
    // The app's clock starts at 06:00 UTC on 1 May, two hours before the first departure, so the
    // whole trip still lies ahead at launch.
    options.date = day(0, 6);
    auto app = std::make_unique<UITestApp>("BenchKitScreenApp", options);
    app->advance(0.1);
    return app;
}

// ---- The reference ------------------------------------------------------------------------------------

struct Label {
    CGRect frame;
    // A bare pointer that the label doesn't own. plainRows() fills it with string literals, which
    // live as long as the program; a temporary string's buffer would dangle here.
    const char* font;
    CGFloat size;
    std::shared_ptr<NSString> text;
};
struct Row {
    std::string kind;  // the reuse identifier: rows of one kind have the same labels
    CGFloat height;
    // The order matters: the table below pairs these with a cell's subviews by position.
    std::vector<Label> labels;
};

// The rows the summary compiled, as plain labels in the cells' fonts and frames.
std::vector<std::vector<Row>> plainRows(ORBTripSummaryViewController& summary) {
    // Reads the sections the summary has already built, so the caller loads the summary's view
    // first. The result has the same sections and rows in the same order, one Row for each item.
    std::vector<std::vector<Row>> sections;
    auto& table = *summary.tableView();
    for (std::size_t s = 0; s < summary.sections().size(); ++s) {
        std::vector<Row> rows;
        for (std::size_t r = 0; r < summary.sections()[s].size(); ++r) {
            const id& data = summary.sections()[s][r];
            // The height comes from the summary itself, so both tables scroll the same distance.
            // 44 stands in where the summary answers no height.
            const CGFloat height =
                summary.tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, s)).value_or(44);
            // The fallback for a row whose data matches none of the types tested below: it keeps
            // its height but has no labels, so the table still has the right length.
            Row row{"decoration", height, {}};
            if (auto fare = as<ORBSummaryFareTypeCellDO>(data)) {
                // The whole row is replaced here, which is why the height is passed again. The
                // extras branch at the end changes single members and keeps the height set above.
                row = {"fare", height, {{CGRectMake(15, 2, 290, 20), "HelveticaNeue-Bold", 12, fare->fareType()}}};
            } else if (auto airport = as<ORBSummaryAirportCellDO>(data)) {
                row = {"airport",
                       height,
                       {{CGRectMake(38, 0, 92, 30), "HelveticaNeue", 13, airport->temporalDescription()},
                        {CGRectMake(134, 0, 171, 30), "HelveticaNeue-Bold", 13, airport->cityAndAirportDisplayName()}}};
            } else if (auto gate = as<ORBSummaryGateCellDO>(data)) {
                // Three captions, each with its value beneath it, then the operator's text alone
                // on the right: seven labels in a fixed order.
                row = {"gate",
                       height,
                       {{CGRectMake(15, 4, 72, 14), "HelveticaNeue", 10, NSStr("Flight")},
                        {CGRectMake(15, 18, 72, 16), "HelveticaNeue-Bold", 13, gate->flightNr()},
                        {CGRectMake(92, 4, 58, 14), "HelveticaNeue", 10, NSStr("Terminal")},
                        {CGRectMake(92, 18, 58, 16), "HelveticaNeue-Bold", 13, gate->terminal()},
                        {CGRectMake(155, 4, 50, 14), "HelveticaNeue", 10, NSStr("Gate")},
                        {CGRectMake(155, 18, 50, 16), "HelveticaNeue-Bold", 13, gate->gate()},
                        {CGRectMake(210, 4, 95, 30), "HelveticaNeue", 10, gate->operatedBy()}}};
            } else if (auto traveller = as<ORBSummaryTravellerCellDO>(data)) {
                // The baggage line sits at 26, or at 44 when the infant's line takes 24 to 42
                // above it. Its text is fixed at one bag, matching the luggage count of 1 given to
                // each segment in booking().
                const CGFloat below = traveller->hasInfant() ? 44 : 26;
                // Label frames are set only when a cell is made, so the identifier has to separate
                // each layout. Two products with an infant give "traveller2i" and without one
                // "traveller2"; sharing an identifier would leave labels missing or misplaced.
                row = {"traveller" + std::to_string(traveller->nonAirProducts().size()) +
                           (traveller->hasInfant() ? "i" : ""),
                       height,
                       {{CGRectMake(15, 6, 205, 18), "HelveticaNeue-Bold", 14, traveller->travellerFullNameAndTitle()},
                        {CGRectMake(222, 6, 40, 18), "HelveticaNeue", 11, NSStr("Seat")},
                        {CGRectMake(266, 6, 39, 18), "HelveticaNeue-Bold", 14, traveller->seatNumberOnFlight()},
                        {CGRectMake(15, below, 200, 16), "HelveticaNeue", 12, NSStr("Checked baggage: 1")}}};
                // Added after the four fixed labels, so the infant's name is the fifth label and
                // the products follow it.
                if (traveller->hasInfant())
                    row.labels.push_back(
                        {CGRectMake(15, 24, 290, 18), "HelveticaNeue", 12, traveller->infantFullName()});
                // Products continue directly under the 16-point baggage line: two of them start at
                // 42 and 58, or at 60 and 76 with an infant.
                CGFloat y = below + 16;
                for (const auto& product : traveller->nonAirProducts()) {
                    row.labels.push_back({CGRectMake(15, y, 200, 16), "HelveticaNeue", 12, product});
                    y += 16;
                }
            } else if (auto extras = as<ORBSummaryPurchaseAncillaryCellDO>(data)) {
                // Each offer adds two labels, so the count is part of the identifier. Two offers
                // give "extras2" with four labels, the first pair at 4 and the second at 55.
                row.kind = "extras" + std::to_string(extras->buttons().size());
                CGFloat y = 0;
                for (const auto& button : extras->buttons()) {
                    row.labels.push_back({CGRectMake(15, y + 4, 200, 18), "HelveticaNeue-Bold", 14, button->text()});
                    row.labels.push_back({CGRectMake(220, y + 4, 85, 18), "HelveticaNeue-Bold", 14, button->price()});
                    y += 51;
                }
            }
            rows.push_back(std::move(row));
        }
        sections.push_back(std::move(rows));
    }
    return sections;
}

// Shows prepared rows with as little work as a table allows: the heights and texts are looked up,
// and cells are recycled by row kind. It measures the cost of the table, labels and scrolling
// without the summary's compiling or interface files.
class PlainSummary : public UITableViewController {
public:
    // Indexed by section, then row, with no bounds check. It has to be filled before the
    // controller is pushed, since the table takes its counts, heights and cells from here.
    std::vector<std::vector<Row>> rows;

    std::size_t numberOfSectionsInTableView(UITableView&) override { return rows.size(); }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t section) override {
        return rows[section].size();
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& at) override {
        const Row& row = rows[at->section()][at->row()];
        auto identifier = NSStr(row.kind);
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        // Runs only when no cell of this kind is free for reuse. Frames and fonts are set here
        // once, and a recycled cell keeps them.
        if (!cell) {
            cell = UITableViewCell::make(UITableViewCellStyle::Default, identifier);
            for (const auto& spec : row.labels) {
                auto label = UIView::make<UILabel>(spec.frame);
                label->setFont(UIFont::fontWithName(spec.font, spec.size));
                cell->contentView()->addSubview(label);
            }
        }
        const auto& labels = cell->contentView()->subviews();
        // The text is set on new and recycled cells alike, so a recycled one doesn't show its
        // former row's text. The loop stops at the shorter list, and a decoration row, having no
        // labels, skips it.
        for (std::size_t i = 0; i < row.labels.size() && i < labels.size(); ++i)
            if (auto label = as<UILabel>(labels[i])) label->setText(row.labels[i].text);
        return cell;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& at) override {
        return rows[at->section()][at->row()].height;
    }
};

// ---- The figures --------------------------------------------------------------------------------------

// Each iteration: the screen `make` answers pushed without animation, its
// first frame composed, its table scrolled to the end; the pop is not timed.
template <class Make>
void pushAndScroll(benchmark::State& state, UITestApp& app, const Make& make) {
    // Fetched once before the loop; each iteration pushes onto the same controller and pops again,
    // so the stack doesn't grow.
    auto navigation = navigationIn(app);
    for (auto _ : state) {
        // The clock starts before make(), so building the screen counts towards the figure.
        const auto start = Clock::now();
        // The table comes as a function rather than a pointer, so it is asked for only after the
        // push and the first tick. Both values live until the end of the iteration, so releasing
        // them is not timed either.
        const auto [screen, tableOf] = make();
        navigation->pushViewController(screen, false);
        tick(app);
        scrollToEnd(app, *tableOf());
        // The time is taken before the pop. This call is needed in every iteration, because a
        // benchmark registered with UseManualTime counts only what is reported here.
        state.SetIterationTime(since(start));
        (void)navigation->popViewControllerAnimated(false);
        // Moves the manual clock on after the pop, so work falling due in that tenth of a second
        // is done before the next iteration starts its time.
        app.advance(0.1);
    }
}

// Builds a fresh summary for each iteration, so nothing compiled by an earlier screen object is
// reused. The booking already exists by then, as launch() made it.
void BM_Summary(benchmark::State& state) {
    auto app = launch();
    pushAndScroll(state, *app, [] {
        auto summary = ORBTripSummaryViewController::initWithBooking(booking());
        // The cast to the base class lets pushAndScroll treat both screens alike. The lambda
        // captures the summary by value and so shares its ownership.
        return std::pair{std::static_pointer_cast<UIViewController>(summary),
                         std::function<std::shared_ptr<UITableView>()>([summary] { return summary->tableView(); })};
    });
}
BENCHMARK(BM_Summary)->Name("TripSummary/Summary")->UseManualTime()->Unit(benchmark::kMillisecond);

// One summary serves as the model: its view is loaded so that its sections exist, then its rows
// are copied out once before the loop. None of that is in the reference's time.
void BM_PlainTable(benchmark::State& state) {
    auto app = launch();
    auto model = ORBTripSummaryViewController::initWithBooking(booking());
    (void)model->view();
    const auto rows = plainRows(*model);
    pushAndScroll(state, *app, [&rows] {
        auto plain = UITableViewController::makeWithStyle<PlainSummary>(UITableViewStylePlain);
        // Copied within the timed span, since make() runs after the clock starts. The label texts
        // are shared pointers, so the strings themselves are not duplicated.
        plain->rows = rows;
        return std::pair{std::static_pointer_cast<UIViewController>(plain),
                         std::function<std::shared_ptr<UITableView>()>([plain] { return plain->tableView(); })};
    });
}
BENCHMARK(BM_PlainTable)->Name("TripSummary/PlainTable")->UseManualTime()->Unit(benchmark::kMillisecond);

// Timed by the library's own clock, unlike the two above, so releasing the summary at the end of
// each iteration is included. Asking for the view is what makes it load; nothing is pushed and no
// frame is composed.
void BM_Compile(benchmark::State& state) {
    auto app = launch();
    for (auto _ : state) {
        auto summary = ORBTripSummaryViewController::initWithBooking(booking());
        benchmark::DoNotOptimize(summary->view());
    }
}
BENCHMARK(BM_Compile)->Name("TripSummary/Compile")->Unit(benchmark::kMillisecond);

// One summary is made and loaded before the loop, so compiling is not counted. Its cell method is
// called directly for each row of each section, and each cell is dropped at once.
void BM_CellNibs(benchmark::State& state) {
    auto app = launch();
    auto summary = ORBTripSummaryViewController::initWithBooking(booking());
    (void)summary->view();
    // Only handed on as the argument the cell method requires; the table is never put in a window
    // here. The reference holds because the summary outlives the loop.
    auto& table = *summary->tableView();
    for (auto _ : state) {
        for (std::size_t s = 0; s < summary->sections().size(); ++s)
            for (std::size_t r = 0; r < summary->sections()[s].size(); ++r)
                benchmark::DoNotOptimize(
                    summary->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, s)));
    }
}
BENCHMARK(BM_CellNibs)->Name("TripSummary/CellNibs")->Unit(benchmark::kMillisecond);

}  // namespace checkin_trip_summary_bench

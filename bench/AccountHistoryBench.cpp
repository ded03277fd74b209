// The travel history and the add-booking page's name preparation, on the
// 4-inch screen in the test driver on the manual clock, without a display or
// network, over an in-memory store holding 300 past reservations of one to
// four flights (750 rows), each row with places of its own as the history
// answer maps them:
//   History/List          the history screen from its making and the push
//                         (without animation) onto a navigation controller
//                         in the key window to the first composed frame, then
//                         scrolled to the table's end 60 points a display
//                         tick, each tick's frame composed;
//   History/PlainTable    its reference: a UITableViewController with the same
//                         sections, header views made in code, the same row
//                         heights, and the same texts (formatted by the same
//                         helpers) in cells made in code and reused by
//                         identifier, pushed and scrolled the same way;
//   History/HeaderNibs    the list's share spent making its section headers
//                         from their interface file: every section's header
//                         made once (as the table asks once for each while it
//                         scrolls), with no table, layout or frame;
//   History/Insert100     one save of 100 new rows (25 reservations of four
//                         flights, sorted before the others, so their sections
//                         land at the top of the shown list) into a shown
//                         history: from the merge of the save into the main
//                         context to the last frame of the fade animations;
//   History/Insert100Merge  a part of it: the merge alone, with the table's
//                         update it starts (the fetched-results changes and
//                         the table's new geometry), no frame;
//   History/InsertReload  its reference: the same save merged under the
//                         shown plain table, its rows fetched again and
//                         `reloadData`, one frame composed;
//   History/NamePreparation       the add-booking page's preparation of 10,000
//                                 generated last names (trim, upper-case, the
//                                 three Nordic replacements);
//   History/NamePreparationICU    its reference: ICU's upper-casing of the same
//                                 UTF-16 texts, then the same three
//                                 replacements.
// Goals: the list within 2.0 times its plain table, the insertion within 3.0
// times the reload, the names within 1.5 times ICU. The screen figures are
// timed by hand (the set-up and the pop between iterations are not timed).
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchScreenAppDelegate.h"
#include "BenchTableTicks.h"
#include "BenchTemporaryHome.h"
#include "Cells/ORBTravelHistorySectionHeader.h"
#include "Controllers/ORBAddAnonymousTravelViewController.h"
#include "Controllers/ORBTravelHistoryViewController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace account_history_bench {

using Clock = std::chrono::steady_clock;
using bench::kTick;
using bench::navigationIn;
using bench::scrollToEnd;
using bench::tick;

constexpr int kReservations = 300;
// The shown reservations' `order`s start here; the inserted ones take the numbers below.
constexpr int kFirstOrder = 100;
constexpr int kInsertedReservations = 25;
constexpr int kInsertedFlights = 4;
constexpr int kNames = 10000;
const char* const kCities[] = {"Oslo", "Bergen", "London", "Tromsø", "Copenhagen", "Delhi", "Ålesund"};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The history ----------------------------------------------------------------------------------------

int flightsOf(int reservation) { return 1 + (reservation * 3) % 4; }  // 1, 4, 3, 2, ...: 2.5 on average

std::shared_ptr<DestinationMO> place(const std::shared_ptr<NSManagedObjectContext>& context, int index) {
    auto made = DestinationMO::createInContext(context);
    made->setDisplayName(NSStr(kCities[index % 7]));
    return made;
}

// One reservation's rows in the context, as the history answer maps them.
void storeReservation(const std::shared_ptr<NSManagedObjectContext>& context, const std::string& pnr, int order,
                      int flights, int day) {
    for (int flight = 0; flight < flights; ++flight) {
        auto row = ArchivedBookingSummaryMO::createInContext(context);
        row->setPnr(NSStr(pnr));
        row->setOrderValue(static_cast<int16_t>(order));
        row->setFlightCode(NSStr("WM" + std::to_string(100 + order * 4 + flight)));
        auto departure = NSDate::dateWithTimeIntervalSince1970(1735725600.0 + day * 86400.0 + flight * 5 * 3600.0);
        row->setDepartureScheduledLocalDateTime(departure);
        row->setArrivalScheduledLocalDateTime(departure->dateByAddingTimeInterval(2 * 3600 + flight * 600));
        row->setOriginData(place(context, order + flight));
        row->setDestinationData(place(context, order + flight + 1));
    }
}

// The 300 reservations, stored once in the process's in-memory store.
void storeHistory() {
    static const bool stored = [] {
        bench::useTemporaryHome("wayminder-account-history-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        for (int r = 0; r < kReservations; ++r)
            storeReservation(context, "WMH" + std::to_string(r), kFirstOrder + r, flightsOf(r), 2 * r);
        return CDK_save(context);
    }();
    benchmark::DoNotOptimize(stored);
}

// The did-save notification of the 100 new rows, saved by a context of their own on the default
// coordinator that nothing merges: the figure starts at the merge.
std::shared_ptr<NSNotification> savedInsertion() {
    auto worker = CDK_contextWithStoreCoordinator(CDK_defaultContext()->persistentStoreCoordinator());
    std::shared_ptr<NSNotification> saved;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, worker, nullptr,
        [&saved](const std::shared_ptr<NSNotification>& notification) { saved = notification; });
    for (int r = 0; r < kInsertedReservations; ++r)
        storeReservation(worker, "WMN" + std::to_string(r), r, kInsertedFlights, 700 + r);
    (void)CDK_save(worker);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    return saved;
}

// The inserted rows deleted again in the main context.
void removeInsertion() {
    auto context = CDK_defaultContext();
    auto rows = ArchivedBookingSummaryMO::findAllInContext(context);
    for (std::size_t i = 0; i < rows->count(); ++i) {
        auto row = as<ArchivedBookingSummaryMO>(rows->objectAtIndex(i));
        if (row->orderValue() < kFirstOrder) context->deleteObject(row);
    }
    (void)CDK_save(context);
}

// ---- The driver ---------------------------------------------------------------------------------------

std::unique_ptr<UITestApp> launch() {
    registerBenchScreenAppClasses(WayminderAppRegisterClasses);
    storeHistory();
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(1797327660.0);
    auto app = std::make_unique<UITestApp>("BenchKitScreenApp", options);
    app->advance(0.1);
    return app;
}

// Ticks until the table's update animations have ended, the last one's frame composed.
void tickThroughUpdate(UITestApp& app) {
    for (NSTimeInterval shown = 0; shown < kUITableViewUpdateDuration + kTick; shown += kTick) tick(app);
}

// ---- The reference ------------------------------------------------------------------------------------

struct PlainLabel {
    CGRect frame;
    const char* font;
    CGFloat size;
};
// The history cell's five texts in its fonts and frames (the lower three inside its main view at y 27).
const PlainLabel kPlainLabels[] = {{CGRectMake(8, 5, 284, 20), "HelveticaNeueLTStd-Bd", 12},
                                   {CGRectMake(8, 29, 44, 18), "HelveticaNeue-Bold", 15},
                                   {CGRectMake(56, 29, 84, 18), "HelveticaNeue", 13},
                                   {CGRectMake(160, 29, 44, 18), "HelveticaNeue-Bold", 15},
                                   {CGRectMake(208, 29, 88, 18), "HelveticaNeue", 13}};

std::shared_ptr<NSString> nameOf(const std::shared_ptr<DestinationMO>& destination) {
    auto name = destination ? destination->displayName() : nullptr;
    return name ? name : NSStr("");
}

std::shared_ptr<NSString> plainTimeOf(const std::shared_ptr<NSDate>& date) {
    auto text = date ? ORBFormatAndStringHelper::formatToTimeOfDay(date) : nullptr;
    return text ? text : NSStr("");
}

// A plain table over the stored rows: sections by `order`, rows by departure,
// read from one fetch.
class PlainHistory : public UITableViewController {
public:
    std::vector<std::vector<std::shared_ptr<ArchivedBookingSummaryMO>>> sections;

    void fetchRows() {
        sections.clear();
        auto rows = ArchivedBookingSummaryMO::findAllSortedBy("order,departureScheduledLocalDateTime", true,
                                                              CDK_defaultContext());
        int order = -1;
        for (std::size_t i = 0; i < rows->count(); ++i) {
            auto row = as<ArchivedBookingSummaryMO>(rows->objectAtIndex(i));
            if (sections.empty() || row->orderValue() != order) sections.emplace_back();
            order = row->orderValue();
            sections.back().push_back(row);
        }
    }

    std::size_t numberOfSectionsInTableView(UITableView&) override { return sections.size(); }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t section) override {
        return sections[section].size();
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& at) override {
        static const auto identifier = NSStr("Row");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::make(UITableViewCellStyle::Default, identifier);
            for (const auto& spec : kPlainLabels) {
                auto label = UIView::make<UILabel>(spec.frame);
                label->setFont(UIFont::fontWithName(spec.font, spec.size));
                cell->contentView()->addSubview(label);
            }
        }
        const auto& row = sections[at->section()][at->row()];
        auto departure = row->departureScheduledLocalDateTime();
        auto date = departure ? ORBFormatAndStringHelper::formatShortAndNice(departure) : nullptr;
        const std::shared_ptr<NSString> texts[] = {
            date ? date : NSStr(""), plainTimeOf(departure), nameOf(row->originData()),
            plainTimeOf(row->arrivalScheduledLocalDateTime()), nameOf(row->destinationData())};
        const auto& labels = cell->contentView()->subviews();
        for (std::size_t i = 0; i < 5 && i < labels.size(); ++i)
            if (auto label = as<UILabel>(labels[i])) label->setText(texts[i]);
        return cell;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& at) override {
        return at->row() + 1 == sections[at->section()].size() ? kORBTravelHistoryLastRowHeight
                                                               : kORBTravelHistoryRowHeight;
    }
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, std::size_t) override {
        return kORBTravelHistoryHeaderHeight;
    }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::size_t section) override {
        auto header = UIView::make(CGRectMake(0, 0, 320, kORBTravelHistoryHeaderHeight));
        header->setBackgroundColor(UIColor::darkGrayColor());
        auto title = UIView::make<UILabel>(CGRectMake(15, 0, 290, kORBTravelHistoryHeaderHeight));
        title->setFont(UIFont::fontWithName("HelveticaNeueLTStd-Bd", 13));
        title->setTextColor(UIColor::whiteColor());
        const auto& first = sections[section].front();
        title->setText(
            NSString::stringWithFormat("%@ - %@", nameOf(first->originData()), nameOf(first->destinationData())));
        header->addSubview(title);
        return header;
    }
};

// ---- The list figures ---------------------------------------------------------------------------------

// Each iteration: the screen `make` answers pushed without animation, its
// first frame composed, its table scrolled to the end; the pop is not timed.
template <class Make>
void pushAndScroll(benchmark::State& state, const Make& make) {
    auto app = launch();
    auto navigation = navigationIn(*app);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto [screen, table] = make();
        navigation->pushViewController(screen, false);
        tick(*app);
        scrollToEnd(*app, *table());
        state.SetIterationTime(since(start));
        (void)navigation->popViewControllerAnimated(false);
        app->advance(0.1);
    }
}

using TableOf = std::function<std::shared_ptr<UITableView>()>;

// A new history screen, and the way to its table.
std::pair<std::shared_ptr<UIViewController>, TableOf> historyScreen() {
    auto history = UIViewController::make<ORBTravelHistoryViewController>();
    return {history, TableOf([history] { return history->tableView(); })};
}

// A new plain table over the stored rows, and the way to its table.
std::pair<std::shared_ptr<UIViewController>, TableOf> plainScreen() {
    auto plain = UITableViewController::makeWithStyle<PlainHistory>(UITableViewStylePlain);
    plain->fetchRows();
    return {plain, TableOf([plain] { return plain->tableView(); })};
}

void BM_List(benchmark::State& state) { pushAndScroll(state, historyScreen); }
BENCHMARK(BM_List)->Name("History/List")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainTable(benchmark::State& state) { pushAndScroll(state, plainScreen); }
BENCHMARK(BM_PlainTable)->Name("History/PlainTable")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeaderNibs(benchmark::State& state) {
    auto app = launch();
    auto history = UIViewController::make<ORBTravelHistoryViewController>();
    (void)history->view();
    auto& table = *history->tableView();
    const std::size_t sections = history->numberOfSectionsInTableView(table);
    for (auto _ : state)
        for (std::size_t s = 0; s < sections; ++s)
            benchmark::DoNotOptimize(history->tableViewViewForHeaderInSection(table, s));
}
BENCHMARK(BM_HeaderNibs)->Name("History/HeaderNibs")->Unit(benchmark::kMillisecond);

// ---- The insertion figures ----------------------------------------------------------------------------

// Each iteration, untimed: `show` puts the screen up and answers its table;
// the save of the 100 rows is made. Timed: the merge, then what `follow`
// does. Untimed again: the rows deleted, the screen popped.
template <class Show, class Follow>
void mergeAndFollow(benchmark::State& state, const Show& show, const Follow& follow) {
    auto app = launch();
    auto navigation = navigationIn(*app);
    for (auto _ : state) {
        auto [screen, table] = show();
        navigation->pushViewController(screen, false);
        tick(*app);
        const auto saved = savedInsertion();
        const auto start = Clock::now();
        CDK_defaultContext()->mergeChangesFromContextDidSaveNotification(saved);
        follow(*app, screen);
        state.SetIterationTime(since(start));
        if (table()->numberOfSections() != static_cast<std::size_t>(kReservations + kInsertedReservations))
            state.SkipWithError("the shown table did not take the new sections");
        (void)navigation->popViewControllerAnimated(false);
        app->advance(0.1);
        // The way to the table holds the screen too: both let go, so that the
        // deletion below animates on no screen and ends nothing in the next
        // iteration's timed ticks.
        const std::weak_ptr<UIViewController> popped = screen;
        screen.reset();
        table = nullptr;
        if (!popped.expired()) state.SkipWithError("the popped screen outlived its iteration");
        removeInsertion();
        app->advance(0.1);
    }
}

void BM_Insert100(benchmark::State& state) {
    mergeAndFollow(state, historyScreen,
                   [](UITestApp& app, const std::shared_ptr<UIViewController>&) { tickThroughUpdate(app); });
}
BENCHMARK(BM_Insert100)->Name("History/Insert100")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Insert100Merge(benchmark::State& state) {
    mergeAndFollow(state, historyScreen, [](UITestApp&, const std::shared_ptr<UIViewController>&) {});
}
BENCHMARK(BM_Insert100Merge)->Name("History/Insert100Merge")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InsertReload(benchmark::State& state) {
    mergeAndFollow(state, plainScreen, [](UITestApp& app, const std::shared_ptr<UIViewController>& screen) {
        auto plain = std::static_pointer_cast<PlainHistory>(screen);
        plain->fetchRows();
        plain->tableView()->reloadData();
        tick(app);
    });
}
BENCHMARK(BM_InsertReload)->Name("History/InsertReload")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The names ----------------------------------------------------------------------------------------

// 10,000 last names from a fixed generator: one to three parts of Nordic,
// German and plain syllables, mostly lower case, some with spaces around.
const std::vector<std::string>& generatedNames() {
    static const std::vector<std::string> names = [] {
        const char* const syllables[] = {"ø",  "de", "gå", "rd",  "mül", "ler", "æs",  "ström", "ß",  "kar",
                                         "ly", "nd", "å",  "sen", "ØS",  "by",  "Dal", "hé",    "ne", "berg"};
        std::vector<std::string> made;
        std::uint32_t seed = 62;
        const auto next = [&seed](std::uint32_t below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        for (int n = 0; n < kNames; ++n) {
            std::string name = next(4) == 0 ? "  " : "";
            const std::uint32_t parts = 1 + next(3);
            for (std::uint32_t p = 0; p < parts; ++p) {
                if (p) name += ' ';
                for (std::uint32_t s = 0, count = 2 + next(3); s < count; ++s) name += syllables[next(20)];
            }
            if (next(4) == 0) name += ' ';
            made.push_back(std::move(name));
        }
        return made;
    }();
    return names;
}

void BM_NamePreparation(benchmark::State& state) {
    std::vector<std::shared_ptr<NSString>> names;
    for (const auto& name : generatedNames()) names.push_back(NSStr(name));
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(ORBAddAnonymousTravelViewController::preparedLastName(name));
}
BENCHMARK(BM_NamePreparation)->Name("History/NamePreparation")->Unit(benchmark::kMillisecond);

// Every `from` (one UTF-16 unit) in the text replaced by the two letters of `to`.
std::u16string replacedIn(const std::u16string& text, char16_t from, const char16_t (&to)[3]) {
    std::u16string out;
    out.reserve(text.size() + 8);
    for (char16_t unit : text) {
        if (unit == from)
            out.append(to, 2);
        else
            out.push_back(unit);
    }
    return out;
}

std::u16string upperCasedWithICU(const std::u16string& text) {
    std::u16string upper(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), text.data(),
                                        static_cast<int32_t>(text.size()), "", &status);
    upper.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return upper;
}

std::u16string preparedWithICU(const std::u16string& text) {
    return replacedIn(replacedIn(replacedIn(upperCasedWithICU(text), u'\u00C5', u"AA"), u'\u00C6', u"AE"), u'\u00D8',
                      u"OE");
}

void BM_NamePreparationICU(benchmark::State& state) {
    std::vector<std::u16string> names;
    for (const auto& name : generatedNames()) {
        std::u16string utf16(name.size() + 1, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, name.data(),
                      static_cast<int32_t>(name.size()), &status);
        utf16.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        names.push_back(std::move(utf16));
    }
    // The two agree on every name without spaces around (the reference trims nothing).
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& name = generatedNames()[i];
        if (name.front() == ' ' || name.back() == ' ') continue;
        std::string ours = ORBAddAnonymousTravelViewController::preparedLastName(NSStr(name))->text();
        std::u16string theirs = preparedWithICU(names[i]);
        std::string theirsUTF8(theirs.size() * 3 + 1, '\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(theirsUTF8.data(), static_cast<int32_t>(theirsUTF8.size()), &length, theirs.data(),
                    static_cast<int32_t>(theirs.size()), &status);
        theirsUTF8.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        if (ours != theirsUTF8) {
            state.SkipWithError(("the preparations differ on " + name + ": " + ours + " / " + theirsUTF8).c_str());
            return;
        }
    }
    for (auto _ : state)
        for (const auto& name : names) benchmark::DoNotOptimize(preparedWithICU(name));
}
BENCHMARK(BM_NamePreparationICU)->Name("History/NamePreparationICU")->Unit(benchmark::kMillisecond);

}  // namespace account_history_bench

// The feedback list screen with a thread of 200 messages (some with web
// links, phone numbers, addresses or dates in them, a few lines each, the
// user's and the developers' in turn), shown by the feedback manager as it
// shows kit screens, on the manual clock. Each run reloads the list as the
// manager's loading-finished notice does (updateList: every row's height
// measured, the rows in view made again) and then scrolls the table from its
// top to its end by 60 points a display tick: the table tiles, each new row's
// cell lays out its labels (the attributed label styles the text and finds
// its links), the tick lays out and draws what changed, and the screen's frame
// is composed.
//
// variant:0 (plain)     the reference: the same three sections, rows and
//                       heights in a plain table controller, each message
//                       row two plain UILabels of the same fonts, colours,
//                       alignment and frames, its height measured the same
//                       way.
// variant:1 (screen)    the screen; ratio is its time over the reference's.
// variant:2 (no links)  the screen with its labels' link detection off:
//                       link_detection_share is the part of the screen's
//                       time that the detection takes.
// Counters: ms_per_run and cpu_ms_per_run (the main thread's; means),
// ticks per run, content_height, links_in_view (links the labels of the rows
// in view found at the end); ratio and link_detection_share also from CPU time
// (_cpu), which a busy machine disturbs less. Goal: ratio at most 2.5. Needs
// no display.
//
// First figures (Release, shared 4-core machine, three runs): about 290 ms
// for the reference and 305 to 320 ms for the screen, 283 ticks a run: ratio
// 1.05 to 1.07. Link detection takes 0 to 5 % of the screen's time (within
// the noise; a profile puts it at 1 to 3 %); half the time of both goes to
// composing and drawing the frames (pixman).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchKitScreenApp.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKAttributedLabel.h"
#include "DistKitScreens/DKFeedbackListViewCell.h"
#include "DistKitScreens/DKFeedbackListViewController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/NSString+NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main thread's CPU time in milliseconds: all the work is on it.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr int kMessages = 200;
constexpr NSTimeInterval kTick = 1.0 / 60;
constexpr CGFloat kStep = 60;  // points scrolled a tick
constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";
constexpr double kLaunchDate = 400000000;  // 4 September 2013, 15:06:40 GMT

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "FeedbackListBench: %s\n", what.c_str());
    std::exit(1);
}

// The text of message i: plain remarks, and every so often a web link, a
// phone number, an address or a date among them; a few run over several lines.
std::string messageText(int i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
        case 0:
            return "Thanks, build " + n + " fixes the gate change alert.";
        case 1:
            return "The details of incident " + n + " are on https://status.example.com/incidents/" + n +
                   " and the workaround on www.example.com/help.";
        case 2:
            return "Please call us on +1 415 555 01" + std::to_string(10 + i % 90) + " if the pass does not open.";
        case 3:
            return "Our support desk moved to 221 Baker Street, London NW1 6XE; letters reach us there.";
        case 4:
            return "We plan to ship the fix on Tuesday, March 4 at 10:00, together with the new seat maps.";
        case 5:
            return "After the update the boarding pass for my connecting flight stayed on the old gate although "
                   "the airport screens showed the new one, and the reminder came twenty minutes late. Message " +
                   n + ".";
        case 6:
            return "Works again. Thank you!";
        default:
            return "Could the trip list show the terminal as well? At large airports the gate alone does not say "
                   "which security line to take, and the walk between terminals can take half an hour.";
    }
}

std::vector<std::shared_ptr<DKFeedbackMessage>> thread() {
    std::vector<std::shared_ptr<DKFeedbackMessage>> messages;
    for (int i = 0; i < kMessages; ++i) {
        auto message = DKFeedbackMessage::message();
        message->setText(messageText(i));
        message->setStatus(DKFeedbackMessageStatusRead);
        message->setUserMessage(i % 2 == 1);
        message->setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate - 3600.0 * 7 * i));
        messages.push_back(message);
    }
    return messages;
}

struct Setting {
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<DKFeedbackManager> manager;
};

// The home, the app, the shared kit manager and its feedback manager holding
// the thread (from its file, as on a launch); made once.
Setting& setting() {
    static Setting made = [] {
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("GMT"));
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate);
        Setting s;
        s.app = benchKitScreenApp("FeedbackListBench", "feedback-list-bench", FEEDBACK_LIST_BENCH_BUNDLE, options);
        DKKitManager::sharedKitManager()->configureWithIdentifier(std::string(kAppIdentifier));
        s.manager = DKKitManager::sharedKitManager()->feedbackManager();
        if (!s.manager) fail("no feedback manager");
        // Nothing is fetched: a closed local port, and a check that has just happened.
        s.manager->setServerURL("http://127.0.0.1:9/");
        std::filesystem::create_directories(dk_settingsDir());
        const auto messages = thread();
        NSKeyedArchiver archiver;
        archiver.encodeObject(NSArray::arrayWithObjects(std::vector<id>(messages.begin(), messages.end())),
                              "KitFeedbackMessages");
        if (!archiver.encodedData()->writeToFile(dk_settingsDir() + "/DKFeedbackManager.plist", true))
            fail("the thread was not written");
        s.manager->loadMessages();
        if (s.manager->numberOfMessages() != kMessages) fail("the manager did not load the thread");
        return s;
    }();
    return made;
}

// The screen with its labels' link detection off.
class ListWithoutLinkDetection : public DKFeedbackListViewController {
public:
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override {
        auto cell = DKFeedbackListViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
        if (const auto message = std::dynamic_pointer_cast<DKFeedbackListViewCell>(cell))
            message->labelText()->setDataDetectorTypes(0);
        return cell;
    }
};

// The reference: the screen's sections (the write button under a 30-point
// header, the messages, the delete button; the user has no data, so the
// screen shows no user button) with plain cells; a
// message row holds a title and a text label placed as the screen's cell
// places its labels.
class PlainMessageList : public UITableViewController {
public:
    explicit PlainMessageList(std::shared_ptr<DKFeedbackManager> manager) : manager_(std::move(manager)) {}

    void viewDidLoad() override {
        UITableViewController::viewDidLoad();
        tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    }

    std::size_t numberOfSectionsInTableView(UITableView&) override { return 3; }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t section) override {
        return section == 1 ? manager_->numberOfMessages() : 1;
    }
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, std::size_t section) override {
        if (section == 0) return 30;
        return std::nullopt;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override {
        if (indexPath->section() != 1) return 44;
        return messageHeight(*manager_->messageAtIndex(indexPath->row()), view()->bounds().size.width);
    }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override {
        if (indexPath->section() != 1) {
            auto cell = tableView.dequeueReusableCellWithIdentifier(NSStr("button"));
            if (!cell) cell = UITableViewCell::make(UITableViewCellStyle::Default, NSStr("button"));
            cell->textLabel()->setText(NSStr(indexPath->section() == 0 ? "Write a Response" : "Delete All"));
            return cell;
        }
        auto cell = tableView.dequeueReusableCellWithIdentifier(NSStr("message"));
        if (!cell) {
            cell = UITableViewCell::make(UITableViewCellStyle::Default, NSStr("message"));
            cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
            auto title = UIView::make<UILabel>(CGRectZero);
            title->setFont(UIFont::systemFontOfSize(12));
            title->setTag(1);
            cell->contentView()->addSubview(title);
            auto text = UIView::make<UILabel>(CGRectZero);
            text->setFont(UIFont::systemFontOfSize(15));
            text->setNumberOfLines(0);
            text->setTag(2);
            cell->contentView()->addSubview(text);
        }
        const auto message = manager_->messageAtIndex(indexPath->row());
        const CGFloat width = view()->bounds().size.width;
        const CGFloat height = messageHeight(*message, width);
        const auto white = UIColor::whiteColor();
        const NSTextAlignment alignment = message->userMessage() ? NSTextAlignmentRight : NSTextAlignmentLeft;
        cell->contentView()->setBackgroundColor(white);
        const auto title = std::static_pointer_cast<UILabel>(cell->contentView()->viewWithTag(1));
        title->setBackgroundColor(white);
        title->setTextColor(UIColor::colorWithWhite(75.0 / 255, 1));
        title->setTextAlignment(alignment);
        title->setText(timeFormatter()->stringFromDate(message->date()));
        title->setFrame(CGRectMake(10, 11, width - 20, 15));
        const auto text = std::static_pointer_cast<UILabel>(cell->contentView()->viewWithTag(2));
        text->setBackgroundColor(white);
        text->setTextColor(UIColor::colorWithWhite(25.0 / 255, 1));
        text->setTextAlignment(alignment);
        text->setText(NSStr(message->text().value_or("")));
        text->setFrame(CGRectMake(10, 25, width - 20, height - 30));
        return cell;
    }

private:
    // The text in the system font 15 within the width less 20, plus 38, rounded up.
    static CGFloat messageHeight(const DKFeedbackMessage& message, CGFloat width) {
        const auto text = NSStr(message.text().value_or(""));
        const auto attributes =
            NSDictionary::dictionaryWithPairs({{NSStr(NSFontAttributeName), UIFont::systemFontOfSize(15)}});
        const CGRect rect =
            boundingRectWithSize(*text, CGSizeMake(width - 20, FLT_MAX),
                                 NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, attributes);
        return std::ceil(rect.size.height + 38);
    }
    const std::shared_ptr<NSDateFormatter>& timeFormatter() {
        if (!formatter_) {
            formatter_ = std::make_shared<NSDateFormatter>();
            formatter_->setDateStyle(NSDateFormatterStyle::NSDateFormatterMediumStyle);
            formatter_->setTimeStyle(NSDateFormatterStyle::NSDateFormatterNoStyle);
        }
        return formatter_;
    }

    std::shared_ptr<DKFeedbackManager> manager_;
    std::shared_ptr<NSDateFormatter> formatter_;
};

enum class Variant { Plain, Screen, NoLinks };

// Milliseconds per run of the reference and of the screen: wall and CPU.
struct PerRun {
    double wall = 0, cpu = 0;
};
PerRun& plainRun() {
    static PerRun value;
    return value;
}
PerRun& screenRun() {
    static PerRun value;
    return value;
}

// Shows the list as the manager shows kit screens; answers it and its table.
std::shared_ptr<UITableViewController> show(Setting& s, Variant variant) {
    std::shared_ptr<UITableViewController> list;
    switch (variant) {
        case Variant::Plain:
            list = UITableViewController::makeWithStyle<PlainMessageList>(UITableViewStyleGrouped, s.manager);
            break;
        case Variant::Screen:
            list = DKKitBaseViewController::makeWithStyleModal<DKFeedbackListViewController>(UITableViewStyleGrouped,
                                                                                             true);
            break;
        case Variant::NoLinks:
            list = DKKitBaseViewController::makeWithStyleModal<ListWithoutLinkDetection>(UITableViewStyleGrouped, true);
            break;
    }
    s.manager->setLastCheck(NSDate::date());
    s.manager->showView(list);
    s.app->advance(1);
    return list;
}

void BM_FeedbackList(benchmark::State& state) {
    auto& s = setting();
    const auto variant = static_cast<Variant>(state.range(0));
    const auto list = show(s, variant);
    const auto table = list->tableView();
    if (!table || !table->window()) fail("the list is not shown");
    double milliseconds = 0, cpuMilliseconds = 0;
    double ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table->setContentOffset(CGPointMake(0, 0), false);
        s.app->advance(kTick);
        state.ResumeTiming();
        const auto start = Clock::now();
        const double cpuStart = threadMilliseconds();
        if (const auto screen = std::dynamic_pointer_cast<DKFeedbackListViewController>(list)) {
            screen->updateList();
        } else {
            table->reloadData();
            table->layoutIfNeeded();
        }
        s.app->advance(kTick);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        const CGFloat end = table->contentSize().height - table->bounds().size.height;
        while (table->contentOffset().y < end) {
            table->setContentOffset(CGPointMake(0, std::min(end, table->contentOffset().y + kStep)), false);
            s.app->advance(kTick);
            benchmark::DoNotOptimize(UIScreenComposeFrame());
            ++ticks;
        }
        milliseconds += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        cpuMilliseconds += threadMilliseconds() - cpuStart;
    }
    state.counters["content_height"] = table->contentSize().height;
    // The rows in view at the end: their texts' links, as found (none on the plain labels).
    double links = 0;
    for (const auto& cell : table->visibleCells()) {
        if (const auto message = std::dynamic_pointer_cast<DKFeedbackListViewCell>(cell))
            links += message->labelText()->links() ? static_cast<double>(message->labelText()->links()->count()) : 0;
    }
    state.counters["links_in_view"] = links;
    if (variant == Variant::Screen && links == 0) state.SkipWithError("the screen's labels found no links");
    const double runs = static_cast<double>(state.iterations());
    const PerRun perRun{milliseconds / runs, cpuMilliseconds / runs};
    state.counters["ms_per_run"] = perRun.wall;
    state.counters["cpu_ms_per_run"] = perRun.cpu;
    state.counters["ticks"] = ticks / runs;
    if (variant == Variant::Plain) plainRun() = perRun;
    if (variant == Variant::Screen) {
        screenRun() = perRun;
        if (plainRun().wall > 0) state.counters["ratio"] = perRun.wall / plainRun().wall;
        if (plainRun().cpu > 0) state.counters["ratio_cpu"] = perRun.cpu / plainRun().cpu;
    }
    if (variant == Variant::NoLinks && screenRun().wall > 0) {
        state.counters["link_detection_share"] = (screenRun().wall - perRun.wall) / screenRun().wall;
        state.counters["link_detection_share_cpu"] = (screenRun().cpu - perRun.cpu) / screenRun().cpu;
    }
    s.app->window()->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    s.app->advance(1);
}
BENCHMARK(BM_FeedbackList)
    ->ArgName("variant")
    ->Arg(static_cast<int>(Variant::Plain))
    ->Arg(static_cast<int>(Variant::Screen))
    ->Arg(static_cast<int>(Variant::NoLinks))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

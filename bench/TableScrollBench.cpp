// Table scrolling: a plain table of 1,000 rows of 60 points filling the
// 4-inch screen, each cell showing two labels and an image (the subtitle
// style), flicked through by a finger one display tick at a time: every
// iteration is one tick of 1/60 s on the manual clock in which the finger
// may move, the scroll view's pan and deceleration move the content, the
// table tiles (cells leave, wait in the reuse queue and come back for other
// rows, filled by the data source), the tick lays out and draws what changed,
// and the screen's frame is composed. The finger flicks 360 points in 10 ticks
// and lifts; the content decelerates until it rests, then the next flick
// follows, towards the end of the table and back.
// Reference: composing a still frame of the same table (nothing moves).
// Goal: a scrolling tick within 1.5 times the still frame, and no more cells
// ever made than the rows in view plus two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

constexpr std::size_t kRows = 1000;
constexpr CGFloat kRowHeight = 60;
constexpr NSTimeInterval kTick = 1.0 / 60;
constexpr int kFlickTicks = 10;
constexpr CGFloat kFlickStep = 36;

// Rows of a flight list: a title, a detail line and a 40-point icon, through
// the reuse queue; counts the cells it had to make.
class FlightRows : public NSObject, public UITableViewDataSource {
public:
    std::size_t cellsMade = 0;
    std::shared_ptr<NSString> identifier = NSString::stringWithText("flight");
    std::vector<std::shared_ptr<UIImage>> icons;

    FlightRows() {
        // Four icons of 80 × 80 pixels at scale 2, each its own colour with a lighter ring.
        const uint32_t colours[] = {0xff1f6fb2, 0xffc0392b, 0xff27ae60, 0xfff39c12};
        for (uint32_t colour : colours) {
            std::vector<uint32_t> pixels(80 * 80, colour);
            for (std::size_t y = 0; y < 80; ++y)
                for (std::size_t x = 0; x < 80; ++x) {
                    const double d = std::hypot(x - 39.5, y - 39.5);
                    if (d > 28 && d < 34) pixels[y * 80 + x] = 0xffffffff;
                }
            icons.push_back(std::make_shared<UIImage>(80, 80, std::move(pixels), 2));
        }
    }

    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return kRows; }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::make(UITableViewCellStyle::Subtitle, identifier);
            ++cellsMade;
        }
        const std::size_t row = indexPath->row();
        cell->textLabel()->setText(NSString::stringWithText("SK " + std::to_string(400 + row % 600) + " Oslo – " +
                                                            (row % 2 ? "Stockholm" : "Copenhagen")));
        cell->detailTextLabel()->setText(NSString::stringWithText("Departs " + std::to_string(6 + row % 16) + ":" +
                                                                  (row % 4 ? "35" : "05") + ", gate " +
                                                                  std::to_string(1 + row % 40)));
        cell->imageView()->setImage(icons[row % icons.size()]);
        return cell;
    }
};

class TableScrollDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        table = UIView::make<UITableView>(CGRectMake(0, 20, 320, 548));
        table->setRowHeight(kRowHeight);
        table->setDataSource(rows);
        window_->addSubview(table);
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<FlightRows> rows = std::make_shared<FlightRows>();
    std::shared_ptr<UITableView> table;

private:
    std::shared_ptr<UIWindow> window_;
};

std::unique_ptr<UITestApp> launch() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIKitRegisterClasses();
        NSRegisterClass({.name = "TableScrollBenchDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<TableScrollDelegate>();
                         }});
    });
    auto app = std::make_unique<UITestApp>("TableScrollBenchDelegate");
    app->advance(kTick);  // the first layout and frame
    UIScreenComposeFrame();
    return app;
}

// The most rows a 548-point table of 60-point rows can show at once.
double mostVisibleRows() { return std::ceil(548 / kRowHeight) + 1; }

void BM_ScrollTableTick(benchmark::State& state) {
    auto app = launch();
    auto delegate = app->delegateAs<TableScrollDelegate>();
    const auto application = app->application();
    auto& table = *delegate->table;
    const CGFloat bottom = table.contentSize().height - table.bounds().size.height;

    int flickTick = -1;     // ticks into the current flick; -1 between flicks
    bool downwards = true;  // towards the end of the table
    CGFloat fingerY = 0;
    std::size_t mostCells = 0;
    CGFloat farthest = 0;
    for (auto _ : state) {
        if (flickTick < 0 && !table.isDecelerating() && !table.isDragging()) {
            const CGFloat offset = table.contentOffset().y;
            if (offset >= bottom - 1) downwards = false;
            if (offset <= 1) downwards = true;
            fingerY = downwards ? 500 : 100;
            application->sendScreenTouch(UITouchPhase::Began, CGPointMake(160, fingerY));
            flickTick = 0;
        } else if (flickTick >= 0 && flickTick < kFlickTicks) {
            fingerY += downwards ? -kFlickStep : kFlickStep;
            application->sendScreenTouch(UITouchPhase::Moved, CGPointMake(160, fingerY));
            ++flickTick;
        } else if (flickTick == kFlickTicks) {
            application->sendScreenTouch(UITouchPhase::Ended, CGPointMake(160, fingerY));
            flickTick = -1;
        }
        app->advance(kTick);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        mostCells = std::max(mostCells, table.visibleCells().size());
        farthest = std::max(farthest, table.contentOffset().y);
    }
    state.counters["cellsMade"] = static_cast<double>(delegate->rows->cellsMade);
    state.counters["mostCellsShown"] = static_cast<double>(mostCells);
    state.counters["farthest"] = farthest;
    if (static_cast<double>(delegate->rows->cellsMade) > mostVisibleRows() + 2) {
        state.SkipWithError(("made " + std::to_string(delegate->rows->cellsMade) + " cells").c_str());
    }
    if (state.iterations() > 30 && farthest < kRowHeight) state.SkipWithError("the table did not scroll");
}
BENCHMARK(BM_ScrollTableTick)->Unit(benchmark::kMicrosecond);

void BM_StillTableFrame(benchmark::State& state) {
    auto app = launch();
    auto delegate = app->delegateAs<TableScrollDelegate>();
    for (auto _ : state) benchmark::DoNotOptimize(UIScreenComposeFrame());
    state.counters["cellsMade"] = static_cast<double>(delegate->rows->cellsMade);
}
BENCHMARK(BM_StillTableFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

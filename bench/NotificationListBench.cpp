// The notification list's rebuild with 100 rows and the opening of one cell,
// against the floor: the same 100 cell views from the cell's interface file,
// with the same texts, stacked in a scroll view. Both end with one frame
// composed; the list's figure also runs the 0.5 s layout of the opening to its
// end on the manual clock (its display ticks lay out, draw and commit).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchQuietConsole.h"
#include "Cells/ORBNotificationCell.h"
#include "Controllers/Notifications/ORBNotificationViewController.h"
#include "Controllers/ORBViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace {

constexpr std::time_t kNow = 1797327660;
constexpr int kRows = 100;
constexpr std::size_t kOpenedRow = 50;

std::string titleOf(int row) { return "Notification number " + std::to_string(row); }
std::string textOf(int row) {
    return "The message of notification " + std::to_string(row) + ", long enough to take two lines in the cell.";
}

// The app's host with 100 read rows in an in-memory store, and the list as
// the container's open right panel.
struct ListHost {
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<ORBNotificationViewController> list;

    ListHost() {
        bench::useTemporaryHome("notification-list-bench");
        app = bench::launchFrontPageHost(kNow);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        for (int row = 0; row < kRows; ++row) {
            auto notification = NotificationMO::insertInManagedObjectContext(context);
            notification->setMessageType(NSStr(row % 3 ? "Message" : "Checkin"));
            notification->setMessageTitle(NSStr(titleOf(row)));
            notification->setMessageText(NSStr(textOf(row)));
            notification->setPnr(NSStr("AB12CD"));
            notification->setMessageDate(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow - 600 * row)));
            notification->setIsReadValue(true);
        }
        (void)CDK_save(context);
        auto root = UIViewController::make<ORBViewController>();
        list = UIViewController::make<ORBNotificationViewController>();
        auto menu = SMMenuController::makeWithRootViewController(root);
        menu->setRightController(list);
        app->delegateAs<front_page_tests::FrontPageAppDelegate>()->setMenuController(menu);
        app->advance(1.0);
        menu->showRightController(false);
        app->advance(1.0);
    }
};

void ListRebuildAndOpen(benchmark::State& state) {
    ListHost host;
    if (host.list->numberOfRows() != kRows) return state.SkipWithError("the list does not show the stored rows");
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        host.list->propViews(false);
        host.list->openCloseTouched(host.list->cellViewControllers().at(kOpenedRow)->openCloseButton());
        host.app->advance(kORBNotificationLayoutDuration);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
    }
    if (host.list->selectedViewController() != host.list->cellViewControllers().at(kOpenedRow))
        state.SkipWithError("the cell did not open");
}

// The floor: the cell's interface file through UINib, its labels given the
// row's texts, the views stacked at the cells' closed heights in a scroll view
// of the list's column, which is hidden meanwhile.
void NibCellsInScrollView(benchmark::State& state) {
    ListHost host;
    auto panel = host.list->view();
    auto nib = UINib::nibWithNibName("ORBNotificationCell", nullptr);
    const CGFloat height = host.list->cellViewControllers().front()->getCollapsedHeight();
    // The list's own column is hidden: the frame composes the floor's 100
    // cells, not those stacked over the list's 100.
    host.list->scrollView()->setHidden(true);
    host.app->advance(0);
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto scroll = UIView::make<UIScrollView>(host.list->scrollView()->frame());
        std::vector<std::shared_ptr<ORBNotificationCell>> owners;
        for (int row = 0; row < kRows; ++row) {
            auto owner = std::make_shared<ORBNotificationCell>();
            (void)nib->instantiateWithOwner(owner, nullptr);
            owner->headerLabel()->setText(NSStr(titleOf(row)));
            owner->timeLabel()->setText(NSStr("10 minutes ago"));
            owner->mainTextLabel()->setText(NSStr(textOf(row)));
            if (auto title = owner->changeButtonTitleLabel()) title->setText(NSStr("Show trip"));
            owner->messageView()->setFrame(CGRectMake(0, height * row, kORBNotificationCellWidth, height));
            scroll->addSubview(owner->messageView());
            owners.push_back(owner);
        }
        scroll->setContentSize(CGSizeMake(0, height * kRows));
        panel->addSubview(scroll);
        host.app->advance(0);  // the tick of this pass: commit, layout and drawing
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        scroll->removeFromSuperview();
        host.app->advance(0);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ListRebuildAndOpen)->Name("NotificationList/RebuildAndOpen")->Unit(benchmark::kMillisecond);
BENCHMARK(NibCellsInScrollView)->Name("NotificationList/NibCellsFloor")->Unit(benchmark::kMillisecond);

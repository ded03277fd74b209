// The trip summary on view (from viewWillAppear to viewWillDisappear): the
// refresh broadcast of its own booking handed to its delegate, and the
// navigation bar with the logo and the close button. The title view asks the
// reachability monitor, which runs a thread: these tests have a program of
// their own.
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "TripSummaryTest.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace trip_summary_tests {
namespace {

// The refresh broadcast reaches the delegate only while the summary is on
// view, and only for its own booking's reference.
TEST_F(TripSummaryScreen, TheRefreshBroadcastOfItsBookingGoesToTheDelegateWhileOnView) {
    auto summary = summaryOf(returnTrip());
    auto recorder = std::make_shared<RebuildRecorder>();
    summary->setDelegate(recorder);
    auto post = [](const id& object) {
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, object);
    };
    post(NSStr("WMTS01"));
    EXPECT_TRUE(recorder->asked.empty()) << "not on view yet";

    summary->viewWillAppear(false);
    summary->viewWillAppear(false);
    post(NSStr("WMRT01"));
    post(NSNumber::numberWithInt(1));
    post(nullptr);
    EXPECT_TRUE(recorder->asked.empty()) << "another booking, or no reference";
    post(NSStr("WMTS01"));
    ASSERT_EQ(recorder->asked.size(), 1u) << "once, however often it appeared";
    EXPECT_EQ(recorder->asked[0], summary);

    summary->viewWillDisappear(false);
    post(NSStr("WMTS01"));
    EXPECT_EQ(recorder->asked.size(), 1u) << "covered by the purchase's screen";
    summary->viewWillAppear(false);
    post(NSStr("WMTS01"));
    EXPECT_EQ(recorder->asked.size(), 2u);
    summary->viewWillDisappear(false);
}

// The navigation bar: the logo, a close button that pops the summary, no back
// button.
TEST_F(TripSummaryScreen, TheNavigationBarHasTheLogoAndACloseButton) {
    auto summary = summaryOf(returnTrip());
    auto root = UIViewController::make();
    auto navigation = UINavigationController::makeWithRootViewController(root);
    navigation->pushViewController(summary, false);
    summary->viewWillAppear(false);
    auto item = summary->navigationItem();
    EXPECT_TRUE(item->titleView());
    EXPECT_FALSE(item->leftBarButtonItem());
    EXPECT_TRUE(item->hidesBackButton());
    ASSERT_TRUE(item->rightBarButtonItem());
    auto close = as<UIButton>(item->rightBarButtonItem()->customView());
    ASSERT_TRUE(close);
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(navigation->viewControllers(), std::vector<std::shared_ptr<UIViewController>>{root});
    summary->viewWillDisappear(false);
}

}  // namespace
}  // namespace trip_summary_tests

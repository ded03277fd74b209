// Refresh controls in a table controller's table, pulled by the driver's
// drags on the manual clock: a pull past the trigger sends value changed once
// and holds the control open until endRefreshing, a short pull does nothing,
// and refreshing begun or ended from code opens and closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControllerLog.h"

namespace refresh_control_tests {

using controller_log::ControllerLogTest;
using controller_log::rootMaker;

// Thirty rows, a refresh control whose value changes it counts, and the
// deepest pull the table has shown (how far the content went below its top).
class FeedbackList : public UITableViewController {
public:
    void viewDidLoad() override {
        UITableViewController::viewDidLoad();
        auto control = UIRefreshControl::make();
        control->addTarget(self(), "reloadList", UIControlEventValueChanged, [this](const id&, const id&, const id&) {
            ++reloads;
            if (onReload) onReload();
        });
        setRefreshControl(control);
    }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return 30; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>&) override {
        auto identifier = NSString::stringWithText("message");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        return cell ? cell : UITableViewCell::make(UITableViewCellStyle::Default, identifier);
    }
    void scrollViewDidScroll(UIScrollView& scrollView) override {
        deepestPull = std::max(deepestPull, -scrollView.contentOffset().y);
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { motionCalls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { motionCalls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        motionCalls.push_back("didEndScrollingAnimation");
    }
    int reloads = 0;
    std::vector<std::string> motionCalls;
    CGFloat deepestPull = 0;
    std::function<void()> onReload;
};

class UIRefreshControlTest : public ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        list = UIViewController::make<FeedbackList>();
        rootMaker() = [list = list] { return list; };
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        app->advance(0.1);
        table = list->tableView();
    }
    void TearDown() override {
        app.reset();
        ControllerLogTest::TearDown();
    }
    // A finger pulls the content down by distance points (from the screen's
    // y 150) in half a second, lifts, and the content settles.
    void pull(CGFloat distance) {
        list->deepestPull = 0;
        app->drag(CGPointMake(160, 150), CGPointMake(160, 150 + distance), 0.5, 20);
        app->advance(1);
    }
    CGFloat offsetY() const { return table->contentOffset().y; }
    CGFloat topInset() const { return table->contentInset().top; }

    std::shared_ptr<FeedbackList> list;
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<UITableView> table;
};

TEST_F(UIRefreshControlTest, APullPastTheTriggerRefreshesOnceAndAShortOneDoesNothing) {
    struct Case {
        CGFloat finger;
        bool triggers;
    };
    // The finger travels further than the content moves (the rubber band).
    const Case cases[] = {{40, false}, {160, false}, {205, true}, {420, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("finger " + std::to_string(c.finger));
        pull(c.finger);
        EXPECT_EQ(list->deepestPull >= kUIRefreshControlTriggerDistance, c.triggers) << "pulled " << list->deepestPull;
        EXPECT_LT(list->deepestPull, c.finger);
        EXPECT_EQ(list->reloads, c.triggers ? 1 : 0);
        EXPECT_EQ(list->refreshControl()->isRefreshing(), c.triggers);
        if (c.triggers) {
            // Held open: the control shows above the rows.
            EXPECT_EQ(topInset(), kUIRefreshControlHeight);
            EXPECT_EQ(offsetY(), -kUIRefreshControlHeight);
            const CGRect shown =
                list->refreshControl()->convertRectToView(list->refreshControl()->bounds(), table.get());
            EXPECT_TRUE(CGRectContainsRect(table->bounds(), shown));
            list->refreshControl()->endRefreshing();
            app->advance(1);
            list->reloads = 0;
        }
        EXPECT_EQ(topInset(), 0);
        EXPECT_EQ(offsetY(), 0);
    }
}

TEST_F(UIRefreshControlTest, ItStaysUntilEndRefreshingAndANewPullRefreshesAgain) {
    pull(300);
    ASSERT_EQ(list->reloads, 1);
    // The content let go springs straight to the open top, as a release does.
    EXPECT_EQ(offsetY(), -kUIRefreshControlHeight);
    EXPECT_EQ(list->motionCalls, (std::vector<std::string>{"willBeginDecelerating", "didEndDecelerating"}));
    // Pulled again while refreshing: nothing more is sent, and it stays open.
    pull(300);
    EXPECT_EQ(list->reloads, 1);
    app->advance(5);
    EXPECT_TRUE(list->refreshControl()->isRefreshing());
    EXPECT_EQ(offsetY(), -kUIRefreshControlHeight);

    list->refreshControl()->endRefreshing();
    EXPECT_FALSE(list->refreshControl()->isRefreshing());
    app->advance(kUIRefreshControlAnimationDuration / 2);
    EXPECT_GT(offsetY(), -kUIRefreshControlHeight);
    EXPECT_LT(offsetY(), 0);
    app->advance(kUIRefreshControlAnimationDuration);
    EXPECT_EQ(offsetY(), 0);
    EXPECT_EQ(topInset(), 0);

    pull(300);
    EXPECT_EQ(list->reloads, 2);
    EXPECT_TRUE(list->refreshControl()->isRefreshing());
}

TEST_F(UIRefreshControlTest, RefreshEndedByTheActionItselfLetsTheContentGoBack) {
    list->onReload = [this] { list->refreshControl()->endRefreshing(); };
    pull(300);
    EXPECT_EQ(list->reloads, 1);
    EXPECT_FALSE(list->refreshControl()->isRefreshing());
    EXPECT_EQ(topInset(), 0);
    EXPECT_EQ(offsetY(), 0);
    // Back at the top, the next pull refreshes again.
    pull(300);
    EXPECT_EQ(list->reloads, 2);
}

TEST_F(UIRefreshControlTest, BeginRefreshingFromCodeOpensWithoutValueChanged) {
    auto control = list->refreshControl();
    control->beginRefreshing();
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(topInset(), kUIRefreshControlHeight);
    control->beginRefreshing();
    EXPECT_EQ(topInset(), kUIRefreshControlHeight) << "opened once";
    EXPECT_EQ(list->reloads, 0);
    control->endRefreshing();
    control->endRefreshing();
    app->advance(1);
    EXPECT_EQ(topInset(), 0);
    EXPECT_EQ(offsetY(), 0);
    // Taken out while refreshing: the table gets its inset back.
    control->beginRefreshing();
    list->setRefreshControl(nullptr);
    EXPECT_EQ(topInset(), 0);
}

TEST_F(UIRefreshControlTest, SpinnerInTheTintColourAndTheTitleUnderIt) {
    auto control = list->refreshControl();
    control->setTintColor(UIColor::redColor());
    control->beginRefreshing();
    const auto isRed = [](uint32_t p) {
        return basic_view_pixels::alphaOf(p) > 128 && basic_view_pixels::redOf(p) > 200 &&
               basic_view_pixels::blueOf(p) < 60;
    };
    const auto spinner = basic_view_pixels::findInk(*basic_view_pixels::renderView(control), isRed);
    ASSERT_GT(spinner.count, 50u);
    EXPECT_NEAR(spinner.midX(), 320, 4) << "centred (pixels at scale 2)";
    EXPECT_LT(spinner.maxY, 36u * 2) << "above the title's band";
    // Not refreshing and not pulled: no spokes.
    control->endRefreshing();
    app->advance(1);
    EXPECT_EQ(basic_view_pixels::findInk(*basic_view_pixels::renderView(control), isRed).count, 0u);

    control->setAttributedTitle(std::make_shared<NSAttributedString>(NSString::stringWithText("Pull to refresh")));
    const auto title = basic_view_pixels::findPaint(*basic_view_pixels::renderView(control));
    ASSERT_GT(title.count, 0u);
    EXPECT_GE(title.minY, 36u * 2);
    EXPECT_NEAR(title.midX(), 320, 8);
}

}  // namespace refresh_control_tests

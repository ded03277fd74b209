// The notification list as the container's right panel: its rows, the empty
// notice, opening and closing cells, the read mark and the drop-down's
// selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport/BroadcastRecorder.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNotificationCenter.h"
#include "Managers/ORBNotificationManager.h"
#include "NotificationListTest.h"
#include "QuartzCore/CALayer.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

namespace notification_list_tests {

using namespace wayminder::testing;

namespace {

constexpr const char* kSelected = "ORBNotificationSelected";

void postSelected(const std::shared_ptr<NotificationMO>& row) {
    NSNotificationCenter::defaultCenter()->postNotificationName(kSelected, row);
}

void postUpdated() {
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification, nullptr);
}

std::vector<Row> unreadRows(const std::vector<std::string>& titles) {
    std::vector<Row> rows;
    for (const auto& title : titles) rows.push_back({.type = "Message", .title = title, .pnr = "AB12CD"});
    return rows;
}

// The cells' frames must stack from the top at the given heights, 270 wide,
// with a content size of (0, total).
void expectColumn(const ORBNotificationViewController& list, const std::vector<double>& heights) {
    const auto& cells = list.cellViewControllers();
    ASSERT_EQ(cells.size(), heights.size());
    double y = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const CGRect frame = cells[i]->view()->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, 0);
        EXPECT_DOUBLE_EQ(frame.origin.y, y);
        EXPECT_DOUBLE_EQ(frame.size.width, 270);
        EXPECT_DOUBLE_EQ(frame.size.height, heights[i]);
        EXPECT_EQ(cells[i]->view()->superview(), list.scrollView());
        y += heights[i];
    }
    EXPECT_DOUBLE_EQ(list.scrollView()->contentSize().width, 0);
    EXPECT_DOUBLE_EQ(list.scrollView()->contentSize().height, y);
}

std::vector<double> closedHeights(const ORBNotificationViewController& list) {
    std::vector<double> heights;
    for (const auto& cell : list.cellViewControllers()) heights.push_back(cell->getCollapsedHeight());
    return heights;
}

// The rectangle of a view in the window's points.
CGRect onScreen(const std::shared_ptr<UIView>& view) { return view->convertRectToView(view->bounds(), nullptr); }

}  // namespace

// Every stored row in store order, whatever its type, date or read state;
// closed cells stacked; the column wholly beside the container's strip.
TEST_F(NotificationListTest, RowsAreEveryStoredNotificationInStoreOrder) {
    storeRows({{.type = "Update", .title = "Update available", .read = true},
               {.type = "Message", .title = "Undated", .age = std::nullopt},
               {.type = "Survey", .title = "Unknown kind", .age = 3 * 86400.0},
               {.type = "Checkin", .title = "Stored title", .pnr = "AB12CD", .age = -3600.0}});
    openPanel();

    EXPECT_EQ(headers(), (std::vector<std::string>{"Update available", "Undated", "Unknown kind", "Check-in is open"}));
    EXPECT_EQ(list_->numberOfRows(), 4u);
    EXPECT_EQ(openRow(), -1);
    expectColumn(*list_, closedHeights(*list_));
    EXPECT_FALSE(list_->noNotificationView()->superview());

    // The container covers the panel's left 58 points: every text and button
    // of an open cell lies to the right of it and on the screen.
    list_->openCloseTouched(cell(0)->openCloseButton());
    app_->advance(0.5);
    const double strip = CGRectGetMaxX(onScreen(menu_->view()));
    EXPECT_DOUBLE_EQ(strip, 58);
    for (const auto& shown : list_->cellViewControllers()) {
        for (const std::shared_ptr<UIView>& part :
             {std::shared_ptr<UIView>(shown->headerLabel()), std::shared_ptr<UIView>(shown->timeLabel()),
              std::shared_ptr<UIView>(shown->mainTextLabel()), std::shared_ptr<UIView>(shown->changeFlightButton())}) {
            const CGRect rect = onScreen(part);
            EXPECT_GE(rect.origin.x, strip + 5);
            EXPECT_LE(CGRectGetMaxX(rect), 320 - 5);
        }
    }
}

// Without rows the notice stands at (60, 75) and fades in over 0.2 s; the
// first row to arrive while the panel is open fades it out and removes it,
// and it comes back when the last row goes.
TEST_F(NotificationListTest, EmptyNoticeFadesInAndOut) {
    openPanel();
    auto notice = list_->noNotificationView();
    ASSERT_EQ(notice->superview(), list_->view());
    EXPECT_DOUBLE_EQ(notice->frame().origin.x, 60);
    EXPECT_DOUBLE_EQ(notice->frame().origin.y, 75);
    EXPECT_DOUBLE_EQ(notice->alpha(), 1);
    EXPECT_EQ(textOf(list_->noNotificationsTitle()->text()), "No notifications");
    EXPECT_FALSE(list_->noNotificationsDescription()->text()->text().empty());
    EXPECT_TRUE(list_->cellViewControllers().empty());

    storeRows({{.type = "Message", .title = "First", .read = true}});
    postUpdated();
    app_->advance(0.1);
    EXPECT_EQ(notice->superview(), list_->view()) << "still fading";
    const float midway = notice->layer()->presentationLayer()->opacity();
    EXPECT_GT(midway, 0.1f);
    EXPECT_LT(midway, 0.9f);
    app_->advance(0.15);
    EXPECT_FALSE(notice->superview());
    EXPECT_EQ(headers(), std::vector<std::string>{"First"});

    finishBackgroundSaves();
    bool deleted = false;
    ORBNotificationManager::deleteNotification(rowTitled("First"),
                                               [&](bool, const std::shared_ptr<ORBBaseObject>&) { deleted = true; });
    ASSERT_TRUE(app_->waitFor([&] { return deleted; }, 20));
    postUpdated();
    EXPECT_EQ(notice->superview(), list_->view());
    app_->advance(0.1);
    const float fadingIn = notice->layer()->presentationLayer()->opacity();
    EXPECT_GT(fadingIn, 0.1f);
    EXPECT_LT(fadingIn, 0.9f);
    app_->advance(0.15);
    EXPECT_EQ(notice->superview(), list_->view());
    EXPECT_FLOAT_EQ(notice->layer()->presentationLayer()->opacity(), 1.0f);
    EXPECT_TRUE(list_->cellViewControllers().empty());
}

// A row that arrives and goes again within the notice's fade-out: the end of
// that fade leaves the notice shown for the empty list.
TEST_F(NotificationListTest, EmptyNoticeStaysWhenTheRowsGoDuringItsFadeOut) {
    openPanel();
    auto notice = list_->noNotificationView();
    storeRows({{.type = "Message", .title = "Brief", .read = true}});
    postUpdated();
    app_->advance(0.05);
    bool deleted = false;
    ORBNotificationManager::deleteNotification(rowTitled("Brief"),
                                               [&](bool, const std::shared_ptr<ORBBaseObject>&) { deleted = true; });
    ASSERT_TRUE(app_->waitFor([&] { return deleted; }, 20));
    postUpdated();
    app_->advance(0.5);
    EXPECT_TRUE(list_->cellViewControllers().empty());
    EXPECT_EQ(notice->superview(), list_->view());
    EXPECT_FLOAT_EQ(notice->layer()->presentationLayer()->opacity(), 1.0f);
}

// Taps on the headers: A opens (read, count down), B opens and closes A, B
// again closes it; each layout takes 0.5 s.
TEST_F(NotificationListTest, TappingHeadersKeepsAtMostOneCellOpen) {
    storeRows(unreadRows({"A", "B", "C"}));
    readUnreadCount();
    ASSERT_EQ(menu_->numberOfNotifications(), 3);
    openPanel();
    const auto closed = closedHeights(*list_);

    app_->tap(cell(0)->openCloseButton());
    EXPECT_EQ(openRow(), 0);
    EXPECT_EQ(menu_->numberOfNotifications(), 2);
    EXPECT_TRUE(
        CGAffineTransformEqualToTransform(cell(0)->openCloseButton()->transform(), CGAffineTransformMakeScale(1, -1)));
    const double open0 = cell(0)->getExpandedHeight();
    app_->advance(0.25);
    const double midway = cell(0)->view()->layer()->presentationLayer()->bounds().size.height;
    EXPECT_GT(midway, closed[0] + 1);
    EXPECT_LT(midway, open0 - 1);
    app_->advance(0.3);
    expectColumn(*list_, {open0, closed[1], closed[2]});

    app_->tap(cell(1)->openCloseButton());
    app_->advance(0.55);
    EXPECT_EQ(openRow(), 1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(cell(0)->openCloseButton()->transform()));
    expectColumn(*list_, {closed[0], cell(1)->getExpandedHeight(), closed[2]});
    EXPECT_EQ(menu_->numberOfNotifications(), 1);

    app_->tap(cell(1)->openCloseButton());
    app_->advance(0.55);
    EXPECT_EQ(openRow(), -1);
    expectColumn(*list_, closed);
    EXPECT_EQ(menu_->numberOfNotifications(), 1);

    finishBackgroundSaves();
    EXPECT_TRUE(rowTitled("A")->isReadValue());
    EXPECT_TRUE(rowTitled("B")->isReadValue());
    EXPECT_FALSE(rowTitled("C")->isReadValue());
}

// The read mark reaches the main context only when its background save has
// merged: opening the same cell again before that lowers the count once, a
// read row never lowers it, and each unread row lowers it once.
TEST_F(NotificationListTest, CountGoesDownOncePerRowRead) {
    storeRows({{.type = "Message", .title = "A"},
               {.type = "Message", .title = "Read already", .read = true},
               {.type = "Message", .title = "C"}});
    readUnreadCount();
    ASSERT_EQ(menu_->numberOfNotifications(), 2);
    openPanel();
    const auto button = [&](std::size_t row) { return cell(row)->openCloseButton(); };

    // Open, close and open A within one pass of the run loop: the save has not merged.
    list_->openCloseTouched(button(0));
    list_->openCloseTouched(button(0));
    list_->openCloseTouched(button(0));
    EXPECT_EQ(menu_->numberOfNotifications(), 1);
    EXPECT_FALSE(rowTitled("A")->isReadValue());

    finishBackgroundSaves();
    app_->advance(0.1);
    EXPECT_TRUE(rowTitled("A")->isReadValue());
    list_->openCloseTouched(button(0));
    list_->openCloseTouched(button(0));
    list_->openCloseTouched(button(1));
    EXPECT_EQ(menu_->numberOfNotifications(), 1);

    list_->openCloseTouched(button(2));
    EXPECT_EQ(menu_->numberOfNotifications(), 0);
    finishBackgroundSaves();
    EXPECT_TRUE(rowTitled("C")->isReadValue());
}

// The drop-down's tap: the container opens the panel on the same broadcast,
// and the list opens that notification's cell and marks it read.
TEST_F(NotificationListTest, DropDownTapOpensThePanelOnItsCell) {
    storeRows(unreadRows({"A", "B", "C"}));
    readUnreadCount();
    postSelected(rowTitled("B"));
    EXPECT_TRUE(menu_->showingRightView());
    EXPECT_EQ(openRow(), 1);
    EXPECT_EQ(menu_->numberOfNotifications(), 2);
    app_->advance(0.6);
    EXPECT_DOUBLE_EQ(cell(1)->view()->frame().size.height, cell(1)->getExpandedHeight());
    EXPECT_TRUE(
        CGAffineTransformEqualToTransform(cell(1)->openCloseButton()->transform(), CGAffineTransformMakeScale(1, -1)));

    // On screen the selection opens at once, without a rebuild, and closes the open cell.
    const auto cellA = cell(0);
    postSelected(rowTitled("C"));
    EXPECT_EQ(cell(0), cellA);
    EXPECT_EQ(openRow(), 2);
    EXPECT_TRUE(CGAffineTransformIsIdentity(cell(1)->openCloseButton()->transform()));
    app_->advance(0.6);
    expectColumn(*list_, {cell(0)->getCollapsedHeight(), cell(1)->getCollapsedHeight(), cell(2)->getExpandedHeight()});

    // A notification the list does not show (nil, or a row deleted since) opens nothing and closes the open one.
    postSelected(nullptr);
    EXPECT_EQ(openRow(), -1);
    app_->advance(0.6);
    expectColumn(*list_, closedHeights(*list_));
}

// A selection heard off screen is kept only until the end of its run-loop
// pass: an appearance within the pass opens the cell, a later one does not.
TEST_F(NotificationListTest, SelectionHeardOffScreenWaitsOnlyForThisPass) {
    storeRows(unreadRows({"A", "B"}));
    struct Case {
        const char* name;
        bool appearInSamePass;
        long expectedOpenRow;
    };
    for (const Case& c : {Case{"same pass", true, 1}, Case{"a later pass", false, -1}}) {
        SCOPED_TRACE(c.name);
        // A list of its own, shown straight in the window, with no container to open it.
        auto other = UIViewController::make<ORBNotificationViewController>();
        ASSERT_EQ(other->numberOfRows(), 0u) << "no view yet";
        (void)other->view();
        postSelected(rowTitled("B"));
        if (!c.appearInSamePass) app_->advance(0.1);
        delegate_->window()->addSubview(other->view());
        const auto& cells = other->cellViewControllers();
        ASSERT_EQ(cells.size(), 2u);
        const auto open = std::find(cells.begin(), cells.end(), other->selectedViewController());
        EXPECT_EQ(open == cells.end() ? -1 : static_cast<long>(open - cells.begin()), c.expectedOpenRow);
        other->view()->removeFromSuperview();
        app_->advance(0.6);
    }
}

// Rebuilding while a cell opens: every new cell starts closed and the column
// settles at the closed heights.
TEST_F(NotificationListTest, RebuildWhileACellOpensClosesEverything) {
    storeRows(unreadRows({"A", "B"}));
    openPanel();
    const auto oldCell = cell(0);
    app_->tap(oldCell->openCloseButton());
    app_->advance(0.2);
    postUpdated();
    EXPECT_NE(cell(0), oldCell);
    EXPECT_FALSE(list_->selectedViewController());
    EXPECT_FALSE(oldCell->view()->superview());
    app_->advance(0.6);
    expectColumn(*list_, closedHeights(*list_));
}

// 200 rows, one of them 10,000 characters long: 200 cells stacked.
TEST_F(NotificationListTest, TwoHundredRows) {
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) {
        rows.push_back({.type = i % 2 ? "Message" : "Checkin",
                        .title = "Row " + std::to_string(i),
                        .text = i == 150 ? std::string(10000, 'x') : "Short",
                        .pnr = "AB12CD",
                        .read = true});
    }
    storeRows(rows);
    // Built when the view loads; not shown, so that nothing is drawn.
    ASSERT_FALSE(list_->isViewLoaded());
    (void)list_->view();
    ASSERT_EQ(list_->numberOfRows(), 200u);
    expectColumn(*list_, closedHeights(*list_));
    list_->openCloseTouched(cell(150)->openCloseButton());
    app_->advance(0.6);
    auto heights = closedHeights(*list_);
    heights[150] = cell(150)->getExpandedHeight();
    expectColumn(*list_, heights);
    EXPECT_GT(heights[150], 1000) << "the 10,000-character text";
}

// The panel as it shows: three cells, the second open, beside the container's strip; and the empty notice.
TEST_F(NotificationListTest, PanelLooks) {
    openPanel();
    app_->advance(0.5);
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("list-empty")));

    storeRows({{.type = "Checkin", .title = "Check-in", .pnr = "AB12CD", .age = 2 * 3600.0, .read = true},
               {.type = "PurchaseAncillary",
                .title = "Skip the queue",
                .text = "Fast track through security at Oslo for your flight tomorrow morning.",
                .button = "Buy fast track",
                .pnr = "AB12CD",
                .age = 25 * 60.0,
                .read = true},
               {.type = "Update", .title = "A new version of the app is ready", .age = 3 * 86400.0, .read = true}});
    postUpdated();
    list_->openCloseTouched(cell(1)->openCloseButton());
    app_->advance(1.0);
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("list-one-open")));
}

}  // namespace notification_list_tests

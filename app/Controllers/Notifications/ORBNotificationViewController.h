// The in-app notification list, the side-menu container's right panel: every
// stored notification (server messages, the local reminders and the update
// notice) as a column of cells that open to show their message and button.
// The app delegate makes it once and the container places its view under its
// own; it lives for the process (viewDidUnload is never called on the
// emulated system).
//
// Rows are all stored notifications in store order, unsorted and unfiltered,
// rebuilt when the view loads, at each viewWillAppear and on
// "ORBNotificationUpdated" while it observes (from will-appear to
// will-disappear). A rebuild closes every cell. At most one cell is open;
// opening a cell marks its notification read. Cells are 270 points wide, one
// under the other, in a scroll view that lies beside the container's 58-point
// strip, so that the whole column is readable while the panel is open.
//
// "ORBNotificationSelected" (a notification tapped in the drop-down) is heard
// for the list's whole life: on screen, the notification's cell opens at once;
// off screen, the notification is kept until the end of the run-loop pass and
// opened after the rebuild of a viewWillAppear within that pass (the container
// opens this panel on the same broadcast, and either may hear it first). A
// broadcast that no appearance follows in its pass opens nothing later.
//
// Main thread only; the read mark and the check-in reminder's deletion are
// background saves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"
#include "UIKit/UIViewController.h"

class NSManagedObjectID;
class NSNotification;
class NotificationMO;
class ORBAfterSaleController;
class ORBNotificationCell;
class UILabel;
class UIScrollView;
class UIView;

// The width of a cell, and how long opening or closing one lays the column out.
inline constexpr CGFloat kORBNotificationCellWidth = 270;
inline constexpr NSTimeInterval kORBNotificationLayoutDuration = 0.5;
// The empty-list notice's place and its fade.
inline constexpr CGPoint kORBNoNotificationOrigin{60, 75};
inline constexpr NSTimeInterval kORBNoNotificationFadeDuration = 0.2;

class ORBNotificationViewController : public UIViewController {
public:
    // Made with UIViewController::make<ORBNotificationViewController>(): the
    // view comes from the interface file of the class's name. Starts hearing
    // "ORBNotificationSelected".
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    ~ORBNotificationViewController() override;
    std::string className() const override { return "ORBNotificationViewController"; }

    // The texts, no cells and no selection, then the rows.
    void viewDidLoad() override;
    void setTranslation();
    // Observes "ORBNotificationUpdated", rebuilds, then opens a notification
    // selected earlier in this run-loop pass.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    void notificationsUpdated(const std::shared_ptr<NSNotification>& notification);
    // Rebuilds every row (every caller passes NO).
    void propViews(bool animated);
    std::size_t numberOfRows() const;
    // A new cell for the row, its view loaded and its buttons wired with the row as their tag.
    std::shared_ptr<ORBNotificationCell> viewControllerForRowAtIndex(std::size_t index);
    // The open height of the selected cell, the closed height of the others; 0 past the end.
    float heightForRowAtIndex(std::size_t index) const;
    // Cell i at (0, sum of the heights above it), 270 wide; the content size
    // (0, total). Animated over 0.5 s.
    void adjustViewFramesAnimated(bool animated);

    // The header's button: closes the open cell; opens the tapped one, marking
    // it read, unless it was the open one.
    void openCloseTouched(const id& sender);
    // Closes the open cell and opens the one of the notification, when the list shows it.
    void expandNotification(const std::shared_ptr<NotificationMO>& notification);
    // An unread notification: the container's count goes down by one, once per
    // row until the background save that marks it read has merged.
    void markAsRead(const std::shared_ptr<ORBNotificationCell>& cell);
    // The cell's button, by the row's type: "Update" opens the app's store
    // page, "Checkin" shows the booking and deletes the reminder,
    // "PurchaseAncillary" starts the offer's purchase; others only log.
    void showBookingTouched(const id& sender);
    // Closes the panel onto the front page (a new one becomes the root when
    // another screen is on top), which scrolls to the booking 0.1 s later.
    void goToBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    // The booking fetched again; on success "ORBNotificationRefreshBookingUI" with the reference.
    static void refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr);
    // The new-version checker's link to the app's store page, through openURL.
    void updateApplication();

    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }
    std::shared_ptr<UIView> noNotificationView() const { return noNotificationView_; }
    std::shared_ptr<UILabel> noNotificationsTitle() const { return noNotificationsTitle_; }
    std::shared_ptr<UILabel> noNotificationsDescription() const { return noNotificationsDescription_; }
    // The rows shown (NotificationMO), index = row; nil before the first rebuild.
    std::shared_ptr<NSArray> notificationsToDisplay() const { return notificationsToDisplay_; }
    const std::vector<std::shared_ptr<ORBNotificationCell>>& cellViewControllers() const {
        return cellViewControllers_;
    }
    std::shared_ptr<UIViewController> selectedViewController() const { return selectedViewController_; }
    // Keeps the running purchase flow alive until the next purchase replaces it.
    std::shared_ptr<ORBAfterSaleController> afterSaleController() const { return afterSaleController_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBNotificationViewController> selfList() {
        return std::static_pointer_cast<ORBNotificationViewController>(selfController());
    }
    void notificationSelected(const std::shared_ptr<NSNotification>& notification);
    void showNoNotificationView(bool show);
    void startPurchase(const std::shared_ptr<NotificationMO>& row);
    // Opens the cell and marks it read.
    void select(const std::shared_ptr<ORBNotificationCell>& cell);

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIView> noNotificationView_;
    std::shared_ptr<UILabel> noNotificationsTitle_;
    std::shared_ptr<UILabel> noNotificationsDescription_;
    std::shared_ptr<NSArray> notificationsToDisplay_;
    std::vector<std::shared_ptr<ORBNotificationCell>> cellViewControllers_;
    std::shared_ptr<UIViewController> selectedViewController_;
    std::shared_ptr<ORBAfterSaleController> afterSaleController_;
    // Between viewWillAppear and viewWillDisappear.
    bool observing_ = false;
    // A notification selected while off screen, until the end of its run-loop pass.
    std::shared_ptr<NotificationMO> pendingSelection_;
    unsigned pendingSerial_ = 0;
    // The rows marked read whose background save has not merged yet.
    std::vector<std::shared_ptr<NSManagedObjectID>> rowsBeingMarked_;
};

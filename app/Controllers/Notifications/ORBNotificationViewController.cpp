/*
 * Shows the stored notifications as a column of cells in a scroll view, at most one of them open,
 * and carries out the action behind a cell's button. propViews reads the rows and rebuilds the
 * cells at load, at each appearance and on each update heard while on screen. The row array, the
 * cell vector and the button tags share one index, so they are replaced together.
 * selectedViewController_ decides which cell gets its expanded height, so it has to be settled
 * before adjustViewFramesAnimated runs. Opening a cell also marks its row as read through a
 * background save.
 */
#include "Controllers/Notifications/ORBNotificationViewController.h"

#include <algorithm>

#include "Cells/ORBNotificationCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryNotificationMO.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "VersionChecker/VersionChecker.h"
#include "Views/Ticket/ORBTicketCollectionController.h"

namespace notification_list {

// Posted by the drop-down with the tapped notification.
constexpr NSStringConstant kNotificationSelected{"ORBNotificationSelected"};
// How long after the panel closes onto the front page it scrolls to the booking.
constexpr NSTimeInterval kScrollToBookingDelay = 0.1;

bool typeIs(const std::shared_ptr<NSString>& type, const NSStringConstant& name) {
    // Compares the text, not the object. A row without a type matches no name and ends in the
    // unknown branch of showBookingTouched.
    return type && type->text() == name.view();
}

// The row a cell's button stands for; -1 for a sender that is no view.
long rowOfSender(const id& sender) {
    auto view = as<UIView>(sender);
    return view ? view->tag() : -1;
}

// Whether the row can still be read: not deleted and still in a context.
bool isLive(const std::shared_ptr<NotificationMO>& row) {
    return row && !row->isDeleted() && row->managedObjectContext();
}

}  // namespace notification_list

using namespace notification_list;

void ORBNotificationViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                    const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    // Heard for the whole life of the list; see notificationSelected.
    std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
    // Registered here and not on appearance, because a tap in the drop-down has to be heard while
    // the list is still off screen. The weak pointer keeps the block from holding the list alive.
    NSNotificationCenter::defaultCenter()->addObserver(
        selfList(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) self->notificationSelected(notification);
        },
        kNotificationSelected, nullptr);
}

ORBNotificationViewController::~ORBNotificationViewController() {
    // Without a name this drops every registration of the list, including the update observer if
    // the list goes while on screen.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ORBNotificationViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTranslation();
    // The view can load again after viewDidUnload; cells kept from the earlier load would belong
    // to the old scroll view.
    cellViewControllers_.clear();
    selectedViewController_ = nullptr;
    propViews(false);
}

void ORBNotificationViewController::setTranslation() {
    if (noNotificationsTitle_) noNotificationsTitle_->setText(ORBLocalizedText("E_28_B_EMPTY_TITLE"));
    if (noNotificationsDescription_) noNotificationsDescription_->setText(ORBLocalizedText("E_28_B_EMPTY_TEXT"));
}

void ORBNotificationViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    // Two appearances without a disappearance between them would otherwise register twice, and one
    // update would rebuild the list twice.
    center->removeObserver(this, ORBNotificationUpdatedNotification, nullptr);
    std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
    center->addObserver(
        selfList(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) self->notificationsUpdated(notification);
        },
        ORBNotificationUpdatedNotification, nullptr);
    observing_ = true;
    // Updates posted while the list was off screen were not heard, so the rows are read afresh at
    // every appearance.
    propViews(false);
    // A notification tapped in the drop-down in this pass, heard before the
    // panel came on screen: the rebuild above closed every cell, so it is
    // opened now.
    if (auto pending = std::exchange(pendingSelection_, nullptr)) expandNotification(pending);
}

void ORBNotificationViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    observing_ = false;
    // Names the update notification so that the observer for drop-down taps, registered in
    // initWithNibName, stays in place.
    NSNotificationCenter::defaultCenter()->removeObserver(this, ORBNotificationUpdatedNotification, nullptr);
}

void ORBNotificationViewController::viewDidUnload() {
    // The outlets are let go with the view. The methods that use them test for null, so a rebuild
    // before the next load still works, just without a scroll view to fill.
    scrollView_ = nullptr;
    noNotificationView_ = nullptr;
    noNotificationsTitle_ = nullptr;
    noNotificationsDescription_ = nullptr;
    UIViewController::viewDidUnload();
}

bool ORBNotificationViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBNotificationViewController::notificationsUpdated(const std::shared_ptr<NSNotification>& /*notification*/) {
    // A full rebuild, whatever the update was about: the open cell closes and the tags are
    // numbered anew.
    propViews(false);
}

void ORBNotificationViewController::notificationSelected(const std::shared_ptr<NSNotification>& notification) {
    // A broadcast without a notification row gives null, which expandNotification treats as a
    // request to close the open cell.
    auto row = notification ? as<NotificationMO>(notification->object()) : nullptr;
    if (observing_) {
        expandNotification(row);
        return;
    }
    // Off screen: the container opens the panel on this same broadcast, and
    // the list's appearance rebuilds (closing every cell). Keep the
    // notification for an appearance within this pass of the run loop; work
    // queued now runs on the next pass, which drops it.
    pendingSelection_ = row;
    // Tells a later tap in the same pass from an earlier one. Say the first tap gets serial 1 and
    // the second 2: the first block finds 2 and leaves the selection alone, the second finds its
    // own number and clears it.
    const unsigned serial = ++pendingSerial_;
    std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
    NSRunLoop::mainRunLoop()->performBlock([weakSelf, serial] {
        auto self = weakSelf.lock();
        if (self && self->pendingSerial_ == serial) self->pendingSelection_ = nullptr;
    });
}

void ORBNotificationViewController::showNoNotificationView(bool show) {
    // The local copy is captured by the blocks below, so the notice outlives a fade even if
    // viewDidUnload clears the outlet meanwhile.
    auto notice = noNotificationView_;
    if (!notice) return;
    if (!show) {
        // Not on screen, so there is nothing to fade; this is the usual way out when a rebuild has
        // rows.
        if (!notice->superview()) return;
        std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
        UIView::animateWithDuration(
            kORBNoNotificationFadeDuration, [notice] { notice->setAlpha(0); },
            [weakSelf, notice](bool) {
                // A rebuild without rows during the fade shows the notice again: it stays.
                auto self = weakSelf.lock();
                // Tests the rows at the end of the fade, not at its start. If the list itself is
                // gone, the notice is removed.
                if (self && self->numberOfRows() == 0) return;
                notice->removeFromSuperview();
            });
        return;
    }
    CGRect frame = notice->frame();
    frame.origin = kORBNoNotificationOrigin;
    notice->setFrame(frame);
    // Starts from clear so that the fade is seen. A notice still fading out is taken over here:
    // adding it again to the same view does no harm.
    notice->setAlpha(0);
    view()->addSubview(notice);
    UIView::animateWithDuration(kORBNoNotificationFadeDuration, [notice] { notice->setAlpha(1); });
}

void ORBNotificationViewController::propViews(bool animated) {
    // Without a store (a program that sets none up) there are no rows.
    auto context = CDK_defaultContext();
    auto rows = context ? NotificationMO::findAllInContext(context) : nullptr;
    // Set before anything else in the rebuild, as numberOfRows, the notice and the new cells all
    // read it. An empty array stands in when the store gives nothing.
    notificationsToDisplay_ = rows ? rows : NSArray::array();
    showNoNotificationView(numberOfRows() == 0);
    // The cells' views go (the scroll view's own indicators stay).
    for (const auto& cell : cellViewControllers_) {
        // Asking a cell for its view would load it, so a cell whose view was not loaded is passed
        // over.
        if (cell->isViewLoaded()) cell->view()->removeFromSuperview();
    }
    cellViewControllers_.clear();
    // No cell is open after a rebuild; the old selection would match no new cell.
    selectedViewController_ = nullptr;
    const std::size_t count = numberOfRows();
    cellViewControllers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto cell = viewControllerForRowAtIndex(i);
        if (scrollView_) scrollView_->addSubview(cell->view());
        // Pushed in row order, so the position in the vector equals the tag
        // viewControllerForRowAtIndex put on the buttons.
        cellViewControllers_.push_back(cell);
    }
    // Comes after the loop because the frames are worked out from the finished vector; until then
    // the new cells have no place in the column.
    adjustViewFramesAnimated(animated);
}

std::size_t ORBNotificationViewController::numberOfRows() const {
    return notificationsToDisplay_ ? notificationsToDisplay_->count() : 0;
}

std::shared_ptr<ORBNotificationCell> ORBNotificationViewController::viewControllerForRowAtIndex(std::size_t index) {
    auto cell = UIViewController::makeWithNib<ORBNotificationCell>(NSStr("ORBNotificationCell"), nullptr);
    // The cell gets its row before its view is loaded. The view() call that follows forces the
    // load, since a nib's outlets, and so the two buttons asked for next, are connected only then.
    if (index < numberOfRows())
        cell->setNotificationMO(as<NotificationMO>(notificationsToDisplay_->objectAtIndex(index)));
    (void)cell->view();
    const auto tag = static_cast<long>(index);
    if (auto button = cell->openCloseButton()) {
        // The tag is how a touch finds its row again: rowOfSender reads it back. It stays valid
        // because a change of rows replaces the cells instead of moving them.
        button->setTag(tag);
        button->addTarget(selfList(), "openCloseTouched:", UIControlEventTouchUpInside,
                          [](const id& target, const id& sender, const id&) {
                              if (auto list = as<ORBNotificationViewController>(target)) list->openCloseTouched(sender);
                          });
    }
    if (auto button = cell->changeFlightButton()) {
        button->setTag(tag);
        button->addTarget(selfList(), "showBookingTouched:", UIControlEventTouchUpInside,
                          [](const id& target, const id& sender, const id&) {
                              if (auto list = as<ORBNotificationViewController>(target))
                                  list->showBookingTouched(sender);
                          });
    }
    return cell;
}

float ORBNotificationViewController::heightForRowAtIndex(std::size_t index) const {
    // An index past the cells adds no height.
    if (index >= cellViewControllers_.size()) return 0;
    const auto& cell = cellViewControllers_[index];
    // The comparison is by identity with the selected cell, so a selection left over from before a
    // rebuild would leave all cells collapsed.
    return cell == selectedViewController_ ? cell->getExpandedHeight() : cell->getCollapsedHeight();
}

void ORBNotificationViewController::adjustViewFramesAnimated(bool animated) {
    CGFloat total = 0;
    // A duration of 0 sets the frames at once. Capturing total by reference works because UIKit
    // runs the animations block before the call returns, so the sum is complete when the content
    // size is set.
    UIView::animateWithDuration(animated ? kORBNotificationLayoutDuration : 0, [this, &total] {
        for (std::size_t i = 0; i < cellViewControllers_.size(); ++i) {
            const CGFloat height = heightForRowAtIndex(i);
            const CGRect frame = CGRectMake(0, total, kORBNotificationCellWidth, height);
            // A cell that keeps its place is left alone: in an animated
            // layout, setting its frame again would animate it from where it
            // is to where it is, a layer animation per cell on every tick.
            const auto& cellView = cellViewControllers_[i]->view();
            if (!CGRectEqualToRect(cellView->frame(), frame)) cellView->setFrame(frame);
            // Added even when the frame was left alone, since the next cell starts here. With
            // collapsed heights of 60 and the second of three cells open at 150, the cells start
            // at 0, 60 and 210 and the content is 270 high.
            total += height;
        }
    });
    // A content width of 0 leaves nothing to scroll sideways.
    if (scrollView_) scrollView_->setContentSize(CGSizeMake(0, total));
}

// Opens a cell but does not lay out: the caller closes the previous cell first and calls
// adjustViewFramesAnimated afterwards. The cell must not be null.
void ORBNotificationViewController::select(const std::shared_ptr<ORBNotificationCell>& cell) {
    selectedViewController_ = cell;
    markAsRead(cell);
    cell->setAsOpened();
}

void ORBNotificationViewController::openCloseTouched(const id& sender) {
    const long row = rowOfSender(sender);
    if (row < 0 || static_cast<std::size_t>(row) >= cellViewControllers_.size()) return;
    auto tapped = cellViewControllers_[static_cast<std::size_t>(row)];
    auto previous = as<ORBNotificationCell>(selectedViewController_);
    // The open cell closes in either case. With cell 2 open, a touch on 4 closes 2 and opens 4; a
    // second touch on 4 closes it and leaves nothing selected.
    if (previous) previous->setAsClosed();
    if (tapped != previous) {
        select(tapped);
    } else {
        selectedViewController_ = nullptr;
    }
    adjustViewFramesAnimated(true);
}

void ORBNotificationViewController::expandNotification(const std::shared_ptr<NotificationMO>& notification) {
    auto previous = as<ORBNotificationCell>(selectedViewController_);
    // The open cell may be the very one asked for; it is then closed here and opened again below,
    // and ends up open.
    if (previous) previous->setAsClosed();
    // A closed cell keeps no selection, so that its height follows its arrow.
    selectedViewController_ = nullptr;
    // Matched by object identity, which holds for objects of one context, where Core Data keeps a
    // single object per row. A null notification matches no cell.
    auto match = std::find_if(cellViewControllers_.begin(), cellViewControllers_.end(),
                              [&](const auto& cell) { return notification && cell->notificationMO() == notification; });
    if (match != cellViewControllers_.end()) {
        NSLog("Found match!");
        select(*match);
    }
    // Skipped when nothing was open and nothing matched, as no height has changed.
    if (previous || match != cellViewControllers_.end()) adjustViewFramesAnimated(true);
}

void ORBNotificationViewController::markAsRead(const std::shared_ptr<ORBNotificationCell>& cell) {
    auto row = cell ? cell->notificationMO() : nullptr;
    // A deleted row must not be read, so isLive comes before the flag.
    if (!isLive(row) || row->isReadValue()) return;
    // The row's isRead changes only when the save below has merged into the
    // main context: until then the row counts as marked, so that opening it
    // again does not lower the count a second time.
    auto objectID = row->objectID();
    const auto marked = [&objectID](const std::shared_ptr<NSManagedObjectID>& other) {
        // Compared by the equality of the IDs, not by pointer, so two ID objects for one row count
        // as the same.
        return isEqualObjects(other.get(), objectID.get());
    };
    if (std::any_of(rowsBeingMarked_.begin(), rowsBeingMarked_.end(), marked)) return;
    rowsBeingMarked_.push_back(objectID);
    // The menu is told at once, without waiting for the save. The entry just added to
    // rowsBeingMarked_ keeps a quick close and reopen from telling it again.
    if (auto menu = ORBAppMenuController()) menu->notificationRead();
    // Read on this side and handed over as values: the save block works in another context and
    // looks the row up there. If the row has been deleted meanwhile, the lookup gives null and
    // nothing is marked.
    auto date = row->messageDate();
    auto title = row->messageTitle();
    auto text = row->messageText();
    std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [date, title, text](const std::shared_ptr<NSManagedObjectContext>& context) {
            if (auto found = NotificationMO::findByDate(date, title, text, context)) found->setIsReadValue(true);
        },
        [weakSelf, objectID] {
            auto self = weakSelf.lock();
            if (!self) return;
            auto& rows = self->rowsBeingMarked_;
            // The ID has done its work once the save is through; from here the row's own read flag
            // answers the check at the top of markAsRead.
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&objectID](const std::shared_ptr<NSManagedObjectID>& other) {
                                          return isEqualObjects(other.get(), objectID.get());
                                      }),
                       rows.end());
        });
}

void ORBNotificationViewController::showBookingTouched(const id& sender) {
    const long index = rowOfSender(sender);
    if (index < 0 || static_cast<std::size_t>(index) >= numberOfRows()) return;
    auto row = as<NotificationMO>(notificationsToDisplay_->objectAtIndex(static_cast<std::size_t>(index)));
    // The row may have been deleted since the cells were built, and the type and reference below
    // must not be read from it then.
    if (!isLive(row)) return;
    auto type = row->messageType();
    if (typeIs(type, NotificationType_UpdateApplication)) {
        updateApplication();
    } else if (typeIs(type, NotificationType_Checkin)) {
        NSLogFormat("Go to booking with pnr : %@ %i", row->pnr(), static_cast<int>(index));
        // Uses the reference before the row is deleted below. The deletion's callback then posts
        // the update on which a list on screen rebuilds without the row; it captures nothing, so
        // it does not depend on this list.
        goToBookingWithPnr(row->pnr());
        ORBNotificationManager::deleteNotification(row, [](bool, const std::shared_ptr<ORBBaseObject>&) {
            NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification, nullptr);
        });
    } else if (typeIs(type, NotificationType_PurchaseAncillary)) {
        startPurchase(row);
    } else {
        NSLogFormat("Unknown notification touched (type %@)", type);
    }
}

void ORBNotificationViewController::startPurchase(const std::shared_ptr<NotificationMO>& row) {
    auto offer = row->findRelatedPurchaseNotification();
    // The row only points to an offer; the address, patterns and analytics code come from the
    // related object, so without one there is nothing to start.
    if (!offer) {
        NSLogFormat(
            "[%@] PurchaseAncillaryNotificationMO is not found for NotificationMO (pnr: %@, routeRef: %@, "
            "gaCode: %@) %s[#%d] ",
            NSStr("WebView"), row->pnr(), row->routeRef(), row->gaCode(), __func__, __LINE__);
        return;
    }
    auto process = std::make_shared<ORBAfterSaleProcess>();
    auto start = offer->startUrl();
    process->setStartURL(start ? NSURL::URLWithString(start) : nullptr);
    process->setAnalyticsCode(offer->gaCode());
    process->setSuccessPattern(offer->webviewSuccessSignal());
    process->setFailPattern(offer->webviewFailSignal());
    // The booking's reference is taken now: the offer may be gone when the purchase ends.
    auto route = offer->route();
    auto booking = route ? route->booking() : nullptr;
    auto pnr = booking ? booking->reference() : nullptr;
    // Held in a member because the purchase goes on after this method returns; a local pointer
    // would be released at its end.
    afterSaleController_ = ORBAfterSaleController::initWithProcess(process);
    std::weak_ptr<ORBNotificationViewController> weakSelf = selfList();
    afterSaleController_->startProcessWithCompletion([weakSelf, pnr](bool succeeded) {
        // A purchase that failed, or one that ends after the list is gone, refreshes nothing.
        if (!succeeded || !weakSelf.lock()) return;
        refreshBookingWithPnr(pnr);
    });
}

void ORBNotificationViewController::goToBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    auto menu = ORBAppMenuController();
    if (!menu) return;
    const auto& stack = menu->viewControllers();
    // Looks at the top of the menu's stack. A front page already there is kept and just brought
    // into view; otherwise a new one becomes the root.
    auto front = stack.empty() ? nullptr : as<ORBFrontpageController>(stack.back());
    if (front) {
        menu->showRootController(true);
    } else {
        front = UIViewController::make<ORBFrontpageController>();
        menu->setRootController(front, true);
    }
    // The scroll waits for a later pass of the run loop, after the call that shows the page has
    // returned. The page itself is the target, so it works the same for a kept page and a new one.
    performAfterDelay(front,
                      NSSelector{"scrollToBookingWithPnr:",
                                 [](const id& target, const id& argument) {
                                     if (auto page = as<ORBFrontpageController>(target))
                                         page->scrollToBookingWithPnr(as<NSString>(argument));
                                 }},
                      pnr, kScrollToBookingDelay);
}

void ORBNotificationViewController::refreshBookingWithPnr(const std::shared_ptr<NSString>& pnr) {
    ORBTravelManager::updateBookingWithPnr(pnr, [pnr](bool success) {
        // Posted only when the update succeeded, with the booking's reference as the object, so
        // that observers can tell which booking to redraw.
        if (success) NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationRefreshBookingUI, pnr);
    });
}

void ORBNotificationViewController::updateApplication() {
    UIApplication::sharedApplication()->openURL(VersionChecker::sharedInstance()->updateURL());
}

void ORBNotificationViewController::setValueForKey(const id& value, const std::string& key) {
    // Nib outlets arrive here by name while the view loads, before viewDidLoad uses them, so these
    // strings must match the names in the nib. An object of another class leaves its outlet null,
    // and unknown keys go to the base class.
    if (key == "scrollView") {
        scrollView_ = as<UIScrollView>(value);
    } else if (key == "noNotificationView") {
        noNotificationView_ = as<UIView>(value);
    } else if (key == "noNotificationsTitle") {
        noNotificationsTitle_ = as<UILabel>(value);
    } else if (key == "noNotificationsDescription") {
        noNotificationsDescription_ = as<UILabel>(value);
    } else {
        UIViewController::setValueForKey(value, key);
    }
}

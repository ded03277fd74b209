/*
 * Lists past trips from a fetched results controller that is made on first use, with its sections
 * cached until the store reports a change. Table questions go through that cache, while cells are
 * filled straight from the controller's objects. Choosing a row opens the trip summary from the
 * stored booking, or downloads the booking first and looks it up again. Store changes arrive as a
 * will-change call, single section and row changes, and a did-change call, and are mirrored as one
 * table update batch. A panel fades in when there are no rows and out when some arrive.
 */
#include "Controllers/ORBTravelHistoryViewController.h"

#include "Cells/ORBTravelHistoryCell.h"
#include "Cells/ORBTravelHistorySectionHeader.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "CoreData/NSFetchedResultsController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ArchivedBookingSummaryMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSIndexSet.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Modals/ORBMessageModal.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace travel_history {

constexpr const char* kCellIdentifier = "Cell";

// The first object of an interface file loaded with the owner, as T.
template <class T>
std::shared_ptr<T> firstObjectOf(std::string_view name, const id& owner) {
    // Answers nil when the file cannot be loaded, is empty or starts with an object of another
    // class; callers have to test for it.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), name, owner);
    return objects && objects->count() ? as<T>(objects->objectAtIndex(0)) : nullptr;
}

// The place's name; "" for a row without the place or a place without a name.
std::shared_ptr<NSString> displayNameOf(const std::shared_ptr<DestinationMO>& destination) {
    // Never nil, so the result can go straight into a label or a format.
    auto name = destination ? destination->displayName() : nullptr;
    return name ? name : NSStr("");
}

// The stored booking of the reference in the default context, or nil.
std::shared_ptr<BookingMO> storedBookingOf(const std::shared_ptr<NSString>& pnr) {
    auto context = CDK_defaultContext();
    // Without this test a nil reference would be used as a search value.
    if (!pnr || !context) return nullptr;
    return BookingMO::findFirstByAttribute("reference", pnr, context);
}

}  // namespace travel_history

using namespace travel_history;

void ORBTravelHistoryViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                     const std::shared_ptr<NSBundle>& bundle) {
    // The base class comes first, so that the title set here is not overwritten by its own set-up.
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeText);
    setTitleString(ORBLocalizedText("D_34_TRAVEL_HISTORY"));
}

// Answers the same controller on each call once one was made. A nil answer is not remembered, so a
// later call tries again when the store has become available.
std::shared_ptr<NSFetchedResultsController> ORBTravelHistoryViewController::fetchedResultsController() {
    if (fetchedResultsController_) return fetchedResultsController_;
    // A program without a store has no history to follow.
    if (!CDK_defaultContext()) return nullptr;
    auto controller = ORBTravelManager::fetchResultControllerForAllHistoryBookingsWithDelegate(selfHistory());
    if (!controller) return nullptr;
    controller->setDelegate(selfHistory());
    // Kept before the fetch runs. A failed fetch therefore leaves the controller in place, and
    // later calls return it without fetching again.
    fetchedResultsController_ = controller;
    // A section list read from an earlier controller must not outlive it.
    sections_.reset();
    std::shared_ptr<NSError> error;
    if (!controller->performFetch(&error)) {
        // A store that cannot be read shows an empty history with its panel;
        // the app goes on rather than ending over a list it can do without.
        NSLogFormat("Unresolved error %@, %@", error, error ? error->userInfo() : nullptr);
    }
    return fetchedResultsController_;
}

// Returns a reference into the cached list, good until the next store change resets it; callers
// use it at once and do not keep it. The cache spares a new section list for each question the
// table asks.
const std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>>& ORBTravelHistoryViewController::sectionInfos() {
    // A static empty list, because a reference to a local one would dangle when there is no
    // controller.
    static const std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>> none;
    auto controller = fetchedResultsController();
    if (!controller) return none;
    if (!sections_) sections_ = controller->sections();
    return *sections_;
}

// Counts the rows of all sections together; 0 also stands for no controller or nothing fetched.
// The no-history panel depends on this number.
std::size_t ORBTravelHistoryViewController::rowCount() {
    auto controller = fetchedResultsController();
    auto rows = controller ? controller->fetchedObjects() : nullptr;
    return rows ? rows->count() : 0;
}

// Life cycle.

void ORBTravelHistoryViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    // The table may be missing, and then the screen goes on without it. Source and delegate are
    // set in code, and from here on the table's questions can trigger the first fetch.
    if (auto table = tableView()) {
        table->setDataSource(selfHistory());
        table->setDelegate(selfHistory());
    }
    if (headerLabel_) headerLabel_->setText(ORBLocalizedText("D_34B_NO_REGISTERED_BOOKINGS"));
    if (extendedLabel_) extendedLabel_->setText(ORBLocalizedText("D_34B_LIST_COMPLETED_TRAVELS"));
}

// Sets the navigation bar again on each appearance. The title is put into the bar as a view made
// from titleString, so the string has to be set before that view is asked for.
void ORBTravelHistoryViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    setTitleType(ORBTitleTypeText);
    setTitleString(ORBLocalizedText("D_34_TRAVEL_HISTORY"));
    auto item = navigationItem();
    if (!item) return;
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showTitle(titleString()));
    if (auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_navbar_back.png"))) {
        button->setBackgroundImage(ORBImageNamed("button_navbar_back_s.png"), UIControlStateHighlighted);
        // The action works on the target it is handed and captures nothing, so the button adds no
        // reference to the screen through the function.
        button->addTarget(self(), "back", UIControlEventTouchUpInside, [](const id& target, const id&, const id&) {
            if (auto screen = as<ORBTravelHistoryViewController>(target)) screen->back();
        });
        item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    }
    // Clears whatever stood on the right and hides the system's back button, which would otherwise
    // compete with the custom one on the left.
    item->setRightBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}

void ORBTravelHistoryViewController::viewDidAppear(bool animated) {
    ORBViewController::viewDidAppear(animated);
    // Judged only after the screen has appeared, so the panel's fade can be seen. Counting the
    // rows may run the first fetch if the table has not caused it yet.
    handleNoHistoryView();
}

void ORBTravelHistoryViewController::viewWillLayoutSubviews() {
    ORBViewController::viewWillLayoutSubviews();
    // The table is made to fill the view on each layout pass, rotation included. isViewLoaded is
    // asked first because reading view() could itself load the view.
    if (auto table = tableView(); table && isViewLoaded()) table->setFrame(view()->bounds());
}

void ORBTravelHistoryViewController::viewDidUnload() {
    // Lets go of the panel. A fade still running keeps its own reference, and handleNoHistoryView
    // does nothing until a panel is set again.
    noHistoryView_ = nullptr;
    ORBViewController::viewDidUnload();
}

void ORBTravelHistoryViewController::back() {
    // Without a navigation controller there is nothing to go back to. The popped screen that the
    // call returns is not needed.
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

// The table.

std::size_t ORBTravelHistoryViewController::numberOfSectionsInTableView(UITableView&) { return sectionInfos().size(); }

std::size_t ORBTravelHistoryViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t section) {
    const auto& sections = sectionInfos();
    // A section number beyond the list counts as empty, which lastCell and the selection check
    // also lean on.
    return section < sections.size() ? sections[section]->numberOfObjects() : 0;
}

std::shared_ptr<UITableViewCell> ORBTravelHistoryViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    // Tries three sources in turn: a reused cell, a new one from the interface file, a plain one.
    // All go through configureCellAtIndexPath, which leaves a plain cell untouched.
    auto cell = tableView.dequeueReusableCellWithIdentifier(NSStr(kCellIdentifier));
    if (!cell) cell = firstObjectOf<ORBTravelHistoryCell>("ORBTravelHistoryCell", self());
    // The table raises on a nil cell; a missing interface file is a build fault.
    if (!cell) cell = UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, NSStr(kCellIdentifier));
    configureCellAtIndexPath(cell, indexPath);
    return cell;
}

std::optional<CGFloat> ORBTravelHistoryViewController::tableViewHeightForHeaderInSection(UITableView&, std::size_t) {
    // The same height for each section, whether or not it has a title.
    return kORBTravelHistoryHeaderHeight;
}

std::shared_ptr<UIView> ORBTravelHistoryViewController::tableViewViewForHeaderInSection(UITableView& tableView,
                                                                                        std::size_t section) {
    // The header is a view of its own, built from the same title the table could ask for as text.
    return prepareSectionView(tableViewTitleForHeaderInSection(tableView, section));
}

std::shared_ptr<NSString> ORBTravelHistoryViewController::tableViewTitleForHeaderInSection(UITableView&,
                                                                                           std::size_t section) {
    const auto& sections = sectionInfos();
    // Both cases are tested before the first object is read, as a section can be empty.
    if (section >= sections.size() || sections[section]->numberOfObjects() == 0) return nullptr;
    auto first = as<ArchivedBookingSummaryMO>(sections[section]->objects()->objectAtIndex(0));
    if (!first) return nullptr;
    // The title comes from the section's first row alone. A trip from Oslo to Rome gives "Oslo -
    // Rome"; if the destination has no name, the text ends after the dash.
    return NSString::stringWithFormat("%@ - %@", displayNameOf(first->originData()),
                                      displayNameOf(first->destinationData()));
}

std::optional<CGFloat> ORBTravelHistoryViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // Must use the same rule as configureCellAtIndexPath, which sizes the background image with
    // the same two heights; otherwise picture and row would not fit each other.
    return lastCell(indexPath) ? kORBTravelHistoryLastRowHeight : kORBTravelHistoryRowHeight;
}

void ORBTravelHistoryViewController::tableViewWillDisplayCell(UITableView&,
                                                              const std::shared_ptr<UITableViewCell>& cell,
                                                              const std::shared_ptr<NSIndexPath>&) {
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

bool ORBTravelHistoryViewController::lastCell(const std::shared_ptr<NSIndexPath>& indexPath) {
    if (!indexPath || !tableView()) return false;
    // With three rows, row 2 is the last, since 2 + 1 = 3. One is added to the row and not taken
    // from the count because the count is unsigned and can be 0, where subtracting would wrap
    // round to a huge number.
    return indexPath->row() + 1 == tableViewNumberOfRowsInSection(*tableView(), indexPath->section());
}

std::shared_ptr<ORBTravelHistorySectionHeader> ORBTravelHistoryViewController::prepareSectionView(
    const std::shared_ptr<NSString>& title) {
    auto header = firstObjectOf<ORBTravelHistorySectionHeader>("ORBTravelHistorySectionHeader", self());
    // The title may be nil and is handed to the label as it is. A nil header, from a file that
    // could not be loaded, is passed on to the table.
    if (header && header->textLabel()) header->textLabel()->setText(title);
    return header;
}

// Serves both new cells and rows that changed in the store. Cells are reused, so each part is set
// on every call, empty texts included; a branch that skipped one would leave the previous trip's
// data showing.
void ORBTravelHistoryViewController::configureCellAtIndexPath(const std::shared_ptr<UITableViewCell>& anyCell,
                                                              const std::shared_ptr<NSIndexPath>& indexPath) {
    auto cell = as<ORBTravelHistoryCell>(anyCell);
    auto controller = fetchedResultsController();
    // The cell is nil here when it is not an ORBTravelHistoryCell or when an updated row is off
    // the screen; there is nothing to fill then.
    if (!cell || !controller || !indexPath) return;
    auto row = as<ArchivedBookingSummaryMO>(controller->objectAtIndexPath(indexPath));
    if (!row) return;
    const bool last = lastCell(indexPath);
    if (auto background = cell->mainContentBackground()) {
        background->setImage(
            ORBImageNamed(last ? "cell_bg_travelhistory_bottom.png" : "cell_bg_travelhistory_content.png"));
        // Only the height changes; position and width stay as they were. It has to be set in both
        // cases because a reused cell may have been the last row before, or the other way round.
        CGRect frame = background->frame();
        frame.size.height = last ? kORBTravelHistoryLastRowHeight : kORBTravelHistoryRowHeight;
        background->setFrame(frame);
    }
    // The line is hidden on the first row of a section and shown again on all others, which
    // matters for reused cells.
    if (auto separator = cell->horizontalSeparator()) separator->setHidden(indexPath->row() == 0);
    auto departure = row->departureScheduledLocalDateTime();
    auto arrival = row->arrivalScheduledLocalDateTime();
    // A row without dates or places shows empty texts.
    const auto textOr = [](const std::shared_ptr<NSString>& text) { return text ? text : NSStr(""); };
    // The formatter is called only with a date, and textOr catches a nil answer from it, so the
    // label gets a text in either case. The two times below follow the same pattern.
    if (auto label = cell->dateLabel())
        label->setText(departure ? textOr(ORBFormatAndStringHelper::formatShortAndNice(departure)) : NSStr(""));
    if (auto label = cell->originTime())
        label->setText(departure ? textOr(ORBFormatAndStringHelper::formatToTimeOfDay(departure)) : NSStr(""));
    if (auto label = cell->originCity()) label->setText(displayNameOf(row->originData()));
    if (auto label = cell->destinationTime())
        label->setText(arrival ? textOr(ORBFormatAndStringHelper::formatToTimeOfDay(arrival)) : NSStr(""));
    if (auto label = cell->destinationCity()) label->setText(displayNameOf(row->destinationData()));
}

// Selection.

void ORBTravelHistoryViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                                      const std::shared_ptr<NSIndexPath>& indexPath) {
    auto controller = fetchedResultsController();
    if (!controller || !indexPath) return;
    // Section and row are compared with the current counts before objectAtIndexPath, as a tap may
    // refer to a row that has just gone.
    if (indexPath->section() >= sectionInfos().size() ||
        indexPath->row() >= tableViewNumberOfRowsInSection(tableView, indexPath->section()))
        return;
    auto row = as<ArchivedBookingSummaryMO>(controller->objectAtIndexPath(indexPath));
    // The reference is taken now: a history save may delete the row while the download runs.
    auto pnr = row ? row->pnr() : nullptr;
    if (!pnr) return;
    // A booking already in the store is shown at once, with no loader and no download.
    if (storedBookingOf(pnr)) {
        showSummaryOfReference(pnr, true);
        return;
    }
    // Shown before the download starts and hidden at the end of its callback, so the two calls
    // have to stay paired.
    Loader::instance()->show();
    // Held weakly so that a pending download does not keep the screen alive after the user has
    // left it.
    std::weak_ptr<ORBTravelHistoryViewController> weakSelf = selfHistory();
    (void)ORBTravelManager::bookingPnr(pnr, ORBLocationManager::sharedORBLocationManager()->currentLocation(),
                                       [weakSelf, pnr](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                                           auto self = weakSelf.lock();
                                           if (self) {
                                               // Success alone is not enough: the booking is looked
                                               // up by the reference that was asked for. With it
                                               // stored, showSummaryOfReference takes the same way
                                               // as for a booking that was there from the start.
                                               if (success && storedBookingOf(pnr)) {
                                                   self->showSummaryOfReference(pnr, true);
                                               } else {
                                                   // A download that went through but stored no booking of this
                                                   // reference (the answer held another one) has nothing to
                                                   // show either: the same box, with what the answer said.
                                                   auto message = result ? result->message() : nullptr;
                                                   auto box = ORBMessageModal::showWithTitle(
                                                       ORBLocalizedText("D_34_COULD_NOT_DOWNLOAD"),
                                                       message ? message : NSStr(""));
                                                   // Makes this screen the one told about the tap, so
                                                   // that userTappedButtonInORBMessageModal can take
                                                   // the box away.
                                                   if (box) box->setDelegate(self);
                                               }
                                           }
                                           // Stands outside the test for the screen, so the loader
                                           // also goes away when the screen no longer exists.
                                           Loader::instance()->hide();
                                       });
}

void ORBTravelHistoryViewController::showSummaryOfReference(const std::shared_ptr<NSString>& pnr, bool animated) {
    // Takes the reference and not a booking, and looks it up itself. If the booking is gone by
    // now, or the screen is in no navigation stack, nothing is pushed.
    auto booking = storedBookingOf(pnr);
    auto navigation = navigationController();
    if (!booking || !navigation) return;
    auto summary = ORBTripSummaryViewController::initWithBooking(booking);
    // As delegate, this screen gets tripSummaryViewNeedsRebuildUI when the summary has to be built
    // anew.
    summary->setDelegate(selfHistory());
    navigation->pushViewController(summary, animated);
}

// Replaces the open summary by one made from the booking as it is stored now. All the checks come
// before the pop, so if the booking can no longer be found the old summary stays where it is.
void ORBTravelHistoryViewController::tripSummaryViewNeedsRebuildUI(
    const std::shared_ptr<ORBTripSummaryViewController>& summary) {
    auto booking =
        summary && summary->booking() ? BookingMO::findBookingWithPnr(summary->booking()->reference()) : nullptr;
    auto navigation = navigationController();
    if (!booking || !navigation) return;
    auto fresh = ORBTripSummaryViewController::initWithBooking(booking);
    fresh->setDelegate(selfHistory());
    (void)navigation->popToViewController(selfController(), false);
    // Pop and push both run without animation, so the exchange does not look like going back and
    // forth. The fresh summary has its delegate set already and can ask for another rebuild.
    navigation->pushViewController(fresh, false);
}

bool ORBTravelHistoryViewController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    // The box is not taken away by itself on this path; the delegate removes it.
    if (modal) modal->remove();
    return true;
}

// Store changes.

void ORBTravelHistoryViewController::controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>&) {
    sections_.reset();  // the controller's results have just changed
    // Opens a batch that controllerDidChangeContent closes. The single changes in between are
    // animated together, and the table compares its row counts only at the end.
    if (auto table = tableView()) table->beginUpdates();
}

void ORBTravelHistoryViewController::controllerDidChangeSection(const std::shared_ptr<NSFetchedResultsController>&,
                                                                const std::shared_ptr<NSFetchedResultsSectionInfo>&,
                                                                std::size_t sectionIndex,
                                                                NSFetchedResultsChangeType type) {
    auto table = tableView();
    if (!table) return;
    // Only sections that come or go are handled here; rows that change inside a section are
    // reported through controllerDidChangeObject.
    if (type == NSFetchedResultsChangeInsert)
        table->insertSections(NSIndexSet::indexSetWithIndex(sectionIndex), UITableViewRowAnimationFade);
    else if (type == NSFetchedResultsChangeDelete)
        table->deleteSections(NSIndexSet::indexSetWithIndex(sectionIndex), UITableViewRowAnimationFade);
}

void ORBTravelHistoryViewController::controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>&,
                                                               const std::shared_ptr<NSManagedObject>&,
                                                               const std::shared_ptr<NSIndexPath>& indexPath,
                                                               NSFetchedResultsChangeType type,
                                                               const std::shared_ptr<NSIndexPath>& newIndexPath) {
    auto table = tableView();
    if (!table) return;
    // indexPath is the place before the change and newIndexPath the place after it. An insert
    // therefore uses the new one and a delete the old one, matching how the table reads deletes
    // and inserts within a batch.
    switch (type) {
        case NSFetchedResultsChangeInsert:
            table->insertRowsAtIndexPaths({newIndexPath}, UITableViewRowAnimationFade);
            break;
        case NSFetchedResultsChangeDelete:
            table->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
            break;
        // A move is done as a delete and an insert: from row 0 to row 2, row 0 fades out and a row
        // fades in at 2. The inserted row is asked for again as a cell and so gets the look of its
        // new place.
        case NSFetchedResultsChangeMove:
            table->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
            table->insertRowsAtIndexPaths({newIndexPath}, UITableViewRowAnimationFade);
            break;
        case NSFetchedResultsChangeUpdate:
            // Fills the visible cell in place without an animation. A row off the screen has no
            // cell, and the call returns; it is filled when it scrolls in.
            configureCellAtIndexPath(table->cellForRowAtIndexPath(indexPath), indexPath);
            break;
    }
}

void ORBTravelHistoryViewController::controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>&) {
    // Closing the batch makes the table ask for its counts again. The section cache was reset at
    // the start, so these answers come from the changed results.
    if (auto table = tableView()) table->endUpdates();
    // Judged again here, not only on appearing: rows a refresh brings while
    // the list is shown would otherwise sit under "no registered bookings".
    if (isViewLoaded() && view()->window()) handleNoHistoryView();
}

// The no-history panel.

void ORBTravelHistoryViewController::handleNoHistoryView() {
    // A local copy that the fade blocks capture, so the panel lives until they are done even if
    // viewDidUnload clears the member meanwhile.
    auto panel = noHistoryView_;
    if (!panel || !isViewLoaded()) return;
    if (rowCount() == 0) {
        // Records what is wanted now, apart from what is still being animated; the end of a
        // running fade-out reads it.
        panelShown_ = true;
        CGRect frame = panel->frame();
        // Only the position is set; the panel keeps the size it had.
        frame.origin = CGPointMake(0, kORBTravelHistoryNoHistoryTop);
        panel->setFrame(frame);
        // Made transparent before it is added, so it does not flash up before the fade-in begins.
        panel->setAlpha(0);
        view()->addSubview(panel);
        UIView::animateWithDuration(kORBTravelHistoryPanelFadeDuration, [panel] { panel->setAlpha(1.0); });
        return;
    }
    // Set before the fade-out starts. If the rows vanish during the fade, the branch above sets it
    // to true again, and the end of this fade then leaves the panel in place.
    panelShown_ = false;
    // A panel that is not on the screen needs no fade; this is the usual case when the history has
    // rows from the start.
    if (!panel->superview()) return;
    std::weak_ptr<ORBTravelHistoryViewController> weakSelf = selfHistory();
    UIView::animateWithDuration(
        kORBTravelHistoryPanelFadeDuration, [panel] { panel->setAlpha(0); },
        [weakSelf, panel](bool) {
            // Rows that all went again during the fade brought the panel back.
            auto self = weakSelf.lock();
            // When the screen itself is gone by now, this test fails and the panel is removed all
            // the same.
            if (self && self->panelShown_) return;
            panel->removeFromSuperview();
        });
}

void ORBTravelHistoryViewController::setValueForKey(const id& value, const std::string& key) {
    // Connects the outlets by name when the interface file is loaded; the names must match those
    // in it. A value of the wrong class becomes nil, which the users of these members test for,
    // and any other key goes to the base class.
    if (key == "tableView")
        tableView_ = as<UITableView>(value);
    else if (key == "noHistoryView")
        noHistoryView_ = as<UIView>(value);
    else if (key == "headerLabel")
        headerLabel_ = as<UILabel>(value);
    else if (key == "extendedLabel")
        extendedLabel_ = as<UILabel>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

/*
 * Turns a constant table of entries into ORBSubMenuDO objects, which then serve the table view by
 * row number with heights, cells and actions. The first entry gets its texts in a second step from
 * the logged-in user, so that step has to follow every rebuild. A tap maps the row's action to a
 * screen in the menu container: a screen of that class already on top is kept, otherwise a new one
 * becomes the root, and the front page also gets a delayed scroll. Check-in is tested when the
 * entries are built and again on the tap, since the stored segments can change in between.
 */
#include "Controllers/ORBSubMenuViewController.h"

#include <functional>

#include "Cells/ORBSubMenuCell.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "Controllers/ORBContactViewController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/ORBMyProfileViewController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBSubMenuDO.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ManagedObjects/SliceMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBUserManager.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITableView.h"

namespace {

// What choosing an entry does.
enum SelectAction : int {
    // The numbers pass through ORBSubMenuDO as a plain int and come back in
    // tableViewDidSelectRowAtIndexPath, which ignores a number it has no case for. They are not
    // row numbers: check-in sits in row 3 but has action 4.
    ShowProfileOrWelcome = 0,
    ShowRoot = 1,
    ShowFirstTravel = 2,
    ShowAddReservation = 3,
    ShowCheckIn = 4,
    ShowFlightStatus = 6,
    ShowContact = 8,
    ShowSettings = 9,
};

// A row as compile-time data. The text is kept as a key, so it is looked up on each build of the
// entries.
struct Entry {
    const char* mainTextKey;  // nil: the log-in row, filled by setLoginInfo
    const char* image;
    int type;
    int action;
};
// The order here is the order on screen. The log-in row must stay first because setLoginInfo fills
// the front entry. The types have to run from top to bottom within a group: rows 1 to 4 form one
// group, rows 5 and 6 another.
constexpr Entry kEntries[] = {
    {nullptr, "icon_profile.png", ORBSubMenuRowSingle, ShowProfileOrWelcome},
    {"D_15_MY_RESERVATIONS", "icon_tag.png", ORBSubMenuRowTop, ShowFirstTravel},
    {"D_15_ADD_RESERVATION", "icon_add.png", ORBSubMenuRowMiddle, ShowAddReservation},
    {"D_15_CHECK_IN", "icon_login.png", ORBSubMenuRowMiddle, ShowCheckIn},
    {"D_15_FLIGHT_STATUS", "icon_clock.png", ORBSubMenuRowBottom, ShowFlightStatus},
    {"D_15_CONTACT_US", "icon_phone.png", ORBSubMenuRowTop, ShowContact},
    {"D_15_SETTINGS", "icon_settings.png", ORBSubMenuRowBottom, ShowSettings},
};
// Index of the check-in entry in kEntries, counted from 0. It must move along when a row is added
// or removed above it, or a different entry would get the check-in test.
constexpr std::size_t kCheckInRow = 3;

// The front page is scrolled a little after it was opened, once the panel
// has started to close.
constexpr NSTimeInterval kScrollDelay = 0.3;

// The outer rows of a group are taller than its middle ones. The seven entries add up to 58 + 52 +
// 44 + 44 + 50 + 52 + 50 = 350 points. An unknown type gets the height of a middle row.
CGFloat heightOf(int type) {
    switch (type) {
        case ORBSubMenuRowSingle:
            return 58;
        case ORBSubMenuRowTop:
            return 52;
        case ORBSubMenuRowMiddle:
            return 44;
        case ORBSubMenuRowBottom:
            return 50;
        default:
            return 44;
    }
}

// Makes a screen of the class the container's root, or only closes the panel
// when the top screen already is one; answers the screen that is (or will
// be) the root.
template <class Screen>
std::shared_ptr<Screen> open(SMMenuController& container, const std::function<std::shared_ptr<Screen>()>& make) {
    const auto& stack = container.viewControllers();
    // Just the last screen of the stack counts; one of the same class further down does not stop a
    // new one from being made. An empty stack is tested first because back() on it is undefined.
    if (auto top = stack.empty() ? nullptr : as<Screen>(stack.back())) {
        container.showRootController(true);
        return top;
    }
    // The factory runs only on this path, so no screen is built in vain when the present one is
    // kept.
    auto screen = make();
    container.setRootController(screen, true);
    return screen;
}

template <class Screen>
std::shared_ptr<Screen> openMadeWithInit(SMMenuController& container) {
    // Screen is named explicitly because it cannot be deduced from a lambda passed where a
    // std::function is expected.
    return open<Screen>(container, [] { return UIViewController::make<Screen>(); });
}

template <class Screen>
std::shared_ptr<Screen> openMadeWithNib(SMMenuController& container, const char* nibName) {
    // The name is captured as a bare pointer. That holds because open calls the factory before it
    // returns and does not keep it.
    return open<Screen>(container,
                        [nibName] { return UIViewController::makeWithNib<Screen>(NSStr(nibName), nullptr); });
}

// The front page opened, and `scroll` run on it a little later.
void openFrontpage(SMMenuController& container, NSSelector scroll, const id& argument) {
    // The scroll goes to whichever front page open answers, the one already on top or a new one,
    // so both cases behave alike.
    auto frontpage = openMadeWithInit<ORBFrontpageController>(container);
    performAfterDelay(frontpage, std::move(scroll), argument, kScrollDelay);
}

// The reference of the first segment's booking, through its slice; nil when
// a link is missing.
std::shared_ptr<NSString> referenceOfFirst(const std::vector<std::shared_ptr<SegmentMO>>& segments) {
    // Each link is tested before it is followed, since any of segment, slice and booking may be
    // nil. Only the first segment is looked at, so the order of the fetch decides which booking is
    // meant.
    if (segments.empty() || !segments.front()) return nullptr;
    auto slice = segments.front()->slice();
    auto booking = slice ? slice->booking() : nullptr;
    return booking ? booking->reference() : nullptr;
}

}  // namespace

void ORBSubMenuViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (tableView_) {
        // The interface file cannot name its owner as the table's source.
        tableView_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        tableView_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
    }
    // Gives the table rows even before the first appearance. Until setLoginInfo has run, the
    // log-in row reads "-".
    setupTableViewData();
}

void ORBSubMenuViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The order matters: the rebuild throws the old entries away, the log-in row is then written
    // into the new first entry, and the reload comes last so that the table reads finished
    // entries.
    setupTableViewData();
    setLoginInfo();
    if (tableView_) tableView_->reloadData();
}

void ORBSubMenuViewController::viewDidUnload() {
    tableView_ = nullptr;
    UIViewController::viewDidUnload();
}

void ORBSubMenuViewController::setupTableViewData() {
    controllers_.clear();
    for (std::size_t row = 0; row < std::size(kEntries); ++row) {
        const Entry& entry = kEntries[row];
        // Check-in is the one entry that can be disabled. The test reads the configuration and
        // perhaps the store, so it runs for that row alone.
        const bool enabled = row == kCheckInRow ? shouldCheckinBeEnabled() : true;
        controllers_.push_back(ORBSubMenuDO::make(entry.mainTextKey ? ORBLocalizedText(entry.mainTextKey) : NSStr("-"),
                                                  nullptr, NSStr(entry.image), entry.type, entry.action, enabled));
    }
}

void ORBSubMenuViewController::setLoginInfo() {
    if (controllers_.empty()) return;
    // The entry is shared, so writing to it here changes what the next cell for row 0 is given;
    // the table itself is not reloaded by this method.
    const auto& row = controllers_.front();
    if (auto user = ORBUserManager::getLoggedInUser()) {
        // The last name is handed over first, then the first name, and the localized format has to
        // take them in that order.
        row->setMainText(
            NSString::stringWithFormat(ORBLocalizedText("D_15_NAME")->text(), user->lastName(), user->firstName()));
        // No balance stored yet (registered on this phone, the profile not asked for): 0 points.
        auto balance = user->rewardBalance() ? user->rewardBalance() : NSNumber::numberWithInt(0);
        row->setSubText(NSString::stringWithFormat(ORBLocalizedText("D_15_ZEPHYR_POINTS")->text(), balance));
    } else {
        row->setMainText(ORBLocalizedText("COMMON_LOG_IN"));
        row->setSubText(NSStr(""));
    }
}

bool ORBSubMenuViewController::shouldCheckinBeEnabled() const {
    // No callback is passed, so the answer rests on the configuration returned at once; none means
    // check-in stays off.
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    if (!configuration) return false;
    auto enabled = configuration->checkinenabled();
    // The flag is a text and has to be exactly "true"; "TRUE" or "1" counts as off. It is tested
    // before the segments, which saves a fetch when check-in is turned off.
    if (!enabled || enabled->text() != "true") return false;
    return !SegmentMO::fetchAllSegmentsEligibleForCheckinInContext(CDK_defaultContext()).empty();
}

void ORBSubMenuViewController::showCheckIn(const std::shared_ptr<SMMenuController>& container) {
    // Tested again because the entry may have been built a while ago and the tap handler does not
    // look at its enabled flag. The fetch below is a second one, and referenceOfFirst copes with
    // it coming back empty.
    if (!container || !shouldCheckinBeEnabled()) return;
    auto reference = referenceOfFirst(SegmentMO::fetchAllSegmentsEligibleForCheckinInContext(CDK_defaultContext()));
    // A segment whose slice or booking is gone: nothing to scroll to.
    if (!reference) return;
    // The selector pairs a name with the function that does the call. Target and argument arrive
    // as plain ids, hence the casts; a target of another class is skipped.
    openFrontpage(*container,
                  {"scrollToBookingWithPnr:",
                   [](const id& target, const id& argument) {
                       if (auto frontpage = as<ORBFrontpageController>(target)) {
                           frontpage->scrollToBookingWithPnr(as<NSString>(argument));
                       }
                   }},
                  reference);
}

std::size_t ORBSubMenuViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) {
    return controllers_.size();
}

std::optional<CGFloat> ORBSubMenuViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // Answers no height for a row beyond the entries, instead of reading past the vector.
    if (indexPath->row() >= controllers_.size()) return std::nullopt;
    return heightOf(controllers_[indexPath->row()]->type());
}

std::shared_ptr<UITableViewCell> ORBSubMenuViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // A new cell is loaded for each request and none is reused, which is affordable with seven
    // rows. If the interface file gives no ORBSubMenuCell first, a plain cell stands in so that
    // the table is never handed nil.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBSubMenuCell", self());
    auto cell = objects && objects->count() ? as<ORBSubMenuCell>(objects->objectAtIndex(0)) : nullptr;
    if (!cell) return UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
    if (indexPath->row() < controllers_.size()) cell->setInfo(controllers_[indexPath->row()]);
    return cell;
}

void ORBSubMenuViewController::tableViewWillDisplayCell(UITableView&, const std::shared_ptr<UITableViewCell>& cell,
                                                        const std::shared_ptr<NSIndexPath>&) {
    // Set just before display, so it replaces a background given to the cell while it was being
    // made.
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

void ORBSubMenuViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                                const std::shared_ptr<NSIndexPath>& indexPath) {
    // Done before any early return, so the row does not stay highlighted when the tap is ignored.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto container = ORBAppMenuController();
    // A tap while the container is moving is dropped, so the root is not exchanged in the middle
    // of an animation.
    if (!container || container->animating()) return;
    if (indexPath->row() >= controllers_.size()) return;
    switch (controllers_[indexPath->row()]->selectAction()) {
        case ShowProfileOrWelcome:
            // Asked at the moment of the tap, not read from the row, so a login or logout since
            // the last rebuild still leads to the right screen.
            if (ORBUserManager::getLoggedInUser()) {
                openMadeWithInit<ORBMyProfileViewController>(*container);
            } else {
                openMadeWithInit<ORBWelcomViewController>(*container);
            }
            break;
        case ShowRoot:
            container->showRootController(true);
            break;
        case ShowFirstTravel:
            openFrontpage(*container,
                          {"scrollToFirstTravel:",
                           [](const id& target, const id& argument) {
                               if (auto frontpage = as<ORBFrontpageController>(target)) {
                                   frontpage->scrollToFirstTravel(argument);
                               }
                           }},
                          nullptr);
            break;
        case ShowAddReservation:
            openFrontpage(*container,
                          {"scrollToAddAnonymousTravel:",
                           [](const id& target, const id& argument) {
                               if (auto frontpage = as<ORBFrontpageController>(target)) {
                                   frontpage->scrollToAddAnonymousTravel(argument);
                               }
                           }},
                          nullptr);
            break;
        case ShowCheckIn:
            // May do nothing at all: showCheckIn returns quietly when check-in is off or the
            // booking cannot be reached.
            showCheckIn(container);
            break;
        case ShowFlightStatus:
            openMadeWithNib<ORBSearchFlightStatusViewController>(*container, "ORBSearchFlight");
            break;
        case ShowContact:
            openMadeWithNib<ORBContactViewController>(*container, "ORBContactView");
            break;
        case ShowSettings:
            openMadeWithNib<ORBSettingsViewController>(*container, "ORBSettingsViewController");
            break;
        default:
            break;
    }
}

void ORBSubMenuViewController::setValueForKey(const id& value, const std::string& key) {
    // Receives the outlet when the interface file is loaded. A value of another class leaves the
    // table nil, which viewDidLoad and viewWillAppear allow for; other keys go to the base class.
    if (key == "tableView")
        tableView_ = as<UITableView>(value);
    else
        UIViewController::setValueForKey(value, key);
}

/*
 * Shows the app's versions as a table of web cells, below a header with the app's icon, name and a
 * store button. The update manager supplies the versions and the update state; key-value
 * observations of it lead to observeValueForKeyPath, which redraws the table or changes the
 * button. redrawTableView rebuilds the cells, and showPreviousVersionAction adds the older ones
 * when the footer button is pressed. The cells and their observations are kept in step, and the
 * table has to be reloaded after a change to the cells. viewDidLoad builds the header and button,
 * and viewWillAppear brings them up to date.
 */
#include "DistKitScreens/DKUpdateViewController.h"

#include <cmath>

#include "DKScreenValues.h"
#include "DistKit/DKAppVersionMetaInfo.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKUpdateManager.h"
#include "DistKitScreens/DKAppStoreHeader.h"
#include "DistKitScreens/DKStoreButtonData.h"
#include "DistKitScreens/DKWebTableViewCell.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

namespace {

constexpr char kUpdateScreenReuseIdentifier[] = "DKWebTableViewCellReuseIdentifier";

// What the five button states show.
struct UpdateButtonStateLook {
    const char* labelKey;
    bool enabled;
};
// Indexed by the button state in setAppStoreButtonState, so the rows must stay in the order of
// that enum's values.
constexpr UpdateButtonStateLook kUpdateButtonStates[] = {
    {"UpdateButtonOffline", false}, {"UpdateButtonCheck", true},       {"UpdateButtonSearching", false},
    {"UpdateButtonUpdate", true},   {"UpdateButtonInstalling", false},
};

// An exact text match, so "1.0" and "1.0.0" count as different versions. A version without a
// version text is not taken as installed.
bool isInstalledVersion(const DKAppVersionMetaInfo& version, const std::string& currentAppVersion) {
    return version.version() && *version.version() == currentAppVersion;
}

}  // namespace

// The notification center holds the block observer until it is removed, so the token saved in
// viewDidLoad is handed back here.
DKUpdateViewController::~DKUpdateViewController() {
    // The key-value observations end with their members.
    if (appDidBecomeActiveObserver_) NSNotificationCenter::defaultCenter()->removeObserver(appDidBecomeActiveObserver_);
}

// The style passed in is ignored: the table is plain in every case. The manager is fetched once
// here, and the other methods cope with its absence.
void DKUpdateViewController::initWithStyle(UITableViewStyle) {
    DKKitBaseViewController::initWithStyle(UITableViewStylePlain);
    const auto kit = DKKitManager::sharedKitManager();
    updateManager_ = kit->updateManager();
    isAppStoreEnvironment_ = kit->isAppStoreEnvironment();
    setTitle(DKScreenValues::text("UpdateScreenTitle"));
    cells_.reserve(5);
}

// The screen keeps the observation and the observation keeps the block, so a strong reference to
// the screen in the block would close a cycle and the destructor would not run. The key path is
// captured by value because the block outlives this call.
std::shared_ptr<NSKeyValueObservation> DKUpdateViewController::observe(const id& object, const std::string& keyPath) {
    const std::weak_ptr<DKUpdateViewController> weakSelf = std::static_pointer_cast<DKUpdateViewController>(self());
    return NSKeyValueObservation::observe(
        object, keyPath, 0, [weakSelf, keyPath](const id& observed, const std::shared_ptr<NSDictionary>&) {
            if (const auto screen = weakSelf.lock()) screen->observeValueForKeyPath(keyPath, observed);
        });
}

bool DKUpdateViewController::preiOS7() const {
    // Without a manager there is nothing to show; the present look then.
    const auto manager = updateManager();
    return manager && manager->isPreiOS7Environment();
}

// Whether the view is loaded is asked first, as asking for the view itself would load it.
bool DKUpdateViewController::inWindow() { return isViewLoaded() && view()->window(); }

std::shared_ptr<UIColor> DKUpdateViewController::backgroundColor() const {
    return DKScreenValues::grey(preiOS7() ? 235 : 255);
}

// MARK: - View life cycle

void DKUpdateViewController::viewDidLoad() {
    DKKitBaseViewController::viewDidLoad();
    const std::weak_ptr<DKUpdateViewController> weakSelf = std::static_pointer_cast<DKUpdateViewController>(self());
    // The block holds the screen weakly, so a notification that comes after the screen is gone
    // does nothing. It runs on the main queue because it changes views.
    appDidBecomeActiveObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidBecomeActiveNotification, nullptr, NSOperationQueue::mainQueue(),
        [weakSelf](const std::shared_ptr<NSNotification>&) {
            if (const auto screen = weakSelf.lock()) screen->appDidBecomeActive();
        });
    // Without a manager there is nothing to observe, and the screen stays as it is first drawn
    // until something else redraws it.
    if (const auto manager = updateManager()) {
        for (const char* key : {"checkInProgress", "updateAvailable", "appVersions"})
            managerObservations_.push_back(observe(manager, key));
        kvoRegistered_ = true;
    }

    const auto table = tableView();
    const CGFloat width = view()->bounds().size.width;
    table->setBackgroundColor(DKScreenValues::grey(245));
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // Grey above the header when the table is pulled down.
    const auto backdrop = UIView::make(CGRectMake(0, -501, width, 600));
    backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    backdrop->setBackgroundColor(DKScreenValues::grey(245));
    // The backdrop reaches from -501 to -501 + 600 = 99, so its lower edge meets the bottom of the
    // header, which is 99 points high. It goes in before the header, which is set further down.
    table->addSubview(backdrop);

    appStoreHeader_ = UIView::make<DKAppStoreHeader>(CGRectMake(0, 0, width, 99));
    appStoreHeader_->setStyle(preiOS7() ? DKAppStoreHeaderStyleDefault : DKAppStoreHeaderStyleOS7);
    updateAppStoreHeader();

    const auto screen = UIScreen::mainScreen();
    const auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
    const auto bundle = NSBundle::mainBundle();
    const auto iconName = iconFileName(bundle->infoDictionary(), idiom, screen->scale(), [](const std::string& name) {
        const auto image = UIImage::imageNamed(name);
        // The height in points, as the image loads (a "@2x" file counts at its points).
        return image ? std::optional<CGFloat>(image->size().height) : std::nullopt;
    });
    if (iconName) {
        auto icon = UIImage::imageNamed(*iconName);
        const auto prerendered = as<NSNumber>(bundle->objectForInfoDictionaryKey("UIPrerenderedIcon"));
        // The gloss is for the older look alone, and an app that declares its icon prerendered
        // keeps the icon as it is.
        if (icon && !(prerendered && prerendered->boolValue()) && preiOS7()) icon = addGlossToImage(icon);
        appStoreHeader_->setIconImage(icon);
    }
    table->setTableHeaderView(appStoreHeader_);

    appStoreButton_ = DKStoreButton::initWithPadding(CGPointMake(5, 58),
                                                     preiOS7() ? DKStoreButtonStyleDefault : DKStoreButtonStyleOS7);
    appStoreButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    appStoreButton_->setButtonDelegate(std::static_pointer_cast<DKUpdateViewController>(self()));
    // The button must be in the header before alignToSuperview below, which works out its position
    // from the superview's width.
    appStoreHeader_->addSubview(appStoreButton_);
    // Empty, disabled data gives the button a first size and place before a real state is set.
    appStoreButton_->setButtonData(DKStoreButtonData::dataWithLabel("", false));
    appStoreButton_->alignToSuperview();
    setAppStoreButtonState(AppStoreButtonStateCheck);
}

void DKUpdateViewController::viewWillAppear(bool animated) {
    // The App Store case comes first, so a mandatory update takes the close button away only
    // outside that environment.
    if (isAppStoreEnvironment_) {
        setAppStoreButtonState(AppStoreButtonStateOffline);
    } else if (mandatoryUpdate_) {
        // A required build: the screen cannot be closed.
        navigationItem()->setLeftBarButtonItem(nullptr);
    }
    // The manager knows this screen as the current one from here until viewWillDisappear clears it
    // again.
    if (const auto manager = updateManager())
        manager->setCurrentKitViewController(std::static_pointer_cast<DKUpdateViewController>(self()));
    DKKitBaseViewController::viewWillAppear(animated);
    // Changes observed while the screen had no window were dropped, so the rows, header and button
    // are all brought up to date here.
    redrawTableView();
}

void DKUpdateViewController::viewWillDisappear(bool animated) {
    if (const auto manager = updateManager()) manager->setCurrentKitViewController(nullptr);
    DKKitBaseViewController::viewWillDisappear(animated);
}

void DKUpdateViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) {
    for (const auto& cell : cells_) cell->addWebView();
}

// MARK: - Table

std::size_t DKUpdateViewController::numberOfSectionsInTableView(UITableView&) { return 1; }

// The row count comes straight from cells_, so a change to cells_ without a reloadData leaves the
// table out of step with it.
std::size_t DKUpdateViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) { return cells_.size(); }

std::shared_ptr<UITableViewCell> DKUpdateViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // Each row has a cell of its own that is kept in cells_, not taken from the table's reuse
    // queue, so its web content survives scrolling.
    if (indexPath && indexPath->row() < cells_.size()) return cells_[indexPath->row()];
    DKKitLog("", "Warning: cells_ and indexPath do not match? forgot calling redrawTableView?");
    return nullptr;
}

std::optional<CGFloat> DKUpdateViewController::tableViewHeightForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    const std::size_t row = indexPath ? indexPath->row() : 0;
    // A row outside cells_ is treated like one whose web view has no height yet.
    CGFloat height = row < cells_.size() ? cells_[row]->webViewSize().height : 0;
    if (footerApplies()) tableView.setBackgroundColor(DKScreenValues::grey(245));
    if (height == 0) {
        // The height until the web content has been measured: 250 for the first row and 44 for the
        // others. When webViewSize changes, the observation reloads the table and this method is
        // asked again.
        height = row == 0 ? 250 : 44;
        tableView.setBackgroundColor(backgroundColor());
    }
    return height;
}

// The footer offers the older versions, so it needs at least two versions and goes away for good
// once showAllVersions_ is set.
bool DKUpdateViewController::footerApplies() const {
    const auto manager = updateManager();
    const auto versions = manager ? manager->appVersions() : nullptr;
    return versions && versions->count() >= 2 && !showAllVersions_;
}

void DKUpdateViewController::dropCells() {
    // Each row's observation goes with the row.
    cellObservations_.clear();
    cells_.clear();
}

void DKUpdateViewController::appendCell(const std::shared_ptr<DKAppVersionMetaInfo>& version) {
    const auto cell =
        UITableViewCell::make<DKWebTableViewCell>(UITableViewCellStyle::Default, NSStr(kUpdateScreenReuseIdentifier));
    // The cell is configured, and its size observed, before it joins the list; dropCells later
    // clears both together.
    configureWebCell(cell, version);
    cells_.push_back(cell);
}

void DKUpdateViewController::redrawTableView() {
    restoreStoreButtonStateAnimated(false);
    updateAppStoreHeader();
    dropCells();
    const auto manager = updateManager();
    if (manager && manager->appVersions()) {
        const std::string& current = manager->currentAppVersion();
        std::size_t index = 0;
        for (const id& element : *manager->appVersions()) {
            const auto version = as<DKAppVersionMetaInfo>(element);
            if (!version) {
                // The position advances for a skipped element too, so index 0 stands for the first
                // place in the manager's list, not the first row.
                ++index;
                continue;
            }
            if (!showAllVersions_ && isInstalledVersion(*version, current)) {
                // The installed build is listed only when it is the newest; the walk ends at it.
                if (index == 0) appendCell(version);
                break;
            }
            appendCell(version);
            ++index;
        }
    }
    if (isViewLoaded()) tableView()->reloadData();
    // Comes after the reload, as the footer's height is worked out from the rows the table then
    // has.
    showHidePreviousVersionsButton();
}

// Adds to the rows already shown instead of rebuilding them, so their web content need not load
// again. For 3.0, 2.0 and 1.0 with 2.0 installed, 3.0 is there already and 2.0 and 1.0 are added.
// If the installed version is not in the list, nothing is added, because redrawTableView has
// listed everything.
void DKUpdateViewController::showPreviousVersionAction() {
    showAllVersions_ = true;
    const auto manager = updateManager();
    if (manager && manager->appVersions()) {
        const std::string& current = manager->currentAppVersion();
        const auto newest = manager->newestAppVersion();
        bool reachedInstalled = false;
        for (const id& element : *manager->appVersions()) {
            const auto version = as<DKAppVersionMetaInfo>(element);
            if (!version) continue;
            if (!reachedInstalled) {
                // The builds above the installed one are listed already.
                if (!isInstalledVersion(*version, current)) continue;
                reachedInstalled = true;
                // An installed version that is also the newest was listed by redrawTableView, and
                // adding it here would show it twice.
                if (version != newest) appendCell(version);
                continue;
            }
            appendCell(version);
        }
    }
    if (isViewLoaded()) tableView()->reloadData();
    showHidePreviousVersionsButton();
}

// MARK: - Footer

void DKUpdateViewController::showHidePreviousVersionsButton() {
    if (!isViewLoaded()) return;
    const auto table = tableView();
    // Also reached after the older versions were added, when the footer with its button has to go.
    if (!footerApplies()) {
        table->setTableFooterView(nullptr);
        table->setBackgroundColor(backgroundColor());
        return;
    }
    const CGFloat width = view()->bounds().size.width;
    const auto footer = UIView::make(CGRectMake(0, 0, width, 50));
    footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    footer->setBackgroundColor(DKScreenValues::grey(245));

    const auto topLine = UIView::make(CGRectMake(0, 0, width, 1));
    topLine->setBackgroundColor(DKScreenValues::grey(214));
    topLine->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    footer->addSubview(topLine);
    const auto whiteLine = UIView::make(CGRectMake(0, 1, width, 1));
    whiteLine->setBackgroundColor(UIColor::whiteColor());
    whiteLine->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    footer->addSubview(whiteLine);

    const auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    button->layer()->setShadowRadius(2);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    button->setTitle(DKScreenValues::text("UpdateShowPreviousVersions"), UIControlStateNormal);
    button->setTitleColor(DKScreenValues::grey(61), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    button->setBackgroundImage(dk_imageNamed("buttonHighlight.png", DKKitResourcesBundleName),
                               UIControlStateHighlighted);
    // The flexible top margin keeps the button at the lower edge when realignPreviousVersionButton
    // makes the footer taller.
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    button->addTarget(self(), "showPreviousVersionAction", UIControlEventTouchUpInside,
                      [](const id& target, const id&, const id&) {
                          if (const auto screen = as<DKUpdateViewController>(target))
                              screen->showPreviousVersionAction();
                      });
    // From 6 to 6 + 44 = 50, the full height of the new footer. In a footer grown to 155 the
    // button moves down to 111.
    button->setFrame(CGRectMake(0, 6, width, 44));
    button->setBackgroundColor(DKScreenValues::grey(245));
    footer->addSubview(button);

    table->setTableFooterView(footer);
    // Called after the footer is set on the table, since it looks the footer up there.
    realignPreviousVersionButton();
}

// The footer takes the space left under the content if that is at least 101 points, otherwise 50.
// A view of 568 with 413 used gives 155; with 480 used, 88 are left and the result is 50. Content
// taller than the view also gives 50.
CGFloat DKUpdateViewController::footerHeight(std::uint64_t viewHeight, std::uint64_t used) {
    // Compared before subtracting: the difference of unsigned sums must not wrap.
    if (viewHeight > used && viewHeight - used >= 101) return static_cast<CGFloat>(viewHeight - used);
    return 50;
}

// Sums what the rows, header and bars take up and gives the rest to the footer. With one row of
// 250, the header of 99, a navigation bar of 44 and a status bar of 20, 413 points are used.
void DKUpdateViewController::realignPreviousVersionButton() {
    if (!isViewLoaded()) return;
    const auto table = tableView();
    // Each addition truncates to a whole number, as the sum is kept unsigned.
    const auto whole = [](CGFloat value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; };
    std::uint64_t used = 0;
    for (std::size_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
        // Asks the same method that gives the table its heights, so rows not yet measured count
        // with 250 or 44.
        used = whole(static_cast<CGFloat>(used) +
                     tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(row, 0)).value_or(0));
    }
    if (const auto header = table->tableHeaderView())
        used = whole(static_cast<CGFloat>(used) + header->frame().size.height);
    // From iOS 7 on the view can reach under the navigation and status bars, so their heights
    // count as used.
    if (!preiOS7()) {
        if (const auto navController = navigationController())
            used = whole(static_cast<CGFloat>(used) + navController->navigationBar()->frame().size.height);
        used = whole(static_cast<CGFloat>(used) + UIApplication::sharedApplication()->statusBarFrame().size.height);
    }
    const std::uint64_t viewHeight = whole(view()->frame().size.height);
    if (const auto footer = table->tableFooterView()) {
        CGRect frame = footer->frame();
        frame.size.height = footerHeight(viewHeight, used);
        footer->setFrame(frame);
    }
}

// MARK: - Rows

void DKUpdateViewController::configureWebCell(const std::shared_ptr<DKWebTableViewCell>& cell,
                                              const std::shared_ptr<DKAppVersionMetaInfo>& version) {
    const auto manager = updateManager();
    const std::string current = manager ? manager->currentAppVersion() : std::string();

    std::string details;
    // A version with both parts reads as date, " - " and size. If one is missing, or the size is
    // 0, the other stands alone without the dash.
    if (version->date()) details = version->dateString();
    if (version->size()) {
        if (!details.empty()) details += " - ";
        details += version->sizeInMB();
    }
    std::string mark;
    if (isInstalledVersion(*version, current)) {
        mark = NSString::stringWithFormat("<span style=\"float:right;\"><b>%@</b></span>",
                                          DKKitLocalizedString("UpdateInstalled"))
                   ->text();
    }
    const auto newest = manager ? manager->newestAppVersion() : nullptr;
    // The same object or an equal one counts as the newest; without a manager no version does.
    const bool isNewest = newest && (version == newest || version->isEqual(newest.get()));
    constexpr char kParagraph[] = "<p><b>%@</b>%@<br/><small>%@</small></p><p>%@</p>";
    std::shared_ptr<NSString> content;
    if (isNewest && version->notes() && !version->notes()->empty()) {
        content = NSString::stringWithFormat(kParagraph, version->versionString(), mark, details, *version->notes());
    } else if (isNewest) {
        // The newest version without notes shows this centred message in place of its version,
        // date and size. An older version without notes keeps that heading and has an empty
        // paragraph below it.
        content = NSString::stringWithFormat(
            preiOS7() ? "<div style=\"min-height:200px;vertical-align:middle;text-align:center;\">%@</div>"
                      : "<div style=\"min-height:130px;vertical-align:middle;text-align:center;\">%@</div>",
            DKKitLocalizedString("UpdateNoReleaseNotesAvailable"));
    } else {
        content = NSString::stringWithFormat(kParagraph, version->versionString(), mark, details,
                                             version->notesOrEmptyString());
    }
    cell->setWebViewContent(content);
    cell->setCellBackgroundColor(backgroundColor());
    cell->addWebView();
    cell->textLabel()->setText("");
    // Observed after the content is set, so later size changes of the web view reach
    // observeValueForKeyPath and lead to a reload with the real height.
    cellObservations_.push_back(observe(cell, "webViewSize"));
}

void DKUpdateViewController::updateAppStoreHeader() {
    // redrawTableView can run before viewDidLoad has made the header; viewDidLoad then fills the
    // header itself.
    if (!appStoreHeader_) return;
    const auto manager = updateManager();
    const auto newest = manager ? manager->newestAppVersion() : nullptr;
    // A missing version or name clears the text, so no earlier name stays in the header.
    appStoreHeader_->setHeaderText(newest && newest->name() ? NSString::stringWithText(*newest->name()) : nullptr);
    appStoreHeader_->setSubHeaderText(
        manager && manager->companyName() ? NSString::stringWithText(*manager->companyName()) : nullptr);
}

std::shared_ptr<UIImage> DKUpdateViewController::addGlossToImage(const std::shared_ptr<UIImage>& image) const {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // Not opaque, so transparent corners of the icon stay transparent, and at the screen's scale,
    // so the result is as sharp as the screen allows.
    UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
    image->drawAtPoint(CGPointMake(0, 0));
    if (const auto gloss = dk_imageNamed("IconGradient.png", DKKitResourcesBundleName))
        gloss->drawInRect(CGRectMake(0, 0, size.width, size.height), kCGBlendModeNormal, 0.5);
    // The image has to be taken while the context is still open; ending the context first would
    // leave nothing to read.
    auto glossed = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return glossed;
}

// MARK: - Icon

bool DKUpdateViewController::iconHeightFits(CGFloat height, UIUserInterfaceIdiom idiom, CGFloat scale) {
    const bool pad = idiom == UIUserInterfaceIdiomPad;
    const bool retina = scale == 2;
    if (!pad) return retina ? (height == 114 || height == 120) : height == 57;
    return retina ? (height == 144 || height == 152) : (height == 72 || height == 76);
}

std::optional<std::string> DKUpdateViewController::iconFileName(
    const std::shared_ptr<NSDictionary>& info, UIUserInterfaceIdiom idiom, CGFloat scale,
    const std::function<std::optional<CGFloat>(const std::string& name)>& heightOf) {
    // The top-level list of icon files goes first, then the list under the primary icon. If
    // neither exists, the single file name is used, and "Icon.png" if that is missing too.
    std::shared_ptr<NSArray> names = info ? as<NSArray>(info->objectForKey("CFBundleIconFiles")) : nullptr;
    if (!names && info) {
        if (const auto icons = as<NSDictionary>(info->objectForKey("CFBundleIcons"))) {
            const auto primary = as<NSDictionary>(icons->objectForKey("CFBundlePrimaryIcon"));
            names = primary ? as<NSArray>(primary->objectForKey("CFBundleIconFiles")) : nullptr;
        }
    }
    if (!names) {
        const auto single = info ? as<NSString>(info->objectForKey("CFBundleIconFile")) : nullptr;
        return single ? single->text() : std::string("Icon.png");
    }
    std::optional<std::string> last;
    for (const id& element : *names) {
        const auto name = as<NSString>(element);
        if (!name) continue;
        last = name->text();
        const auto height = heightOf(*last);
        // The first name whose image has a fitting height wins, and the names after it are not
        // loaded.
        if (height && iconHeightFits(*height, idiom, scale)) return last;
    }
    // When no height fits, the last name in the list is used, even if no image was found for it. A
    // list without any text gives no name at all.
    return last;
}

// MARK: - Button

void DKUpdateViewController::setAppStoreButtonState(DKAppStoreButtonState state, bool animated) {
    // The state is kept even when there is no button yet, so it can be set before viewDidLoad.
    appStoreButtonState_ = state;
    // The range check protects the table lookup below from a state that has no row in it.
    if (state >= std::size(kUpdateButtonStates) || !appStoreButton_) return;
    const auto& look = kUpdateButtonStates[state];
    appStoreButton_->setButtonData(DKStoreButtonData::dataWithLabel(DKScreenValues::text(look.labelKey), look.enabled),
                                   animated);
}

// Works the state out afresh from the environment and the manager: offline comes before an
// available update, and check is what remains, also without a manager.
void DKUpdateViewController::restoreStoreButtonStateAnimated(bool animated) {
    const auto manager = updateManager();
    if (isAppStoreEnvironment_) {
        setAppStoreButtonState(AppStoreButtonStateOffline, animated);
    } else if (manager && manager->isUpdateAvailable()) {
        setAppStoreButtonState(AppStoreButtonStateUpdate, animated);
    } else {
        setAppStoreButtonState(AppStoreButtonStateCheck, animated);
    }
}

void DKUpdateViewController::storeButtonFired(const std::shared_ptr<DKStoreButton>&) {
    const auto manager = updateManager();
    if (!manager) return;
    if (appStoreButtonState_ == AppStoreButtonStateUpdate) {
        // The button changes to installing only if the manager reports that the download was
        // started; otherwise it stays on update and can be pressed again.
        if (manager->initiateAppDownload()) setAppStoreButtonState(AppStoreButtonStateInstalling, true);
    } else if (appStoreButtonState_ == AppStoreButtonStateCheck) {
        // The state is not changed here: the searching look follows when the manager's
        // checkInProgress is observed to change.
        manager->checkForUpdateShowFeedback(true);
    }
}

void DKUpdateViewController::appDidBecomeActive() {
    const auto manager = updateManager();
    // Someone who returns while the button says installing gets the update button back and can
    // start the download again.
    if (appStoreButtonState_ == AppStoreButtonStateInstalling) {
        // In the other states a running check is left alone, so the searching look stays until the
        // check ends.
        setAppStoreButtonState(AppStoreButtonStateUpdate, true);
    } else if (!manager || !manager->isCheckInProgress()) {
        restoreStoreButtonStateAnimated(true);
    }
}

void DKUpdateViewController::observeValueForKeyPath(const std::string& keyPath, const id&) {
    // Outside a window nothing is shown; the next appearance redraws everything.
    if (!inWindow()) return;
    if (keyPath == "webViewSize") {
        // The reload makes the table ask for the row heights again, and the footer is fitted
        // afterwards because the space left below the rows has changed.
        tableView()->reloadData();
        realignPreviousVersionButton();
    } else if (keyPath == "checkInProgress") {
        const auto manager = updateManager();
        // The manager's present value decides, not the fact that it changed, so the end of a check
        // takes the other branch and shows update or check.
        if (manager && manager->isCheckInProgress()) {
            setAppStoreButtonState(AppStoreButtonStateSearching, true);
        } else {
            restoreStoreButtonStateAnimated(true);
        }
    } else if (keyPath == "updateAvailable") {
        restoreStoreButtonStateAnimated(true);
    } else if (keyPath == "appVersions") {
        redrawTableView();
    }
}

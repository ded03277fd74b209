// The beta update screen: a store-page-like header (the app's icon, the newest
// build's name, the company) with a store button whose state follows the
// update manager (check, searching, update, installing; offline in a store
// build), and below it one release-notes row per build, newest first. Normally
// the builds newer than the installed one are listed (and the installed one
// when it is the newest); a footer button appends the installed and older
// builds and then goes away for the life of the screen.
//
// The screen follows the update manager's "checkInProgress", "updateAvailable"
// and "appVersions", and each row's "webViewSize", by key-value observation.
// The observations are tokens kept as members: they end with the screen, and a
// row's token goes when redrawTableView drops the row. Notices that arrive
// while the screen's view is in no window are dropped; the next appearance
// redraws everything.
//
// Made by the update manager by class name ("DKUpdateViewController" in the
// class registry, a plain construction) followed by initUpdateScreen, or
// directly with makeWithModalStyle<DKUpdateViewController>.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DistKit/DKKitBaseViewController.h"
#include "DistKit/DKUpdateScreen.h"
#include "DistKitScreens/DKStoreButton.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"

class DKAppStoreHeader;
class DKAppVersionMetaInfo;
class DKUpdateManager;
class DKWebTableViewCell;
class NSDictionary;
class NSKeyValueObservation;
class UIColor;
class UIImage;

using DKAppStoreButtonState = std::uint64_t;
inline constexpr DKAppStoreButtonState AppStoreButtonStateOffline = 0;
inline constexpr DKAppStoreButtonState AppStoreButtonStateCheck = 1;
inline constexpr DKAppStoreButtonState AppStoreButtonStateSearching = 2;
inline constexpr DKAppStoreButtonState AppStoreButtonStateUpdate = 3;
inline constexpr DKAppStoreButtonState AppStoreButtonStateInstalling = 4;

class DKUpdateViewController : public DKKitBaseViewController, public DKStoreButtonDelegate, public DKUpdateScreen {
public:
    DKUpdateViewController() = default;
    ~DKUpdateViewController() override;

    std::string className() const override { return "DKUpdateViewController"; }

    // The base step with the plain style (the argument is not used); the shared
    // kit manager's update manager and store-build flag, the title
    // "UpdateScreenTitle", an empty row list.
    void initWithStyle(UITableViewStyle style) override;
    // The update manager's second creation step: the kit base's initWithModalStyle.
    void initUpdateScreen(bool modal) override { initWithModalStyle(modal); }

    // Observes the manager and the application's return to the foreground, and
    // builds the grey backdrop, the header with its icon and the store button.
    void viewDidLoad() override;
    // A store build shows the offline state; a mandatory update loses the Done
    // button. The screen becomes the manager's current one, then redraws.
    void viewWillAppear(bool animated) override;
    // The manager's current screen is cleared.
    void viewWillDisappear(bool animated) override;

    // One section with a row per release-notes cell, in display order.
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    // The cell of the row; nil (with a kit log line) for a row beyond the list.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    // The row's measured page height; 250 (first row) or 44 while unmeasured.
    // Also sets the table's background to match whether the footer applies.
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;

    // Builds the rows again from the manager's list.
    void redrawTableView();
    // The footer button's action: the installed and older builds are appended.
    void showPreviousVersionAction();
    // The footer with its button while it applies (two builds or more, not all
    // shown yet); otherwise no footer.
    void showHidePreviousVersionsButton();
    // Stretches the footer over the free space below the rows.
    void realignPreviousVersionButton();
    // Gives the cell the page of the build and starts watching its measurement.
    void configureWebCell(const std::shared_ptr<DKWebTableViewCell>& cell,
                          const std::shared_ptr<DKAppVersionMetaInfo>& version);
    // The newest build's name and the company name.
    void updateAppStoreHeader();
    // The image with the kit's "IconGradient.png" laid over it at half strength.
    std::shared_ptr<UIImage> addGlossToImage(const std::shared_ptr<UIImage>& image) const;
    // Grey 235 on systems before iOS 7, white otherwise.
    std::shared_ptr<UIColor> backgroundColor() const;

    DKAppStoreButtonState appStoreButtonState() const { return appStoreButtonState_; }
    void setAppStoreButtonState(DKAppStoreButtonState state) { setAppStoreButtonState(state, false); }
    // Keeps the state and, for the five known states, gives the button its label and enabled flag.
    void setAppStoreButtonState(DKAppStoreButtonState state, bool animated);
    // Offline in a store build; update while one is available; else check.
    void restoreStoreButtonStateAnimated(bool animated);
    // In the update state the install is handed off (installing when it
    // started); in the check state a check with feedback starts.
    void storeButtonFired(const std::shared_ptr<DKStoreButton>& button) override;
    // Back from the install hand-off: installing becomes update; otherwise,
    // with no check running, the state is worked out again.
    void appDidBecomeActive();
    // The reaction to a change of an observed key (only while in a window).
    void observeValueForKeyPath(const std::string& keyPath, const id& object);
    // Every row lays its page out again for the new width.
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration);

    std::shared_ptr<DKUpdateManager> updateManager() const { return updateManager_.lock(); }
    // Takes effect for observation when the view loads: set it before.
    void setUpdateManager(const std::shared_ptr<DKUpdateManager>& manager) { updateManager_ = manager; }
    bool mandatoryUpdate() const override { return mandatoryUpdate_; }
    void setMandatoryUpdate(bool mandatory) override { mandatoryUpdate_ = mandatory; }
    bool isAppStoreEnvironment() const { return isAppStoreEnvironment_; }
    bool showAllVersions() const { return showAllVersions_; }
    bool kvoRegistered() const { return kvoRegistered_; }
    const std::vector<std::shared_ptr<DKWebTableViewCell>>& cells() const { return cells_; }
    const std::shared_ptr<DKAppStoreHeader>& appStoreHeader() const { return appStoreHeader_; }
    const std::shared_ptr<DKStoreButton>& appStoreButton() const { return appStoreButton_; }

    // Whether an icon of that pixel height is the one for the device: 57 on a
    // phone and 114 or 120 at scale 2; 72 or 76 on a tablet and 144 or 152 at
    // scale 2.
    static bool iconHeightFits(CGFloat height, UIUserInterfaceIdiom idiom, CGFloat scale);
    // The icon file named by the information dictionary: the first listed
    // name whose image (heightOf answers its height, nullopt when it does not
    // load) fits the device, else the last listed one; without a list the
    // single icon file or "Icon.png"; nullopt for an empty list.
    static std::optional<std::string> iconFileName(
        const std::shared_ptr<NSDictionary>& info, UIUserInterfaceIdiom idiom, CGFloat scale,
        const std::function<std::optional<CGFloat>(const std::string& name)>& heightOf);
    // The footer's height for the view's height and the height the header and
    // rows use: what is left when that is at least 101, else 50.
    static CGFloat footerHeight(std::uint64_t viewHeight, std::uint64_t used);

private:
    // Whether the footer button applies: two builds or more, not all shown.
    bool footerApplies() const;
    bool preiOS7() const;
    bool inWindow();
    void appendCell(const std::shared_ptr<DKAppVersionMetaInfo>& version);
    void dropCells();
    std::shared_ptr<NSKeyValueObservation> observe(const id& object, const std::string& keyPath);

    std::weak_ptr<DKUpdateManager> updateManager_;
    bool mandatoryUpdate_ = false;
    DKAppStoreButtonState appStoreButtonState_ = AppStoreButtonStateOffline;
    std::shared_ptr<DKAppStoreHeader> appStoreHeader_;
    std::shared_ptr<DKStoreButton> appStoreButton_;
    std::vector<std::shared_ptr<DKWebTableViewCell>> cells_;
    bool showAllVersions_ = false;
    bool kvoRegistered_ = false;
    bool isAppStoreEnvironment_ = false;

    // The observations: the manager's three keys, and each row's measurement
    // (index for index with cells_); the notification observer of the return
    // to the foreground.
    std::vector<std::shared_ptr<NSKeyValueObservation>> managerObservations_;
    std::vector<std::shared_ptr<NSKeyValueObservation>> cellObservations_;
    id appDidBecomeActiveObserver_;
};

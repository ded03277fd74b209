// The feedback thread on screen: a button to write feedback (or a response),
// the messages newest first, a button to enter or change the user's name and
// e-mail, and a button to delete every message. Pulling the table down asks
// the feedback manager for the thread again; the first appearance with an
// empty thread asks for the user's data when the manager requires it and then
// opens the compose screen; a tapped link in a message offers to open or copy
// it.
//
// Sections: 0 the write button, 1 the messages, then the user button (when the
// user has data or was asked once) and the delete button (when there are
// messages). Two looks: before the version 7 system the buttons are image
// buttons inside their rows; from it they are plain rows that react to
// selection, under a header with the time of the last update.
//
// The feedback manager comes from the shared kit manager. The screen is the
// delegate of the user-data form it opens and of a compose screen it pushes;
// the compose screen it presents is the manager's, which tells the manager's
// delegate.
//
// Made with makeWithStyleModal<DKFeedbackListViewController>(style, modal), or
// by the feedback manager through the class registry, under its class name,
// followed by initFeedbackListScreen. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "DistKit/DKFeedbackListScreen.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitBaseViewController.h"
#include "DistKitScreens/DKAttributedLabelDelegate.h"
#include "DistKitScreens/DKFeedbackUserDataDelegate.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDevice.h"

class NSDateFormatter;
class UITableViewCell;

class DKFeedbackListViewController : public DKKitBaseViewController,
                                     public DKFeedbackListScreen,
                                     public DKFeedbackUserDataDelegate,
                                     public DKFeedbackComposeViewControllerDelegate,
                                     public DKAttributedLabelDelegate,
                                     public UIActionSheetDelegate,
                                     public UIAlertViewDelegate {
public:
    ~DKFeedbackListViewController() override;
    std::string className() const override { return "DKFeedbackListViewController"; }

    // The base step, then the manager, no optional sections, the last-update formatter.
    void initWithStyle(UITableViewStyle style) override;
    // The second phase of a screen made by name: initWithStyleModal.
    void initFeedbackListScreen(UITableViewStyle style, bool modal) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Row heights depend on the width: an update block makes the table measure them again.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, NSTimeInterval duration);
    // Every orientation.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // MARK: The list
    // Starts the indicator and asks the manager for the thread.
    void reloadList();
    // The manager finished loading: reload, keeping the same rows in view when
    // the list grew (unless the pull-to-refresh control is refreshing).
    void updateList();
    void startLoadingIndicator();
    void stopLoadingIndicator();
    bool isRefreshingWithNewControl() const;

    // MARK: Actions
    void newFeedbackAction(const id& sender);
    void setUserDataAction(const id& sender);
    void deleteAllMessagesAction(const id& sender);
    void deleteAllMessages();
    // Pushes the user-data screen onto the navigation stack.
    void showDelayedUserDataViewController();
    // Where an action sheet is shown on a phone: the view of the topmost
    // controller presented over the window's root, else this screen's own.
    std::shared_ptr<UIView> viewForShowingActionSheetOnPhone();
    // Whether the device asks with an alert (a tablet) rather than an action sheet.
    static bool asksWithAlert(UIUserInterfaceIdiom idiom);

    // MARK: The user-data form's delegate operations
    void userDataUpdateCancelled() override;
    void userDataUpdateFinished() override;

    // MARK: Delegates
    bool feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController& controller,
                                                          long result) override;
    bool attributedLabelDidSelectLinkWithURL(DKAttributedLabel& label, const std::shared_ptr<NSURL>& url) override;
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) override;

    // MARK: The table
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<bool> tableViewCanEditRowAtIndexPath(UITableView& tableView,
                                                       const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewCommitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                     const std::shared_ptr<NSIndexPath>& indexPath) override;
    bool commitsEditing() const override { return true; }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

    // MARK: Properties
    int64_t deleteButtonSection() const { return deleteButtonSection_; }
    int64_t userButtonSection() const { return userButtonSection_; }
    bool userDataComposeFlow() const { return userDataComposeFlow_; }
    void setUserDataComposeFlow(bool flow) { userDataComposeFlow_ = flow; }
    std::shared_ptr<DKFeedbackManager> manager() const { return manager_.lock(); }
    const std::shared_ptr<NSDateFormatter>& lastUpdateDateFormatter() const { return lastUpdateDateFormatter_; }

    // The title of the user row for the manager's modes and data.
    static std::string userButtonTitle(int64_t requireUserName, const std::optional<std::string>& userName,
                                       int64_t requireUserEmail, const std::optional<std::string>& userEmail);

private:
    std::shared_ptr<DKFeedbackListViewController> selfScreen();
    bool olderLook() const;
    std::string lastUpdatedText() const;
    std::shared_ptr<UITableViewCell> buttonCell(UITableView& tableView, std::size_t section);
    // A user-data form with this screen as its delegate.
    std::shared_ptr<UIViewController> userDataScreen();
    // Closes a user-data or compose screen shown over or pushed from this one.
    void closeChildScreen(bool reloadAfterDismissal);
    void showSheetOrAlert(const std::shared_ptr<NSString>& title, const std::shared_ptr<NSString>& message,
                          const std::shared_ptr<NSString>& cancel, const std::shared_ptr<NSString>& destructive,
                          const std::vector<std::shared_ptr<NSString>>& others, long tag);

    int64_t deleteButtonSection_ = -1;
    int64_t userButtonSection_ = -1;
    bool userDataComposeFlow_ = false;
    std::weak_ptr<DKFeedbackManager> manager_;
    std::shared_ptr<NSDateFormatter> lastUpdateDateFormatter_;
    id loadingStartedObserver_;
    id loadingFinishedObserver_;
};

/*
 * Lists the feedback messages and leads to writing, deleting and user-data entry. Section 0 holds
 * the write button and section 1 the messages; user-data and delete sections follow when the
 * manager's state calls for them, and their numbers are worked out anew whenever the table counts
 * its sections. Loading runs through notifications: a start shows the refresh control, and the end
 * reloads the table and hides it. Questions appear as an alert or a sheet, whose tag tells the
 * dismissal callback what was asked. userDataComposeFlow_ marks the run in which required user
 * data is collected first, and decides how child screens open and close.
 */
#include "DistKitScreens/DKFeedbackListViewController.h"

#include <mutex>

#include "DKScreenValues.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKAttributedLabel.h"
#include "DistKitScreens/DKFeedbackComposeViewController.h"
#include "DistKitScreens/DKFeedbackListViewCell.h"
#include "DistKitScreens/DKFeedbackUserDataViewController.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIWindow.h"

namespace {

// Each kind of button has its own identifier. In the older look a cell keeps the button and action
// it was made with, so a shared identifier could bring back a delete button in the place of the
// write button.
constexpr char kButtonTopCell[] = "ButtonTopCell";
constexpr char kButtonBottomCell[] = "ButtonBottomCell";
constexpr char kButtonDeleteCell[] = "ButtonDeleteCell";
constexpr char kMessageCell[] = "MessageCell";

// Read back when an alert or sheet closes. Zero is also the tag a view has by default, so each new
// question has to set its own tag or it would count as the delete question.
constexpr long kDeleteAllTag = 0;
constexpr long kLinkTag = 1;

// Views this screen adds to its cells, found again by their tags when a cell is reused: each is
// added once per cell, not at every configuration of the row.
constexpr long kTopLineTag = 0x4b4c31;
constexpr long kButtonTag = 0x4b4c32;
constexpr long kLastUpdatedTag = 0x4b4c33;

constexpr CGFloat kHeaderHeight = 30;

std::shared_ptr<UIColor> rgb(CGFloat red, CGFloat green, CGFloat blue) {
    // Components run from 0 to 255: 251 becomes about 0.984.
    return UIColor::colorWithRed(red / 255, green / 255, blue / 255, 1);
}

std::shared_ptr<UIView> taggedSubview(UIView& view, long tag) {
    // Looks at direct subviews and no deeper, so the tagged views have to be added to the cell
    // itself and not to its content view.
    for (const auto& subview : view.subviews()) {
        if (subview->tag() == tag) return subview;
    }
    return nullptr;
}

// The 215 grey line across the top of a row, made once per cell; shown or hidden per row.
void showTopLine(UITableViewCell& cell, bool shown) {
    auto line = taggedSubview(cell, kTopLineTag);
    if (!line) {
        // A row that needs no line and has none yet is left alone, so the view is made on first
        // need.
        if (!shown) return;
        line = UIView::make<UIView>(CGRectMake(0, 0, cell.bounds().size.width, 1));
        line->setTag(kTopLineTag);
        line->setBackgroundColor(DKScreenValues::grey(215));
        line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        cell.addSubview(line);
    }
    line->setHidden(!shown);
}

}  // namespace

DKFeedbackListViewController::~DKFeedbackListViewController() {
    const auto center = NSNotificationCenter::defaultCenter();
    // Observers registered with a block are removed by the token they returned. The tokens are
    // unset if the view was never loaded.
    if (loadingStartedObserver_) center->removeObserver(loadingStartedObserver_);
    if (loadingFinishedObserver_) center->removeObserver(loadingFinishedObserver_);
}

std::shared_ptr<DKFeedbackListViewController> DKFeedbackListViewController::selfScreen() {
    return std::static_pointer_cast<DKFeedbackListViewController>(selfController());
}

void DKFeedbackListViewController::initWithStyle(UITableViewStyle style) {
    DKKitBaseViewController::initWithStyle(style);
    manager_ = DKKitManager::sharedKitManager()->feedbackManager();
    // -1 stands for a section that is not in the table; since real section numbers start at 0,
    // comparisons with it never match.
    deleteButtonSection_ = -1;
    userButtonSection_ = -1;
    lastUpdateDateFormatter_ = std::make_shared<NSDateFormatter>();
    lastUpdateDateFormatter_->setDateStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
    lastUpdateDateFormatter_->setTimeStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
    lastUpdateDateFormatter_->setLocale(NSLocale::currentLocale());
}

void DKFeedbackListViewController::initFeedbackListScreen(UITableViewStyle style, bool modal) {
    initWithStyleModal(style, modal);
}

bool DKFeedbackListViewController::olderLook() const {
    const auto manager = this->manager();
    // Without a manager the newer look applies.
    return manager && manager->isPreiOS7Environment();
}

void DKFeedbackListViewController::viewDidLoad() {
    DKKitBaseViewController::viewDidLoad();
    // The notification centre holds the blocks, so they refer to the screen weakly and do nothing
    // once it is gone.
    const std::weak_ptr<DKFeedbackListViewController> weakSelf = selfScreen();
    const auto center = NSNotificationCenter::defaultCenter();
    loadingStartedObserver_ = center->addObserverForName(DKKitFeedbackMessagesLoadingStarted, nullptr, nullptr,
                                                         [weakSelf](const std::shared_ptr<NSNotification>&) {
                                                             if (const auto screen = weakSelf.lock())
                                                                 screen->startLoadingIndicator();
                                                         });
    // The end of loading goes to updateList, which both reloads the rows and stops the indicator.
    loadingFinishedObserver_ = center->addObserverForName(DKKitFeedbackMessagesLoadingFinished, nullptr, nullptr,
                                                          [weakSelf](const std::shared_ptr<NSNotification>&) {
                                                              if (const auto screen = weakSelf.lock())
                                                                  screen->updateList();
                                                          });

    setTitle(DKScreenValues::text("KitFeedbackListTitle"));
    const auto table = tableView();
    table->setDelegate(selfScreen());
    table->setDataSource(selfScreen());
    // The table draws no separators of its own; showTopLine decides for each row whether it gets a
    // line.
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (olderLook()) {
        table->setBackgroundColor(UIColor::colorWithRed(0.82, 0.84, 0.84, 1));
        table->setSeparatorColor(UIColor::colorWithRed(0.79, 0.79, 0.79, 1));
        view()->setBackgroundColor(DKScreenValues::grey(245));
    }
    // The pull-to-refresh control always exists here, so the older Refresh bar button that stood
    // in for it is not made.
    const auto control = UIRefreshControl::make();
    control->addTarget(self(), "reloadList", UIControlEventValueChanged, [](const id& target, const id&, const id&) {
        if (const auto screen = as<DKFeedbackListViewController>(target)) screen->reloadList();
    });
    setRefreshControl(control);
}

// MARK: - The list

void DKFeedbackListViewController::reloadList() {
    // The indicator shows at once, even before the manager reports that loading has started; the
    // finished notification ends it by way of updateList.
    startLoadingIndicator();
    if (const auto manager = this->manager()) manager->updateMessagesList();
}

void DKFeedbackListViewController::startLoadingIndicator() {
    if (refreshControl()) refreshControl()->beginRefreshing();
}

void DKFeedbackListViewController::stopLoadingIndicator() {
    if (refreshControl()) refreshControl()->endRefreshing();
}

bool DKFeedbackListViewController::isRefreshingWithNewControl() const {
    return refreshControl() && refreshControl()->isRefreshing();
}

// Keeps the rows the user is reading in place when the content grows. With a frame 480 high,
// content growing from 600 to 800 and an offset of 100, the offset becomes 300.
void DKFeedbackListViewController::updateList() {
    const auto table = tableView();
    const CGSize contentSize = table->contentSize();
    const CGPoint contentOffset = table->contentOffset();
    table->reloadData();
    // Makes the table lay out the new rows now, so that the content height read next is the new
    // one.
    table->layoutIfNeeded();
    const CGFloat grownBy = table->contentSize().height - contentSize.height;
    // The offset stays as it is on the first fill, when the old height is 0, when the content fits
    // the frame, when it did not grow, and while the refresh control is active.
    if (contentSize.height > 0 && table->contentSize().height > table->frame().size.height && grownBy > 0 &&
        !isRefreshingWithNewControl()) {
        table->setContentOffset(CGPointMake(contentOffset.x, contentOffset.y + grownBy), false);
    }
    // Has to come after the check above, which asks whether the control is still refreshing.
    stopLoadingIndicator();
}

void DKFeedbackListViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation, NSTimeInterval) {
    const auto table = tableView();
    // An empty update makes the table ask for the row heights again without reloading the cells.
    // The heights depend on the width, which the rotation changes.
    table->beginUpdates();
    table->endUpdates();
}

bool DKFeedbackListViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) { return true; }

// MARK: - Appearing

void DKFeedbackListViewController::viewDidAppear(bool animated) {
    DKKitBaseViewController::viewDidAppear(animated);
    // Each appearance starts outside the flow; the flag is raised again below if the conditions
    // still hold.
    userDataComposeFlow_ = false;
    const auto manager = this->manager();
    if (!manager) return;
    // Registered while on screen; viewWillDisappear takes the registration back.
    manager->setCurrentFeedbackListViewController(selfScreen());
    manager->updateMessagesListIfRequired();

    // The form comes up unasked only with no messages yet, required data missing and the user not
    // asked before. Otherwise the user reaches it by the button in the list.
    if (manager->numberOfMessages() == 0 && manager->askManualUserDataAvailable() &&
        manager->requireManualUserDataMissing() && !manager->didAskUserData()) {
        userDataComposeFlow_ = true;
        if (manager->showFirstRequiredPresentationModal()) {
            setUserDataAction(nullptr);
        } else {
            // Pushed once this run of the main loop is over.
            performAfterDelay(self(),
                              NSSelector{"showDelayedUserDataViewController",
                                         [](const id& target, const id&) {
                                             if (const auto screen = as<DKFeedbackListViewController>(target))
                                                 screen->showDelayedUserDataViewController();
                                         }},
                              nullptr, 0);
        }
    } else {
        // Sections and button titles depend on the manager's state, which may have changed while
        // another screen was open.
        tableView()->reloadData();
    }
}

void DKFeedbackListViewController::viewWillDisappear(bool animated) {
    if (const auto manager = this->manager()) manager->setCurrentFeedbackListViewController(nullptr);
    DKKitBaseViewController::viewWillDisappear(animated);
}

// MARK: - Sections and rows

std::size_t DKFeedbackListViewController::numberOfSectionsInTableView(UITableView&) {
    // The fields are cleared and set again at each count, and buttonCell and the row selection
    // rely on them. A change in the manager's state therefore needs a reload before these numbers
    // are right again.
    deleteButtonSection_ = -1;
    userButtonSection_ = -1;
    const auto manager = this->manager();
    int64_t rows = 2;
    if (!manager) return rows;
    // The number is taken before it is raised: with both sections the user button is 2 and delete
    // is 3, and with messages but no user button delete is 2.
    if (manager->isManualUserDataAvailable() || manager->didAskUserData()) userButtonSection_ = rows++;
    if (manager->numberOfMessages() > 0) deleteButtonSection_ = rows++;
    return static_cast<std::size_t>(rows);
}

std::size_t DKFeedbackListViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t section) {
    // The other sections hold one button row each; only the messages vary in number and may be
    // none.
    if (section != 1) return 1;
    const auto manager = this->manager();
    return manager ? manager->numberOfMessages() : 0;
}

std::optional<CGFloat> DKFeedbackListViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    const bool older = olderLook();
    // The older heights leave room for the 42 high image button: the top one ends at 34 + 42 = 76
    // of 87, the user button at 60 and the delete button at 54 of 65.
    if (indexPath->section() == 0) return older ? 87 : 44;
    if (indexPath->section() == 1) {
        const auto manager = this->manager();
        const auto message = manager ? manager->messageAtIndex(indexPath->row()) : nullptr;
        if (!message) return 44;
        // Width and presentation style should agree with what the cell uses in its own layout, or
        // the label would not fit the row.
        return DKFeedbackListViewCell::heightForRowWithMessage(
            message, view()->bounds().size.width,
            older ? DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleDefault
                  : DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleOS7);
    }
    return older ? 65 : 44;
}

std::optional<CGFloat> DKFeedbackListViewController::tableViewHeightForHeaderInSection(UITableView&,
                                                                                       std::size_t section) {
    if (section == 0 && !olderLook()) return kHeaderHeight;
    // No value leaves the header height to the table.
    return std::nullopt;
}

std::string DKFeedbackListViewController::lastUpdatedText() const {
    const auto manager = this->manager();
    const auto lastCheck = manager ? manager->lastCheck() : nullptr;
    const auto when = lastCheck ? lastUpdateDateFormatter_->stringFromDate(lastCheck) : nullptr;
    // Used without a manager, before the first check and when the date cannot be formatted.
    if (!when) return DKKitLocalizedString(std::string("KitFeedbackListNeverUpdated"));
    return NSString::stringWithFormat(DKKitLocalizedString(std::string("KitFeedbackListLastUpdated")), when)->text();
}

// Only the newer look has this header; the older one shows the same text in a label inside the
// first row. It is built at each request, so a reload brings the current time of the last check.
std::shared_ptr<UIView> DKFeedbackListViewController::tableViewViewForHeaderInSection(UITableView&,
                                                                                      std::size_t section) {
    if (section != 0 || olderLook()) return nullptr;
    const CGFloat width = view()->bounds().size.width;
    auto header = UIView::make<UIView>(CGRectMake(0, 0, width, kHeaderHeight));
    // The label ends at 5 + 25 = 30, the full header height, and leaves 16 on either side: 288 of
    // a width of 320.
    auto label = UIView::make<UILabel>(CGRectMake(16, 5, width - 32, 25));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setTextColor(DKScreenValues::grey(75));
    label->setText(lastUpdatedText());
    header->addSubview(label);
    return header;
}

std::string DKFeedbackListViewController::userButtonTitle(int64_t requireUserName,
                                                          const std::optional<std::string>& userName,
                                                          int64_t requireUserEmail,
                                                          const std::optional<std::string>& userEmail) {
    const auto format = [](const char* key, const std::optional<std::string>& value) {
        // A value that is required but not given yet shows as "-".
        return NSString::stringWithFormat(DKKitLocalizedString(std::string(key)), NSStr(value.value_or("-")))->text();
    };
    // The name goes before the email. It is shown when required, even if unset, or when optional
    // and set. With an optional name unset and a required email of "a@b", the title uses the
    // email.
    if (requireUserName == DKFeedbackUserDataElementRequired ||
        (requireUserName == DKFeedbackUserDataElementOptional && userName)) {
        return format("KitFeedbackListButonUserDataWithName", userName);
    }
    if (requireUserEmail == DKFeedbackUserDataElementRequired ||
        (requireUserEmail == DKFeedbackUserDataElementOptional && userEmail)) {
        return format("KitFeedbackListButonUserDataWithEmail", userEmail);
    }
    // Neither value can be shown, so the title invites the user to set one: the name if it is
    // optional, otherwise the email.
    return DKKitLocalizedString(std::string(requireUserName == DKFeedbackUserDataElementOptional
                                                ? "KitFeedbackListButonUserDataSetName"
                                                : "KitFeedbackListButonUserDataSetEmail"));
}

std::shared_ptr<UITableViewCell> DKFeedbackListViewController::buttonCell(UITableView& tableView, std::size_t section) {
    const auto manager = this->manager();
    const bool older = olderLook();
    // Signed, so that it can be compared with a section field holding -1.
    const auto index = static_cast<int64_t>(section);
    // Gathers what differs between the three buttons, so that the code below is shared. The newer
    // look uses the identifier, title and colour; action, selector, margin and the destructive
    // flag serve the older look's image button, as taps on newer rows go through
    // tableViewDidSelectRowAtIndexPath.
    struct Row {
        const char* identifier;
        std::string title;
        void (DKFeedbackListViewController::*action)(const id&);
        const char* selector;
        std::shared_ptr<UIColor> colour;
        CGFloat topMargin;
        bool destructive;
    };
    Row row;
    if (section == 0) {
        // The first message is feedback; once there are messages, writing again counts as a
        // response.
        const bool empty = !manager || manager->numberOfMessages() == 0;
        row = {kButtonTopCell,
               DKKitLocalizedString(
                   std::string(empty ? "KitFeedbackListButonWriteFeedback" : "KitFeedbackListButonWriteResponse")),
               &DKFeedbackListViewController::newFeedbackAction,
               "newFeedbackAction:",
               rgb(35, 111, 251),
               34,
               false};
    } else if (index == userButtonSection_) {
        row = {kButtonBottomCell,
               manager ? userButtonTitle(manager->requireUserName(), manager->userName(), manager->requireUserEmail(),
                                         manager->userEmail())
                       : std::string(),
               &DKFeedbackListViewController::setUserDataAction,
               "setUserDataAction:",
               rgb(35, 111, 251),
               18,
               false};
    } else {
        row = {kButtonDeleteCell,
               DKKitLocalizedString(std::string("KitFeedbackListButonDeleteAllMessages")),
               &DKFeedbackListViewController::deleteAllMessagesAction,
               "deleteAllMessagesAction:",
               rgb(251, 35, 35),
               12,
               true};
    }

    auto cell = tableView.dequeueReusableCellWithIdentifier(NSStr(row.identifier));
    if (!cell) {
        cell = UITableViewCell::make(UITableViewCellStyle::Default, NSStr(row.identifier));
        cell->textLabel()->setFont(UIFont::systemFontOfSize(14));
        cell->textLabel()->setNumberOfLines(0);
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        // In the older look the image button takes the tap, so the row itself shows no selection.
        // In the newer look the row is the button.
        cell->setSelectionStyle(older ? UITableViewCellSelectionStyle::None : UITableViewCellSelectionStyle::Gray);
    }

    if (!older) {
        // Set for reused cells too, because the title changes with the number of messages and the
        // user data.
        cell->textLabel()->setText(row.title);
        cell->textLabel()->setTextColor(row.colour);
        return cell;
    }

    // The older look: an image button inside the row, made once per cell (a reused cell keeps its
    // button, whose kind follows the cell's identifier).
    auto button = std::dynamic_pointer_cast<UIButton>(taggedSubview(*cell, kButtonTag));
    if (!button) {
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setTag(kButtonTag);
        button->setFrame(CGRectMake(10, row.topMargin, cell->bounds().size.width - 20, 42));
        button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
        const auto image = [](const char* name) {
            const auto picture = dk_imageNamed(name, "DistKitResources.bundle");
            // The left 10 points keep their shape and the part after them stretches, so one
            // picture serves every button width. A picture that cannot be loaded leaves the button
            // without a background.
            return picture ? picture->stretchableImageWithLeftCapWidth(10, 0) : nullptr;
        };
        if (row.destructive) {
            button->setBackgroundImage(image("buttonRoundedDelete.png"), UIControlStateNormal);
            button->setBackgroundImage(image("buttonRoundedDeleteHighlighted.png"), UIControlStateHighlighted);
            button->setTitleColor(DKScreenValues::grey(240), UIControlStateNormal);
            button->setTitleShadowColor(rgb(125, 0, 0), UIControlStateNormal);
            button->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
        } else {
            button->setBackgroundImage(image("buttonRoundedRegular.png"), UIControlStateNormal);
            button->setBackgroundImage(image("buttonRoundedRegularHighlighted.png"), UIControlStateHighlighted);
            button->setTitleColor(DKScreenValues::grey(58), UIControlStateNormal);
            button->setTitleShadowColor(UIColor::whiteColor(), UIControlStateNormal);
            button->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
        }
        // Copied into the handler because row is local to this call, while the tap comes long
        // after it has returned.
        const auto action = row.action;
        button->addTarget(self(), row.selector, UIControlEventTouchUpInside,
                          [action](const id& target, const id& sender, const id&) {
                              if (const auto screen = as<DKFeedbackListViewController>(target))
                                  (screen.get()->*action)(sender);
                          });
        cell->addSubview(button);
    }
    // Outside the block above, so a reused button also gets the current title.
    button->setTitle(row.title, UIControlStateNormal);

    if (section == 0) {
        auto label = std::dynamic_pointer_cast<UILabel>(taggedSubview(*cell, kLastUpdatedTag));
        if (!label) {
            // Its bottom edge, 6 + 28 = 34, meets the top of the write button.
            label = UIView::make<UILabel>(CGRectMake(0, 6, cell->bounds().size.width, 28));
            label->setTag(kLastUpdatedTag);
            label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            label->setTextAlignment(NSTextAlignmentCenter);
            label->setFont(UIFont::systemFontOfSize(10));
            label->setTextColor(DKScreenValues::grey(75));
            label->setBackgroundColor(DKScreenValues::grey(245));
            cell->addSubview(label);
        }
        // Refreshed at each configuration, since the time of the last check moves on while the
        // cell lives.
        label->setText(lastUpdatedText());
    }
    // Section 2 is the first one after the messages and needs a line to close the list. The call
    // is made for the other sections too: a delete cell reused after moving from section 2 to 3
    // must lose its line.
    showTopLine(*cell, section == 2);
    return cell;
}

std::shared_ptr<UITableViewCell> DKFeedbackListViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) {
    if (indexPath->section() != 1) return buttonCell(tableView, indexPath->section());

    auto cell = std::dynamic_pointer_cast<DKFeedbackListViewCell>(
        tableView.dequeueReusableCellWithIdentifier(NSStr(kMessageCell)));
    if (!cell) {
        cell = UITableViewCell::make<DKFeedbackListViewCell>(UITableViewCellStyle::Default, NSStr(kMessageCell));
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    const bool older = olderLook();
    const std::size_t row = indexPath->row();
    // Even rows get the alternate style, starting with the first; the cell shows the difference in
    // the older look only.
    cell->setBackgroundStyle(row % 2 == 0 ? DKFeedbackListViewCell::DKFeedbackListViewCellBackgroundStyleAlternate
                                          : DKFeedbackListViewCell::DKFeedbackListViewCellBackgroundStyleNormal);
    cell->setPresentationStyle(older ? DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleDefault
                                     : DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleOS7);
    const auto manager = this->manager();
    cell->setMessage(manager ? manager->messageAtIndex(row) : nullptr);
    // Taps on links in the text come back to attributedLabelDidSelectLinkWithURL below.
    cell->labelText()->setDelegate(selfScreen());
    // Labels ignore touches by default, so without this the links could not be tapped.
    cell->labelText()->setUserInteractionEnabled(true);
    // In the newer look the first message has no line above it; in the older look each message has
    // one.
    showTopLine(*cell, older || row > 0);
    return cell;
}

std::optional<bool> DKFeedbackListViewController::tableViewCanEditRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    // Only messages can be swiped away, not the button rows.
    return indexPath->section() == 1;
}

void DKFeedbackListViewController::tableViewCommitEditingStyle(UITableView& tableView,
                                                               UITableViewCellEditingStyle style,
                                                               const std::shared_ptr<NSIndexPath>& indexPath) {
    if (style != UITableViewCellEditingStyleDelete) return;
    const auto manager = this->manager();
    // The manager deletes first and the table follows, because the table compares its row count
    // with the data source after the change. If the manager refuses, the row stays.
    if (!manager || !manager->deleteMessageAtIndex(indexPath->row())) return;
    if (manager->numberOfMessages() > 0) {
        tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationAutomatic);
    } else {
        // With the last message gone the delete section disappears as well. Removing the row alone
        // would leave the table with a section count that no longer fits, so it is reloaded.
        tableView.reloadData();
    }
}

void DKFeedbackListViewController::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                    const std::shared_ptr<NSIndexPath>& indexPath) {
    // The image buttons inside the rows do the work in the older look; acting here too would run
    // an action from a tap beside the button.
    if (olderLook()) return;
    const auto section = static_cast<int64_t>(indexPath->section());
    if (section == 0) {
        // A null sender stands for the row tap; the actions do not use it. Taps on messages in
        // section 1 match none of the branches.
        newFeedbackAction(nullptr);
    } else if (section == userButtonSection_) {
        setUserDataAction(nullptr);
    } else if (section == deleteButtonSection_) {
        deleteAllMessagesAction(nullptr);
    }
}

// MARK: - Asking the user

bool DKFeedbackListViewController::asksWithAlert(UIUserInterfaceIdiom idiom) {
    // On the pad the question is an alert, on other devices an action sheet.
    return idiom == UIUserInterfaceIdiomPad;
}

std::shared_ptr<UIView> DKFeedbackListViewController::viewForShowingActionSheetOnPhone() {
    const auto window = UIApplication::sharedApplication()->keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // With nothing presented over the root, this screen's own view will do. Otherwise the walk
    // below ends at the topmost presented screen, since a sheet shown in a covered view would be
    // out of sight.
    if (!top || !top->presentedViewController()) return view();
    while (top->presentedViewController()) top = top->presentedViewController();
    return top->view();
}

void DKFeedbackListViewController::showSheetOrAlert(const std::shared_ptr<NSString>& title,
                                                    const std::shared_ptr<NSString>& message,
                                                    const std::shared_ptr<NSString>& cancel,
                                                    const std::shared_ptr<NSString>& destructive,
                                                    const std::vector<std::shared_ptr<NSString>>& others, long tag) {
    if (asksWithAlert(UIDevice::currentDevice()->userInterfaceIdiom())) {
        std::vector<std::shared_ptr<NSString>> buttons;
        // An alert has no destructive button of its own, so it is put in front of the others and
        // becomes the first other button. For links there is none, and Open takes that place.
        if (destructive) buttons.push_back(destructive);
        buttons.insert(buttons.end(), others.begin(), others.end());
        const auto alert = UIAlertView::make(title, message, selfScreen(), cancel, buttons);
        alert->setTag(tag);
        alert->show();
        return;
    }
    // A sheet has a single title line. The delete question passes a message, which is shown; the
    // link question passes none, so its title, the URL text, is shown and can be read back later.
    const auto sheet = UIActionSheet::make(message ? message : title, selfScreen(), cancel, destructive, others);
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setTag(tag);
    sheet->showInView(viewForShowingActionSheetOnPhone());
}

// Only asks the question. The deletion itself is started by the dismissal callbacks when the
// confirming button was pressed.
void DKFeedbackListViewController::deleteAllMessagesAction(const id&) {
    // The alert has a title and a message; the sheet shows the message as its title.
    showSheetOrAlert(DKScreenValues::text("KitFeedbackListButonDeleteAllMessages"),
                     DKScreenValues::text("KitFeedbackListDeleteAllTitle"),
                     DKScreenValues::text("KitFeedbackListDeleteAllCancel"),
                     DKScreenValues::text("KitFeedbackListDeleteAllDelete"), {}, kDeleteAllTag);
}

void DKFeedbackListViewController::deleteAllMessages() {
    if (const auto manager = this->manager()) manager->deleteAllMessages();
    // A full reload, because the section with the delete button goes away along with the messages.
    tableView()->reloadData();
}

bool DKFeedbackListViewController::attributedLabelDidSelectLinkWithURL(DKAttributedLabel&,
                                                                       const std::shared_ptr<NSURL>& url) {
    showSheetOrAlert(
        url ? url->absoluteString() : NSStr(""), nullptr, DKScreenValues::text("KitFeedbackListLinkActionCancel"),
        nullptr,
        {DKScreenValues::text("KitFeedbackListLinkActionOpen"), DKScreenValues::text("KitFeedbackListLinkActionCopy")},
        kLinkTag);
    return true;
}

namespace {

// Open (the first other button) or Copy (the next) for the link whose text is the title. A title
// that makes no URL does nothing.
void actOnLink(const std::shared_ptr<NSString>& title, long buttonIndex, long firstOtherButtonIndex) {
    // With the first other button at 1, index 1 opens, 2 copies, and 0 does nothing. A negative
    // first index means there are no such buttons.
    if (firstOtherButtonIndex < 0 || buttonIndex < firstOtherButtonIndex) return;
    const auto url = title ? NSURL::URLWithString(title) : nullptr;
    if (!url) return;
    if (buttonIndex == firstOtherButtonIndex) {
        UIApplication::sharedApplication()->openURL(url);
    } else if (buttonIndex == firstOtherButtonIndex + 1) {
        UIPasteboard::generalPasteboard()->setURL(url);
    }
}

}  // namespace

void DKFeedbackListViewController::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    if (alertView.tag() == kDeleteAllTag) {
        // The alert's delete button is its first other button, as showSheetOrAlert places it. The
        // check against 0 keeps a dismissal index of -1 from matching a button index of -1.
        if (buttonIndex >= 0 && buttonIndex == alertView.firstOtherButtonIndex()) deleteAllMessages();
    } else if (alertView.tag() == kLinkTag) {
        actOnLink(alertView.title(), buttonIndex, alertView.firstOtherButtonIndex());
    }
}

void DKFeedbackListViewController::actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) {
    if (actionSheet.tag() == kDeleteAllTag) {
        // The sheet has a real destructive button, so its index is compared here instead of the
        // first other button's.
        if (buttonIndex >= 0 && buttonIndex == actionSheet.destructiveButtonIndex()) deleteAllMessages();
    } else if (actionSheet.tag() == kLinkTag) {
        actOnLink(actionSheet.title(), buttonIndex, actionSheet.firstOtherButtonIndex());
    }
}

// MARK: - The user-data and compose screens

std::shared_ptr<UIViewController> DKFeedbackListViewController::userDataScreen() {
    auto screen = UITableViewController::makeWithStyle<DKFeedbackUserDataViewController>(UITableViewStyleGrouped);
    // Makes userDataUpdateFinished and userDataUpdateCancelled of this screen the place where the
    // form ends, whether it was presented or pushed.
    screen->setDelegate(selfScreen());
    return screen;
}

void DKFeedbackListViewController::setUserDataAction(const id&) {
    const auto manager = this->manager();
    // The manager also supplies the navigation container, so without one there is nothing to
    // present.
    if (!manager) return;
    presentViewController(manager->customNavigationControllerWithRootViewController(
                              userDataScreen(), UIModalPresentationStyle::FormSheet),
                          true, nullptr);
}

void DKFeedbackListViewController::showDelayedUserDataViewController() {
    // Runs after a delay, by which time the screen may have left its navigation controller; then
    // nothing is pushed.
    if (navigationController()) navigationController()->pushViewController(userDataScreen(), true);
}

void DKFeedbackListViewController::newFeedbackAction(const id&) {
    const auto manager = this->manager();
    // The manager's compose screen, whose delegate is the manager's delegate.
    const auto screen = manager ? manager->feedbackComposeViewController() : nullptr;
    // This also covers a null manager, so the use of the manager below is sound.
    if (!screen) return;
    presentViewController(
        manager->customNavigationControllerWithRootViewController(screen, UIModalPresentationStyle::FormSheet), true,
        nullptr);
}

// Closes the form or compose screen in the way it was opened: pushed screens are popped, presented
// ones dismissed. Without a manager the modal way is assumed.
void DKFeedbackListViewController::closeChildScreen(bool reloadAfterDismissal) {
    const auto manager = this->manager();
    const bool modal = !manager || manager->showFirstRequiredPresentationModal();
    if (userDataComposeFlow_ && !modal) {
        // Pops down to this screen in one step, which removes the form and the compose screen
        // together when both were pushed.
        if (navigationController()) navigationController()->popToViewController(selfController(), true);
        return;
    }
    // Only a sheet this screen presented is dismissed: with none, dismissing would close this
    // screen itself.
    if (!presentedViewController()) return;
    dismissViewControllerAnimated(true, nullptr);
    // The reload shows changes made in the flow.
    if (userDataComposeFlow_ && reloadAfterDismissal) tableView()->reloadData();
}

void DKFeedbackListViewController::userDataUpdateFinished() {
    const auto manager = this->manager();
    // Saved first, so the entered data is kept whichever way the screens go on from here.
    if (manager) manager->saveMessages();
    // The form was opened by the button in the list, so closing it is enough. In the flow the user
    // goes straight on to writing a message.
    if (!userDataComposeFlow_) {
        closeChildScreen(false);
        return;
    }
    if (!manager || manager->showFirstRequiredPresentationModal()) {
        const std::weak_ptr<DKFeedbackListViewController> weakSelf = selfScreen();
        if (!presentedViewController()) return;
        // The compose screen is presented from the completion, because a controller cannot present
        // a second screen while the form is still up. The weak pointer lets the screen go away
        // during the animation.
        dismissViewControllerAnimated(true, [weakSelf] {
            if (const auto screen = weakSelf.lock()) screen->newFeedbackAction(nullptr);
        });
        return;
    }
    // A screen of its own instead of the manager's, because its delegate has to be this list:
    // Cancel or Send then comes back here, and closeChildScreen pops it.
    auto compose = UIViewController::make<DKFeedbackComposeViewController>();
    compose->setDelegate(selfScreen());
    if (navigationController()) navigationController()->pushViewController(compose, true);
}

// In the flow, cancelling returns to the list without going on to the compose screen.
void DKFeedbackListViewController::userDataUpdateCancelled() { closeChildScreen(true); }

bool DKFeedbackListViewController::feedbackComposeViewControllerDidFinishWithResult(
    DKFeedbackComposeViewController& controller, long result) {
    // The screen is closed before the manager's delegate is told, so the delegate is not left to
    // close it.
    closeChildScreen(true);
    const auto manager = this->manager();
    if (const auto delegate = manager ? manager->delegate() : nullptr) {
        // The same order as in the compose screen: the call with a result first, and the one
        // without it if the first is declined.
        if (!delegate->feedbackComposeViewControllerDidFinishWithResult(controller, result)) {
            delegate->feedbackComposeViewControllerDidFinish(controller);
        }
    }
    // The closing is done above, so the compose screen must not dismiss itself as well, whatever
    // the manager's delegate answered.
    return true;
}

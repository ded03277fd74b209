// The contact screen: a table whose first section holds the social-media cell
// of the screen's interface file ("ORBContactView") and whose second lists
// the self-help links of the stored configuration, then the customer
// centre's telephone numbers of five markets. A number tap starts a call, a
// self-help tap opens the link in the app's web flow.
//
// The rows are fixed when the screen is made: a configuration that arrives
// later shows its links on the next contact screen. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

class ORBAfterSaleController;
class UIButton;
class UILabel;
class UITableViewCell;

class ORBContactViewController : public ORBViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Made with makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nil).
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBContactViewController"; }

    // The rows of the second section: the self-help rows, then the telephone rows.
    std::vector<id> createCellDataObjects() const;
    // The links of the stored configuration when "selfhelplinksenabled" is
    // "true", each piece of "selfhelplinks" (split at ";") a row titled by its
    // part before "|" and opening the one after it; a header in front.
    std::vector<id> createSelfHelpLinkCellDataObjects() const;
    // The customer centre's header and the five markets' numbers.
    std::vector<id> createContactCellDataObjects() const;
    // The row is the last one or the next row is of another kind.
    bool cellDataObjectIsLastInGroup(const id& row) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

    // The airline's pages on the two social networks.
    void openFacebook(const id& sender);
    void openTwitter(const id& sender);

    std::shared_ptr<UIButton> facebookButton() const { return facebookButton_; }
    std::shared_ptr<UIButton> twitterButton() const { return twitterButton_; }
    std::shared_ptr<UILabel> socialMediaHeaderLabel() const { return socialMediaHeaderLabel_; }
    std::shared_ptr<UITableView> contactInfoTable() const { return contactInfoTable_; }
    std::shared_ptr<UITableViewCell> socialMediaTblCell() const { return socialMediaTblCell_; }
    std::shared_ptr<UILabel> facebookLabel() const { return facebookLabel_.lock(); }
    std::shared_ptr<UILabel> twitterLabel() const { return twitterLabel_.lock(); }
    const std::vector<id>& cellDataObjects() const { return cellDataObjects_; }
    void setCellDataObjects(std::vector<id> rows) { cellDataObjects_ = std::move(rows); }
    std::shared_ptr<ORBAfterSaleController> afterSaleController() const { return afterSaleController_; }
    void setAfterSaleController(std::shared_ptr<ORBAfterSaleController> controller) {
        afterSaleController_ = std::move(controller);
    }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    // The row a cell of the second section shows; nil outside the rows.
    id rowAt(const NSIndexPath& indexPath) const;

    std::shared_ptr<UIButton> facebookButton_, twitterButton_;
    std::shared_ptr<UILabel> socialMediaHeaderLabel_;
    std::shared_ptr<UITableView> contactInfoTable_;
    std::shared_ptr<UITableViewCell> socialMediaTblCell_;
    std::weak_ptr<UILabel> facebookLabel_, twitterLabel_;
    std::vector<id> cellDataObjects_;
    std::shared_ptr<ORBAfterSaleController> afterSaleController_;
};

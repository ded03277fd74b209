/*
 * Fills the contact table: section 0 is one fixed social media cell, section 1 a flat list of row
 * objects made once at initialisation. That list, cellDataObjects_, holds an optional group of
 * self-help links from the configuration, then the customer centre's telephone numbers, with a
 * header row opening each group. The table callbacks fetch a row with rowAt and choose cell,
 * height and tap action by its class, so a new kind of row needs a branch in each of them. Taps
 * leave the screen through a tel URL or an after-sale controller; the social media buttons open a
 * URL.
 */
#include "Controllers/ORBContactViewController.h"

#include <typeinfo>

#include "Cells/ORBContactCell.h"
#include "Cells/ORBSelfHelpLinkCell.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/ORBContactCellDO.h"
#include "Controllers/ORBHeaderCellDO.h"
#include "Controllers/ORBSelfHelpLinkCellDO.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Helpers/ORBImages.h"
#include "Managers/ORBConfigManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

// The customer centre's markets, in the order listed: the icon suffix and the
// key of the number.
struct Market {
    // Goes between "icon_" and ".png" when the cell is filled, so "Dk" needs an image named
    // icon_Dk.png, in that exact case.
    const char* suffix;
    // A key for ORBLocalizedText, not a number: the digits come from the localized texts.
    const char* numberKey;
};
// The array order is the row order. A new market needs one entry here plus its icon and its text;
// the row count follows by itself.
constexpr Market kMarkets[] = {{"N", "D_22_PHONE_NORWAY"},
                               {"S", "D_22_PHONE_SWEDEN"},
                               {"Dk", "D_22_PHONE_DENMARK"},
                               {"SF", "D_22_PHONE_FINLAND"},
                               {"global", "D_22_PHONE_INTERNATIONAL"}};

constexpr CGFloat kSocialMediaRowHeight = 132.0;
constexpr CGFloat kHeaderRowHeight = 26.0;
// For the row that closes a group, whose "_last" background images differ from those of the rows
// above it.
constexpr CGFloat kLastRowHeight = 47.0;
constexpr CGFloat kRowHeight = 40.0;

// The first object of a row's interface file, with the screen as owner.
template <class Cell>
std::shared_ptr<Cell> loadCell(std::string_view name, const id& owner) {
    // Loads the interface file anew at each call; no cell is reused. A null result, from an empty
    // file or a first object of another class, makes the caller fall through to a plain cell.
    auto objects = loadNibNamed(*NSBundle::mainBundle(), name, owner);
    return objects && objects->count() ? as<Cell>(objects->objectAtIndex(0)) : nullptr;
}

std::shared_ptr<UIImageView> imageView(const char* name) { return UIImageView::initWithImage(ORBImageNamed(name)); }

// Makes two new image views per call, since a view can sit in only one superview and so cannot be
// shared between cells.
void setBackgroundImages(UITableViewCell& cell, const char* normal, const char* selected) {
    cell.setBackgroundView(imageView(normal));
    cell.setSelectedBackgroundView(imageView(selected));
}

}  // namespace

void ORBContactViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                               const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
    // The rows must exist before the table asks for counts and heights. Nothing below rebuilds
    // them, so a configuration that changes later does not alter a screen already made.
    cellDataObjects_ = createCellDataObjects();
}

// Self-help links come first. With two links the list is 1 header + 2 links + 1 header + 5 numbers
// = 9 rows; with none it starts at the customer centre's header.
std::vector<id> ORBContactViewController::createCellDataObjects() const {
    auto rows = createSelfHelpLinkCellDataObjects();
    auto contacts = createContactCellDataObjects();
    rows.insert(rows.end(), contacts.begin(), contacts.end());
    return rows;
}

// Parses "title|address;title|address". For example "Bags|A;Seats" gives a header, a row Bags with
// the URL made from A, and a row Seats with no URL. Any part after a second "|" is ignored.
std::vector<id> ORBContactViewController::createSelfHelpLinkCellDataObjects() const {
    std::vector<id> rows;
    // With no callback passed, the method works with what is returned at once; a null
    // configuration just leaves the group out.
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    if (!configuration) return rows;
    auto enabled = configuration->selfhelplinksenabled();
    // The comparison is exact: "TRUE" or "1" leaves the links out as surely as a missing value.
    if (!enabled || enabled->text() != "true") return rows;
    auto links = configuration->selfhelplinks();
    if (!links) return rows;
    const auto pieces = links->componentsSeparatedByString(";");
    for (const auto& piece : *pieces) {
        auto parts = as<NSString>(piece)->componentsSeparatedByString("|");
        auto row = std::make_shared<ORBSelfHelpLinkCellDO>();
        // Splitting a string gives at least one piece, so index 0 exists even without a "|"; index
        // 1 needs the count check below.
        row->setTitle(as<NSString>(parts->objectAtIndex(0)));
        if (parts->count() > 1) {
            auto address = as<NSString>(parts->objectAtIndex(1));
            // An address that is not a URL gives a row that opens nothing.
            if (address && address->length() > 0) row->setUrl(NSURL::URLWithString(address));
        }
        rows.push_back(row);
    }
    // The header goes in last, at the front, so that it never stands over an empty group.
    if (!rows.empty()) {
        auto header = std::make_shared<ORBHeaderCellDO>();
        header->setTitle(ORBLocalizedText("D_22_SELF_HELP"));
        rows.insert(rows.begin(), header);
    }
    return rows;
}

std::vector<id> ORBContactViewController::createContactCellDataObjects() const {
    std::vector<id> rows;
    auto header = std::make_shared<ORBHeaderCellDO>();
    header->setTitle(ORBLocalizedText("D_22_CALL_CUSTOMER_CENTER"));
    rows.push_back(header);
    for (const auto& market : kMarkets) {
        auto row = std::make_shared<ORBContactCellDO>();
        row->setCountryImageSuffix(NSStr(market.suffix));
        row->setPhoneNumber(ORBLocalizedText(market.numberKey));
        rows.push_back(row);
    }
    return rows;
}

// Finds the row by identity, not by content, then compares its class with the next row's. In
// header, link, link, header, number... the second link is last because a header follows, and the
// final number because the list ends. A header followed by a link or number also counts as last,
// so callers test for headers first. A row not in the list gives false.
bool ORBContactViewController::cellDataObjectIsLastInGroup(const id& row) const {
    for (std::size_t at = 0; at < cellDataObjects_.size(); ++at) {
        if (cellDataObjects_[at] != row) continue;
        if (at + 1 == cellDataObjects_.size()) return true;
        // The row classes derive from none of one another, so a row is of the
        // next row's kind exactly when it is of its class.
        const auto& next = cellDataObjects_[at + 1];
        // Must precede the dereferences below, which need both objects. On a reference to a
        // polymorphic object typeid gives the actual class, not the declared one.
        if (!row || !next) return true;
        const auto& rowObject = *row;
        const auto& nextObject = *next;
        return typeid(rowObject) != typeid(nextObject);
    }
    return false;
}

void ORBContactViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    if (contactInfoTable_) {
        // The interface file cannot name its owner as the table's source.
        contactInfoTable_->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self()));
        contactInfoTable_->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self()));
    }
    if (socialMediaHeaderLabel_) socialMediaHeaderLabel_->setText(ORBLocalizedText("D_22_CONTACT_US"));
    if (auto label = twitterLabel()) label->setText(ORBLocalizedText("D_22_TWITTER"));
    if (auto label = facebookLabel()) label->setText(ORBLocalizedText("D_22_FACEBOOK"));
    if (facebookButton_) facebookButton_->setTitle(ORBLocalizedText("D_22_FACEBOOK"), UIControlStateNormal);
    if (twitterButton_) twitterButton_->setTitle(ORBLocalizedText("D_22_TWITTER"), UIControlStateNormal);
}

// Runs at every appearance, not once per load, so the logo and the hidden back button are set
// again when the traveller returns.
void ORBContactViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    forceBackButtonToHide(*item);
}

// Drops the outlets before the base class unloads; setValueForKey fills them again at the next
// load. The row objects stay, so a reloaded table shows the same list.
void ORBContactViewController::viewDidUnload() {
    facebookLabel_.reset();
    twitterLabel_.reset();
    facebookButton_ = nullptr;
    twitterButton_ = nullptr;
    socialMediaHeaderLabel_ = nullptr;
    contactInfoTable_ = nullptr;
    ORBViewController::viewDidUnload();
}

bool ORBContactViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

std::size_t ORBContactViewController::numberOfSectionsInTableView(UITableView&) { return 2; }

std::size_t ORBContactViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t section) {
    return section == 0 ? 1 : cellDataObjects_.size();
}

// Gives null for section 0 and for an index past the end. Callers count on that null matching none
// of the row classes, so a tap on the social media cell does nothing.
id ORBContactViewController::rowAt(const NSIndexPath& indexPath) const {
    if (indexPath.section() != 1 || indexPath.row() >= cellDataObjects_.size()) return nullptr;
    return cellDataObjects_[indexPath.row()];
}

std::shared_ptr<UITableViewCell> ORBContactViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    if (indexPath->section() == 0 && socialMediaTblCell_) return socialMediaTblCell_;
    const id row = rowAt(*indexPath);
    if (auto header = as<ORBHeaderCellDO>(row)) {
        if (auto cell = loadCell<ORBContactCell>("ORBContactCell", self())) {
            // Headers and telephone rows share one interface file. Hiding both content views
            // leaves the header label; a telephone row shows contactView instead.
            if (auto view = cell->contactView()) view->setHidden(true);
            if (auto view = cell->schedualView()) view->setHidden(true);
            setBackgroundImages(*cell, "cell_bgCallCenterHeader.png", "cell_bgCallCenterHeader.png");
            if (auto label = cell->contactHeaderLabel()) label->setText(header->title());
            return cell;
        }
    } else if (auto contact = as<ORBContactCellDO>(row)) {
        if (auto cell = loadCell<ORBContactCell>("ORBContactCell", self())) {
            if (auto view = cell->contactView()) view->setHidden(false);
            if (auto view = cell->schedualView()) view->setHidden(true);
            if (auto label = cell->phoneNumber()) label->setText(contact->phoneNumber());
            if (auto icon = cell->symboleIcon()) {
                auto suffix = contact->countryImageSuffix();
                icon->setImage(ORBImageNamed("icon_" + (suffix ? suffix->text() : std::string()) + ".png"));
            }
            // Other rows keep the background their interface file gives them.
            if (cellDataObjectIsLastInGroup(row)) {
                setBackgroundImages(*cell, "cell_bg_callCenter_last.png", "cell_bg_callCenter_last_s.png");
            }
            return cell;
        }
    } else if (auto link = as<ORBSelfHelpLinkCellDO>(row)) {
        if (auto cell = loadCell<ORBSelfHelpLinkCell>("ORBSelfHelpLinkCell", self())) {
            if (auto label = cell->titleLabel()) label->setText(link->title());
            if (cellDataObjectIsLastInGroup(row)) {
                setBackgroundImages(*cell, "cell_bg_selfHelpLink_last.png", "cell_bg_selfHelpLink_last_s.png");
            }
            return cell;
        }
    }
    // Reached when no row matches or an interface file fails to load. UITableView requires a cell,
    // so null must not be returned.
    return UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, nullptr);
}

std::optional<CGFloat> ORBContactViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& indexPath) {
    if (indexPath->section() == 0) return kSocialMediaRowHeight;
    const id row = rowAt(*indexPath);
    // Must come before the last-in-group test, which is true for headers too and would give them
    // 47 instead of 26. The telephone group is 26 + 4 × 40 + 47 = 233 points high.
    if (as<ORBHeaderCellDO>(row)) return kHeaderRowHeight;
    if (row && cellDataObjectIsLastInGroup(row)) return kLastRowHeight;
    return kRowHeight;
}

void ORBContactViewController::tableViewWillDisplayCell(UITableView&, const std::shared_ptr<UITableViewCell>& cell,
                                                        const std::shared_ptr<NSIndexPath>&) {
    // Set just before display because UITableView may set a cell's background colour itself after
    // the cell is made.
    if (cell) cell->setBackgroundColor(UIColor::clearColor());
}

void ORBContactViewController::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                const std::shared_ptr<NSIndexPath>& indexPath) {
    const id row = rowAt(*indexPath);
    if (auto contact = as<ORBContactCellDO>(row)) {
        auto number = contact->phoneNumber();
        if (!number) return;
        // Every blank goes: a dialled number is digits and signs only.
        auto digits = number->componentsSeparatedByCharactersInSet(*NSCharacterSet::whitespaceCharacterSet())
                          ->componentsJoinedByString("");
        UIApplication::sharedApplication()->openURL(NSURL::URLWithString("tel://" + digits->text()));
    } else if (auto link = as<ORBSelfHelpLinkCellDO>(row)) {
        auto code = NSString::stringWithFormat("SelfHelpLink '%@'", link->title());
        // Kept in a member so that the controller outlives this call; the next link tapped
        // replaces it.
        afterSaleController_ = ORBAfterSaleController::make();
        afterSaleController_->openPageWithURL(link->url(), code);
    }
}

void ORBContactViewController::openFacebook(const id&) {
    UIApplication::sharedApplication()->openURL(NSURL::URLWithString(ORBLocalizedText("D_22_FACEBOOK_URL")));
}

void ORBContactViewController::openTwitter(const id&) {
    auto application = UIApplication::sharedApplication();
    // Asks whether an app handles the twitter scheme, and otherwise opens the web address. Where
    // iOS requires queried schemes to be declared in the app's property list, an undeclared one
    // answers false and takes the web branch.
    if (application->canOpenURL(NSURL::URLWithString("twitter:///"))) {
        auto address =
            NSString::stringWithFormat("twitter:///user?screen_name=%@", ORBLocalizedText("D_22_TWITTER_NICK"));
        application->openURL(NSURL::URLWithString(address));
    } else {
        application->openURL(NSURL::URLWithString(ORBLocalizedText("D_22_TWITTER_URL")));
    }
}

// Receives the outlets by name as the interface file loads, so each key must match the outlet's
// name there exactly. Keys not listed go to the base class.
void ORBContactViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "facebookButton")
        facebookButton_ = as<UIButton>(value);
    else if (key == "twitterButton")
        twitterButton_ = as<UIButton>(value);
    else if (key == "socialMediaHeaderLabel")
        socialMediaHeaderLabel_ = as<UILabel>(value);
    else if (key == "contactInfoTable")
        contactInfoTable_ = as<UITableView>(value);
    else if (key == "socialMediaTblCell")
        socialMediaTblCell_ = as<UITableViewCell>(value);
    else if (key == "facebookLabel")
        facebookLabel_ = as<UILabel>(value);
    else if (key == "twitterLabel")
        twitterLabel_ = as<UILabel>(value);
    else
        ORBViewController::setValueForKey(value, key);
}

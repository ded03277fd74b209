/*
 * Sets up the overlay from its interface file and passes the user's answer on. Both ways of making
 * it end in awakeFromNib, which loads the file with the overlay as owner. That load hands the
 * outlets to setValueForKey, so the texts and the strip are filled in only afterwards. The strip
 * is built from a fixed table of image names and caption keys. Either button locks the weak
 * delegate and gives it the overlay itself.
 */
#include "Controllers/Checkin/ORBConfirmCheckinView.h"

#include "Controllers/Checkin/ORBConfirmCheckinViewDelegate.h"
#include "Controllers/Checkin/ORBDangerousItemView.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScrollView.h"

// The table is built on the first call and kept in a static, so the returned reference stays
// valid. Its size also sets the strip's content width, so an added pair needs no other change
// here.
const std::vector<std::pair<const char*, const char*>>& ORBConfirmCheckinView::dangerousGoods() {
    static const std::vector<std::pair<const char*, const char*>> goods = {
        {"magnetised.png", "I_60_CHECKIN_DG_MAGNETISED"}, {"radioactive.png", "I_60_CHECKIN_DG_RADIOACTIVE"},
        {"toxic.png", "I_60_CHECKIN_DG_TOXIC"},           {"corrosive.png", "I_60_CHECKIN_DG_CORROSIVES"},
        {"explosive.png", "I_60_CHECKIN_DG_EXPLOSIVES"},  {"frammable.png", "I_60_CHECKIN_DG_FLAMABLE"},
        {"gases.png", "I_60_CHECKIN_DG_GASSES"},          {"lithium.png", "I_60_CHECKIN_DG_LITHIUM"},
    };
    return goods;
}

void ORBConfirmCheckinView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    awakeFromNib();
}

void ORBConfirmCheckinView::awakeFromNib() {
    // The outlets are still null here; the load on the next line fills them, so everything that
    // uses them has to follow it.
    UIView::awakeFromNib();
    (void)loadNibNamed(*NSBundle::mainBundle(), "ORBConfirmCheckinView", self());
    if (view_) addSubview(view_);
    setText();
    addDangerousItemsDescription();
}

// Each outlet is tested because one that the interface file does not connect stays null; its text
// is then left out.
void ORBConfirmCheckinView::setText() {
    if (confirmButton_)
        confirmButton_->setTitle(NSString::stringWithFormat("  %@", ORBLocalizedText("COMMON_YES")),
                                 UIControlStateNormal);
    if (cancleButton_)
        cancleButton_->setTitle(NSString::stringWithFormat("  %@", ORBLocalizedText("COMMON_NO")),
                                UIControlStateNormal);
    if (dangerousItemsHeaderLbl_) dangerousItemsHeaderLbl_->setText(ORBLocalizedText("I_60_CHECKIN_CONDITIONS_HEADER"));
    if (dangerousItemsReadLbl_) dangerousItemsReadLbl_->setText(ORBLocalizedText("I_60_CHECKIN_CONDITIONS_TEXT"));
}

void ORBConfirmCheckinView::addDangerousItemsDescription() {
    if (!dangerousItemsListing_) return;
    // A copy: each removal changes the list.
    const auto old = dangerousItemsListing_->subviews();
    // Clearing first lets this run again without doubling the strip: a second call still leaves 8
    // items, not 16.
    for (const auto& subview : old) subview->removeFromSuperview();
    const auto& goods = dangerousGoods();
    for (std::size_t i = 0; i < goods.size(); ++i)
        addDangerousItemToViewWith({NSStr(goods[i].first), ORBLocalizedText(goods[i].second)}, i);
    // With 8 items the width is 10 + 70 × 8 = 570; the last item starts at 500 and so has a full
    // step of 70.
    dangerousItemsListing_->setContentSize(CGSizeMake(kFirstItemX + kItemStep * static_cast<CGFloat>(goods.size()),
                                                      dangerousItemsListing_->frame().size.height));
}

// Needs dangerousItemsListing_ to be set, which addDangerousItemsDescription checks before its
// loop.
void ORBConfirmCheckinView::addDangerousItemToViewWith(
    const std::pair<std::shared_ptr<NSString>, std::shared_ptr<NSString>>& item, std::size_t index) {
    if (!itemNib_) itemNib_ = UINib::nibWithNibName("ORBDangerousItemView", NSBundle::mainBundle());
    auto itemView = ORBDangerousItemView::initWithImage(item.first, item.second, itemNib_);
    CGRect frame = itemView->frame();
    // Only x changes: index 0 lands at 10, index 1 at 80 and index 7 at 500.
    frame.origin.x = kFirstItemX + kItemStep * static_cast<CGFloat>(index);
    itemView->setFrame(frame);
    dangerousItemsListing_->addSubview(itemView);
}

void ORBConfirmCheckinView::confirmReadAndUnderstod(const id&) {
    // The locked pointer keeps the delegate alive until the call returns.
    if (auto delegate = actionDelegate_.lock()) delegate->onUserSaysYesToNotCarryingDangerousItems(selfView());
}

void ORBConfirmCheckinView::cancle(const id&) {
    if (auto delegate = actionDelegate_.lock()) delegate->onUserSaysNOToNotCarryingDangerousItems(selfView());
}

void ORBConfirmCheckinView::setValueForKey(const id& value, const std::string& key) {
    if (key == "actionDelegate") {
        // A value that does not implement the delegate interface casts to null, which leaves the
        // overlay without a delegate.
        actionDelegate_ = std::dynamic_pointer_cast<ORBConfirmCheckinViewDelegate>(value);
    } else if (key == "view") {
        view_ = as<UIView>(value);
    } else if (key == "dangerousItemsHeaderLbl") {
        dangerousItemsHeaderLbl_ = as<UILabel>(value);
    } else if (key == "dangerousItemsReadLbl") {
        dangerousItemsReadLbl_ = as<UILabel>(value);
    } else if (key == "confirmButton") {
        confirmButton_ = as<UIButton>(value);
    } else if (key == "cancleButton") {
        cancleButton_ = as<UIButton>(value);
    } else if (key == "dangerousItemsListing") {
        dangerousItemsListing_ = as<UIScrollView>(value);
    } else {
        // Keys that are not outlets of this class go on to UIView.
        UIView::setValueForKey(value, key);
    }
}

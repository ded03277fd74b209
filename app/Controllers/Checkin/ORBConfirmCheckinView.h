// The dangerous-goods confirmation laid over the check-in screen: a header, a
// text, a strip of eight pictograms with captions that scrolls sideways, and a
// yes and a no button whose answers go to the action delegate (held weakly;
// without one a tap does nothing). The overlay never removes itself.
//
// Made from the check-in screen's interface file (its awakeFromNib loads the
// file "ORBConfirmCheckinView" with the overlay as owner, from inside that
// load) or in code with UIView::make (initWithFrame runs the same set-up). It
// is built once; showing it again adds the same instance again. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIKit/UIView.h"

class NSString;
class ORBConfirmCheckinViewDelegate;
class UIButton;
class UILabel;
class UINib;
class UIScrollView;

class ORBConfirmCheckinView : public UIView {
public:
    // The strip's first item's x and the step between items.
    static constexpr CGFloat kFirstItemX = 10;
    static constexpr CGFloat kItemStep = 70;

    std::string className() const override { return "ORBConfirmCheckinView"; }

    void initWithFrame(CGRect frame) override;
    // Loads the overlay's own file, adds its view, sets the texts and builds the strip.
    void awakeFromNib() override;

    // The button titles ("  " and the yes and no words) and the two texts.
    void setText();
    // Every subview of the strip goes; then one item per dangerous good, and
    // the content size (10 + 70 per item, the strip's height).
    void addDangerousItemsDescription();
    // An item of the pair (image name, caption) at x = 10 + 70 × index.
    void addDangerousItemToViewWith(const std::pair<std::shared_ptr<NSString>, std::shared_ptr<NSString>>& item,
                                    std::size_t index);
    // The image names and caption keys, in display order.
    static const std::vector<std::pair<const char*, const char*>>& dangerousGoods();

    // The yes button's action, then the no button's.
    void confirmReadAndUnderstod(const id& sender);
    void cancle(const id& sender);

    std::shared_ptr<ORBConfirmCheckinViewDelegate> actionDelegate() const { return actionDelegate_.lock(); }
    void setActionDelegate(const std::shared_ptr<ORBConfirmCheckinViewDelegate>& delegate) {
        actionDelegate_ = delegate;
    }
    std::shared_ptr<UIView> view() const { return view_; }
    std::shared_ptr<UILabel> dangerousItemsHeaderLbl() const { return dangerousItemsHeaderLbl_; }
    std::shared_ptr<UILabel> dangerousItemsReadLbl() const { return dangerousItemsReadLbl_; }
    std::shared_ptr<UIButton> confirmButton() const { return confirmButton_; }
    std::shared_ptr<UIButton> cancleButton() const { return cancleButton_; }
    std::shared_ptr<UIScrollView> dangerousItemsListing() const { return dangerousItemsListing_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBConfirmCheckinView> selfView() {
        return std::dynamic_pointer_cast<ORBConfirmCheckinView>(shared_from_this());
    }

    std::weak_ptr<ORBConfirmCheckinViewDelegate> actionDelegate_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UILabel> dangerousItemsHeaderLbl_, dangerousItemsReadLbl_;
    std::shared_ptr<UIButton> confirmButton_, cancleButton_;
    std::shared_ptr<UIScrollView> dangerousItemsListing_;
    // The items' interface file, looked up at the first item: the overlay's
    // items are new objects from it, only the file's look-up is kept.
    std::shared_ptr<UINib> itemNib_;
};

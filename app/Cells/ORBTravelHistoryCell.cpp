/*
 * Clears the backgrounds of a travel history row once its nib is loaded and, on the first layout
 * pass, moves four of its views right where the system version asks for it. The views come in by
 * key through setValueForKey, and layoutFixed_ remembers that the version was already dealt with.
 */
#include "Cells/ORBTravelHistoryCell.h"

#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// How far the content moves right on a system of 7.0 or later.
constexpr CGFloat kTravelHistoryCellShift = 10;

// Moves a view from its present x, so each call adds another 10 points. A null view is skipped.
void shiftRight(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    CGRect frame = view->frame();
    frame.origin.x += kTravelHistoryCellShift;
    view->setFrame(frame);
}

}  // namespace

void ORBTravelHistoryCell::awakeFromNib() {
    ORBTableViewCell::awakeFromNib();
    if (auto view = content()) view->setBackgroundColor(UIColor::clearColor());
    contentView()->setBackgroundColor(UIColor::clearColor());
    setBackgroundColor(UIColor::clearColor());
}

void ORBTravelHistoryCell::layoutSubviews() {
    ORBTableViewCell::layoutSubviews();
    if (layoutFixed_) return;
    // Layout can run many times for one cell, and without this flag the views would creep right on
    // each pass. It is set before the version test, so an older system is checked only once too.
    layoutFixed_ = true;
    auto version = UIDevice::currentDevice()->systemVersion();
    // The numeric option compares digit groups as numbers, so "10.0" comes after "7.0", where a
    // plain text comparison would put it before. An absent version is treated as older.
    if (!version || version->compare("7.0", NSNumericSearch) == NSComparisonResult::NSOrderedAscending) return;
    // The title background is held weakly, so this is null once nothing else owns the view.
    shiftRight(titleBackground());
    shiftRight(horizontalSeparator_);
    shiftRight(dateLabel_);
    shiftRight(mainContentView_);
}

// The "content" key goes through setContent, so that view is sized and added to the cell at once
// instead of just being stored.
void ORBTravelHistoryCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "dateLabel")
        dateLabel_ = as<UILabel>(value);
    else if (key == "originTime")
        originTime_ = as<UILabel>(value);
    else if (key == "originCity")
        originCity_ = as<UILabel>(value);
    else if (key == "originAirportName")
        originAirportName_ = as<UILabel>(value);
    else if (key == "destinationTime")
        destinationTime_ = as<UILabel>(value);
    else if (key == "destinationCity")
        destinationCity_ = as<UILabel>(value);
    else if (key == "destinationAirportName")
        destinationAirportName_ = as<UILabel>(value);
    else if (key == "mainContentView")
        mainContentView_ = as<UIView>(value);
    else if (key == "mainContentBackground")
        mainContentBackground_ = as<UIImageView>(value);
    else if (key == "horizontalSeparator")
        horizontalSeparator_ = as<UIImageView>(value);
    else if (key == "titleBackground")
        titleBackground_ = as<UIImageView>(value);
    else if (key == "content")
        setContent(as<UIView>(value));
    else
        ORBTableViewCell::setValueForKey(value, key);
}

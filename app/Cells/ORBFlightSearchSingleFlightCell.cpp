/*
 * Builds a single-flight row from an interface file when the cell is initialised. The cell is the
 * file's owner, so its outlets are delivered through setValueForKey, and the first top-level
 * object becomes the visible layout.
 */
#include "Cells/ORBFlightSearchSingleFlightCell.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void ORBFlightSearchSingleFlightCell::initWithStyle(UITableViewCellStyle style,
                                                    const std::shared_ptr<NSString>& reuseIdentifier) {
    // The base class is initialised first, before its content view is used below.
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "ORBFlightSearchResultFlightNrCell", self());
    // A failed load, an empty file or a first object that is no view leaves layout null, and the
    // content view then gets nothing added.
    auto layout = objects && objects->count() ? as<UIView>(objects->objectAtIndex(0)) : nullptr;
    if (layout) contentView()->addSubview(layout);
}

void ORBFlightSearchSingleFlightCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "departureTimeLabel")
        departureTimeLabel_ = as<UILabel>(value);
    else if (key == "arrivalTimeLabel")
        arrivalTimeLabel_ = as<UILabel>(value);
    else if (key == "originLabel")
        originLabel_ = as<UILabel>(value);
    else if (key == "destinationLabel")
        destinationLabel_ = as<UILabel>(value);
    else if (key == "flightNumberLabel")
        flightNumberLabel_ = as<UILabel>(value);
    else if (key == "delayedMsgLabel")
        delayedMsgLabel_ = as<UILabel>(value);
    else if (key == "infoImage")
        infoImage_ = as<UIImageView>(value);
    else if (key == "onTimeLabel")
        onTimeLabel_ = as<UILabel>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}

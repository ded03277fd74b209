/*
 * Lays out a flight row for a variable number of stops and takes in its interface file's outlets.
 * Outlets arrive by name through setValueForKey and are kept weakly, apart from the content view,
 * which goes to its own setter. Setting the stops triggers a full layout, which resizes the host
 * view, moves the lower line and rebuilds the via labels. The outlets must be connected before
 * that, since a later one is not moved until the next layout.
 */
#include "Cells/ORBAvailableFlightsCell.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

constexpr CGFloat kAvailableFlightsStopHeight = 16;
constexpr CGFloat kAvailableFlightsBaseHeight = 35;
constexpr CGFloat kAvailableFlightsViaTop = 20;
constexpr CGFloat kAvailableFlightsViaStep = 19;

std::shared_ptr<UILabel> availableFlightsViaLabel(CGRect frame, const std::shared_ptr<NSString>& text) {
    auto label = UIView::make<UILabel>(frame);
    label->setTextColor(UIColor::colorWithWhite(0.6, 1));
    label->setShadowColor(UIColor::whiteColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName("HelveticaNeueLTStd-Roman", 13));
    label->setText(text);
    return label;
}

// A weak outlet that is unset or already gone arrives here as null and is skipped.
void availableFlightsMoveToY(const std::shared_ptr<UIView>& view, CGFloat y) {
    if (!view) return;
    CGRect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

}  // namespace

// Static, so a height can be had without a cell; layoutForStops uses it too, which keeps both in
// step. Two stops give 16 * 2 + 35 = 67.
CGFloat ORBAvailableFlightsCell::heightForCellWithStops(std::size_t stops) {
    return kAvailableFlightsStopHeight * static_cast<CGFloat>(stops) + kAvailableFlightsBaseHeight;
}

void ORBAvailableFlightsCell::setViaFlights(const std::shared_ptr<NSArray>& viaFlights) {
    viaFlights_ = viaFlights;
    layoutForStops();
}

void ORBAvailableFlightsCell::layoutForStops() {
    const std::size_t stops = viaFlights_ ? viaFlights_->count() : 0;
    const CGFloat shift = kAvailableFlightsStopHeight * static_cast<CGFloat>(stops);
    auto host = content() ? content() : contentView();
    if (host) {
        CGRect frame = host->frame();
        frame.size.height = heightForCellWithStops(stops);
        host->setFrame(frame);
    }
    // Positions are computed from fixed offsets, not from the current frames, so repeated layouts
    // do not add up. One stop puts the labels at 32, the arrow at 36 and the duration image at 35;
    // none puts them back at 16, 20 and 19.
    availableFlightsMoveToY(destinationlabel(), shift + 16);
    availableFlightsMoveToY(durationLabel(), shift + 16);
    availableFlightsMoveToY(toTimeLabel(), shift + 16);
    availableFlightsMoveToY(arrivalArrowImageView(), shift + 20);
    availableFlightsMoveToY(durationImageView(), shift + 19);

    // Done before the host check, so old lines go even when there is nowhere to put new ones.
    for (const auto& label : viaLabels_) label->removeFromSuperview();
    viaLabels_.clear();
    if (!host) return;
    CGFloat y = kAvailableFlightsViaTop;
    for (std::size_t i = 0; i < stops; ++i, y += kAvailableFlightsViaStep) {
        // An entry that yields no string still takes up a line, with its caption and an empty
        // name.
        auto name = as<NSString>(viaFlights_->objectAtIndex(i));
        auto nameLabel = availableFlightsViaLabel(CGRectMake(126, y, 175, 19), name ? name : NSStr(""));
        auto via = availableFlightsViaLabel(CGRectMake(75, y, 44, 19), NSLocalizedString("F_40B_VIA", ""));
        via->setTextAlignment(NSTextAlignmentRight);
        // Both labels are remembered so that the next layout can remove them.
        for (const auto& label : {nameLabel, via}) {
            host->addSubview(label);
            viaLabels_.push_back(label);
        }
    }
}

void ORBAvailableFlightsCell::setValueForKey(const id& value, const std::string& key) {
    // Maps each key to the member it fills; these outlets share one type, so a single loop serves
    // them all.
    static const std::pair<const char*, std::weak_ptr<UILabel> ORBAvailableFlightsCell::*> kLabels[] = {
        {"fromTimeLabel", &ORBAvailableFlightsCell::fromTimeLabel_},
        {"toTimeLabel", &ORBAvailableFlightsCell::toTimeLabel_},
        {"flightNrLabel", &ORBAvailableFlightsCell::flightNrLabel_},
        {"durationLabel", &ORBAvailableFlightsCell::durationLabel_},
        {"fromLabel", &ORBAvailableFlightsCell::fromLabel_},
        {"destinationlabel", &ORBAvailableFlightsCell::destinationlabel_},
    };
    for (const auto& [name, outlet] : kLabels) {
        if (key == name) {
            this->*outlet = as<UILabel>(value);
            return;
        }
    }
    if (key == "content")
        setContent(as<UIView>(value));
    else if (key == "arrivalArrowImageView")
        arrivalArrowImageView_ = as<UIImageView>(value);
    else if (key == "durationImageView")
        durationImageView_ = as<UIImageView>(value);
    else
        ORBTableViewCell::setValueForKey(value, key);
}

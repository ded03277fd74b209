/*
 * Builds and fills the rows of a trip summary: fare type, airport, gate and traveller. Each
 * factory method loads its nib through load, which stamps the cell with its type and height, then
 * copies the data object's values into the cell's fields. Nothing but fixed captions reaches the
 * labels at that point; populateCell later switches on the stamped type and writes the stored
 * values. A traveller row also gets one label per extra product, and its height is calculated from
 * the same line height that places those labels.
 */
#include "Cells/ORBTripSummaryCell.h"

#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "UIExtentions/UILabel+CopyLook.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// Row heights in points. The two traveller heights leave out the product lines and the bottom
// margin, which calculateHeightOfCellWithTravellerData adds.
constexpr float kFareTypeHeight = 24;
constexpr float kAirportHeight = 30;
constexpr float kGateHeight = 38;
constexpr double kTravellerHeight = 56;
constexpr double kTravellerWithInfantHeight = 74;
constexpr double kTravellerBottom = 2;
// One extra's line under the luggage text.
constexpr CGFloat kProductLineHeight = 16;

constexpr const char* kLightBackground = "background_summaryCellLabel.png";

// A missing label is skipped; a null text is still passed on to the label.
void setLabelText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text);
}

}  // namespace

// Gives null when the nib can't be loaded, has no object at index, or has something other than a
// summary cell there, so callers test the result before using it.
std::shared_ptr<ORBTripSummaryCell> ORBTripSummaryCell::load(std::string_view nibName, std::size_t index,
                                                             const id& owner, ORBTripSummaryCellType type,
                                                             float height) {
    auto objects = loadNibNamed(*NSBundle::mainBundle(), nibName, owner);
    // The count is tested first, so that objectAtIndex is not asked for an object past the end.
    if (!objects || objects->count() <= index) return nullptr;
    auto cell = as<ORBTripSummaryCell>(objects->objectAtIndex(index));
    if (!cell) return nullptr;
    // populateCell chooses which labels to fill by this type, so it has to match the nib that was
    // loaded.
    cell->cellType_ = type;
    cell->cellHeight_ = height;
    return cell;
}

std::shared_ptr<ORBTripSummaryCell> ORBTripSummaryCell::cellWithFareTypeData(
    const std::shared_ptr<ORBSummaryFareTypeCellDO>& data, const id& owner) {
    auto cell = load("ORBTripFareTypeCell", 0, owner, ORBTripSummaryCellTypeFareType, kFareTypeHeight);
    // Without data the cell is still returned, with no fare type copied into it.
    if (cell && data) cell->fareTypeString_ = data->fareType();
    return cell;
}

std::shared_ptr<ORBTripSummaryCell> ORBTripSummaryCell::cellWithFlightAirportData(
    const std::shared_ptr<ORBSummaryAirportCellDO>& data, const id& owner) {
    auto cell = load("ORBTripAirportCell", 0, owner, ORBTripSummaryCellTypeAirport, kAirportHeight);
    if (!cell || !data) return cell;
    cell->cityAndAirportString_ = data->cityAndAirportDisplayName();
    // The three known statuses all take the time text, but only departure and arrival name an
    // icon; a stopover sets none.
    switch (data->flightStatus()) {
        case ORBSummaryFlightStatusDeparture:
            cell->timeOrEmptyString_ = data->temporalDescription();
            cell->actionImageString_ = NSStr("icon_takeoff.png");
            break;
        case ORBSummaryFlightStatusStopOver:
            cell->timeOrEmptyString_ = data->temporalDescription();
            break;
        case ORBSummaryFlightStatusArrival:
            cell->timeOrEmptyString_ = data->temporalDescription();
            cell->actionImageString_ = NSStr("icon_landing.png");
            break;
        default:
            // An empty string, not null, so that populateCell writes a blank over the label's
            // text.
            cell->timeOrEmptyString_ = NSStr("");
            break;
    }
    return cell;
}

std::shared_ptr<ORBTripSummaryCell> ORBTripSummaryCell::cellWithForDisplayOfTerminalAndGateInfo(
    const std::shared_ptr<ORBSummaryGateCellDO>& data, const id& owner) {
    auto cell = load("ORBTripGateCell", 0, owner, ORBTripSummaryCellTypeGate, kGateHeight);
    if (!cell) return nullptr;
    // Null data skips only the values; the captions below are set either way.
    if (data) {
        cell->terminal_ = data->terminal();
        cell->gate_ = data->gate();
        cell->flightNumbner_ = data->flightNr();
        cell->operatedBy_ = data->operatedBy();
    }
    // The captions don't depend on the flight, so they go straight into the labels, which loading
    // the nib has already connected. The values wait for populateCell.
    setLabelText(cell->terminalTextLabel_, ORBLocalizedText("COMMON_TERMINAL"));
    setLabelText(cell->gateTextLabel_, ORBLocalizedText("COMMON_GATE"));
    setLabelText(cell->flightNoTextLabel_, ORBLocalizedText("C_31_FLIGHT_CODE"));
    return cell;
}

std::shared_ptr<ORBTripSummaryCell> ORBTripSummaryCell::cellWithTravellerData(
    const std::shared_ptr<ORBSummaryTravellerCellDO>& data, const id& owner) {
    // The nib holds two layouts, the plain one at index 0 and the one with an infant at index 1.
    // The height must be worked out from the same data, or the row wouldn't fit the chosen layout.
    // Null data takes the plain one.
    const std::size_t variant = data && data->hasInfant() ? 1 : 0;
    auto cell = load("ORBTripTravelerCell", variant, owner, ORBTripSummaryCellTypeTraveller,
                     static_cast<float>(calculateHeightOfCellWithTravellerData(data)));
    if (!cell) return nullptr;
    if (data) {
        cell->travelerName_ = data->travellerFullNameAndTitle();
        cell->infantName_ = data->infantFullName();
        cell->seatNumber_ = data->seatNumberOnFlight();
        // The count in decimal, then that text as the format's one object.
        auto count =
            NSString::stringWithFormat("%llu", static_cast<unsigned long long>(data->numberOfCheckedInLugageItems()));
        // The localized text is itself the format string, so each translation must take exactly
        // one object argument; a numeric placeholder would misread the count, which is passed as a
        // string object.
        cell->checkedInLuggage_ = NSString::stringWithFormat(ORBLocalizedText("C_31_CHECKED_LUGGAGE")->text(), count);
        cell->nonAirProducts_ = data->nonAirProducts();
        // These two flags decide in populateCell whether the shadow is hidden and whether the
        // light background is used.
        cell->first_ = data->first();
        cell->dark_ = data->dark();
    }
    setLabelText(cell->seatOnFlightTextLabel_, ORBLocalizedText("COMMON_SEAT"));
    return cell;
}

// With an infant and two products the height is 74 + 2 * 16 + 2 = 108. Without either, or with
// null data, it is 56 + 2 = 58.
double ORBTripSummaryCell::calculateHeightOfCellWithTravellerData(
    const std::shared_ptr<ORBSummaryTravellerCellDO>& data) {
    if (!data) return kTravellerHeight + kTravellerBottom;
    const double base = data->hasInfant() ? kTravellerWithInfantHeight : kTravellerHeight;
    return base + kProductLineHeight * static_cast<double>(data->nonAirProducts().size()) + kTravellerBottom;
}

// Writes the stored values into the labels of the cell's own type and leaves the others alone. It
// can be called again, since the texts are overwritten and the product labels rebuilt.
void ORBTripSummaryCell::populateCell() {
    switch (cellType_) {
        case ORBTripSummaryCellTypeAirport:
            setLabelText(departureLabel_, timeOrEmptyString_);
            setLabelText(airportLabel_, cityAndAirportString_);
            // With no icon name stored, the image view keeps the picture it already has.
            if (actionImageString_ && actionImage_) actionImage_->setImage(ORBImageNamed(actionImageString_->text()));
            break;
        case ORBTripSummaryCellTypeTraveller:
            setLabelText(travellerNameLabel_, travelerName_);
            setLabelText(infantNameLabel(), infantName_);
            setLabelText(seatOnFlightLabel_, seatNumber_);
            setLabelText(checkedInLuggageLabel_, checkedInLuggage_);
            setLabelText(nonAirTransactionLabel_, nonAirTransaction_);
            populateWithNonAirProductLabels();
            // The shadow is only ever hidden here and the backgrounds only ever made light, so a
            // first or dark row keeps the look its nib gave it.
            if (!first_ && darkShadowImage_) darkShadowImage_->setHidden(true);
            if (!dark_) {
                if (backgroundTopImage_) backgroundTopImage_->setImage(ORBImageNamed(kLightBackground));
                if (backgroundBottomImage_) backgroundBottomImage_->setImage(ORBImageNamed(kLightBackground));
            }
            break;
        case ORBTripSummaryCellTypeGate:
            setLabelText(terminalLabel_, terminal_);
            setLabelText(gateLabel_, gate_);
            setLabelText(flightNumberLabel_, flightNumbner_);
            setLabelText(operatedByLabel_, operatedBy_);
            break;
        case ORBTripSummaryCellTypeFareType:
            setLabelText(fareTypeLabel_, fareTypeString_);
            break;
    }
}

// Rebuilds the list of extras under the luggage text, one label per product in the order of the
// data.
void ORBTripSummaryCell::populateWithNonAirProductLabels() {
    // The content view holds the labels as well, so clearing the vector alone would leave the old
    // lines on screen under the new ones.
    for (const auto& label : nonAirProductLabels_) label->removeFromSuperview();
    nonAirProductLabels_.clear();
    // The luggage label gives the lines their position, width and look; without it none are drawn.
    if (!checkedInLuggageLabel_) return;
    const auto& model = *checkedInLuggageLabel_;
    const CGRect luggage = model.frame();
    // The first line starts at the luggage label's bottom edge. With that label at y 40 and 16
    // high, two products land at y 56 and 72.
    CGFloat y = luggage.origin.y + luggage.size.height;
    nonAirProductLabels_.reserve(nonAirProducts_.size());
    for (const auto& product : nonAirProducts_) {
        auto label = UIView::make<UILabel>(CGRectMake(luggage.origin.x, y, luggage.size.width, kProductLineHeight));
        copyLabelLook(*label, model);
        label->setText(product);
        contentView()->addSubview(label);
        // The label is moved into the vector, so it can't be used after this; its text and
        // superview are set before.
        nonAirProductLabels_.push_back(std::move(label));
        y += kProductLineHeight;
    }
}

// One class serves several nibs, and each connects just the labels it has, which is why the rest
// of the code tests views for null. Keys not listed go to the base class.
void ORBTripSummaryCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "fareTypeLabel")
        fareTypeLabel_ = as<UILabel>(value);
    else if (key == "departureLabel")
        departureLabel_ = as<UILabel>(value);
    else if (key == "airportLabel")
        airportLabel_ = as<UILabel>(value);
    else if (key == "actionImage")
        actionImage_ = as<UIImageView>(value);
    else if (key == "travellerNameLabel")
        travellerNameLabel_ = as<UILabel>(value);
    else if (key == "infantNameLabel")
        infantNameLabel_ = as<UILabel>(value);
    else if (key == "seatOnFlightLabel")
        seatOnFlightLabel_ = as<UILabel>(value);
    else if (key == "seatOnFlightTextLabel")
        seatOnFlightTextLabel_ = as<UILabel>(value);
    else if (key == "checkedInLuggageLabel")
        checkedInLuggageLabel_ = as<UILabel>(value);
    else if (key == "nonAirTransactionLabel")
        nonAirTransactionLabel_ = as<UILabel>(value);
    else if (key == "darkShadowImage")
        darkShadowImage_ = as<UIImageView>(value);
    else if (key == "backgroundTopImage")
        backgroundTopImage_ = as<UIImageView>(value);
    else if (key == "backgroundBottomImage")
        backgroundBottomImage_ = as<UIImageView>(value);
    else if (key == "terminalLabel")
        terminalLabel_ = as<UILabel>(value);
    else if (key == "terminalTextLabel")
        terminalTextLabel_ = as<UILabel>(value);
    else if (key == "gateLabel")
        gateLabel_ = as<UILabel>(value);
    else if (key == "gateTextLabel")
        gateTextLabel_ = as<UILabel>(value);
    else if (key == "flightNumberLabel")
        flightNumberLabel_ = as<UILabel>(value);
    else if (key == "flightNoTextLabel")
        flightNoTextLabel_ = as<UILabel>(value);
    else if (key == "operatedByLabel")
        operatedByLabel_ = as<UILabel>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}

// The four data rows of the trip summary: a flight's fare type, an airport
// line, the flight number with gate and terminal, and one traveller. Each
// class constructor loads the row's interface file from the main bundle with
// the given owner, takes the cell from it and copies the row data into it;
// populateCell then moves the copied texts into the labels. Main thread only.
//
//   constructor                                  file, object                        height
//   cellWithFareTypeData                         "ORBTripFareTypeCell", 0             24
//   cellWithFlightAirportData                    "ORBTripAirportCell", 0              30
//   cellWithForDisplayOfTerminalAndGateInfo      "ORBTripGateCell", 0                 38
//   cellWithTravellerData                        "ORBTripTravelerCell", 1 with an     calculateHeightOf...
//                                                infant, else 0
//
// A constructor answers nil when the file holds no cell at that place (a
// missing file raises, as loading any interface file does); nil row data
// gives the row's cell with nothing copied.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UITableViewCell.h"

class ORBSummaryAirportCellDO;
class ORBSummaryFareTypeCellDO;
class ORBSummaryGateCellDO;
class ORBSummaryTravellerCellDO;
class UIImageView;
class UILabel;

// What a cell shows, set by its constructor.
enum ORBTripSummaryCellType : int {
    ORBTripSummaryCellTypeAirport = 0,
    ORBTripSummaryCellTypeTraveller = 1,
    ORBTripSummaryCellTypeGate = 2,
    ORBTripSummaryCellTypeFareType = 3,
};

class ORBTripSummaryCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBTripSummaryCell"; }

    static std::shared_ptr<ORBTripSummaryCell> cellWithFareTypeData(
        const std::shared_ptr<ORBSummaryFareTypeCellDO>& data, const id& owner);
    // The time text and the icon follow the line's status: departure the
    // text and "icon_takeoff.png", stop-over the text, arrival the text and
    // "icon_landing.png", any other status "" and no icon.
    static std::shared_ptr<ORBTripSummaryCell> cellWithFlightAirportData(
        const std::shared_ptr<ORBSummaryAirportCellDO>& data, const id& owner);
    // The captions (terminal, gate, flight) are set at once.
    static std::shared_ptr<ORBTripSummaryCell> cellWithForDisplayOfTerminalAndGateInfo(
        const std::shared_ptr<ORBSummaryGateCellDO>& data, const id& owner);
    // The seat caption is set at once; the luggage text is the localised
    // "C_31_CHECKED_LUGGAGE" with the count, written in decimal, as its one
    // object argument.
    static std::shared_ptr<ORBTripSummaryCell> cellWithTravellerData(
        const std::shared_ptr<ORBSummaryTravellerCellDO>& data, const id& owner);
    // 74 with an infant, 56 without, plus 16 per extra and 2 (nil: 58).
    static double calculateHeightOfCellWithTravellerData(const std::shared_ptr<ORBSummaryTravellerCellDO>& data);

    // Moves the copied texts into the labels of the cell's type. A traveller
    // row also rebuilds its extras' labels, hides the dark shadow unless it is
    // the section's first row, and gives a light row the light background
    // ("background_summaryCellLabel.png" top and bottom).
    void populateCell();
    // One label per extra under the luggage label, 16 high each, looking like
    // it; the labels of an earlier fill are removed first.
    void populateWithNonAirProductLabels();

    float cellHeight() const { return cellHeight_; }
    ORBTripSummaryCellType cellType() const { return cellType_; }
    bool dark() const { return dark_; }
    bool first() const { return first_; }
    const std::vector<std::shared_ptr<NSString>>& nonAirProducts() const { return nonAirProducts_; }
    const std::vector<std::shared_ptr<UILabel>>& nonAirProductLabels() const { return nonAirProductLabels_; }
    // The copied texts.
    std::shared_ptr<NSString> fareTypeString() const { return fareTypeString_; }
    std::shared_ptr<NSString> timeOrEmptyString() const { return timeOrEmptyString_; }
    std::shared_ptr<NSString> cityAndAirportString() const { return cityAndAirportString_; }
    std::shared_ptr<NSString> actionImageString() const { return actionImageString_; }
    std::shared_ptr<NSString> travelerName() const { return travelerName_; }
    std::shared_ptr<NSString> infantName() const { return infantName_; }
    std::shared_ptr<NSString> seatNumber() const { return seatNumber_; }
    std::shared_ptr<NSString> checkedInLuggage() const { return checkedInLuggage_; }
    std::shared_ptr<NSString> terminal() const { return terminal_; }
    std::shared_ptr<NSString> gate() const { return gate_; }
    std::shared_ptr<NSString> flightNumbner() const { return flightNumbner_; }
    std::shared_ptr<NSString> operatedBy() const { return operatedBy_; }

    // The outlets of the interface files.
    void setValueForKey(const id& value, const std::string& key) override;
    std::shared_ptr<UILabel> fareTypeLabel() const { return fareTypeLabel_; }
    std::shared_ptr<UILabel> departureLabel() const { return departureLabel_; }
    std::shared_ptr<UILabel> airportLabel() const { return airportLabel_; }
    std::shared_ptr<UIImageView> actionImage() const { return actionImage_; }
    std::shared_ptr<UILabel> travellerNameLabel() const { return travellerNameLabel_; }
    std::shared_ptr<UILabel> infantNameLabel() const { return infantNameLabel_.lock(); }
    std::shared_ptr<UILabel> seatOnFlightLabel() const { return seatOnFlightLabel_; }
    std::shared_ptr<UILabel> seatOnFlightTextLabel() const { return seatOnFlightTextLabel_; }
    std::shared_ptr<UILabel> checkedInLuggageLabel() const { return checkedInLuggageLabel_; }
    std::shared_ptr<UILabel> nonAirTransactionLabel() const { return nonAirTransactionLabel_; }
    std::shared_ptr<UIImageView> darkShadowImage() const { return darkShadowImage_; }
    std::shared_ptr<UIImageView> backgroundTopImage() const { return backgroundTopImage_; }
    std::shared_ptr<UIImageView> backgroundBottomImage() const { return backgroundBottomImage_; }
    std::shared_ptr<UILabel> terminalLabel() const { return terminalLabel_; }
    std::shared_ptr<UILabel> terminalTextLabel() const { return terminalTextLabel_; }
    std::shared_ptr<UILabel> gateLabel() const { return gateLabel_; }
    std::shared_ptr<UILabel> gateTextLabel() const { return gateTextLabel_; }
    std::shared_ptr<UILabel> flightNumberLabel() const { return flightNumberLabel_; }
    std::shared_ptr<UILabel> flightNoTextLabel() const { return flightNoTextLabel_; }
    std::shared_ptr<UILabel> operatedByLabel() const { return operatedByLabel_; }

private:
    static std::shared_ptr<ORBTripSummaryCell> load(std::string_view nibName, std::size_t index, const id& owner,
                                                    ORBTripSummaryCellType type, float height);

    std::shared_ptr<NSString> fareTypeString_, timeOrEmptyString_, cityAndAirportString_, actionImageString_;
    std::shared_ptr<NSString> travelerName_, infantName_, seatNumber_, checkedInLuggage_;
    // Never given a value: its label is always emptied.
    std::shared_ptr<NSString> nonAirTransaction_;
    std::shared_ptr<NSString> terminal_, gate_, flightNumbner_, operatedBy_;
    float cellHeight_ = 0;
    ORBTripSummaryCellType cellType_ = ORBTripSummaryCellTypeAirport;
    bool dark_ = false;
    bool first_ = false;
    std::vector<std::shared_ptr<NSString>> nonAirProducts_;
    std::vector<std::shared_ptr<UILabel>> nonAirProductLabels_;

    std::shared_ptr<UILabel> fareTypeLabel_;
    std::shared_ptr<UILabel> departureLabel_, airportLabel_;
    std::shared_ptr<UIImageView> actionImage_;
    std::shared_ptr<UILabel> travellerNameLabel_;
    std::weak_ptr<UILabel> infantNameLabel_;
    std::shared_ptr<UILabel> seatOnFlightLabel_, seatOnFlightTextLabel_, checkedInLuggageLabel_,
        nonAirTransactionLabel_;
    std::shared_ptr<UIImageView> darkShadowImage_, backgroundTopImage_, backgroundBottomImage_;
    std::shared_ptr<UILabel> terminalLabel_, terminalTextLabel_, gateLabel_, gateTextLabel_, flightNumberLabel_,
        flightNoTextLabel_, operatedByLabel_;
};

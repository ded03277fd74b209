// One row of the flight status search, loaded fresh from
// "ORBSearchFlightTblCell" for every row: the place in the dark label, the
// detail in the light label placed 5 points after the dark text, an icon, a
// spinner for the nearby row while the destination list is fetched, and a
// disclosure mark.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class NSString;
class UIActivityIndicatorView;
class UIImageView;
class UILabel;

class ORBSearchOptionsCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBSearchOptionsCell"; }

    std::shared_ptr<UILabel> darkLabel() const { return darkLabel_; }
    std::shared_ptr<UILabel> lightLabel() const { return lightLabel_; }
    std::shared_ptr<UIImageView> icon() const { return icon_; }
    std::shared_ptr<UIActivityIndicatorView> activityIndicator() const { return activityIndicator_; }
    std::shared_ptr<UIView> actionIndicator() const { return actionIndicator_; }

    // A destination: the display name split at its first "-", the dark label
    // the part before, the light label "- <rest> (<code>)" (the airport name
    // stands for the rest when the name has no "-"). Missing texts show as
    // empty, never as "(null)".
    void showDestination(const std::shared_ptr<NSString>& displayName, const std::shared_ptr<NSString>& airportName,
                         const std::shared_ptr<NSString>& code);
    // A history row: its header split the same way, the sub-header in the
    // brackets ("- (<sub-header>)" when the header has no "-"); the location
    // icon for an airport, else the flight icon.
    void showHistory(const std::shared_ptr<NSString>& header, const std::shared_ptr<NSString>& subHeader,
                     bool isAirport);
    // The nearby row while the destination list is fetched.
    void showSpinner();
    // A row beyond its list.
    void showEmpty();

    // Moves the light label to the dark label's x + the dark text's width
    // (in the dark label's font and line-break mode, within its frame size)
    // + 5; its y, width and height stay.
    void placeLightLabel();

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void showTexts(const std::string& dark, const std::string& light);

    std::shared_ptr<UILabel> darkLabel_, lightLabel_;
    std::shared_ptr<UIImageView> icon_;
    std::shared_ptr<UIActivityIndicatorView> activityIndicator_;
    std::shared_ptr<UIView> actionIndicator_;
};

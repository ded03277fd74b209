// One panel of the change-flight screen's window of departures: the
// departure and arrival, the flight, its time, gate and status. Made with
// UIViewController::make (its interface file is named after the class); its
// own load sets the captions, and the change-flight screen fills the value
// labels. Only ever shown inside that screen's window. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class UILabel;

class ORBChangeFlightSingleFlightController : public UIViewController {
public:
    std::string className() const override { return "ORBChangeFlightSingleFlightController"; }

    std::shared_ptr<UILabel> departureLabel() const { return departureLabel_.lock(); }
    std::shared_ptr<UILabel> arrivalLabel() const { return arrivalLabel_.lock(); }
    std::shared_ptr<UILabel> flightNrLabel() const { return flightNrLabel_.lock(); }
    std::shared_ptr<UILabel> durationLabel() const { return durationLabel_.lock(); }
    std::shared_ptr<UILabel> gateLabel() const { return gateLabel_.lock(); }
    std::shared_ptr<UILabel> statusLabel() const { return statusLabel_.lock(); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<UILabel> departureLabel_, arrivalLabel_, flightNrLabel_, durationLabel_, gateLabel_, statusLabel_;
    std::weak_ptr<UILabel> flightNoTextLabel_, flightTimeTextLabel_, gateTextLabel_, statusTextLabel_;
};

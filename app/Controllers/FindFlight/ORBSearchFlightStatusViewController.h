// The flight-status search, which the side menu opens. It is made with its
// interface file named:
//
//     UIViewController::makeWithNib<ORBSearchFlightStatusViewController>(NSStr("ORBSearchFlight"), nullptr)
//
// This is the first form of the screen: an empty page on the app's
// background with the logo as title. Later work grows it in place into the
// search by airport and day.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBViewController.h"

class ORBSearchFlightStatusViewController : public ORBViewController {
public:
    // The logo title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;

    std::string className() const override { return "ORBSearchFlightStatusViewController"; }
};

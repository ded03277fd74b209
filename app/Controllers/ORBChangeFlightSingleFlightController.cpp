/*
 * Captions one departure panel and connects its labels by name. Each label is handed in through
 * setValueForKey and held weakly, so the panel does not keep it alive; viewDidLoad then writes the
 * fixed captions into the four caption labels. The six value labels stay as they are until the
 * owning screen fills them.
 */
#include "Controllers/ORBChangeFlightSingleFlightController.h"

#include <utility>

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/UILabel.h"

namespace {

using SingleFlightOutlet = std::weak_ptr<UILabel> ORBChangeFlightSingleFlightController::*;

}  // namespace

void ORBChangeFlightSingleFlightController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const std::pair<std::weak_ptr<UILabel>*, const char*> captions[] = {
        {&flightNoTextLabel_, "F_40B_FLIGHT_NUMBER"},
        {&flightTimeTextLabel_, "F_40B_FLIGHT_TIME"},
        {&gateTextLabel_, "COMMON_GATE"},
        {&statusTextLabel_, "F_40B_STATUS"},
    };
    // Each outlet is locked for its own use, so a caption whose label is not connected is skipped
    // and the others are still set.
    for (const auto& [outlet, key] : captions)
        if (auto caption = outlet->lock()) caption->setText(NSLocalizedString(key, ""));
}

void ORBChangeFlightSingleFlightController::viewDidUnload() {
    for (auto* outlet : {&departureLabel_, &arrivalLabel_, &flightNrLabel_, &durationLabel_, &gateLabel_, &statusLabel_,
                         &flightNoTextLabel_, &flightTimeTextLabel_, &gateTextLabel_, &statusTextLabel_})
        outlet->reset();
    UIViewController::viewDidUnload();
}

void ORBChangeFlightSingleFlightController::setValueForKey(const id& value, const std::string& key) {
    static const std::pair<const char*, SingleFlightOutlet> kOutlets[] = {
        {"departureLabel", &ORBChangeFlightSingleFlightController::departureLabel_},
        {"arrivalLabel", &ORBChangeFlightSingleFlightController::arrivalLabel_},
        {"flightNrLabel", &ORBChangeFlightSingleFlightController::flightNrLabel_},
        {"durationLabel", &ORBChangeFlightSingleFlightController::durationLabel_},
        {"gateLabel", &ORBChangeFlightSingleFlightController::gateLabel_},
        {"statusLabel", &ORBChangeFlightSingleFlightController::statusLabel_},
        {"flightNoTextLabel", &ORBChangeFlightSingleFlightController::flightNoTextLabel_},
        {"flightTimeTextLabel", &ORBChangeFlightSingleFlightController::flightTimeTextLabel_},
        {"gateTextLabel", &ORBChangeFlightSingleFlightController::gateTextLabel_},
        {"statusTextLabel", &ORBChangeFlightSingleFlightController::statusTextLabel_},
    };
    // The key is compared with the outlet names by exact text, and the first match ends the call.
    // For "gateLabel" the fifth row matches, and the member pointer stores the label in
    // gateLabel_.
    for (const auto& [name, outlet] : kOutlets) {
        if (key == name) {
            this->*outlet = as<UILabel>(value);
            return;
        }
    }
    // Keys that name none of the labels belong to the base class.
    UIViewController::setValueForKey(value, key);
}

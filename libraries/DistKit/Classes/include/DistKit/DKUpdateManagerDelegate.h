// What the update manager asks the app.
#pragma once

#include <optional>
#include <string>

class DKUpdateManager;

// The update component's delegate: the kit delegate adopts it. Every operation
// is optional and reports "not implemented" with nullopt (an answer of nil is
// a nullopt inside).
class DKUpdateManagerDelegate {
public:
    virtual ~DKUpdateManagerDelegate() = default;

    // An identifier of the device of the app's own choosing.
    virtual std::optional<std::optional<std::string>> customDeviceIdentifierForUpdateManager(
        DKUpdateManager& /*updateManager*/) {
        return std::nullopt;
    }
};

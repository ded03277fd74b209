// The beta update component: created by the kit manager (test builds start it
// 0.5 s after the kit, once per process), with the kit delegate as its
// delegate and the kit's switch. Its checks come with the update screens;
// until then init and startManager do nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "DistKit/DKKitBaseManager.h"

class DKUpdateManager;

// The update component's delegate. Optional operations answer nullopt ("not implemented").
class DKUpdateManagerDelegate {
public:
    virtual ~DKUpdateManagerDelegate() = default;
    // A device identifier of the app's own to send with update checks (nil: none).
    virtual std::optional<std::optional<std::string>> customDeviceIdentifierForUpdateManager(
        const std::shared_ptr<DKUpdateManager>& updateManager);
};

class DKUpdateManager : public DKKitBaseManager {
public:
    std::string className() const override { return "DKUpdateManager"; }

    void init() override;
    void startManager() override;

    std::shared_ptr<DKUpdateManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKUpdateManagerDelegate>& delegate) { delegate_ = delegate; }
    bool isUpdateManagerDisabled() const { return disableUpdateManager_; }
    void setDisableUpdateManager(bool disable) { disableUpdateManager_ = disable; }

private:
    std::weak_ptr<DKUpdateManagerDelegate> delegate_;
    bool disableUpdateManager_ = false;
};

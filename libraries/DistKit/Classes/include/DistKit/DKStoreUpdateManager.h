// The store update component: created by the kit manager (no delegate), which
// starts it 0.5 s after the kit only when it is enabled (off by default). Its
// store version check comes later; until then init and startManager do
// nothing.
#pragma once

#include <string>

#include "DistKit/DKKitBaseManager.h"

class DKStoreUpdateManager : public DKKitBaseManager {
public:
    std::string className() const override { return "DKStoreUpdateManager"; }

    void init() override;
    void startManager() override;

    bool isStoreUpdateManagerEnabled() const { return enableStoreUpdateManager_; }
    void setEnableStoreUpdateManager(bool enable) { enableStoreUpdateManager_ = enable; }

private:
    bool enableStoreUpdateManager_ = false;
};

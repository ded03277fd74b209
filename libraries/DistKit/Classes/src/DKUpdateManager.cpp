#include "DistKit/DKUpdateManager.h"

std::optional<std::optional<std::string>> DKUpdateManagerDelegate::customDeviceIdentifierForUpdateManager(
    const std::shared_ptr<DKUpdateManager>&) {
    return std::nullopt;
}

void DKUpdateManager::init() { DKKitBaseManager::init(); }

void DKUpdateManager::startManager() {}

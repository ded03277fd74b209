#include "DistKit/DKStoreUpdateManager.h"

void DKStoreUpdateManager::init() { DKKitBaseManager::init(); }

void DKStoreUpdateManager::startManager() {}

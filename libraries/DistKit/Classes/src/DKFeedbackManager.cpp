#include "DistKit/DKFeedbackManager.h"

void DKFeedbackManager::init() { DKKitBaseManager::init(); }

void DKFeedbackManager::startManager() {}

/*
 * Serves the first stored row of each kind from the default context and decides whether to ask the
 * service for a newer one. The row is looked up before a fetch is started, and the fetch gets the
 * caller's callback to report through. The getters treat the callback differently, so they are not
 * interchangeable.
 */
#include "Managers/ORBConfigManager.h"

#include <mutex>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/Dispatch.h"
#include "Managers/ORBLocationManager.h"
#include "Services/ORBConfigService.h"
#include "Services/ORBServiceHelper.h"

std::shared_ptr<ORBConfigManager> ORBConfigManager::sharedORBConfigManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBConfigManager> shared;
    std::call_once(once, [] { shared = std::make_shared<ORBConfigManager>(); });
    return shared;
}

std::shared_ptr<ConfigurationMO> ORBConfigManager::getConfigurationWithCallBack(const ORBServiceCallBack& callBack) {
    auto stored = ConfigurationMO::findFirstInContext(CDK_defaultContext());
    if (callBack) {
        // Deferred, so that the caller has its row before the position is read and the fetch
        // begins. The block copies the callback, because the reference parameter may be gone by
        // then.
        dispatch_async(dispatch_get_main_queue(), [callBack] {
            ORBConfigService::getConfigurationWithLocation(
                ORBLocationManager::sharedORBLocationManager()->currentLocation(), callBack);
        });
    }
    return stored;
}

std::shared_ptr<CountryCodesMO> ORBConfigManager::getCountriesWithCallBack(const ORBServiceCallBack& callBack) {
    auto stored = CountryCodesMO::findFirstInContext(CDK_defaultContext());
    // Fetches even when callBack is empty. With the limit of 86400 s, a list 23 hours old is kept
    // and one 25 hours old is fetched again.
    if (ORBServiceHelper::shouldSyncObject(stored, kORBReferenceListLifetime)) {
        ORBConfigService::getCountriesLocation(ORBLocationManager::sharedORBLocationManager()->currentLocation(),
                                               callBack);
    } else if (callBack) {
        // The callback runs inside this call, so the caller must be ready for it before it has the
        // return value.
        auto result = std::make_shared<ORBJsonObject>();
        result->setResult(stored);
        callBack(true, result);
    }
    return stored;
}

std::shared_ptr<DestinationsMO> ORBConfigManager::getDestinationsWithCallBack(const ORBServiceCallBack& callBack) {
    auto stored = DestinationsMO::findFirstInContext(CDK_defaultContext());
    if (ORBServiceHelper::shouldSyncObject(stored, kORBReferenceListLifetime))
        ORBConfigService::getDestinationsLocation(ORBLocationManager::sharedORBLocationManager()->currentLocation(),
                                                  callBack);
    return stored;
}

// How the app reads the remote configuration and the two reference lists:
// the stored row at once, and a refresh when a callback is given. The
// configuration is refetched at every call with a callback; the country and
// destination lists only when they are missing or older than a day. Main
// thread only.
#pragma once

#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSObject.h"

class ConfigurationMO;
class CountryCodesMO;
class DestinationsMO;

// The age after which the reference lists are fetched again.
inline constexpr double kORBReferenceListLifetime = 86400.0;

class ORBConfigManager : public NSObject {
public:
    // Made once per process; nothing needs it beyond the class operations.
    static std::shared_ptr<ORBConfigManager> sharedORBConfigManager();

    // The stored configuration (nil before the first fetch). With a callback,
    // a later turn of the main queue takes the current position and fetches
    // the configuration, however fresh it is; the row returned is always the
    // one stored before the call.
    static std::shared_ptr<ConfigurationMO> getConfigurationWithCallBack(const ORBServiceCallBack& callBack);
    // The stored country list, or nil. When it is missing or old, it is
    // fetched with the current position; otherwise the callback runs before
    // this returns, with YES and a result object holding the stored row.
    static std::shared_ptr<CountryCodesMO> getCountriesWithCallBack(const ORBServiceCallBack& callBack);
    // The stored destination list, or nil. When it is missing or old, it is
    // fetched with the current position; otherwise the callback is never
    // called (callers read the returned row).
    static std::shared_ptr<DestinationsMO> getDestinationsWithCallBack(const ORBServiceCallBack& callBack);

    std::string className() const override { return "ORBConfigManager"; }
};

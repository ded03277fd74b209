// The calls of the apps API under "V1/Config/": the remote configuration, the
// country and destination lists, the two echo calls and the upload of one
// app-log line. What is fetched is written in one background save, and the
// callback gets the saved row read back from the default context, on the
// main queue. Failures (transport errors, negative result codes, an answer
// whose list is not a list) reach the callback with NO and leave the store as
// it was.
#pragma once

#include <memory>

#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class CLLocation;
class NSManagedObjectContext;

class ORBConfigService : public NSObject {
public:
    // GET "V1/Config/GetConfiguration/<longitude>/<latitude>"; the configuration
    // save, then the Configuration row.
    static void getConfigurationWithLocation(const std::shared_ptr<CLLocation>& location,
                                             const ORBServiceCallBack& callBack);
    // GET "V1/Config/GetCountries/<longitude>/<latitude>"; the whole answer
    // mapped onto the one CountryCodes row (made when missing), then that row.
    static void getCountriesLocation(const std::shared_ptr<CLLocation>& location, const ORBServiceCallBack& callBack);
    // GET "V1/Config/GetDestinations/<longitude>/<latitude>"; the same for the
    // one Destinations row.
    static void getDestinationsLocation(const std::shared_ptr<CLLocation>& location,
                                        const ORBServiceCallBack& callBack);
    // GET "V1/Config/Echo/<text>" (the text escaped as one path segment; the
    // location is not sent); the result is the answer's "InputEchoed".
    static void echo(const std::shared_ptr<NSString>& text, const std::shared_ptr<CLLocation>& location,
                     const ORBServiceCallBack& callBack);
    // POST "V1/Config/EchoPost" with "input", "latitude" and "longitude".
    static void echoPost(const std::shared_ptr<NSString>& text, const std::shared_ptr<CLLocation>& location,
                         const ORBServiceCallBack& callBack);
    // POST "V1/Config/AppLogger" with "log" = the line; nothing is stored.
    static void appLogger(const std::shared_ptr<NSString>& line, const ORBServiceCallBack& callBack);

    // The configuration save in `context`: the first Configuration row (made
    // when there is none) takes, for every element of "ConfigProperties" in
    // answer order, its "Value" under the setting name of its "Key"; then
    // synchronizedCoreData = now. Elements that name no String setting, or
    // whose value is no text or number, are logged and skipped.
    static void saveConfiguration(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context);
    // The setting name of a "Key": its last component split at "." (the whole
    // key when it has no dot); nil when the key is no text or that component
    // is empty.
    static std::shared_ptr<NSString> settingNameForKey(const id& key);

    std::string className() const override { return "ORBConfigService"; }
};

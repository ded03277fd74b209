/*
 * Fetches the remote configuration and the reference lists into the object store, and carries the
 * echo and log calls, which store nothing. The three fetches take the same path: the answer's list
 * is checked, a save block writes the row, and a second block reads it back for the callback. They
 * differ in the writing: the configuration is stored setting by setting, so that one bad element
 * does not spoil the rest, while a reference list goes through the JSON mapping as a whole. The
 * class keeps no state between calls.
 */
#include "Services/ORBConfigService.h"

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Services/ORBServiceAnswers.h"

namespace {

constexpr const char* kConfigTag = "Configuration";

// The function and line are passed in because __func__ and __LINE__ written here would name this
// helper; given by the caller, they show which test refused the element.
void logInvalid(const id& name, const id& value, const char* function, int line) {
    NSLogFormat("[%@] Received invalid key '%@', value '%@' %s[#%d] ", NSStr(kConfigTag), name, value, function, line);
}

// The value a String setting takes: text as it is, a number as its text (as
// the JSON mapping stores numbers in String attributes); nil for anything
// else (null, a list, a dictionary, no value), which the object store would
// refuse at the save and so lose the whole configuration.
std::shared_ptr<NSString> settingValue(const id& value) {
    if (auto text = as<NSString>(value)) return text;
    // A number 30 in the answer is stored as the text "30".
    if (auto number = as<NSNumber>(value)) return number->stringValue();
    return nullptr;
}

// One element of "ConfigProperties" stored on the row, or logged and skipped.
void storeSetting(const id& element, const std::shared_ptr<ConfigurationMO>& row) {
    auto property = as<NSDictionary>(element);
    if (!property) {
        logInvalid(element, nullptr, __func__, __LINE__);
        return;
    }
    // For example, "Key" = "App.Timeout" with "Value" = 30 gives the name "Timeout" and the value
    // "30".
    id key = property->objectForKey("Key");
    id rawValue = property->objectForKey("Value");
    auto name = ORBConfigService::settingNameForKey(key);
    auto value = settingValue(rawValue);
    // A skipped element leaves the row's earlier value in place. An empty text is not skipped: it
    // is a value like any other and overwrites what was stored.
    if (!name || !value) {
        // Logs the derived name when there is one, else the raw key, so the log shows whether the
        // key or the value was refused. The cast to id gives both branches one type.
        logInvalid(name ? id(name) : key, rawValue, __func__, __LINE__);
        return;
    }
    // Only the String settings take a value from the answer: another
    // attribute of the row (synchronizedCoreData) would get a value of the
    // wrong class and make the save fail.
    auto attribute = as<NSAttributeDescription>(row->entity()->attributesByName()->objectForKey(name));
    // A name that is no attribute of the entity passes this test, as attribute is then nil;
    // setValueForKey below is left to refuse it.
    if (attribute && attribute->attributeType() != NSStringAttributeType) {
        logInvalid(name, rawValue, __func__, __LINE__);
        return;
    }
    try {
        row->setValueForKey(value, name->text());
        NSLogFormat("[%@] Updated key '%@' with value '%@' %s[#%d] ", NSStr(kConfigTag), name, value, __func__,
                    __LINE__);
    } catch (const NSExceptionError& exception) {
        // Only an unknown name is forgiven, so that a setting this app does not know cannot stop
        // the others. Any other exception goes on to the caller and ends the save block before the
        // row gets its date.
        if (exception.name() != NSUndefinedKeyException) throw;
        logInvalid(name, rawValue, __func__, __LINE__);
    }
}

// The one row of a reference list rewritten in place by the JSON mapping (made when missing).
template <class Row>
void saveReferenceList(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context) {
    (void)managedObjectFromJSON(answer, Row::findFirstInContext(context), Row::entityDescriptionInContext(context),
                                nullptr, context);
}

// GET of a reference list: refused when its list is no list, else saved and read back.
template <class Row>
void fetchReferenceList(const std::string& path, const char* listKey, const std::shared_ptr<CLLocation>& location,
                        const ORBServiceCallBack& callBack) {
    // listKey is captured as a bare pointer and read when the answer arrives, so it must outlive
    // the request; the callers pass string literals.
    ORBAPIClient::sharedClient()->getPath(
        path + ORBLocationPath(location, ORBCoordinateOrder::LongitudeFirst), nullptr,
        [callBack, listKey](const std::shared_ptr<NKHTTPRequestOperation>&,
                            const std::shared_ptr<ORBBaseObject>& result) {
            id answer = ORBAnswerJSON(result);
            if (ORBAnswerListIsUnusable(answer, listKey)) {
                ORBCallBackWithUnusableAnswer(kConfigTag, listKey, callBack);
                return;
            }
            // The answer is captured by value because the save may run after this handler has
            // returned. The row is read back from the default context, since a managed object
            // belongs to the context it was fetched in.
            ORBSaveThenCallBack([answer](const auto& context) { saveReferenceList<Row>(answer, context); },
                                [] { return Row::findFirstInContext(CDK_defaultContext()); }, result, callBack);
        },
        ORBServiceFailure(callBack));
}

// The echo calls' success: the answer's "InputEchoed" as the result; nothing stored.
ORBAPIClient::ResultSuccess echoSuccess(const ORBServiceCallBack& callBack) {
    // The callback gets YES even when the answer is no dictionary; the result is then set to nil.
    // A result that is no ORBJsonObject is passed on unchanged.
    return [callBack](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
        auto answer = as<NSDictionary>(ORBAnswerJSON(result));
        if (auto jsonObject = as<ORBJsonObject>(result))
            jsonObject->setResult(answer ? answer->objectForKey("InputEchoed") : nullptr);
        if (callBack) callBack(true, result);
    };
}

}  // namespace

// "App.Timeout" and "Timeout" both give "Timeout", while "App." ends in an empty component and
// gives nil. As the prefix is dropped, two keys that differ only in it name the same setting, and
// in saveConfiguration the later element wins.
std::shared_ptr<NSString> ORBConfigService::settingNameForKey(const id& key) {
    auto text = as<NSString>(key);
    if (!text) return nullptr;
    auto components = text->componentsSeparatedByString(".");
    auto name = as<NSString>(components->lastObject());
    return name && name->length() > 0 ? name : nullptr;
}

void ORBConfigService::saveConfiguration(const id& answer, const std::shared_ptr<NSManagedObjectContext>& context) {
    auto row = ConfigurationMO::findFirstInContext(context);
    // The row is made only once and updated from then on, so a setting that the answer leaves out
    // keeps its stored value.
    if (!row)
        row = as<ConfigurationMO>(NSEntityDescription::insertNewObjectForEntityForName(
            ConfigurationMO::entityDescriptionInContext(context)->name(), context));
    if (!row) return;
    auto dictionary = as<NSDictionary>(answer);
    auto properties = dictionary ? as<NSArray>(dictionary->objectForKey("ConfigProperties")) : nullptr;
    // Without a usable list the loop does not run, but the row still gets its new date below.
    for (std::size_t i = 0; properties && i < properties->count(); ++i) storeSetting(properties->objectAtIndex(i), row);
    // Set after the settings, and out of the answer's reach: storeSetting refuses any attribute
    // that is not a String.
    row->setSynchronizedCoreData(NSDate::date());
}

void ORBConfigService::getConfigurationWithLocation(const std::shared_ptr<CLLocation>& location,
                                                    const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->getPath(
        "V1/Config/GetConfiguration/" + ORBLocationPath(location, ORBCoordinateOrder::LongitudeFirst), nullptr,
        [callBack](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
            id answer = ORBAnswerJSON(result);
            if (ORBAnswerListIsUnusable(answer, "ConfigProperties")) {
                ORBCallBackWithUnusableAnswer(kConfigTag, "ConfigProperties", callBack);
                return;
            }
            // Both blocks work on the first row found, one in the saving context and one in the
            // default context, so the callback sees the row as saved.
            ORBSaveThenCallBack([answer](const auto& context) { saveConfiguration(answer, context); },
                                [] { return ConfigurationMO::findFirstInContext(CDK_defaultContext()); }, result,
                                callBack);
        },
        ORBServiceFailure(callBack));
}

void ORBConfigService::getCountriesLocation(const std::shared_ptr<CLLocation>& location,
                                            const ORBServiceCallBack& callBack) {
    // The list name serves only for checking the answer; the mapping gets the whole answer, not
    // just that list.
    fetchReferenceList<CountryCodesMO>("V1/Config/GetCountries/", "CountryDataList", location, callBack);
}

void ORBConfigService::getDestinationsLocation(const std::shared_ptr<CLLocation>& location,
                                               const ORBServiceCallBack& callBack) {
    fetchReferenceList<DestinationsMO>("V1/Config/GetDestinations/", "DestinationList", location, callBack);
}

// The text becomes part of the path, so it has to be escaped: a "/" in it would otherwise begin a
// new segment.
void ORBConfigService::echo(const std::shared_ptr<NSString>& text, const std::shared_ptr<CLLocation>&,
                            const ORBServiceCallBack& callBack) {
    ORBAPIClient::sharedClient()->getPath("V1/Config/Echo/" + ORBEscapedPathSegment(text), nullptr,
                                          echoSuccess(callBack), ORBServiceFailure(callBack));
}

void ORBConfigService::echoPost(const std::shared_ptr<NSString>& text, const std::shared_ptr<CLLocation>& location,
                                const ORBServiceCallBack& callBack) {
    auto parameters = NSMutableDictionary::dictionary();
    // A dictionary cannot hold nil, so a missing text leaves "input" out of the body.
    if (text) parameters->setObjectForKey(text, "input");
    ORBAddLocationParameters(*parameters, location);
    ORBAPIClient::sharedClient()->postPath("V1/Config/EchoPost", parameters, echoSuccess(callBack),
                                           ORBServiceFailure(callBack));
}

// The server's result goes to the callback as it came. A nil line is still posted, without "log".
void ORBConfigService::appLogger(const std::shared_ptr<NSString>& line, const ORBServiceCallBack& callBack) {
    auto parameters = NSMutableDictionary::dictionary();
    if (line) parameters->setObjectForKey(line, "log");
    ORBAPIClient::sharedClient()->postPath(
        "V1/Config/AppLogger", parameters,
        [callBack](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
            if (callBack) callBack(true, result);
        },
        ORBServiceFailure(callBack));
}

/*
 * Sits between a finished request and the caller's callback. A success handler tests the shape of
 * the parsed JSON and either refuses it or passes its save to ORBSaveThenCallBack, which stores
 * first and reads back second. Refused answers and failed requests both end in
 * ORBAPIClient::callBackOnError, so a caller meets one form of error.
 */
#include "Services/ORBServiceAnswers.h"

#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBJsonObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"

void ORBPutParameter(NSMutableDictionary& parameters, std::string_view key, const id& value) {
    if (value) parameters.setObjectForKey(value, key);
}

std::shared_ptr<NSMutableDictionary> ORBLocationParameters(const std::shared_ptr<CLLocation>& location) {
    auto parameters = NSMutableDictionary::dictionary();
    ORBAddLocationParameters(*parameters, location);
    return parameters;
}

NKHTTPClient::Failure ORBServiceFailure(ORBServiceCallBack callBack) {
    return [callBack = std::move(callBack)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                            const std::shared_ptr<NSError>& error) {
        ORBAPIClient::callBackOnError(error, callBack);
    };
}

bool ORBAnswerListIsUnusable(const id& answer, std::string_view key) {
    auto dictionary = as<NSDictionary>(answer);
    // An answer that is no dictionary passes this test, and so does one without the key, whose
    // value is nil; the save has to cope with finding no list.
    if (!dictionary) return false;
    auto value = dictionary->objectForKey(key);
    return value && !isKind<NSArray>(value);
}

bool ORBAnswerObjectIsUnusable(const id& answer, std::string_view key) {
    auto dictionary = as<NSDictionary>(answer);
    if (!dictionary) return false;
    auto value = dictionary->objectForKey(key);
    return value && !isKind<NSDictionary>(value);
}

void ORBCallBackWithUnusableAnswer(std::string_view tag, std::string_view key, const ORBServiceCallBack& callBack,
                                   std::string_view expected) {
    NSLogFormat("[%@] Refused answer: '%@' is not %@ %s[#%d] ", NSStr(tag), NSStr(key), NSStr(expected), __func__,
                __LINE__);
    auto error = ORBErrorHelper::errorWithDescriptionForErrorCode(
        kORBStatusMissingEnvelope, NSArray::arrayWithObjects({ORBLocalizedText("DIALOG_ERROR")}), nullptr);
    ORBAPIClient::callBackOnError(error, callBack);
}

void ORBSaveThenCallBack(CDKCoreDataAction::ContextBlock save, std::function<id()> readBack,
                         std::shared_ptr<ORBBaseObject> answer, ORBServiceCallBack callBack) {
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        std::move(save), [readBack = std::move(readBack), answer = std::move(answer), callBack = std::move(callBack)] {
            // The result has to be replaced before the callback sees the answer. An answer of
            // another class is handed on as it is and readBack is not run, so side effects placed
            // in readBack depend on an ORBJsonObject.
            if (auto jsonObject = as<ORBJsonObject>(answer)) jsonObject->setResult(readBack());
            if (callBack) callBack(true, answer);
        });
}

id ORBAnswerJSON(const std::shared_ptr<ORBBaseObject>& answer) {
    auto jsonObject = as<ORBJsonObject>(answer);
    return jsonObject ? jsonObject->json() : nullptr;
}

// What the services share between an answer of the apps API and their
// callback: the failure handler, the check of the list an answer carries, and
// the background save whose completion reads the saved rows back.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSForward.h"
#include "NKNetworking/NKHTTPClient.h"

class CLLocation;

// Puts the value into a request body under the key when there is one: a nil
// value leaves the key out, as the bodies filled by key-value coding do.
void ORBPutParameter(NSMutableDictionary& parameters, std::string_view key, const id& value);
// A new request body holding the position ("latitude", "longitude"; ORBAddLocationParameters).
std::shared_ptr<NSMutableDictionary> ORBLocationParameters(const std::shared_ptr<CLLocation>& location);

// The failure handler of every service request: the callback with NO, the
// error's code and description (ORBAPIClient::callBackOnError).
NKHTTPClient::Failure ORBServiceFailure(ORBServiceCallBack callBack);

// True when the answer holds `key` with a value that is not an array (JSON
// null included): such an answer is refused as a whole instead of being
// stored, so a malformed list can never replace or wipe what is stored.
bool ORBAnswerListIsUnusable(const id& answer, std::string_view key);
// The same for a value that must be a dictionary (JSON null included).
bool ORBAnswerObjectIsUnusable(const id& answer, std::string_view key);
// Logs the refused answer with `tag` (its value under `key` is not
// `expected`) and calls back NO with -333444 and the localised "DIALOG_ERROR".
void ORBCallBackWithUnusableAnswer(std::string_view tag, std::string_view key, const ORBServiceCallBack& callBack,
                                   std::string_view expected = "a list");

// One background save of `save`; then, on the main queue after the merge, the
// answer's result = readBack() (read in the default context) and the callback
// with YES and the answer's result object.
void ORBSaveThenCallBack(CDKCoreDataAction::ContextBlock save, std::function<id()> readBack,
                         std::shared_ptr<ORBBaseObject> answer, ORBServiceCallBack callBack);

// The answer's parsed JSON (the result object's json), or nil.
id ORBAnswerJSON(const std::shared_ptr<ORBBaseObject>& answer);

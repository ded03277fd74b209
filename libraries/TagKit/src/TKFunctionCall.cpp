/*
 * Describes function calls by an id and the parameter keys they need, and implements one that
 * passes its work to an evaluator supplied from outside. That call reads a name and an optional
 * map from its parameters, turns the map into a dictionary of arguments and converts the
 * evaluator's result back to a value. An unusable map or an exception from the evaluator is logged
 * and answered with the default value instead of reaching the caller.
 */
#include "TagKit/TKFunctionCall.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

// The key strings are function-local statics built on first use, so they can be used while other
// static objects are still being set up, and references to them stay good until the program ends.
const std::string& TKFunctionCallImplementation::functionKey() {
    static const std::string key = "function";
    return key;
}
const std::string& TKFunctionCallImplementation::instanceNameKey() {
    static const std::string key = "instance_name";
    return key;
}
const std::string& TKFunctionCallImplementation::notDefaultMacroKey() {
    static const std::string key = "not_default_macro";
    return key;
}

TKFunctionCallImplementation::TKFunctionCallImplementation(const std::string& functionId,
                                                           std::set<std::string> requiredKeys)
    : instanceFunctionId_(NSString::stringWithText(functionId)), requiredKeys_(std::move(requiredKeys)) {}

// Extra keys in the given set do not matter, and an empty required set is met by any input.
bool TKFunctionCallImplementation::hasRequiredKeys(const std::set<std::string>& present) const {
    for (const auto& key : requiredKeys_) {
        if (!present.count(key)) return false;
    }
    return true;
}

TKCustomFunctionCall::TKCustomFunctionCall(std::shared_ptr<TKCustomEvaluator> evaluator)
    : TKFunctionCallImplementation(functionId(), {functionCallNameKey()}), evaluator_(std::move(evaluator)) {}

const std::string& TKCustomFunctionCall::functionId() {
    static const std::string id = "_func";
    return id;
}
const std::string& TKCustomFunctionCall::functionCallNameKey() {
    static const std::string key = "function_call_macro_name";
    return key;
}
const std::string& TKCustomFunctionCall::additionalParametersKey() {
    static const std::string key = "additional_params";
    return key;
}

TKPValueRef TKCustomFunctionCall::evaluate(const TKParameters& parameters) {
    const auto nameEntry = parameters.find(functionCallNameKey());
    const auto name = TKTypes::valueToString(nameEntry == parameters.end() ? nullptr : nameEntry->second);
    auto arguments = NSMutableDictionary::dictionary();
    const auto additional = parameters.find(additionalParametersKey());
    // Without additional_params the evaluator gets an empty dictionary; if they are present but
    // not a map, the call ends before the evaluator runs.
    if (additional != parameters.end()) {
        const auto map = as<NSDictionary>(TKTypes::valueToObject(additional->second));
        if (!map) {
            TKLog::warning(NSString::stringWithText("FunctionCallMacro: expected additional_params to be a map."));
            return TKTypes::defaultValue();
        }
        // Keys are turned into text by their description, and a null key becomes the empty string.
        // Two keys with equal text therefore end as one entry holding the later object.
        map->enumerateKeysAndObjects([&](const id& key, const id& object, bool&) {
            arguments->setObjectForKey(object, key ? key->description() : NSString::string());
        });
    }
    try {
        // The local copy shares ownership, so the evaluator outlives the call even if the member
        // is dropped meanwhile.
        const auto evaluator = evaluator_;
        // Raised inside the try, so a missing evaluator ends in the handlers below just like one
        // that throws: a warning and the default value.
        if (!evaluator) NSException::raise(NSInvalidArgumentException, "no function call evaluator");
        return TKTypes::objectToValue(evaluator->evaluate(name, arguments));
    } catch (const NSExceptionError& error) {
        TKLog::warning(NSString::stringWithFormat("Custom macro/tag %@ threw exception %@", name,
                                                  error.exception()->description()));
        return TKTypes::defaultValue();
    } catch (const std::exception& error) {
        // A host handler may throw any C++ exception, not only an NSException.
        TKLog::warning(NSString::stringWithFormat("Custom macro/tag %@ threw exception %@", name,
                                                  NSString::stringWithText(error.what())));
        return TKTypes::defaultValue();
    } catch (...) {
        TKLog::warning(NSString::stringWithFormat("Custom macro/tag %@ threw exception %@", name,
                                                  NSString::stringWithText("(unknown)")));
        return TKTypes::defaultValue();
    }
}

// The base is initialized before value_, so the object is derived while value still holds its
// content; the move comes last.
TKPValueAndStatic::TKPValueAndStatic(TKPValueRef value, bool isStatic)
    : TKObjectAndStatic(TKTypes::valueAsObject(value), isStatic), value_(std::move(value)) {}

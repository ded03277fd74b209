/*
 * Converts between Foundation objects and JSON data. Only an array or a dictionary can be encoded;
 * other objects raise an exception instead of filling the error, so callers can't rely on the
 * error pointer alone. Decoding is strict.
 */
#include "NKNetworking/NKJSON.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"

namespace {

// Marked noreturn because raise throws, which lets NKJSONEncode end without a return value.
[[noreturn]] void raiseMissing(const char* what) {
    auto info = NSDictionary::dictionaryWithPairs(
        {{NSStr(NSLocalizedRecoverySuggestionErrorKey),
          NSStr("Please either target a platform that supports NSJSONSerialization or add one of the following "
                "libraries to your project: JSONCodec, SBJSON, or YAJL")}});
    NSException::raise(NSInternalInconsistencyException, std::string("No JSON ") + what + " functionality available",
                       info);
}

}  // namespace

std::shared_ptr<NSData> NKJSONEncode(const id& object, std::shared_ptr<NSError>* error) {
    if (auto array = as<NSArray>(object)) return JSONDataWithOptions(*array, JCSerializeOptionNone, error);
    if (auto dictionary = as<NSDictionary>(object))
        return JSONDataWithOptions(*dictionary, JCSerializeOptionNone, error);
    raiseMissing("generation");
}

id NKJSONDecode(const std::shared_ptr<NSData>& data, std::shared_ptr<NSError>* error) {
    // Null data gives null and leaves *error untouched.
    if (!data) return nullptr;
    return objectFromJSONDataWithParseOptions(*data, JCParseOptionStrict, error);
}

// libFuzzer target for the JSON decoder. Every input is decoded strictly, with
// every option and as a mutable parse, and by one long-lived decoder whose
// value cache carries over from input to input. A result must encode and
// decode again to an equal object; a failure must come with an error whose
// index lies inside the input. Anything else stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "JSONCodecLocal/NSObject+JCEncoding.h"

namespace {

[[noreturn]] void failure(const char* what) {
    std::fprintf(stderr, "JSONDecoderFuzzer: %s\n", what);
    std::abort();
}

void check(const id& object, const std::shared_ptr<NSError>& error, std::size_t length) {
    if (!object) {
        if (!error) failure("nil result without an error");
        auto index = as<NSNumber>(error->userInfo()->objectForKey(std::string_view(JCAtIndexKey)));
        if (!index || index->unsignedLongLongValue() > length) failure("error index outside the input");
        if (error->localizedDescription()->text().empty()) failure("empty error message");
        return;
    }
    for (JCSerializeOptionFlags options :
         {JCSerializeOptionNone, JCSerializeOptionPretty | JCSerializeOptionEscapeUnicode}) {
        std::shared_ptr<NSError> encodeError;
        std::shared_ptr<NSData> encoded;
        if (auto dictionary = as<NSDictionary>(object)) {
            encoded = JSONDataWithOptions(*dictionary, options, &encodeError);
        } else if (auto array = as<NSArray>(object)) {
            encoded = JSONDataWithOptions(*array, options, &encodeError);
        } else {
            failure("top-level result is neither an array nor a dictionary");
        }
        if (!encoded) failure("a decoded object did not encode");
        id again = objectFromJSONData(*encoded);
        if (!again) failure("encoded text did not decode");
        if (!again->isEqual(object)) failure("round trip changed the value");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    static auto longLived = JSONDecoder::decoderWithParseOptions(JCParseOptionLooseUnicode);
    NSData data(bytes, size);
    struct Run {
        JCParseOptionFlags options;
        bool mutableCollections;
    } runs[] = {{JCParseOptionStrict, false},
                {JCParseOptionValidFlags, false},
                {JCParseOptionComments | JCParseOptionUnicodeNewlines, true}};
    for (const auto& run : runs) {
        std::shared_ptr<NSError> error;
        id object = run.mutableCollections ? mutableObjectFromJSONDataWithParseOptions(data, run.options, &error)
                                           : objectFromJSONDataWithParseOptions(data, run.options, &error);
        check(object, error, size);
    }
    std::shared_ptr<NSError> error;
    id object = longLived->objectWithUTF8String(
        reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const uint8_t*>("")), size, &error);
    check(object, error, size);
    return 0;
}

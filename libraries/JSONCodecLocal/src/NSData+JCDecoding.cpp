/*
 * Decodes JSON bytes held in an NSData by passing their pointer and length to jcDecodeDocument,
 * whose fourth argument selects mutable or immutable results.
 */
#include "JSONCodecLocal/NSData+JCDecoding.h"

#include "Foundation/NSData.h"
#include "JCDecoding.h"

// Strict parsing with a null error pointer, so a caller who needs the reason for a failure must
// use the ParseOptions form.
id objectFromJSONData(const NSData& data) {
    return objectFromJSONDataWithParseOptions(data, JCParseOptionStrict, nullptr);
}

id objectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions,
                                      std::shared_ptr<NSError>* error) {
    return jcDecodeDocument(reinterpret_cast<const char*>(data.bytes()), data.length(), parseOptions, false, error);
}

id mutableObjectFromJSONData(const NSData& data) {
    return mutableObjectFromJSONDataWithParseOptions(data, JCParseOptionStrict, nullptr);
}

id mutableObjectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions,
                                             std::shared_ptr<NSError>* error) {
    return jcDecodeDocument(reinterpret_cast<const char*>(data.bytes()), data.length(), parseOptions, true, error);
}

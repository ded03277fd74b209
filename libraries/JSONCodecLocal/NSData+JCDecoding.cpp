/*
 * Decodes the bytes of a data object with a JSONDecoder built on the stack for that one call. The
 * short forms pass strict options and give up the error details.
 */
#include "JSONCodecLocal/NSData+JCDecoding.h"

#include "Foundation/NSData.h"
#include "JSONCodecLocal/JSONDecoder.h"

namespace {
// Length 0 yields the address of a static byte, since the decoder raises on a null string; empty
// data is then parsed as zero bytes.
const char* bytesOf(const NSData& data) {
    static const char nothing = 0;
    return data.length() ? reinterpret_cast<const char*>(data.bytes()) : &nothing;
}
}  // namespace

id objectFromJSONData(const NSData& data) { return objectFromJSONDataWithParseOptions(data, JCParseOptionStrict, nullptr); }

id objectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions, std::shared_ptr<NSError>* error) {
    JSONDecoder decoder(parseOptions);
    return decoder.objectWithUTF8String(bytesOf(data), data.length(), error);
}

id mutableObjectFromJSONData(const NSData& data) {
    return mutableObjectFromJSONDataWithParseOptions(data, JCParseOptionStrict, nullptr);
}

id mutableObjectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions, std::shared_ptr<NSError>* error) {
    JSONDecoder decoder(parseOptions);
    return decoder.mutableObjectWithUTF8String(bytesOf(data), data.length(), error);
}

// The JSON encoder: dictionaries, arrays, strings, numbers, booleans and null
// to JSON text, as UTF-8 data or as a string. Repeated string and number
// objects are written by copying their earlier text. Errors give nil and an
// NSError in JCErrorDomain, code -1, with the message; encoding stops at the
// first. Objects of other classes go to the block, then the delegate, for a
// replacement. Any thread may encode; nothing is shared between calls.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"
#include "JSONCodecLocal/JCCodec.h"

class NSError;

class JCSerializer {
public:
    // Encodes object: an NSData when the low bits of encodeOption are
    // JCEncodeOptionAsData, an NSString when they are JCEncodeOptionAsString.
    // A delegate without a selector raises NSInvalidArgumentException.
    [[nodiscard]] static id serializeObject(const id& object, JCSerializeOptionFlags options,
                                            JCEncodeOptionType encodeOption, const JCUnsupportedClassBlock& block,
                                            const id& delegate, const JCUnsupportedClassSelector& selector,
                                            std::shared_ptr<NSError>* error);
    // The same for an object the caller holds by reference.
    [[nodiscard]] static id serializeObject(const NSObject* object, JCSerializeOptionFlags options,
                                            JCEncodeOptionType encodeOption, const JCUnsupportedClassBlock& block,
                                            const id& delegate, const JCUnsupportedClassSelector& selector,
                                            std::shared_ptr<NSError>* error);
};

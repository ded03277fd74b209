// Decoding of one document with a cache that lives for that document (used
// inside the codec by the category operations).
#pragma once

#include <cstddef>
#include <memory>

#include "JSONCodecLocal/JCCodec.h"

class NSError;

// Options of 16 or more raise NSInvalidArgumentException "Invalid parse options.".
id jcDecodeDocument(const char* bytes, std::size_t length, JCParseOptionFlags options, bool mutableCollections,
                    std::shared_ptr<NSError>* error);

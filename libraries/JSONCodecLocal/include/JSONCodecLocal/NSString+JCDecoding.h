// Decoding JSON held in a string (its UTF-8 text): each call uses a decoder of
// its own. A string whose text is not well-formed UTF-8 gives nil and the error
// "An error occurred converting the contents of a NSString to UTF8.".
#pragma once

#include <memory>

#include "JSONCodecLocal/JCCodec.h"

class NSString;
class NSError;

[[nodiscard]] id objectFromJSONString(const NSString& string);
// Options of 16 or more raise NSInvalidArgumentException.
[[nodiscard]] id objectFromJSONStringWithParseOptions(const NSString& string, JCParseOptionFlags parseOptions,
                                                      std::shared_ptr<NSError>* error = nullptr);
// The same with mutable arrays and dictionaries.
[[nodiscard]] id mutableObjectFromJSONString(const NSString& string);
[[nodiscard]] id mutableObjectFromJSONStringWithParseOptions(const NSString& string, JCParseOptionFlags parseOptions,
                                                             std::shared_ptr<NSError>* error = nullptr);

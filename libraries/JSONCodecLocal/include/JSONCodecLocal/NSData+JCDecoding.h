// Decoding JSON held in data: each call uses a decoder of its own, whose value
// cache lives for that one document. See JSONDecoder for results and errors.
#pragma once

#include <memory>

#include "JSONCodecLocal/JCCodec.h"

class NSData;
class NSError;

[[nodiscard]] id objectFromJSONData(const NSData& data);
// Options of 16 or more raise NSInvalidArgumentException.
[[nodiscard]] id objectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions,
                                                    std::shared_ptr<NSError>* error = nullptr);
// The same with mutable arrays and dictionaries.
[[nodiscard]] id mutableObjectFromJSONData(const NSData& data);
[[nodiscard]] id mutableObjectFromJSONDataWithParseOptions(const NSData& data, JCParseOptionFlags parseOptions,
                                                           std::shared_ptr<NSError>* error = nullptr);

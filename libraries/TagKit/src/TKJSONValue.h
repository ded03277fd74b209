// Decoding one JSON value of any kind, for the JSON default containers.
#pragma once

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"

// The value the bytes hold, whatever its kind (a map, a list, a string, a
// number, a boolean or null), or nil when they are not one JSON value. The
// codec takes only a map or a list at the top, so the bytes are decoded as
// the only element of a list.
inline id TKDecodeJSONValue(const NSData& data) {
    std::string wrapped;
    wrapped.reserve(data.length() + 2);
    wrapped += '[';
    wrapped.append(reinterpret_cast<const char*>(data.bytes()), data.length());
    wrapped += ']';
    const auto list =
        as<NSArray>(objectFromJSONDataWithParseOptions(*NSData::dataWithString(wrapped), JCParseOptionStrict, nullptr));
    return list && list->count() == 1 ? list->objectAtIndex(0) : nullptr;
}

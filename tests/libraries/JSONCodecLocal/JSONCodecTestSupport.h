// Helpers shared by the codec's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Foundation/Foundation.h"
#include "JSONCodecLocal/JCSerializer.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"

namespace jctest {

// The outcome of one decoding: the object and, on failure, the error with its position. The
// accessors can be called when there is no error; they then give "(no error)" or SIZE_MAX, so an
// expectation fails without a null dereference.
struct Parsed {
    id object;
    std::shared_ptr<NSError> error;

    std::string message() const { return error ? error->localizedDescription()->text() : std::string("(no error)"); }
    std::size_t index() const { return number(JCAtIndexKey); }
    std::size_t line() const { return number(JCLineNumberKey); }

private:
    // SIZE_MAX stands for a missing error as well as for a missing or non-numeric entry, because
    // zero could be taken for a real position.
    std::size_t number(const std::string& key) const {
        if (!error) return SIZE_MAX;
        auto value = as<NSNumber>(error->userInfo()->objectForKey(std::string_view(key)));
        return value ? static_cast<std::size_t>(value->unsignedLongLongValue()) : SIZE_MAX;
    }
};

inline Parsed decode(std::string_view json, JCParseOptionFlags options = JCParseOptionStrict) {
    Parsed parsed;
    auto data = NSData::dataWithString(json);
    parsed.object = objectFromJSONDataWithParseOptions(*data, options, &parsed.error);
    return parsed;
}

// The object as compact JSON text (any value at the top).
inline std::string compact(const id& object, JCSerializeOptionFlags options = JCSerializeOptionNone) {
    std::shared_ptr<NSError> error;
    auto text = as<NSString>(
        JCSerializer::serializeObject(object, options, JCEncodeOptionAsString, nullptr, nullptr, nullptr, &error));
    // A failure comes back as text in parentheses, which no JSON text starts with, so it cannot
    // pass for output.
    return text ? text->text()
                : "(error: " + (error ? error->localizedDescription()->text() : std::string("none")) + ")";
}

}  // namespace jctest

// Default containers written as JSON or property lists: a map from macro name
// to constant (a string, a number, a boolean, or a map of those to any depth),
// turned into an expanded resource of constant macros, without rules.
#pragma once

#include <memory>

#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKPValue.h"

class TKSerialization {
public:
    TKSerialization() = delete;

    // Decodes the bytes as JSON (any top-level value; bytes that do not decode
    // count as nil) and goes on with expandedResourceFromDeserializedObject.
    static std::shared_ptr<TKExpandedResource> expandResourceFromData(const std::shared_ptr<NSData>& data);
    // One "_c" macro per top-level entry, named by the key, holding the
    // converted value; version "" and format version 0. A top level that is
    // not a map gives a resource without macros (nil after an error line).
    // Raises "NotSupportedException" for a list, a null or any other object
    // that is not a string, number, boolean or map, anywhere in the tree.
    static std::shared_ptr<TKExpandedResource> expandedResourceFromDeserializedObject(const id& object);
    static TKPValueRef deserializedObjectToValue(const id& object);
    // Maps copied with converted values, boolean numbers as new TKBooleans,
    // other numbers and strings as they are; nil for nil.
    static id deserializedObjectToNSObject(const id& object);
};

/*
 * Turns decoded JSON into a resource in which each top-level entry of the object becomes one
 * constant macro. The data is decoded, the tree is rewritten with the object kinds accepted here,
 * the result is converted to a runtime value, and its key and value lists are then walked to build
 * the macros. An unsupported kind anywhere in the tree ends the expansion with an exception, so no
 * partial resource is returned.
 */
#include "TagKit/TKSerialization.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TKJSONValue.h"
#include "TagKit/TKExpandedFunctionCallBuilder.h"
#include "TagKit/TKExpandedResourceBuilder.h"
#include "TagKit/TKMacros.h"
#include "TagKit/TKTypes.h"
#include "TagKit/TKUtil.h"

namespace {

// The property under which a constant macro keeps its value.
const std::string& constantValueKey() {
    static const std::string key = "value";
    return key;
}

}  // namespace

std::shared_ptr<TKExpandedResource> TKSerialization::expandResourceFromData(const std::shared_ptr<NSData>& data) {
    // Any value may stand at the top; a decoding error leaves nil.
    return expandedResourceFromDeserializedObject(data ? TKDecodeJSONValue(*data) : nullptr);
}

// For {"color": "red"} this builds one macro with the instance name "color", the constant macro's
// function id and the value "red".
std::shared_ptr<TKExpandedResource> TKSerialization::expandedResourceFromDeserializedObject(const id& object) {
    const auto value = deserializedObjectToValue(object);
    TKExpandedResourceBuilder builder;
    const auto& keys = value->mapKeys();
    const auto& values = value->mapValues();
    const auto constantId = TKTypes::functionIdToValue(NSString::stringWithText(TKConstantMacro::functionId()));
    // Keys and values are parallel lists, paired by index and read up to the shorter one.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        TKExpandedFunctionCallBuilder call;
        call.addPropertyWithValue(keys[i], TKExpandedFunctionCall::instanceNameKey())
            .addPropertyWithValue(constantId, TKExpandedFunctionCall::functionKey())
            .addPropertyWithValue(values[i], constantValueKey());
        builder.addMacro(std::move(call).build());
    }
    return std::move(builder).build();
}

TKPValueRef TKSerialization::deserializedObjectToValue(const id& object) {
    return TKTypes::objectToValue(deserializedObjectToNSObject(object));
}

// Recurses through dictionary values. Strings and non-boolean numbers come back as the same
// object, not a copy.
id TKSerialization::deserializedObjectToNSObject(const id& object) {
    if (!object) return nullptr;
    switch (object->valueKind()) {
        case NSValueKind::Dictionary: {
            const auto& map = static_cast<const NSDictionary&>(*object);
            // A new dictionary is filled, so the decoded input stays unchanged. Keys are carried
            // over as they are; the values alone are converted.
            auto converted = NSMutableDictionary::dictionaryWithCapacity(map.count());
            map.enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                converted->setObjectForKey(deserializedObjectToNSObject(value), key);
            });
            return converted;
        }
        case NSValueKind::Number: {
            // The decoders give booleans as Bool-kind numbers; the conversion
            // to runtime values tells them from other numbers as TKBooleans.
            const auto& number = static_cast<const NSNumber&>(*object);
            if (number.isBool()) return TKBoolean::booleanWithBool(number.boolValue());
            return object;
        }
        case NSValueKind::String:
            return object;
        // These kinds leave the switch and reach the raise below. An array nested in a dictionary
        // raises just as one at the top does.
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Array:
        case NSValueKind::Set:
        case NSValueKind::Null:
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    NSException::raise(
        "NotSupportedException",
        NSString::stringWithFormat("Type %@ is not supported", NSString::stringWithText(object->className()))->text());
}

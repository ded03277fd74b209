/*
 * Supplies the protobuf support around the generated tkp messages: extension lookup, enum checks
 * and tolerant parsing. The extension registries build on each other, the resource one copying the
 * serving one, which in turn appends the type system's entries to its own. Each is a
 * function-local static, so it is built on first use and after those it depends on.
 */
#include "TagKit/TKPFormat.h"

#include <climits>

const google::protobuf::FieldDescriptor* TKPExtensionRegistry::extensionFor(const google::protobuf::Descriptor* message,
                                                                            int number) const {
    // A linear search that needs both the extended message type and the field number to match,
    // since numbers can repeat between message types. No match gives nullptr.
    for (const auto* extension : extensions_) {
        if (extension->containing_type() == message && extension->number() == number) return extension;
    }
    return nullptr;
}

const TKPExtensionRegistry& TKPTypeSystemRoot::extensionRegistry() {
    // The type system adds no extensions, so its registry is empty.
    static const TKPExtensionRegistry registry{{}};
    return registry;
}

const TKPExtensionRegistry& TKPServingRoot::extensionRegistry() {
    static const TKPExtensionRegistry registry = [] {
        std::vector<const google::protobuf::FieldDescriptor*> extensions{
            tkp::TKPServingValue::descriptor()->FindExtensionByName("ext")};
        const auto& typeSystem = TKPTypeSystemRoot::extensionRegistry().extensions();
        extensions.insert(extensions.end(), typeSystem.begin(), typeSystem.end());
        return TKPExtensionRegistry{std::move(extensions)};
    }();
    return registry;
}

const TKPExtensionRegistry& TKPResourcewithmetadataRoot::extensionRegistry() {
    static const TKPExtensionRegistry registry{TKPServingRoot::extensionRegistry().extensions()};
    return registry;
}

// Builds descriptors and registries ahead of their first use; calling it again changes nothing.
void TKPFormatLoad() {
    // Asking for a message's descriptor builds protobuf's pool entries of its
    // file and of the files it imports.
    (void)tkp::TKPResourceWithMetadata::descriptor();
    (void)TKPResourcewithmetadataRoot::extensionRegistry();
}

// These checks tell whether a raw number is a declared enum constant, which is worth asking before
// casting an int to the enum type.
bool TKPValue_TypeIsValidValue(int value) { return tkp::TKPValue_Type_IsValid(value); }
bool TKPValue_EscapingIsValidValue(int value) { return tkp::TKPValue_Escaping_IsValid(value); }
bool TKPResourceTypeIsValidValue(int value) { return tkp::TKPResourceType_IsValid(value); }
bool TKPResourceStateIsValidValue(int value) { return tkp::TKPResourceState_IsValid(value); }
bool TKPCacheOption_CacheLevelIsValidValue(int value) { return tkp::TKPCacheOption_CacheLevel_IsValid(value); }

const google::protobuf::EnumDescriptor* TKPValue_TypeEnumDescriptor() { return tkp::TKPValue_Type_descriptor(); }
const google::protobuf::EnumDescriptor* TKPValue_EscapingEnumDescriptor() {
    return tkp::TKPValue_Escaping_descriptor();
}
const google::protobuf::EnumDescriptor* TKPResourceTypeEnumDescriptor() { return tkp::TKPResourceType_descriptor(); }
const google::protobuf::EnumDescriptor* TKPResourceStateEnumDescriptor() { return tkp::TKPResourceState_descriptor(); }
const google::protobuf::EnumDescriptor* TKPCacheOption_CacheLevelEnumDescriptor() {
    return tkp::TKPCacheOption_CacheLevel_descriptor();
}

bool TKPParse(google::protobuf::Message& message, const void* data, std::size_t size) {
    // Clearing first means that an oversized input leaves an empty message and not the previous
    // content. The partial parse below accepts messages whose required fields are missing, so
    // callers have to check for the fields they need.
    message.Clear();
    // protobuf takes the length as an int.
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    return message.ParsePartialFromArray(data, static_cast<int>(size));
}

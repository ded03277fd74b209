// The container format's roots: the extension registry of each group of
// messages, the enumeration checks and descriptors, and the one parse that
// every reader of container bytes uses.
//
// The messages themselves are protoc's classes in namespace tkp (generated
// from libraries/TagKit/Protos). In C++ a generated extension is known to
// every parse once it is linked, so a registry here is the list of extensions
// a group's messages may carry, kept for lookups and logging.
#pragma once

#include <cstddef>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TypeSystem.pb.h"

// The extensions that the parse of one group of messages knows.
class TKPExtensionRegistry {
public:
    explicit TKPExtensionRegistry(std::vector<const google::protobuf::FieldDescriptor*> extensions)
        : extensions_(std::move(extensions)) {}
    const std::vector<const google::protobuf::FieldDescriptor*>& extensions() const { return extensions_; }
    // The extension of `message` with that field number, or null.
    const google::protobuf::FieldDescriptor* extensionFor(const google::protobuf::Descriptor* message,
                                                          int number) const;

private:
    std::vector<const google::protobuf::FieldDescriptor*> extensions_;
};

// TKPValue and its enumerations. Its registry is empty: the type system
// declares no extension of its own.
class TKPTypeSystemRoot {
public:
    TKPTypeSystemRoot() = delete;
    static const TKPExtensionRegistry& extensionRegistry();
};

// TKPServingValue with its extension of TKPValue, and every serving message.
// Its registry holds TKPServingValue's extension plus the type system's.
class TKPServingRoot {
public:
    TKPServingRoot() = delete;
    static const TKPExtensionRegistry& extensionRegistry();
};

// TKPResourceWithMetadata; its registry holds everything of the serving root's.
class TKPResourcewithmetadataRoot {
public:
    TKPResourcewithmetadataRoot() = delete;
    static const TKPExtensionRegistry& extensionRegistry();
};

// Builds the three registries and protobuf's descriptors of the three files.
// Runs once, at load time (before main and before any thread starts); later
// calls do nothing.
void TKPFormatLoad();

// Whether a number is a value of the enumeration.
bool TKPValue_TypeIsValidValue(int value);
bool TKPValue_EscapingIsValidValue(int value);
bool TKPResourceTypeIsValidValue(int value);
bool TKPResourceStateIsValidValue(int value);
bool TKPCacheOption_CacheLevelIsValidValue(int value);

// The enumerations' descriptors (name and value names).
const google::protobuf::EnumDescriptor* TKPValue_TypeEnumDescriptor();
const google::protobuf::EnumDescriptor* TKPValue_EscapingEnumDescriptor();
const google::protobuf::EnumDescriptor* TKPResourceTypeEnumDescriptor();
const google::protobuf::EnumDescriptor* TKPResourceStateEnumDescriptor();
const google::protobuf::EnumDescriptor* TKPCacheOption_CacheLevelEnumDescriptor();

// Parses `size` bytes into `message` (cleared first). A required field that is
// missing does not fail the parse: callers that care ask IsInitialized().
// Malformed bytes (truncated, bad lengths, nested too deeply) give false and
// leave a partial message that the caller must not use.
bool TKPParse(google::protobuf::Message& message, const void* data, std::size_t size);

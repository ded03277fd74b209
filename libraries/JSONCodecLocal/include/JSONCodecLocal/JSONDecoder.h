// The JSON decoder: UTF-8 bytes in, Foundation objects out. Objects become
// JCDictionary, arrays JCArray (immutable unless a mutable parse is asked for),
// strings immutable NSString (the empty one the shared empty string), numbers
// NSNumber (signed 64-bit integers, larger positive integers as unsigned 64-bit,
// doubles for fractions, exponents and "-0"), true and false the shared boolean
// numbers and null the shared NSNull. A decoder keeps a cache of the keys and
// values it made, so that values repeated in a document (or in later documents
// parsed by the same decoder) are one shared object.
//
// Errors give nil and an NSError in JCErrorDomain, code -1, with the message,
// JCAtIndexKey (byte index) and JCLineNumberKey. A decoder belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSObject.h"
#include "JSONCodecLocal/JCCodec.h"

class NSData;
class NSError;
class JCParseState;

class JSONDecoder : public NSObject {
public:
    // Options of 16 or more raise NSInvalidArgumentException "Invalid parse options.".
    explicit JSONDecoder(JCParseOptionFlags parseOptions = JCParseOptionStrict);
    ~JSONDecoder() override;

    static std::shared_ptr<JSONDecoder> decoder() { return decoderWithParseOptions(JCParseOptionStrict); }
    static std::shared_ptr<JSONDecoder> decoderWithParseOptions(JCParseOptionFlags parseOptions);

    // Parses length bytes; a null string raises NSInvalidArgumentException.
    [[nodiscard]] id objectWithUTF8String(const char* string, std::size_t length,
                                          std::shared_ptr<NSError>* error = nullptr);
    // The same with mutable arrays and dictionaries.
    [[nodiscard]] id mutableObjectWithUTF8String(const char* string, std::size_t length,
                                                 std::shared_ptr<NSError>* error = nullptr);
    // The data's bytes; nil data raises NSInvalidArgumentException.
    [[nodiscard]] id objectWithData(const std::shared_ptr<NSData>& jsonData, std::shared_ptr<NSError>* error = nullptr);
    [[nodiscard]] id mutableObjectWithData(const std::shared_ptr<NSData>& jsonData,
                                           std::shared_ptr<NSError>* error = nullptr);
    // Other names of objectWithUTF8String and objectWithData.
    [[nodiscard]] id parseUTF8String(const char* string, std::size_t length,
                                     std::shared_ptr<NSError>* error = nullptr) {
        return objectWithUTF8String(string, length, error);
    }
    [[nodiscard]] id parseJSONData(const std::shared_ptr<NSData>& jsonData, std::shared_ptr<NSError>* error = nullptr) {
        return objectWithData(jsonData, error);
    }

    // Releases every cached key and value.
    void clearCache();

    std::string className() const override { return "JSONDecoder"; }

private:
    id parse(const char* string, std::size_t length, bool mutableCollections, std::shared_ptr<NSError>* error);
    std::unique_ptr<JCParseState> state_;
};

// Bytes to text and back in any alphabet whose size is a power of two from 2
// to 128: base 2, 16, 32 and 64 in their usual variants, with optional
// padding, case-insensitive synonyms and ignorable characters. Each factory
// call makes a new codec, so changing one codec's padding affects no other.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class TKStringEncoding : public NSObject {
public:
    static std::shared_ptr<TKStringEncoding> binaryStringEncoding();
    static std::shared_ptr<TKStringEncoding> hexStringEncoding();
    static std::shared_ptr<TKStringEncoding> rfc4648Base32StringEncoding();
    static std::shared_ptr<TKStringEncoding> rfc4648Base32HexStringEncoding();
    static std::shared_ptr<TKStringEncoding> crockfordBase32StringEncoding();
    static std::shared_ptr<TKStringEncoding> rfc4648Base64StringEncoding();
    static std::shared_ptr<TKStringEncoding> rfc4648Base64WebsafeStringEncoding();

    // nil for an alphabet that is not ASCII, whose size is not a power of two
    // from 2 to 128, or that repeats a character.
    static std::shared_ptr<TKStringEncoding> stringEncodingWithString(const std::shared_ptr<NSString>& alphabet);

    // Extra characters accepted when decoding: each stands for the mapped
    // character before it ("Aa" decodes "a" as "A").
    void addDecodeSynonyms(const std::shared_ptr<NSString>& synonyms);
    // Characters skipped when decoding; each must be unmapped (an assertion
    // failure, NSInternalInconsistencyException, otherwise).
    void ignoreCharacters(const std::shared_ptr<NSString>& characters);
    void setPaddingChar(char padding);
    void setDoPad(bool doPad) { doPad_ = doPad; }
    bool doPad() const { return doPad_; }

    std::shared_ptr<NSString> encode(const std::shared_ptr<NSData>& data) const;
    std::shared_ptr<NSString> encodeString(const std::shared_ptr<NSString>& text) const;
    // nil for text that is not ASCII, holds a character that is not mapped or
    // a digit after padding, or leaves non-zero spare bits.
    std::shared_ptr<NSData> decode(const std::shared_ptr<NSString>& text) const;
    // The decoded bytes as UTF-8 text; nil when they are not UTF-8.
    std::shared_ptr<NSString> stringByDecoding(const std::shared_ptr<NSString>& text) const;

    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKStringEncoding"; }

    // Use stringEncodingWithString: this leaves the codec without an alphabet.
    TKStringEncoding() = default;

private:
    bool initWithString(const std::string& alphabet);

    static constexpr int32_t kUnmapped = -1;
    static constexpr int32_t kPadding = -2;
    static constexpr int32_t kIgnored = -3;

    std::string charMapData_;
    std::array<int32_t, 128> reverseCharMap_{};
    int32_t shift_ = 0;
    int32_t mask_ = 0;
    bool doPad_ = false;
    char paddingChar_ = 0;
    int32_t padLen_ = 0;
};

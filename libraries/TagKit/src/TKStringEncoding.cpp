/*
 * Encodes bytes as text over an alphabet whose size is a power of two, and decodes such text back.
 * Each character carries shift_ bits, so both directions push bits through a small integer buffer
 * and take them out again in groups of another width. The alphabet must be set first, since it
 * fills the reverse map that synonyms, ignored characters and padding then modify and that
 * decoding reads. Bad input to decoding gives null, while broken internal expectations raise an
 * exception.
 */
#include "TagKit/TKStringEncoding.h"

#include <numeric>

#include "Foundation/NSException.h"

namespace {

bool isASCII(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 128) return false;
    }
    return true;
}

// The alphabet must be one that initWithString accepts, because the codec is used here without a
// null check. Synonyms come after the alphabet, as they copy values already in the reverse map.
std::shared_ptr<TKStringEncoding> make(const char* alphabet, const char* synonyms, bool padded) {
    auto codec = TKStringEncoding::stringEncodingWithString(NSString::stringWithText(alphabet));
    if (synonyms) codec->addDecodeSynonyms(NSString::stringWithText(synonyms));
    if (padded) {
        codec->setPaddingChar('=');
        codec->setDoPad(true);
    }
    return codec;
}

}  // namespace

std::shared_ptr<TKStringEncoding> TKStringEncoding::binaryStringEncoding() { return make("01", nullptr, false); }

std::shared_ptr<TKStringEncoding> TKStringEncoding::hexStringEncoding() {
    // Encoding writes upper case; the synonyms let lower case decode to the same values.
    return make("0123456789ABCDEF", "AaBbCcDdEeFf", false);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::rfc4648Base32StringEncoding() {
    return make("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", nullptr, true);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::rfc4648Base32HexStringEncoding() {
    return make("0123456789ABCDEFGHIJKLMNOPQRSTUV", nullptr, true);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::crockfordBase32StringEncoding() {
    // Besides lower case, the synonyms make o and O decode as 0, and i, I, l and L decode as 1.
    // None of these letters is in the alphabet, so encoding does not write them.
    return make("0123456789ABCDEFGHJKMNPQRSTVWXYZ", "0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz", false);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::rfc4648Base64StringEncoding() {
    return make("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", nullptr, true);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::rfc4648Base64WebsafeStringEncoding() {
    return make("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", nullptr, true);
}

std::shared_ptr<TKStringEncoding> TKStringEncoding::stringEncodingWithString(
    const std::shared_ptr<NSString>& alphabet) {
    if (!alphabet) return nullptr;
    auto codec = std::make_shared<TKStringEncoding>();
    if (!codec->initWithString(alphabet->text())) return nullptr;
    return codec;
}

// Refuses an alphabet with a non-ASCII or repeated character, or with a length that is not a power
// of two from 2 to 128. The factory turns a refusal into null.
bool TKStringEncoding::initWithString(const std::string& alphabet) {
    if (!isASCII(alphabet)) return false;
    const std::size_t length = alphabet.size();
    if (length < 2 || length > 128 || (length & (length - 1)) != 0) return false;
    reverseCharMap_.fill(kUnmapped);
    for (std::size_t i = 0; i < length; ++i) {
        auto& entry = reverseCharMap_[static_cast<unsigned char>(alphabet[i])];
        // A character found twice would decode to two values.
        if (entry != kUnmapped) return false;
        entry = static_cast<int32_t>(i);
    }
    charMapData_ = alphabet;
    // For 64 characters shift_ becomes 6 and mask_ 63. padLen_ is the number of characters in the
    // smallest group that ends on a byte boundary: lcm(8, 6) / 6 = 4, and for 32 characters lcm(8,
    // 5) / 5 = 8.
    shift_ = 0;
    while ((std::size_t{1} << shift_) < length) ++shift_;
    mask_ = (1 << shift_) - 1;
    padLen_ = std::lcm(8, shift_) / shift_;
    return true;
}

// Reads the text from left to right: a mapped character sets the current value, and the unmapped
// ones after it take that value. In "Aa" with the hex alphabet, A sets 10 and a receives 10. The
// order of the text therefore matters, and unmapped characters ahead of the first mapped one stay
// unmapped.
void TKStringEncoding::addDecodeSynonyms(const std::shared_ptr<NSString>& synonyms) {
    if (!synonyms) return;
    int32_t current = kUnmapped;
    for (unsigned char c : synonyms->text()) {
        if (c >= 128) continue;
        auto& entry = reverseCharMap_[c];
        if (entry != kUnmapped) {
            current = entry;
        } else {
            entry = current;
        }
    }
}

void TKStringEncoding::ignoreCharacters(const std::shared_ptr<NSString>& characters) {
    if (!characters) return;
    for (unsigned char c : characters->text()) {
        if (c >= 128) continue;
        auto& entry = reverseCharMap_[c];
        // Ignoring a character that already has a meaning would drop data or padding while
        // decoding, so this raises instead.
        if (entry != kUnmapped) NSException::raise(NSInternalInconsistencyException, "Character already mapped");
        entry = kIgnored;
    }
}

void TKStringEncoding::setPaddingChar(char padding) {
    paddingChar_ = padding;
    // The mask keeps the index below 128 even for a char with the high bit set. This affects
    // decoding; whether encode adds padding depends on doPad_.
    reverseCharMap_[static_cast<unsigned char>(padding) & 0x7F] = kPadding;
}

std::shared_ptr<NSString> TKStringEncoding::encode(const std::shared_ptr<NSData>& data) const {
    const std::size_t n = data ? data->length() : 0;
    if (n == 0 || shift_ == 0) return NSString::string();
    const uint8_t* bytes = data->bytes();
    // Rounds up to whole characters, then to whole groups when padding. One byte in base 64 needs
    // (8 + 5) / 6 = 2 characters, padded to 4.
    std::size_t outputLength = (8 * n + static_cast<std::size_t>(shift_) - 1) / static_cast<std::size_t>(shift_);
    if (doPad_) {
        const auto group = static_cast<std::size_t>(padLen_);
        outputLength = (outputLength + group - 1) / group * group;
    }
    std::string output;
    output.reserve(outputLength);
    // Only the low bits past `bits` matter; the buffer never needs more than
    // 8 + shift_ bits, so shifting the older bits out is harmless.
    uint32_t buffer = bytes[0];
    int32_t bits = 8;
    std::size_t next = 1;
    while (bits > 0 || next < n) {
        if (bits < shift_) {
            if (next < n) {
                buffer = (buffer << 8) | bytes[next++];
                bits += 8;
            } else {
                // The input is used up with fewer than shift_ bits left, so zeros fill the last
                // character from the right. The byte 0x4D gives 010011 and then 01 followed by
                // four zeros: 19 and 16, or "TQ" before padding.
                buffer <<= (shift_ - bits);
                bits = shift_;
            }
        }
        bits -= shift_;
        output.push_back(charMapData_[(buffer >> bits) & static_cast<uint32_t>(mask_)]);
    }
    if (doPad_) {
        output.resize(outputLength, paddingChar_);
    } else if (output.size() != outputLength) {
        NSException::raise(NSInternalInconsistencyException, "Underflowed output buffer");
    }
    return NSString::stringWithText(std::move(output));
}

std::shared_ptr<NSString> TKStringEncoding::encodeString(const std::shared_ptr<NSString>& text) const {
    if (!text) return NSString::string();
    return encode(NSData::dataWithString(text->text()));
}

// Returns null for null or non-ASCII text, an unmapped character, data after padding, or nonzero
// leftover bits. Ignored characters are skipped wherever they stand.
std::shared_ptr<NSData> TKStringEncoding::decode(const std::shared_ptr<NSString>& text) const {
    if (!text || shift_ == 0) return nullptr;
    const std::string& characters = text->text();
    if (!isASCII(characters)) return nullptr;
    const std::size_t capacity = characters.size() * static_cast<std::size_t>(shift_) / 8;
    std::string output;
    output.reserve(capacity);
    uint32_t buffer = 0;
    int32_t bits = 0;
    bool paddingSeen = false;
    for (unsigned char c : characters) {
        const int32_t value = reverseCharMap_[c];
        if (value == kIgnored) continue;
        if (value == kUnmapped) return nullptr;
        if (value == kPadding) {
            paddingSeen = true;
            continue;
        }
        if (paddingSeen) return nullptr;
        buffer = (buffer << shift_) | (static_cast<uint32_t>(value) & static_cast<uint32_t>(mask_));
        bits += shift_;
        if (bits >= 8) {
            bits -= 8;
            output.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits are the encoder's zero fill. "TQ" holds 12 bits: 8 form the byte 0x4D and the
    // last 4 must be zero; "TR" would leave 0001 and is refused.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return nullptr;
    if (output.size() > capacity) NSException::raise(NSInternalInconsistencyException, "Overflowed buffer");
    return NSData::dataWithString(output);
}

std::shared_ptr<NSString> TKStringEncoding::stringByDecoding(const std::shared_ptr<NSString>& text) const {
    const auto data = decode(text);
    if (!data) return nullptr;
    return NSString::stringWithUTF8Bytes(reinterpret_cast<const char*>(data->bytes()), data->length());
}

std::shared_ptr<NSString> TKStringEncoding::description() const {
    return NSString::stringWithFormat("<Base%d StringEncoder: %@>", static_cast<int>(charMapData_.size()),
                                      NSString::stringWithText(charMapData_));
}

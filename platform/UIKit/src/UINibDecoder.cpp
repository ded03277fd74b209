#include "UINibDecoder.h"

#include <algorithm>
#include <limits>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// The number under the key, or null after failing the coder for another value.
const NSNumber* nibDecoderNumber(NSCoder& coder, const id& value, std::string_view key) {
    if (!value) return nullptr;
    if (value->valueKind() == NSValueKind::Number) return static_cast<const NSNumber*>(value.get());
    coder.failWithError(NSError::errorWithDescription(NSCocoaErrorDomain, NSCoderReadCorruptError,
                                                      "property '" + std::string(key) + "' is not a number"));
    return nullptr;
}

}  // namespace

UINibDecoder::UINibDecoder(std::shared_ptr<NSDictionary> properties) : properties_(std::move(properties)) {}

bool UINibDecoder::containsValueForKey(std::string_view key) const {
    return properties_ && properties_->objectForKey(key) != nullptr;
}

id UINibDecoder::decodeObjectForKey(std::string_view key) {
    if (!properties_) return nullptr;
    id value = properties_->objectForKey(key);
    if (value) read_.emplace(key);
    return value;
}

bool UINibDecoder::decodeBoolForKey(std::string_view key) {
    const NSNumber* number = nibDecoderNumber(*this, decodeObjectForKey(key), key);
    return number && number->boolValue();
}

int UINibDecoder::decodeIntForKey(std::string_view key) {
    const int64_t value = decodeInt64ForKey(key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        failWithError(NSError::errorWithDescription(NSCocoaErrorDomain, NSCoderReadCorruptError,
                                                    "property '" + std::string(key) + "' does not fit in 32 bits"));
        return 0;
    }
    return static_cast<int>(value);
}

long UINibDecoder::decodeIntegerForKey(std::string_view key) { return static_cast<long>(decodeInt64ForKey(key)); }

int64_t UINibDecoder::decodeInt64ForKey(std::string_view key) {
    const NSNumber* number = nibDecoderNumber(*this, decodeObjectForKey(key), key);
    return number ? number->longLongValue() : 0;
}

double UINibDecoder::decodeDoubleForKey(std::string_view key) {
    const NSNumber* number = nibDecoderNumber(*this, decodeObjectForKey(key), key);
    return number ? number->doubleValue() : 0;
}

std::vector<std::string> UINibDecoder::unreadKeys() const {
    std::vector<std::string> unread;
    if (!properties_) return unread;
    properties_->enumerateKeysAndObjects([&](const id& key, const id&, bool&) {
        const std::string text = key->valueKind() == NSValueKind::String ? static_cast<const NSString&>(*key).text()
                                                                         : key->descriptionText();
        if (!read_.contains(text)) unread.push_back(text);
    });
    std::sort(unread.begin(), unread.end());
    return unread;
}

/*
 * Serves one object's properties to the class that decodes it, out of a sorted vector of pairs.
 * Lookups go through find, and decodeObjectForKey marks the pair it hands out as read. The typed
 * decoders are built on that method, so asking through them counts as reading too, and unreadKeys
 * then lists what is left. An absent key gives null, false or 0 without an error, while a value of
 * the wrong kind fails the coder.
 */
#include "UINibDecoder.h"

#include <algorithm>
#include <limits>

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

// read_ runs parallel to the pairs, one flag at the same index. The pairs are held by reference,
// so they must not grow or be reordered while the decoder is in use.
UINibDecoder::UINibDecoder(const UINibProperties& properties)
    : properties_(properties), read_(properties.size(), false) {}

std::size_t UINibDecoder::find(std::string_view key) const {
    // The binary search relies on the pairs being sorted by key. It yields the first key not less
    // than the wanted one, so equality still has to be checked.
    const auto found = std::lower_bound(properties_.begin(), properties_.end(), key,
                                        [](const auto& pair, std::string_view wanted) { return pair.first < wanted; });
    return found != properties_.end() && found->first == key ? static_cast<std::size_t>(found - properties_.begin())
                                                             : properties_.size();
}

// Asking whether a key is there does not mark it as read.
bool UINibDecoder::containsValueForKey(std::string_view key) const { return find(key) < properties_.size(); }

id UINibDecoder::decodeObjectForKey(std::string_view key) {
    const std::size_t index = find(key);
    if (index == properties_.size()) return nullptr;
    read_[index] = true;
    return properties_[index].second;
}

bool UINibDecoder::decodeBoolForKey(std::string_view key) {
    const NSNumber* number = nibDecoderNumber(*this, decodeObjectForKey(key), key);
    return number && number->boolValue();
}

int UINibDecoder::decodeIntForKey(std::string_view key) {
    const int64_t value = decodeInt64ForKey(key);
    // 3000000000, for example, fails the coder and gives 0. A value that already failed as no
    // number arrives here as 0, which fits, so no second error is raised.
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
    for (std::size_t i = 0; i < properties_.size(); ++i) {
        if (!read_[i]) unread.push_back(properties_[i].first);
    }
    return unread;
}

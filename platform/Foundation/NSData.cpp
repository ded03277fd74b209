#include "Foundation/NSData.h"

#include <functional>

#include "Foundation/NSString.h"

NSData::NSData(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    if (p && length) bytes_.assign(p, p + length);
}

std::shared_ptr<NSData> NSData::data() { return std::make_shared<NSData>(); }

std::shared_ptr<NSData> NSData::dataWithBytes(const void* bytes, std::size_t length) {
    return std::make_shared<NSData>(bytes, length);
}

std::shared_ptr<NSData> NSData::dataWithString(std::string_view bytes) {
    return std::make_shared<NSData>(bytes.data(), bytes.size());
}

std::shared_ptr<NSString> NSData::description() const {
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    out += '>';
    return NSString::stringWithText(std::move(out));
}

bool NSData::equals(const NSObject& other) const {
    auto* d = dynamic_cast<const NSData*>(&other);
    return d && d->bytes_ == bytes_;
}

std::size_t NSData::hash() const {
    // The platform hashes at most the first 80 bytes; so do we.
    std::size_t n = bytes_.size() < 80 ? bytes_.size() : 80;
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), n)) ^ bytes_.size();
}

std::shared_ptr<NSMutableData> NSMutableData::data() { return std::make_shared<NSMutableData>(); }

std::shared_ptr<NSMutableData> NSMutableData::dataWithCapacity(std::size_t capacity) {
    auto d = std::make_shared<NSMutableData>();
    d->bytes_.reserve(capacity);
    return d;
}

void NSMutableData::appendBytes(const void* bytes, std::size_t length) {
    auto* p = static_cast<const uint8_t*>(bytes);
    if (p && length) bytes_.insert(bytes_.end(), p, p + length);
}

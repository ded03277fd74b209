// Immutable and mutable byte buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"

class NSError;

class NSData : public NSObject {
public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    NSData(const void* bytes, std::size_t length);

    static std::shared_ptr<NSData> data();
    static std::shared_ptr<NSData> dataWithBytes(const void* bytes, std::size_t length);
    static std::shared_ptr<NSData> dataWithString(std::string_view bytes);
    // The bytes of a regular file; nil and an error (see NSFileManager.h) when it
    // cannot be read: NSFileReadNoSuchFileError (260) when it does not exist,
    // NSFileReadUnknownError (256) for a folder, pipe or device.
    [[nodiscard]] static std::shared_ptr<NSData> dataWithContentsOfFile(const std::string& path,
                                                                        std::shared_ptr<NSError>* error = nullptr);

    const uint8_t* bytes() const { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
    bool isEqualToData(const NSData* other) const { return other && other->bytes_ == bytes_; }
    // Writes the bytes to a file. Atomically, a reader of path sees the old
    // file or the whole new one, never a part, also after a crash: the bytes
    // go to a new file in the same folder, are synced and renamed over path,
    // and the folder is synced. A replaced file keeps its permissions. NO and
    // an error (see NSFileManager.h) on failure.
    [[nodiscard]] bool writeToFile(const std::string& path, bool atomically,
                                   std::shared_ptr<NSError>* error = nullptr) const;

    std::string className() const override { return "NSData"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::Data; }
    // "<0a1b2c3d 4e5f>", as the platform prints data.
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;
    std::vector<uint8_t> bytes_;
};

class NSMutableData : public NSData {
public:
    using NSData::NSData;
    static std::shared_ptr<NSMutableData> data();
    static std::shared_ptr<NSMutableData> dataWithCapacity(std::size_t capacity);

    uint8_t* mutableBytes() { return bytes_.data(); }
    void appendBytes(const void* bytes, std::size_t length);
    void appendData(const NSData& other) { appendBytes(other.bytes(), other.length()); }
    void appendString(std::string_view bytes) { appendBytes(bytes.data(), bytes.size()); }
    void setLength(std::size_t length) { bytes_.resize(length); }
    void setData(const NSData& other) { bytes_ = other.vector(); }

    std::string className() const override { return "NSMutableData"; }
};

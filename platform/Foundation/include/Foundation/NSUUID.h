// Universally unique identifiers (RFC 4122): 16 bytes, written as 36
// characters "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Foundation/NSObject.h"

class NSUUID : public NSObject {
public:
    using Bytes = std::array<uint8_t, 16>;

    explicit NSUUID(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier.
    static std::shared_ptr<NSUUID> UUID();
    // Parses the 36-character form, in upper or lower case; nil when malformed.
    [[nodiscard]] static std::shared_ptr<NSUUID> initWithUUIDString(const std::string& text);
    static std::shared_ptr<NSUUID> initWithUUIDBytes(const Bytes& bytes) { return std::make_shared<NSUUID>(bytes); }

    // The 36-character form in upper case.
    std::shared_ptr<NSString> UUIDString() const;
    const Bytes& UUIDBytes() const { return bytes_; }

    std::string className() const override { return "NSUUID"; }
    std::shared_ptr<NSString> description() const override { return UUIDString(); }
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;

private:
    Bytes bytes_;
};

// An object reference inside a keyed archive. Binary property lists carry it
// as their own kind of value; the keyed archiver and unarchiver are its only users.
#pragma once

#include <cstdint>

#include "Foundation/NSObject.h"

class NSPropertyListUID : public NSObject {
public:
    explicit NSPropertyListUID(uint64_t value) : value_(value) {}
    static std::shared_ptr<NSPropertyListUID> uidWithValue(uint64_t value) {
        return std::make_shared<NSPropertyListUID>(value);
    }

    uint64_t value() const { return value_; }

    std::string className() const override { return "NSPropertyListUID"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::UID; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return static_cast<std::size_t>(value_); }

private:
    bool equals(const NSObject& other) const override {
        auto* u = dynamic_cast<const NSPropertyListUID*>(&other);
        return u && u->value_ == value_;
    }
    uint64_t value_;
};

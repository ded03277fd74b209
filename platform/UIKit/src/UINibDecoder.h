// The coder an interface file hands to one object's initWithCoder: it reads
// that object's properties and remembers which were read, so that the loader
// can refuse a property no class on the way took.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/NSCoder.h"

// An object's properties as the loader keeps them once the file is read:
// (key, value) pairs sorted by key, so that the many keys a class asks for
// and the file does not hold cost no object each.
using UINibProperties = std::vector<std::pair<std::string, id>>;

class UINibDecoder : public NSCoder {
public:
    // The properties must outlive the decoder.
    explicit UINibDecoder(const UINibProperties& properties);

    bool containsValueForKey(std::string_view key) const override;
    id decodeObjectForKey(std::string_view key) override;
    bool decodeBoolForKey(std::string_view key) override;
    int decodeIntForKey(std::string_view key) override;
    long decodeIntegerForKey(std::string_view key) override;
    int64_t decodeInt64ForKey(std::string_view key) override;
    double decodeDoubleForKey(std::string_view key) override;

    // The keys held that nothing decoded, sorted.
    std::vector<std::string> unreadKeys() const;

private:
    // The index of the key's pair, or the count when the key is not held.
    std::size_t find(std::string_view key) const;

    const UINibProperties& properties_;
    std::vector<bool> read_;
};

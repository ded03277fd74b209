// The coder an interface file hands to one object's initWithCoder: it reads
// that object's "properties" dictionary and remembers which keys were read, so
// that the loader can refuse a property no class on the way took.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSCoder.h"

class NSDictionary;

class UINibDecoder : public NSCoder {
public:
    explicit UINibDecoder(std::shared_ptr<NSDictionary> properties);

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
    std::shared_ptr<NSDictionary> properties_;
    std::set<std::string, std::less<>> read_;
};

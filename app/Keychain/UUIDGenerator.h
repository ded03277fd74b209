// New random identifiers.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSString;

class UUIDGenerator : public NSObject {
public:
    // A new random UUID in the canonical form: 36 characters, upper-case
    // hexadecimal with four hyphens.
    static std::shared_ptr<NSString> createUniversallyUniqueIdentifier();

    std::string className() const override { return "UUIDGenerator"; }
};

// The app's unique user identifier: a UUID made once and kept in the keychain,
// which the user service sends as the device's identifier and the settings
// manager hands out.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSString;

// The keychain key of the unique user identifier.
inline constexpr NSStringConstant ORBUniqueUserIdentifierKey{"ORBUniqueUserIdentificator"};

class ORBUniqueUserIdentifier : public NSObject {
public:
    // The identifier stored in the keychain under ORBUniqueUserIdentifierKey;
    // made and stored at the first call.
    static std::shared_ptr<NSString> identifier();

    std::string className() const override { return "ORBUniqueUserIdentifier"; }
};

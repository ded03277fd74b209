/*
 * Returns the stored identifier, or makes a new one and saves it first.
 */
#include "Keychain/ORBUniqueUserIdentifier.h"

#include <string>

#include "Foundation/NSString.h"
#include "Keychain/UUIDGenerator.h"
#include "Keychain/VKKeychainUtils.h"

std::shared_ptr<NSString> ORBUniqueUserIdentifier::identifier() {
    auto key = NSString::stringWithText(std::string(ORBUniqueUserIdentifierKey));
    // A stored object that is not a string counts as missing and is replaced below.
    if (auto stored = as<NSString>(VKKeychainUtils::load(key))) return stored;
    auto identifier = UUIDGenerator::createUniversallyUniqueIdentifier();
    VKKeychainUtils::save(key, identifier);
    return identifier;
}

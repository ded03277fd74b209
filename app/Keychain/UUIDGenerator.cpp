/*
 * Makes a new random UUID and returns its text form.
 */
#include "Keychain/UUIDGenerator.h"

#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"

std::shared_ptr<NSString> UUIDGenerator::createUniversallyUniqueIdentifier() { return NSUUID::UUID()->UUIDString(); }

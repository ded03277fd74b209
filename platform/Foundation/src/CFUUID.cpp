/*
 * Thin function wrappers over NSUUID; a null uuid gives a nil string.
 */
#include "Foundation/CFUUID.h"

#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"

CFUUIDRef CFUUIDCreate() { return NSUUID::UUID(); }

std::shared_ptr<NSString> CFUUIDCreateString(const CFUUIDRef& uuid) { return uuid ? uuid->UUIDString() : nullptr; }

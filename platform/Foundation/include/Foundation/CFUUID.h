// The C-level identifier functions: CFUUIDCreate makes a new random
// identifier, CFUUIDCreateString gives its upper-case 36-character text.
#pragma once

#include <memory>

class NSString;
class NSUUID;

using CFUUIDRef = std::shared_ptr<NSUUID>;

CFUUIDRef CFUUIDCreate();
// nil for a nil identifier.
std::shared_ptr<NSString> CFUUIDCreateString(const CFUUIDRef& uuid);

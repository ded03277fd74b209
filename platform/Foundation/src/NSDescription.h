// The nested, indented description text of collections:
// arrays "(\n    a,\n    b\n)", dictionaries "{\n    key = value;\n}",
// sets "{(\n    a\n)}". Text that is not a plain word is quoted.
#pragma once

#include <string>

class NSObject;

namespace NSDescription {
// Describes object at the given nesting level.
std::string describe(const NSObject* object, int level);
}  // namespace NSDescription

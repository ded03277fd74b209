// Short ways to write the texts and runtime values the TagKit tests pass around.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "TagKit/TKPValue.h"

namespace tagkit_tests {

inline std::shared_ptr<NSString> text(const std::string& t) { return NSString::stringWithText(t); }

inline TKPValueRef stringValue(const std::string& t) {
    return TKPValue::Builder(tkp::TKPValue::String).setString(text(t)).build();
}
inline TKPValueRef integerValue(int64_t i) { return TKPValue::Builder(tkp::TKPValue::Integer).setInteger(i).build(); }
inline TKPValueRef booleanValue(bool b) { return TKPValue::Builder(tkp::TKPValue::Boolean).setBoolean(b).build(); }

}  // namespace tagkit_tests

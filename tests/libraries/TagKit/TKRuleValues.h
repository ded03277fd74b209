// Small runtime values for the tests of macros, predicates and tags (on the
// shared helpers of TKTestValues.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TKTestValues.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKPValue.h"
#include "TagKit/TKTypes.h"

namespace tkv {

using tagkit_tests::text;
inline TKPValueRef str(const std::string& t) {
    return TKPValue::Builder(tkp::TKPValue::String).setString(text(t)).build();
}
inline TKPValueRef integer(int64_t n) { return TKPValue::Builder(tkp::TKPValue::Integer).setInteger(n).build(); }
inline TKPValueRef boolean(bool b) { return TKPValue::Builder(tkp::TKPValue::Boolean).setBoolean(b).build(); }
inline TKPValueRef list(std::vector<TKPValueRef> items) {
    return TKPValue::Builder(tkp::TKPValue::List).addListItems(std::move(items)).build();
}
inline TKPValueRef map(const std::vector<std::pair<TKPValueRef, TKPValueRef>>& entries) {
    TKPValue::Builder builder(tkp::TKPValue::Map);
    for (const auto& [k, v] : entries) builder.addMapEntry(k, v);
    return builder.build();
}
// The text form of a result, "<default>" for the default value itself.
inline std::string show(const TKPValueRef& value) {
    if (value == TKTypes::defaultValue()) return "<default>";
    return TKTypes::valueToString(value)->text();
}

}  // namespace tkv

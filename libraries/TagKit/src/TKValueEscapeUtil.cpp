/*
 * Applies a list of escapings to a string value and wraps the result again, keeping its static
 * flag. applyEscapings feeds each result into the next applyEscaping, which checks the value and
 * passes URI escaping on to escapeUri. Where an escaping can't be applied, the error is logged and
 * the value goes on unchanged.
 */
#include "TagKit/TKValueEscapeUtil.h"

#include "Foundation/NSURLCharacters.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

std::shared_ptr<NSString> TKValueEscapeUtil::urlEncode(const std::shared_ptr<NSString>& text) {
    if (!text) return nullptr;
    return text->stringByAddingPercentEncodingWithAllowedCharacters(NSURLAllowedCharacters::unreserved());
}

std::shared_ptr<NSString> TKValueEscapeUtil::urlDecode(const std::shared_ptr<NSString>& text) {
    return text ? text->stringByRemovingPercentEncoding() : nullptr;
}

bool TKValueEscapeUtil::isValidStringType(const TKPValue* value) {
    return value && value->hasType() && value->type() == tkp::TKPValue::String && value->hasString();
}

// Reads the string without checks, so applyEscaping must have validated the value first.
std::shared_ptr<TKPValueAndStatic> TKValueEscapeUtil::escapeUri(const std::shared_ptr<TKPValueAndStatic>& value) {
    const auto encoded = urlEncode(value->value()->string());
    return TKPValueAndStatic::valueWithValue(TKTypes::objectToValue(encoded), value->isStatic());
}

std::shared_ptr<TKPValueAndStatic> TKValueEscapeUtil::applyEscaping(int escaping,
                                                                    const std::shared_ptr<TKPValueAndStatic>& value) {
    if (!value || !isValidStringType(value->value().get())) {
        TKLog::error(NSString::stringWithText("Escaping can only be applied to strings."));
        return value;
    }
    if (escaping == tkp::TKPValue::EscapeUri) return escapeUri(value);
    TKLog::error(NSString::stringWithFormat("Unsupported Value Escaping: %d", escaping));
    return value;
}

std::shared_ptr<TKPValueAndStatic> TKValueEscapeUtil::applyEscapings(const std::vector<int32_t>& escapings,
                                                                     const std::shared_ptr<TKPValueAndStatic>& value) {
    auto current = value;
    // Order and repetition count: escaping "a b" for a URI twice gives "a%20b" and then "a%2520b".
    for (int32_t escaping : escapings) current = applyEscaping(escaping, current);
    return current;
}

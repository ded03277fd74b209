#include "TagKit/TKValueEscapeUtil.h"

#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

std::shared_ptr<NSString> TKValueEscapeUtil::urlEncode(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return nullptr;
    }
    // Everything outside the URL-legal set is escaped anyway; these are the
    // legal characters that must be escaped as well.
    return text->stringByAddingPercentEscapes("", "!*'();:@&=+$,/?%#[]", NSUTF8StringEncoding);
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::shared_ptr<NSString> TKValueEscapeUtil::urlDecode(const std::shared_ptr<NSString>& text) {
    if (!text) return nullptr;
    const std::string& in = text->text();
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return nullptr;
        const int high = hexDigit(in[i + 1]);
        const int low = hexDigit(in[i + 2]);
        if (high < 0 || low < 0) return nullptr;
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return NSString::stringWithUTF8Bytes(out.data(), out.size());
}

bool TKValueEscapeUtil::isValidStringType(const TKPValue* value) {
    return value && value->hasType() && value->type() == tkp::TKPValue::String && value->hasString();
}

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
    for (int32_t escaping : escapings) current = applyEscaping(escaping, current);
    return current;
}

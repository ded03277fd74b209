#include "Misc/NSString+CommonValidation.h"

#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"

namespace {

// A local part of dot-separated runs or a quoted string, "@", then two or more
// lower-case labels or a bracketed address literal (a dotted IPv4 address, or
// three numbers and a tagged literal).
constexpr std::string_view kEmailPattern =
    R"re((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";

}  // namespace

std::string_view ORBEmailPattern() { return kEmailPattern; }

std::shared_ptr<NSRegularExpression> ORBEmailExpression() {
    // The whole text must match: the match is anchored at the start and the
    // pattern is followed by the end of the input (\z, which, unlike $, does
    // not accept a final line break).
    static const std::shared_ptr<NSRegularExpression> expression = [] {
        const std::string whole = "(?:" + std::string(kEmailPattern) + ")\\z";
        return NSRegularExpression::regularExpressionWithPattern(whole, 0, nullptr);
    }();
    return expression;
}

bool matchesWholeString(const NSRegularExpression& expression, const NSString& string) {
    return expression.rangeOfFirstMatchInString(string, NSMatchingAnchored, NSMakeRange(0, string.length())).location !=
           NSNotFound;
}

bool isValidEmail(const NSString& string) {
    if (string.length() == 0) return false;
    // The shared rule, held here so that a call takes no reference to it.
    static const std::shared_ptr<NSRegularExpression> expression = ORBEmailExpression();
    return expression && matchesWholeString(*expression, string);
}

#include "TagKit/TKValueEscapeUtil.h"

std::shared_ptr<NSString> TKValueEscapeUtil::urlEncode(const std::shared_ptr<NSString>& text) {
    if (!text) {
        return nullptr;
    }
    // Everything outside the URL-legal set is escaped anyway; these are the
    // legal characters that must be escaped as well.
    return text->stringByAddingPercentEscapes("", "!*'();:@&=+$,/?%#[]", NSUTF8StringEncoding);
}

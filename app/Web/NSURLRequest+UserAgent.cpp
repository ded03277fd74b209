/*
 * Reads the engine's agent through a throwaway web view and registers the suffixed string as a
 * fallback default, so a value set explicitly under the same key still wins.
 */
#include "Web/NSURLRequest+UserAgent.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKitWebView/UIWebView.h"

namespace {

constexpr const char* kProductSuffix = "Wayminder";
// Main thread only, so a plain flag.
bool registered = false;

}  // namespace

void addSuffixToUserAgent() {
    // A second run could read the suffixed agent and append the suffix twice.
    if (registered) return;
    auto webView = UIView::make<UIWebView>(CGRectZero);
    auto answer = webView->stringByEvaluatingJavaScriptFromString(NSStr("navigator.userAgent"));
    if (!answer || answer->length() == 0) return;
    auto agent = NSString::stringWithFormat("%@/%@", answer, kProductSuffix);
    NSUserDefaults::standardUserDefaults()->registerDefaults(
        *NSDictionary::dictionaryWithPairs({{NSStr("UserAgent"), agent}}));
    registered = true;
}

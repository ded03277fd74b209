/*
 * Gives the class registry two ways to make a web view: with a zero frame, or decoded from a
 * coder.
 */
#include "UIKitWebView/UIKitWebViewClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIKitClasses.h"
#include "UIKitWebView/UIWebView.h"

void UIKitWebViewRegisterClasses() {
    static std::once_flag once;
    // A concurrent caller waits here until the first registration is complete; if that throws, the
    // next call tries again.
    std::call_once(once, [] {
        UIKitRegisterClasses();
        NSRegisterClass({.name = "UIWebView",
                         .superclassName = "UIView",
                         .factory = [] { return UIView::make<UIWebView>(CGRectZero); },
                         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIWebView>(coder); }});
    });
}

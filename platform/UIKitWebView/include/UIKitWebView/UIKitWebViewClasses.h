// Registers UIWebView in the class registry (Foundation/NSClassRegistry.h),
// with its interface-file decoding, so that screens name it as any view. The
// first call registers it (and UIKit's classes); later calls do nothing. An
// app that shows web views calls it before UIApplicationMain.
#pragma once

void UIKitWebViewRegisterClasses();

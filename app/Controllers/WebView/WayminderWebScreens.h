// The screens of the app that show the web engine (the target
// WayminderWebScreens): registered in the class registry, so that the layers
// below make them by class name and never link the engine themselves.
#pragma once

// Registers the web view (UIKitWebViewRegisterClasses), ORBWebViewController
// with its interface file and its action "closeTouched", and
// ORBCachedWebViewController with its interface file and its action
// "closeDialogue". The first call registers; later calls do nothing.
void WayminderWebScreensRegisterClasses();

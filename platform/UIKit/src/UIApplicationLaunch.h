// The steps of UIApplicationMain, which the test driver takes one by one
// without entering the endless run.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"

class UIApplication;

// Makes the shared application (of the principal class, UIApplication when
// nil) and its delegate (of the delegate class, none when nil) by name through
// the class registry. Raises NSInvalidArgumentException for a name that is not
// registered, names a class that cannot be made, or a class of the wrong kind;
// the shared application is then left as it was.
std::shared_ptr<UIApplication> UIApplicationMake(const std::shared_ptr<NSString>& principalClassName,
                                                 const std::shared_ptr<NSString>& delegateClassName);

// Tells the delegate that launching finished and makes the application active.
void UIApplicationFinishLaunching(const std::shared_ptr<UIApplication>& application);

// Makes application the shared application; nil forgets the shared
// application, so that the next use makes a new one. Raises
// NSInternalInconsistencyException when a launched application is replaced.
void UIApplicationInstall(const std::shared_ptr<UIApplication>& application);

// Forgets the shared application, so that the next launch makes a new one.
// For the test driver, which launches an application per test.
void UIApplicationDiscard();

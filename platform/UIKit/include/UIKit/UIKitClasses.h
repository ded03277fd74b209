// Registers UIKit's classes in the class registry (Foundation/NSClassRegistry.h),
// so that they can be found and made by name. The first call registers them;
// later calls do nothing. UIApplicationMain calls it; code that looks UIKit's
// classes up by name without it calls it first.
#pragma once

void UIKitRegisterClasses();

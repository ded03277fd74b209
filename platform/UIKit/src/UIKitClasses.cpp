#include "UIKit/UIKitClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

// One registration a line, kept in alphabetical order of the class name. A
// class that can be made with plain init gives a factory; the singletons give none.
static void registerUIKitClasses() {
    NSRegisterClass({.name = "UIApplication", .superclassName = "UIResponder"});
    NSRegisterClass({.name = "UIDevice", .superclassName = "NSObject"});
    NSRegisterClass({.name = "UIScreen", .superclassName = "NSObject"});
}

void UIKitRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerUIKitClasses);
}

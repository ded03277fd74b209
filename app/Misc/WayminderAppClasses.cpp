#include "WayminderAppClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "VKView.h"

// One registration a line, kept in alphabetical order of the class name within
// each group.
static void registerAppClasses() {
    // Anchored views, plain controllers, dialogs, page control, labels and cells
    NSRegisterClass({.name = "VKFullscreenVC", .superclassName = "VKViewController"});
    NSRegisterClass({.name = "VKView",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<VKView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<VKView>(coder); }});
    NSRegisterClass({.name = "VKViewController", .superclassName = "NSObject"});

    // The rope loader

    // The flip views and the custom switch
}

void WayminderAppRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerAppClasses);
}

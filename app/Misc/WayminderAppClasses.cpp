#include "WayminderAppClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "UICustomSwitch.h"

// One registration a line, kept in alphabetical order of the class name within
// each group.
static void registerAppClasses() {
    // Anchored views, plain controllers, dialogs, page control, labels and cells

    // The rope loader

    // The flip views and the custom switch
    NSRegisterClass({.name = "UICustomSwitch",
                     .superclassName = "UISlider",
                     .factory = [] { return UIView::make<UICustomSwitch>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UICustomSwitch>(coder); }});
}

void WayminderAppRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerAppClasses);
}

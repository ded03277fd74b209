#include "WayminderAppClasses.h"

#include <mutex>

#include "DrawingHelper.h"
#include "Foundation/NSClassRegistry.h"
#include "LineDrawingView.h"
#include "LoadingViewController.h"
#include "VerletView.h"

// One registration a line, kept in alphabetical order of the class name within
// each group.
static void registerAppClasses() {
    // Anchored views, plain controllers, dialogs, page control, labels and cells

    // The rope loader
    NSRegisterClass({.name = "DrawingHelper",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<DrawingHelper>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<DrawingHelper>(coder); }});
    NSRegisterClass({.name = "LineDrawingView",
                     .superclassName = "VerletView",
                     .factory = [] { return UIView::make<LineDrawingView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<LineDrawingView>(coder); }});
    NSRegisterClass({.name = "LoadingViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<LoadingViewController>();
                     }});
    NSRegisterClass({.name = "VerletView",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<VerletView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<VerletView>(coder); }});

    // The flip views and the custom switch
}

void WayminderAppRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerAppClasses);
}

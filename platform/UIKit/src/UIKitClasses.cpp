/*
 * Describes the UIKit classes to the Foundation class registry, so that objects can be made from a
 * class name. Each entry gives the name, the superclass's name and, where the class can be made
 * that way, a factory for an empty object and another that reads one from a coder.
 * UIKitRegisterClasses is the way in and runs the whole list once per process, however often it is
 * called. The list has no state of its own, and its lambdas capture nothing.
 */
#include "UIKit/UIKitClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UISlider.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

// One registration a line, kept in alphabetical order of the class name. A
// class that can be made with plain init gives a factory; the singletons give
// none. A class that interface files can hold gives a coder factory.
static void registerUIKitClasses() {
    // An entry with just the two names lets the class be known by name but offers no way to make
    // an instance. Fields left out of the braces take their default values.
    NSRegisterClass({.name = "UIAcceleration", .superclassName = "NSObject"});
    NSRegisterClass({.name = "UIAccelerometer", .superclassName = "NSObject"});
    // The usual shape for a view: the plain factory starts from a zero frame, so whoever makes the
    // view by name has to size it. The coder factory receives the decoder instead. The named
    // fields must stay in the order in which the struct declares them, as C++ requires of
    // designated initializers.
    NSRegisterClass(
        {.name = "UIActivityIndicatorView",
         .superclassName = "UIView",
         .factory = [] { return UIView::make<UIActivityIndicatorView>(CGRectZero); },
         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIActivityIndicatorView>(coder); }});
    // UIResponder is named as a superclass here and below but has no entry of its own in this
    // list.
    NSRegisterClass({.name = "UIApplication", .superclassName = "UIResponder"});
    // Not a view, so a plain make_shared does. There is no coder factory, which leaves the empty
    // object as the one way to make it through this entry.
    NSRegisterClass({.name = "UIBarButtonItem", .superclassName = "NSObject", .factory = [] {
                         return std::make_shared<UIBarButtonItem>();
                     }});
    // The alphabetical order puts this entry ahead of its superclass UIControl, so a superclass is
    // not necessarily registered before its subclasses.
    NSRegisterClass({.name = "UIButton",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<UIButton>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIButton>(coder); }});
    NSRegisterClass({.name = "UIControl",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UIControl>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIControl>(coder); }});
    NSRegisterClass({.name = "UIDevice", .superclassName = "NSObject"});
    // The pan and tap recognizers below name this class as their superclass, yet each gives its
    // own factory. Without one, the entry would not say how to make the subclass.
    NSRegisterClass({.name = "UIGestureRecognizer", .superclassName = "NSObject", .factory = [] {
                         return std::make_shared<UIGestureRecognizer>();
                     }});
    NSRegisterClass({.name = "UIImageView",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UIImageView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIImageView>(coder); }});
    NSRegisterClass({.name = "UILabel",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UILabel>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UILabel>(coder); }});
    NSRegisterClass({.name = "UINavigationBar",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UINavigationBar>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UINavigationBar>(coder); }});
    // Controllers are made through UIViewController::make with the class as template argument, not
    // through make_shared as the navigation item below is. None of the controllers in this list
    // has a coder factory.
    NSRegisterClass({.name = "UINavigationController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<UINavigationController>();
                     }});
    NSRegisterClass({.name = "UINavigationItem", .superclassName = "NSObject", .factory = [] {
                         return std::make_shared<UINavigationItem>();
                     }});
    NSRegisterClass({.name = "UIPageControl",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<UIPageControl>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIPageControl>(coder); }});
    NSRegisterClass({.name = "UIPanGestureRecognizer", .superclassName = "UIGestureRecognizer", .factory = [] {
                         return std::make_shared<UIPanGestureRecognizer>();
                     }});
    // Made by the class's own make, which takes no frame. It is the one UIControl subclass in this
    // list without a coder factory.
    NSRegisterClass({.name = "UIRefreshControl", .superclassName = "UIControl", .factory = [] {
                         return UIRefreshControl::make();
                     }});
    NSRegisterClass({.name = "UIScreen", .superclassName = "NSObject"});
    // UITableView and UITextView name this class as their superclass, so a walk up the names from
    // either passes through here to UIView.
    NSRegisterClass({.name = "UIScrollView",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UIScrollView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIScrollView>(coder); }});
    NSRegisterClass({.name = "UISegmentedControl",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<UISegmentedControl>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UISegmentedControl>(coder); }});
    NSRegisterClass({.name = "UISlider",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<UISlider>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UISlider>(coder); }});
    NSRegisterClass({.name = "UITableView",
                     .superclassName = "UIScrollView",
                     .factory = [] { return UIView::make<UITableView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UITableView>(coder); }});
    // The plain factory has to pick a style, so a cell made by name gets the default one and a
    // null second argument. The coder factory goes through the same call as the other views.
    NSRegisterClass({.name = "UITableViewCell",
                     .superclassName = "UIView",
                     .factory = [] { return UITableViewCell::make(UITableViewCellStyle::Default, nullptr); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UITableViewCell>(coder); }});
    NSRegisterClass({.name = "UITableViewController", .superclassName = "UIViewController", .factory = [] {
                         return UIViewController::make<UITableViewController>();
                     }});
    NSRegisterClass({.name = "UITapGestureRecognizer", .superclassName = "UIGestureRecognizer", .factory = [] {
                         return std::make_shared<UITapGestureRecognizer>();
                     }});
    // Despite the similar names, the text field descends from UIControl and the text view below
    // from UIScrollView.
    NSRegisterClass({.name = "UITextField",
                     .superclassName = "UIControl",
                     .factory = [] { return UIView::make<UITextField>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UITextField>(coder); }});
    NSRegisterClass({.name = "UITextView",
                     .superclassName = "UIScrollView",
                     .factory = [] { return UIView::make<UITextView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UITextView>(coder); }});
    NSRegisterClass({.name = "UIToolbar",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UIToolbar>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIToolbar>(coder); }});
    // The views above and UIWindow below lead back to this name through their superclasses,
    // directly or over UIControl or UIScrollView.
    NSRegisterClass({.name = "UIView",
                     .superclassName = "UIResponder",
                     .factory = [] { return UIView::make<UIView>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIView>(coder); }});
    // With no template argument, make builds the base controller itself.
    NSRegisterClass({.name = "UIViewController", .superclassName = "UIResponder", .factory = [] {
                         return UIViewController::make();
                     }});
    // A window is registered like any other view, zero frame included.
    NSRegisterClass({.name = "UIWindow",
                     .superclassName = "UIView",
                     .factory = [] { return UIView::make<UIWindow>(CGRectZero); },
                     .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<UIWindow>(coder); }});
}

// Callers on several threads may arrive together: one runs the list, and the others wait until it
// has finished, so none returns to a half-filled set. If a registration throws, the flag stays
// unset and the next call starts again from the first entry.
void UIKitRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, registerUIKitClasses);
}

// Finding the controller that a view belongs to.
#pragma once

#include <memory>

class UIView;
class UIViewController;

// Walks the responder chain from the view: the first next responder that is a
// view controller; views are passed through; anything else (a window's
// application, the end of the chain) gives nil.
std::shared_ptr<UIViewController> firstAvailableUIViewController(const UIView& view);

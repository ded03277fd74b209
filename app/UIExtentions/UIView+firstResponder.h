// Finding the view that has the keyboard.
#pragma once

#include <memory>

class UIView;

// The view itself when it is first responder, else the first first responder
// among its subviews and their subviews, in order; nil when none. Looks two
// levels down only: a first responder deeper than that is not found. Every
// view looked at is logged as "subview: %@" or "subsubView: %@".
std::shared_ptr<UIView> findFirstResponder(UIView& view);

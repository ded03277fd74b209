// Finding views the way a user sees them, for the test driver and the
// headless runner.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"

class UIView;

// The text a view shows: a label's text, a button's current title; nil for other views.
std::shared_ptr<NSString> UIViewShownText(const UIView& view);
// The name of the image an image view shows (UIImage::name); empty for other
// views and for images not found by name.
std::string UIViewShownImageName(const UIView& view);

// Calls f with every view of the application's windows (in their order),
// each tree depth first, parents before their subviews and subviews back to
// front, until f answers true.
void UIViewVisitWindows(const std::function<bool(const std::shared_ptr<UIView>&)>& f);

// The first view, in that order, that shows exactly this text and is not
// hidden (nor any of its ancestors); nil when none does.
std::shared_ptr<UIView> UIViewFindShownText(const std::string& text);

// The centre of the view's bounds in screen points; NSInvalidArgumentException
// for a view in no window.
CGPoint UIViewCentreOnScreen(const UIView& view);

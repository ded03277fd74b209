// A window's part in touch delivery: the recognizers of a touch's view and its
// ancestors see it first, then the view (UIGestureDispatch).
#include "UIGestureDispatch.h"
#include "UIKeyboard.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

void UIWindow::sendEvent(const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIWindow sendEvent");
    if (event) UIKeyboardTouchesWillBegin(*event);
    UIGestureDispatch::deliver(*this, event);
}

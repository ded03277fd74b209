// UIView's gesture recognizers: the list is the view's, the back-pointer the
// recognizer's.
#include <algorithm>

#include "Foundation/NSException.h"
#include "UIGestureDispatch.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIView.h"
#include "UIKitMainThread.h"

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    UIKitCheckMainThread("UIView addGestureRecognizer");
    if (!recognizer) NSException::raise(NSInvalidArgumentException, "addGestureRecognizer needs a recognizer");
    // Adding a recognizer twice to one view changes nothing; one on another view is taken off
    // there first, so it is in one view's list at a time.
    if (const auto old = recognizer->view()) {
        if (old.get() == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    gestureRecognizers_.push_back(recognizer);
    recognizer->view_ = selfView();
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    UIKitCheckMainThread("UIView removeGestureRecognizer");
    const auto found = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (found == gestureRecognizers_.end()) return;
    // The erased entry may hold the last reference, and the argument may be that very entry, so
    // this copy keeps the recognizer alive for the two steps below.
    const auto keep = *found;
    gestureRecognizers_.erase(found);
    keep->view_.reset();
    // Runs after the back-pointer is cleared, so the recognizer already has no view here.
    UIGestureDispatch::abandon(*keep);
}

bool UIView::gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }

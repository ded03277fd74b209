/*
 * Turns window and superview callbacks into display states for the delegate, and passes frame
 * changes on to anchored views. The four move callbacks settle the state through setDisplayState
 * and then call UIControl. setFrame cuts the height, stores the frame and hands the old and new
 * frames to frameChangedFrom; an anchored VKView does the same in turn, so a change runs on along
 * a chain of anchors. loadNibName takes the loaded view's frame first and its subviews after that.
 */
#include "Misc/VKView.h"

#include <cmath>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Misc/VKViewProxy.h"
#include "UIKit/NSBundle+UINibLoading.h"

void VKView::setDisplayState(int64_t state) {
    if (state == displayState_) return;
    // Stored before the delegate is called, so the state is kept up without a delegate too, and
    // setting the same state from within that call sends nothing more.
    displayState_ = state;
    auto delegate = viewDelegate();
    if (!delegate) return;
    switch (state) {
        case VKViewDisplayStateWillAppear:
            delegate->viewWillAppear(false);
            break;
        case VKViewDisplayStateDidAppear:
            delegate->viewDidAppear(false);
            break;
        case VKViewDisplayStateWillDisappear:
            delegate->viewWillDisappear(false);
            break;
        case VKViewDisplayStateDidDisappear:
            delegate->viewDidDisappear(false);
            break;
        default:
            break;
    }
}

void VKView::willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    inWindow_ = newWindow != nullptr;
    setDisplayState(newWindow ? VKViewDisplayStateWillAppear : VKViewDisplayStateWillDisappear);
    UIControl::willMoveToWindow(newWindow);
}

void VKView::didMoveToWindow() {
    // Completes a pending state; when the superview callbacks have already brought it to a Did
    // state, neither branch matches and no second call goes out.
    if (displayState_ == VKViewDisplayStateWillAppear)
        setDisplayState(VKViewDisplayStateDidAppear);
    else if (displayState_ == VKViewDisplayStateWillDisappear)
        setDisplayState(VKViewDisplayStateDidDisappear);
    UIControl::didMoveToWindow();
}

void VKView::willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) {
    if (!newSuperview && displayState_ != VKViewDisplayStateWillDisappear)
        setDisplayState(VKViewDisplayStateWillDisappear);
    else if (inWindow_)
        setDisplayState(VKViewDisplayStateWillAppear);
    UIControl::willMoveToSuperview(newSuperview);
}

void VKView::didMoveToSuperview() {
    if (!superview())
        setDisplayState(VKViewDisplayStateDidDisappear);
    else if (inWindow_)
        setDisplayState(VKViewDisplayStateDidAppear);
    UIControl::didMoveToSuperview();
}

void VKView::setYAnchorFor(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    if (!yAnchorForArray_) yAnchorForArray_ = NSMutableArray::array();
    auto proxy = VKViewProxy::initWithView(view);
    if (!yAnchorForArray_->containsObject(proxy)) yAnchorForArray_->addObject(proxy);
}

void VKView::setFrame(CGRect frame) {
    CGRect old = UIView::frame();
    if (CGRectEqualToRect(frame, old)) return;
    // The comparison above uses the uncut frame. With maxHeight_ and the present height both 100,
    // asking for 150 gets past it and is cut to 100 here; if the origin is unchanged,
    // frameChangedFrom then sees a change of 0 and moves nothing.
    if (maxHeight_ > 0 && maxHeight_ < frame.size.height) frame.size.height = maxHeight_;
    UIView::setFrame(frame);
    frameChangedFrom(old, frame);
}

void VKView::frameChangedFrom(CGRect oldFrame, CGRect newFrame) {
    if (!yAnchorForArray_ || yAnchorForArray_->count() == 0) return;
    // Going from y 10, height 50 to y 15, height 70 gives dy = 5 and d = 5 + 20 = 25.
    const double dy = newFrame.origin.y - oldFrame.origin.y;
    // The move of the bottom edge.
    double d = dy + (newFrame.size.height - oldFrame.size.height);
    // A copy: an anchored view that moves may change the list of this view.
    std::vector<std::shared_ptr<UIView>> anchored;
    for (std::size_t i = 0; i < yAnchorForArray_->count(); ++i) {
        auto proxy = as<VKViewProxy>(yAnchorForArray_->objectAtIndex(i));
        if (auto view = proxy ? proxy->view() : nullptr) anchored.push_back(std::move(view));
    }
    for (const auto& view : anchored) {
        auto anchoredVK = as<VKView>(view);
        CGRect f = view->frame();
        // The locks are tested in a fixed order and the first one set wins. With d = 10, a view at
        // y 100 and height 40 goes to y 90 and height 50 under the inverse lock, so its bottom
        // stays at 140; the position lock keeps y 100 and grows the height to 50.
        if (anchoredVK && anchoredVK->yAnchorInverseLock()) {
            f.origin.y -= d;
            f.size.height += d;
        } else if (anchoredVK && anchoredVK->yAnchorLockPosition()) {
            f.size.height += d;
        } else if (anchoredVK && anchoredVK->yAnchorLockBottom()) {
            // In both branches the anchored view loses as much height as its top moves down, so
            // its bottom edge stays put.
            if (yAnchorLockBottom_) {
                f.origin.y += dy;
                f.size.height -= dy;
                d = dy;
            } else {
                f.origin.y += d;
                f.size.height -= d;
            }
        } else {
            f.origin.y += d;
        }
        // Moves of less than one point are dropped: 0.8 and -0.8 both truncate to 0, and the frame
        // worked out above is not set.
        if (std::trunc(d) == 0) continue;
        // A view that holds this one would otherwise stretch it again through
        // its autoresizing while it takes its new frame.
        const bool inside = view.get() != this && isDescendantOfView(view.get());
        const UIViewAutoresizing mask = autoresizingMask();
        // Takes out flexible height and bottom margin for the one setFrame call; the full mask is
        // put back after it.
        if (inside)
            setAutoresizingMask(mask & (UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                        UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin));
        view->setFrame(f);
        if (inside) setAutoresizingMask(mask);
    }
}

std::shared_ptr<VKView> VKView::initWithNibName(const std::shared_ptr<NSString>& name) { return loadNibName(name); }

std::shared_ptr<VKView> VKView::loadNibName(const std::shared_ptr<NSString>& name) {
    auto self = std::static_pointer_cast<VKView>(selfView());
    auto nibName = name ? name : NSStr(className());
    auto bundle = NSBundle::mainBundle();
    auto path = bundle->pathForResource(nibName->text(), "nib");
    if (!path || path->length() == 0) {
        NSLogFormat("Could not find any nib named %@", nibName);
        return self;
    }
    auto objects = loadNibNamed(*bundle, nibName->text(), self);
    auto first = objects && objects->count() > 0 ? as<UIView>(objects->objectAtIndex(0)) : nullptr;
    if (first) {
        setFrame(first->frame());
        replaceContentsWith(first);
    }
    return self;
}

void VKView::replaceContentsWith(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    // Adding a subview here takes it out of its old superview, so the loop runs over a copy of the
    // list.
    const std::vector<std::shared_ptr<UIView>> subviews = view->subviews();
    for (const auto& subview : subviews) addSubview(subview);
}

void VKView::setValueForKey(const id& value, const std::string& key) {
    if (key == "yAnchorFor") {
        setYAnchorFor(as<UIView>(value));
        return;
    }
    UIControl::setValueForKey(value, key);
}

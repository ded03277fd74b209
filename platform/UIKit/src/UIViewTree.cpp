// The view tree: adding, inserting, reordering and removing subviews with the
// move hooks, and autoresizing.
#include <algorithm>

#include "Foundation/NSException.h"
#include "QuartzCore/CALayer.h"
#include "UIDisplayTick.h"
#include "UIKitMainThread.h"
#include "UIViewControllerAppearance.h"
#include "UIViewTree.h"

namespace {

// Every view from view down, parents first, collected before any hook runs.
void collectTree(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& out) {
    // The shared pointers keep the views alive while hooks run, and one list lets the will-hooks
    // and the did-hooks reach the same views.
    out.push_back(view);
    for (const auto& subview : view->subviews()) collectTree(subview, out);
}

// Puts the layer of superview's subview at index where the subviews' order says.
void placeSubviewLayer(UIView& superview, const std::vector<std::shared_ptr<UIView>>& subviews, std::size_t index) {
    const auto& layer = subviews[index]->layer();
    // The layer is placed relative to a sibling's layer and not by number, so sublayers that
    // belong to no subview do not upset the order. The next sibling serves as the mark; the last
    // subview uses the one before it.
    if (index + 1 < subviews.size()) {
        superview.layer()->insertSublayerBelow(layer, subviews[index + 1]->layer().get());
    } else if (index > 0) {
        superview.layer()->insertSublayerAbove(layer, subviews[index - 1]->layer().get());
    } else {
        superview.layer()->addSublayer(layer);
    }
}

// Answers the list's size when view is not in it, nil included; callers test for that value.
std::size_t indexOfSubview(const std::vector<std::shared_ptr<UIView>>& subviews, const UIView* view) {
    auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& s) { return s.get() == view; });
    return it == subviews.end() ? subviews.size() : static_cast<std::size_t>(it - subviews.begin());
}

}  // namespace

// The index counts places after the view has been taken out of its old one, which matters when it
// stays in the same superview. Will-hooks run before the subview lists and layers change,
// did-hooks after.
void UIViewTree::move(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& superview,
                      std::size_t index) {
    if (!view) NSException::raise(NSInvalidArgumentException, "UIView: nil subview");
    auto oldSuperview = view->superview();
    // Either case would close the tree into a ring, and loops that climb the superviews would not
    // end.
    if (superview && (superview.get() == view.get() || superview->isDescendantOfView(view.get()))) {
        NSException::raise(NSInvalidArgumentException, "UIView: a view cannot be its own subview");
    }
    if (superview && oldSuperview == superview) {
        // A move among siblings: no hooks.
        auto& subviews = superview->subviews_;
        subviews.erase(subviews.begin() + static_cast<std::ptrdiff_t>(indexOfSubview(subviews, view.get())));
        // With subviews A, B, C, moving A to index 3 leaves B, C after the erase; the index
        // becomes 2 and the order B, C, A. This is why callers can pass the old size to mean the
        // front.
        index = std::min(index, subviews.size());
        subviews.insert(subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
        placeSubviewLayer(*superview, subviews, index);
        UIDisplayTickRequest();
        return;
    }
    // A view that is nowhere and goes nowhere gets no hooks.
    if (!superview && !oldSuperview) return;

    // Both windows are read before any hook runs, and the answer is kept, so each will-move to a
    // window is matched by a did-move even if a hook moves the view.
    auto oldWindow = view->window();
    auto newWindow = superview ? superview->window() : nullptr;
    bool windowChanges = oldWindow != newWindow;
    std::vector<std::shared_ptr<UIView>> tree;
    if (windowChanges) collectTree(view, tree);

    if (oldSuperview) oldSuperview->willRemoveSubview(view);
    view->willMoveToSuperview(superview);
    if (windowChanges) {
        // For each view its own hook comes before the appearance step of the controller that may
        // own it.
        for (const auto& v : tree) {
            v->willMoveToWindow(newWindow);
            UIViewControllerAppearance::viewWillMoveToWindow(*v, newWindow);
        }
        // A first responder that leaves its window gives the role up.
        if (oldWindow) {
            auto responder = std::dynamic_pointer_cast<UIView>(oldWindow->firstResponder_.lock());
            if (responder && responder->isDescendantOfView(view.get())) {
                // A responder that refuses to resign loses the role all the same; otherwise the
                // window would go on pointing at a view that is leaving it.
                if (!responder->resignFirstResponder()) oldWindow->firstResponder_.reset();
            }
        }
    }

    // The hooks may have moved the view already: take it from wherever it is now.
    if (auto current = view->superview()) {
        auto& subviews = current->subviews_;
        auto at = indexOfSubview(subviews, view.get());
        // The erase is skipped when the view is not found, since erasing at the end position is
        // undefined.
        if (at < subviews.size()) subviews.erase(subviews.begin() + static_cast<std::ptrdiff_t>(at));
        view->superview_.reset();
        view->layer_->removeFromSuperlayer();
    }
    if (superview) {
        auto& subviews = superview->subviews_;
        // Clamped only here, because the hooks above may have changed the length of the list.
        index = std::min(index, subviews.size());
        subviews.insert(subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
        view->superview_ = superview;
        placeSubviewLayer(*superview, subviews, index);
    }

    if (windowChanges) {
        // Runs over the list collected at the start, so a view that a hook has since taken out of
        // the tree is still told, and one added meanwhile is not told from here.
        for (const auto& v : tree) {
            v->didMoveToWindow();
            UIViewControllerAppearance::viewDidMoveToWindow(*v);
        }
    }
    view->didMoveToSuperview();
    if (superview) superview->didAddSubview(view);
    UIDisplayTickRequest();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    UIKitCheckMainThread("UIView addSubview");
    UIViewTree::move(view, selfView(), subviews_.size());
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index) {
    UIKitCheckMainThread("UIView insertSubviewAtIndex");
    UIViewTree::move(view, selfView(), index);
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    UIKitCheckMainThread("UIView insertSubviewAbove");
    std::size_t at = indexOfSubview(subviews_, sibling);
    // Below the sibling's old place when the view itself is below it now.
    std::size_t own = indexOfSubview(subviews_, view.get());
    // When sibling is not a subview of this view, the new view goes to the front.
    if (at == subviews_.size()) {
        UIViewTree::move(view, selfView(), subviews_.size());
    } else {
        // Taking the view out shifts the sibling down by one if the view was below it. In A, B, C,
        // putting A above B gives index 1 and B, A, C; putting C above A gives index 1 and A, C,
        // B. A view from elsewhere has own equal to the size, so nothing shifts.
        UIViewTree::move(view, selfView(), own < at ? at : at + 1);
    }
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    UIKitCheckMainThread("UIView insertSubviewBelow");
    std::size_t at = indexOfSubview(subviews_, sibling);
    std::size_t own = indexOfSubview(subviews_, view.get());
    if (at == subviews_.size()) {
        // Without a known sibling the view goes to the back, the opposite end from
        // insertSubviewAbove.
        UIViewTree::move(view, selfView(), 0);
    } else {
        // In A, B, C, putting A below C finds C at 2 and A at 0, so the index is 1: once A is out,
        // B, C becomes B, A, C.
        UIViewTree::move(view, selfView(), own < at ? at - 1 : at);
    }
}

void UIView::exchangeSubviewAtIndex(std::size_t index1, std::size_t index2) {
    UIKitCheckMainThread("UIView exchangeSubviewAtIndex");
    if (index1 >= subviews_.size() || index2 >= subviews_.size()) {
        NSException::raise(NSRangeException, "UIView exchangeSubviewAtIndex: index beyond the subviews");
    }
    if (index1 == index2) return;
    std::swap(subviews_[index1], subviews_[index2]);
    // The higher index goes first because the lower one is placed against its next sibling, which
    // is the higher one when the two are neighbours. Superview and window stay the same, so no
    // hooks run.
    placeSubviewLayer(*this, subviews_, std::max(index1, index2));
    placeSubviewLayer(*this, subviews_, std::min(index1, index2));
    UIDisplayTickRequest();
}

void UIView::bringSubviewToFront(const UIView* view) {
    UIKitCheckMainThread("UIView bringSubviewToFront");
    std::size_t at = indexOfSubview(subviews_, view);
    // A view that is not a subview here, or nil, is ignored without an exception.
    if (at == subviews_.size()) return;
    auto subview = subviews_[at];  // the move changes the list
    UIViewTree::move(subview, selfView(), subviews_.size());
}

void UIView::sendSubviewToBack(const UIView* view) {
    UIKitCheckMainThread("UIView sendSubviewToBack");
    std::size_t at = indexOfSubview(subviews_, view);
    if (at == subviews_.size()) return;
    auto subview = subviews_[at];  // the move changes the list
    UIViewTree::move(subview, selfView(), 0);
}

void UIView::removeFromSuperview() {
    UIKitCheckMainThread("UIView removeFromSuperview");
    if (superview_.expired()) return;
    UIViewTree::move(selfView(), nullptr, 0);
}

bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    for (const UIView* v = this; v;) {
        // A view counts as its own descendant. The move relies on this to make a first responder
        // give up its role when it is itself the view that leaves.
        if (v == view) return true;
        auto up = v->superview_.lock();
        v = up.get();
    }
    return false;
}

// The move hooks do nothing by default.
void UIView::willMoveToSuperview(const std::shared_ptr<UIView>&) {}
void UIView::didMoveToSuperview() {}
void UIView::willMoveToWindow(const std::shared_ptr<UIWindow>&) {}
void UIView::didMoveToWindow() {}
void UIView::didAddSubview(const std::shared_ptr<UIView>&) {}
void UIView::willRemoveSubview(const std::shared_ptr<UIView>&) {}

// Autoresizing: along one axis, the flexible parts among the leading margin,
// the size and the trailing margin share the change of the superview's size in
// proportion to their current lengths (equally when those are all zero).
namespace {

// Example: in a superview that grows from 100 to 140, a subview at 20 with length 60 has a
// trailing margin of 20. If size and trailing margin are flexible, they share 40 as 60 to 20, so
// the length grows by 30 to 90, the origin stays at 20 and the trailing margin becomes 30.
void resizeAxis(CGFloat& origin, CGFloat& length, CGFloat oldSuperLength, CGFloat delta, bool flexibleLead,
                bool flexibleSize, bool flexibleTrail) {
    // The trailing margin is negative when the subview reaches past the superview's end.
    CGFloat lead = origin, size = length, trail = oldSuperLength - origin - length;
    CGFloat parts[3] = {flexibleLead ? lead : 0, flexibleSize ? size : 0, flexibleTrail ? trail : 0};
    int count = int(flexibleLead) + int(flexibleSize) + int(flexibleTrail);
    // With nothing flexible on this axis the origin and length stay, and the equal split below
    // cannot divide by zero.
    if (count == 0) return;
    CGFloat total = parts[0] + parts[1] + parts[2];
    auto share = [&](int i, bool flexible) -> CGFloat {
        if (!flexible) return 0;
        // The equal split also covers a negative total, not just zero. A subview of length 0 whose
        // size alone is flexible takes the whole change.
        return total > 0 ? delta * parts[i] / total : delta / count;
    };
    // The trailing margin's share is not stored: it is what remains once origin and length are
    // set.
    origin += share(0, flexibleLead);
    length += share(1, flexibleSize);
}

}  // namespace

// The layer must already have its new bounds when this is called, as the new size is read from it
// and only the old one is passed in.
void UIViewTree::boundsSizeChanged(UIView& view, CGSize oldSize) {
    CGSize newSize = view.layer_->bounds().size;
    // With an unchanged size, as when only the bounds origin moved, a new display tick is enough
    // and no subview is resized.
    if (newSize.width == oldSize.width && newSize.height == oldSize.height) {
        UIDisplayTickRequest();
        return;
    }
    if (view.autoresizesSubviews_) {
        // A copy, so that code run by setFrame can change the subviews without breaking the loop.
        auto subviews = view.subviews_;
        for (const auto& subview : subviews) {
            UIViewAutoresizing mask = subview->autoresizingMask_;
            if (mask == UIViewAutoresizingNone) continue;
            CGRect frame = subview->frame();
            resizeAxis(frame.origin.x, frame.size.width, oldSize.width, newSize.width - oldSize.width,
                       mask & UIViewAutoresizingFlexibleLeftMargin, mask & UIViewAutoresizingFlexibleWidth,
                       mask & UIViewAutoresizingFlexibleRightMargin);
            resizeAxis(frame.origin.y, frame.size.height, oldSize.height, newSize.height - oldSize.height,
                       mask & UIViewAutoresizingFlexibleTopMargin, mask & UIViewAutoresizingFlexibleHeight,
                       mask & UIViewAutoresizingFlexibleBottomMargin);
            // Both axes are worked out first, so the subview's frame is set once.
            subview->setFrame(frame);
        }
    }
    // Only the Redraw mode asks for the content to be drawn again here; layout is asked for in
    // every mode.
    if (view.contentMode_ == UIViewContentMode::Redraw) view.layer_->setNeedsDisplay();
    view.setNeedsLayout();
}

// A handle on a view that does not keep it alive: the anchor list of VKView
// holds its anchored views through these, so that a view anchored to a
// sibling can still go away with its superview.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class UIView;

class VKViewProxy : public NSObject {
public:
    static std::shared_ptr<VKViewProxy> initWithView(const std::shared_ptr<UIView>& view);

    std::string className() const override { return "VKViewProxy"; }

    // The view; nil once it has gone.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }

    std::size_t hash() const override;

protected:
    // Equal to another proxy whose view is equal to this one's.
    bool equals(const NSObject& other) const override;

private:
    std::weak_ptr<UIView> view_;
};

// A control-based view for interface files that
// - turns its moves in and out of windows and superviews into appear and
//   disappear calls on a delegate (normally its VKViewController),
// - can cap its height (maxHeight), and
// - moves or stretches the views anchored to it (its y-anchors) when its own
//   frame changes, so that a column of views follows a view that grows.
//
// The cap and the anchors follow every frame set, however it is set (through
// a plain UIView reference, by autoresizing, by a controller placing its view).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "UIKit/UIControl.h"

class NSMutableArray;
class NSString;

// What a VKView tells its delegate; each call comes with NO.
class VKViewDelegate {
public:
    virtual ~VKViewDelegate() = default;
    virtual void viewWillAppear(bool animated) = 0;
    virtual void viewDidAppear(bool animated) = 0;
    virtual void viewWillDisappear(bool animated) = 0;
    virtual void viewDidDisappear(bool animated) = 0;
};

// Display states of a VKView.
enum : int64_t {
    VKViewDisplayStateInitial = 0,
    VKViewDisplayStateWillAppear = 1,
    VKViewDisplayStateDidAppear = 2,
    VKViewDisplayStateWillDisappear = 3,
    VKViewDisplayStateDidDisappear = 4,
};

class VKView : public UIControl {
public:
    std::string className() const override { return "VKView"; }

    std::shared_ptr<VKViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(const std::shared_ptr<VKViewDelegate>& delegate) { viewDelegate_ = delegate; }

    int64_t displayState() const { return displayState_; }
    // Sends the delegate the call of the new state; the current state again sends nothing.
    void setDisplayState(int64_t state);
    bool inWindow() const { return inWindow_; }

    // 0: no cap.
    float maxHeight() const { return maxHeight_; }
    void setMaxHeight(float height) { maxHeight_ = height; }

    // The anchored views, as VKViewProxy objects in the order added; nil until the first.
    std::shared_ptr<NSMutableArray> yAnchorForArray() const { return yAnchorForArray_; }
    // Adds an anchored view (once; nil does nothing). Reading it answers nil.
    void setYAnchorFor(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIView> yAnchorFor() const { return nullptr; }

    // How this view follows when it is anchored to another VKView.
    bool yAnchorLockBottom() const { return yAnchorLockBottom_; }
    void setYAnchorLockBottom(bool lock) { yAnchorLockBottom_ = lock; }
    bool yAnchorInverseLock() const { return yAnchorInverseLock_; }
    void setYAnchorInverseLock(bool lock) { yAnchorInverseLock_ = lock; }
    bool yAnchorLockPosition() const { return yAnchorLockPosition_; }
    void setYAnchorLockPosition(bool lock) { yAnchorLockPosition_ = lock; }

    // Sets the frame, cut to maxHeight, and moves the anchored views after it.
    void setFrame(CGRect frame) override;

    // Loads the interface file of that name (nil: the class's name) with this
    // view as owner and takes the contents of its first object when that is a
    // view. Without such a file it logs "Could not find any nib named <name>"
    // and leaves the view as it is. Answers the view.
    std::shared_ptr<VKView> initWithNibName(const std::shared_ptr<NSString>& name);
    std::shared_ptr<VKView> loadNibName(const std::shared_ptr<NSString>& name);
    // Takes the frame of a loaded view and its subviews, in order, on top of its own.
    virtual void replaceContentsWith(const std::shared_ptr<UIView>& view);

    // Moves the anchored views for a change of this view's frame from old to new.
    void frameChangedFrom(CGRect oldFrame, CGRect newFrame);

    void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) override;
    void didMoveToWindow() override;
    void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) override;
    void didMoveToSuperview() override;

    // Outlets of an interface file: "yAnchorFor" adds an anchored view.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<VKViewDelegate> viewDelegate_;
    int64_t displayState_ = VKViewDisplayStateInitial;
    bool inWindow_ = false;
    float maxHeight_ = 0;
    std::shared_ptr<NSMutableArray> yAnchorForArray_;
    bool yAnchorLockBottom_ = false;
    bool yAnchorInverseLock_ = false;
    bool yAnchorLockPosition_ = false;
};

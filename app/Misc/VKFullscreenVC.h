// Shows a view (the content view) fullscreen: takes it out of its place into
// a black, clipping container that covers a host view (the key window unless
// another host is given) below the status bar, and later puts it back, each
// way at once or with a zoom. Zoom mode 1 moves the content view itself and
// leaves an empty proxy view in its place; mode 2 leaves the content view
// where it is and moves its subviews.
//
// Making one: fullscreenControllerOnView is the only way. The controller
// holds a reference to itself from then until its zoom-back has finished (or
// its owner releases it), so it lives at least that long even when the caller
// lets go of it earlier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "Misc/VKViewController.h"

class UIButton;
class VKFullscreenVC;

// What a fullscreen controller tells its delegate. Every call is optional:
// the defaults answer false ("not implemented") and do nothing.
class VKFullscreenDelegate {
public:
    virtual ~VKFullscreenDelegate() = default;
    virtual bool willGoFullscreen(const std::shared_ptr<UIView>&) { return false; }
    virtual bool didGoFullscreen(const std::shared_ptr<UIView>&) { return false; }
    virtual bool willEndFullscreen(const std::shared_ptr<UIView>&) { return false; }
    virtual bool didEndFullscreen(const std::shared_ptr<UIView>&) { return false; }
    // From the controller's destruction: the controller is no longer shared.
    virtual bool willDeallocFullscreen(VKFullscreenVC&) { return false; }
    // The view container and, for both rectangles, its current frame.
    virtual bool fullscreenContainerDidChangeFrameFromTo(const std::shared_ptr<UIView>&, CGRect, CGRect) {
        return false;
    }
};

class VKFullscreenVC : public VKViewController {
    struct Private {};

public:
    // Only for the factory (the token is private).
    explicit VKFullscreenVC(Private) {}
    ~VKFullscreenVC() override;

    // A controller for the view in zoom mode method (1 or 2), holding itself
    // until its zoom-back finishes.
    static std::shared_ptr<VKFullscreenVC> fullscreenControllerOnView(const std::shared_ptr<UIView>& view,
                                                                      int32_t method);

    std::string className() const override { return "VKFullscreenVC"; }

    std::shared_ptr<UIView> contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<UIView>& view) { contentView_ = view; }
    std::shared_ptr<UIView> viewContainer() const { return viewContainer_; }
    // The host; the key window when none is set before the view loads.
    std::shared_ptr<UIView> fullscreenContainer() const { return fullscreenContainer_; }
    void setFullscreenContainer(const std::shared_ptr<UIView>& host) { fullscreenContainer_ = host; }
    std::shared_ptr<UIView> proxyView() const { return proxyView_; }
    std::shared_ptr<VKFullscreenDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VKFullscreenDelegate>& delegate) { delegate_ = delegate; }
    bool addCloseButton() const { return addCloseButton_; }
    // Shows or hides the close button at once (which loads the view).
    void setAddCloseButton(bool add);
    std::shared_ptr<UIButton> closeButton() const { return closeButton_; }
    bool isFullscreen() const { return isFullscreen_; }
    NSTimeInterval animationDuration() const { return animationDuration_; }
    void setAnimationDuration(NSTimeInterval duration) { animationDuration_ = duration; }
    int32_t zoomMode() const { return zoomMode_; }

    void goFullscreen(bool animated);
    void goBack(bool animated);
    // The close button's action: goBack animated.
    void closeFullscreen(const id& sender);
    // Lays the view out for the status bar's orientation and frame.
    void updateViewAccordingToStatusBar(const id& sender);
    void createAndPlaceCloseButton();
    void removeCloseButton();
    void postActionsForGoFullscreen();
    // The end of the zoom-back: puts the content back, takes the view off the
    // host and lets go of the controller's reference to itself. Runs once.
    void postActionsForZoomingDownFromFullscreen();
    // For an owner that goes while the view is still fullscreen: lets go of the
    // controller's reference to itself without zooming back or touching the
    // views, which then go with their host.
    void releaseSelfReference();

    bool loadView() override;
    void viewDidLoad() override;
    void frameDidChangeInView(const std::shared_ptr<UIView>& view, CGRect from, CGRect to) override;

private:
    void initFullscreenControllerWithView(const std::shared_ptr<UIView>& view, int32_t method);
    // Opens the zoom's animation block with the finishing step as its did-stop selector.
    void beginZoomAnimation(UIViewAnimationDidStopSelector didStop);

    std::shared_ptr<VKFullscreenVC> selfReference_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> viewContainer_;
    std::shared_ptr<UIView> fullscreenContainer_;
    std::shared_ptr<UIView> proxyView_;
    std::weak_ptr<VKFullscreenDelegate> delegate_;
    std::shared_ptr<UIButton> closeButton_;
    bool addCloseButton_ = false;
    bool isFullscreen_ = false;
    bool didTearDown_ = false;
    NSTimeInterval animationDuration_ = 0.2;
    int32_t zoomMode_ = 1;
};

// The loader's overlay screen, loaded from the interface file named after the
// class: a dimming backdrop and a panel that slides down from above, in which
// a card hangs from two ropes (LineDrawingView, DrawingHelper).
//
// The frame clock is update, a delayed perform every 0.02 s: it marks both
// rope views for display where their ropes were drawn (the physics step runs
// in the physics view's drawing, which adds where the ropes are now) and, once the closing pull has taken the
// attachment point more than 200 points above the view, sends the close callback to its delegate and stops. Each
// pending update keeps the controller alive; whoever removes the overlay at once cancels them (see
// Loader::removeFromSuper).
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIViewController.h"

class DrawingHelper;
class LineDrawingView;
class UILabel;
class UIView;

class LoadingViewController : public UIViewController {
public:
    void viewDidLoad() override;
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;
    // Never turns.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Starts the closing pull: the backdrop goes at once, the anchors are
    // pulled up, and selector is sent to delegate (held strongly) when the
    // card has left the screen.
    void startClosingWithDelegate(const id& delegate, NSSelector selector);
    // One tick of the frame clock (see the top of this file).
    virtual void update();
    // The 4-inch screen: the backdrop covers all of it.
    void setupForLargeScreen();

    // The interface file's outlets.
    void setValueForKey(const id& value, const std::string& key) override;
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIView>& alphaView() const { return alphaView_; }
    const std::shared_ptr<UILabel>& topLabel() const { return topLabel_; }
    const std::shared_ptr<UILabel>& bottomLabel() const { return bottomLabel_; }
    const std::shared_ptr<UILabel>& fpsLabel() const { return fpsLabel_; }
    const std::shared_ptr<LineDrawingView>& loaderView() const { return loaderView_; }
    const std::shared_ptr<DrawingHelper>& drawingHelper() const { return drawingHelper_; }
    const std::shared_ptr<UIView>& loadingImage() const { return loadingImage_; }
    const id& delegate() const { return delegate_; }
    const NSSelector& closeSelector() const { return closeSelector_; }

    std::string className() const override { return "LoadingViewController"; }

private:
    void scheduleUpdate();

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> alphaView_;
    std::shared_ptr<UILabel> topLabel_;
    std::shared_ptr<UILabel> bottomLabel_;
    std::shared_ptr<UILabel> fpsLabel_;
    std::shared_ptr<LineDrawingView> loaderView_;
    std::shared_ptr<DrawingHelper> drawingHelper_;
    std::shared_ptr<UIView> loadingImage_;
    id delegate_;
    NSSelector closeSelector_;
};

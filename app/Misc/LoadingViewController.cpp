#include "Misc/LoadingViewController.h"

#include "Foundation/NSBundle.h"
#include "Misc/DrawingHelper.h"
#include "Misc/LineDrawingView.h"
#include "Misc/VerletPoint.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

namespace {

constexpr NSTimeInterval kUpdateInterval = 0.02;
// The card has left the screen once the attachment point is this high.
constexpr double kGoneY = -200;
constexpr NSTimeInterval kSlideDuration = 0.4;
constexpr CGRect kPanelAbove = {{0, -500}, {320, 480}};
constexpr CGRect kPanelInPlace = {{0, 0}, {320, 480}};
constexpr CGRect kLargeScreenBackdrop = {{0, 0}, {320, 568}};

template <class T>
void takeOutlet(std::shared_ptr<T>& outlet, const id& value) {
    outlet = as<T>(value);
}

}  // namespace

void LoadingViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "contentView")
        takeOutlet(contentView_, value);
    else if (key == "alphaView")
        takeOutlet(alphaView_, value);
    else if (key == "topLabel")
        takeOutlet(topLabel_, value);
    else if (key == "bottomLabel")
        takeOutlet(bottomLabel_, value);
    else if (key == "fpsLabel")
        takeOutlet(fpsLabel_, value);
    else if (key == "loaderView")
        takeOutlet(loaderView_, value);
    else if (key == "drawingHelper")
        takeOutlet(drawingHelper_, value);
    else if (key == "loadingImage")
        takeOutlet(loadingImage_, value);
    else
        UIViewController::setValueForKey(value, key);
}

void LoadingViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (topLabel_) topLabel_->setText(NSLocalizedString("LOADER_LOADING", ""));
    if (bottomLabel_) bottomLabel_->setText(NSLocalizedString("LOADER_PLEASE_WAIT", ""));
    if (resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) setupForLargeScreen();
    if (fpsLabel_) fpsLabel_->setText("");

    if (loaderView_) loaderView_->setLoadingImage(loadingImage_);
    if (drawingHelper_) drawingHelper_->setStickProvider(loaderView_);
    if (loaderView_) loaderView_->setup();

    scheduleUpdate();

    if (contentView_) {
        contentView_->setFrame(kPanelAbove);
        auto panel = contentView_;
        UIView::animateWithDuration(kSlideDuration, [panel] { panel->setFrame(kPanelInPlace); });
    }
}

void LoadingViewController::viewDidUnload() {
    contentView_ = nullptr;
    alphaView_ = nullptr;
    topLabel_ = nullptr;
    bottomLabel_ = nullptr;
    fpsLabel_ = nullptr;
    loaderView_ = nullptr;
    drawingHelper_ = nullptr;
    loadingImage_ = nullptr;
    UIViewController::viewDidUnload();
}

void LoadingViewController::didReceiveMemoryWarning() { UIViewController::didReceiveMemoryWarning(); }

bool LoadingViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) { return false; }

void LoadingViewController::startClosingWithDelegate(const id& delegate, NSSelector selector) {
    delegate_ = delegate;
    closeSelector_ = std::move(selector);
    if (alphaView_) alphaView_->setAlpha(0);
    if (loaderView_) loaderView_->startClosing();
}

void LoadingViewController::scheduleUpdate() {
    performAfterDelay(shared_from_this(),
                      {"update", [](const id& target, const id&) { as<LoadingViewController>(target)->update(); }},
                      nullptr, kUpdateInterval);
}

void LoadingViewController::update() {
    // The close callback may drop the last other reference to this controller.
    auto keepAlive = shared_from_this();
    auto sendClose = [this] {
        // The callback is sent once; it may replace this controller's delegate.
        auto delegate = std::move(delegate_);
        auto selector = std::move(closeSelector_);
        delegate_ = nullptr;
        closeSelector_ = {};
        if (delegate && selector.perform) selector.perform(delegate, nullptr);
    };
    // An overlay that is no longer in a window is never drawn, so its
    // physics (and with it the end test below) stands still: the loop stops
    // here instead of running for ever. If the closing pull had started, the
    // overlay is gone already and the close is done.
    if (!isViewLoaded() || !view()->window()) {
        sendClose();
        return;
    }
    if (loaderView_) loaderView_->setNeedsRopeDisplay();
    if (drawingHelper_) drawingHelper_->setNeedsRopeDisplay();
    auto attachment = loaderView_ ? loaderView_->attachmentPoint() : nullptr;
    if (attachment && attachment->position().y < kGoneY) {
        sendClose();
        return;
    }
    scheduleUpdate();
}

void LoadingViewController::setupForLargeScreen() {
    if (alphaView_) alphaView_->setFrame(kLargeScreenBackdrop);
}

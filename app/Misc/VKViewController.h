// A view controller on a plain object: it finds its interface file by class
// name, loads its view lazily with itself as the file's owner, keeps a load
// state, can swap its view for another file's with a cross-fade, watches its
// view's frame and offers empty hooks for subclasses. It gets no appearance
// calls from the platform; a VKView as its view sends them.
//
// Making one: VKViewController::make<T>(nibName) makes a T and runs its
// initWithNibName (a nil name looks the file up by class name).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSObject.h"
#include "Misc/VKView.h"

class NSBundle;
class NSString;
class UIView;

// A receiver that can hold the main focus.
class VKFocusProtocol {
public:
    virtual ~VKFocusProtocol() = default;
    virtual bool gotMainFocus() const = 0;
    virtual void setGotMainFocus(bool focus) = 0;
};

// Load states of a VKViewController.
enum : int32_t {
    VKViewLoadStateNotLoaded = 1,
    VKViewLoadStateLoading = 2,
    VKViewLoadStateSwitchingNib = 3,
    VKViewLoadStateLoaded = 4,
    VKViewLoadStateUnloading = 5,
    VKViewLoadStateDeallocating = 6,
};

class VKViewController : public NSObject, public VKViewDelegate, public VKFocusProtocol, public NSKeyValueObserver {
public:
    VKViewController() = default;
    ~VKViewController() override;

    template <class T = VKViewController>
    static std::shared_ptr<T> make(const std::shared_ptr<NSString>& nibName = nullptr) {
        auto controller = std::make_shared<T>();
        controller->initWithNibName(nibName);
        return controller;
    }

    // The init step: zero rectForView, state 1, follows memory warnings; then
    // the file to load: the name given when it is not empty, else the first
    // name among the class's own and its registered superclasses' (up to,
    // not including, VKViewController) that the main bundle has a nib for.
    // The bundle is not read.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle = nullptr);

    std::string className() const override { return "VKViewController"; }
    std::shared_ptr<NSString> description() const override;

    // Whether the main bundle has a nib of that name (NO for nil or empty).
    static bool nibForNibNameExists(const std::shared_ptr<NSString>& name);

    // The view, loaded on first use (not while loading or being destroyed).
    std::shared_ptr<UIView> view();
    // Takes a view: placed just above the old one in the old one's superview,
    // which leaves unless a nib switch is under way; the frame observation
    // and a VKView's delegate move to the new view.
    virtual void setView(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIView> oldView() const { return oldView_; }

    int32_t viewLoadState() const { return viewLoadState_; }
    bool viewIsLoading() const { return viewLoadState_ == VKViewLoadStateLoading; }
    bool viewLoaded() const { return viewLoadState_ == VKViewLoadStateLoaded; }
    bool isViewLoaded() const { return viewLoaded(); }

    // The frame the view gets when it loads; once there is a view, its frame.
    CGRect rectForView() const;
    void setRectForView(CGRect rect) { rectForView_ = rect; }

    std::shared_ptr<NSString> shouldLoadNibNamed() const { return shouldLoadNibNamed_; }
    void setShouldLoadNibNamed(const std::shared_ptr<NSString>& name) { shouldLoadNibNamed_ = name; }
    std::shared_ptr<NSString> currentNibName() const { return currentNibName_; }

    // Focus: YES loads the view when there is none and sends gainedMainFocus,
    // NO sends lostMainFocus; an unchanged value does nothing.
    bool gotMainFocus() const override { return gotMainFocus_; }
    void setGotMainFocus(bool focus) override;
    virtual void gainedMainFocus();
    virtual void lostMainFocus();

    // Loading and unloading.
    void viewShouldLoad();
    // Loads the nib from the main bundle with this controller as owner;
    // answers whether it yielded objects. A missing nib raises, as the
    // platform's loading does.
    bool loadNibNamed(const std::shared_ptr<NSString>& name);
    void viewShouldUnload();
    void unloadView(const std::shared_ptr<UIView>& view);

    // Swaps the view for the nib's with a 0.3 s cross-fade. Answers NO, and
    // changes nothing, for a name the main bundle has no nib for.
    bool switchAndLoadNibNamed(const std::shared_ptr<NSString>& name);
    void switchNibAnimationPostActions();

    // Builds the view instead of a nib. Optional: the default answers false
    // ("not implemented"); an override builds the view, sets it with setView
    // and answers true.
    virtual bool loadView() { return false; }

    // Hooks for subclasses; empty here.
    virtual void viewDidLoad() {}
    void viewWillAppear(bool) override {}
    void viewDidAppear(bool) override {}
    void viewWillDisappear(bool) override {}
    void viewDidDisappear(bool) override {}
    virtual void willSwitchNib() {}
    virtual void didStartSwitchingNib() {}
    virtual void finishedFirstHalfSwitchingNib() {}
    virtual void didFinishSwitchingNib() {}
    virtual void didReceiveMemoryWarning() {}
    virtual void viewDidUnload() {}
    virtual void frameNotificationPriorToFrameSetInView(const std::shared_ptr<UIView>&) {}
    virtual void frameNotificationAfterFrameSetInView(const std::shared_ptr<UIView>&) {}
    virtual void frameDidChangeInView(const std::shared_ptr<UIView>&, CGRect, CGRect) {}

    // Outlets of the owner of a nib: "view" goes through setView; subclasses
    // take their own keys and pass the rest up.
    void setValueForKey(const id& value, const std::string& key) override;

    // The frame observation of the view.
    void observeValueForKeyPath(const std::string& keyPath, const id& object,
                                const std::shared_ptr<NSDictionary>& change, void* context) override;

protected:
    std::shared_ptr<VKViewController> selfController() {
        return std::static_pointer_cast<VKViewController>(shared_from_this());
    }
    void setViewLoadState(int32_t state) { viewLoadState_ = state; }

private:
    void placeView(const std::shared_ptr<UIView>& view);

    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIView> oldView_;
    int32_t viewLoadState_ = VKViewLoadStateNotLoaded;
    bool gotMainFocus_ = false;
    bool observingMemoryWarnings_ = false;
    CGRect rectForView_ = CGRectZero;
    std::shared_ptr<NSString> shouldLoadNibNamed_;
    std::shared_ptr<NSString> currentNibName_;
};

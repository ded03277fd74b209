/*
 * Takes a view through the states in viewLoadState_, which steer the other methods: view() starts
 * a load from NotLoaded, setView leaves the old view in place during a nib switch, and the
 * controller's own view reports frame changes once it is Loaded. viewShouldLoad asks loadView
 * first and then the nib, whose view arrives through setValueForKey and setView. initWithNibName
 * picks the nib name and so comes before the first load. A nib switch goes on after
 * switchAndLoadNibNamed returns, until the animation calls switchNibAnimationPostActions.
 */
#include "Misc/VKViewController.h"

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationSelectors.h"

namespace {
// The context of the nib switch's animation block.
char kSwitchNibContext[] = "switchnib";
}  // namespace

void VKViewController::initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>&) {
    rectForView_ = CGRectZero;
    viewLoadState_ = VKViewLoadStateNotLoaded;
    // The block holds a plain pointer to this controller, so the destructor has to remove the
    // observer; observingMemoryWarnings_ tells it whether one was added.
    NSNotificationCenter::defaultCenter()->addObserver(
        self(), [this](const std::shared_ptr<NSNotification>&) { didReceiveMemoryWarning(); },
        UIApplicationDidReceiveMemoryWarningNotification, nullptr);
    observingMemoryWarnings_ = true;

    if (nibName && nibName->length() > 0) {
        shouldLoadNibNamed_ = nibName;
        return;
    }
    std::string name = className();
    // For a class B derived from A, itself derived from VKViewController, the names tried are B
    // and then A. When neither has a nib, no name is set and viewShouldLoad has no nib to load.
    while (name != "VKViewController" && !name.empty()) {
        auto candidate = NSStr(name);
        if (nibForNibNameExists(candidate)) {
            shouldLoadNibNamed_ = candidate;
            return;
        }
        const NSClass* cls = NSClassFromString(name);
        if (!cls) break;
        name = cls->superclassName();
    }
}

VKViewController::~VKViewController() {
    // Set first, so that a call of view() during the teardown returns what is there instead of
    // starting a load.
    viewLoadState_ = VKViewLoadStateDeallocating;
    if (observingMemoryWarnings_) NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (auto vkView = as<VKView>(view_)) vkView->setViewDelegate(nullptr);
    VKViewController::setView(nullptr);
    shouldLoadNibNamed_ = nullptr;
    currentNibName_ = nullptr;
}

bool VKViewController::nibForNibNameExists(const std::shared_ptr<NSString>& name) {
    if (!name || name->length() == 0) return false;
    auto path = NSBundle::mainBundle()->pathForResource(name->text(), "nib");
    return path && path->length() > 0;
}

std::shared_ptr<UIView> VKViewController::view() {
    // Code that runs during the load, such as viewDidLoad, may call view(); it gets the view as it
    // stands, possibly nil, and does not start the load again.
    if (viewLoadState_ == VKViewLoadStateDeallocating || viewLoadState_ == VKViewLoadStateLoading) return view_;
    if (viewLoadState_ != VKViewLoadStateNotLoaded && view_) return view_;
    viewShouldLoad();
    return view_;
}

void VKViewController::setView(const std::shared_ptr<UIView>& view) {
    if (view == view_) return;
    auto old = view_;
    if (old) {
        if (auto superview = old->superview()) {
            // The new view goes in while the old one still marks the place. During a nib switch
            // the old view stays in the superview so that it can fade out.
            if (view) superview->insertSubviewAbove(view, old.get());
            if (viewLoadState_ != VKViewLoadStateSwitchingNib) old->removeFromSuperview();
        }
        if (auto oldVK = as<VKView>(old)) oldVK->setViewDelegate(nullptr);
        old->removeObserver(static_cast<NSKeyValueObserver*>(this), "frame");
    }
    view_ = view;
    if (view) {
        // Shares ownership with self() but points to the observer base, the same pointer that
        // removeObserver is given above; with several base classes it can differ from the address
        // of the object.
        auto observer = std::shared_ptr<NSKeyValueObserver>(self(), static_cast<NSKeyValueObserver*>(this));
        view->addObserver(observer, "frame",
                          NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew | NSKeyValueObservingOptionPrior,
                          nullptr);
        if (auto newVK = as<VKView>(view)) newVK->setViewDelegate(std::dynamic_pointer_cast<VKViewDelegate>(self()));
    }
}

CGRect VKViewController::rectForView() const { return view_ ? view_->frame() : rectForView_; }

void VKViewController::setGotMainFocus(bool focus) {
    if (focus == gotMainFocus_) return;
    gotMainFocus_ = focus;
    if (focus) {
        if (!view_) view();
        gainedMainFocus();
    } else {
        lostMainFocus();
    }
}

void VKViewController::gainedMainFocus() { gotMainFocus_ = true; }

void VKViewController::lostMainFocus() { gotMainFocus_ = false; }

void VKViewController::viewShouldLoad() {
    viewLoadState_ = VKViewLoadStateLoading;
    // The nib is tried when loadView answers false, and its existence is checked first, so a
    // missing nib is passed over here instead of raising.
    if (!loadView() && nibForNibNameExists(shouldLoadNibNamed_)) loadNibNamed(shouldLoadNibNamed_);
    if (view_ && !CGRectEqualToRect(rectForView_, CGRectZero)) view_->setFrame(rectForView_);
    // Runs in the Loading state: viewLoaded() still answers NO in the hook, and frame changes made
    // to the view there reach none of the frame hooks.
    viewDidLoad();
    viewLoadState_ = VKViewLoadStateLoaded;
}

bool VKViewController::loadNibNamed(const std::shared_ptr<NSString>& name) {
    shouldLoadNibNamed_ = name;
    auto objects = ::loadNibNamed(*NSBundle::mainBundle(), name ? name->text() : std::string(), self());
    currentNibName_ = name;
    return objects && objects->count() > 0;
}

void VKViewController::viewShouldUnload() {
    viewLoadState_ = VKViewLoadStateUnloading;
    unloadView(view_);
    viewDidUnload();
    // view_ still holds the view, but this state makes the next view() load anew.
    viewLoadState_ = VKViewLoadStateNotLoaded;
}

void VKViewController::unloadView(const std::shared_ptr<UIView>& view) {
    if (view) view->removeFromSuperview();
}

bool VKViewController::switchAndLoadNibNamed(const std::shared_ptr<NSString>& name) {
    if (!nibForNibNameExists(name)) {
        NSLogFormat("Could not switch to the nib named %@: the bundle has none", name);
        return false;
    }
    // Has to be set before loadNibNamed, because setView reads it to keep the old view in its
    // superview. oldView_ then holds that view while view_ takes the new one.
    viewLoadState_ = VKViewLoadStateSwitchingNib;
    willSwitchNib();
    oldView_ = view_;
    viewDidUnload();
    loadNibNamed(name);
    if (view_ && !CGRectEqualToRect(rectForView_, CGRectZero)) view_->setFrame(rectForView_);
    // Set ahead of the animation block, so that the new view starts at 0 and the block fades it to
    // 1.
    if (view_) view_->setAlpha(0);

    NSTimer::scheduledTimerWithTimeInterval(
        0.15, self(),
        [](const id& target, const std::shared_ptr<NSTimer>&) {
            as<VKViewController>(target)->finishedFirstHalfSwitchingNib();
        },
        nullptr, false);

    UIView::beginAnimations("", kSwitchNibContext);
    UIView::setAnimationBeginsFromCurrentState(false);
    UIView::setAnimationDelegate(self());
    UIView::setAnimationDidStopSelector(
        {"switchNibAnimationPostActions", [](const id& delegate, const std::string&, bool, void*) {
             if (auto controller = as<VKViewController>(delegate)) controller->switchNibAnimationPostActions();
         }});
    UIView::setAnimationDuration(0.3);
    if (oldView_) oldView_->setAlpha(0);
    if (view_) view_->setAlpha(1);
    UIView::commitAnimations();

    didStartSwitchingNib();
    return true;
}

void VKViewController::switchNibAnimationPostActions() {
    unloadView(oldView_);
    oldView_ = nullptr;
    // The hook still sees the SwitchingNib state; Loaded follows it.
    didFinishSwitchingNib();
    viewLoadState_ = VKViewLoadStateLoaded;
}

std::shared_ptr<NSString> VKViewController::description() const {
    auto nibName = currentNibName_ ? currentNibName_ : shouldLoadNibNamed_;
    id viewText = view_ ? id(view_->description()) : id(NSStr("nil - probably not loaded yet"));
    return NSString::stringWithFormat("%@, gotMainFocus: %@, nibname: %@, view: %@", NSObject::description(),
                                      NSStr(gotMainFocus_ ? "YES" : "NO"), nibName, viewText);
}

void VKViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "view") {
        setView(as<UIView>(value));
        return;
    }
    NSObject::setValueForKey(value, key);
}

void VKViewController::observeValueForKeyPath(const std::string& keyPath, const id& object,
                                              const std::shared_ptr<NSDictionary>& change, void*) {
    const auto position = keyPath.find("frame");
    if (position == std::string::npos) return;
    id observed = object;
    // In "view.frame" the word is found at 5, and substr(0, 4) gives "view", the path to the view;
    // for plain "frame" the object itself is the view.
    if (position > 0) observed = object ? object->valueForKeyPath(keyPath.substr(0, position - 1)) : nullptr;
    auto view = as<UIView>(observed);
    if (!view) return;
    if (viewLoadState_ != VKViewLoadStateLoaded && view == view_) return;

    CGRect oldFrame = CGRectNull;
    if (auto oldValue = change ? as<NSValue>(change->objectForKey(NSStr(NSKeyValueChangeOldKey))) : nullptr)
        oldFrame = CGRectValue(*oldValue);
    CGRect newFrame = CGRectNull;
    // The change dictionary tells whether there is a new value, but the value is read from the
    // object. A frame that is not supplied stays CGRectNull.
    if (change && change->objectForKey(NSStr(NSKeyValueChangeNewKey))) {
        if (auto current = object ? as<NSValue>(object->valueForKeyPath(keyPath)) : nullptr)
            newFrame = CGRectValue(*current);
    }
    auto prior = change ? as<NSNumber>(change->objectForKey(NSStr(NSKeyValueChangeNotificationIsPriorKey))) : nullptr;
    // The prior option brings an extra notification ahead of each change; it ends here, before the
    // frames are compared.
    if (prior && prior->boolValue()) {
        frameNotificationPriorToFrameSetInView(view);
        return;
    }
    if (!CGRectEqualToRect(oldFrame, newFrame)) frameDidChangeInView(view, oldFrame, newFrame);
    frameNotificationAfterFrameSetInView(view);
}

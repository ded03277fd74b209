// Views: rectangles in a tree, each backed by a layer that it owns and
// manages as the layer's delegate. Geometry and appearance (frame, bounds,
// center, transform, alpha, hidden, clipsToBounds, backgroundColor, opaque)
// are read from and written to the layer.
//
// Making a view: UIView::make<T>(frame, constructor arguments...) makes a T
// with std::make_shared and then runs its init step, initWithFrame, which
// makes the layer and attaches the view to it. A subclass that builds
// subviews overrides initWithFrame and calls the base first; a view is used
// only after its init step.
//
// The tree: a superview holds its subviews strongly, a subview its superview
// weakly. Moving a view calls, in this order, the old superview's
// willRemoveSubview, the view's willMoveToSuperview, willMoveToWindow (on the
// view and every view below it, when the window changes), the move itself,
// didMoveToWindow (the same views), didMoveToSuperview and the new
// superview's didAddSubview.
//
// Layout and display are deferred: setNeedsLayout and setNeedsDisplay mark
// the view, and the display tick (see UIScreenFrame.h) lays out top-down and
// draws at the end of the run-loop pass. A layer changes without animation
// except inside a view-animation block.
//
// Key-value observation: "frame", "bounds", "center" and "alpha" are
// announced by their setters (with prior notices when asked for), and
// valueForKey reads them as NSValues and an NSNumber.
//
// Main thread only: anything else raises NSInternalInconsistencyException.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "QuartzCore/CALayerDelegate.h"
#include "UIKit/UINibAwaking.h"
#include "UIKit/UIResponder.h"

struct CGAffineTransform;
class CALayer;
class NSCoder;
class UIColor;
class UIEvent;
class UIGestureRecognizer;
class UIWindow;
// In UIKit/UIViewAnimationSelectors.h.
struct UIViewAnimationDidStopSelector;
struct UIViewAnimationWillStartSelector;

// How a view follows its superview's bounds (autoresizingMask), combined with |.
using UIViewAutoresizing = unsigned;
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

// Where a view's contents go in its bounds.
enum class UIViewContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// View animation options and curves, combined with |; the constants are in
// UIKit/UIViewAnimationOptions.h.
using UIViewAnimationOptions = unsigned long;
enum class UIViewAnimationCurve;

class UIView : public UIResponder, public CALayerDelegate, public UINibAwaking {
public:
    // Use make(): a view is usable only after its init step.
    UIView() = default;
    ~UIView() override;

    // Makes a T (UIView or a subclass) from the constructor arguments and
    // runs its initWithFrame.
    template <class T = UIView, class... Args>
    static std::shared_ptr<T> make(CGRect frame, Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        view->initWithFrame(frame);
        return view;
    }
    // The init step: makes the layer (makeLayer), becomes its delegate and
    // sets the frame. Subclasses call the base first.
    virtual void initWithFrame(CGRect frame);

    // Interface files (UIKit/UINib.h, UIKit/UINibCoding.h).
    //
    // Makes a T from the constructor arguments and runs its initWithCoder:
    // what a class's coder factory does.
    template <class T = UIView, class... Args>
    static std::shared_ptr<T> makeWithCoder(NSCoder& coder, Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        view->initWithCoder(coder);
        return view;
    }
    // The init step of a view read from an interface file, in place of
    // initWithFrame (which it does not call): makes the layer as
    // initWithFrame does, then reads the view's properties (frame,
    // autoresizing, backgroundColor, alpha, hidden, opaque, clipsToBounds,
    // userInteractionEnabled, multipleTouchEnabled, exclusiveTouch, tag,
    // contentMode); a key the file does not hold keeps the default.
    // Subclasses call their base first and then read their own keys, giving
    // the defaults their initWithFrame gives for the keys the file does not hold.
    virtual void initWithCoder(NSCoder& coder);
    // Told once the whole file is loaded (see UINibAwaking); empty here.
    void awakeFromNib() override;
    // (end of interface files)

    std::string className() const override { return "UIView"; }

    // The backing layer, made by makeLayer (a plain CALayer unless overridden)
    // during the init step.
    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // Geometry, in the superview's space (frame, center) or the view's own
    // (bounds). The frame is undefined under a transform other than identity,
    // as on the phone: then set bounds and center.
    // The setters are virtual, as every call is a message on the phone: a
    // subclass's override runs however the view is reached (a UIView
    // reference, autoresizing, the platform's own layout).
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const;
    virtual void setBounds(CGRect bounds);
    CGPoint center() const;
    virtual void setCenter(CGPoint center);
    // A 2-D transform about the center.
    CGAffineTransform transform() const;
    void setTransform(CGAffineTransform transform);
    // Pixels per point of the backing image: the screen's scale, 2.
    CGFloat contentScaleFactor() const;

    // Appearance.
    CGFloat alpha() const;
    void setAlpha(CGFloat alpha);
    bool isHidden() const;
    void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    // nil (the default) is no background.
    std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::shared_ptr<UIColor>& color);
    // A hint that the view fills its bounds with opaque colour; true by default.
    bool isOpaque() const;
    void setOpaque(bool opaque);

    // The tree.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    // Back to front.
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window the view is in, nil when none (a window is its own).
    std::shared_ptr<UIWindow> window() const;
    // Adds view on top of the subviews, taking it from its old superview; a
    // subview already moves to the top. A nil view, the view itself or one of
    // its ancestors raises NSInvalidArgumentException.
    void addSubview(const std::shared_ptr<UIView>& view);
    // An index past the end adds on top.
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index);
    // Next to sibling; a sibling that is not a subview adds on top (above) or
    // at the bottom (below).
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const UIView* sibling);
    // Swaps two subviews by index; an index past the end raises NSRangeException.
    void exchangeSubviewAtIndex(std::size_t index1, std::size_t index2);
    // Nothing for a view that is not a subview.
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    void removeFromSuperview();
    // Whether this view is view or below it.
    bool isDescendantOfView(const UIView* view) const;

    // Move hooks (see the top of this file for their order); empty by default.
    virtual void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(const std::shared_ptr<UIView>& subview);
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& subview);

    // The controller that manages this view: the next responder before the
    // superview. Set by the controller (held weakly).
    std::shared_ptr<UIResponder> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<UIResponder>& controller) { viewController_ = controller; }
    std::shared_ptr<UIResponder> nextResponder() const override;

    // Tags: 0 by default. viewWithTag searches this view and then below it,
    // depth first in subview order.
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    std::shared_ptr<UIView> viewWithTag(long tag);

    // Touch handling.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

    // Resizing: when a view's bounds change size and autoresizesSubviews is
    // on (the default), each subview's frame follows by its autoresizingMask.
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(UIViewAutoresizing mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    // ScaleToFill by default; Redraw redraws the view when its bounds change size.
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);

    // Layout. layoutIfNeeded lays out this view and the views below it that
    // need it, top-down, now.
    void setNeedsLayout();
    void layoutIfNeeded();
    // Places the subviews; empty by default.
    virtual void layoutSubviews();
    // The size that fits the view's content; the current size by default.
    virtual CGSize sizeThatFits(CGSize size);
    // Resizes the view to sizeThatFits of its bounds' size, keeping its origin.
    void sizeToFit();

    // Drawing: drawRect draws the view's backing image at the screen's scale
    // through a UIKit context (UIGraphicsGetCurrentContext) that is top-down in
    // points; marked views are drawn once at the end of the run-loop pass.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    // Empty by default. A view of a class that does not override it has no
    // backing image and shows only its background colour and subviews (an
    // override draws, whether or not it calls this one); so has a view of
    // empty bounds, which is not asked to draw.
    virtual void drawRect(CGRect rect);

    // Conversions between this view's space and view's (nil: this view's
    // window's), through every transform on the way; the views must share a
    // window or a root view.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // Hit testing on the model geometry (point in this view's space): the
    // deepest view under point, front first; nil when this view is hidden,
    // nearly transparent (alpha < 0.01), ignores touches, animates without
    // allowing interaction, or the point is outside.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event);
    // Whether point (in this view's space) is inside the bounds.
    virtual bool pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event);

    // Makes the first responder resign when it is this view or below it;
    // answers whether it did resign or there was none. With force a text
    // field or text view does not ask its delegate whether editing may end,
    // and a responder that still refuses loses the role anyway.
    bool endEditing(bool force);

    // Gesture recognizers, held strongly, in the order added; adding one
    // takes it from its old view, and the recognizer's view (held weakly) is
    // this view until it is removed. (add and remove live with the
    // recognizers, in UIView+Gestures.cpp.)
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    // Asked of the views a recognizer's touches landed in when it is about to
    // leave Possible: false keeps the gesture from beginning (a control's own
    // reading of its touches wins over a recognizer's). True by default.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer);

    // Key-value coding of "frame", "bounds", "center" (NSValues) and "alpha"
    // (an NSNumber); other keys go to NSObject.
    id valueForKey(const std::string& key) override;

    // The layer's delegate.
    bool displayLayer(CALayer& layer) override;
    void drawLayerInContext(CALayer& layer, const CGContextRef& context) override;
    void layoutSublayersOfLayer(CALayer& layer) override;
    // No action outside a view-animation block; inside one, the block's.
    std::optional<std::shared_ptr<CAAnimation>> actionForLayerForKey(CALayer& layer, const std::string& key) override;

    // View animations (UIViewAnimation*.cpp).
    //
    // A block animates the changes of animatable properties of views' layers
    // made in `animations` (each from the value its layer holds, or from the
    // value it shows with BeginFromCurrentState, to the new one; a change of
    // a property that animates already replaces that animation). The block's
    // completion runs on the main run loop when its animations end, with
    // finished false when every one of them was removed or replaced before
    // its end; a block that animates nothing (no duration, animations
    // switched off, nothing changed) completes on the next pass with true.
    // A duration or delay that is negative or not finite, nil animations
    // and options not built raise NSInvalidArgumentException.
    static void animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, UIViewAnimationOptions options,
                                    std::function<void()> animations, std::function<void(bool finished)> completion);
    static void animateWithDuration(NSTimeInterval duration, std::function<void()> animations,
                                    std::function<void(bool finished)> completion);
    static void animateWithDuration(NSTimeInterval duration, std::function<void()> animations);
    // Without a transition style, an animation block of that duration.
    static void transitionWithView(const std::shared_ptr<UIView>& view, NSTimeInterval duration,
                                   UIViewAnimationOptions options, std::function<void()> animations,
                                   std::function<void(bool finished)> completion);
    // Begin/commit blocks: 0.2 s and ease in-out unless set. The settings
    // apply to the innermost open block, to the changes made after them;
    // outside any block they raise NSInternalInconsistencyException, as does
    // a commit without its begin. The delegate (held until the block ends)
    // gets the will-start selector when the block's animations begin and the
    // did-stop selector when they end; an empty animation ID stands for none.
    static void beginAnimations(const std::string& animationID, void* context);
    static void commitAnimations();
    static void setAnimationDuration(NSTimeInterval duration);
    static void setAnimationDelay(NSTimeInterval delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationDelegate(const id& delegate);
    static void setAnimationWillStartSelector(UIViewAnimationWillStartSelector selector);
    static void setAnimationDidStopSelector(UIViewAnimationDidStopSelector selector);
    // Switched off, changes inside blocks take effect at once.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // (end of view animations)

protected:
    // The layer the init step makes (the platform's layer class).
    virtual std::shared_ptr<CALayer> makeLayer() const;
    std::shared_ptr<UIWindow> responderWindow() const override;
    // This view as a shared pointer of its own type.
    std::shared_ptr<UIView> selfView() { return std::static_pointer_cast<UIView>(shared_from_this()); }
    std::shared_ptr<const UIView> selfView() const {
        return std::static_pointer_cast<const UIView>(shared_from_this());
    }

private:
    friend class UIWindow;
    friend struct UIViewTree;

    // What initWithFrame and initWithCoder share: the layer, made and attached.
    void setUpLayer(CGRect frame);

    std::shared_ptr<CALayer> layer_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIResponder> viewController_;
    std::shared_ptr<UIColor> backgroundColor_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
};

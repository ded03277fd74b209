// The layer: a rectangle placed in its superlayer's space by its position,
// anchor point, z-position and 3-D transform, with appearance properties, a
// drawing kept as a backing image, and sublayers in a tree. The geometry is
// top-down (y grows downwards) as in the UI kit.
//
// Layers belong to the main thread: a change from another thread raises
// NSInternalInconsistencyException.
//
// Every property is a plain member, reached by key-value coding by its name
// or by a key path into its value ("transform.rotation.z"), and a copy made
// with makeLayerCopy() holds the same values, so that a copy of a layer with
// some of its key paths overridden can stand for it at a given time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "QuartzCore/CABase.h"
#include "QuartzCore/CALayerDelegate.h"
#include "QuartzCore/CATransform3D.h"

typedef struct _cairo cairo_t;

class CAAnimation;
class CALayer;
struct CALayerAnimations;
struct CALayerOldTree;
struct CARenderCache;

// Where contents go in the bounds (contentsGravity).
inline constexpr const char* kCAGravityCenter = "center";
inline constexpr const char* kCAGravityTop = "top";
inline constexpr const char* kCAGravityBottom = "bottom";
inline constexpr const char* kCAGravityLeft = "left";
inline constexpr const char* kCAGravityRight = "right";
inline constexpr const char* kCAGravityTopLeft = "topLeft";
inline constexpr const char* kCAGravityTopRight = "topRight";
inline constexpr const char* kCAGravityBottomLeft = "bottomLeft";
inline constexpr const char* kCAGravityBottomRight = "bottomRight";
inline constexpr const char* kCAGravityResize = "resize";
inline constexpr const char* kCAGravityResizeAspect = "resizeAspect";
inline constexpr const char* kCAGravityResizeAspectFill = "resizeAspectFill";

class CALayer : public NSObject {
protected:
    struct Private {};

public:
    explicit CALayer(Private);
    static std::shared_ptr<CALayer> layer();
    ~CALayer() override;

    std::string className() const override { return "CALayer"; }

    // A new layer of the same class holding this layer's properties (not its
    // sublayers, superlayer, mask or delegate; the mask is shared).
    std::shared_ptr<CALayer> makeLayerCopy() const;

    // Geometry.
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);
    CGFloat zPosition() const { return zPosition_; }
    void setZPosition(CGFloat z);
    // The point of the bounds, in units of its size, that sits at position and
    // that the transform turns about; (0.5, 0.5) by default.
    CGPoint anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(CGPoint anchor);
    // The bounding box of the bounds transformed about the anchor point and
    // placed at the position, in the superlayer's space.
    CGRect frame() const;
    // Sets the bounds' size and places the layer so that its frame is frame.
    void setFrame(CGRect frame);
    const CATransform3D& transform() const { return transform_; }
    void setTransform(const CATransform3D& transform);
    // Applied to the sublayers, about this layer's anchor point.
    const CATransform3D& sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const CATransform3D& transform);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(transform_); }
    void setAffineTransform(CGAffineTransform transform);

    // The tree. A layer added elsewhere leaves its old superlayer first.
    CALayer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    // Raises NSRangeException for an index past the end.
    void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index);
    // Raises NSInvalidArgumentException when sibling is not a sublayer (nil:
    // at the bottom, or the top for above).
    void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling);
    // Raises NSInvalidArgumentException when old is not a sublayer.
    void replaceSublayer(const CALayer* old, const std::shared_ptr<CALayer>& replacement);
    void removeFromSuperlayer();
    // The top of this layer's tree (itself when it has no superlayer).
    CALayer* rootLayer();

    // Appearance.
    const id& contents() const { return contents_; }
    // A CGImage or nil; raises NSInvalidArgumentException for anything else.
    void setContents(const id& contents);
    const std::string& contentsGravity() const { return contentsGravity_; }
    // One of the kCAGravity values; raises NSInvalidArgumentException for another.
    void setContentsGravity(const std::string& gravity);
    CGFloat contentsScale() const { return contentsScale_; }
    void setContentsScale(CGFloat scale);
    // The part of the contents shown, in units of the image's size.
    CGRect contentsRect() const { return contentsRect_; }
    void setContentsRect(CGRect rect);
    const CGColorRef& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const CGColorRef& color);
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat width);
    // Black by default.
    const CGColorRef& borderColor() const { return borderColor_; }
    void setBorderColor(const CGColorRef& color);
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // A layer that is not double-sided is not drawn when seen from the back.
    bool isDoubleSided() const { return doubleSided_; }
    void setDoubleSided(bool doubleSided);
    // A layer whose alpha masks this one, in this layer's space. It may not be
    // in a tree: raises NSInvalidArgumentException for a layer with a superlayer.
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(const std::shared_ptr<CALayer>& mask);
    // Black by default, at shadowOpacity 0, offset (0, -3), radius 3.
    const CGColorRef& shadowColor() const { return shadowColor_; }
    void setShadowColor(const CGColorRef& color);
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float opacity);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius);
    const CGPathRef& shadowPath() const { return shadowPath_; }
    void setShadowPath(const CGPathRef& path);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool needs);

    // Drawing.
    std::shared_ptr<CALayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CALayerDelegate>& delegate);
    void setNeedsDisplay();
    // The whole layer is drawn again; the rectangle only marks it as needed.
    void setNeedsDisplayInRect(CGRect rect);
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded();
    // Makes the contents: the delegate's displayLayer when it gives them, else a
    // backing image of the bounds' size at contentsScale drawn by drawInContext,
    // which becomes the contents and stays until the next display.
    virtual void display();
    // Draws the layer's own picture; by default asks the delegate.
    virtual void drawInContext(const CGContextRef& context);

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this layer when it needs it, then its sublayers that need it.
    void layoutIfNeeded();
    // By default asks the delegate.
    virtual void layoutSublayers();

    // Conversions between the spaces of two layers of one tree (nil: the
    // tree's root space), through every transform on the way. A point that no
    // point of the target's plane shows comes back as (inf, inf).
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    // The bounding box of the converted corners.
    CGRect convertRectFromLayer(CGRect rect, const CALayer* layer) const;
    CGRect convertRectToLayer(CGRect rect, const CALayer* layer) const;
    // point in the superlayer's space: the deepest visible layer under it, the
    // frontmost first; nil outside. A layer that masks to its bounds hides its
    // sublayers outside them.
    CALayer* hitTest(CGPoint point);
    // point in this layer's space.
    virtual bool containsPoint(CGPoint point) const;

    // Draws the layer and its sublayers as they are now into a context, at the
    // context's current transform (y going down from the layer's bounds origin
    // in the context's space, as in the UI kit's image contexts).
    void renderInContext(const CGContextRef& context);

    // The layer's time (CALayerAnimation.cpp): its superlayer's time (the
    // media time at the root) t gives (t - beginTime) x speed + timeOffset.
    // A begin time or time offset that is not finite, or a speed that is not
    // a finite number of at least 0, raises NSInvalidArgumentException.
    CFTimeInterval beginTime() const { return beginTime_; }
    void setBeginTime(CFTimeInterval time);
    float speed() const { return speed_; }
    void setSpeed(float speed);
    CFTimeInterval timeOffset() const { return timeOffset_; }
    void setTimeOffset(CFTimeInterval offset);
    // A time of layer's time space (nil: the media time) in this layer's, and
    // back; infinite where a speed of 0 stops the way back.
    CFTimeInterval convertTimeFromLayer(CFTimeInterval time, const CALayer* layer) const;
    CFTimeInterval convertTimeToLayer(CFTimeInterval time, const CALayer* layer) const;

    // Animations (CALayerAnimation.cpp). addAnimation adds a copy under the key
    // (replacing, and stopping unfinished, the one under the same key; "" is no
    // key); it begins at the commit of the current transaction when its begin
    // time is 0, and its delegate hears animationDidStart then and
    // animationDidStop at its end time (finished) or at once when it is removed
    // or replaced (not finished). An animation removed on completion leaves the
    // layer at its end. An animation's times are in the layer's time. A nil
    // animation raises NSInvalidArgumentException, a key path the layer does
    // not have (see valueForKeyPath) NSUndefinedKeyException.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    // The keys of the animations, in the order added.
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // A copy of the layer (no sublayers) with the animations that have begun
    // applied at the current media time, or at media time `time`.
    std::shared_ptr<CALayer> presentationLayer() const;
    std::shared_ptr<CALayer> presentationLayerAtTime(CFTimeInterval time) const;
    // The layer a presentation layer was made from; the layer itself otherwise.
    std::shared_ptr<CALayer> modelLayer();
    // The animation that a change of the property key adds (implicit actions):
    // the delegate's answer when it gives one, else a basic animation of the
    // key from its present value, with the current transaction's duration and
    // timing function (the default one unless set). A change adds it under the
    // key unless the transaction disables actions or the layer has not been
    // through a commit yet (a new layer is set up without animations; in a
    // tree, it still takes an animation its delegate gives).
    // Bounds, position, zPosition, anchorPoint, transform, sublayerTransform,
    // contentsRect, the colours, corner radius, border width, opacity and the
    // shadow's colour, opacity, offset and radius have actions.
    virtual std::shared_ptr<CAAnimation> actionForKey(const std::string& key);

    // The 4 x 4 transform from this layer's space to its superlayer's (with the
    // superlayer's sublayer transform).
    CATransform3D transformToSuperlayer() const;
    // The transform from this layer's space to its tree's root space, each
    // layer flattening its sublayers into its plane (except transform layers).
    CATransform3D transformToRoot() const;
    // Whether this layer places its sublayers in its own 3-D space instead of
    // flattening them into its plane (CATransformLayer).
    virtual bool preservesDepth() const { return false; }

    // Key-value coding of the layer's properties by their names: numbers as
    // NSNumbers, points, sizes, rectangles and transforms as NSValues,
    // colours as CGColors, the shadow path as a CGPath and the contents as a
    // CGImage. A value of another kind raises NSInvalidArgumentException, an
    // unknown key NSUndefinedKeyException.
    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    // Also the fields of those values: "position.x", "bounds.size.width",
    // "shadowOffset.height", and of transforms "rotation" (about z),
    // "rotation.x" to "rotation.z", "scale" (the mean of the three; setting it
    // sets all), "scale.x" to "scale.z", "translation" (a size: x and y) and
    // "translation.x" to "translation.z", read from the transform's
    // decomposition and set by replacing that part of it (a rotation field
    // replaces the whole rotation by one about its axis).
    id valueForKeyPath(const std::string& keyPath);
    void setValueForKeyPath(const id& value, const std::string& keyPath);

    // Bumped by every change of this layer's own rendering or of any layer
    // below it (what a cached rendering of the subtree was made from), but not
    // by where and how this layer is placed (position, transform, opacity, ...).
    uint64_t treeVersion() const { return treeVersion_; }
    // Bumped by every change of where and how this layer is placed.
    uint64_t placementVersion() const { return placementVersion_; }

protected:
    // Copies this layer's properties from another of the same class (as
    // makeLayerCopy does); subclasses extend it.
    virtual void copyPropertiesFrom(const CALayer& other);
    virtual std::shared_ptr<CALayer> makeEmptyLayer() const;
    // Raises unless on the main thread.
    void checkThread(const char* what) const;
    // Before an animatable property key changes: checks the thread, opens a
    // transaction and runs the action for key (CALayerAnimation.cpp).
    void willChangeAnimatable(const char* key);
    // Records a change: placement only (position, transform, ...) or of the
    // rendering.
    void changed(bool placementOnly = false);
    // Draws what the layer kind draws above its contents (a shape, a
    // gradient) with Cairo, whose matrix maps this layer's space.
    friend class CARenderer;
    virtual void renderOwnContent(cairo_t* cr) const { (void)cr; }

private:
    // For the renderer (CALayerAnimation.cpp). The layer as a frame at media
    // time `time` shows it: its presentation layer at that time, or nullptr
    // when no animation changes any of its values then.
    std::shared_ptr<CALayer> presentationForFrame(CFTimeInterval time) const;
    // Whether a frame after media time `time` may show the layer otherwise
    // than one at `time`: an animation of it runs then or later, or waits for
    // its commit (a layer whose time stands still animates nothing).
    bool animatesAfter(CFTimeInterval time) const;
    // Appends, for each begun animation that changes the layer's values at
    // media time `time`, the animation's serial number and its progress then; with
    // placementToo false, animations of where and how the layer is placed
    // (position, anchor point, zPosition, transform, opacity) are left out.
    void appendAnimationState(CFTimeInterval time, bool placementToo,
                              std::vector<std::pair<uint64_t, double>>& state) const;
    // The transition that a frame at media time `time` shows on the layer
    // (the last added of those running then): its progress and the tree it
    // fades from; nullopt when none runs.
    std::optional<std::pair<double, std::shared_ptr<const CALayerOldTree>>> transitionAt(CFTimeInterval time) const;
    // After a change of the layer (CALayerAnimation.cpp): its values and
    // sublayers are kept at the next pass of the main run loop (when the
    // pass's changes are committed), as what a transition added in a later
    // pass fades from.
    void keepAtNextPass();
    // The layer's tree as the last pass that changed it left it.
    std::shared_ptr<const CALayerOldTree> committedTree() const;
    CATransform3D transformToSuperlayerWithoutSublayerTransform() const;
    // transformToSuperlayer() with the values of layer and of superlayer (nil:
    // none), which may be presentation layers standing for the tree's.
    static CATransform3D transformToSuperlayer(const CALayer& layer, const CALayer* superlayer);
    void detach();
    void insertAt(const std::shared_ptr<CALayer>& layer, std::size_t index);

    CGRect bounds_ = CGRectZero;
    CGPoint position_ = CGPointZero;
    CGFloat zPosition_ = 0;
    CGPoint anchorPoint_ = {0.5, 0.5};
    CATransform3D transform_;
    CATransform3D sublayerTransform_;

    CALayer* superlayer_ = nullptr;
    // The layer this one masks, if any.
    CALayer* maskOwner_ = nullptr;
    std::vector<std::shared_ptr<CALayer>> sublayers_;

    id contents_;
    std::string contentsGravity_ = kCAGravityResize;
    CGFloat contentsScale_ = 1;
    CGRect contentsRect_ = {{0, 0}, {1, 1}};
    CGColorRef backgroundColor_;
    CGFloat cornerRadius_ = 0;
    bool masksToBounds_ = false;
    CGFloat borderWidth_ = 0;
    CGColorRef borderColor_;
    float opacity_ = 1;
    bool hidden_ = false;
    bool doubleSided_ = true;
    std::shared_ptr<CALayer> mask_;
    CGColorRef shadowColor_;
    float shadowOpacity_ = 0;
    CGSize shadowOffset_ = {0, -3};
    CGFloat shadowRadius_ = 3;
    CGPathRef shadowPath_;
    bool opaque_ = false;
    bool needsDisplayOnBoundsChange_ = false;

    std::weak_ptr<CALayerDelegate> delegate_;
    bool needsDisplay_ = false;
    bool needsLayout_ = false;

    uint64_t treeVersion_ = 0;
    uint64_t placementVersion_ = 0;
    mutable std::shared_ptr<CARenderCache> renderCache_;
    CFTimeInterval beginTime_ = 0;
    float speed_ = 1;
    CFTimeInterval timeOffset_ = 0;
    // The animations and, for a presentation layer, its model (CALayerAnimation.cpp).
    std::shared_ptr<CALayerAnimations> animations_;
};

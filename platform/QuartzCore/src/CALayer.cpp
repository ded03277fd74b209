/*
 * Holds a tree of layers with their geometry and appearance, and works out frames, conversions,
 * hit tests, layout and backing images from it. A superlayer owns its sublayers, which point back
 * to it with a plain pointer; a mask points back to the layer it masks in the same way. Setters
 * that alter what is shown call changed(), which stamps versions up the tree, and CACompositor
 * compares these to see whether a frame is due. Conversions between layers go by way of the root's
 * space. Display and layout are only marked by flags and done later by displayIfNeeded() and
 * layoutIfNeeded().
 */
#include "QuartzCore/CALayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CAPlane.h"
#include "CARenderer.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSException.h"
#include "Foundation/NSThread.h"

namespace {

// Layers live on the main thread, so one plain counter orders their changes.
uint64_t gVersion = 0;

// Made once, on first use, and shared as the default colour of borders and shadows.
CGColorRef blackColor() {
    static const CGColorRef black = [] {
        const CGFloat components[] = {0, 0, 0, 1};
        return CGColorCreate(CGColorSpaceCreateDeviceRGB(), components);
    }();
    return black;
}

bool isGravity(const std::string& gravity) {
    for (const char* name : {kCAGravityCenter, kCAGravityTop, kCAGravityBottom, kCAGravityLeft, kCAGravityRight,
                             kCAGravityTopLeft, kCAGravityTopRight, kCAGravityBottomLeft, kCAGravityBottomRight,
                             kCAGravityResize, kCAGravityResizeAspect, kCAGravityResizeAspectFill}) {
        if (gravity == name) return true;
    }
    return false;
}

// The anchor is a fraction of the size, given back in the layer's own coordinates: (0.5, 0.5) in
// bounds of 100 x 50 at (10, 20) is (60, 45).
CGPoint anchorInBounds(const CALayer& layer) {
    CGRect b = layer.bounds();
    return {b.origin.x + layer.anchorPoint().x * b.size.width, b.origin.y + layer.anchorPoint().y * b.size.height};
}

}  // namespace

// False means that the delegate has not supplied the contents, so display() goes on to draw them.
bool CALayerDelegate::displayLayer(CALayer&) { return false; }
void CALayerDelegate::drawLayerInContext(CALayer&, const CGContextRef&) {}
void CALayerDelegate::layoutSublayersOfLayer(CALayer&) {}

CALayer::CALayer(Private) : borderColor_(blackColor()), shadowColor_(blackColor()) {}

std::shared_ptr<CALayer> CALayer::layer() { return std::make_shared<CALayer>(Private{}); }

CALayer::~CALayer() {
    // The sublayers outlive their superlayer only through other references.
    for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
    // A copy from makeLayerCopy() shares the mask without becoming its owner, so its end must not
    // cut the link to the layer that is.
    if (mask_ && mask_->maskOwner_ == this) mask_->maskOwner_ = nullptr;
}

std::shared_ptr<CALayer> CALayer::makeEmptyLayer() const { return layer(); }

// makeEmptyLayer() gives a layer of the same class, on which the copyPropertiesFrom() overrides
// rely for their casts.
std::shared_ptr<CALayer> CALayer::makeLayerCopy() const {
    auto copy = makeEmptyLayer();
    copy->copyPropertiesFrom(*this);
    return copy;
}

// Fields are set directly, without the setters, so no versions rise and no thread is checked. The
// sublayers, the superlayer, the delegate and the display and layout marks are not copied. The
// mask is shared and still names the original as its owner. A property added to the layer must be
// added here too, or copies will show its default.
void CALayer::copyPropertiesFrom(const CALayer& o) {
    bounds_ = o.bounds_;
    position_ = o.position_;
    zPosition_ = o.zPosition_;
    anchorPoint_ = o.anchorPoint_;
    transform_ = o.transform_;
    sublayerTransform_ = o.sublayerTransform_;
    contents_ = o.contents_;
    contentsGravity_ = o.contentsGravity_;
    contentsScale_ = o.contentsScale_;
    contentsRect_ = o.contentsRect_;
    backgroundColor_ = o.backgroundColor_;
    cornerRadius_ = o.cornerRadius_;
    masksToBounds_ = o.masksToBounds_;
    borderWidth_ = o.borderWidth_;
    borderColor_ = o.borderColor_;
    opacity_ = o.opacity_;
    hidden_ = o.hidden_;
    doubleSided_ = o.doubleSided_;
    mask_ = o.mask_;
    shadowColor_ = o.shadowColor_;
    shadowOpacity_ = o.shadowOpacity_;
    shadowOffset_ = o.shadowOffset_;
    shadowRadius_ = o.shadowRadius_;
    shadowPath_ = o.shadowPath_;
    opaque_ = o.opaque_;
    needsDisplayOnBoundsChange_ = o.needsDisplayOnBoundsChange_;
    beginTime_ = o.beginTime_;
    speed_ = o.speed_;
    timeOffset_ = o.timeOffset_;
}

void CALayer::checkThread(const char* what) const {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string("CALayer ") + what + " changed off the main thread");
    }
}

// placementOnly says that the layer's own picture stays as it is and only the way it is laid into
// its superlayer differs.
void CALayer::changed(bool placementOnly) {
    keepAtNextPass();
    ++gVersion;
    if (placementOnly) placementVersion_ = gVersion;
    // A mask's changes are changes of the layer it masks.
    auto up = [](CALayer* layer) { return layer->superlayer_ ? layer->superlayer_ : layer->maskOwner_; };
    // For a moved layer the walk starts one step up. If the counter goes to 8, the layer gets
    // placement version 8 and its ancestors get tree version 8, while its own tree version stays,
    // so a picture kept of its subtree still holds.
    for (CALayer* layer = placementOnly ? up(this) : this; layer; layer = up(layer)) {
        layer->treeVersion_ = gVersion;
    }
}

// Geometry.

void CALayer::setBounds(CGRect bounds) {
    willChangeAnimatable("bounds");
    bool resized = bounds.size.width != bounds_.size.width || bounds.size.height != bounds_.size.height;
    // The same bounds again (a layout pass placing what has not moved) leave
    // the versions, and the pictures kept of the tree, as they are.
    const bool same = bounds == bounds_;
    bounds_ = bounds;
    if (!same) changed();
    // Moving only the origin, as scrolling does, shifts what is shown but asks for neither layout
    // nor a redraw of the contents.
    if (resized) {
        needsLayout_ = true;
        if (needsDisplayOnBoundsChange_) needsDisplay_ = true;
    }
}

void CALayer::setPosition(CGPoint position) {
    willChangeAnimatable("position");
    const bool same = position == position_;
    position_ = position;
    if (!same) changed(true);
}

void CALayer::setZPosition(CGFloat z) {
    willChangeAnimatable("zPosition");
    zPosition_ = z;
    // Depth orders the layer among its siblings, which is a matter of the superlayer's picture.
    changed(true);
}

void CALayer::setAnchorPoint(CGPoint anchor) {
    willChangeAnimatable("anchorPoint");
    anchorPoint_ = anchor;
    // The anchor also decides where the sublayer transform turns about.
    changed();
}

// The smallest upright box around the four transformed corners, leaving out the superlayer's
// sublayer transform. Bounds of 100 x 50 about their centre at (200, 100), turned by 90 degrees,
// give the frame (175, 50, 50, 100).
CGRect CALayer::frame() const {
    CATransform3D t = transformToSuperlayerWithoutSublayerTransform();
    CAPlaneMap map(t);
    CGRect b = bounds_;
    CGPoint corners[] = {{CGRectGetMinX(b), CGRectGetMinY(b)},
                         {CGRectGetMaxX(b), CGRectGetMinY(b)},
                         {CGRectGetMaxX(b), CGRectGetMaxY(b)},
                         {CGRectGetMinX(b), CGRectGetMaxY(b)}};
    CGFloat minX = std::numeric_limits<CGFloat>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (CGPoint c : corners) {
        CGPoint p = map.apply(c);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

void CALayer::setFrame(CGRect frame) {
    willChangeAnimatable("position");
    willChangeAnimatable("bounds");
    // A negative size is turned round first: (100, 0, -50, 20) becomes (50, 0, 50, 20).
    frame = CGRectStandardize(frame);
    const CGRect oldBounds = bounds_;
    const CGPoint oldPosition = position_;
    if (CATransform3DIsIdentity(transform_)) {
        bool resized = frame.size.width != bounds_.size.width || frame.size.height != bounds_.size.height;
        // The comparison needs the old size, so it must come before the bounds are set.
        if (resized && needsDisplayOnBoundsChange_) needsDisplay_ = true;
        bounds_.size = frame.size;
        // frame() in reverse: the frame (10, 20, 100, 50) with the anchor at (0.5, 0.5) puts the
        // position at (60, 45). The bounds' origin is left alone.
        position_ = {frame.origin.x + anchorPoint_.x * frame.size.width,
                     frame.origin.y + anchorPoint_.y * frame.size.height};
    } else {
        // Under a transform the size cannot be read off the frame: the layer
        // keeps its bounds and moves so that its frame's centre is the new one.
        CGRect old = this->frame();
        position_.x += CGRectGetMidX(frame) - CGRectGetMidX(old);
        position_.y += CGRectGetMidY(frame) - CGRectGetMidY(old);
    }
    // A layer only moved changes where it is placed, not its picture; one
    // given its frame again changes nothing.
    if (bounds_ != oldBounds) {
        changed();
    } else if (position_ != oldPosition) {
        changed(true);
    }
    // Layout is asked for even when the frame is the same as before.
    needsLayout_ = true;
}

void CALayer::setTransform(const CATransform3D& transform) {
    willChangeAnimatable("transform");
    transform_ = transform;
    changed(true);
}

void CALayer::setSublayerTransform(const CATransform3D& transform) {
    willChangeAnimatable("sublayerTransform");
    sublayerTransform_ = transform;
    changed();
}

void CALayer::setAffineTransform(CGAffineTransform transform) {
    setTransform(CATransform3DMakeAffineTransform(transform));
}

// Three steps, the first applied on the left: the anchor moves to the origin, the transform acts
// about it, and the anchor moves on to the position. With no transform, an anchor at (50, 25) and
// a position of (200, 100), the bounds' (0, 0) lands at (150, 75). zPosition is added after the
// transform, so the transform does not turn or scale it.
CATransform3D CALayer::transformToSuperlayerWithoutSublayerTransform() const {
    CGPoint anchor = anchorInBounds(*this);
    CATransform3D t = CATransform3DMakeTranslation(-anchor.x, -anchor.y, 0);
    t = CATransform3DConcat(t, transform_);
    return CATransform3DConcat(t, CATransform3DMakeTranslation(position_.x, position_.y, zPosition_));
}

CATransform3D CALayer::transformToSuperlayer() const { return transformToSuperlayer(*this, superlayer_); }

// The superlayer is passed in, so the two layers need not be joined in the tree. Its sublayer
// transform acts about its own anchor, hence the moves before and after it.
CATransform3D CALayer::transformToSuperlayer(const CALayer& layer, const CALayer* superlayer) {
    CATransform3D t = layer.transformToSuperlayerWithoutSublayerTransform();
    if (superlayer && !CATransform3DIsIdentity(superlayer->sublayerTransform_)) {
        CGPoint anchor = anchorInBounds(*superlayer);
        t = CATransform3DConcat(t, CATransform3DMakeTranslation(-anchor.x, -anchor.y, 0));
        t = CATransform3DConcat(t, superlayer->sublayerTransform_);
        t = CATransform3DConcat(t, CATransform3DMakeTranslation(anchor.x, anchor.y, 0));
    }
    return t;
}

// Leads into the root's own bounds space: the root's position and transform are left out, and for
// the root itself the result is the identity.
CATransform3D CALayer::transformToRoot() const {
    if (!superlayer_) return CATransform3DIdentity;
    CATransform3D t = transformToSuperlayer();
    for (const CALayer* layer = superlayer_; layer->superlayer_; layer = layer->superlayer_) {
        // Depth gathered below a layer that does not preserve it must be dropped before that
        // layer's transform is applied; otherwise it would show up again when the layer is tilted.
        if (!layer->preservesDepth()) t = CAFlatten(t);
        t = CATransform3DConcat(t, layer->transformToSuperlayer());
    }
    return t;
}

// The tree.

CALayer* CALayer::rootLayer() {
    CALayer* layer = this;
    while (layer->superlayer_) layer = layer->superlayer_;
    return layer;
}

void CALayer::detach() {
    if (!superlayer_) return;
    CALayer* old = superlayer_;
    auto& list = old->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == this; });
    superlayer_ = nullptr;
    // This may drop the last reference to this layer, which is why the link is cleared before it
    // and only old is used after it. Callers that need the layer afterwards hold a reference of
    // their own.
    if (it != list.end()) list.erase(it);
    old->changed();
    old->needsLayout_ = true;
}

// The common path of the insertions. The checks come before the first change, so a refused layer
// leaves the tree as it was.
void CALayer::insertAt(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    checkThread("sublayers");
    if (!layer) NSException::raise(NSInvalidArgumentException, "CALayer: nil sublayer");
    // The walk covers this layer and its ancestors: inserting any of them would close a loop, and
    // the walks up the tree would not end.
    for (CALayer* ancestor = this; ancestor; ancestor = ancestor->superlayer_) {
        if (ancestor == layer.get()) {
            NSException::raise(NSInvalidArgumentException, "CALayer: a layer cannot be its own sublayer");
        }
    }
    if (layer->maskOwner_) {
        NSException::raise(NSInvalidArgumentException, "CALayer: a layer's mask cannot be a sublayer");
    }
    auto keep = layer;  // the old superlayer may hold the last reference
    // Taking the layer out moves the later ones down by one. In [A, B, C], inserting A at 2, in
    // front of C, becomes index 1 in [B, C] and gives [B, A, C].
    if (layer->superlayer_ == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        std::size_t from = static_cast<std::size_t>(it - sublayers_.begin());
        if (index > from) --index;
    }
    layer->detach();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = this;
    needsLayout_ = true;
    // Called once the superlayer is set, so that the versions of the new ancestors rise as well.
    layer->changed();
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertAt(layer, sublayers_.size()); }

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    // Raised here because insertAt() would quietly cut the index down to the end of the list.
    if (index > sublayers_.size()) {
        NSException::raise(NSRangeException, "CALayer: index " + std::to_string(index) + " beyond " +
                                                 std::to_string(sublayers_.size()) + " sublayers");
    }
    insertAt(layer, index);
}

namespace {

std::size_t indexOfSublayer(const std::vector<std::shared_ptr<CALayer>>& list, const CALayer* sibling) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& l) { return l.get() == sibling; });
    if (it == list.end()) {
        NSException::raise(NSInvalidArgumentException, "CALayer: the sibling is not a sublayer");
    }
    return static_cast<std::size_t>(it - list.begin());
}

}  // namespace

// Without a sibling the layer goes behind the others. The index is the sibling's place before the
// move; insertAt() corrects it when the layer already sits earlier in this list.
void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    insertAt(layer, sibling ? indexOfSublayer(sublayers_, sibling) : 0);
}

// Without a sibling the layer goes to the front.
void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const CALayer* sibling) {
    insertAt(layer, sibling ? indexOfSublayer(sublayers_, sibling) + 1 : sublayers_.size());
}

void CALayer::replaceSublayer(const CALayer* old, const std::shared_ptr<CALayer>& replacement) {
    checkThread("sublayers");
    std::size_t index = indexOfSublayer(sublayers_, old);
    // Tested after the lookup, so a layer that is no sublayer raises even when it is to replace
    // itself.
    if (replacement.get() == old) return;
    // The list may hold the last reference, and the layer must outlive its own detach().
    auto keep = sublayers_[index];
    keep->detach();
    insertAt(replacement, index);
}

void CALayer::removeFromSuperlayer() {
    checkThread("superlayer");
    // The superlayer may be the only owner, so a reference is held until detach() has finished.
    auto keep = superlayer_ ? self() : nullptr;
    detach();
}

// Appearance.

void CALayer::setContents(const id& contents) {
    checkThread("contents");
    // nil is accepted and clears the contents.
    if (contents && !isKind<CGImage>(contents)) {
        NSException::raise(NSInvalidArgumentException,
                           "CALayer: contents must be a CGImage, not " + contents->className());
    }
    contents_ = contents;
    changed();
}

void CALayer::setContentsGravity(const std::string& gravity) {
    checkThread("contentsGravity");
    if (!isGravity(gravity)) {
        NSException::raise(NSInvalidArgumentException, "CALayer: unknown contents gravity \"" + gravity + "\"");
    }
    contentsGravity_ = gravity;
    changed();
}

void CALayer::setContentsScale(CGFloat scale) {
    checkThread("contentsScale");
    if (!(scale > 0) || !std::isfinite(scale)) {
        NSException::raise(NSInvalidArgumentException, "CALayer: contents scale must be positive");
    }
    contentsScale_ = scale;
    changed();
}

void CALayer::setContentsRect(CGRect rect) {
    willChangeAnimatable("contentsRect");
    contentsRect_ = rect;
    changed();
}

void CALayer::setBackgroundColor(const CGColorRef& color) {
    willChangeAnimatable("backgroundColor");
    backgroundColor_ = color;
    changed();
}

void CALayer::setCornerRadius(CGFloat radius) {
    willChangeAnimatable("cornerRadius");
    cornerRadius_ = radius;
    changed();
}

void CALayer::setMasksToBounds(bool masks) {
    checkThread("masksToBounds");
    masksToBounds_ = masks;
    changed();
}

void CALayer::setBorderWidth(CGFloat width) {
    willChangeAnimatable("borderWidth");
    borderWidth_ = width;
    changed();
}

void CALayer::setBorderColor(const CGColorRef& color) {
    willChangeAnimatable("borderColor");
    borderColor_ = color;
    changed();
}

void CALayer::setOpacity(float opacity) {
    willChangeAnimatable("opacity");
    opacity_ = opacity;
    // Opacity acts as the finished picture is laid into the superlayer, so it counts as placement;
    // hidden and doubleSided are treated alike.
    changed(true);
}

void CALayer::setHidden(bool hidden) {
    checkThread("hidden");
    hidden_ = hidden;
    changed(true);
}

void CALayer::setDoubleSided(bool doubleSided) {
    checkThread("doubleSided");
    doubleSided_ = doubleSided;
    changed(true);
}

// A layer serves either as a sublayer or as the mask of one layer, because changed() follows a
// single link upwards from it. insertAt() keeps the other half of this rule.
void CALayer::setMask(const std::shared_ptr<CALayer>& mask) {
    checkThread("mask");
    if (mask && mask->superlayer_) {
        NSException::raise(NSInvalidArgumentException, "CALayer: a mask cannot have a superlayer");
    }
    if (mask.get() == this) NSException::raise(NSInvalidArgumentException, "CALayer: a layer cannot mask itself");
    if (mask && mask->maskOwner_ && mask->maskOwner_ != this) {
        NSException::raise(NSInvalidArgumentException, "CALayer: the layer already masks another");
    }
    // The old link is cleared before the new one is set, so giving the same mask again leaves it
    // owned by this layer.
    if (mask_) mask_->maskOwner_ = nullptr;
    mask_ = mask;
    if (mask_) mask_->maskOwner_ = this;
    changed();
}

void CALayer::setShadowColor(const CGColorRef& color) {
    willChangeAnimatable("shadowColor");
    shadowColor_ = color;
    changed();
}

void CALayer::setShadowOpacity(float opacity) {
    willChangeAnimatable("shadowOpacity");
    shadowOpacity_ = opacity;
    changed();
}

void CALayer::setShadowOffset(CGSize offset) {
    willChangeAnimatable("shadowOffset");
    shadowOffset_ = offset;
    changed();
}

void CALayer::setShadowRadius(CGFloat radius) {
    willChangeAnimatable("shadowRadius");
    shadowRadius_ = radius;
    changed();
}

void CALayer::setShadowPath(const CGPathRef& path) {
    checkThread("shadowPath");
    shadowPath_ = path;
    changed();
}

void CALayer::setOpaque(bool opaque) {
    checkThread("opaque");
    opaque_ = opaque;
    changed();
}

void CALayer::setNeedsDisplayOnBoundsChange(bool needs) {
    checkThread("needsDisplayOnBoundsChange");
    // No version rises: the setting matters only at the next change of size.
    needsDisplayOnBoundsChange_ = needs;
}

// Drawing.

void CALayer::setDelegate(const std::shared_ptr<CALayerDelegate>& delegate) {
    checkThread("delegate");
    delegate_ = delegate;
}

void CALayer::setNeedsDisplay() {
    checkThread("needsDisplay");
    needsDisplay_ = true;
    // Raises the version, so that a frame becomes due; the drawing itself waits for
    // displayIfNeeded().
    changed();
}

void CALayer::setNeedsDisplayInRect(CGRect rect) {
    // The rectangle only decides whether anything is marked; the whole layer is drawn again.
    if (!CGRectIsEmpty(rect)) setNeedsDisplay();
}

void CALayer::displayIfNeeded() {
    if (needsDisplay_) display();
}

// Refills the contents, through the delegate's displayLayer() if that takes the job, else by
// drawing into a new bitmap.
void CALayer::display() {
    checkThread("contents");
    // Cleared before the drawing, so that a setNeedsDisplay() made during it is not lost.
    needsDisplay_ = false;
    if (auto d = delegate(); d && d->displayLayer(*this)) {
        return;
    }
    // Whole pixels, rounded up: 10.3 points at scale 2 are 20.6 pixels, hence 21.
    std::size_t width = static_cast<std::size_t>(std::ceil(bounds_.size.width * contentsScale_));
    std::size_t height = static_cast<std::size_t>(std::ceil(bounds_.size.height * contentsScale_));
    if (width == 0 || height == 0) {
        // Bounds without area have no bitmap; the old picture goes, so that it does not stay on
        // show.
        setContents(nullptr);
        return;
    }
    CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    // Top-down in points, as the UI kit draws.
    CGContextTranslateCTM(context, 0, static_cast<CGFloat>(height));
    // The bitmap's origin is at the bottom left. With 40 pixels of height at scale 2, y = 5 maps
    // to 40 - 10 = 30 from the bottom, which is 10 pixels from the top.
    CGContextScaleCTM(context, contentsScale_, -contentsScale_);
    context->setShadowSpace(CGAffineTransformMake(contentsScale_, 0, 0, -contentsScale_, 0, height));
    // Drawing uses the bounds' coordinates, so their origin must fall on the bitmap's top left
    // corner.
    CGContextTranslateCTM(context, -bounds_.origin.x, -bounds_.origin.y);
    drawInContext(context);
    // The backing image takes the pixels over (a copy only when the drawing kept the context).
    setContents(CGContext::takeImage(std::move(context)));
}

void CALayer::drawInContext(const CGContextRef& context) {
    if (auto d = delegate()) d->drawLayerInContext(*this, context);
}

// Layout.

void CALayer::setNeedsLayout() {
    checkThread("layout");
    needsLayout_ = true;
    changed();
}

// Lays out from the top down, because laying out a layer may resize its sublayers and so mark
// them. The walk goes on below layers that need nothing themselves, since a mark on a sublayer is
// not passed up.
void CALayer::layoutIfNeeded() {
    checkThread("layout");
    if (needsLayout_) {
        // Cleared first, so that a mark set during the layout stays for the next pass.
        needsLayout_ = false;
        layoutSublayers();
    }
    auto list = sublayers_;  // layout may change the list
    for (auto& sublayer : list) sublayer->layoutIfNeeded();
}

void CALayer::layoutSublayers() {
    if (auto d = delegate()) d->layoutSublayersOfLayer(*this);
}

// Conversions and hit tests.

namespace {

// nil stands for the root's space.
CATransform3D toRootOf(const CALayer* layer) { return layer ? layer->transformToRoot() : CATransform3DIdentity; }

}  // namespace

// Goes up from the given layer to the root's space and down into this one. If one layer's origin
// lies at (10, 10) in the root and this one's at (30, 0), its point (5, 5) is (15, 15) there and
// (-15, 15) here.
CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const {
    CAPlaneMap from(toRootOf(layer));
    CAPlaneMap to(transformToRoot());
    // Under a perspective, a point at or behind the eye has no image on the plane: at depth d the
    // divisor 1 - z/d is 0. Infinity stands for that, and hitTest() and boundingBox() look out for
    // it.
    if (from.w(point) <= 0) {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        return {kInfinity, kInfinity};
    }
    return to.unapply(from.apply(point));
}

CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const {
    if (layer) return layer->convertPointFromLayer(point, this);
    // Without a layer the target is the root's space, so there is no way down.
    CAPlaneMap to(transformToRoot());
    if (to.w(point) <= 0) {
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        return {kInfinity, kInfinity};
    }
    return to.apply(point);
}

namespace {

CGRect boundingBox(const CGPoint (&points)[4]) {
    CGFloat minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const CGPoint& p : points) {
        // One corner without an image leaves the box without limits, so the whole rectangle
        // becomes null.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return CGRectNull;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

}  // namespace

// Converts the four corners and takes the box around them. Between layers turned against each
// other the box is larger than the rectangle, so converting there and back can make it grow.
CGRect CALayer::convertRectFromLayer(CGRect rect, const CALayer* layer) const {
    if (CGRectIsNull(rect)) return rect;
    rect = CGRectStandardize(rect);
    CGPoint points[4] = {
        convertPointFromLayer({CGRectGetMinX(rect), CGRectGetMinY(rect)}, layer),
        convertPointFromLayer({CGRectGetMaxX(rect), CGRectGetMinY(rect)}, layer),
        convertPointFromLayer({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, layer),
        convertPointFromLayer({CGRectGetMinX(rect), CGRectGetMaxY(rect)}, layer),
    };
    return boundingBox(points);
}

CGRect CALayer::convertRectToLayer(CGRect rect, const CALayer* layer) const {
    if (CGRectIsNull(rect)) return rect;
    rect = CGRectStandardize(rect);
    CGPoint points[4] = {
        convertPointToLayer({CGRectGetMinX(rect), CGRectGetMinY(rect)}, layer),
        convertPointToLayer({CGRectGetMaxX(rect), CGRectGetMinY(rect)}, layer),
        convertPointToLayer({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, layer),
        convertPointToLayer({CGRectGetMinX(rect), CGRectGetMaxY(rect)}, layer),
    };
    return boundingBox(points);
}

bool CALayer::containsPoint(CGPoint point) const { return CGRectContainsPoint(bounds_, point); }

// Takes the point in the superlayer's coordinates and returns the deepest layer hit, or null. A
// hidden layer takes its subtree out of the test; opacity is not considered.
CALayer* CALayer::hitTest(CGPoint point) {
    if (hidden_) return nullptr;
    CGPoint local = superlayer_ ? convertPointFromLayer(point, superlayer_) : [&] {
        // A root layer: its superlayer's space is where its position lives.
        CAPlaneMap map(transformToSuperlayerWithoutSublayerTransform());
        return map.unapply(point);
    }();
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) return nullptr;
    bool inside = containsPoint(local);
    // Clipped sublayers cannot be seen outside the bounds, so they are not hit there either.
    // Without clipping they are tested even where this layer is missed.
    if (masksToBounds_ && !inside) return nullptr;
    // The frontmost first: the drawing order (by zPosition, then in order) reversed.
    std::vector<CALayer*> order;
    for (auto& sublayer : sublayers_) order.push_back(sublayer.get());
    // Stable, so that equal depths keep the list's order. With A and B at 0 and C at -1 the order
    // is C, A, B, and the loop tests B, then A, then C.
    std::stable_sort(order.begin(), order.end(),
                     [](const CALayer* a, const CALayer* b) { return a->zPosition_ < b->zPosition_; });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // The sublayers are hit-tested in this layer's space.
        if (CALayer* hit = (*it)->hitTest(local)) return hit;
    }
    return inside ? this : nullptr;
}

void CALayer::renderInContext(const CGContextRef& context) {
    if (!context) return;
    CARenderer::renderLayerInContext(*this, context);
}

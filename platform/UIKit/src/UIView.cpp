#include "UIKit/UIView.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeindex>
#include <unordered_map>

#include <cairo.h>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSValue.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIDisplayTick.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIGraphicsImageContext.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewPartialDisplay.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"
#include "UITextEditing.h"
#include "UIViewAnimationState.h"
#include "UIViewControllerAppearance.h"
#include "UIViewTree.h"

namespace {

UIViewAnimationState* gAnimationState = nullptr;

// The function in view's table of virtual functions at the place of
// UIView::drawRect: UIView's own in a class that does not override it, the
// override (or a thunk to it) in one that does. Read through the C++ ABI's
// layout of pointers to virtual member functions (the table's offset, plus 1
// in the pointer on most processors, flagged in the adjustment on ARM).
const void* drawRectEntry(const UIView& view) {
    struct MemberFunctionPointer {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    using DrawRect = void (UIView::*)(CGRect);
    static_assert(sizeof(DrawRect) == sizeof(MemberFunctionPointer));
    const auto member = std::bit_cast<MemberFunctionPointer>(static_cast<DrawRect>(&UIView::drawRect));
#if defined(__arm__) || defined(__aarch64__)
    const std::uintptr_t offset = member.pointer;
#else
    const std::uintptr_t offset = member.pointer - 1;
#endif
    const void* const* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(&view), sizeof table);
    return table[offset / sizeof(void*)];
}

// Whether the view's class draws: it overrides drawRect (whatever the
// override calls). Decided once per class; a class that does not draws
// nothing and its views get no backing image.
bool classDraws(const UIView& view) {
    static std::unordered_map<std::type_index, bool> classes;
    const std::type_index type = typeid(view);
    const auto known = classes.find(type);
    if (known != classes.end()) return known->second;
    static const void* const baseEntry = [] {
        UIView plain;
        return drawRectEntry(plain);
    }();
    const bool draws = drawRectEntry(view) != baseEntry;
    classes.emplace(type, draws);
    return draws;
}

}  // namespace

UIViewAnimationState* UIViewAnimationState::current() { return gAnimationState; }

void UIViewAnimationState::install(UIViewAnimationState* state) { gAnimationState = state; }

std::shared_ptr<CALayer> UIView::makeLayer() const { return CALayer::layer(); }

void UIView::initWithFrame(CGRect frame) {
    UIKitCheckMainThread("UIView initWithFrame");
    setUpLayer(frame);
}

void UIView::setUpLayer(CGRect frame) {
    if (layer_) NSException::raise(NSInternalInconsistencyException, "UIView init: the view is set up already");
    layer_ = makeLayer();
    if (!layer_) NSException::raise(NSInternalInconsistencyException, "UIView init: makeLayer gave no layer");
    layer_->setDelegate(std::shared_ptr<CALayerDelegate>(selfView(), static_cast<CALayerDelegate*>(this)));
    layer_->setContentsScale(UIScreen::mainScreen()->scale());
    layer_->setFrame(frame);
    // Drawn when first shown.
    layer_->setNeedsDisplay();
}

// Geometry.

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(CGRect frame) {
    UIKitCheckMainThread("UIView setFrame");
    CGSize oldSize = layer_->bounds().size;
    // The change is announced once the subviews have followed it, so an
    // observer sees the whole view tree at its new size.
    willChangeValueForKey("frame");
    layer_->setFrame(frame);
    UIViewTree::boundsSizeChanged(*this, oldSize);
    didChangeValueForKey("frame");
}

CGRect UIView::bounds() const { return layer_->bounds(); }

void UIView::setBounds(CGRect bounds) {
    UIKitCheckMainThread("UIView setBounds");
    CGSize oldSize = layer_->bounds().size;
    willChangeValueForKey("bounds");
    layer_->setBounds(CGRectStandardize(bounds));
    UIViewTree::boundsSizeChanged(*this, oldSize);
    didChangeValueForKey("bounds");
}

CGPoint UIView::center() const { return layer_->position(); }

void UIView::setCenter(CGPoint center) {
    UIKitCheckMainThread("UIView setCenter");
    willChangeValueForKey("center");
    layer_->setPosition(center);
    didChangeValueForKey("center");
    UIDisplayTickRequest();
}

CGAffineTransform UIView::transform() const { return layer_->affineTransform(); }

void UIView::setTransform(CGAffineTransform transform) {
    UIKitCheckMainThread("UIView setTransform");
    layer_->setAffineTransform(transform);
    UIDisplayTickRequest();
}

CGFloat UIView::contentScaleFactor() const { return layer_->contentsScale(); }

// Appearance.

CGFloat UIView::alpha() const { return layer_->opacity(); }

void UIView::setAlpha(CGFloat alpha) {
    UIKitCheckMainThread("UIView setAlpha");
    willChangeValueForKey("alpha");
    layer_->setOpacity(static_cast<float>(std::clamp<CGFloat>(alpha, 0, 1)));
    didChangeValueForKey("alpha");
    UIDisplayTickRequest();
}

bool UIView::isHidden() const { return layer_->isHidden(); }

void UIView::setHidden(bool hidden) {
    UIKitCheckMainThread("UIView setHidden");
    layer_->setHidden(hidden);
    if (!hidden) {
        if (auto window = std::dynamic_pointer_cast<UIWindow>(selfView())) UIViewTree::noteShown(window);
    }
    UIDisplayTickRequest();
}

bool UIView::clipsToBounds() const { return layer_->masksToBounds(); }

void UIView::setClipsToBounds(bool clips) {
    UIKitCheckMainThread("UIView setClipsToBounds");
    layer_->setMasksToBounds(clips);
    UIDisplayTickRequest();
}

void UIView::setBackgroundColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UIView setBackgroundColor");
    backgroundColor_ = color;
    layer_->setBackgroundColor(color ? color->CGColor() : nullptr);
    UIDisplayTickRequest();
}

bool UIView::isOpaque() const { return layer_->isOpaque(); }

void UIView::setOpaque(bool opaque) {
    UIKitCheckMainThread("UIView setOpaque");
    layer_->setOpaque(opaque);
}

void UIView::setContentMode(UIViewContentMode mode) {
    UIKitCheckMainThread("UIView setContentMode");
    contentMode_ = mode;
    layer_->setNeedsDisplayOnBoundsChange(mode == UIViewContentMode::Redraw);
    // The layer places the view's contents (its drawing, an image view's image) by the mode.
    const char* gravity = kCAGravityResize;
    switch (mode) {
        case UIViewContentMode::ScaleToFill:
        case UIViewContentMode::Redraw:
            break;
        case UIViewContentMode::ScaleAspectFit:
            gravity = kCAGravityResizeAspect;
            break;
        case UIViewContentMode::ScaleAspectFill:
            gravity = kCAGravityResizeAspectFill;
            break;
        case UIViewContentMode::Center:
            gravity = kCAGravityCenter;
            break;
        case UIViewContentMode::Top:
            gravity = kCAGravityTop;
            break;
        case UIViewContentMode::Bottom:
            gravity = kCAGravityBottom;
            break;
        case UIViewContentMode::Left:
            gravity = kCAGravityLeft;
            break;
        case UIViewContentMode::Right:
            gravity = kCAGravityRight;
            break;
        case UIViewContentMode::TopLeft:
            gravity = kCAGravityTopLeft;
            break;
        case UIViewContentMode::TopRight:
            gravity = kCAGravityTopRight;
            break;
        case UIViewContentMode::BottomLeft:
            gravity = kCAGravityBottomLeft;
            break;
        case UIViewContentMode::BottomRight:
            gravity = kCAGravityBottomRight;
            break;
    }
    layer_->setContentsGravity(gravity);
}

// Responders.

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    if (auto controller = viewController_.lock()) return controller;
    return superview_.lock();
}

std::shared_ptr<UIWindow> UIView::responderWindow() const { return window(); }

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* top = this;
    while (auto up = top->superview_.lock()) top = up.get();
    // The chain above is kept alive by the caller's reference to this view.
    auto root = std::const_pointer_cast<UIView>(top->selfView());
    return std::dynamic_pointer_cast<UIWindow>(root);
}

bool UIView::endEditing(bool force) {
    UIKitCheckMainThread("UIView endEditing");
    auto window = this->window();
    if (!window) return true;
    auto responder = window->firstResponder_.lock();
    auto view = std::dynamic_pointer_cast<UIView>(responder);
    if (!view || !view->isDescendantOfView(this)) return true;
    if (!force) return view->resignFirstResponder();
    // Forced: the responder does not ask whether it may end editing, and
    // loses the role even when it still refuses.
    UITextForcedResign forced;
    if (!view->resignFirstResponder()) window->firstResponder_.reset();
    return true;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    UIKitCheckMainThread("UIView viewWithTag");
    if (tag_ == tag) return selfView();
    for (const auto& subview : subviews_) {
        if (auto found = subview->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// Layout.

void UIView::setNeedsLayout() {
    UIKitCheckMainThread("UIView setNeedsLayout");
    layer_->setNeedsLayout();
    UIDisplayTickRequest();
}

void UIView::layoutIfNeeded() {
    UIKitCheckMainThread("UIView layoutIfNeeded");
    layer_->layoutIfNeeded();
}

void UIView::layoutSubviews() {}

void UIView::layoutSublayersOfLayer(CALayer& layer) {
    if (&layer != layer_.get()) return;
    // A controller's view lays out between its controller's layout callbacks.
    UIViewControllerAppearance::viewWillLayoutSubviews(*this);
    layoutSubviews();
    UIViewControllerAppearance::viewDidLayoutSubviews(*this);
}

CGSize UIView::sizeThatFits(CGSize) { return bounds().size; }

void UIView::sizeToFit() {
    UIKitCheckMainThread("UIView sizeToFit");
    CGRect frame = this->frame();
    frame.size = sizeThatFits(bounds().size);
    setFrame(frame);
}

// Drawing.

// Partial display. The state lives beside the views, for the few views ever
// marked in rectangles; the others are drawn whole, with no entry.
namespace {

struct UIViewPartialState {
    // What was marked since the last drawing: the whole view, or marked.
    bool whole = true;
    CGRect marked = CGRectNull;
    // The backing image of the last drawing, the part of it that drawing
    // changed, and the bounds and scale it was drawn for.
    std::weak_ptr<NSObject> image;
    CGRect lastPart = CGRectNull;
    CGRect bounds = CGRectNull;
    CGFloat scale = 0;
    // The image before it, kept to be drawn into again: the layer's committed
    // tree (what a transition fades from) holds the last image until the next
    // pass, but by the next drawing no longer the one before.
    std::shared_ptr<CGImage> spare;
};

std::unordered_map<const UIView*, UIViewPartialState>& partialStates() {
    static std::unordered_map<const UIView*, UIViewPartialState> states;
    return states;
}

UIViewPartialState* partialStateOf(const UIView& view) {
    auto& states = partialStates();
    const auto found = states.find(&view);
    return found == states.end() ? nullptr : &found->second;
}

// rect grown outwards to whole pixels of scale, measured from origin.
CGRect alignedToPixels(CGRect rect, CGPoint origin, CGFloat scale) {
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return CGRectNull;
    const CGFloat x0 = std::floor((rect.origin.x - origin.x) * scale) / scale + origin.x;
    const CGFloat y0 = std::floor((rect.origin.y - origin.y) * scale) / scale + origin.y;
    const CGFloat x1 = std::ceil((CGRectGetMaxX(rect) - origin.x) * scale) / scale + origin.x;
    const CGFloat y1 = std::ceil((CGRectGetMaxY(rect) - origin.y) * scale) / scale + origin.y;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Draws rect (pixel-aligned, inside the bounds) of view into image, an
// earlier backing image of the same size that nothing but its one holder
// here (and the caller's reference) holds; false when anything else does (a
// copy of the layer, a frame being composed, a cropped part), as those never
// change under their holder. The layer gets a new image on the same pixels,
// so whatever tells images apart sees a new one.
bool redrawPartInPlace(UIView& view, CALayer& layer, std::shared_ptr<CGImage>& image, long holders, CGRect rect,
                       UIViewPartialState& state) {
    if (!image || image.use_count() != holders || cairo_surface_get_reference_count(image->cairoSurface()) != 1)
        return false;
    const CGRect bounds = layer.bounds();
    const CGFloat scale = layer.contentsScale();
    auto context = std::make_shared<CGContext>(image->cairoSurface(), false, true);
    image.reset();
    const CGAffineTransform flip = {scale, 0, 0, -scale, 0, static_cast<CGFloat>(context->height())};
    CGContextConcatCTM(context, flip);
    context->setShadowSpace(flip);
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    CGContextClipToRect(context, rect);
    CGContextClearRect(context, rect);
    UIGraphicsPushContext(context);
    try {
        view.drawRect(rect);
    } catch (...) {
        UIGraphicsPopContext();
        state.image.reset();  // half drawn: the next drawing is whole
        state.spare.reset();
        throw;
    }
    UIGraphicsPopContext();
    CGImageRef pixels = CGContext::takeImage(std::move(context));
    layer.setContents(pixels);
    state.image = pixels;
    return true;
}

}  // namespace

UIView::~UIView() { partialStates().erase(this); }

void UIView::setNeedsDisplay() {
    UIKitCheckMainThread("UIView setNeedsDisplay");
    if (auto* state = partialStateOf(*this)) state->whole = true;
    layer_->setNeedsDisplay();
    UIDisplayTickRequest();
}

void UIView::setNeedsDisplayInRect(CGRect rect) {
    UIKitCheckMainThread("UIView setNeedsDisplayInRect");
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
    auto& state = partialStates()[this];
    // A layer marked already by other means (setNeedsDisplay, a resize) is
    // drawn whole.
    if (!layer_->needsDisplay()) {
        state.whole = false;
        state.marked = rect;
    } else if (!state.whole) {
        state.marked = CGRectUnion(state.marked, rect);
    }
    layer_->setNeedsDisplayInRect(rect);
    UIDisplayTickRequest();
}

void UIView::drawRect(CGRect) {}

bool UIView::displayLayer(CALayer& layer) { return UIViewDisplayLayerIncludingRect(*this, layer, CGRectNull); }

bool UIViewDisplayLayerIncludingRect(UIView& view, CALayer& layer, CGRect rect) {
    if (&layer != view.layer().get()) return false;
    const CGRect bounds = layer.bounds();
    const CGFloat scale = layer.contentsScale();
    UIViewPartialState* state = partialStateOf(view);
    // A view that draws nothing has no backing image: the layer shows its
    // background colour and sublayers only. So has an empty view.
    if (!classDraws(view) || CGRectIsEmpty(bounds)) {
        if (state) *state = {};
        layer.setContents(nullptr);
        return true;
    }
    if (state) {
        const CGRect marked = state->whole ? bounds : CGRectUnion(state->marked, rect);
        const CGRect part = CGRectIntersection(alignedToPixels(marked, bounds.origin, scale), bounds);
        state->whole = true;
        state->marked = CGRectNull;
        // The backing images of the last drawings are kept while the last is
        // still the layer's and the bounds and scale they were drawn for are
        // unchanged.
        auto kept = std::dynamic_pointer_cast<CGImage>(layer.contents());
        const bool keepable =
            kept && kept == state->image.lock() && CGRectEqualToRect(bounds, state->bounds) && scale == state->scale;
        if (!keepable) state->spare.reset();
        if (keepable && !CGRectEqualToRect(part, bounds)) {
            if (CGRectIsNull(part) || CGRectIsEmpty(part)) return true;  // nothing to redraw
            // Into the last image (held by the layer and twice here), or else
            // into the one before, which lacks the last drawing's part too.
            auto last = kept;
            if (redrawPartInPlace(view, layer, kept, 3, part, *state)) {
                state->spare.reset();  // two drawings behind now
                state->lastPart = part;
                return true;
            }
            const CGRect both = CGRectUnion(part, state->lastPart);
            auto spare = std::move(state->spare);
            if (!CGRectEqualToRect(both, bounds) && redrawPartInPlace(view, layer, spare, 1, both, *state)) {
                state->spare = std::move(last);
                state->lastPart = part;
                return true;
            }
        }
        // Drawn whole below; the image it replaces is kept as the spare, which
        // differs from the new one only in the part marked.
        state->spare = keepable ? std::move(kept) : nullptr;
        state->lastPart = part;
    }
    UIGraphicsBeginImageContextWithOptions(bounds.size, false, scale);
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {  // too large to allocate
        if (state) state->image.reset();
        layer.setContents(nullptr);
        return true;
    }
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    context.reset();  // the stack's reference is the one the backing image takes over
    try {
        view.drawRect(bounds);
    } catch (...) {
        UIGraphicsEndImageContext();
        throw;
    }
    // The backing image takes the context's pixels over: the context ends here.
    auto image = UIGraphicsTakeImageEndingImageContext();
    CGImageRef pixels = image ? image->CGImage() : nullptr;
    layer.setContents(pixels);
    // The state may have been made while drawing.
    if ((state = partialStateOf(view))) {
        state->image = pixels;
        state->bounds = bounds;
        state->scale = scale;
    }
    return true;
}

void UIView::drawLayerInContext(CALayer& layer, const CGContextRef& context) {
    // Reached only when the layer draws into a context of its own (rendering
    // into a context): the view draws there as it would into its backing image.
    if (&layer != layer_.get()) return;
    UIGraphicsPushContext(context);
    try {
        drawRect(layer.bounds());
    } catch (...) {
        UIGraphicsPopContext();
        throw;
    }
    UIGraphicsPopContext();
}

std::optional<std::shared_ptr<CAAnimation>> UIView::actionForLayerForKey(CALayer& layer, const std::string& key) {
    if (auto* state = UIViewAnimationState::current()) {
        if (auto action = state->actionForLayer(*this, layer, key)) return action;
    }
    // No action.
    return std::shared_ptr<CAAnimation>();
}

// Conversions.

namespace {

// The layer standing for `view` in conversions from `from`: its own, or for
// nil the window's (the root's when from is in no window).
const CALayer* conversionLayer(const UIView& from, const UIView* view) {
    if (view) return view->layer().get();
    auto window = from.window();
    if (window) return window->layer().get();
    const UIView* top = &from;
    while (auto up = top->superview()) top = up.get();
    return top->layer().get();
}

}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    UIKitCheckMainThread("UIView convertPointToView");
    return layer_->convertPointToLayer(point, conversionLayer(*this, view));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    UIKitCheckMainThread("UIView convertPointFromView");
    return layer_->convertPointFromLayer(point, conversionLayer(*this, view));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    UIKitCheckMainThread("UIView convertRectToView");
    return layer_->convertRectToLayer(rect, conversionLayer(*this, view));
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    UIKitCheckMainThread("UIView convertRectFromView");
    return layer_->convertRectFromLayer(rect, conversionLayer(*this, view));
}

// Hit testing.

bool UIView::pointInside(CGPoint point, const std::shared_ptr<UIEvent>&) {
    return CGRectContainsPoint(bounds(), point);
}

namespace {

// point of superview's space in subview's. Views place their layers in the
// plane, so the common case needs no trip through the tree's root: the
// position, the anchor point and an affine transform are enough. Anything
// else (a sublayer transform, a 3-D transform) goes through the layers.
CGPoint hitPointInSubview(const UIView& subview, const UIView& superview, CGPoint point) {
    const CALayer& layer = *subview.layer();
    const CATransform3D& transform = layer.transform();
    bool plain = CATransform3DIsIdentity(transform);
    if (!CATransform3DIsIdentity(superview.layer()->sublayerTransform()) ||
        (!plain && !CATransform3DIsAffine(transform))) {
        return subview.convertPointFromView(point, &superview);
    }
    CGPoint offset = {point.x - layer.position().x, point.y - layer.position().y};
    if (!plain)
        offset =
            CGPointApplyAffineTransform(offset, CGAffineTransformInvert(CATransform3DGetAffineTransform(transform)));
    CGRect bounds = layer.bounds();
    CGPoint anchor = layer.anchorPoint();
    return {offset.x + bounds.origin.x + anchor.x * bounds.size.width,
            offset.y + bounds.origin.y + anchor.y * bounds.size.height};
}

}  // namespace

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event) {
    UIKitCheckMainThread("UIView hitTest");
    // The layer keeps alpha as a float: 0.01 is a little below 0.01 as a double.
    if (isHidden() || !userInteractionEnabled_ || layer_->opacity() < 0.01f) return nullptr;
    if (auto* state = UIViewAnimationState::current(); state && state->blocksInteraction(*this)) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Front to back; a hit test that changes the tree only shortens the walk.
    for (std::size_t i = subviews_.size(); i-- > 0;) {
        if (i >= subviews_.size()) continue;
        std::shared_ptr<UIView> subview = subviews_[i];
        CGPoint local = hitPointInSubview(*subview, *this, point);
        if (!std::isfinite(local.x) || !std::isfinite(local.y)) continue;
        if (auto hit = subview->hitTest(local, event)) return hit;
    }
    return selfView();
}

// Key-value coding.

id UIView::valueForKey(const std::string& key) {
    if (key == "frame") return valueWithCGRect(frame());
    if (key == "bounds") return valueWithCGRect(bounds());
    if (key == "center") return valueWithCGPoint(center());
    if (key == "alpha") return NSNumber::numberWithDouble(alpha());
    return UIResponder::valueForKey(key);
}

// Interface files.

void UIView::initWithCoder(NSCoder& coder) {
    UIKitCheckMainThread("UIView initWithCoder");
    setUpLayer(UINibDecodeRect(coder, "frame").value_or(CGRectZero));
    constexpr long kAllAutoresizing = (1 << 6) - 1;
    if (auto mask = UINibDecodeIntegerInRange(coder, "autoresizing", 0, kAllAutoresizing)) {
        setAutoresizingMask(static_cast<UIViewAutoresizing>(*mask));
    }
    if (auto color = UINibDecodeColor(coder, "backgroundColor")) setBackgroundColor(color);
    if (auto alpha = UINibDecodeReal(coder, "alpha")) setAlpha(*alpha);
    if (auto hidden = UINibDecodeBool(coder, "hidden")) setHidden(*hidden);
    if (auto opaque = UINibDecodeBool(coder, "opaque")) setOpaque(*opaque);
    if (auto clips = UINibDecodeBool(coder, "clipsToBounds")) setClipsToBounds(*clips);
    if (auto enabled = UINibDecodeBool(coder, "userInteractionEnabled")) setUserInteractionEnabled(*enabled);
    if (auto multiple = UINibDecodeBool(coder, "multipleTouchEnabled")) setMultipleTouchEnabled(*multiple);
    if (auto exclusive = UINibDecodeBool(coder, "exclusiveTouch")) setExclusiveTouch(*exclusive);
    if (auto tag = UINibDecodeInteger(coder, "tag")) setTag(*tag);
    if (auto mode =
            UINibDecodeIntegerInRange(coder, "contentMode", 0, static_cast<long>(UIViewContentMode::BottomRight))) {
        setContentMode(static_cast<UIViewContentMode>(*mode));
    }
}

void UIView::awakeFromNib() {}

#include "animation/GenericAnimationView.h"

#include <cmath>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CATextLayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIGraphicsImageContext.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "animation/AnimationFrame.h"

// Texts shorter than this stay on one line; a first line holds at most one unit less.
static constexpr std::size_t kLineLength = 25;
// Every text line is one box of this height, in points.
static constexpr CGFloat kLineHeight = 15;

std::shared_ptr<GenericAnimationView> GenericAnimationView::initWithAnimationType(int type, CGRect frame) {
    return UIView::make<GenericAnimationView>(frame, type);
}

void GenericAnimationView::initWithFrame(CGRect frame) {
    templateWidth_ = frame.size.width;
    templateHeight_ = frame.size.height;
    UIView::initWithFrame(frame);
}

GenericAnimationView::~GenericAnimationView() { imageStackArray_.clear(); }

std::shared_ptr<CALayer> GenericAnimationView::makeBaseLayer(const std::shared_ptr<UIImage>& image,
                                                             const std::shared_ptr<UIColor>& backgroundColor) const {
    auto base = CALayer::layer();
    base->setFrame(CGRectMake(0, 0, templateWidth_, templateHeight_));
    base->setContentsGravity(kCAGravityResizeAspect);
    base->setOpaque(true);
    if (image) base->setContents(image->CGImage());
    if (backgroundColor) base->setBackgroundColor(backgroundColor->CGColor());
    return base;
}

std::shared_ptr<CALayer> GenericAnimationView::makeTextLayer(const std::shared_ptr<NSString>& text,
                                                             const std::string& alignment,
                                                             const std::shared_ptr<UIColor>& textColor) const {
    auto layer = CATextLayer::layer();
    layer->setContentsScale(UIScreen::mainScreen()->scale());
    layer->setContentsGravity(kCAGravityResizeAspect);
    layer->setString(text);
    if (font_) layer->setFontName(*font_);
    // The size is 0 until the caller sets one: the text layer then keeps its own.
    if (fontSize_ > 0 && std::isfinite(fontSize_)) layer->setFontSize(fontSize_);
    layer->setAlignmentMode(alignment);
    if (textTruncationMode_) layer->setTruncationMode(*textTruncationMode_);
    if (textColor) layer->setForegroundColor(textColor->CGColor());
    return layer;
}

// The picture is W x H points at the screen's scale s: the same top-left
// s W x s H pixels that a context of s W x s H points would hold there, with a
// quarter of the memory; the cut rectangles read only those pixels.
void GenericAnimationView::renderTemplate(CALayer& baseLayer) {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(templateWidth_, templateHeight_), false, scale);
    auto context = UIGraphicsGetCurrentContext();
    if (!context) {
        templateImage_ = nullptr;  // a picture of no pixels
        return;
    }
    baseLayer.renderInContext(context);
    // The picture takes the context's pixels over instead of copying them:
    // nothing draws into them once the context has ended.
    context.reset();
    templateImage_ = UIGraphicsTakeImageEndingImageContext();
}

bool GenericAnimationView::printText(const std::shared_ptr<NSString>& text, const std::shared_ptr<UIImage>& image,
                                     const std::shared_ptr<UIColor>& backgroundColor,
                                     const std::shared_ptr<UIColor>& textColor) {
    std::shared_ptr<NSString> line1 = text;
    std::shared_ptr<NSString> line2 = NSString::string();
    if (auto lines = splitStringToTwoLines(text)) {
        line1 = lines->first;
        line2 = lines->second;
    }
    if (!line1) {
        templateImage_ = image;
        return templateImage_ != nullptr;
    }
    // The width follows from the 320-point screen, not from the view's width.
    const CGFloat textWidth = std::trunc(320 - textOffset_.x - 30);
    auto base = makeBaseLayer(image, backgroundColor);
    auto first = makeTextLayer(line1, kCAAlignmentLeft, textColor);
    first->setFrame(CGRectMake(textOffset_.x, textOffset_.y, textWidth, kLineHeight));
    base->addSublayer(first);
    auto second = makeTextLayer(line2, kCAAlignmentLeft, textColor);
    second->setFrame(CGRectMake(textOffset_.x, textOffset_.y + templateHeight_ / 2, textWidth, kLineHeight));
    base->addSublayer(second);
    renderTemplate(*base);
    second->removeFromSuperlayer();
    return templateImage_ != nullptr;
}

bool GenericAnimationView::printTopText(const std::shared_ptr<NSString>& topText,
                                        const std::shared_ptr<NSString>& bottomText,
                                        const std::shared_ptr<UIImage>& image,
                                        const std::shared_ptr<UIColor>& backgroundColor,
                                        const std::shared_ptr<UIColor>& textColor) {
    if (!topText) {
        templateImage_ = image;
        return templateImage_ != nullptr;
    }
    auto base = makeBaseLayer(image, backgroundColor);
    const std::string alignment = fontAlignment_.value_or(kCAAlignmentNatural);
    const CGRect box = CGRectInset(base->bounds(), textInset_.x, textInset_.y);
    const CGPoint centre = base->position();
    auto top = makeTextLayer(topText, alignment, textColor);
    top->setBounds(box);
    top->setPosition(CGPointMake(centre.x + textOffset_.x, centre.y + textOffset_.y));
    base->addSublayer(top);
    auto bottom = makeTextLayer(bottomText, alignment, textColor);
    bottom->setBounds(box);
    bottom->setPosition(CGPointMake(centre.x + textOffset_.x, centre.y + textOffset_.y + templateHeight_ / 2));
    base->addSublayer(bottom);
    renderTemplate(*base);
    bottom->removeFromSuperlayer();
    return templateImage_ != nullptr;
}

// A cut in the middle of a word never falls inside a surrogate pair or a
// composed character sequence (a letter and its combining marks, an emoji
// sequence): it moves left to the start of that sequence, so that neither
// line holds half a character.
std::optional<GenericAnimationViewLines> GenericAnimationView::splitStringToTwoLines(
    const std::shared_ptr<NSString>& string) {
    if (!string || string->length() < kLineLength) return std::nullopt;
    std::size_t fitted = 0;
    const auto words = string->componentsSeparatedByString(" ");
    for (const auto& word : *words) {
        const std::size_t candidate = fitted + as<NSString>(word)->length() + 1;
        if (candidate > kLineLength) break;
        fitted = candidate;
    }
    if (fitted >= 1)
        return GenericAnimationViewLines{string->substringToIndex(fitted - 1), string->substringFromIndex(fitted)};
    std::size_t cut = string->length() / 2;
    const NSRange sequence = string->rangeOfComposedCharacterSequenceAtIndex(cut);
    if (sequence.location < cut) cut = sequence.location;
    return GenericAnimationViewLines{string->substringToIndex(cut), string->substringFromIndex(cut)};
}

std::shared_ptr<CALayer> GenericAnimationView::layerWithFrame(CGRect frame, const std::optional<std::string>&,
                                                              CGFloat cornerRadius, bool) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    layer->setCornerRadius(cornerRadius);
    layer->setMasksToBounds(true);
    layer->setDoubleSided(false);
    layer->setContentsGravity(kCAGravityResizeAspect);
    return layer;
}

void GenericAnimationView::rearrangeLayers(int, int) {}

/*
 * Builds each print as two halves hinged on the view's centre line and re-orders the deck of such
 * frames. printText lets the base class render templateImage, cuts it in two and appends the pair
 * as one frame. Once a print or a step 3 move is done, the deck and the frames' root layers run in
 * the same order, bottom to top. rearrangeLayers picks its frames by deck position, so both orders
 * must change together.
 */
#include "animation/FlipView.h"

#include <cmath>

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransformLayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "animation/AnimationFrame.h"

std::shared_ptr<FlipView> FlipView::initWithAnimationType(int type, CGRect frame) {
    return UIView::make<FlipView>(frame, type);
}

// The type must be set before this runs: the piece count is derived from it here, and a later
// setAnimationType leaves the count as it was. With a count other than 2, rearrangeLayers does
// nothing.
void FlipView::initWithFrame(CGRect frame) {
    GenericAnimationView::initWithFrame(frame);
    sublayerCornerRadius_ = 0;
    if (animationType() == FlipTypeTopBottom || animationType() == FlipTypeLeftRight) setImageUnitQuantity(2);
}

namespace {

// One half of a frame, in the view's space: its size, anchor and the gravity of its faces.
struct HalfGeometry {
    CGSize size;
    CGPoint anchor;
    const char* gravity;
};

// The four faces of a half, in order: front face, front shade, back face, back shade.
void addFaces(CALayer& half, const FlipView& view, const HalfGeometry& geometry, const CGImageRef& picture,
              const CATransform3D& backTurn) {
    const CGRect faceFrame = {CGPointZero, geometry.size};
    const CGFloat radius = view.sublayerCornerRadius();
    auto front = GenericAnimationView::layerWithFrame(faceFrame, std::string(geometry.gravity), radius, false);
    front->setContents(picture);
    auto frontShade = GenericAnimationView::layerWithFrame(faceFrame, std::string(geometry.gravity), radius, true);
    frontShade->setBackgroundColor(UIColor::blackColor()->CGColor());
    frontShade->setOpacity(0);
    auto back = GenericAnimationView::layerWithFrame(faceFrame, std::string(geometry.gravity), radius, false);
    // The frame was set under the identity transform, so this turns the face in place about its
    // own centre. Faces are single-sided: this one stays hidden until the half has turned past
    // edge-on, when the front vanishes instead.
    back->setTransform(backTurn);
    auto backShade = GenericAnimationView::layerWithFrame(faceFrame, std::string(geometry.gravity), radius, true);
    backShade->setBackgroundColor(UIColor::blackColor()->CGColor());
    backShade->setOpacity(0);
    backShade->setTransform(backTurn);
    // The faces share one plane, so this order puts each shade over its face.
    half.addSublayer(front);
    half.addSublayer(frontShade);
    half.addSublayer(back);
    half.addSublayer(backShade);
}

std::shared_ptr<CALayer> makeHalf(const FlipView& view, const HalfGeometry& geometry, const CGImageRef& picture,
                                  const CATransform3D& backTurn) {
    // A transform layer keeps its sublayers in 3-D; a plain layer would flatten them, and the back
    // face could not appear as the half turns.
    auto half = CATransformLayer::layer();
    half->setBounds({CGPointZero, geometry.size});
    half->setAnchorPoint(geometry.anchor);
    half->setPosition(CGPointMake(view.templateWidth() / 2, view.templateHeight() / 2));
    addFaces(*half, view, geometry, picture, backTurn);
    return half;
}

}  // namespace

bool FlipView::printText(const std::shared_ptr<NSString>& text, const std::shared_ptr<UIImage>& image,
                         const std::shared_ptr<UIColor>& backgroundColor, const std::shared_ptr<UIColor>& textColor) {
    const CGFloat s = UIScreen::mainScreen()->scale();
    if (!GenericAnimationView::printText(text, image, backgroundColor, textColor)) return false;
    const int type = animationType();
    // templateImage has already been replaced by now; for another type only the frame is withheld.
    if (type != FlipTypeTopBottom && type != FlipTypeLeftRight) return false;

    const CGFloat w = templateWidth(), h = templateHeight();
    const CGImageRef& picture = templateImage()->CGImage();
    HalfGeometry first, second;
    CGRect firstCut, secondCut;
    CATransform3D backTurn;
    // With w = 100, h = 60 and s = 2, both halves are 100 x 30 points at position (50, 30): anchor
    // y 1 puts the first at y 0 to 30, anchor y 0 the second at 30 to 60. The cuts are in pixels:
    // 200 x 60 each, from y 0 and y 60.
    if (type == FlipTypeTopBottom) {
        first = {CGSizeMake(w, h / 2), CGPointMake(0.5, 1.0), kCAGravityTop};
        second = {CGSizeMake(w, h / 2), CGPointMake(0.5, 0.0), kCAGravityBottom};
        firstCut = CGRectMake(0, 0, s * w, s * h / 2);
        secondCut = CGRectMake(0, s * h / 2, s * w, s * h / 2);
        backTurn = CATransform3DMakeRotation(M_PI, 1, 0, 0);
    } else {
        first = {CGSizeMake(w / 2, h), CGPointMake(1.0, 0.5), kCAGravityLeft};
        second = {CGSizeMake(w / 2, h), CGPointMake(0.0, 0.5), kCAGravityRight};
        firstCut = CGRectMake(0, 0, s * w / 2, s * h);
        secondCut = CGRectMake(s * w / 2, 0, s * w / 2, s * h);
        backTurn = CATransform3DMakeRotation(M_PI, 0, 1, 0);
    }
    auto firstHalf =
        makeHalf(*this, first, picture ? CGImageCreateWithImageInRect(picture, firstCut) : nullptr, backTurn);
    auto secondHalf =
        makeHalf(*this, second, picture ? CGImageCreateWithImageInRect(picture, secondCut) : nullptr, backTurn);

    auto frame = AnimationFrame::make();
    layer()->addSublayer(frame->rootAnimationLayer());
    frame->rootAnimationLayer()->addSublayer(firstHalf);
    frame->rootAnimationLayer()->addSublayer(secondHalf);
    frame->addLayers({secondHalf, firstHalf});
    imageStackArray().push_back(frame);
    return true;
}

void FlipView::rearrangeLayers(int direction, int stepCode) {
    auto& deck = imageStackArray();
    if (imageUnitQuantity() != 2 || deck.size() < 2) return;
    CALayer& viewLayer = *layer();
    // Copies, because erase and pop_back below destroy the deck's own element before the frame is
    // put back.
    const auto bottom = deck.front();
    const auto top = deck.back();
    auto move = [&viewLayer](const std::shared_ptr<AnimationFrame>& frame,
                             const std::shared_ptr<AnimationFrame>& sibling, bool above) {
        const auto& root = frame->rootAnimationLayer();
        root->removeFromSuperlayer();
        if (above) {
            viewLayer.insertSublayerAbove(root, sibling->rootAnimationLayer().get());
        } else {
            viewLayer.insertSublayerBelow(root, sibling->rootAnimationLayer().get());
        }
    };
    if (direction == 2 && stepCode == 1) {
        // Only layers move: deck [A, B, C, D] is stacked B, C, A, D until step 2 or 3. With two
        // frames the sibling would be the bottom frame itself.
        if (deck.size() >= 3) move(bottom, deck[deck.size() - 2], true);
    } else if (direction == 2 && stepCode == 2) {
        if (deck.size() >= 3) move(bottom, deck[1], false);
    } else if (direction == 2 && stepCode == 3) {
        move(bottom, top, true);
        deck.erase(deck.begin());
        deck.push_back(bottom);
    } else if (direction == 1 && stepCode == 3) {
        move(top, bottom, false);
        deck.pop_back();
        deck.insert(deck.begin(), top);
    }
}

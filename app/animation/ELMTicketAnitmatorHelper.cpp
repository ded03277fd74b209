#include "animation/ELMTicketAnitmatorHelper.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"

// Named after this file, so that a batch of sources built together sees no
// clash of its helpers' names.
namespace ticket_animator {
namespace {

using Completion = ELMTicketAnitmatorHelper::Completion;
using ViewRef = std::shared_ptr<UIView>;

constexpr double kPi = std::numbers::pi;
// The depth of the card flip's perspective, and of the book flips' and page turns'.
constexpr double kCardDepth = 500;
constexpr double kPageDepth = 700;

CATransform3D perspective(double depth) {
    CATransform3D t = CATransform3DIdentity;
    t.m34 = -1 / depth;
    return t;
}

// A turn about the vertical axis, from the identity.
CATransform3D turn(double angle) { return CATransform3DMakeRotation(angle, 0, 1, 0); }

// The card's lift during the flip: no translation and a scale of 1, so the
// card rests in place while the stages that set it run their time.
CATransform3D lift() { return CATransform3DScale(CATransform3DTranslate(CATransform3DIdentity, 0, 0, 0), 1, 1, 1); }

// View animations refuse negative and non-finite durations; the animator
// runs such a stage as one of 0 s, which completes on the next pass.
template <class Seconds>
Seconds usableDuration(Seconds seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : Seconds(0);
}

// The views an animation may not work with: it moves nothing and completes
// on the next pass, as a stage of 0 s would, so that a caller waiting for the
// completion (a screen that ignores touches meanwhile) always hears it.
// Answers the superview that hosts the animation, nil when refused.
ViewRef hostOrRefuse(const char* animation, const ViewRef& first, const ViewRef& second, Completion& completion) {
    ViewRef host = first ? first->superview() : nullptr;
    const char* problem = nullptr;
    if (!first || !second) {
        problem = "a view is nil";
    } else if (!host) {
        problem = "the first view is in no superview";
    } else if (host->isDescendantOfView(second.get())) {
        // The second view is put into the host (or into a view in it).
        problem = "the second view holds the first view's superview";
    }
    if (!problem) return host;
    NSLog(std::string("[UI] Ticket animator, ") + animation + ": " + problem + "; nothing moves");
    NSRunLoop::mainRunLoop()->performBlock([completion = std::move(completion)] {
        if (completion) completion();
    });
    return nullptr;
}

// A black view, transparent to begin with, laid over a turning page.
ViewRef makeShade(CGRect frame) {
    auto shade = UIView::make(frame);
    shade->setBackgroundColor(UIColor::blackColor());
    shade->setAlpha(0);
    return shade;
}

// The incoming page is given its place with no transform on it. A view keeps
// the transform an earlier animation left it with (a card's face at R(pi/2),
// a cover edge-on about its hinge), and a frame set under a transform only
// moves the layer by the difference of the frames' centres: with a hinge
// anchor that lands half a page off. A fresh view has the identity already.
void placeIncoming(UIView& page, CGPoint anchor, CGRect frame) {
    page.layer()->setTransform(CATransform3DIdentity);
    page.layer()->setAnchorPoint(anchor);
    page.setFrame(frame);
}

// The card and book flips keep the incoming page's anchor point: the pages
// they turn are card faces anchored on their centres.
void placeIncoming(UIView& page, CGRect frame) {
    page.layer()->setTransform(CATransform3DIdentity);
    page.setFrame(frame);
}

// The book flips: the page turns about its spine, the centre line of a
// container twice its width, which the superview's transitions turn by a
// half-turn in two stages; half-way the other page takes its place, mirrored
// since it is seen from behind. Forward turns about the page's left edge.
void bookflip(const char* name, const ViewRef& page1, const ViewRef& page2, float duration, Completion completion,
              bool forward) {
    const ViewRef superview = hostOrRefuse(name, page1, page2, completion);
    if (!superview) return;
    const CGRect frame = page1->frame();
    const CGPoint centre = page1->center();
    const CGFloat width = frame.size.width;
    const CGFloat height = frame.size.height;
    const float stage = usableDuration(duration) * 0.5f;
    // Forward: the container reaches one page to the left, the page is its
    // right half, and everything turns the negative way; backward the mirror.
    const double sign = forward ? -1 : 1;
    const CGRect slot = CGRectMake(forward ? width : 0, 0, width, height);

    superview->layer()->setSublayerTransform(perspective(kPageDepth));
    const ViewRef container =
        UIView::make(CGRectMake(forward ? frame.origin.x - width : frame.origin.x, frame.origin.y, 2 * width, height));
    superview->addSubview(container);
    container->addSubview(page1);
    page1->setFrame(slot);
    const ViewRef shade = makeShade(slot);
    container->addSubview(shade);

    UIView::transitionWithView(
        superview, stage, UIViewAnimationOptionCurveEaseIn,
        [container, shade, forward, sign] {
            shade->setAlpha(forward ? 0.5 : 0.3);
            container->layer()->setTransform(turn(sign * kPi / 2));
        },
        [=, completion = std::move(completion)](bool) {
            // The page is edge-on: the other page takes its place. The same
            // view may be both pages; the blocks hold it across its removal.
            placeIncoming(*page2, page1->frame());
            page1->removeFromSuperview();
            container->insertSubviewBelow(page2, shade.get());
            page2->setTransform(CGAffineTransformMakeScale(-1, 1));
            UIView::transitionWithView(
                superview, stage, UIViewAnimationOptionCurveEaseOut,
                [container, shade, sign] {
                    shade->setAlpha(0);
                    container->layer()->setTransform(turn(sign * kPi));
                },
                [=](bool) {
                    page2->removeFromSuperview();
                    superview->addSubview(page2);
                    page2->setCenter(CGPointMake(centre.x + sign * page2->bounds().size.width, centre.y));
                    page2->setTransform(CGAffineTransformIdentity);
                    page2->setNeedsDisplay();
                    container->removeFromSuperview();
                    // The perspective goes with the container, as after the
                    // other animations: the superview is left flat.
                    superview->layer()->setSublayerTransform(CATransform3DIdentity);
                    if (completion) completion();
                });
        });
}

// The page turns: the front, hinged on one edge, folds away to edge-on with
// a shade over it; then the back, hinged on the same line from the other
// side, unfolds beside the front's old place while the shade, still turning,
// fades over it. Left: the hinge is the front's left edge.
//
// Both pages are drawn from the front only while they turn. The perspective
// looks from the superview's centre, so a page hinged away from it is seen
// obliquely and turns its back to the eye some degrees away from its own
// quarter turn: depending on the side of the centre the hinge lies on, the
// front does so before the pages change, or the back after (the cover deck's
// hinges lie half a page off the centre: about 12 degrees of each quarter
// turn). A double-sided layer draws its picture there mirrored; the side the
// eye sees is the other page's, and until that one takes over only the shade
// shows. Each page gets its own setting back when it is done: the front when
// it leaves, the back at the end.
void pageTurn(const char* name, const ViewRef& front, const ViewRef& back, double duration, Completion completion,
              bool left) {
    const ViewRef superview = hostOrRefuse(name, front, back, completion);
    if (!superview) return;
    const double stage = usableDuration(duration) * 0.5;
    const double sign = left ? -1 : 1;
    const CGPoint hinge = CGPointMake(left ? 0 : 1, 0.5);
    const bool frontDoubleSided = front->layer()->isDoubleSided();
    const bool backDoubleSided = back->layer()->isDoubleSided();
    front->layer()->setDoubleSided(false);
    back->layer()->setDoubleSided(false);

    superview->layer()->setSublayerTransform(perspective(kPageDepth));
    const CGRect frame = front->frame();
    const ViewRef shade = makeShade(frame);
    shade->setFrame(frame);
    superview->addSubview(shade);
    front->layer()->setAnchorPoint(hinge);
    front->setFrame(frame);
    placeIncoming(*back, CGPointMake(1 - hinge.x, 0.5), CGRectOffset(frame, sign * frame.size.width, 0));
    shade->layer()->setAnchorPoint(hinge);
    shade->setFrame(frame);

    UIView::animateWithDuration(
        stage,
        [front, shade, sign] {
            front->layer()->setTransform(turn(sign * kPi / 2));
            shade->layer()->setTransform(turn(sign * kPi / 2));
            shade->setAlpha(0.5);
        },
        [=, completion = std::move(completion)](bool) {
            front->removeFromSuperview();
            // The same view may be both pages: it turns on as the back.
            if (front != back) front->layer()->setDoubleSided(frontDoubleSided);
            superview->insertSubviewBelow(back, shade.get());
            back->layer()->setTransform(turn(-sign * kPi / 2));
            UIView::animateWithDuration(
                stage,
                [back, shade, sign] {
                    shade->setAlpha(0);
                    back->layer()->setTransform(CATransform3DIdentity);
                    shade->layer()->setTransform(turn(sign * kPi));
                },
                [=](bool) {
                    superview->layer()->setSublayerTransform(CATransform3DIdentity);
                    back->layer()->setDoubleSided(backDoubleSided);
                    // The shade is transparent by now; each turn would leave
                    // one more view behind.
                    shade->removeFromSuperview();
                    if (completion) completion();
                });
        });
}

// The card flip: page 1 turns edge-on about its vertical centre line, page 2
// takes its frame and turns face-on, in four transitions of the superview.
void cardFlip(const ViewRef& page1, const ViewRef& page2, float duration, Completion completion) {
    const ViewRef superview = hostOrRefuse("card flip", page1, page2, completion);
    if (!superview) return;
    const CGRect frame = page1->frame();
    // In 32-bit float, as the callers hand the duration over.
    const float half = usableDuration(duration) * 0.5f;
    const float quarter = (usableDuration(duration) - half) * 0.5f;
    superview->layer()->setSublayerTransform(perspective(kCardDepth));

    // Each stage's completion starts the next whatever its finished flag says:
    // a stage whose animation was stopped early still leads to the end.
    // Stage 1 sets the lift over the identity: the stage still runs its time.
    UIView::transitionWithView(
        superview, half, UIViewAnimationOptionCurveEaseInOut, [page1] { page1->layer()->setTransform(lift()); },
        [=, completion = std::move(completion)](bool) {
            UIView::transitionWithView(
                superview, quarter, UIViewAnimationOptionCurveEaseIn,
                [page1] { page1->layer()->setTransform(CATransform3DRotate(lift(), kPi / 2, 0, 1, 0)); },
                [=](bool) {
                    // Page 1 is edge-on: page 2 takes its frame, mirrored and
                    // edge-on from the other side.
                    page1->removeFromSuperview();
                    superview->addSubview(page2);
                    placeIncoming(*page2, frame);
                    const CATransform3D mirrored = CATransform3DScale(lift(), -1, 1, 1);
                    page2->layer()->setTransform(CATransform3DRotate(mirrored, -kPi / 2, 0, 1, 0));
                    UIView::transitionWithView(
                        superview, quarter, UIViewAnimationOptionCurveEaseOut,
                        [page2, mirrored] {
                            page2->layer()->setTransform(CATransform3DRotate(mirrored, kPi, 0, 1, 0));
                        },
                        [=](bool) {
                            page2->layer()->setTransform(CATransform3DRotate(lift(), 0, 0, 1, 0));
                            UIView::transitionWithView(
                                superview, half, UIViewAnimationOptionCurveEaseInOut,
                                [page2] { page2->layer()->setTransform(lift()); },
                                [=](bool) {
                                    superview->layer()->setSublayerTransform(CATransform3DIdentity);
                                    if (completion) completion();
                                });
                        });
                });
        });
}

}  // namespace
}  // namespace ticket_animator

void ELMTicketAnitmatorHelper::cardFlipFromPage1ToPage2(const std::shared_ptr<UIView>& page1,
                                                        const std::shared_ptr<UIView>& page2, float duration,
                                                        Completion completion) {
    ticket_animator::cardFlip(page1, page2, duration, std::move(completion));
}

void ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(const std::shared_ptr<UIView>& page1,
                                                        const std::shared_ptr<UIView>& page2, float duration,
                                                        Completion completion) {
    ticket_animator::bookflip("forward book flip", page1, page2, duration, std::move(completion), true);
}

void ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(const std::shared_ptr<UIView>& page2,
                                                        const std::shared_ptr<UIView>& page1, float duration,
                                                        Completion completion) {
    ticket_animator::bookflip("backward book flip", page2, page1, duration, std::move(completion), false);
}

void ELMTicketAnitmatorHelper::leftEdgeTurnPageFrontToBack(const std::shared_ptr<UIView>& front,
                                                           const std::shared_ptr<UIView>& back, double duration,
                                                           Completion completion) {
    ticket_animator::pageTurn("left-edge page turn", front, back, duration, std::move(completion), true);
}

void ELMTicketAnitmatorHelper::rightEdgeTurnPageFrontToBack(const std::shared_ptr<UIView>& front,
                                                            const std::shared_ptr<UIView>& back, double duration,
                                                            Completion completion) {
    ticket_animator::pageTurn("right-edge page turn", front, back, duration, std::move(completion), false);
}

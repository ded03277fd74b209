// The ticket animator: five 3-D view animations that replace one view by
// another inside the first view's superview, each a chain of timed stages on
// the main run loop that moves the views between parents as it goes and calls
// the completion once at the very end.
//
// The views are shared pointers to platform views; the completion may be nil.
// Every stage block holds the views, the superview and the completion until
// the last stage has run, so a caller may drop its references at once (and
// pass the same view as both pages). A stage's finished flag is ignored: the
// chain always runs to its end.
//
// What the views are left with (callers reuse them):
// - card flip: page 1 out of the tree at R(pi/2); page 2 at page 1's old
//   frame, flat;
// - book flips: page 1 out of the tree with frame (w, 0, w, h) (its place in
//   the turning container); page 2 flat, one page width left (forward) or
//   right (backward) of page 1's old centre;
// - page turns: the front out of the tree, anchored on its hinge (0, 0.5) or
//   (1, 0.5) at R(-pi/2) or R(pi/2); the back flat beside the front's old
//   frame, anchored on the hinge ((1, 0.5) or (0, 0.5)).
// Every animation leaves the superview's sublayer transform at the identity
// and removes the views it made (shade, container).
//
// Durations that are negative or not finite count as 0; a stage of 0 s
// completes on the next run-loop pass. A first view without a superview, a
// nil view, or a second view that holds the first view's superview moves
// nothing: a log line, and the completion on the next pass.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class UIView;

class ELMTicketAnitmatorHelper : public NSObject {
public:
    ELMTicketAnitmatorHelper() = delete;

    using Completion = std::function<void()>;

    // Page 1 turns edge-on about its vertical centre line, page 2 takes its
    // frame and turns face-on. Stages of d/2, d/4, d/4 and d/2 (32-bit float
    // arithmetic): 1.5 d in all.
    static void cardFlipFromPage1ToPage2(const std::shared_ptr<UIView>& page1, const std::shared_ptr<UIView>& page2,
                                         float duration, Completion completion);
    // Page 1 turns over about its left edge, page 2 (seen from behind on the
    // way) lands one page width to the left. Two stages of d/2.
    static void bookflipFromPage1ToPage2(const std::shared_ptr<UIView>& page1, const std::shared_ptr<UIView>& page2,
                                         float duration, Completion completion);
    // The mirror: the page turns over about its right edge and the target
    // lands one page width to the right.
    static void bookflipFromPage2ToPage1(const std::shared_ptr<UIView>& page2, const std::shared_ptr<UIView>& page1,
                                         float duration, Completion completion);
    // The front folds away about its left edge while the back unfolds to the
    // left of that edge. Two stages of d/2.
    static void leftEdgeTurnPageFrontToBack(const std::shared_ptr<UIView>& front, const std::shared_ptr<UIView>& back,
                                            double duration, Completion completion);
    // The mirror about the right edge; the back unfolds to its right.
    static void rightEdgeTurnPageFrontToBack(const std::shared_ptr<UIView>& front, const std::shared_ptr<UIView>& back,
                                             double duration, Completion completion);

    std::string className() const override { return "ELMTicketAnitmatorHelper"; }
};

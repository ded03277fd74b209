// Recognises taps: numberOfTapsRequired taps, each made of
// numberOfTouchesRequired fingers lifted together. A finger that moves more
// than 10 points from where it came down fails the gesture, as do more fingers
// than required and a next tap that does not come down within 0.35 s of the
// last lift (on the run-loop clock). The gesture is recognised when the last
// required tap lifts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UIGestureRecognizer.h"

class NSTimer;

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UITapGestureRecognizer() override;

    std::string className() const override { return "UITapGestureRecognizer"; }

    // At least 1; raise NSInvalidArgumentException for 0.
    std::size_t numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(std::size_t taps);
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t touches);

protected:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void reset() override;

private:
    struct Finger {
        std::weak_ptr<UITouch> touch;
        CGPoint start;
    };

    void fail();
    void stopWaiting();

    std::size_t tapsRequired_ = 1;
    std::size_t touchesRequired_ = 1;
    std::size_t tapsDone_ = 0;
    // The fingers of the tap under way.
    std::vector<Finger> fingers_;
    std::size_t fingersDown_ = 0;
    std::shared_ptr<NSTimer> nextTapTimer_;
};

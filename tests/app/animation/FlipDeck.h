// What the flip tests share: a screen on the manual clock with the banner's
// flip view on it (origin (2, 5), 315 x 48, "Helvetica Neue Bold" 15, text at
// (70, 2), truncated at the end), frames printed in solid colours that the
// pixel probes tell apart, and the deck read back as the frames' names.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATextLayer.h"
#include "UIKit/UIColor.h"
#include "animation/AnimationDelegate.h"
#include "animation/AnimationFrame.h"
#include "animation/FlipView.h"
#include "platform/UIKit/ControlScreen.h"

namespace flip_deck {

// A controller that counts the steps the engine reports.
class FinishLog : public NSObject, public AnimationDelegateController {
public:
    bool animationDidFinish(int direction) override {
        finishes.push_back(direction);
        return true;
    }
    std::vector<int> finishes;
};

// The frames' colours, F1 first.
inline const std::vector<uint32_t>& frameColours() {
    static const std::vector<uint32_t> colours = {0xffc02020, 0xff20a020, 0xff2040c0, 0xffc0a020, 0xff8020a0};
    return colours;
}

inline std::shared_ptr<UIColor> colourOf(uint32_t word) {
    return UIColor::colorWithRed(((word >> 16) & 0xff) / 255.0, ((word >> 8) & 0xff) / 255.0, (word & 0xff) / 255.0,
                                 1.0);
}

class FlipDeckTest : public control_screen::ControlScreenTest {
protected:
    static constexpr CGRect kBannerFrame = {{2, 5}, {315, 48}};

    // The banner's view with `count` frames F1 ... Fn printed in order (Fn on top).
    std::shared_ptr<FlipView> makeBanner(int count, int type = FlipTypeTopBottom) {
        auto view = FlipView::initWithAnimationType(type, kBannerFrame);
        view->setFontSize(15);
        view->setFont("Helvetica Neue Bold");
        view->setFontAlignment(std::string(kCAAlignmentLeft));
        view->setTextOffset(CGPointMake(70, 2));
        view->setTextTruncationMode(std::string(kCATruncationEnd));
        root->view()->addSubview(view);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(view->printText(NSString::stringWithText("F" + std::to_string(i + 1)), nullptr,
                                        colourOf(frameColours()[i]), UIColor::whiteColor()));
            names[view->imageStackArray().back().get()] = "F" + std::to_string(i + 1);
        }
        app->advance(0.05);
        return view;
    }
    // The engine as the banner sets it up: single steps, 0.08 s, depth 200.
    std::shared_ptr<AnimationDelegate> makeEngine(const std::shared_ptr<FlipView>& view,
                                                  int sequence = FlipSequenceSingleStep) {
        auto engine = AnimationDelegate::initWithSequenceType(sequence, FlipDirectionNext);
        engine->setTransformView(view);
        engine->setController(finishLog);
        engine->setPerspectiveDepth(200);
        engine->setNextDuration(0.08f);
        return engine;
    }
    // The deck, bottom to top.
    std::vector<std::string> deck(const GenericAnimationView& view) const {
        std::vector<std::string> result;
        for (const auto& frame : view.imageStackArray()) result.push_back(names.at(frame.get()));
        return result;
    }
    // The frames' roots in the view's layer, back to front.
    std::vector<std::string> layerOrder(const GenericAnimationView& view) const {
        std::vector<std::string> result;
        for (const auto& sublayer : view.layer()->sublayers()) {
            for (const auto& [frame, name] : names) {
                if (frame->rootAnimationLayer() == sublayer) result.push_back(name);
            }
        }
        return result;
    }
    std::shared_ptr<AnimationFrame> frameNamed(const GenericAnimationView& view, const std::string& name) const {
        for (const auto& frame : view.imageStackArray()) {
            if (names.at(frame.get()) == name) return frame;
        }
        return nullptr;
    }

    std::shared_ptr<FinishLog> finishLog = std::make_shared<FinishLog>();
    std::map<const AnimationFrame*, std::string> names;
};

}  // namespace flip_deck

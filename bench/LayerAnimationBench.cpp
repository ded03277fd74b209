// The presentation state of 1,000 sublayers, each with a running transform
// animation (a turn about y under perspective) and an opacity animation, at
// one time, against the same layers without animations: the difference per
// layer is what evaluating two animations costs. Reported as
// per_layer_ns (wall time per layer).
#include <benchmark/benchmark.h>

#include <memory>
#include <numbers>
#include <vector>

#include "Foundation/NSNumber.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/NSValue+CATransform3D.h"

namespace {

// Builds the layers once, outside the timed loop, then asks each for its presentation copy at one
// fixed media time. Both benchmarks share this path and differ in a single flag, so layer
// creation, geometry and loop overhead are the same on both sides and subtracting their results
// leaves the animation cost.
constexpr int kLayers = 1000;

std::vector<std::shared_ptr<CALayer>> makeLayers(bool animated) {
    std::vector<std::shared_ptr<CALayer>> layers;
    CATransaction::begin();
    for (int i = 0; i < kLayers; ++i) {
        auto layer = CALayer::layer();
        layer->setBounds({{0, 0}, {100, 60}});
        // Twenty columns 16 apart, rows 11 apart: layer 21 lands at (16, 11), layer 999 at (304,
        // 539).
        layer->setPosition({double(i % 20) * 16, double(i / 20) * 11});
        if (animated) {
            CATransform3D perspective = CATransform3DIdentity;
            // At z = 100 this gives w = 1 - 100/500 = 0.8, so the point is drawn 1.25 times
            // larger.
            perspective.m34 = -1.0 / 500;
            auto turn = CABasicAnimation::animationWithKeyPath("transform");
            turn->setFromValue(valueWithCATransform3D(perspective));
            // The rotation comes first in the product, so the perspective acts on the depth the
            // turn produces.
            turn->setToValue(valueWithCATransform3D(
                CATransform3DConcat(CATransform3DMakeRotation(-std::numbers::pi, 0, 1, 0), perspective)));
            turn->setDuration(1e6);
            turn->setTimingFunction(CAMediaTimingFunction::functionWithName("easeInEaseOut"));
            layer->addAnimation(turn, "turn");
            auto fade = CABasicAnimation::animationWithKeyPath("opacity");
            fade->setFromValue(NSNumber::numberWithDouble(0));
            fade->setToValue(NSNumber::numberWithDouble(1));
            fade->setDuration(1e6);
            layer->addAnimation(fade, "fade");
        }
        layers.push_back(std::move(layer));
    }
    CATransaction::commit();
    return layers;
}

void presentationState(benchmark::State& state, bool animated) {
    const auto layers = makeLayers(animated);
    // About 0.3 of the 1e6 s duration, so both animations are evaluated mid-way; the linear fade
    // gives an opacity near 0.3.
    const CFTimeInterval time = CACurrentMediaTime() + 3e5;
    for (auto _ : state) {
        for (const auto& layer : layers) benchmark::DoNotOptimize(layer->presentationLayerAtTime(time));
    }
    // Inverting the rate yields time over layers: 10 iterations in 0.02 s give 1e-5 / 0.02 = 5e-4,
    // inverted 2000 ns.
    state.counters["per_layer_ns"] = benchmark::Counter(double(state.iterations()) * kLayers * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PresentationAnimated(benchmark::State& state) { presentationState(state, true); }
void BM_PresentationStill(benchmark::State& state) { presentationState(state, false); }

BENCHMARK(BM_PresentationStill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationAnimated)->Unit(benchmark::kMillisecond);

}  // namespace

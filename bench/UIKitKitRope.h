#pragma once
// The rope loader: one physics step against a plain loop, one frame against a still frame.
//
// (1) RopeStep: one step of the loader's figure (45 points, 55 sticks:
// integration, one stick pass, three rounds of the box and the sticks) through
// LineDrawingView's objects, against RopeStepPlainLoop: the same float and
// double arithmetic in the same order over a struct of arrays. Both start
// from the figure at rest; the reference reports in same_positions whether,
// after 200 steps, its positions equal the objects' to the bit.
// Goal: the objects within 3 times the loop.
//
// (2) LoaderFrame: one tick of the loader's frame clock on the 4-inch screen
// (update marks both rope views, the display tick draws them, the physics
// step included), and the window with the overlay composed into the
// 640 x 1136 screen picture, against LoaderStillFrame: the same window
// composed as it stands, without redrawing. Goal: within 1.5 times; the
// absolute time per frame is to be read against the 20 ms that 50 steps a
// second allow. The overlay's interface file comes from the app's bundle in
// the build tree (app/Resources, staged by the target Wayminder_bundle).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchLoaderWindowDelegate.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Misc/LineDrawingView.h"
#include "Misc/Loader.h"
#include "Misc/LoaderWindowProvider.h"
#include "Misc/LoadingViewController.h"
#include "Misc/VerletPoint.h"
#include "Misc/VerletStick.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIAccelerometer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace rope_bench {

std::shared_ptr<LineDrawingView> restFigure() {
    auto view = UIView::make<LineDrawingView>(CGRectMake(0, 0, 320, 480));
    view->setLoadingImage(UIView::make(CGRectMake(0, 0, 100, 100)));
    view->setup();
    view->accelerometerDidAccelerate(nullptr, std::make_shared<UIAcceleration>(0, -1, 0, 0));
    return view;
}

// The figure as arrays, and one step over them as LineDrawingView::step does it.
struct PlainRope {
    std::vector<double> x, y, oldX, oldY;
    std::vector<unsigned char> free;  // ignoreConstrain
    std::vector<std::size_t> a, b;
    std::vector<float> dist;
    std::size_t attachment = 0;
    // The accelerometer's reading of the upright phone: gravity (accX, -accY) = (0, 1).
    float accX = 0, accY = -1;
    double rubberY = -100;
    double boxX = 0, boxY = 0, boxW = 320, boxH = 480;

    explicit PlainRope(const LineDrawingView& view) {
        std::vector<std::shared_ptr<VerletPoint>> points;
        for (const id& object : *view.points()) points.push_back(as<VerletPoint>(object));
        for (const auto& point : points) {
            x.push_back(point->position().x);
            y.push_back(point->position().y);
            oldX.push_back(point->oldPosition().x);
            oldY.push_back(point->oldPosition().y);
            free.push_back(point->ignoreConstrain() ? 1 : 0);
        }
        auto indexOf = [&](const std::shared_ptr<VerletPoint>& point) {
            for (std::size_t i = 0; i < points.size(); ++i)
                if (points[i] == point) return i;
            return std::size_t{0};
        };
        for (const id& object : *view.sticks()) {
            auto stick = as<VerletStick>(object);
            a.push_back(indexOf(stick->pointA()));
            b.push_back(indexOf(stick->pointB()));
            dist.push_back(stick->dist());
        }
        attachment = indexOf(view.attachmentPoint());
    }

    void relax() {
        for (std::size_t s = 0; s < a.size(); ++s) {
            const std::size_t i = a[s], j = b[s];
            const float dx = static_cast<float>(x[j] - x[i]);
            const float dy = static_cast<float>(y[j] - y[i]);
            const float mx = static_cast<float>(x[i] + static_cast<double>(dx) * 0.5);
            const float my = static_cast<float>(y[i] + static_cast<double>(dy) * 0.5);
            const float angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
            const double sn = std::sin(static_cast<double>(angle));
            const double cs = std::cos(static_cast<double>(angle));
            const double length = static_cast<double>(dist[s]);
            x[i] = static_cast<float>(static_cast<double>(mx) - cs * length * 0.5);
            y[i] = static_cast<float>(static_cast<double>(my) - sn * length * 0.5);
            x[j] = static_cast<float>(static_cast<double>(mx) + cs * length * 0.5);
            y[j] = static_cast<float>(static_cast<double>(my) + sn * length * 0.5);
        }
    }

    void step() {
        const std::size_t last = x.size() - 1;
        x[0] = oldX[0] = 170;
        y[0] = oldY[0] = rubberY;
        x[last] = oldX[last] = 150;
        y[last] = oldY[last] = rubberY;
        const double gravityX = static_cast<double>(accX), gravityY = static_cast<double>(-accY);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float vx = static_cast<float>(x[i] - oldX[i]);
            const float vy = static_cast<float>(y[i] - oldY[i]);
            const float sx = static_cast<float>(static_cast<double>(vx) + gravityX);
            const float sy = static_cast<float>(static_cast<double>(vy) + gravityY);
            oldX[i] = x[i];
            oldY[i] = y[i];
            x[i] += static_cast<double>(sx);
            y[i] += static_cast<double>(sy);
        }
        relax();
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (free[i]) continue;
                if (x[i] > boxX + boxW) x[i] = boxX + boxW;
                if (x[i] < boxX) x[i] = boxX;
                if (y[i] > boxY + boxH) y[i] = boxY + boxH;
                if (y[i] < boxY) y[i] = boxY;
            }
            relax();
        }
    }
};

inline void RopeStep(benchmark::State& state) {
    auto view = restFigure();
    for (auto _ : state) {
        view->step();
        benchmark::DoNotOptimize(view->attachmentPoint()->position());
    }
}
BENCHMARK(RopeStep);

inline void RopeStepPlainLoop(benchmark::State& state) {
    auto view = restFigure();
    PlainRope rope(*view);
    for (int k = 0; k < 200; ++k) {
        view->step();
        rope.step();
    }
    // Whether both computed the same positions, to the bit (1) or not (0).
    double same = 1;
    std::size_t i = 0;
    for (const id& object : *view->points()) {
        const CGPoint at = as<VerletPoint>(object)->position();
        if (at.x != rope.x[i] || at.y != rope.y[i]) same = 0;
        ++i;
    }
    state.counters["same_positions"] = same;
    for (auto _ : state) {
        rope.step();
        benchmark::DoNotOptimize(rope.x[rope.attachment]);
    }
}
BENCHMARK(RopeStepPlainLoop);

using RopeBenchDelegate = BenchLoaderWindowDelegate;

// The app's bundle of the build tree, beside this program's folder.
inline void useAppBundle() {
    static std::once_flag once;
    std::call_once(once, [] {
        char path[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        std::string folder = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
        folder = folder.substr(0, folder.find_last_of('/'));
        NSBundle::setMainBundlePath(folder + "/../app/Resources");
        WayminderAppRegisterClasses();
        NSRegisterClass({.name = "RopeBenchDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<RopeBenchDelegate>();
                         }});
    });
}

// The overlay shown, its panel in place and its rope swinging.
inline std::unique_ptr<UITestApp> showLoader(benchmark::State& state) {
    useAppBundle();
    auto app = std::make_unique<UITestApp>("RopeBenchDelegate");
    Loader::instance()->show();
    if (!Loader::instance()->loadingVC()) {
        state.SkipWithError("no overlay: is the app's bundle (target Wayminder_bundle) built?");
        return nullptr;
    }
    app->advance(0.5);
    return app;
}

inline void LoaderFrame(benchmark::State& state) {
    auto app = showLoader(state);
    if (!app) return;
    for (auto _ : state) {
        app->advance(0.02);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
    }
    Loader::instance()->hideAnimated(false);
}
BENCHMARK(LoaderFrame)->Unit(benchmark::kMillisecond);

inline void LoaderStillFrame(benchmark::State& state) {
    auto app = showLoader(state);
    if (!app) return;
    for (auto _ : state) benchmark::DoNotOptimize(UIScreenComposeFrame());
    Loader::instance()->hideAnimated(false);
}
BENCHMARK(LoaderStillFrame)->Unit(benchmark::kMillisecond);

}  // namespace rope_bench

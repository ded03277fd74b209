/*
 * Builds gradients as lists of RGBA stops ordered by location. The two public functions differ in
 * where the colours come from, raw components in a colour space or colour objects, and both
 * convert to RGBA before handing the stops to makeGradient. That helper assigns the locations,
 * sorts the stops and creates the gradient. Unusable input gives a null gradient.
 */
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"

#include <algorithm>

namespace {

// Without locations the stops are spread evenly, so three get 0, 0.5 and 1; a single stop gets 0
// because the division would be 0 / 0.
CGGradientRef makeGradient(std::vector<CGGradient::Stop> stops, const CGFloat locations[]) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
        stops[i].location = locations ? std::clamp(locations[i], CGFloat{0}, CGFloat{1})
                                      : (stops.size() == 1 ? 0 : static_cast<CGFloat>(i) / (stops.size() - 1));
    }
    // The sort must be stable: two stops at the same location form a hard colour edge, and their
    // input order decides which colour lies on which side.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const CGGradient::Stop& a, const CGGradient::Stop& b) { return a.location < b.location; });
    return std::make_shared<CGGradient>(std::move(stops));
}

}  // namespace

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat components[],
                                                  const CGFloat locations[], std::size_t count) {
    if (!space || !components || count == 0 || space->model() == kCGColorSpaceModelPattern) {
        return nullptr;
    }
    // Each colour is stored as its components followed by alpha. In a three-component space n is
    // 4, so stop 2 reads entries 8 to 11, and the array must hold count * n values.
    std::size_t n = space->numberOfComponents() + 1;
    std::vector<CGGradient::Stop> stops(count);
    for (std::size_t i = 0; i < count; ++i) {
        CGColor color(space, std::vector<CGFloat>(components + i * n, components + (i + 1) * n));
        color.getRGBA(stops[i].rgba);
    }
    return makeGradient(std::move(stops), locations);
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& /*space: colours carry their own*/,
                                         const std::vector<CGColorRef>& colors, const CGFloat locations[]) {
    if (colors.empty()) {
        return nullptr;
    }
    std::vector<CGGradient::Stop> stops(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // One missing or pattern colour rejects the whole gradient.
        if (!colors[i] || colors[i]->pattern()) {
            return nullptr;
        }
        colors[i]->getRGBA(stops[i].rgba);
    }
    return makeGradient(std::move(stops), locations);
}

/*
 * Works out where a scroll offset is shown during a drag and how it moves once the finger lifts.
 * The drag functions bend a free offset into the shown one and back, so a drag can begin from an
 * already stretched position. For a release, UIScrollAxisMotion::release picks the kind of motion
 * once and stores its constants; position then evaluates them for a given time without changing
 * anything, so times may be asked for in whatever order.
 */
#include "UIScrollViewMotion.h"

#include <algorithm>
#include <cmath>

CGFloat UIScrollRubberBand(CGFloat pull, CGFloat length) {
    if (pull <= 0 || length <= 0) return 0;
    // A pull of 100 in a length of 400 gives 100 * 0.55 / 400 = 0.1375, so (1 - 1 / 1.1375) * 400
    // shows about 48 points.
    return (1 - 1 / (pull * kUIScrollRubberBandStiffness / length + 1)) * length;
}

CGFloat UIScrollRubberBandPull(CGFloat shown, CGFloat length) {
    if (shown <= 0 || length <= 0) return 0;
    // The band never shows a whole length; beyond that the pull is as far as it goes.
    const CGFloat share = std::min<CGFloat>(shown / length, 0.999);
    // Solves the rubber-band formula for the pull; share stays below 1, so the divisor is never
    // zero.
    return (1 / (1 - share) - 1) * length / kUIScrollRubberBandStiffness;
}

CGFloat UIScrollDragOffset(CGFloat free, const UIScrollAxisRange& range, bool bounces) {
    if (!bounces) return range.clamp(free);
    if (free < range.min) return range.min - UIScrollRubberBand(range.min - free, range.length);
    if (free > range.max) return range.max + UIScrollRubberBand(free - range.max, range.length);
    return free;
}

CGFloat UIScrollFreeOffset(CGFloat shown, const UIScrollAxisRange& range) {
    if (shown < range.min) return range.min - UIScrollRubberBandPull(range.min - shown, range.length);
    if (shown > range.max) return range.max + UIScrollRubberBandPull(shown - range.max, range.length);
    return shown;
}

CGFloat UIScrollPageTarget(CGFloat offset, CGFloat velocity, long startPage, const UIScrollAxisRange& range) {
    const CGFloat page = range.length;
    if (page <= 0) return range.clamp(offset);
    const CGFloat at = offset / page;
    CGFloat target = std::round(at);
    // Floor plus 1 rather than ceil, so that a flick from exactly page 2 goes to 3 instead of
    // staying.
    if (velocity >= kUIScrollPageFlickSpeed) {
        target = std::floor(at) + 1;
    } else if (velocity <= -kUIScrollPageFlickSpeed) {
        target = std::ceil(at) - 1;
    }
    target = std::clamp<CGFloat>(target, static_cast<CGFloat>(startPage - 1), static_cast<CGFloat>(startPage + 1));
    // The last page may be shorter than the view: it ends at the range's end.
    const CGFloat first = std::floor(range.min / page);
    // The small subtraction keeps rounding noise just above 3 from adding a page 4, and max keeps
    // the clamp's bounds in order. With pages of 320 and a range from 0 to 800, last is 3 and its
    // offset 960 is clamped to 800.
    const CGFloat last = std::max(first, std::ceil(range.max / page - 1e-9));
    target = std::clamp(target, first, last);
    return range.clamp(target * page);
}

UIScrollAxisMotion UIScrollAxisMotion::still(CGFloat offset) {
    UIScrollAxisMotion motion;
    motion.from_ = motion.to_ = offset;
    return motion;
}

UIScrollAxisMotion UIScrollAxisMotion::release(CGFloat offset, CGFloat velocity, CGFloat rate,
                                               const UIScrollAxisRange& range, bool bounces) {
    UIScrollAxisMotion motion = still(offset);
    const CGFloat edge = range.clamp(offset);
    if (edge != offset) {
        // Let go past an edge: back to it on the spring.
        motion.kind_ = Kind::Spring;
        motion.from_ = offset;
        motion.velocity_ = velocity;
        motion.to_ = edge;
        return motion;
    }
    // The negated test refuses NaN as well; a rate of 1 would make k zero, and k is a divisor
    // below.
    if (!(rate > 0 && rate < 1) || velocity == 0) return motion;
    const CGFloat k = -1000 * std::log(rate);
    const CGFloat rest = offset + velocity / k;
    if (std::abs(rest - offset) < kUIScrollRestDistance) return motion;
    motion.kind_ = Kind::Decelerate;
    motion.velocity_ = velocity;
    motion.k_ = k;
    motion.bounces_ = bounces;
    if (rest < range.min || rest > range.max) {
        const CGFloat target = rest < range.min ? range.min : range.max;
        // x(tc) = target: e^(-k tc) = 1 - (target - x0) k / v0.
        const CGFloat remaining = 1 - (target - offset) * k / velocity;
        motion.crosses_ = true;
        // From 0 at 1000 points per second with k = 2 and an edge at 100, remaining is 0.8: the
        // edge is met after about 0.11 s at 800 points per second.
        motion.crossTime_ = remaining > 0 ? -std::log(remaining) / k : 0;
        motion.crossVelocity_ = velocity - k * (target - offset);
        motion.to_ = target;
    } else {
        // Clamped after rounding, since the nearest pixel can lie outside the range.
        motion.to_ = range.clamp(std::round(rest / kUIScrollPixel) * kUIScrollPixel);
    }
    return motion;
}

UIScrollAxisMotion UIScrollAxisMotion::ease(CGFloat from, CGFloat to, NSTimeInterval duration, Curve curve) {
    UIScrollAxisMotion motion = still(to);
    if (from == to) return motion;
    motion.kind_ = Kind::Ease;
    motion.from_ = from;
    motion.duration_ = duration;
    motion.curve_ = curve;
    return motion;
}

CGFloat UIScrollAxisMotion::spring(CGFloat edge, CGFloat displacement, CGFloat velocity, NSTimeInterval t,
                                   bool& resting) {
    const CGFloat w = kUIScrollSpringRate;
    const CGFloat b = velocity + w * displacement;
    const CGFloat decay = std::exp(-w * t);
    const CGFloat d = (displacement + b * t) * decay;
    const CGFloat speed = (b - w * (displacement + b * t)) * decay;
    // Both tests are needed: a bounce starts with no displacement but at speed, and distance alone
    // would end it at once.
    resting = std::abs(d) < kUIScrollRestDistance && std::abs(speed) < kUIScrollRestSpeed;
    return resting ? edge : edge + d;
}

CGFloat UIScrollAxisMotion::position(NSTimeInterval t, bool& resting) const {
    resting = true;
    t = std::max<NSTimeInterval>(t, 0);
    switch (kind_) {
        case Kind::Still:
            return to_;
        case Kind::Spring:
            return spring(to_, from_ - to_, velocity_, t, resting);
        case Kind::Decelerate: {
            if (crosses_ && t >= crossTime_) {
                if (!bounces_) return to_;
                return spring(to_, 0, crossVelocity_, t - crossTime_, resting);
            }
            const CGFloat x = from_ + velocity_ / k_ * (1 - std::exp(-k_ * t));
            if (crosses_) {
                resting = false;
                return x;
            }
            // Measured from the exact rest point, while to_ is that point rounded to a pixel.
            resting = std::abs(from_ + velocity_ / k_ - x) < kUIScrollRestDistance;
            return resting ? to_ : x;
        }
        case Kind::Ease: {
            // A duration of zero or less ends at once. Halfway through, ease-out has covered 0.875
            // of the way and ease-in-out 0.5.
            const NSTimeInterval s = duration_ > 0 ? std::min<NSTimeInterval>(t / duration_, 1) : 1;
            resting = s >= 1;
            if (resting) return to_;
            const CGFloat f =
                static_cast<CGFloat>(curve_ == Curve::EaseOut ? 1 - std::pow(1 - s, 3) : 3 * s * s - 2 * s * s * s);
            return from_ + (to_ - from_) * f;
        }
    }
    return to_;
}

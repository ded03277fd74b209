/*
 * Works out the value of an animation that runs through a list of values. valueAtProgress() places
 * the values on a time line from 0 to 1, finds the segment that holds the progress, and blends the
 * values around it as the calculation mode asks. The times come from the key times given, from
 * even spacing or, in paced mode, from the distances between values. Key times and timing
 * functions are checked when a value is asked for, not when they are set, because their counts
 * must fit the number of values.
 */
#include "QuartzCore/CAKeyframeAnimation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CAValueInterpolation.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    return makeWithKeyPath<CAKeyframeAnimation>(keyPath);
}

void CAKeyframeAnimation::setCalculationMode(const std::string& mode) {
    if (!(kCAAnimationLinear == mode || kCAAnimationDiscrete == mode || kCAAnimationPaced == mode ||
          kCAAnimationCubic == mode)) {
        NSException::raise(NSInvalidArgumentException,
                           "CAKeyframeAnimation: no calculation mode is named \"" + mode + "\"");
    }
    calculationMode_ = mode;
}

void CAKeyframeAnimation::copyPropertiesTo(CAAnimation& copy) const {
    CAPropertyAnimation::copyPropertiesTo(copy);
    auto& keyframe = static_cast<CAKeyframeAnimation&>(copy);
    keyframe.values_ = values_;
    keyframe.keyTimes_ = keyTimes_;
    keyframe.timingFunctions_ = timingFunctions_;
    keyframe.calculationMode_ = calculationMode_;
}

namespace {

// Declared as not returning, so callers can go on as if their check had held.
[[noreturn]] void invalid(const std::string& reason) {
    NSException::raise(NSInvalidArgumentException, "CAKeyframeAnimation: " + reason);
}

// The key times given, checked against the number of values they may place.
std::vector<double> givenKeyTimes(const NSArray& keyTimes, std::size_t count, std::size_t alternative) {
    if (keyTimes.count() != count && keyTimes.count() != alternative) {
        invalid("there are " + std::to_string(keyTimes.count()) + " key times for " + std::to_string(count) +
                " values");
    }
    std::vector<double> times;
    for (std::size_t i = 0; i < keyTimes.count(); ++i) {
        const auto number = as<NSNumber>(keyTimes.objectAtIndex(i));
        if (!number) invalid("a key time is not a number");
        const double time = number->doubleValue();
        // The test is written so that NaN fails it too. Equal neighbours are allowed and make the
        // value jump at that time.
        if (!(time >= 0 && time <= 1) || (!times.empty() && time < times.back())) {
            invalid("key times must rise within 0 to 1");
        }
        times.push_back(time);
    }
    return times;
}

// Five values sit at 0, 0.25, 0.5, 0.75 and 1; a single one sits at 0.
std::vector<double> evenKeyTimes(std::size_t count) {
    std::vector<double> times(count);
    for (std::size_t i = 0; i < count; ++i) times[i] = count > 1 ? double(i) / double(count - 1) : 0;
    return times;
}

}  // namespace

// No values leave the model value in place, and a single value holds throughout; in both cases key
// times and timing functions are not looked at.
id CAKeyframeAnimation::valueAtProgress(double progress, const id& modelValue) const {
    const std::size_t count = values_ ? values_->count() : 0;
    if (count == 0) return modelValue;
    const auto value = [&](std::size_t i) { return values_->objectAtIndex(i); };
    if (count == 1) return value(0);

    if (kCAAnimationDiscrete == calculationMode_) {
        std::vector<double> times;
        if (keyTimes_) {
            // One time more than there are values is allowed here: it marks the end of the last
            // value, and the search below does not read it.
            times = givenKeyTimes(*keyTimes_, count, count + 1);
        } else {
            // Each value holds for an equal share, so the last starts before 1: four values start
            // at 0, 0.25, 0.5 and 0.75, and a progress of 0.6 shows the third.
            for (std::size_t i = 0; i < count; ++i) times.push_back(double(i) / double(count));
        }
        // The first value needs no test of its own time, so it also holds before it.
        std::size_t index = 0;
        while (index + 1 < count && times[index + 1] <= progress) ++index;
        return value(index);
    }

    const bool paced = kCAAnimationPaced == calculationMode_;
    std::vector<double> times;
    if (paced) {
        // Each segment takes a share of the time in proportion to its length.
        times.push_back(0);
        // Running sums of the distances: the values 0, 3 and 4 give 0, 3 and 4, which divided by
        // the total become 0, 0.75 and 1.
        for (std::size_t i = 1; i < count; ++i) times.push_back(times.back() + CAValueDistance(value(i - 1), value(i)));
        const double total = times.back();
        if (total > 0) {
            for (double& time : times) time /= total;
        } else {
            // With no distance to share out, dividing by the total would give NaN.
            times = evenKeyTimes(count);
        }
    } else {
        times = keyTimes_ ? givenKeyTimes(*keyTimes_, count, count) : evenKeyTimes(count);
    }
    // A timing function belongs to a segment, not to a value, hence one fewer. Paced mode ignores
    // them, as they would undo its even speed.
    if (!paced && timingFunctions_ && timingFunctions_->count() != count - 1) {
        invalid("there are " + std::to_string(timingFunctions_->count()) + " timing functions for " +
                std::to_string(count - 1) + " segments");
    }

    // Before the first key time the first value holds, after the last the last.
    if (progress <= times.front()) return value(0);
    if (progress >= times.back()) return value(count - 1);
    std::size_t segment = 0;
    while (segment + 2 < count && times[segment + 1] <= progress) ++segment;
    // Times 0, 0.25 and 1 at progress 0.625 give the second segment and a local progress of 0.375
    // / 0.75 = 0.5. Where key times repeat, the search has moved past the empty segment: with 0,
    // 0.5, 0.5, 1, a progress of 0.5 starts the third.
    const double span = times[segment + 1] - times[segment];
    double local = span > 0 ? (progress - times[segment]) / span : 1;
    if (!paced && timingFunctions_) {
        const auto function = as<CAMediaTimingFunction>(timingFunctions_->objectAtIndex(segment));
        if (!function) invalid("a timing function is not a CAMediaTimingFunction");
        local = function->evaluate(local);
    }
    if (kCAAnimationCubic == calculationMode_) {
        // The curve through a segment also needs the value on either side. At the ends there is
        // none, so the end value stands in for its neighbour: the first segment of four values
        // uses values 0, 0, 1 and 2.
        return CACatmullRomValue(value(segment > 0 ? segment - 1 : 0), value(segment), value(segment + 1),
                                 value(std::min(segment + 2, count - 1)), local);
    }
    return CAInterpolateValues(value(segment), value(segment + 1), local);
}

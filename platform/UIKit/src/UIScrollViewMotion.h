// The scroll view's motion model, one axis at a time and as pure functions of
// time, so that a position is known exactly at every display tick.
//
// Offsets and velocities are in content-offset space: a finger moving right
// moves the offset left, so a velocity here is the finger's, negated.
//
// - Rubber band: beyond an edge the content shows
//       shown = (1 - 1 / (pull * kRubberBandStiffness / length + 1)) * length
//   for `pull` points of finger travel past the edge in a view `length` points
//   long: the first point of pull moves it 0.55 points, each further point less.
// - Deceleration at rate r per millisecond, with k = -1000 ln r per second:
//       x(t) = x0 + v0 / k * (1 - e^(-k t)),  resting at x0 + v0 / k,
//   which it takes, rounded to the screen's half-point pixel, once it is
//   within kRestDistance of it.
// - Past an edge the content springs back, critically damped:
//       x(t) = edge + (a + (v + w a) t) e^(-w t),  w = kSpringRate,
//   from a displacement a and a velocity v, resting on the edge once both the
//   displacement and the speed are small.
// - Paging and animated scrolls ease from one offset to another in
//   kSettleDuration: paging with an ease-out cubic 1 - (1 - s)^3, scrolls by
//   code with an ease-in-out cubic 3 s^2 - 2 s^3, where s = t / kSettleDuration.
#pragma once

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"

inline constexpr CGFloat kUIScrollRubberBandStiffness = 0.55;
// The spring's rate w, per second.
inline constexpr CGFloat kUIScrollSpringRate = 14;
inline constexpr NSTimeInterval kUIScrollSettleDuration = 0.3;
// A motion comes to rest within this distance of its rest point (points).
inline constexpr CGFloat kUIScrollRestDistance = 0.25;
// The spring rests once slower than this too (points per second).
inline constexpr CGFloat kUIScrollRestSpeed = 8;
// A paging release at least this fast (points per second) turns to the next page.
inline constexpr CGFloat kUIScrollPageFlickSpeed = 300;
// The screen's pixel, in points: where decelerations come to rest.
inline constexpr CGFloat kUIScrollPixel = 0.5;

// How far past an edge the content shows for a pull of `pull` points (>= 0).
CGFloat UIScrollRubberBand(CGFloat pull, CGFloat length);
// The pull that shows `shown` points past an edge; the inverse of UIScrollRubberBand.
CGFloat UIScrollRubberBandPull(CGFloat shown, CGFloat length);

// The range an axis's offset rests in and the view's length along it.
struct UIScrollAxisRange {
    CGFloat min = 0;
    CGFloat max = 0;
    CGFloat length = 0;
    CGFloat clamp(CGFloat offset) const { return offset < min ? min : offset > max ? max : offset; }
};

// The offset shown while dragging for an offset that follows the finger
// without limits (`free`): itself inside the range, rubber-banded beyond it,
// held at the edge without bouncing.
CGFloat UIScrollDragOffset(CGFloat free, const UIScrollAxisRange& range, bool bounces);
// The free offset that shows `shown`: where a drag that starts there begins.
CGFloat UIScrollFreeOffset(CGFloat shown, const UIScrollAxisRange& range);

// The page a paging release goes to: the nearest, or with a flick at least
// kUIScrollPageFlickSpeed fast the next one in its direction, never more than
// one page from `startPage`; pages are `range.length` apart. Returns the offset.
CGFloat UIScrollPageTarget(CGFloat offset, CGFloat velocity, long startPage, const UIScrollAxisRange& range);

// One axis's motion from a start time: position(t) with t in seconds since then.
class UIScrollAxisMotion {
public:
    enum class Curve { EaseOut, EaseInOut };

    // Resting where it is.
    static UIScrollAxisMotion still(CGFloat offset);
    // A release at `velocity` with deceleration `rate`: decelerates, springs
    // back from past an edge (or stops on it without bouncing).
    static UIScrollAxisMotion release(CGFloat offset, CGFloat velocity, CGFloat rate, const UIScrollAxisRange& range,
                                      bool bounces);
    // From one offset to another in `duration`.
    static UIScrollAxisMotion ease(CGFloat from, CGFloat to, NSTimeInterval duration, Curve curve);

    // The position t seconds after the start; `resting` says the motion is over
    // (the position is then its rest position).
    CGFloat position(NSTimeInterval t, bool& resting) const;
    // Whether it moves at all.
    bool moves() const { return kind_ != Kind::Still; }

private:
    enum class Kind { Still, Decelerate, Spring, Ease };
    static CGFloat spring(CGFloat edge, CGFloat displacement, CGFloat velocity, NSTimeInterval t, bool& resting);

    Kind kind_ = Kind::Still;
    CGFloat from_ = 0;      // start offset
    CGFloat velocity_ = 0;  // start velocity
    CGFloat k_ = 0;         // deceleration per second
    CGFloat to_ = 0;        // rest offset (deceleration, ease) or edge (spring)
    // Deceleration that reaches an edge: when, how fast, and whether it bounces.
    bool crosses_ = false;
    bool bounces_ = false;
    NSTimeInterval crossTime_ = 0;
    CGFloat crossVelocity_ = 0;
    NSTimeInterval duration_ = 0;
    Curve curve_ = Curve::EaseOut;
};

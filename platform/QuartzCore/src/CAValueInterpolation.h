// How animations combine property values: interpolation, sums and
// differences (for byValue), distances (for paced keyframes) and
// Catmull-Rom splines (for cubic keyframes). Numbers, points, sizes,
// rectangles and colours work component by component; values of other kinds,
// or of different kinds, cannot be combined (see each function).
#pragma once

#include "Foundation/NSObject.h"

// The value a fraction t of the way from `from` to `to` (t may leave 0 to 1:
// an overshoot). Values that cannot be interpolated change at t = 0.5.
id CAInterpolateValues(const id& from, const id& to, double t);
// a + b and a - b; nil when they cannot be added.
id CAAddValues(const id& a, const id& b);
id CASubtractValues(const id& a, const id& b);
// The distance between two values (the length of their component difference);
// 0 when they cannot be compared.
double CAValueDistance(const id& a, const id& b);
// The point at t (0 to 1) on the Catmull-Rom segment from p1 to p2 with
// neighbours p0 and p3; values that cannot take it are interpolated from p1 to p2.
id CACatmullRomValue(const id& p0, const id& p1, const id& p2, const id& p3, double t);

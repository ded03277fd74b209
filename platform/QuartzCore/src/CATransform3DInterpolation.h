// Interpolating 3-D transforms the way the platform does: each is decomposed
// into translation, scale, skew, perspective and a rotation quaternion; the
// parts are interpolated (the quaternion along the sphere) and put together
// again.
//
// The quaternion is read with its w made non-negative, so an angle in -π to π
// stays on its side; for a half-turn w is the tiny sine that floating point
// leaves in the matrix, and its sign keeps the direction the matrix was made
// with: a turn from 0 to -π passes -π/2, one to +π passes +π/2.
#pragma once

#include <array>
#include <optional>

#include "QuartzCore/CATransform3D.h"

struct CATransform3DParts {
    std::array<double, 3> translation{};
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> skew{};  // xy, xz, yz
    std::array<double, 4> perspective{0, 0, 0, 1};
    std::array<double, 4> quaternion{0, 0, 0, 1};  // x, y, z, w
    double homogeneous = 1;                        // m44, which the other parts are taken from 1 for
};

// The parts of t; nullopt when t has none (a scale of 0, a singular matrix).
std::optional<CATransform3DParts> CATransform3DDecompose(const CATransform3D& t);
CATransform3D CATransform3DRecompose(const CATransform3DParts& parts);
// The transform a fraction of the way from a to b. Transforms that cannot be
// decomposed are interpolated entry by entry (exact for scales through 0).
CATransform3D CATransform3DInterpolate(const CATransform3D& a, const CATransform3D& b, double fraction);
// The Catmull-Rom point at t between p1 and p2, on the parts (the quaternion
// through the same weights, normalised); entry by entry when one of the four
// cannot be decomposed.
CATransform3D CATransform3DCatmullRom(const CATransform3D& p0, const CATransform3D& p1, const CATransform3D& p2,
                                      const CATransform3D& p3, double t);

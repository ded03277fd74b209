#include "CAPlane.h"

#include <cmath>
#include <limits>

std::array<double, 9> CAPlaneMap::inverse() const {
    // The adjugate over the determinant.
    const auto& m = h;
    double det = determinant();
    std::array<double, 9> r{
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    for (double& v : r) v /= det;
    return r;
}

CGPoint CAPlaneMap::unapply(CGPoint p) const {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double det = determinant();
    if (det == 0 || !std::isfinite(det)) {
        return {kInfinity, kInfinity};
    }
    auto r = inverse();
    double x = p.x * r[0] + p.y * r[3] + r[6];
    double y = p.x * r[1] + p.y * r[4] + r[7];
    double w = p.x * r[2] + p.y * r[5] + r[8];
    if (w == 0) {
        return {kInfinity, kInfinity};
    }
    CGPoint q{x / w, y / w};
    // The plane's point must lie in front of the eye, or the ray meets the
    // plane only behind it.
    if (this->w(q) <= 0) {
        return {kInfinity, kInfinity};
    }
    return q;
}

#include "CATransform3DInterpolation.h"

#include <algorithm>
#include <cmath>

namespace {

using Vector3 = std::array<double, 3>;
using RowMatrix = std::array<std::array<double, 4>, 4>;

RowMatrix rowsOf(const CATransform3D& t) {
    return {{{t.m11, t.m12, t.m13, t.m14},
             {t.m21, t.m22, t.m23, t.m24},
             {t.m31, t.m32, t.m33, t.m34},
             {t.m41, t.m42, t.m43, t.m44}}};
}

CATransform3D fromRows(const RowMatrix& m) {
    return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
            m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}

double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// a - k b
Vector3 minus(const Vector3& a, const Vector3& b, double k) {
    return {a[0] - k * b[0], a[1] - k * b[1], a[2] - k * b[2]};
}

bool normalise(Vector3& v, double& length) {
    length = std::sqrt(dot(v, v));
    if (!(length > 1e-12) || !std::isfinite(length)) return false;
    for (double& c : v) c /= length;
    return true;
}

}  // namespace

std::optional<CATransform3DParts> CATransform3DDecompose(const CATransform3D& t) {
    RowMatrix m = rowsOf(t);
    if (m[3][3] == 0 || !std::isfinite(m[3][3])) return std::nullopt;
    CATransform3DParts parts;
    parts.homogeneous = m[3][3];
    for (auto& row : m) {
        for (double& c : row) c /= parts.homogeneous;
    }

    // The upper 3 x 3 and its inverse (the matrix without perspective must be invertible).
    const auto& a = m;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!(std::fabs(det) > 1e-18) || !std::isfinite(det)) return std::nullopt;

    // Perspective: with N the matrix without its last column and Q the identity
    // with p as its last column, M = N Q, so p = N⁻¹ (m14, m24, m34, m44).
    if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
        double inv[3][3];
        inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
        inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
        inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
        inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
        inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
        inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
        inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
        inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
        inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
        const double rhs[3] = {m[0][3], m[1][3], m[2][3]};
        double w = m[3][3];
        for (int i = 0; i < 3; ++i) {
            parts.perspective[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
        }
        // The last row of N⁻¹ is (-t A⁻¹, 1).
        for (int j = 0; j < 3; ++j) {
            double tInv = 0;
            for (int k = 0; k < 3; ++k) tInv += m[3][k] * inv[k][j];
            w -= tInv * rhs[j];
        }
        parts.perspective[3] = w;
    }
    parts.translation = {m[3][0], m[3][1], m[3][2]};

    // Rows = scale x skew x rotation, by Gram-Schmidt.
    Vector3 row[3] = {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
    if (!normalise(row[0], parts.scale[0])) return std::nullopt;
    parts.skew[0] = dot(row[0], row[1]);
    row[1] = minus(row[1], row[0], parts.skew[0]);
    if (!normalise(row[1], parts.scale[1])) return std::nullopt;
    parts.skew[0] /= parts.scale[1];
    parts.skew[1] = dot(row[0], row[2]);
    row[2] = minus(row[2], row[0], parts.skew[1]);
    parts.skew[2] = dot(row[1], row[2]);
    row[2] = minus(row[2], row[1], parts.skew[2]);
    if (!normalise(row[2], parts.scale[2])) return std::nullopt;
    parts.skew[1] /= parts.scale[2];
    parts.skew[2] /= parts.scale[2];
    // A mirror image: flip every axis, leaving a rotation.
    if (dot(row[0], cross(row[1], row[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            parts.scale[i] = -parts.scale[i];
            for (double& c : row[i]) c = -c;
        }
    }

    // The quaternion of the rotation R (rows row[0..2], row-vector convention:
    // the transpose of the usual column-vector matrix), from its largest
    // component (Shepperd's method), then with w made non-negative.
    const auto& r = row;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    auto& q = parts.quaternion;
    if (trace >= r[0][0] && trace >= r[1][1] && trace >= r[2][2]) {
        const double s = 2 * std::sqrt(std::max(1 + trace, 0.0));
        q = {(r[1][2] - r[2][1]) / s, (r[2][0] - r[0][2]) / s, (r[0][1] - r[1][0]) / s, s / 4};
    } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
        const double s = 2 * std::sqrt(std::max(1 + r[0][0] - r[1][1] - r[2][2], 0.0));
        q = {s / 4, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] - r[2][1]) / s};
    } else if (r[1][1] >= r[2][2]) {
        const double s = 2 * std::sqrt(std::max(1 + r[1][1] - r[0][0] - r[2][2], 0.0));
        q = {(r[0][1] + r[1][0]) / s, s / 4, (r[1][2] + r[2][1]) / s, (r[2][0] - r[0][2]) / s};
    } else {
        const double s = 2 * std::sqrt(std::max(1 + r[2][2] - r[0][0] - r[1][1], 0.0));
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4, (r[0][1] - r[1][0]) / s};
    }
    if (q[3] < 0) {
        for (double& c : q) c = -c;
    }
    return parts;
}

CATransform3D CATransform3DRecompose(const CATransform3DParts& parts) {
    const auto& [x, y, z, w] = parts.quaternion;
    // The rotation's rows (the transpose of the column-vector matrix).
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    // Rows: row0 = sx r0; row1 = sy (r1 + xy r0); row2 = sz (r2 + xz r0 + yz r1).
    const auto& s = parts.scale;
    const auto& k = parts.skew;
    RowMatrix m{};
    for (int j = 0; j < 3; ++j) {
        m[0][j] = s[0] * r[0][j];
        m[1][j] = s[1] * (r[1][j] + k[0] * r[0][j]);
        m[2][j] = s[2] * (r[2][j] + k[1] * r[0][j] + k[2] * r[1][j]);
        m[3][j] = parts.translation[j];
    }
    m[3][3] = 1;
    // The last column: N p.
    const auto& p = parts.perspective;
    for (int i = 0; i < 4; ++i) {
        m[i][3] = (i == 3 ? p[3] : 0) + m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2];
    }
    for (auto& row : m) {
        for (double& c : row) c *= parts.homogeneous;
    }
    return fromRows(m);
}

namespace {

CATransform3D entryByEntry(const CATransform3D* const* ts, const double* weights, int count) {
    RowMatrix result{};
    for (int n = 0; n < count; ++n) {
        const RowMatrix m = rowsOf(*ts[n]);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) result[i][j] += weights[n] * m[i][j];
        }
    }
    return fromRows(result);
}

std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double t) {
    double product = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3], -1.0, 1.0);
    // q and -q are the same rotation: the nearer of the two is taken, or two
    // rotations a quarter turn apart would be passed between the long way
    // round (three quarters), as two mirror images are, whose quaternions
    // both have w = 0. A half-turn from or to the identity keeps its
    // direction: with w >= 0 the product is never negative there.
    if (product < 0) {
        product = -product;
        for (double& c : b) c = -c;
    }
    const double theta = std::acos(product);
    const double sine = std::sin(theta);
    double wa, wb;
    if (sine < 1e-9) {
        wa = 1 - t, wb = t;
    } else {
        wa = std::sin((1 - t) * theta) / sine, wb = std::sin(t * theta) / sine;
    }
    for (int i = 0; i < 4; ++i) a[i] = wa * a[i] + wb * b[i];
    return a;
}

// The parts weighted (the quaternions summed and normalised). q and -q are
// the same rotation, so each quaternion is first given the sign nearer its
// predecessor's: summed as decomposed, keys a quarter turn or more apart can
// cancel out and send the spline the long way round, or to a rotation none
// of them is near.
CATransform3DParts weighted(const CATransform3DParts* parts, const double* weights, int count) {
    std::array<std::array<double, 4>, 4> aligned{};
    for (int n = 0; n < count; ++n) {
        aligned[n] = parts[n].quaternion;
        if (n == 0) continue;
        double product = 0;
        for (int i = 0; i < 4; ++i) product += aligned[n][i] * aligned[n - 1][i];
        if (product < 0) {
            for (double& c : aligned[n]) c = -c;
        }
    }
    CATransform3DParts result;
    result.scale = {0, 0, 0};
    result.perspective = {0, 0, 0, 0};
    result.quaternion = {0, 0, 0, 0};
    result.homogeneous = 0;
    for (int n = 0; n < count; ++n) {
        result.homogeneous += weights[n] * parts[n].homogeneous;
        for (int i = 0; i < 3; ++i) {
            result.translation[i] += weights[n] * parts[n].translation[i];
            result.scale[i] += weights[n] * parts[n].scale[i];
            result.skew[i] += weights[n] * parts[n].skew[i];
        }
        for (int i = 0; i < 4; ++i) {
            result.perspective[i] += weights[n] * parts[n].perspective[i];
            result.quaternion[i] += weights[n] * aligned[n][i];
        }
    }
    double length = 0;
    for (double c : result.quaternion) length += c * c;
    length = std::sqrt(length);
    if (length > 1e-12) {
        for (double& c : result.quaternion) c /= length;
    } else {
        result.quaternion = parts[1].quaternion;
    }
    return result;
}

}  // namespace

CATransform3D CATransform3DInterpolate(const CATransform3D& a, const CATransform3D& b, double fraction) {
    const auto from = CATransform3DDecompose(a);
    const auto to = CATransform3DDecompose(b);
    if (!from || !to) {
        const CATransform3D* ts[] = {&a, &b};
        const double weights[] = {1 - fraction, fraction};
        return entryByEntry(ts, weights, 2);
    }
    const CATransform3DParts both[] = {*from, *to};
    const double weights[] = {1 - fraction, fraction};
    CATransform3DParts result = weighted(both, weights, 2);
    result.quaternion = slerp(from->quaternion, to->quaternion, fraction);
    return CATransform3DRecompose(result);
}

CATransform3D CATransform3DCatmullRom(const CATransform3D& p0, const CATransform3D& p1, const CATransform3D& p2,
                                      const CATransform3D& p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double weights[] = {0.5 * (-t + 2 * t2 - t3), 0.5 * (2 - 5 * t2 + 3 * t3), 0.5 * (t + 4 * t2 - 3 * t3),
                              0.5 * (-t2 + t3)};
    const CATransform3D* ts[] = {&p0, &p1, &p2, &p3};
    CATransform3DParts parts[4];
    for (int i = 0; i < 4; ++i) {
        const auto decomposed = CATransform3DDecompose(*ts[i]);
        if (!decomposed) return entryByEntry(ts, weights, 4);
        parts[i] = *decomposed;
    }
    return CATransform3DRecompose(weighted(parts, weights, 4));
}

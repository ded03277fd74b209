/*
 * Builds, combines and inverts 4 x 4 transforms that act on row vectors: a point is multiplied
 * from the left, so translation sits in the fourth row and the left factor of a product applies
 * first. Translate, scale and rotate build a simple matrix and put it in front of the given one
 * through CATransform3DConcat, so it acts before what is already there. Concatenation and
 * inversion work on flat arrays in row order, where an entry is found at row * 4 + column.
 */
#include "QuartzCore/CATransform3D.h"

#include <array>
#include <cmath>

namespace {

using Matrix = std::array<CGFloat, 16>;

Matrix toArray(const CATransform3D& t) {
    return {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
}

CATransform3D fromArray(const Matrix& m) {
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

}  // namespace

bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }

bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b) { return a == b; }

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    // Only the entries that differ are assigned, here and in the other makers, so a
    // default-constructed CATransform3D has to be the identity.
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    CGFloat length = std::sqrt(x * x + y * y + z * z);
    // A zero axis gives no direction to turn about, and a length that is NaN or has overflowed
    // would spoil every entry.
    if (length == 0 || !std::isfinite(length)) {
        return CATransform3DIdentity;
    }
    x /= length;
    y /= length;
    z /= length;
    CGFloat c = std::cos(angle);
    CGFloat s = std::sin(angle);
    CGFloat k = 1 - c;
    // The transpose of the column-vector rotation matrix about the unit axis.
    CATransform3D t;
    // The angle is in radians. A quarter turn about z has c = 0, s = 1 and k = 1, giving m12 = 1
    // and m21 = -1, so the point (1, 0) goes to (0, 1).
    t.m11 = k * x * x + c;
    t.m12 = k * x * y + s * z;
    t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z;
    t.m22 = k * y * y + c;
    t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y;
    t.m32 = k * y * z - s * x;
    t.m33 = k * z * z + c;
    return t;
}

CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    Matrix x = toArray(a);
    Matrix y = toArray(b);
    Matrix r{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            CGFloat sum = 0;
            // The order of the arguments matters: the result applies a first and then b.
            for (int k = 0; k < 4; ++k) sum += x[row * 4 + k] * y[k * 4 + column];
            r[row * 4 + column] = sum;
        }
    }
    return fromArray(r);
}

CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz) {
    // The translation goes through t as well: with t scaling by 2, a tx of 10 ends up as m41 = 20.
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    CGFloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length)) {
        return t;
    }
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DInvert(const CATransform3D& t) {
    // Gauss-Jordan elimination with partial pivoting on [t | I].
    Matrix a = toArray(t);
    Matrix inverse = toArray(CATransform3DIdentity);
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            // Taking the largest entry left in the column avoids dividing by a small one, which
            // would magnify rounding errors.
            if (std::fabs(a[row * 4 + column]) > std::fabs(a[pivot * 4 + column])) pivot = row;
        }
        CGFloat value = a[pivot * 4 + column];
        // A matrix without an inverse, such as a scale with sz = 0, comes back unchanged, so the
        // result alone does not tell the caller that inversion failed. The test is for exact zero;
        // nearly singular matrices are still inverted.
        if (value == 0 || !std::isfinite(value)) {
            return t;
        }
        if (pivot != column) {
            for (int k = 0; k < 4; ++k) {
                // Both halves get every row operation alike; that is what turns the identity into
                // the inverse.
                std::swap(a[pivot * 4 + k], a[column * 4 + k]);
                std::swap(inverse[pivot * 4 + k], inverse[column * 4 + k]);
            }
        }
        for (int k = 0; k < 4; ++k) {
            a[column * 4 + k] /= value;
            inverse[column * 4 + k] /= value;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed at the end.
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            // Copied out first, because the loop below overwrites this entry when k reaches
            // column.
            CGFloat factor = a[row * 4 + column];
            if (factor == 0) continue;
            for (int k = 0; k < 4; ++k) {
                a[row * 4 + k] -= factor * a[column * 4 + k];
                inverse[row * 4 + k] -= factor * inverse[column * 4 + k];
            }
        }
    }
    return fromArray(inverse);
}

bool CATransform3DIsAffine(const CATransform3D& t) {
    // The comparisons are exact and include z: a scale of (2, 2, 2) is not affine here, because
    // m33 is 2.
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    // The z and perspective entries are dropped without a check, so the result stands for the
    // whole transform only when CATransform3DIsAffine holds.
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

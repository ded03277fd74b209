/*
 * Arithmetic for 2D affine maps that treats a point as a row vector, so x' = a*x + c*y + tx and y'
 * = b*x + d*y + ty. Concatenation carries the rest: translating, scaling and rotating build an
 * elementary matrix and concatenate it in front, so it acts on points before the existing
 * transform does.
 */
#include "CoreGraphics/CGAffineTransform.h"

#include <algorithm>
#include <cmath>

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
    CGFloat cosine = std::cos(angle);
    CGFloat sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

bool CGAffineTransformIsIdentity(CGAffineTransform t) { return t == CGAffineTransformIdentity; }

bool CGAffineTransformEqualToTransform(CGAffineTransform t1, CGAffineTransform t2) { return t1 == t2; }

CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    // t1 acts first, then t2. Scaling by 2 and then translating by 10 gives tx = 0 * 1 + 0 * 0 +
    // 10 = 10, while the reverse order gives 10 * 2 = 20.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    CGFloat determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0 || !std::isfinite(determinant)) {
        // A transform without an inverse comes back unchanged, so the result alone does not tell a
        // caller that inverting failed.
        return t;
    }
    CGAffineTransform inverse;
    inverse.a = t.d / determinant;
    inverse.b = -t.b / determinant;
    inverse.c = -t.c / determinant;
    inverse.d = t.a / determinant;
    // Undoes the translation through the inverted linear part: for a = d = 2 and tx = 10 the
    // determinant is 4 and inverse.tx is -2 * 10 / 4 = -5, so x = 3 goes to 16 and back to 16 *
    // 0.5 - 5 = 3.
    inverse.tx = (t.c * t.ty - t.d * t.tx) / determinant;
    inverse.ty = (t.b * t.tx - t.a * t.ty) / determinant;
    return inverse;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t) {
    if (CGRectIsNull(rect)) {
        return CGRectNull;
    }
    CGRect r = CGRectStandardize(rect);
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform(r.origin, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
        CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t),
    };
    // The result is the upright box around the moved corners, so a unit square turned by 45
    // degrees gives sides of about 1.41.
    CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

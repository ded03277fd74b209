// Transforms of 3-D space as 4 x 4 matrices in the row-vector convention: a
// point (x, y, z) is the row (x, y, z, 1) multiplied by the matrix, so the
// translation sits in m41..m43 and a perspective of depth d puts -1/d in m34
// (w = 1 - z/d). Plain values.
#pragma once

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGGeometry.h"

struct CATransform3D {
    CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    friend bool operator==(const CATransform3D&, const CATransform3D&) = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

bool CATransform3DIsIdentity(const CATransform3D& t);
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b);

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
// A rotation by angle radians about the axis (x, y, z), counter-clockwise when
// the axis points at the viewer; about (0, 0, 1) it is CGAffineTransformMakeRotation.
// An axis of length zero gives the identity.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);

// The translation, scale or rotation applied first, then t.
CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
// a followed by b (the matrix product a·b).
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
// The inverse; a transform that has none comes back unchanged.
CATransform3D CATransform3DInvert(const CATransform3D& t);

// Whether t maps the plane z = 0 into itself affinely: no perspective, no
// depth mixing into x and y, nothing of x and y into z.
bool CATransform3DIsAffine(const CATransform3D& t);
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform t);
// The affine part (m11, m12, m21, m22, m41, m42), whatever the rest holds.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);

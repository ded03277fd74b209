// How a 4 x 4 transform maps a layer's plane (z = 0): a homography of the
// plane onto the target's x and y, which the compositor and the conversions
// between layers share.
#pragma once

#include <array>

#include "CoreGraphics/CGGeometry.h"
#include "QuartzCore/CATransform3D.h"

struct CAPlaneMap {
    // (x, y, 1) as a row times this 3 x 3 matrix gives (X, Y, W).
    std::array<double, 9> h;

    explicit CAPlaneMap(const CATransform3D& t) : h{t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44} {}

    double w(CGPoint p) const { return p.x * h[2] + p.y * h[5] + h[8]; }
    // The mapped point; only meaningful where w > 0 (in front of the eye).
    CGPoint apply(CGPoint p) const {
        double x = p.x * h[0] + p.y * h[3] + h[6];
        double y = p.x * h[1] + p.y * h[4] + h[7];
        double ww = w(p);
        return {x / ww, y / ww};
    }
    // Whether the plane maps affinely (no perspective left in it).
    bool isAffine() const { return h[2] == 0 && h[5] == 0 && h[8] != 0; }
    double determinant() const {
        return h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
               h[2] * (h[3] * h[7] - h[4] * h[6]);
    }
    // The point of the plane that maps onto p, or (inf, inf) when none does
    // (the plane is seen edge-on, or the point lies behind the eye).
    CGPoint unapply(CGPoint p) const;
    // The inverse map (for a map that has one).
    std::array<double, 9> inverse() const;
};

// t followed by dropping z: what a layer does to its sublayers when it flattens them into its plane.
inline CATransform3D CAFlatten(const CATransform3D& t) {
    CATransform3D f = t;
    f.m13 = 0;
    f.m23 = 0;
    f.m33 = 0;
    f.m43 = 0;
    return f;
}

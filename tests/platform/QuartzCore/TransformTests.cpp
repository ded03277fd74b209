/*
 * Checks the 4x4 transform functions against hand-worked results. A small local multiplication
 * maps points without using the library's own code for it, so the constructors are tested first
 * against known points. The later tests then build on them: concatenation fixes the order of
 * steps, inversion must lead back to the identity, and the flat affine form must survive being
 * lifted and read back. Results that involve rounding are compared within a tolerance, while those
 * that should come back untouched are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "QuartzCore/CATransform3D.h"

namespace transform_tests {

namespace {

constexpr double kPi = std::numbers::pi;

struct Point3 {
    double x, y, z;
};

// The row-vector convention: (x, y, z, 1)·t, divided by w.
Point3 apply(const CATransform3D& t, Point3 p) {
    double x = p.x * t.m11 + p.y * t.m21 + p.z * t.m31 + t.m41;
    double y = p.x * t.m12 + p.y * t.m22 + p.z * t.m32 + t.m42;
    double z = p.x * t.m13 + p.y * t.m23 + p.z * t.m33 + t.m43;
    double w = p.x * t.m14 + p.y * t.m24 + p.z * t.m34 + t.m44;
    // For an affine transform w is 1 and the division changes nothing. Points passed in must keep
    // w away from zero: with m34 = -1/500 that rules out z = 500.
    return {x / w, y / w, z / w};
}

void expectNear(Point3 actual, Point3 expected) {
    // The tolerance is needed because the cosine of kPi / 2 comes out near 6e-17 rather than zero.
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

void expectNear(const CATransform3D& a, const CATransform3D& b) {
    // Walks the matrix as an array, which relies on its sixteen doubles lying one after another
    // from m11.
    const double* x = &a.m11;
    const double* y = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], 1e-9) << "element " << i;
}

}  // namespace

TEST(CATransform3D, MapsPointsInTheRowVectorConvention) {
    CATransform3D perspective = CATransform3DIdentity;
    // This makes w = 1 - z / 500. At z = 100, w is 0.8, so 40 becomes 50 and 100 becomes 125; at z
    // = -500, w is 2 and everything halves.
    perspective.m34 = -1.0 / 500;
    struct Case {
        std::string name;
        CATransform3D t;
        Point3 in, out;
    };
    const Case cases[] = {
        {"identity", CATransform3DIdentity, {1, 2, 3}, {1, 2, 3}},
        {"translation", CATransform3DMakeTranslation(10, -20, 5), {1, 2, 3}, {11, -18, 8}},
        {"scale", CATransform3DMakeScale(2, 3, -1), {1, 2, 3}, {2, 6, -3}},
        // About z as the plane's rotation: x towards y.
        {"rotation about z", CATransform3DMakeRotation(kPi / 2, 0, 0, 1), {1, 0, 0}, {0, 1, 0}},
        // About y: z towards x; x towards -z.
        {"rotation about y", CATransform3DMakeRotation(kPi / 2, 0, 1, 0), {1, 0, 0}, {0, 0, -1}},
        // About x: y towards z.
        {"rotation about x", CATransform3DMakeRotation(kPi / 2, 1, 0, 0), {0, 1, 0}, {0, 0, 1}},
        // The axis need not be of unit length.
        {"rotation about a long axis", CATransform3DMakeRotation(kPi / 2, 0, 0, 7), {1, 0, 0}, {0, 1, 0}},
        // A third of a turn about the diagonal cycles the axes.
        {"rotation about the diagonal", CATransform3DMakeRotation(2 * kPi / 3, 1, 1, 1), {1, 0, 0}, {0, 1, 0}},
        {"zero axis", CATransform3DMakeRotation(1, 0, 0, 0), {1, 2, 3}, {1, 2, 3}},
        // A point 100 towards the viewer at depth 500 grows by 500 / 400.
        {"perspective", perspective, {40, -80, 100}, {50, -100, 125}},
        {"perspective behind", perspective, {40, 0, -500}, {20, 0, -250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(apply(c.t, c.in), c.out);
    }
}

TEST(CATransform3D, ConcatAppliesTheFirstThenTheSecond) {
    CATransform3D move = CATransform3DMakeTranslation(10, 0, 0);
    CATransform3D turn = CATransform3DMakeRotation(kPi / 2, 0, 0, 1);
    // Moved then turned: (1, 0) → (11, 0) → (0, 11).
    expectNear(apply(CATransform3DConcat(move, turn), {1, 0, 0}), {0, 11, 0});
    // Turned then moved: (1, 0) → (0, 1) → (10, 1).
    expectNear(apply(CATransform3DConcat(turn, move), {1, 0, 0}), {10, 1, 0});
    // The applying forms put their own step first.
    expectNear(CATransform3DTranslate(turn, 10, 0, 0), CATransform3DConcat(move, turn));
    // The scale acts before the move, so the offset stays 10; in the other order it would become
    // 20.
    expectNear(CATransform3DScale(move, 2, 2, 2), CATransform3DConcat(CATransform3DMakeScale(2, 2, 2), move));
    expectNear(CATransform3DRotate(move, kPi / 2, 0, 0, 1), CATransform3DConcat(turn, move));
    // An axis of no length gives no direction to turn about, so the matrix must be returned as it
    // was, whatever the angle.
    EXPECT_EQ(CATransform3DRotate(move, 1, 0, 0, 0), move);
}

TEST(CATransform3D, InvertUndoesTheTransform) {
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -0.002;
    // The second entry turns first and then scales unevenly, so its inverse is not simply its
    // transpose. The third has a w that varies with depth.
    const CATransform3D transforms[] = {
        CATransform3DMakeTranslation(3, -4, 5),
        CATransform3DRotate(CATransform3DMakeScale(2, 0.5, 3), 0.7, 1, 2, 3),
        CATransform3DConcat(CATransform3DMakeRotation(0.4, 0, 1, 0), perspective),
        // m11 is zero: needs a pivot.
        CATransform3DMakeRotation(kPi / 2, 0, 0, 1),
    };
    for (const auto& t : transforms) {
        expectNear(CATransform3DConcat(t, CATransform3DInvert(t)), CATransform3DIdentity);
        // With perspective, both steps divide by w; the point still returns because a common
        // factor in all four coordinates cancels.
        expectNear(apply(CATransform3DInvert(t), apply(t, {7, -3, 2})), {7, -3, 2});
    }
    // A singular transform comes back unchanged.
    CATransform3D flat = CATransform3DMakeScale(1, 1, 0);
    EXPECT_EQ(CATransform3DInvert(flat), flat);
}

TEST(CATransform3D, IdentityEqualityAndAffineForms) {
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DIdentity));
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DMakeRotation(0, 0, 0, 1)));
    EXPECT_FALSE(CATransform3DIsIdentity(CATransform3DMakeTranslation(0, 0, 1)));
    EXPECT_TRUE(CATransform3DEqualToTransform(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeScale(2, 2, 1)));
    EXPECT_FALSE(CATransform3DEqualToTransform(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeScale(2, 2, 2)));

    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -0.002;
    // A transform counts as affine only if it leaves depth alone: the false cases disturb m34,
    // m43, m33, or the elements that mix z with x.
    struct Case {
        std::string name;
        CATransform3D t;
        bool affine;
    };
    const Case cases[] = {
        {"identity", CATransform3DIdentity, true},
        {"plane rotation", CATransform3DMakeRotation(0.3, 0, 0, 1), true},
        {"plane translation", CATransform3DMakeTranslation(4, 5, 0), true},
        {"depth translation", CATransform3DMakeTranslation(4, 5, 1), false},
        {"rotation out of the plane", CATransform3DMakeRotation(0.3, 0, 1, 0), false},
        {"perspective", perspective, false},
        {"depth scale", CATransform3DMakeScale(2, 2, 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CATransform3DIsAffine(c.t), c.affine) << c.name;
    }

    // The translation acts before the rotation, so the origin lands at about (0.72, 4.95), not at
    // (3, 4).
    CGAffineTransform affine = CGAffineTransformTranslate(CGAffineTransformMakeRotation(0.5), 3, 4);
    CATransform3D lifted = CATransform3DMakeAffineTransform(affine);
    EXPECT_TRUE(CATransform3DIsAffine(lifted));
    EXPECT_EQ(CATransform3DGetAffineTransform(lifted), affine);
    expectNear(lifted, CATransform3DTranslate(CATransform3DMakeRotation(0.5, 0, 0, 1), 3, 4, 0));
    // The affine part is read whatever else the matrix holds.
    CATransform3D mixed = lifted;
    mixed.m34 = -0.01;
    mixed.m33 = 4;
    EXPECT_EQ(CATransform3DGetAffineTransform(mixed), affine);
}

}  // namespace transform_tests

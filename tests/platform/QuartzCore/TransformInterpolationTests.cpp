#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/NSValue+CATransform3D.h"

namespace transform_interpolation_tests {

namespace {

constexpr double pi = std::numbers::pi;

CATransform3D interpolatedTransform(const CATransform3D& from, const CATransform3D& to, double progress) {
    const auto animation = CABasicAnimation::animationWithKeyPath("transform");
    animation->setFromValue(valueWithCATransform3D(from));
    animation->setToValue(valueWithCATransform3D(to));
    return CATransform3DValue(*as<NSValue>(animation->valueAtProgress(progress, nullptr)));
}

void expectTransformNear(const CATransform3D& actual, const CATransform3D& expected, double tolerance = 1e-9) {
    const double a[] = {actual.m11, actual.m12, actual.m13, actual.m14, actual.m21, actual.m22, actual.m23, actual.m24,
                        actual.m31, actual.m32, actual.m33, actual.m34, actual.m41, actual.m42, actual.m43, actual.m44};
    const double e[] = {expected.m11, expected.m12, expected.m13, expected.m14, expected.m21, expected.m22,
                        expected.m23, expected.m24, expected.m31, expected.m32, expected.m33, expected.m34,
                        expected.m41, expected.m42, expected.m43, expected.m44};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], e[i], tolerance) << "entry " << i;
}

CATransform3D perspectiveOfDepth(double depth) {
    CATransform3D t = CATransform3DIdentity;
    t.m34 = -1 / depth;
    return t;
}

TEST(CATransform3DInterpolation, ATransformTakenApartComesBackTheSame) {
    // Half way from a transform to itself is the transform put together from its parts.
    CATransform3D skewed = CATransform3DIdentity;
    skewed.m21 = 0.4;  // x moves with y
    skewed.m31 = -0.2;
    skewed.m32 = 0.3;
    const CATransform3D cases[] = {
        CATransform3DIdentity,
        CATransform3DMakeTranslation(10, -20, 30),
        CATransform3DMakeScale(2, 0.5, 3),
        CATransform3DMakeScale(-1, 1, 1),  // a mirror image
        CATransform3DMakeRotation(0.7, 1, 0, 0),
        CATransform3DMakeRotation(-2.9, 0, 1, 0),
        CATransform3DMakeRotation(pi, 1, 1, 0),  // a half-turn about a diagonal
        CATransform3DMakeRotation(-pi, 0, 0, 1),
        skewed,
        CATransform3DConcat(CATransform3DMakeRotation(1.1, 0, 1, 0), perspectiveOfDepth(500)),
        CATransform3DConcat(CATransform3DConcat(CATransform3DConcat(skewed, CATransform3DMakeScale(1.5, 2, 1)),
                                                CATransform3DMakeRotation(-0.8, 1, 2, 3)),
                            CATransform3DConcat(CATransform3DMakeTranslation(5, 6, 7), perspectiveOfDepth(700))),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        expectTransformNear(interpolatedTransform(cases[i], cases[i], 0.5), cases[i]);
    }
}

TEST(CATransform3DInterpolation, PartsMoveEvenly) {
    struct Case {
        const char* name;
        CATransform3D from, to, atQuarter;
    };
    const Case cases[] = {
        {"translation", CATransform3DIdentity, CATransform3DMakeTranslation(100, -40, 8),
         CATransform3DMakeTranslation(25, -10, 2)},
        {"scale", CATransform3DMakeScale(1, 1, 1), CATransform3DMakeScale(3, 0.2, 1),
         CATransform3DMakeScale(1.5, 0.8, 1)},
        // A rotation turns by its angle, not along the chord of its matrix.
        {"rotation", CATransform3DIdentity, CATransform3DMakeRotation(2.8, 0, 0, 1),
         CATransform3DMakeRotation(0.7, 0, 0, 1)},
        {"rotation about an axis", CATransform3DMakeRotation(0.4, 1, 2, 2), CATransform3DMakeRotation(2.0, 1, 2, 2),
         CATransform3DMakeRotation(0.8, 1, 2, 2)},
        {"rotation under perspective",
         CATransform3DConcat(CATransform3DMakeRotation(0, 0, 1, 0), perspectiveOfDepth(500)),
         CATransform3DConcat(CATransform3DMakeRotation(-2, 0, 1, 0), perspectiveOfDepth(500)),
         CATransform3DConcat(CATransform3DMakeRotation(-0.5, 0, 1, 0), perspectiveOfDepth(500))},
        // A scale of zero cannot be taken apart: entry by entry, which is exact here.
        {"scale from zero", CATransform3DMakeScale(0, 0, 1), CATransform3DIdentity,
         CATransform3DMakeScale(0.25, 0.25, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectTransformNear(interpolatedTransform(c.from, c.to, 0.25), c.atQuarter);
    }
}

TEST(CATransform3DInterpolation, AHalfTurnKeepsTheDirectionItWasMadeWith) {
    // 0 to -π passes -π/2 and 0 to +π passes +π/2, although both ends are
    // the same matrix but for the sign of the sine left in it.
    for (const double axis : {0, 1}) {
        for (const double angle : {-pi, pi}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " angle " << angle);
            const CATransform3D end = CATransform3DMakeRotation(angle, 1 - axis, axis, 0);
            expectTransformNear(interpolatedTransform(CATransform3DIdentity, end, 0.5),
                                CATransform3DMakeRotation(angle / 2, 1 - axis, axis, 0));
            expectTransformNear(interpolatedTransform(CATransform3DIdentity, end, 0.25),
                                CATransform3DMakeRotation(angle / 4, 1 - axis, axis, 0));
        }
    }
    // The top half of a fold: from flat to lying face down towards the viewer.
    const CATransform3D start = CATransform3DConcat(CATransform3DIdentity, perspectiveOfDepth(500));
    const CATransform3D end = CATransform3DConcat(CATransform3DMakeRotation(-pi, 1, 0, 0), perspectiveOfDepth(500));
    const CATransform3D middle = interpolatedTransform(start, end, 0.5);
    expectTransformNear(middle,
                        CATransform3DConcat(CATransform3DMakeRotation(-pi / 2, 1, 0, 0), perspectiveOfDepth(500)));
    // A point above the hinge (negative y) is brought towards the viewer (positive z).
    EXPECT_NEAR(-100 * middle.m23, 100, 1e-9);
}

TEST(CATransform3DInterpolation, RotationsAQuarterTurnApartTakeTheQuarterTurn) {
    // The card flip's second page: mirrored, edge-on from the other side,
    // then face-on. Mirror images decompose into rotations whose quaternions
    // both have w = 0; taken as they come, they would be passed between the
    // long way round.
    const CATransform3D mirror = CATransform3DMakeScale(-1, 1, 1);
    struct Case {
        const char* what;
        CATransform3D from, to, middle;
    };
    const Case cases[] = {
        {"mirrored, -π/2 to π", CATransform3DRotate(mirror, -pi / 2, 0, 1, 0), CATransform3DRotate(mirror, pi, 0, 1, 0),
         CATransform3DRotate(mirror, -3 * pi / 4, 0, 1, 0)},
        {"170° to -170° through 180°", CATransform3DMakeRotation(170 * pi / 180, 0, 0, 1),
         CATransform3DMakeRotation(-170 * pi / 180, 0, 0, 1), CATransform3DMakeRotation(pi, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTransformNear(interpolatedTransform(c.from, c.to, 0.5), c.middle);
    }
}

TEST(CATransform3DInterpolation, AQuarterTurnToOrFromEdgeOnTurnsStraight) {
    // A page turn's stages about y: flat to edge-on and edge-on to flat, in
    // both directions. The angle moves evenly and the plane never passes the
    // quarter turn (its x axis never points backwards, which would show its
    // face mirrored).
    struct Case {
        double from, to;
    };
    const Case cases[] = {{0, -pi / 2}, {-pi / 2, 0}, {0, pi / 2}, {pi / 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        for (double progress = 0; progress <= 1.0001; progress += 0.125) {
            const CATransform3D t = interpolatedTransform(CATransform3DMakeRotation(c.from, 0, 1, 0),
                                                          CATransform3DMakeRotation(c.to, 0, 1, 0), progress);
            EXPECT_GE(t.m11, -1e-12) << "at " << progress;
            EXPECT_NEAR(std::atan2(-t.m13, t.m11), c.from + progress * (c.to - c.from), 1e-9) << "at " << progress;
        }
    }
}

TEST(CATransform3DInterpolation, CubicKeyframesPassEveryTransform) {
    const auto animation = CAKeyframeAnimation::animationWithKeyPath("transform");
    animation->setCalculationMode("cubic");
    const CATransform3D keys[] = {CATransform3DIdentity, CATransform3DMakeScale(1.2, 1.2, 1),
                                  CATransform3DMakeScale(0.9, 0.9, 1), CATransform3DMakeRotation(0.3, 0, 0, 1)};
    animation->setValues(NSArray::arrayWithObjects({valueWithCATransform3D(keys[0]), valueWithCATransform3D(keys[1]),
                                                    valueWithCATransform3D(keys[2]), valueWithCATransform3D(keys[3])}));
    for (int i = 0; i < 4; ++i) {
        expectTransformNear(CATransform3DValue(*as<NSValue>(animation->valueAtProgress(i / 3.0, nullptr))), keys[i]);
    }
    // Between the scales 1 and 1.2 the spline runs past the chord's middle (1.1).
    EXPECT_GT(CATransform3DValue(*as<NSValue>(animation->valueAtProgress(0.5 / 3, nullptr))).m11, 1.1);
}

// Quarter turns about z: halfway between two inner keys, whose neighbours lie
// evenly on both sides, the spline stands halfway, whichever of q and -q each
// key decomposes to.
TEST(CATransform3DInterpolation, CubicKeyframesTurnTheShortWayBetweenKeys) {
    const auto animation = CAKeyframeAnimation::animationWithKeyPath("transform");
    animation->setCalculationMode("cubic");
    const auto turn = [](double degrees) { return CATransform3DMakeRotation(degrees * pi / 180, 0, 0, 1); };
    animation->setValues(NSArray::arrayWithObjects(
        {valueWithCATransform3D(turn(90)), valueWithCATransform3D(turn(180)), valueWithCATransform3D(turn(270)),
         valueWithCATransform3D(turn(360)), valueWithCATransform3D(turn(450))}));
    const std::pair<double, double> cases[] = {{1.5 / 4, 225}, {2.5 / 4, 315}};
    for (const auto& [progress, degrees] : cases) {
        SCOPED_TRACE(degrees);
        expectTransformNear(CATransform3DValue(*as<NSValue>(animation->valueAtProgress(progress, nullptr))),
                            turn(degrees), 1e-6);
    }
}

TEST(CATransform3DInterpolation, BoxedValuesKeepTheirType) {
    const auto boxed = valueWithCATransform3D(CATransform3DMakeTranslation(1, 2, 3));
    EXPECT_EQ(CATransform3DValue(*boxed), CATransform3DMakeTranslation(1, 2, 3));
    EXPECT_TRUE(boxed->isEqual(valueWithCATransform3D(CATransform3DMakeTranslation(1, 2, 3))));
    EXPECT_FALSE(boxed->isEqual(valueWithCATransform3D(CATransform3DIdentity)));
    EXPECT_THROW(CGPointValue(*boxed), NSExceptionError);
    EXPECT_THROW(CATransform3DValue(*valueWithCGPoint({1, 2})), NSExceptionError);
    // Transforms cannot be added: a byValue on them is refused.
    const auto animation = CABasicAnimation::animationWithKeyPath("transform");
    animation->setByValue(boxed);
    EXPECT_THROW(animation->valueAtProgress(0.5, valueWithCATransform3D(CATransform3DIdentity)), NSExceptionError);
}

}  // namespace

}  // namespace transform_interpolation_tests

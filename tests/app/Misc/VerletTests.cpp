// The Verlet particles and sticks with exact values: differences are rounded
// to 32-bit floats and positions kept as doubles, so every expectation below
// is an exact number, not a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Foundation/NSArray.h"
#include "Misc/VerletPoint.h"
#include "Misc/VerletStick.h"
#include "Misc/VerletView.h"

namespace verlet_tests {

std::shared_ptr<VerletPoint> pointAt(double x, double y) {
    auto point = std::make_shared<VerletPoint>();
    point->setPosition(CGPointMake(x, y));
    point->setOldPosition(CGPointMake(x, y));
    return point;
}

TEST(VerletPoint, FallsOneTwoThreePointsWithNoDamping) {
    auto point = pointAt(5, 7);
    double expected[] = {8, 10, 13, 17};
    for (double y : expected) {
        point->updateWithGravity(CGPointMake(0, 1));
        EXPECT_EQ(point->position().y, y);
        EXPECT_EQ(point->position().x, 5);
    }
    // The old position is where the point was one step ago.
    EXPECT_EQ(point->oldPosition().y, 13);
}

TEST(VerletPoint, MotionIsRoundedToFloatWhilePositionsStayDouble) {
    auto point = pointAt(0.1, 0);
    point->setOldPosition(CGPointMake(0, 0));
    point->updateWithGravity(CGPointMake(0, 0.1));
    // The motion 0.1 goes through a float; the position adds it in double.
    EXPECT_EQ(point->position().x, 0.1 + static_cast<double>(0.1f));
    EXPECT_NE(point->position().x, 0.2);
    // Gravity is added to the float motion and the sum rounded again.
    EXPECT_EQ(point->position().y, static_cast<double>(static_cast<float>(0.1)));
    EXPECT_EQ(point->oldPosition().x, 0.1);
}

TEST(VerletPoint, ConstrainClampsIntoTheRectangleAndKeepsTheOldPosition) {
    struct Case {
        CGPoint from;
        CGPoint to;
    };
    const Case cases[] = {
        {{330, 10}, {320, 10}}, {{-5, 10}, {0, 10}},   {{10, 500}, {10, 480}},
        {{10, -3}, {10, 0}},    {{400, -9}, {320, 0}}, {{160, 240}, {160, 240}},
    };
    for (const auto& c : cases) {
        auto point = pointAt(c.from.x, c.from.y);
        point->setOldPosition(CGPointMake(1, 2));
        point->constrainWithRect(CGRectMake(0, 0, 320, 480));
        EXPECT_EQ(point->position().x, c.to.x) << c.from.x << "," << c.from.y;
        EXPECT_EQ(point->position().y, c.to.y) << c.from.x << "," << c.from.y;
        EXPECT_EQ(point->oldPosition().x, 1);
        EXPECT_EQ(point->oldPosition().y, 2);
    }
    // A rectangle off the origin: its far edges are origin + size.
    auto point = pointAt(0, 2000);
    point->constrainWithRect(CGRectMake(0, -1000, 320, 1480));
    EXPECT_EQ(point->position().y, 480);

    auto free = pointAt(330, -50);
    free->setIgnoreConstrain(true);
    free->constrainWithRect(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(free->position().x, 330);
    EXPECT_EQ(free->position().y, -50);
}

TEST(VerletStick, RestoresTheRestLengthAboutItsMidpoint) {
    // Ends on the same spot: the stick is laid out along x about that spot.
    auto stick = std::make_shared<VerletStick>();
    stick->setPointA(pointAt(20, 30));
    stick->setPointB(pointAt(20, 30));
    stick->setDist(10);
    stick->update();
    EXPECT_EQ(stick->pointA()->position().x, 15);
    EXPECT_EQ(stick->pointA()->position().y, 30);
    EXPECT_EQ(stick->pointB()->position().x, 25);
    EXPECT_EQ(stick->pointB()->position().y, 30);

    // Stretched to twice its length along x: back in one update, midpoint kept.
    stick->pointA()->setPosition(CGPointMake(0, 4));
    stick->pointB()->setPosition(CGPointMake(20, 4));
    stick->update();
    EXPECT_EQ(stick->pointA()->position().x, 5);
    EXPECT_EQ(stick->pointB()->position().x, 15);
    EXPECT_EQ(stick->pointA()->position().y, 4);
    EXPECT_EQ(stick->pointB()->position().y, 4);
    // The old positions are not changed.
    EXPECT_EQ(stick->pointA()->oldPosition().x, 20);
    EXPECT_EQ(stick->pointB()->oldPosition().x, 20);
}

TEST(VerletStick, NewEndsAreFloatsInTheStickDirection) {
    // A 3-4-5 stick stretched to 10 along its own direction.
    auto stick = std::make_shared<VerletStick>();
    stick->setPointA(pointAt(0.1, 0.2));
    stick->setPointB(pointAt(6.1, 8.2));
    stick->setDist(5);
    stick->update();
    for (const auto& point : {stick->pointA(), stick->pointB()}) {
        const CGPoint at = point->position();
        EXPECT_EQ(at.x, static_cast<double>(static_cast<float>(at.x)));
        EXPECT_EQ(at.y, static_cast<double>(static_cast<float>(at.y)));
    }
    EXPECT_NEAR(stick->pointA()->position().x, 1.6, 1e-5);
    EXPECT_NEAR(stick->pointA()->position().y, 2.2, 1e-5);
    EXPECT_NEAR(stick->pointB()->position().x, 4.6, 1e-5);
    EXPECT_NEAR(stick->pointB()->position().y, 6.2, 1e-5);
}

TEST(VerletStick, AngleIsAFloatInScreenCoordinates) {
    struct Case {
        CGPoint b;
        float angle;
    };
    const float pi = std::numbers::pi_v<float>;
    const Case cases[] = {
        {{-115, 0}, pi},      // pointing left
        {{10, 0}, 0},         // pointing right
        {{0, 10}, pi / 2},    // pointing down (y grows downwards)
        {{0, -10}, -pi / 2},  // pointing up
    };
    for (const auto& c : cases) {
        auto stick = std::make_shared<VerletStick>();
        stick->setPointA(pointAt(215, 276));
        stick->setPointB(pointAt(215 + c.b.x, 276 + c.b.y));
        EXPECT_EQ(stick->getAngle(), c.angle) << c.b.x << "," << c.b.y;
    }
    // Without both ends a stick does nothing and has no direction.
    auto loose = std::make_shared<VerletStick>();
    loose->setPointA(pointAt(1, 1));
    loose->update();
    EXPECT_EQ(loose->getAngle(), 0);
    EXPECT_EQ(loose->pointA()->position().x, 1);
}

TEST(VerletView, KeepsPointsAndSticksInCreationOrderOnceSetUp) {
    auto view = UIView::make<VerletView>(CGRectMake(0, 0, 320, 480));
    // Before setup there are no lists: what is added is made but not kept.
    auto early = view->addPointwithX(1, 2);
    EXPECT_EQ(early->position().y, 2);
    EXPECT_EQ(view->points(), nullptr);

    view->setup();
    auto a = view->addPointwithX(0.1f, 0);
    auto b = view->addPointwithX(1, 1);
    auto c = view->addPointwithX(3, 4);
    EXPECT_EQ(a->position().x, static_cast<double>(0.1f));
    EXPECT_EQ(a->oldPosition().x, static_cast<double>(0.1f));
    EXPECT_FALSE(a->ignoreConstrain());
    auto ab = view->addStickWithA(a, b);
    auto bc = view->addStickWithA(b, c);
    // The rest length is the float square root of float differences.
    const float dx = static_cast<float>(1 - static_cast<double>(0.1f));
    EXPECT_EQ(ab->dist(), std::sqrt(dx * dx + 1.0f));
    EXPECT_EQ(bc->dist(), std::sqrt(13.0f));
    ASSERT_EQ(view->points()->count(), 3u);
    EXPECT_EQ(view->points()->objectAtIndex(0), a);
    EXPECT_EQ(view->points()->objectAtIndex(2), c);
    ASSERT_EQ(view->sticks()->count(), 2u);
    EXPECT_EQ(view->sticks()->objectAtIndex(1), bc);
    EXPECT_EQ(bc->pointA(), b);
}

}  // namespace verlet_tests

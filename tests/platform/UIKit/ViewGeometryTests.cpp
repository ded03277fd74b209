// Views' geometry: conversions between views, windows and the screen,
// autoresizing, sizing and key-value observation of the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSValue.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"
#include "TestSupport/KeyValueRecorder.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace view_geometry_tests {

// The string is built before the temporary NSString is released, so the caller owns the text. The
// format, such as "{{1, 2}, {30, 40}}", is also what the observation and override tests below
// spell out as expected values.
std::string text(CGRect rect) { return NSStringFromCGRect(rect)->UTF8String(); }
std::string text(CGPoint point) { return NSStringFromCGPoint(point)->UTF8String(); }

// The tolerance is absolute because a turn by pi / 2 and a division by a scale leave rounding
// errors that an exact comparison would reject. A NaN coordinate makes the comparison false, so it
// counts as not near.
bool near(CGPoint a, CGPoint b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }
// The origins go through the point overload, and the sizes are held to the same 1e-9. Width and
// height are compared separately, so swapped sides, as after a wrong quarter turn, are noticed.
bool near(CGRect a, CGRect b) {
    return near(a.origin, b.origin) && std::abs(a.size.width - b.size.width) < 1e-9 &&
           std::abs(a.size.height - b.size.height) < 1e-9;
}

// A window with plain, scaled, translated, rotated, scrolled and nested views.
struct ConversionScene {
    // The scene owns its views through these pointers while the case tables hold raw ones, so a
    // scene has to outlive the table built from it.
    std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
    // a at (10, 20), b inside it at (5, 5).
    std::shared_ptr<UIView> a = UIView::make(CGRectMake(10, 20, 100, 100));
    // Nested offsets add up: (1, 1) in b is (6, 6) in a and (16, 26) in the window.
    std::shared_ptr<UIView> b = UIView::make(CGRectMake(5, 5, 50, 50));
    // scaled by 2 about its centre (160, 300): frame (60, 200, 200, 200); n inside it at (10, 10).
    std::shared_ptr<UIView> scaled = UIView::make(CGRectMake(110, 250, 100, 100));
    // The parent's scale applies to this offset too: n's origin lands at 60 + 2 * 10 = 80 and 200
    // + 2 * 10 = 220 in the window.
    std::shared_ptr<UIView> n = UIView::make(CGRectMake(10, 10, 20, 20));
    // translated by (30, 40) from (10, 20, 50, 50).
    std::shared_ptr<UIView> translated = UIView::make(CGRectMake(10, 20, 50, 50));
    // turned a quarter clockwise about its centre (250, 100).
    std::shared_ptr<UIView> turned = UIView::make(CGRectMake(230, 90, 40, 20));
    // showing its content from y = 50.
    std::shared_ptr<UIView> scrolled = UIView::make(CGRectMake(0, 400, 100, 100));
    // The content's y of 50 cancels the scrolled view's bounds origin of 50, so its top shows at
    // 400 + 50 - 50 = 400 in the window.
    std::shared_ptr<UIView> content = UIView::make(CGRectMake(0, 50, 100, 100));

    ConversionScene() {
        window->addSubview(a);
        a->addSubview(b);
        window->addSubview(scaled);
        // The transform works about the centre, which stays at (160, 300). The 100 x 100 bounds
        // keep their size and cover 200 x 200 in the window, from 160 - 100 = 60 and 300 - 100 =
        // 200.
        scaled->setTransform(CGAffineTransformMakeScale(2, 2));
        scaled->addSubview(n);
        window->addSubview(translated);
        translated->setTransform(CGAffineTransformMakeTranslation(30, 40));
        window->addSubview(turned);
        // The local origin lies (-20, -10) from the centre (250, 100). The quarter turn takes that
        // offset to (10, -20), so the origin shows at (260, 80), the top right of the turned area.
        turned->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
        window->addSubview(scrolled);
        // Moving the bounds origin shifts the coordinates that subviews are placed in, while the
        // view itself keeps its place in the window.
        scrolled->setBounds(CGRectMake(0, 50, 100, 100));
        scrolled->addSubview(content);
    }
};

TEST(ViewGeometry, PointsConvertThroughEveryTransformOnTheWay) {
    ConversionScene s;
    struct Case {
        const char* name;
        UIView* from;
        UIView* to;  // nil: the window
        CGPoint point;
        CGPoint expected;
    };
    // The case across branches runs up to the window and down again: (1, 1) in b is (16, 26)
    // there, and in the scaled view (16 - 60) / 2 = -22 and (26 - 200) / 2 = -87. Points outside a
    // view's bounds convert like others, without clamping.
    const std::vector<Case> cases = {
        {"nested to the window", s.b.get(), nullptr, {1, 1}, {16, 26}},
        {"nested to its superview", s.b.get(), s.a.get(), {1, 1}, {6, 6}},
        {"superview to nested", s.a.get(), s.b.get(), {6, 6}, {1, 1}},
        {"the window to itself through nil", s.window.get(), nullptr, {7, 8}, {7, 8}},
        {"scaled: its origin", s.scaled.get(), nullptr, {0, 0}, {60, 200}},
        {"scaled: its centre", s.scaled.get(), nullptr, {50, 50}, {160, 300}},
        {"scaled: its far corner", s.scaled.get(), s.window.get(), {100, 100}, {260, 400}},
        {"window into scaled", s.window.get(), s.scaled.get(), {160, 300}, {50, 50}},
        {"inside a scaled view", s.n.get(), nullptr, {0, 0}, {80, 220}},
        {"translated", s.translated.get(), nullptr, {0, 0}, {40, 60}},
        {"turned a quarter", s.turned.get(), nullptr, {0, 0}, {260, 80}},
        {"across branches into a scaled view", s.b.get(), s.scaled.get(), {1, 1}, {-22, -87}},
        {"scrolled content", s.content.get(), nullptr, {0, 0}, {0, 400}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The forward conversion is checked against the hand-computed point. The two checks after
        // it start from that expected point, not from this result, so an error here cannot cancel
        // itself out on the way back.
        CGPoint to = test.from->convertPointToView(test.point, test.to);
        EXPECT_TRUE(near(to, test.expected)) << text(to) << " expected " << text(test.expected);
        // And back.
        UIView* target = test.to ? test.to : s.window.get();
        // A nil destination has no object to call the method on, so the window stands in for it as
        // the receiver.
        CGPoint back = target->convertPointToView(test.expected, test.from);
        EXPECT_TRUE(near(back, test.point)) << text(back);
        // The same way back is asked of the original view, with nil passed through unchanged, so
        // "from nil" has to mean the window as "to nil" does.
        CGPoint from = test.from->convertPointFromView(test.expected, test.to);
        EXPECT_TRUE(near(from, test.point)) << text(from);
    }
}

TEST(ViewGeometry, RectanglesConvertAsTheBoundingBoxOfTheirCorners) {
    ConversionScene s;
    struct Case {
        const char* name;
        UIView* from;
        CGRect rect;
        CGRect expected;  // in the window
    };
    // In the turned case the 40 x 20 bounds around the centre (250, 100) become 20 wide and 40
    // high, so the box starts at 250 - 10 = 240 and 100 - 20 = 80.
    const std::vector<Case> cases = {
        {"nested", s.b.get(), {{0, 0}, {10, 10}}, {{15, 25}, {10, 10}}},
        {"scaled", s.scaled.get(), {{0, 0}, {10, 10}}, {{60, 200}, {20, 20}}},
        {"turned", s.turned.get(), {{0, 0}, {40, 20}}, {{240, 80}, {20, 40}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CGRect to = test.from->convertRectToView(test.rect, nullptr);
        EXPECT_TRUE(near(to, test.expected)) << text(to);
        // The way back gives the original rectangle because scales and quarter turns keep sides
        // parallel to the axes. At another angle, such as 45 degrees, the box would be larger than
        // the rectangle and converting it back would enlarge it again.
        CGRect back = test.from->convertRectFromView(test.expected, nullptr);
        EXPECT_TRUE(near(back, test.rect)) << text(back);
    }
    // A transformed view's frame is the bounding box in its superview.
    EXPECT_TRUE(near(s.scaled->frame(), CGRectMake(60, 200, 200, 200))) << text(s.scaled->frame());
    // The centre and bounds still describe the unturned 40 x 20 view; the frame is derived from
    // them and the transform, which is why its sides are exchanged.
    EXPECT_TRUE(near(s.turned->frame(), CGRectMake(240, 80, 20, 40))) << text(s.turned->frame());
}

TEST(ViewGeometry, WithoutAWindowNilMeansTheTopView) {
    auto top = UIView::make(CGRectMake(50, 50, 200, 200));
    auto middle = UIView::make(CGRectMake(10, 10, 100, 100));
    auto leaf = UIView::make(CGRectMake(5, 5, 10, 10));
    top->addSubview(middle);
    middle->addSubview(leaf);
    // The offsets of leaf and middle add up to 1 + 5 + 10 = 16. The top view's own origin of 50 is
    // left out, since the result is in its coordinates and not in those of something around it.
    EXPECT_TRUE(near(leaf->convertPointToView({1, 1}, nullptr), CGPointMake(16, 16)));
    EXPECT_TRUE(near(leaf->convertPointFromView({16, 16}, nullptr), CGPointMake(1, 1)));
}

// With a nil window the results are in screen coordinates, so a window's own origin and transform
// count here, unlike in a conversion that ends in the window.
TEST(ViewGeometry, WindowsConvertThroughTheScreen) {
    auto lower = UIView::make<UIWindow>(CGRectMake(0, 20, 320, 548));
    auto upper = UIView::make<UIWindow>(CGRectMake(100, 100, 100, 100));
    upper->setTransform(CGAffineTransformMakeScale(2, 2));  // on screen: (50, 50, 200, 200)
    EXPECT_TRUE(near(lower->convertPointToWindow({0, 0}, nullptr), CGPointMake(0, 20)));
    EXPECT_TRUE(near(lower->convertPointFromWindow({0, 20}, nullptr), CGPointMake(0, 0)));
    EXPECT_TRUE(near(upper->convertPointToWindow({0, 0}, nullptr), CGPointMake(50, 50)));
    // The point goes out to the screen and into the other window: 50 + 2 * 10 = 70 both ways, then
    // minus the lower window's y of 20, which gives (70, 50).
    EXPECT_TRUE(near(upper->convertPointToWindow({10, 10}, lower.get()), CGPointMake(70, 50)));
    EXPECT_TRUE(near(lower->convertPointToWindow({70, 50}, upper.get()), CGPointMake(10, 10)));
    EXPECT_TRUE(near(upper->convertRectToWindow(CGRectMake(0, 0, 100, 100), nullptr), CGRectMake(50, 50, 200, 200)));
    EXPECT_TRUE(near(upper->convertRectFromWindow(CGRectMake(50, 50, 200, 200), nullptr), CGRectMake(0, 0, 100, 100)));
}

// A page hinged on one of its edges: the layer's anchor point is changed
// first, then the view's frame is set. The view lands where the frame says,
// its position is the anchor's point of that frame, and a turn about the
// anchor keeps the hinge where it is.
TEST(ViewGeometry, AFrameSetAfterTheAnchorPointChangedPlacesTheViewWhereTheFrameSays) {
    struct Case {
        const char* name;
        CGPoint anchor;
        // The frame's x that a quarter turn about the vertical axis keeps.
        CGFloat hingeX;
    };
    // The width and height differ and the origin is not zero, so a mix-up of axes or a forgotten
    // offset changes the result.
    const CGRect frame = CGRectMake(40, 30, 100, 80);
    // The hinge is the frame's x plus the anchor's share of the width: 40 + 1 * 100 = 140 for the
    // right edge, 40 + 0.5 * 100 = 90 for the centre.
    const std::vector<Case> cases = {
        {"left edge", {0, 0.5}, 40},
        {"right edge", {1, 0.5}, 140},
        {"centre", {0.5, 0.5}, 90},
        {"top-left corner", {0, 0}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIView::make(CGRectMake(0, 0, 320, 200));
        // Made elsewhere and of another size, as a page reused from an earlier place.
        auto page = UIView::make(CGRectMake(200, 100, 60, 40));
        root->addSubview(page);
        // The anchor has to change before the frame is set. Changing it afterwards leaves the
        // layer's position alone and moves the frame: with the position at (90, 70), an anchor x
        // of 0 would put the left edge at 90 instead of 40.
        page->layer()->setAnchorPoint(c.anchor);
        page->setFrame(frame);
        EXPECT_TRUE(near(page->frame(), frame)) << text(page->frame());
        // The view's centre is the layer's position, so with an anchor other than the middle it is
        // not the middle of the frame. For the left edge it is (40, 70).
        EXPECT_TRUE(near(page->center(), CGPointMake(40 + c.anchor.x * 100, 30 + c.anchor.y * 80)))
            << text(page->center());
        EXPECT_TRUE(near(page->bounds(), CGRectMake(0, 0, 100, 80)));
        // The turn about the vertical axis needs a three-dimensional transform, so it is set on
        // the layer. Seen edge-on, the page's width is 100 times the cosine of pi / 2, which is
        // zero but for rounding, and what is left of the frame sits at the hinge.
        page->layer()->setTransform(CATransform3DMakeRotation(std::numbers::pi / 2, 0, 1, 0));
        EXPECT_NEAR(page->frame().origin.x, c.hingeX, 1e-9) << "edge-on about its anchor";
        EXPECT_NEAR(page->frame().size.width, 0, 1e-9);
        // With the transform gone the frame must come back as it was, which shows that the turn
        // changed neither the position nor the bounds.
        page->layer()->setTransform(CATransform3DIdentity);
        EXPECT_TRUE(near(page->frame(), frame));
    }
}

TEST(ViewGeometry, AutoresizingMasksShareTheChangeAmongFlexibleParts) {
    // A 100 x 100 superview grows to 200 x 150; the subview starts at (10, 20, 30, 40):
    // margins 10 and 60 across, 20 and 40 down.
    struct Case {
        const char* name;
        UIViewAutoresizing mask;
        CGRect expected;
    };
    // The change is 100 across and 50 down, divided among the flexible parts by their old sizes.
    // With all three flexible across, the margin of 10 becomes 10 + 100 * 10 / 100 = 20 and the
    // width 30 + 100 * 30 / 100 = 60. With no flexible part the frame stays, as it does with a
    // flexible right margin, since in both the far margin takes up the change.
    const std::vector<Case> cases = {
        {"none", UIViewAutoresizingNone, {{10, 20}, {30, 40}}},
        {"width", UIViewAutoresizingFlexibleWidth, {{10, 20}, {130, 40}}},
        {"left margin", UIViewAutoresizingFlexibleLeftMargin, {{110, 20}, {30, 40}}},
        {"right margin", UIViewAutoresizingFlexibleRightMargin, {{10, 20}, {30, 40}}},
        {"both margins: kept in proportion",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         {{10 + 100.0 * 10 / 70, 20}, {30, 40}}},
        {"width and right margin",
         UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         {{10, 20}, {30 + 100.0 * 30 / 90, 40}}},
        {"all across",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         {{20, 20}, {60, 40}}},
        {"height", UIViewAutoresizingFlexibleHeight, {{10, 20}, {30, 90}}},
        {"top margin", UIViewAutoresizingFlexibleTopMargin, {{10, 70}, {30, 40}}},
        {"top margin and height",
         UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight,
         {{10, 20 + 50.0 * 20 / 60}, {30, 40 + 50.0 * 40 / 60}}},
        {"width and height", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, {{10, 20}, {130, 90}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto superview = UIView::make(CGRectMake(0, 0, 100, 100));
        auto subview = UIView::make(CGRectMake(10, 20, 30, 40));
        subview->setAutoresizingMask(test.mask);
        // The subview has to be in place before the superview is resized, because it is the change
        // of size that is shared out and not the final size.
        superview->addSubview(subview);
        superview->setFrame(CGRectMake(0, 0, 200, 150));
        EXPECT_TRUE(near(subview->frame(), test.expected)) << text(subview->frame());
    }
}

TEST(ViewGeometry, AutoresizingFollowsBoundsChangesDownTheTreeUnlessSwitchedOff) {
    auto top = UIView::make(CGRectMake(0, 0, 100, 100));
    auto middle = UIView::make(CGRectMake(0, 0, 100, 100));
    auto leaf = UIView::make(CGRectMake(0, 0, 50, 50));
    // The middle view passes the change on: its own width grows from 100 to 300, and that growth
    // is what the leaf then reacts to.
    middle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    leaf->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    top->addSubview(middle);
    middle->addSubview(leaf);

    // The middle view takes the whole 200 as width. The leaf's left margin starts at 0 and still
    // takes the whole 200, being the sole flexible part, so its fixed right margin stays 50.
    top->setBounds(CGRectMake(0, 0, 300, 100));  // bounds too, not only the frame
    EXPECT_TRUE(near(middle->frame(), CGRectMake(0, 0, 300, 100))) << text(middle->frame());
    EXPECT_TRUE(near(leaf->frame(), CGRectMake(200, 0, 50, 50))) << text(leaf->frame());

    // Moving without resizing changes nothing below.
    top->setFrame(CGRectMake(40, 40, 300, 100));
    // The bounds change had grown the top view about its centre, so the frame just set has the
    // same 300 x 100 size and differs in its origin alone.
    EXPECT_TRUE(near(leaf->frame(), CGRectMake(200, 0, 50, 50))) << text(leaf->frame());

    // The switch must be off before the shrink. The middle view then stays 300 wide inside a top
    // view of 100.
    top->setAutoresizesSubviews(false);
    top->setFrame(CGRectMake(0, 0, 100, 100));
    EXPECT_TRUE(near(middle->frame(), CGRectMake(0, 0, 300, 100))) << text(middle->frame());
}

class FixedSizeView : public UIView {
public:
    // It starts at zero, so a sizeToFit that never asks is told apart from one that asks with 100
    // x 50.
    CGSize asked = CGSizeZero;
    CGSize sizeThatFits(CGSize size) override {
        asked = size;
        return CGSizeMake(42, 17);
    }
};

TEST(ViewGeometry, SizeToFitKeepsTheOriginAndAsksWithTheCurrentSize) {
    auto view = UIView::make<FixedSizeView>(CGRectMake(5, 6, 100, 50));
    // The view is asked through sizeThatFits with its current 100 x 50, and the answer 42 x 17
    // replaces the size while the origin (5, 6) stays.
    view->sizeToFit();
    EXPECT_TRUE(near(view->frame(), CGRectMake(5, 6, 42, 17))) << text(view->frame());
    EXPECT_EQ(view->asked, CGSizeMake(100, 50));
    // A plain view fits its own size.
    auto plain = UIView::make(CGRectMake(1, 2, 3, 4));
    plain->sizeToFit();
    EXPECT_TRUE(near(plain->frame(), CGRectMake(1, 2, 3, 4)));
}

// Notices as lines: the key, whether prior, and old and new values as text.
std::string geometryLine(const KeyValueRecorder::Notice& notice) {
    // A missing entry gives "-", which is how a prior notice shows that it has no new value. A
    // value of an unexpected type gives "?" and so fails the comparison instead of being unboxed
    // wrongly.
    auto valueText = [](const id& value) -> std::string {
        if (!value) return "-";
        // Numbers are tried first because NSNumber is itself an NSValue and would otherwise end as
        // "?". The text has six decimals and is cut to four characters, so 0.5 reads "0.50"; that
        // suits values from 0 up to below 10.
        if (auto number = as<NSNumber>(value)) return std::to_string(number->doubleValue()).substr(0, 4);
        auto boxed = as<NSValue>(value);
        // The stored type is checked before unboxing, since a point and a rectangle are both plain
        // NSValue objects.
        if (boxed && boxed->holds(kCGRectObjCType)) return text(CGRectValue(*boxed));
        if (boxed && boxed->holds(kCGPointObjCType)) return text(CGPointValue(*boxed));
        return "?";
    };
    // The entry's presence is what marks a prior notice; its value is not looked at.
    bool prior = notice.change->objectForKey(NSKeyValueChangeNotificationIsPriorKey) != nullptr;
    return std::string(prior ? "prior " : "") + notice.keyPath +
           " old=" + valueText(notice.change->objectForKey(NSKeyValueChangeOldKey)) +
           " new=" + valueText(notice.change->objectForKey(NSKeyValueChangeNewKey));
}

TEST(ViewGeometry, GeometrySettersAnnounceTheirKeyWithPriorNotices) {
    struct Case {
        const char* key;
        std::function<void(UIView&)> change;
        std::vector<std::string> expected;
    };
    // Each change yields two lines: one before it with the old value, one after it with both. The
    // old centre {5, 5} is the middle of the 10 x 10 view.
    const std::vector<Case> cases = {
        {"frame",
         [](UIView& v) { v.setFrame(CGRectMake(1, 2, 30, 40)); },
         {"prior frame old={{0, 0}, {10, 10}} new=-", "frame old={{0, 0}, {10, 10}} new={{1, 2}, {30, 40}}"}},
        {"bounds",
         [](UIView& v) { v.setBounds(CGRectMake(0, 5, 20, 20)); },
         {"prior bounds old={{0, 0}, {10, 10}} new=-", "bounds old={{0, 0}, {10, 10}} new={{0, 5}, {20, 20}}"}},
        {"center",
         [](UIView& v) { v.setCenter(CGPointMake(50, 60)); },
         {"prior center old={5, 5} new=-", "center old={5, 5} new={50, 60}"}},
        {"alpha", [](UIView& v) { v.setAlpha(0.5); }, {"prior alpha old=1.00 new=-", "alpha old=1.00 new=0.50"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.key);
        auto view = UIView::make(CGRectMake(0, 0, 10, 10));
        auto recorder = std::make_shared<KeyValueRecorder>(geometryLine);
        // The prior option is what adds the notice before the change. The initial option is left
        // out, so registering adds no line of its own.
        recorder->observe(view, {test.key},
                          NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew | NSKeyValueObservingOptionPrior);
        test.change(*view);
        EXPECT_EQ(recorder->lines(), test.expected);
        // The observer is taken off while both objects are still alive; the recorder's pointer is
        // released before the view's at the end of the pass.
        view->removeObserver(recorder.get(), test.key);
    }
}

// Observers of a view's frame or bounds hear of the change after the subviews
// have followed it: an autoresizing subview is at its new width by then.
TEST(ViewGeometry, AGeometryChangeIsAnnouncedAfterTheSubviewsFollowedIt) {
    // The key is a std::string and not a character pointer, so the comparison further down is of
    // text and not of addresses.
    for (const std::string key : {"frame", "bounds"}) {
        SCOPED_TRACE(key);
        auto view = UIView::make(CGRectMake(0, 0, 100, 50));
        auto subview = UIView::make(CGRectMake(0, 0, 100, 50));
        subview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view->addSubview(subview);
        // The observer's block writes to this by reference, so it is declared before the
        // observation and outlives it.
        std::vector<CGFloat> widthsSeen;
        // Without options there is no prior notice, so the block runs once per change, after it. A
        // prior notice would add the old width of 100 to the list.
        auto observation =
            NSKeyValueObservation::observe(view, key, 0, [&](const id&, const std::shared_ptr<NSDictionary>&) {
                widthsSeen.push_back(subview->frame().size.width);
            });
        if (key == "frame") {
            view->setFrame(CGRectMake(0, 0, 60, 50));
        } else {
            view->setBounds(CGRectMake(0, 0, 60, 50));
        }
        // The braces make a list with the single element 60, not sixty elements. It checks both
        // the width, 100 - 40, and that there was one notice.
        EXPECT_EQ(widthsSeen, std::vector<CGFloat>{60});
    }
}

// Notes each geometry setter that reaches it, then lets the base set the value.
class GeometryNotingView : public UIView {
public:
    // The frame given to make does not appear here: the tests below expect the list to begin with
    // the first setter called afterwards.
    std::vector<std::string> calls;
    // The call is noted before it is passed on. Without the call to the base the geometry would
    // stay as it was, and the later frames would not come out as expected.
    void setFrame(CGRect frame) override {
        calls.push_back("frame " + text(frame));
        UIView::setFrame(frame);
    }
    void setBounds(CGRect bounds) override {
        calls.push_back("bounds " + text(bounds));
        UIView::setBounds(bounds);
    }
    void setCenter(CGPoint center) override {
        calls.push_back("center " + text(center));
        UIView::setCenter(center);
    }
};

// The setters must be virtual for this, as a caller holding a UIView reference has to reach the
// subclass. One line per call also shows that the base's setFrame does not go through the
// overridable setBounds or setCenter.
TEST(ViewGeometry, GeometrySettersReachTheOverrideThroughAPlainViewReference) {
    auto noting = UIView::make<GeometryNotingView>(CGRectMake(0, 0, 10, 10));
    UIView& plain = *noting;
    plain.setFrame(CGRectMake(1, 2, 30, 40));
    plain.setBounds(CGRectMake(0, 0, 50, 60));
    plain.setCenter(CGPointMake(7, 8));
    // A plain sizeThatFits gives back the current 50 x 60, yet the frame is still set through the
    // override. Around the centre (7, 8) its origin is 7 - 25 = -18 and 8 - 30 = -22.
    plain.sizeToFit();
    EXPECT_EQ(noting->calls, (std::vector<std::string>{"frame {{1, 2}, {30, 40}}", "bounds {{0, 0}, {50, 60}}",
                                                       "center {7, 8}", "frame {{-18, -22}, {50, 60}}"}));
    EXPECT_EQ(text(plain.frame()), "{{-18, -22}, {50, 60}}");
}

TEST(ViewGeometry, AutoresizingSetsTheFrameThroughTheOverride) {
    auto parent = UIView::make(CGRectMake(0, 0, 100, 100));
    auto child = UIView::make<GeometryNotingView>(CGRectMake(10, 10, 80, 20));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, 200, 100));
    // The parent's 100 extra go to the flexible width, 80 + 100 = 180, in a single setFrame call,
    // so a subclass that overrides it hears of autoresizing too.
    EXPECT_EQ(child->calls, (std::vector<std::string>{"frame {{10, 10}, {180, 20}}"}));
}

}  // namespace view_geometry_tests

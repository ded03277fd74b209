/*
 * Exercises a single layer and small layer trees directly: derived frames, change versions, tree
 * edits, drawing, layout, coordinate conversion, hit testing, copying and access by key path.
 * Small helpers build layers from frames and compare geometry within a tolerance, while a
 * recording delegate counts drawing and layout calls, so that a test can tell a pass that ran from
 * one that was skipped. Several tests walk the same layers through a chain of changes, so later
 * expectations rest on the calls before them and the order of statements matters. Table-driven
 * tests name the running row through SCOPED_TRACE, and tests of refused calls also look at the
 * state left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <thread>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/NSValue+CATransform3D.h"
#include "TestSupport/Raises.h"

namespace layer_tests {

namespace {

// Quarter turns written with this are not exact in floating point, as cos(kPi / 2) comes out near
// 6e-17 rather than 0, so rotated results are compared within a tolerance.
constexpr double kPi = std::numbers::pi;

// The frame is set on a fresh layer whose anchor is (0.5, 0.5), so the position becomes the
// frame's centre and the bounds start at the origin: {{10, 20}, {100, 40}} gives position (60, 40)
// and bounds {{0, 0}, {100, 40}}.
std::shared_ptr<CALayer> makeLayer(CGRect frame) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    return layer;
}

// Compares the four numbers one by one, so a failure names the side that is off. The tolerance
// absorbs the rounding of rotations and divisions.
void expectRect(CGRect actual, CGRect expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

void expectPoint(CGPoint actual, CGPoint expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Lists the sublayers in their stored order as raw pointers, so a comparison checks both identity
// and order. The pointers own nothing and hold only while the test keeps its layers alive.
std::vector<const CALayer*> children(const CALayer& layer) {
    std::vector<const CALayer*> list;
    for (const auto& l : layer.sublayers()) list.push_back(l.get());
    return list;
}

}  // namespace

TEST(CALayerGeometry, FrameFromPositionBoundsAnchorAndTransform) {
    struct Case {
        std::string name;
        CGRect bounds;
        CGPoint position, anchor;
        CATransform3D transform;
        CGRect frame;
    };
    // Without a transform the frame's origin is the position less the anchor's share of the size:
    // 60 - 0.5 * 100 = 10 and 40 - 0.5 * 50 = 15. With one, the frame is the box around the
    // transformed corners. For the turned label, the corners lie at x 0..100 and y -10..10 from
    // the anchor; the turn takes them to x -10..10 and y -100..0, and the position (0, 50) moves
    // that to y -50..50.
    const Case cases[] = {
        {"centred anchor", {{0, 0}, {100, 50}}, {60, 40}, {0.5, 0.5}, CATransform3DIdentity, {{10, 15}, {100, 50}}},
        {"anchor at the origin", {{0, 0}, {100, 50}}, {60, 40}, {0, 0}, CATransform3DIdentity, {{60, 40}, {100, 50}}},
        // The bounds' origin moves the contents, not the frame.
        {"bounds origin", {{30, 30}, {100, 50}}, {60, 40}, {0.5, 0.5}, CATransform3DIdentity, {{10, 15}, {100, 50}}},
        {"scaled about the anchor",
         {{0, 0}, {100, 50}},
         {50, 25},
         {0.5, 0.5},
         CATransform3DMakeScale(2, 2, 1),
         {{-50, -25}, {200, 100}}},
        {"scaled about a corner",
         {{0, 0}, {100, 50}},
         {0, 0},
         {0, 0},
         CATransform3DMakeScale(2, 2, 1),
         {{0, 0}, {200, 100}}},
        // A quarter turn about the centre swaps the sides.
        {"quarter turn",
         {{0, 0}, {100, 50}},
         {50, 25},
         {0.5, 0.5},
         CATransform3DMakeRotation(kPi / 2, 0, 0, 1),
         {{25, -25}, {50, 100}}},
        // A rotated label anchored at its left middle (0, 0.5) turns about that point.
        {"label turned about its left edge",
         {{0, 0}, {100, 20}},
         {0, 50},
         {0, 0.5},
         CATransform3DMakeRotation(-kPi / 2, 0, 0, 1),
         {{-10, -50}, {20, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = CALayer::layer();
        layer->setBounds(c.bounds);
        layer->setPosition(c.position);
        layer->setAnchorPoint(c.anchor);
        layer->setTransform(c.transform);
        // The frame is read back without having been set, so it has to come from the four
        // properties above. Using setFrame in the setup would overwrite the position and bounds
        // under test.
        expectRect(layer->frame(), c.frame);
    }
}

TEST(CALayerGeometry, SettingTheFrameAndMovingTheAnchor) {
    auto layer = makeLayer({{10, 20}, {100, 40}});
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 100, 40));
    EXPECT_EQ(layer->position(), CGPointMake(60, 40));
    // Changing the anchor keeps the position, so the frame moves...
    layer->setAnchorPoint({0, 0});
    expectRect(layer->frame(), {{60, 40}, {100, 40}});
    // ...and setting the frame again puts the layer back.
    layer->setFrame({{10, 20}, {100, 40}});
    // The anchor is still (0, 0), so the position is now the frame's origin, not its centre as it
    // was after makeLayer.
    EXPECT_EQ(layer->position(), CGPointMake(10, 20));
    expectRect(layer->frame(), {{10, 20}, {100, 40}});
    // The affine transform is the 3-D transform's affine part.
    layer->setAffineTransform(CGAffineTransformMakeScale(2, 3));
    EXPECT_EQ(layer->transform(), CATransform3DMakeScale(2, 3, 1));
    EXPECT_EQ(layer->affineTransform(), CGAffineTransformMakeScale(2, 3));
    // Under a transform the frame moves the layer and keeps its bounds.
    layer->setFrame({{0, 0}, {200, 120}});
    // The frame asked for is exactly the 100 by 40 bounds under the scale in force, 100 * 2 = 200
    // and 40 * 3 = 120, which is why it also reads back unchanged.
    EXPECT_EQ(layer->bounds().size, CGSizeMake(100, 40));
    expectRect(layer->frame(), {{0, 0}, {200, 120}});
}

// The versions tell the renderer which kept pictures still hold: a change of
// a layer's picture bumps its tree version and its ancestors'; a move only
// its placement version and its ancestors' tree versions; the same geometry
// set again (a layout pass placing what has not moved) nothing.
TEST(CALayerGeometry, VersionsFollowWhatAChangeOfGeometryChanges) {
    // The layer sits in a parent so that the effect on an ancestor's tree version can be watched
    // next to the layer's own versions.
    auto parent = makeLayer({{0, 0}, {200, 200}});
    auto layer = makeLayer({{10, 20}, {100, 40}});
    parent->addSublayer(layer);
    struct Case {
        const char* change;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // layer to change is passed in.
        void (*apply)(CALayer&);
        bool picture, placement;
    };
    // The start state has position (60, 40), the centre of the frame {{10, 20}, {100, 40}}. The
    // resized frame also shifts the position, to 10 + 45 = 55, yet the row expects the picture
    // version alone to change: a resize counts as a change of picture, not as a move.
    const Case cases[] = {
        {"the same frame",
         [](CALayer& l) {
             l.setFrame({{10, 20}, {100, 40}});
         },
         false, false},
        {"the same bounds",
         [](CALayer& l) {
             l.setBounds({{0, 0}, {100, 40}});
         },
         false, false},
        {"the same position",
         [](CALayer& l) {
             l.setPosition({60, 40});
         },
         false, false},
        {"a frame moved",
         [](CALayer& l) {
             l.setFrame({{12, 20}, {100, 40}});
         },
         false, true},
        {"a position",
         [](CALayer& l) {
             l.setPosition({61, 40});
         },
         false, true},
        {"a frame resized",
         [](CALayer& l) {
             l.setFrame({{10, 20}, {90, 40}});
         },
         true, false},
        {"the bounds' origin",
         [](CALayer& l) {
             l.setBounds({{0, 5}, {100, 40}});
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Puts back what the previous row changed. The frame restores the position and size, and
        // the bounds call restores the origin at (0, 0).
        layer->setFrame({{10, 20}, {100, 40}});
        layer->setBounds({{0, 0}, {100, 40}});
        // Read after the reset, so that version steps caused by the reset itself are not taken for
        // the row's change.
        const uint64_t tree = layer->treeVersion(), placement = layer->placementVersion();
        const uint64_t parentTree = parent->treeVersion();
        c.apply(*layer);
        // Tests whether the version changed, not by how much, so a change may bump it more than
        // once.
        EXPECT_EQ(layer->treeVersion() != tree, c.picture);
        EXPECT_EQ(layer->placementVersion() != placement, c.placement);
        // The parent's picture includes where its sublayer stands, so either kind of change must
        // reach the parent's tree version.
        EXPECT_EQ(parent->treeVersion() != parentTree, c.picture || c.placement);
    }
}

TEST(CALayerTree, AddInsertReplaceAndRemove) {
    auto root = CALayer::layer();
    auto a = CALayer::layer(), b = CALayer::layer(), c = CALayer::layer(), d = CALayer::layer();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerAtIndex(c, 1);
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{a.get(), c.get(), b.get()}));
    root->insertSublayerBelow(d, a.get());
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{d.get(), a.get(), c.get(), b.get()}));
    // Moving a sublayer within its superlayer.
    root->insertSublayerAbove(d, b.get());
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{a.get(), c.get(), b.get(), d.get()}));
    // Adding a layer that is already a sublayer moves it to the end instead of listing it twice:
    // a, c, b, d becomes c, b, d, a.
    root->addSublayer(a);
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{c.get(), b.get(), d.get(), a.get()}));
    // Adding elsewhere leaves the old superlayer.
    c->addSublayer(b);
    EXPECT_EQ(b->superlayer(), c.get());
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{c.get(), d.get(), a.get()}));
    // b now hangs two levels down, under c, so the root is found by climbing through c.
    EXPECT_EQ(b->rootLayer(), root.get());
    auto e = CALayer::layer();
    root->replaceSublayer(d.get(), e);
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{c.get(), e.get(), a.get()}));
    EXPECT_EQ(d->superlayer(), nullptr);
    a->removeFromSuperlayer();
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{c.get(), e.get()}));
    EXPECT_EQ(a->superlayer(), nullptr);

    // Errors leave the tree as it was.
    EXPECT_RAISES(NSRangeException, root->insertSublayerAtIndex(a, 3));
    // Root holds just c and e by now. Index 3 is therefore past the end, and neither d nor a can
    // serve as the sibling to insert below or the sublayer to replace.
    EXPECT_RAISES(NSInvalidArgumentException, root->insertSublayerBelow(a, d.get()));
    EXPECT_RAISES(NSInvalidArgumentException, root->replaceSublayer(a.get(), d));
    // b lies under c, which lies under root, so taking root as a sublayer of b would close a
    // cycle.
    EXPECT_RAISES(NSInvalidArgumentException, b->addSublayer(root));
    EXPECT_RAISES(NSInvalidArgumentException, root->addSublayer(nullptr));
    EXPECT_EQ(children(*root), (std::vector<const CALayer*>{c.get(), e.get()}));
    EXPECT_EQ(root->superlayer(), nullptr);

    // Masks stay out of trees.
    auto mask = CALayer::layer();
    a->setMask(mask);
    EXPECT_RAISES(NSInvalidArgumentException, root->addSublayer(mask));
    // A layer has one place at a time, either in a tree or as one layer's mask. The mask already
    // belongs to a, and e is already a sublayer of root, so both calls are refused.
    EXPECT_RAISES(NSInvalidArgumentException, b->setMask(mask));
    EXPECT_RAISES(NSInvalidArgumentException, a->setMask(e));
}

TEST(CALayerAppearance, DefaultsAndRefusedValues) {
    auto layer = CALayer::layer();
    EXPECT_EQ(layer->anchorPoint(), CGPointMake(0.5, 0.5));
    EXPECT_EQ(layer->opacity(), 1.0f);
    EXPECT_EQ(layer->shadowOpacity(), 0.0f);
    EXPECT_EQ(layer->shadowOffset(), CGSizeMake(0, -3));
    EXPECT_EQ(layer->shadowRadius(), 3);
    EXPECT_EQ(layer->contentsGravity(), kCAGravityResize);
    EXPECT_EQ(layer->contentsRect(), CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(layer->isDoubleSided());
    CGFloat rgba[4];
    layer->borderColor()->getRGBA(rgba);
    // Just the alpha is checked: the default border colour is opaque, whereas the background has
    // no colour at all.
    EXPECT_EQ(rgba[3], 1);
    EXPECT_EQ(layer->backgroundColor(), nullptr);

    EXPECT_RAISES(NSInvalidArgumentException, layer->setContents(CALayer::layer()));
    EXPECT_RAISES(NSInvalidArgumentException, layer->setContentsGravity("middle"));
    // The backing image is sized as points times this scale, so a scale of zero would leave it
    // without pixels.
    EXPECT_RAISES(NSInvalidArgumentException, layer->setContentsScale(0));
    // Each refused setter must raise before it stores anything, so the defaults are still in
    // place.
    EXPECT_EQ(layer->contentsGravity(), kCAGravityResize);
    EXPECT_EQ(layer->contentsScale(), 1);
    layer->setContentsGravity(kCAGravityResizeAspectFill);
    EXPECT_EQ(layer->contentsGravity(), kCAGravityResizeAspectFill);
}

TEST(CALayerThreads, AChangeFromAnotherThreadRaises) {
    auto root = CALayer::layer();
    auto child = CALayer::layer();
    // The other thread writes these flags and the test reads them after join, which orders the
    // accesses without a lock.
    bool positionRaised = false, treeRaised = false, displayRaised = false;
    std::thread other([&] {
        // Each call has its own try block, so one refusal does not keep the next from being tried,
        // and no exception of the expected type leaves the thread function, where it would end the
        // process.
        try {
            root->setPosition({1, 1});
        } catch (const NSExceptionError& e) {
            positionRaised = e.name() == std::string(NSInternalInconsistencyException);
        }
        try {
            root->addSublayer(child);
        } catch (const NSExceptionError& e) {
            treeRaised = e.name() == std::string(NSInternalInconsistencyException);
        }
        try {
            root->setNeedsDisplay();
        } catch (const NSExceptionError& e) {
            displayRaised = e.name() == std::string(NSInternalInconsistencyException);
        }
    });
    other.join();
    EXPECT_TRUE(positionRaised);
    EXPECT_TRUE(treeRaised);
    EXPECT_TRUE(displayRaised);
    // The refusals must come before any change: the position, the list of sublayers and the
    // display flag are all as they were when the layers were made.
    EXPECT_EQ(root->position(), CGPointZero);
    EXPECT_TRUE(root->sublayers().empty());
    EXPECT_FALSE(root->needsDisplay());
}

namespace {

// A delegate that counts the calls it gets and can be switched between drawing, supplying contents
// itself and holding on to its context.
struct Recorder : CALayerDelegate {
    int draws = 0;
    int layouts = 0;
    // When set, displayLayer supplies the contents and returns true, which tells the layer not to
    // go on to drawLayerInContext.
    bool givesContents = false;
    bool keepsContext = false;
    // Keeps the context alive after the drawing call has returned, so a test can draw into it
    // later.
    CGContextRef kept;
    CGAffineTransform ctm{};
    bool displayLayer(CALayer& layer) override {
        if (givesContents) layer.setContents(CGImage::imageWithPixels(1, 1, &pixel, 4, true));
        return givesContents;
    }
    void drawLayerInContext(CALayer&, const CGContextRef& context) override {
        ++draws;
        if (keepsContext) kept = context;
        // Taken before any drawing. For a layer 10 points high at scale 2 it is (2, 0, 0, -2, 0,
        // 20), which maps y = 0 to 20 and y = 10 to 0, so points count down from the top.
        ctm = CGContextGetCTM(context);
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 10, 5));  // the top half
    }
    // Gives each sublayer the full bounds of its superlayer. Where that changes a sublayer's
    // bounds, the sublayer needs layout in turn, which is how one pass works its way down.
    void layoutSublayersOfLayer(CALayer& layer) override {
        ++layouts;
        for (auto& sublayer : layer.sublayers()) sublayer->setFrame(layer.bounds());
    }
    // Opaque green, with the alpha in the top byte. It differs from the red of drawLayerInContext,
    // so a pixel shows which of the two ways produced the contents.
    uint32_t pixel = 0xFF00FF00;
};

}  // namespace

TEST(CALayerDrawing, TheBackingImageIsKeptUntilTheNextDisplay) {
    auto layer = makeLayer({{0, 0}, {10, 10}});
    layer->setContentsScale(2);
    auto delegate = std::make_shared<Recorder>();
    layer->setDelegate(delegate);
    // Setting a delegate and a scale does not ask for display, so displayIfNeeded has nothing to
    // do until setNeedsDisplay is called.
    EXPECT_FALSE(layer->needsDisplay());
    layer->displayIfNeeded();
    EXPECT_EQ(delegate->draws, 0);

    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_EQ(delegate->draws, 1);
    // Top-down in points at the contents scale.
    EXPECT_EQ(delegate->ctm, CGAffineTransformMake(2, 0, 0, -2, 0, 20));
    auto image = std::dynamic_pointer_cast<CGImage>(layer->contents());
    ASSERT_NE(image, nullptr);
    // 10 points at scale 2 make 20 pixels. The delegate fills y 0..5 in points, which is pixel
    // rows 0 to 9, so row 2 is red and row 17 stays clear.
    EXPECT_EQ(image->width(), 20u);
    EXPECT_EQ(image->pixelAt(5, 2), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(5, 17), 0u);
    // The display above cleared the flag, so this call must neither draw again nor replace the
    // image object.
    layer->displayIfNeeded();
    EXPECT_EQ(delegate->draws, 1);
    EXPECT_EQ(layer->contents(), image);

    // A bounds change redraws only when the layer asks for it.
    layer->setBounds({{0, 0}, {20, 10}});
    EXPECT_FALSE(layer->needsDisplay());
    // From here on a change of the bounds' size marks the layer for display; the later frame
    // checks rely on this setting too.
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds({{0, 0}, {30, 10}});
    EXPECT_TRUE(layer->needsDisplay());
    layer->displayIfNeeded();
    EXPECT_EQ(delegate->draws, 2);

    // A delegate that gives the contents itself is not asked to draw.
    delegate->givesContents = true;
    layer->setNeedsDisplayInRect({{0, 0}, {1, 1}});
    layer->displayIfNeeded();
    // The count stays at 2 although the layer did display again: the delegate's green pixel became
    // the contents. Marking a small rect is enough to trigger this.
    EXPECT_EQ(delegate->draws, 2);
    EXPECT_EQ(std::dynamic_pointer_cast<CGImage>(layer->contents())->pixelAt(0, 0), 0xFF00FF00u);

    // A frame of another size redraws as well; one that only moves does not.
    layer->setFrame({{5, 5}, {30, 10}});
    // The bounds are already 30 by 10, so this frame changes the position alone. The next one
    // raises the height to 12, which changes the bounds and so asks for display.
    EXPECT_FALSE(layer->needsDisplay());
    layer->setFrame({{5, 5}, {30, 12}});
    EXPECT_TRUE(layer->needsDisplay());
}

// A delegate that keeps the context it drew into cannot reach the backing
// image through it: what it draws there later does not show.
TEST(CALayerDrawing, AKeptContextDoesNotDrawIntoTheBackingImage) {
    // The run without a kept context is the control: it shows that ordinary drawing gives the same
    // pixels, red in row 2 and clear in row 8 at scale 1.
    for (bool keeps : {false, true}) {
        SCOPED_TRACE(keeps);
        auto layer = makeLayer({{0, 0}, {10, 10}});
        auto delegate = std::make_shared<Recorder>();
        delegate->keepsContext = keeps;
        layer->setDelegate(delegate);
        layer->setNeedsDisplay();
        layer->displayIfNeeded();
        auto image = std::dynamic_pointer_cast<CGImage>(layer->contents());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelAt(5, 2), 0xFFFF0000u);
        EXPECT_EQ(image->pixelAt(5, 8), 0u);
        if (!keeps) continue;
        // A blue fill over the whole layer would change both probed pixels if the kept context
        // still shared memory with the image.
        CGContextSetRGBFillColor(delegate->kept, 0, 0, 1, 1);
        CGContextFillRect(delegate->kept, CGRectMake(0, 0, 10, 10));
        EXPECT_EQ(image->pixelAt(5, 2), 0xFFFF0000u);
        EXPECT_EQ(image->pixelAt(5, 8), 0u);
    }
}

TEST(CALayerLayout, LayoutRunsWhereNeededFromTheTopDown) {
    auto root = makeLayer({{0, 0}, {100, 100}});
    // The middle and the leaf get no frame of their own, so the sizes found below can come only
    // from the layout passes.
    auto middle = CALayer::layer();
    auto leaf = CALayer::layer();
    root->addSublayer(middle);
    middle->addSublayer(leaf);
    auto rootDelegate = std::make_shared<Recorder>();
    auto middleDelegate = std::make_shared<Recorder>();
    root->setDelegate(rootDelegate);
    middle->setDelegate(middleDelegate);
    root->layoutIfNeeded();
    // Adding sublayers asked for layout: the root sizes the middle, whose
    // bounds change asks for its own layout, which sizes the leaf.
    EXPECT_EQ(rootDelegate->layouts, 1);
    EXPECT_EQ(middleDelegate->layouts, 1);
    EXPECT_EQ(leaf->frame(), CGRectMake(0, 0, 100, 100));
    // Nothing has asked for layout since the last pass, so this one must call no delegate.
    root->layoutIfNeeded();
    EXPECT_EQ(rootDelegate->layouts, 1);
    // Only the middle is marked. The pass still starts at the root and has to go down past it
    // without running the root's own layout again.
    middle->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(rootDelegate->layouts, 1);
    EXPECT_EQ(middleDelegate->layouts, 2);
}

TEST(CALayerConversion, PointsAndRectsThroughTransforms) {
    auto root = makeLayer({{0, 0}, {320, 480}});
    auto panel = makeLayer({{20, 40}, {200, 100}});
    panel->setBounds({{10, 0}, {200, 100}});  // scrolled by 10
    auto turned = makeLayer({{0, 0}, {100, 50}});
    turned->setTransform(CATransform3DMakeRotation(kPi / 2, 0, 0, 1));
    root->addSublayer(panel);
    panel->addSublayer(turned);

    // Going into the panel subtracts its frame's origin and adds its bounds' origin: x = 20 - 20 +
    // 10 = 10 and y = 40 - 40 + 0 = 0.
    expectPoint(panel->convertPointFromLayer({20, 40}, root.get()), {10, 0});
    expectPoint(panel->convertPointToLayer({10, 0}, root.get()), {20, 40});
    // turned's centre (50, 25) sits at (50, 25) of the panel; its x axis points down.
    expectPoint(turned->convertPointToLayer({60, 25}, panel.get()), {50, 35});
    // Two steps: turned takes (60, 25) to (50, 35) in the panel, and the panel takes that to 50 -
    // 10 + 20 = 60 and 35 + 40 = 75 in the root. The next check runs the same way back.
    expectPoint(root->convertPointFromLayer({60, 25}, turned.get()), {50 - 10 + 20, 35 + 40});
    expectPoint(turned->convertPointFromLayer({50 - 10 + 20, 35 + 40}, root.get()), {60, 25});
    expectRect(turned->convertRectToLayer(turned->bounds(), panel.get()), turned->frame());
    // nil is the tree's root space.
    expectPoint(turned->convertPointToLayer({60, 25}, nullptr), {50 - 10 + 20, 35 + 40});

    // In perspective (depth 500) about the root's centre: a card there turned
    // about y by 60° brings its left edge 86.6 nearer (w = 0.827) and takes
    // its right edge as far away (w = 1.173); there and back is the identity.
    auto card = makeLayer({{60, 190}, {200, 100}});
    CATransform3D perspective = CATransform3DIdentity;
    // With this entry a point at depth z is divided by w = 1 - z / 500, so nearer points spread
    // away from the centre and farther ones draw in towards it.
    perspective.m34 = -1.0 / 500;
    root->setSublayerTransform(perspective);
    root->addSublayer(card);
    card->setTransform(CATransform3DMakeRotation(kPi / 3, 0, 1, 0));
    CGPoint right = card->convertPointToLayer({200, 50}, root.get());
    CGPoint left = card->convertPointToLayer({0, 50}, root.get());
    double depth = 100 * std::sin(kPi / 3);
    // The card's centre is the root's centre, (160, 240). The turn shortens the half width from
    // 100 to 100 * cos 60° = 50, and dividing by w puts the right edge at about 202.6 and the left
    // at about 99.5, so the nearer half looks wider.
    expectPoint(right, {160 + 50 / (1 + depth / 500), 240}, 1e-9);
    expectPoint(left, {160 - 50 / (1 - depth / 500), 240}, 1e-9);
    expectPoint(card->convertPointFromLayer(right, root.get()), {200, 50}, 1e-6);
    // Past the edge of the plane's horizon no point of the card shows.
    card->setTransform(CATransform3DMakeRotation(kPi / 2, 0, 1, 0));
    // A quarter turn stands the card edge on, with its plane running through the eye, so the line
    // of sight at x = 170 meets no point of it. The conversion reports this with a coordinate that
    // is not finite instead of raising.
    CGPoint none = card->convertPointFromLayer({170, 240}, root.get());
    EXPECT_FALSE(std::isfinite(none.x));
}

TEST(CALayerHitTest, DeepestVisibleLayerFrontmostFirst) {
    auto root = makeLayer({{0, 0}, {300, 300}});
    auto back = makeLayer({{0, 0}, {200, 200}});
    auto front = makeLayer({{100, 100}, {200, 200}});
    auto clipped = makeLayer({{0, 0}, {50, 50}});
    auto outside = makeLayer({{60, 60}, {40, 40}});
    root->addSublayer(front);
    root->addSublayer(back);
    back->addSublayer(outside);
    front->setMasksToBounds(true);
    front->addSublayer(clipped);
    // back comes later but front sits higher.
    front->setZPosition(1);
    // (150, 150) lies in both back, 0..200, and front, 100..300. The higher zPosition wins over
    // the later place in the list.
    EXPECT_EQ(root->hitTest({150, 150}), front.get());
    EXPECT_EQ(root->hitTest({50, 50}), back.get());
    // The frame of clipped is in front's space, so it covers 100..150 of the root; the deepest
    // layer under the point is returned, not its superlayer.
    EXPECT_EQ(root->hitTest({110, 110}), clipped.get());
    EXPECT_EQ(root->hitTest({70, 70}), outside.get());
    EXPECT_EQ(root->hitTest({310, 10}), nullptr);
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({150, 150}), back.get());
    // A sublayer outside a clipping superlayer is not hit there.
    back->setMasksToBounds(true);
    outside->setPosition({250, 250});
    // The layer outside now covers 230..270, beyond back's 0..200, and back clips. With front
    // still hidden, the root itself is what remains under the point.
    EXPECT_EQ(root->hitTest({250, 250}), root.get());
    // Through a transform: scaled twice about its centre, back covers -100..300.
    back->setMasksToBounds(false);
    back->setTransform(CATransform3DMakeScale(2, 2, 1));
    // The point is taken back through the scale: 100 + (290 - 100) / 2 = 195, which is inside
    // back's bounds of 200.
    EXPECT_EQ(root->hitTest({290, 290}), back.get());
    EXPECT_TRUE(back->containsPoint({199, 199}));
    // containsPoint takes a point in the layer's own space, so the scale plays no part. The far
    // edge does not belong to the bounds: 199 is in and 200 is out.
    EXPECT_FALSE(back->containsPoint({200, 199}));
}

TEST(CALayerCopy, ACopyHoldsThePropertiesButNotTheTree) {
    auto layer = makeLayer({{1, 2}, {30, 40}});
    // The values set here differ from a new layer's, so a property missing from the copy would
    // show up as its default.
    layer->setTransform(CATransform3DMakeRotation(0.5, 1, 0, 0));
    layer->setOpacity(0.25f);
    layer->setCornerRadius(4);
    layer->setZPosition(100);
    layer->setDoubleSided(false);
    // Gives the original a sublayer, so that the empty list in the copy shows the tree was left
    // behind.
    layer->addSublayer(CALayer::layer());
    auto copy = layer->makeLayerCopy();
    EXPECT_EQ(copy->frame(), layer->frame());
    EXPECT_EQ(copy->transform(), layer->transform());
    EXPECT_EQ(copy->opacity(), 0.25f);
    EXPECT_EQ(copy->cornerRadius(), 4);
    EXPECT_EQ(copy->zPosition(), 100);
    EXPECT_FALSE(copy->isDoubleSided());
    EXPECT_TRUE(copy->sublayers().empty());
    EXPECT_EQ(copy->superlayer(), nullptr);
}

TEST(CALayerKeyValueCoding, PropertiesAndTheFieldsOfTheirValues) {
    auto layer = makeLayer({{10, 20}, {100, 40}});
    struct Case {
        std::string keyPath;
        id value;
        std::function<bool(const CALayer&)> applied;
    };
    // The rows run in order on one layer and build on each other: position.x = 7 turns the (5, 6)
    // of the row before into (7, 6), and the transform fields start from the scale of 2 set by the
    // transform row.
    const Case cases[] = {
        {"position", valueWithCGPoint({5, 6}), [](const CALayer& l) { return l.position() == CGPointMake(5, 6); }},
        {"position.x", NSNum(7), [](const CALayer& l) { return l.position() == CGPointMake(7, 6); }},
        {"bounds.size.width", NSNum(50), [](const CALayer& l) { return l.bounds().size.width == 50; }},
        {"bounds.origin", valueWithCGPoint({1, 2}),
         [](const CALayer& l) { return l.bounds().origin == CGPointMake(1, 2); }},
        {"opacity", NSNum(0.5), [](const CALayer& l) { return l.opacity() == 0.5f; }},
        {"hidden", NSNumber::numberWithBool(true), [](const CALayer& l) { return l.isHidden(); }},
        {"zPosition", NSNum(100), [](const CALayer& l) { return l.zPosition() == 100; }},
        {"shadowOffset.height", NSNum(4), [](const CALayer& l) { return l.shadowOffset() == CGSizeMake(0, 4); }},
        {"cornerRadius", NSNum(8), [](const CALayer& l) { return l.cornerRadius() == 8; }},
        {"backgroundColor", nullptr, [](const CALayer& l) { return l.backgroundColor() == nullptr; }},
        {"transform", valueWithCATransform3D(CATransform3DMakeScale(2, 2, 1)),
         [](const CALayer& l) { return l.transform() == CATransform3DMakeScale(2, 2, 1); }},
        // A rotation field keeps the scale.
        {"transform.rotation.z", NSNum(kPi / 2),
         [](const CALayer& l) {
             // At scale 2 a quarter turn gives m11 = 2 * cos 90° = 0, m12 = 2 and m21 = -2; had
             // the scale been lost, m12 would be 1.
             CATransform3D t = l.transform();
             return std::fabs(t.m11) < 1e-9 && std::fabs(t.m12 - 2) < 1e-9 && std::fabs(t.m21 + 2) < 1e-9;
         }},
        {"transform.scale", NSNum(3),
         [](const CALayer& l) {
             // The one number applies to all axes: m12 grows from 2 to 3 with the turn kept, and
             // m33 follows to 3.
             return std::fabs(l.transform().m12 - 3) < 1e-9 && std::fabs(l.transform().m33 - 3) < 1e-9;
         }},
        {"transform.translation.x", NSNum(12),
         [](const CALayer& l) { return std::fabs(l.transform().m41 - 12) < 1e-9; }},
        {"transform.rotation.y", NSNum(kPi / 3),
         [](const CALayer& l) {
             // The turn about y takes the place of the earlier quarter turn about z: m11 = 3 * cos
             // 60° = 1.5, where a remaining turn about z would have left it at 0.
             CATransform3D t = l.transform();
             return std::fabs(t.m11 - 3 * std::cos(kPi / 3)) < 1e-9 && std::fabs(t.m13 + 3 * std::sin(kPi / 3)) < 1e-9;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyPath);
        layer->setValueForKeyPath(c.value, c.keyPath);
        EXPECT_TRUE(c.applied(*layer));
        // Reads the value back for the plain properties. A nil value is exempt, and so are the
        // fields of a transform, which are worked out from the matrix and may be off by rounding;
        // the prefix ends in a dot, so the whole transform is still compared.
        EXPECT_TRUE(isEqualObjects(layer->valueForKeyPath(c.keyPath), c.value) || !c.value ||
                    c.keyPath.rfind("transform.", 0) == 0);
    }
    // Reading the fields of a transform.
    layer->setTransform(CATransform3DScale(CATransform3DMakeRotation(-kPi / 4, 0, 0, 1), 2, 2, 2));
    // Without an axis, the rotation field reads the angle about z, here with its sign and
    // unaffected by the scale of 2.
    EXPECT_NEAR(std::static_pointer_cast<NSNumber>(layer->valueForKeyPath("transform.rotation"))->doubleValue(),
                -kPi / 4, 1e-9);
    EXPECT_NEAR(std::static_pointer_cast<NSNumber>(layer->valueForKeyPath("transform.scale"))->doubleValue(), 2, 1e-9);
    // Errors change nothing.
    CGPoint before = layer->position();
    EXPECT_RAISES(NSInvalidArgumentException, layer->setValueForKeyPath(NSNum(1), "position"));
    // A field of a struct has no empty state, so nil is refused here, although the table above
    // sets backgroundColor to nil. Unknown names raise a different exception from values of the
    // wrong type.
    EXPECT_RAISES(NSInvalidArgumentException, layer->setValueForKeyPath(nullptr, "position.x"));
    EXPECT_RAISES(NSUndefinedKeyException, layer->setValueForKeyPath(NSNum(1), "position.z"));
    EXPECT_RAISES(NSUndefinedKeyException, layer->setValueForKeyPath(NSNum(1), "wobble"));
    EXPECT_RAISES(NSInvalidArgumentException, layer->setValueForKey(NSNum(1), "backgroundColor"));
    EXPECT_EQ(layer->position(), before);
}

}  // namespace layer_tests

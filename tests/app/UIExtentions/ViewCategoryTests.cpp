// The categories on views, labels, navigation items and bars, controllers
// and the device: placement in a superview, rounded corners, the first
// responder two levels down, the owning controller, vertical padding of
// labels, the hidden back button, the bar's own background, screenshots and
// screen classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UILabel+VerticalAlign.h"
#include "UIExtentions/UINavigationBar+CustomBackground.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIView+FindUIViewController.h"
#include "UIExtentions/UIView+Position.h"
#include "UIExtentions/UIView+RoundCorners.h"
#include "UIExtentions/UIView+firstResponder.h"
#include "UIExtentions/UIViewController+Screenshot.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreenEmulation.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {

// Checks the helpers on views, labels, bars, controllers and the device by building small view
// trees and reading back frames, layers, texts or pixels. Drawing is tested by painting into an
// image context of known size and comparing single pixels with these two colours, which hold alpha
// in the top byte; a pixel nobody painted reads 0. Some tests change state shared by the whole
// process, namely the drawing installed for bars, the stack of image contexts and the emulated
// screen, and must put it back before they end.
constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff;

// A width of 101 in 320 leaves 219, half of which is 109.5, cut to 109. A child wider than its
// parent tells truncation from rounding down: (320 - 331) / 2 = -5.5 becomes -5, not -6.
TEST(ViewCategories, CentringInTheSuperviewTruncatesTowardZero) {
    struct Case {
        const char* name;
        CGSize child;
        void (*center)(UIView&);
        CGPoint expected;
    } cases[] = {
        {"horizontally", {101, 41}, centerHorizontallyInSuperview, {109, 5}},
        {"vertically", {101, 41}, centerVerticallyInSuperview, {5, 219}},
        {"both", {101, 41}, moveToCenterOfSuperview, {109, 219}},
        {"wider than the superview", {331, 483}, moveToCenterOfSuperview, {-5, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent is itself offset by 40, which must not show up in the child's origin, since
        // that counts from the parent's own corner.
        auto parent = UIView::make(CGRectMake(40, 40, 320, 480));
        // Starting at 5 on both axes shows that centring along one axis leaves the other
        // coordinate alone.
        auto child = UIView::make(CGRectMake(5, 5, c.child.width, c.child.height));
        parent->addSubview(child);
        c.center(*child);
        EXPECT_EQ(child->frame().origin, c.expected);
        EXPECT_EQ(child->frame().size, c.child);
    }
    // Without a superview there is nothing to centre in, and the frame stays as it was.
    auto alone = UIView::make(CGRectMake(5, 6, 10, 10));
    moveToCenterOfSuperview(*alone);
    EXPECT_EQ(alone->frame(), CGRectMake(5, 6, 10, 10));
}

TEST(ViewCategories, EdgesAndCentredSubviews) {
    auto view = UIView::make(CGRectMake(10, 20, 30.5, 40));
    EXPECT_EQ(frameRight(*view), 40.5);
    EXPECT_EQ(frameBottom(*view), 60);
    // Setting an edge moves the view and keeps its size: 100 - 30.5 = 69.5 and 50 - 40 = 10. The
    // half point survives, so these setters do not round.
    setFrameRight(*view, 100);
    setFrameBottom(*view, 50);
    EXPECT_EQ(view->frame(), CGRectMake(69.5, 10, 30.5, 40));

    auto parent = UIView::make(CGRectMake(0, 0, 100, 60));
    auto child = UIView::make(CGRectMake(0, 0, 33, 20));
    // Adding and centring happen in one call, with the same truncation: (100 - 33) / 2 = 33.5
    // gives 33.
    addCenteredSubview(*parent, child);
    EXPECT_EQ(child->superview(), parent);
    EXPECT_EQ(child->frame(), CGRectMake(33, 20, 33, 20));
}

TEST(ViewCategories, RoundedCornersMaskOnlyTheChosenCorners) {
    auto view = UIView::make(CGRectMake(50, 50, 100, 40));
    setRadius(*view, 10, UIRectCornerTopLeft | UIRectCornerBottomRight);
    auto mask = std::dynamic_pointer_cast<CAShapeLayer>(view->layer()->mask());
    ASSERT_TRUE(mask);
    // The mask lives in the layer's own coordinates, so it starts at (0, 0) although the view sits
    // at (50, 50).
    EXPECT_EQ(mask->frame(), CGRectMake(0, 0, 100, 40));
    ASSERT_TRUE(mask->path());
    const auto inside = [&](CGFloat x, CGFloat y) {
        return CGPathContainsPoint(mask->path(), nullptr, CGPointMake(x, y), false);
    };
    // The corner's arc is centred on (10, 10) with radius 10. The point (1, 1) lies about 12.7
    // away from it and so falls outside the path.
    EXPECT_FALSE(inside(1, 1));    // rounded top left
    EXPECT_TRUE(inside(99, 1));    // square top right
    EXPECT_TRUE(inside(1, 39));    // square bottom left
    EXPECT_FALSE(inside(99, 39));  // rounded bottom right
    EXPECT_TRUE(inside(50, 20));
}

// A plain view declines to become first responder, so the search needs views that accept.
class Responder : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

TEST(ViewCategories, FirstResponderIsFoundTwoLevelsDownAndNoDeeper) {
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto top = UIView::make<Responder>(CGRectMake(0, 0, 320, 480));
    auto sibling = UIView::make<Responder>(CGRectMake(0, 0, 10, 10));
    auto child = UIView::make<Responder>(CGRectMake(0, 0, 100, 100));
    auto grandchild = UIView::make<Responder>(CGRectMake(0, 0, 50, 50));
    auto great = UIView::make<Responder>(CGRectMake(0, 0, 20, 20));
    // The tree is top, then sibling and child, then grandchild, then great, which puts great three
    // levels below the view being searched.
    window->addSubview(top);
    top->addSubview(sibling);
    top->addSubview(child);
    child->addSubview(grandchild);
    grandchild->addSubview(great);

    EXPECT_EQ(findFirstResponder(*top), nullptr);

    // A first responder does exist now, only too deep, so the nil below comes from the limit on
    // depth and not from an empty tree.
    ASSERT_TRUE(great->becomeFirstResponder());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(findFirstResponder(*top), nullptr);
    // The search logs each view it looks at, and the captured log is how the test sees where it
    // stopped.
    std::string log = ::testing::internal::GetCapturedStderr();
    // sibling and child as subviews, grandchild as a subsubview; great is
    // never looked at.
    EXPECT_EQ(log.find("subview: ") == std::string::npos, false) << log;
    std::size_t subviews = 0, subsubViews = 0;
    // The match is case-sensitive: "subsubView: " has a capital V, so it is not counted as a
    // "subview: " as well.
    for (std::size_t at = log.find("subview: "); at != std::string::npos; at = log.find("subview: ", at + 1)) {
        ++subviews;
    }
    for (std::size_t at = log.find("subsubView: "); at != std::string::npos; at = log.find("subsubView: ", at + 1)) {
        ++subsubViews;
    }
    EXPECT_EQ(subviews, 2u) << log;
    EXPECT_EQ(subsubViews, 1u) << log;

    // The role now climbs one level at a time, so every depth within reach is met once, ending
    // with the searched view itself.
    ASSERT_TRUE(grandchild->becomeFirstResponder());
    EXPECT_EQ(findFirstResponder(*top), grandchild);
    ASSERT_TRUE(child->becomeFirstResponder());
    EXPECT_EQ(findFirstResponder(*top), child);
    ASSERT_TRUE(top->becomeFirstResponder());
    EXPECT_EQ(findFirstResponder(*top), top);
}

TEST(ViewCategories, OwningControllerIsFoundThroughViewsOnly) {
    auto controller = UIViewController::make();
    auto root = controller->view();
    auto inner = UIView::make(CGRectMake(0, 0, 10, 10));
    auto innermost = UIView::make(CGRectMake(0, 0, 5, 5));
    root->addSubview(inner);
    inner->addSubview(innermost);
    EXPECT_EQ(firstAvailableUIViewController(*innermost), controller);
    EXPECT_EQ(firstAvailableUIViewController(*root), controller);
    // A view with neither superview nor controller ends the walk at once.
    EXPECT_EQ(firstAvailableUIViewController(*UIView::make(CGRectMake(0, 0, 1, 1))), nullptr);

    // This window was given no controller, so the walk from the loose view passes the window and
    // still finds none.
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto loose = UIView::make(CGRectMake(0, 0, 10, 10));
    window->addSubview(loose);
    EXPECT_EQ(firstAvailableUIViewController(*loose), nullptr);
}

// The padding is written into the text itself: each unused line becomes a line holding one space,
// after the text to push it up or before it to push it down. One line of three in use means two
// such lines.
TEST(ViewCategories, VerticalAlignmentPadsTheEmptyLines) {
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 200, 80));
    label->setFont(UIFont::systemFontOfSize(15));
    label->setNumberOfLines(3);
    label->setText("Gate");
    alignTop(*label);
    EXPECT_EQ(label->text()->text(), "Gate\n \n ");

    // The text has to be set afresh, because the padded one from before already fills all three
    // lines.
    label->setText("Gate");
    alignBottom(*label);
    EXPECT_EQ(label->text()->text(), " \n \nGate");

    // Text that fills every line, a label without a line limit and one
    // without text stay as they are.
    label->setText("one\ntwo\nthree");
    alignTop(*label);
    EXPECT_EQ(label->text()->text(), "one\ntwo\nthree");
    // Zero lines means no limit in UIKit, so there is no number of lines to fill up to.
    label->setNumberOfLines(0);
    label->setText("Gate");
    alignTop(*label);
    alignBottom(*label);
    EXPECT_EQ(label->text()->text(), "Gate");
    label->setNumberOfLines(3);
    label->setText(nullptr);
    alignTop(*label);
    // Nil must stay nil and not turn into a string of blank lines.
    EXPECT_EQ(label->text(), nullptr);
}

TEST(ViewCategories, BackButtonHidesBehindABlankBorderedItem) {
    auto item = std::make_shared<UINavigationItem>();
    forceBackButtonToHide(*item);
    EXPECT_TRUE(item->hidesBackButton());
    auto back = item->backBarButtonItem();
    ASSERT_TRUE(back);
    // The title is a single space, not an empty string.
    EXPECT_EQ(back->title()->text(), " ");
    EXPECT_EQ(back->style(), UIBarButtonItemStyleBordered);
    EXPECT_EQ(back->target(), nullptr);
    EXPECT_EQ(back->action(), "");
}

// 4 x 4 pixels: the top half red, the bottom half blue.
std::shared_ptr<UIImage> redOverBlue() {
    std::vector<uint32_t> pixels(16, kBlue);
    // Pixels run row by row, four to a row, so the first eight are the top two rows.
    std::fill(pixels.begin(), pixels.begin() + 8, kRed);
    return UIImage::imageWithCGImage(CGImage::imageWithPixels(4, 4, pixels.data(), 16, true));
}

TEST(ViewCategories, BarBackgroundIsTheLayersBitmapDrawnUpright) {
    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    auto image = redOverBlue();
    setBgImage(*bar, image);
    // This compares the image objects themselves: the layer holds the very bitmap of the image,
    // not a redrawn copy.
    EXPECT_EQ(bar->layer()->contents(), image->CGImage());
    EXPECT_FALSE(bar->isOpaque());
    EXPECT_TRUE(bar->backgroundColor()->isEqual(UIColor::clearColor()));

    // At scale 1 a point is a pixel, so the positions read below are also bar coordinates. The
    // context is not opaque, which leaves untouched pixels at 0.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 44), false, 1.0);
    drawRect(*bar, bar->bounds());
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    // Rows 2 and 41 lie far from the colour change at row 22, where stretching four rows to 44 may
    // blend. Red on top proves the bitmap was not flipped, as Core Graphics' upward y axis would
    // do.
    EXPECT_EQ(drawn->CGImage()->pixelAt(160, 2), kRed);
    EXPECT_EQ(drawn->CGImage()->pixelAt(160, 41), kBlue);

    // Installed, it is every bar's own drawing.
    UINavigationBarDrawCustomBackground();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 44), false, 1.0);
    // This calls the bar's own method, unlike the free function above, so it shows that the
    // installed drawing is reached.
    bar->drawRect(bar->bounds());
    auto own = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The drawing belongs to the class, so leaving it installed would change every bar drawn by
    // later tests.
    UINavigationBar::setClassDrawRect(nullptr);
    EXPECT_EQ(own->CGImage()->pixelAt(160, 2), kRed);
    EXPECT_EQ(own->CGImage()->pixelAt(160, 41), kBlue);

    // A bar without a bitmap draws nothing.
    setBgImage(*bar, nullptr);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 44), false, 1.0);
    drawRect(*bar, bar->bounds());
    auto empty = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(empty->CGImage()->pixelAt(160, 2), 0u);
}

TEST(ViewCategories, ScreenshotScalesTheView) {
    auto controller = UIViewController::make();
    auto view = controller->view();
    view->setFrame(CGRectMake(0, 0, 100, 40));
    view->setBackgroundColor(UIColor::redColor());
    auto stripe = UIView::make(CGRectMake(0, 20, 100, 20));
    stripe->setBackgroundColor(UIColor::blueColor());
    view->addSubview(stripe);

    // The two factors apply to width and height separately: 100 * 0.5 = 50 and 40 * 2 = 80. The
    // stripe from 20 to 40 lands at 40 to 80, so row 10 is red and row 70 blue.
    auto shot = makeScreenShotWidthScale(*controller, 0.5f, 2.0f);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), CGSizeMake(50, 80));
    EXPECT_EQ(shot->CGImage()->pixelAt(25, 10), kRed);
    EXPECT_EQ(shot->CGImage()->pixelAt(25, 70), kBlue);
}

// A picture of nothing begins no context of its own: the caller's image
// context stays current, undrawn, and is not ended by the shot.
TEST(ViewCategories, ScreenshotOfNothingLeavesTheEnclosingContext) {
    auto controller = UIViewController::make();
    controller->view()->setFrame(CGRectMake(0, 0, 100, 40));
    controller->view()->setBackgroundColor(UIColor::redColor());
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 10), false, 1.0);
    const auto outer = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(outer);

    // A width factor of 0 leaves no area, and the answer is nil instead of an empty image.
    EXPECT_FALSE(makeScreenShotWidthScale(*controller, 0.0f, 1.0f));
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    // A real shot inside it ends its own context only.
    EXPECT_TRUE(makeScreenShotWidthScale(*controller, 1.0f, 1.0f));
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);

    // The picture must be taken before its context ends. It reads 0 in the middle, so the
    // controller's red view was not painted into the outer context by either shot.
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->CGImage()->pixelAt(5, 5), 0u);
    // With the outer context ended none is left, so the begins and ends were balanced.
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST(ViewCategories, ResolutionClasses) {
    // The height is in points, so both 480-point phones differ only in scale. Idiom, scale and
    // height must fit together: 568 at scale 2 is a known phone but an unknown pad. A scale of 0
    // counts as 1.
    struct Case {
        UIUserInterfaceIdiom idiom;
        CGFloat scale;
        CGFloat height;
        UIDeviceResolution expected;
    } cases[] = {
        {UIUserInterfaceIdiomPhone, 1.0, 480, UIDeviceResolutionPhoneStandard},
        {UIUserInterfaceIdiomPhone, 2.0, 480, UIDeviceResolutionPhoneRetina},
        {UIUserInterfaceIdiomPhone, 2.0, 568, UIDeviceResolutionPhoneRetinaTall},
        {UIUserInterfaceIdiomPad, 1.0, 1024, UIDeviceResolutionPadStandard},
        {UIUserInterfaceIdiomPad, 2.0, 1024, UIDeviceResolutionPadRetina},
        {UIUserInterfaceIdiomPhone, 0.0, 480, UIDeviceResolutionPhoneStandard},  // a screen that cannot tell
        {UIUserInterfaceIdiomPhone, 3.0, 568, UIDeviceResolutionUnknown},
        {UIUserInterfaceIdiomPhone, 2.0, 667, UIDeviceResolutionUnknown},
        {UIUserInterfaceIdiomPad, 2.0, 568, UIDeviceResolutionUnknown},
        {UIUserInterfaceIdiomPhone, 1.0, 1024, UIDeviceResolutionUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.idiom) + " " + std::to_string(c.scale) + " " + std::to_string(c.height));
        EXPECT_EQ(UIDeviceResolutionForScreen(c.idiom, c.scale, c.height), c.expected);
    }

    auto device = UIDevice::currentDevice();
    // This expects the process to start out on the 4-inch phone screen, 568 points high at scale
    // 2.
    EXPECT_EQ(resolution(*device), UIDeviceResolutionPhoneRetinaTall);
    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone35Inch);
    EXPECT_EQ(resolution(*device), UIDeviceResolutionPhoneRetina);
    // The emulated screen is shared by the process, so the 4-inch one is put back for the tests
    // that follow.
    UIScreenSetEmulatedScreen(UIEmulatedScreen::Phone4Inch);
}

}  // namespace

// The status bar: its window over the top of the screen that takes no
// touches, the time from the manual clock's date, the activity glyph that
// turns while the network indicator is on, and its looks in both styles
// (golden images): white glyphs on a black band of its own by default, over
// what lies under it with light content.
#include <gtest/gtest.h>

#include <memory>

#include "AlertTestSupport.h"
#include "CoreGraphics/CGImage.h"
#include "Pixels.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIDisplayTick.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"
#include "UIStatusBar.h"

namespace alert_tests {
namespace {

using uikit_tests::hex;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// The pixels of a rectangle of the screen (in points).
std::shared_ptr<CGImage> area(UITestApp& app, CGRect rect) {
    return CGImageCreateWithImageInRect(
        app.snapshot(), CGRectMake(2 * rect.origin.x, 2 * rect.origin.y, 2 * rect.size.width, 2 * rect.size.height));
}

bool samePixels(const std::shared_ptr<CGImage>& a, const std::shared_ptr<CGImage>& b) {
    if (a->width() != b->width() || a->height() != b->height()) return false;
    for (std::size_t y = 0; y < a->height(); ++y)
        for (std::size_t x = 0; x < a->width(); ++x)
            if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    return true;
}

bool allPixels(const std::shared_ptr<CGImage>& image, uint32_t pixel) {
    for (std::size_t y = 0; y < image->height(); ++y)
        for (std::size_t x = 0; x < image->width(); ++x)
            if (image->pixelAt(x, y) != pixel) return false;
    return true;
}

constexpr CGRect kTimeArea{{100, 0}, {120, 20}};
constexpr CGRect kActivityArea{{6, 2}, {16, 16}};

using StatusBar = AlertTest;

TEST_F(StatusBar, AWindowOverTheTopThatTakesNoTouches) {
    const auto bar = UIStatusBarWindow();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(bar->frame(), CGRectMake(0, 0, 320, 20)));
    EXPECT_TRUE(CGRectEqualToRect(bar->frame(), app->application()->statusBarFrame()));
    EXPECT_EQ(bar->windowLevel(), UIWindowLevelStatusBar);
    EXPECT_TRUE(bar->isPlatformWindow());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(bar->isKeyWindow());
    EXPECT_EQ(UIWindow::windows(), (std::vector<std::shared_ptr<UIWindow>>{appDelegate()->window(), bar}));
    app->tap(CGPointMake(160, 10));
    EXPECT_EQ(appDelegate()->under->taps, 1) << "the tap goes through to the app";
    EXPECT_EQ(app->tree().find("StatusBar"), std::string::npos) << "the tree shows the app's views only";
    app.reset();
    EXPECT_EQ(UIStatusBarWindow(), nullptr) << "it goes with the application";
}

// The time changes when NSDate's minute does: the app starts at 09:41:00.
TEST_F(StatusBar, TheTimeFollowsTheClocksDate) {
    const auto at0941 = area(*app, kTimeArea);
    EXPECT_FALSE(allPixels(at0941, uikit_tests::kBlack)) << "a time is drawn";
    app->advance(59);
    EXPECT_TRUE(samePixels(area(*app, kTimeArea), at0941)) << "09:41:59";
    app->advance(1.5);
    const auto at0942 = area(*app, kTimeArea);
    EXPECT_FALSE(samePixels(at0942, at0941)) << "09:42";
    app->advance(3600);
    EXPECT_FALSE(samePixels(area(*app, kTimeArea), at0942)) << "10:42";
}

TEST_F(StatusBar, TheActivityGlyphTurnsWhileTheNetworkIndicatorIsOn) {
    const auto application = app->application();
    EXPECT_TRUE(allPixels(area(*app, kActivityArea), uikit_tests::kBlack)) << "nothing but the band while off";
    application->setNetworkActivityIndicatorVisible(true);
    app->advance(0);
    const auto first = area(*app, kActivityArea);
    EXPECT_FALSE(allPixels(first, uikit_tests::kBlack));
    EXPECT_TRUE(UIDisplayTickIsRunning());
    app->advance(1.5 / kUIStatusBarActivitySpokes);
    const auto next = area(*app, kActivityArea);
    EXPECT_FALSE(samePixels(next, first)) << "a spoke on";
    app->advance(1.0);
    EXPECT_TRUE(samePixels(area(*app, kActivityArea), next)) << "a whole turn a second";

    application->setNetworkActivityIndicatorVisible(false);
    app->advance(0.1);
    EXPECT_TRUE(allPixels(area(*app, kActivityArea), uikit_tests::kBlack));
    EXPECT_FALSE(UIDisplayTickIsRunning()) << "the tick rests once the glyph has stopped";
}

// The bar draws again only when what it shows changes: its minute, its style,
// the activity glyph's spoke. Meanwhile the display tick runs for a view of
// the app that animates, and the application's values are set again to what
// they were. A redraw is a new backing image of the bar's layer.
TEST_F(StatusBar, RedrawsOnlyWhenWhatItShowsChanges) {
    const auto application = app->application();
    const auto bar = UIStatusBarWindow();
    ASSERT_NE(bar, nullptr);
    app->advance(0);
    struct Drawings {
        std::shared_ptr<UIView> view;
        id contents;
        int count = 0;
        void look() {
            if (view->layer()->contents() == contents) return;
            contents = view->layer()->contents();
            ++count;
        }
    };
    Drawings barDrawings{bar, bar->layer()->contents()};
    const auto ticks = [&](int count, Drawings* glyph = nullptr) {
        for (int tick = 0; tick < count; ++tick) {
            app->advance(1.0 / 60);
            barDrawings.look();
            if (glyph) glyph->look();
        }
    };
    const auto under = appDelegate()->under;
    UIView::animateWithDuration(10, [under] { under->setAlpha(0.5); });

    ticks(120);
    EXPECT_TRUE(UIDisplayTickIsRunning()) << "the app's animation keeps the tick going";
    EXPECT_EQ(barDrawings.count, 0) << "two seconds of ticks within one minute";
    application->setStatusBarStyle(UIStatusBarStyle::Default);
    application->setNetworkActivityIndicatorVisible(false);
    ticks(3);
    EXPECT_EQ(barDrawings.count, 0) << "values set to what they were";

    // The indicator on for a second: its glyph turns a spoke at a time, the
    // time and the battery are not drawn again.
    application->setNetworkActivityIndicatorVisible(true);
    application->setNetworkActivityIndicatorVisible(true);
    ASSERT_EQ(bar->subviews().size(), 1u) << "the glyph's view";
    Drawings glyph{bar->subviews()[0], bar->subviews()[0]->layer()->contents()};
    ticks(60, &glyph);
    EXPECT_EQ(barDrawings.count, 0) << "the glyph turns over an unchanged bar";
    EXPECT_GE(glyph.count, kUIStatusBarActivitySpokes - 1) << "a spoke at a time";
    EXPECT_LE(glyph.count, kUIStatusBarActivitySpokes + 1) << "not a drawing every tick";
    application->setNetworkActivityIndicatorVisible(false);
    ticks(3, &glyph);
    EXPECT_TRUE(glyph.view->isHidden());
    EXPECT_EQ(barDrawings.count, 0);

    application->setStatusBarStyle(UIStatusBarStyle::LightContent);
    ticks(1);
    EXPECT_EQ(barDrawings.count, 1) << "a new style";
    // 09:41:03 now; the next minute begins within the next 57 s.
    ticks(57 * 60);
    EXPECT_EQ(barDrawings.count, 2) << "a new minute";
    application->setStatusBarStyle(UIStatusBarStyle::Default);
}

// The default style is legible over any window: its own black band under white
// glyphs, here over the app's white. Light content leaves the band to the
// windows under it (a dark grey here); the network indicator on in the second.
TEST_F(StatusBar, LooksInBothStyles) {
    EXPECT_TRUE(matchesGolden(area(*app, CGRectMake(0, 0, 320, 20)), goldenPath("status-bar-default")));
    appDelegate()->window()->setBackgroundColor(UIColor::colorWithRed(0.1, 0.1, 0.1, 1));
    appDelegate()->under->setBackgroundColor(UIColor::colorWithRed(0.1, 0.1, 0.1, 1));
    app->application()->setStatusBarStyle(UIStatusBarStyle::LightContent);
    app->application()->setNetworkActivityIndicatorVisible(true);
    app->advance(0.25);
    EXPECT_TRUE(matchesGolden(area(*app, CGRectMake(0, 0, 320, 20)), goldenPath("status-bar-light")));
    app->application()->setNetworkActivityIndicatorVisible(false);
}

}  // namespace
}  // namespace alert_tests

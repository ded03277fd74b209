// The page drawn into the layer tree (a pixel probe of the window's snapshot:
// at the web view's place, clipped by a superview, covered by an overlay), a
// drag scrolling the page only while the scroll view allows it, and typing
// into a page's input through the keyboard.
#include <gmock/gmock.h>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKeyboard.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScrollView.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kWhite = 0xffffffff;

uint32_t pixelAtPoint(const CGImage& image, CGPoint point) {
    return image.pixelAt(static_cast<std::size_t>(point.x * 2), static_cast<std::size_t>(point.y * 2));
}

TEST_F(WebViewTest, ThePageIsDrawnInTheWindowClippedAndCoveredLikeAnyLayer) {
    // The web view sits in a container that clips it 150 points down; a blue overlay covers part of it.
    auto container = UIView::make<UIView>(CGRect{{0, 20}, {320, 150}});
    container->setClipsToBounds(true);
    app->window()->addSubview(container);
    webView->setFrame(CGRect{{0, 0}, {320, 504}});
    container->addSubview(webView);
    auto overlay = UIView::make<UIView>(CGRect{{0, 120}, {60, 40}});
    overlay->setBackgroundColor(UIColor::blueColor());
    app->window()->addSubview(overlay);
    // A red box at page position (20, 100), 200 x 100 CSS pixels, on a white page.
    loadHTML(
        "<html><body style='margin:0;background:#fff'>"
        "<div style='position:absolute;left:20px;top:100px;width:200px;height:100px;background:#f00'></div>"
        "</body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    // In screen points the box starts at (20, 120); the container clips it at y = 170.
    const CGPoint insideBox{150, 140};
    ASSERT_TRUE(app->waitFor([&] { return pixelAtPoint(*app->snapshot(), insideBox) == kRed; }, kEngineSeconds));
    const auto shot = app->snapshot();
    struct Probe {
        const char* what;
        CGPoint point;
        uint32_t pixel;
    };
    const Probe probes[] = {
        {"the box", insideBox, kRed},
        {"the box's right edge, inside", {218, 160}, kRed},
        {"the page right of the box", {240, 140}, kWhite},
        {"the page above the box", {150, 110}, kWhite},
        {"the box under the overlay", {40, 140}, kBlue},
        {"the box below the container's edge (clipped: the window shows)", {150, 190}, kWhite},
    };
    for (const auto& probe : probes) {
        EXPECT_EQ(pixelAtPoint(*shot, probe.point), probe.pixel) << probe.what;
    }
    // Nothing of the box is drawn below the clip, where it would be without it.
    for (CGFloat y = 172; y < 219; y += 4) EXPECT_NE(pixelAtPoint(*shot, {150, y}), kRed) << y;
}

// A view far taller than the engine's largest window (20,000 points are 40,000
// pixels): the document is still laid out and measured whole, and the page is
// drawn from its top at its own scale, not left undrawn or stretched.
TEST_F(WebViewTest, AViewTallerThanTheEnginesWindowShowsThePageFromItsTop) {
    webView->setFrame(CGRect{{0, 20}, {320, 20000}});
    loadHTML(
        "<html><body style='margin:0;background:#fff'>"
        "<div style='height:100px;background:#f00'></div><div style='height:30000px'></div></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_EQ(webView->sizeThatFits(CGSizeZero).height, 30100);
    EXPECT_EQ(evaluate("document.body.scrollHeight"), "30100");
    const CGPoint inBand{150, 20 + 50};
    ASSERT_TRUE(app->waitFor([&] { return pixelAtPoint(*app->snapshot(), inBand) == kRed; }, kEngineSeconds));
    // Stretched over the view, the 100-point band would reach 122 points down.
    EXPECT_EQ(pixelAtPoint(*app->snapshot(), {150, 20 + 110}), kWhite);
}

TEST_F(WebViewTest, ADragScrollsThePageOnlyWhileTheScrollViewAllowsIt) {
    struct Case {
        bool scrollEnabled;
        const char* scrollY;
    };
    const Case cases[] = {{true, "200"}, {false, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrollEnabled);
        recorder->lines.clear();
        webView->scrollView()->setScrollEnabled(c.scrollEnabled);
        loadHTML(
            "<html><body style='margin:0'><a href='/elsewhere' style='display:block;height:3000px'>tall</a>"
            "</body></html>");
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        recorder->lines.clear();
        // The finger moves up 200 points: the page follows it. The drag is no click on the link.
        app->drag(CGPoint{160, 400}, CGPoint{160, 200}, 0.2, 10);
        EXPECT_EQ(evaluate("window.scrollY"), c.scrollY);
        app->advance(0);
        EXPECT_TRUE(recorder->lines.empty()) << testing::PrintToString(recorder->lines);
    }
}

TEST_F(WebViewTest, TypingGoesToThePagesFocusedInputThroughTheKeyboard) {
    loadHTML(
        "<html><body style='margin:0'><input id='field' style='display:block;width:300px;height:40px'>"
        "<p id='other' style='height:100px'>text</p></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_FALSE(webView->canBecomeFirstResponder());
    // The keyboard's notifications, for observers filtered by the web view's window.
    std::vector<std::string> notices;
    auto center = NSNotificationCenter::defaultCenter();
    std::vector<id> tokens;
    for (const std::string& name :
         {std::string(UIKeyboardWillShowNotification), std::string(UIKeyboardDidShowNotification),
          std::string(UIKeyboardWillHideNotification), std::string(UIKeyboardDidHideNotification)}) {
        tokens.push_back(center->addObserverForName(
            name, app->window(), nullptr,
            [&notices](const std::shared_ptr<NSNotification>& notice) { notices.push_back(notice->name()); }));
    }
    app->tap(CGPoint{150, 20 + 20});  // the input
    ASSERT_TRUE(app->waitFor([&] { return webView->isFirstResponder(); }, kEngineSeconds));
    app->advance(0.3);  // the keyboard's slide
    EXPECT_TRUE(UIKeyboardIsVisible());
    EXPECT_TRUE(app->type("Oslo 7"));
    EXPECT_TRUE(app->key(UIKeyboardKey::Backspace));
    EXPECT_TRUE(app->type("8"));
    // The page handles the keys in order, at the engine's pace; the value wanted comes only at the end.
    const auto value = [&] { return evaluate("document.getElementById('field').value"); };
    EXPECT_TRUE(app->waitFor([&] { return value() == "Oslo 8"; }, kEngineSeconds)) << value();
    // Focus leaving the element hides the keyboard.
    evaluate("document.getElementById('field').blur()");
    ASSERT_TRUE(app->waitFor([&] { return !webView->isFirstResponder(); }, kEngineSeconds));
    app->advance(0.3);
    EXPECT_FALSE(UIKeyboardIsVisible());
    for (const auto& token : tokens) center->removeObserver(token);
    EXPECT_THAT(notices,
                ElementsAre(std::string(UIKeyboardWillShowNotification), std::string(UIKeyboardDidShowNotification),
                            std::string(UIKeyboardWillHideNotification), std::string(UIKeyboardDidHideNotification)));
    EXPECT_FALSE(app->type("x"));
    EXPECT_EQ(value(), "Oslo 8");
}

}  // namespace
}  // namespace webview_tests

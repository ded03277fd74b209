// A screen's interface file names UIWebView like any view: the class registry
// makes it with its properties, and the loaded web view loads pages.
#include <gmock/gmock.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIScrollView.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

TEST_F(WebViewTest, AnInterfaceFileMakesAWebViewWithItsProperties) {
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_WEB_NIBS);
    ASSERT_TRUE(bundle) << "the compiled fixtures are missing: " WAYMINDER_WEB_NIBS;
    auto objects = loadNibNamed(*bundle, "WebScreen", nullptr);
    ASSERT_EQ(objects->count(), 1u);
    auto screen = as<UIView>(objects->objectAtIndex(0));
    ASSERT_TRUE(screen);
    auto loaded = std::dynamic_pointer_cast<UIWebView>(screen->viewWithTag(1));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->scalesPageToFit());
    EXPECT_FALSE(loaded->isOpaque());
    EXPECT_EQ(loaded->frame(), (CGRect{{0, 44}, {320, 504}}));
    EXPECT_EQ(loaded->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The scroll view is a direct subview, as code that turns its scrolling off expects.
    ASSERT_EQ(loaded->subviews().size(), 1u);
    EXPECT_EQ(loaded->subviews().front(), loaded->scrollView());
    EXPECT_EQ(loaded->scrollView()->frame(), (CGRect{{0, 0}, {320, 504}}));

    webView->removeFromSuperview();
    webView = loaded;
    webView->setDelegate(recorder);
    app->window()->addSubview(screen);
    loadHTML("<p id='p'>loaded</p>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "loaded");
}

}  // namespace
}  // namespace webview_tests

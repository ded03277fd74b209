// The anchored view: appear and disappear calls from its moves, the height
// cap, the y-anchors in each of their modes (a table), the autoresizing cut
// while a view that holds it takes its frame, and a test file whose views
// anchor each other in a chain.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "KitViewTestApp.h"
#include "Misc/VKView.h"
#include "Misc/VKViewProxy.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

namespace vk_view_tests {

using kit_view_tests::KitViewTestApp;
using kit_view_tests::rectText;

// Checks how a view passes on its moves and frame changes, by acting on real view trees and
// comparing frames as text. The delegate class records appear calls, and taking the record empties
// it, so the next expectation sees just the new ones. The frame tests link views with
// setYAnchorFor, set the lock modes and then call setFrame, since that call is what moves the
// anchored views. The last tests load a view tree from a file and compare proxies that wrap views.
class DelegateLog : public VKViewDelegate {
public:
    std::vector<std::string> calls;
    void viewWillAppear(bool) override { calls.push_back("willAppear"); }
    void viewDidAppear(bool) override { calls.push_back("didAppear"); }
    void viewWillDisappear(bool) override { calls.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { calls.push_back("didDisappear"); }
    std::string take() {
        std::string text;
        for (const auto& c : calls) text += (text.empty() ? "" : " ") + c;
        calls.clear();
        return text;
    }
};

class VKViewTest : public ::testing::Test {
protected:
    KitViewTestApp app;
};

TEST_F(VKViewTest, MovesInAndOutOfWindowsBecomeAppearCalls) {
    auto delegate = std::make_shared<DelegateLog>();
    auto view = UIView::make<VKView>(CGRectMake(0, 0, 100, 100));
    view->setViewDelegate(delegate);
    auto holder = UIView::make(CGRectMake(0, 0, 320, 200));

    holder->addSubview(view);  // no window: nothing to tell
    EXPECT_EQ(delegate->take(), "");
    app.window()->addSubview(holder);
    EXPECT_EQ(delegate->take(), "willAppear didAppear");
    EXPECT_EQ(view->displayState(), VKViewDisplayStateDidAppear);
    EXPECT_TRUE(view->inWindow());
    app.window()->addSubview(holder);  // to the front: no move
    EXPECT_EQ(delegate->take(), "");
    view->removeFromSuperview();
    EXPECT_EQ(delegate->take(), "willDisappear didDisappear");
    EXPECT_FALSE(view->inWindow());
    // This takes the view out of the holder, because a view has one superview; removing the holder
    // below therefore does not touch the view.
    app.window()->addSubview(view);
    EXPECT_EQ(delegate->take(), "willAppear didAppear");
    holder->removeFromSuperview();  // the view itself stays: nothing
    app.window()->addSubview(holder);
    EXPECT_EQ(delegate->take(), "");
    holder->addSubview(view);  // window to holder in the same window
    EXPECT_EQ(delegate->take(), "willAppear didAppear");
    holder->removeFromSuperview();
    EXPECT_EQ(delegate->take(), "willDisappear didDisappear");

    // A gone delegate is simply not told.
    delegate.reset();
    app.window()->addSubview(holder);
    // The display state still advances with nobody to tell, so it does not depend on the delegate.
    EXPECT_EQ(view->displayState(), VKViewDisplayStateDidAppear);
}

struct AnchorCase {
    const char* name;
    // The first three flags go to the anchored view, ownLockBottom to the anchoring one.
    bool inverseLock, lockPosition, lockBottom, ownLockBottom;
    CGRect newFrame;  // of the anchoring view, from (0, 0, 320, 100)
    const char* anchored;
};

class VKViewAnchorTest : public VKViewTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(VKViewAnchorTest, AnchoredViewFollowsTheBottomEdge) {
    const auto& c = GetParam();
    auto top = UIView::make<VKView>(CGRectMake(0, 0, 320, 100));
    auto below = UIView::make<VKView>(CGRectMake(0, 100, 320, 50));
    below->setYAnchorInverseLock(c.inverseLock);
    below->setYAnchorLockPosition(c.lockPosition);
    below->setYAnchorLockBottom(c.lockBottom);
    top->setYAnchorLockBottom(c.ownLockBottom);
    top->setYAnchorFor(below);
    top->setFrame(c.newFrame);
    EXPECT_EQ(rectText(below->frame()), c.anchored);
}

// The upper view's bottom edge starts at 100 and the lower view spans 100 to 150. When the edge
// goes to 120, plain mode moves the lower view to 120, lockPosition keeps its y and adds 20 to its
// height, inverseLock keeps its bottom at 150 and raises its top to 80, and lockBottom keeps that
// bottom and lowers its top to 120. With both bottoms locked the edge goes to 130, yet the lower
// view starts at 110, shifted by just the 10 points the origin moved. A change of 0.6 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Modes, VKViewAnchorTest,
    ::testing::Values(
        AnchorCase{"grows", false, false, false, false, CGRectMake(0, 0, 320, 120), "(0 120; 320 50)"},
        AnchorCase{"moves", false, false, false, false, CGRectMake(0, 10, 320, 100), "(0 110; 320 50)"},
        AnchorCase{"lockPosition", false, true, false, false, CGRectMake(0, 0, 320, 120), "(0 100; 320 70)"},
        AnchorCase{"inverseLock", true, false, false, false, CGRectMake(0, 0, 320, 120), "(0 80; 320 70)"},
        AnchorCase{"lockBottom", false, false, true, false, CGRectMake(0, 0, 320, 120), "(0 120; 320 30)"},
        AnchorCase{"lockBottomBoth", false, false, true, true, CGRectMake(0, 10, 320, 120), "(0 110; 320 40)"},
        AnchorCase{"underOnePoint", false, false, false, false, CGRectMake(0, 0, 320, 100.6), "(0 100; 320 50)"},
        AnchorCase{"upwards", false, false, false, false, CGRectMake(0, 0, 320, 70), "(0 70; 320 50)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VKViewTest, HeightCapAndAnchorsFollowTheCutFrame) {
    auto top = UIView::make<VKView>(CGRectMake(0, 0, 320, 50));
    auto plain = UIView::make(CGRectMake(0, 50, 320, 20));
    top->setMaxHeight(100);
    top->setYAnchorFor(plain);
    top->setYAnchorFor(plain);  // once only
    top->setYAnchorFor(nullptr);
    ASSERT_EQ(top->yAnchorForArray()->count(), 1u);
    // After the null call yAnchorFor returns null, yet the list still holds plain, which goes on
    // following below.
    EXPECT_EQ(top->yAnchorFor(), nullptr);

    // The anchored view follows the capped frame, not the requested one: the bottom edge goes from
    // 50 to 100, so plain lands at 100 and not at 150.
    top->setFrame(CGRectMake(0, 0, 320, 150));
    EXPECT_EQ(rectText(top->frame()), "(0 0; 320 100)");
    EXPECT_EQ(rectText(plain->frame()), "(0 100; 320 20)");
    // The same frame again moves nothing.
    top->setFrame(CGRectMake(0, 0, 320, 100));
    EXPECT_EQ(rectText(plain->frame()), "(0 100; 320 20)");
    // A view that has gone is passed over.
    plain.reset();
    top->setFrame(CGRectMake(0, 0, 320, 80));
}

TEST_F(VKViewTest, AnchorsFollowFramesSetThroughAPlainViewAndByAutoresizing) {
    auto holder = UIView::make(CGRectMake(0, 0, 320, 100));
    auto top = UIView::make<VKView>(CGRectMake(0, 0, 320, 50));
    top->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    top->setMaxHeight(90);
    holder->addSubview(top);
    auto below = UIView::make(CGRectMake(0, 50, 320, 20));
    top->setYAnchorFor(below);

    // Calling through a UIView reference shows that the anchors hang on the virtual setFrame; a
    // method that merely hid the base one would leave below at 50.
    UIView& plain = *top;
    plain.setFrame(CGRectMake(0, 0, 320, 60));
    EXPECT_EQ(rectText(below->frame()), "(0 60; 320 20)");
    // The holder grows by 40, all of it the top's flexible height, cut to the cap.
    holder->setFrame(CGRectMake(0, 0, 320, 140));
    EXPECT_EQ(rectText(top->frame()), "(0 0; 320 90)");
    // 60 plus 40 would be 100, the cap makes it 90, and below moves by the 30 points that remain.
    EXPECT_EQ(rectText(below->frame()), "(0 90; 320 20)");
}

TEST_F(VKViewTest, ViewInsideItsAnchoredViewKeepsItsHeight) {
    // The box is anchored to a view inside it and grows with it: while the
    // box takes its frame, the inner view's flexible height and bottom margin
    // must not stretch it once more.
    auto box = UIView::make<VKView>(CGRectMake(0, 0, 320, 200));
    auto content = UIView::make<VKView>(CGRectMake(0, 0, 320, 100));
    content->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleBottomMargin);
    box->addSubview(content);
    // With its position locked, the box answers the content's 30 extra points by growing from 200
    // to 230 instead of moving down.
    box->setYAnchorLockPosition(true);
    content->setYAnchorFor(box);
    content->setFrame(CGRectMake(0, 0, 320, 130));
    EXPECT_EQ(rectText(box->frame()), "(0 0; 320 230)");
    EXPECT_EQ(rectText(content->frame()), "(0 0; 320 130)");
    // The mask is cut just while the box takes its frame, so both flags have to be back
    // afterwards.
    EXPECT_EQ(content->autoresizingMask(), UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleBottomMargin);
}

TEST_F(VKViewTest, LoadsAFileWhoseViewsAnchorEachOtherInAChain) {
    auto panel = UIView::make<VKView>(CGRectZero);
    EXPECT_EQ(panel->loadNibName(NSStr("VKTestAnchors")), panel);
    EXPECT_EQ(rectText(panel->frame()), "(0 0; 320 300)");
    const auto& subviews = panel->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    auto header = as<VKView>(subviews[0]);
    auto body = as<VKView>(subviews[1]);
    auto footer = as<UILabel>(subviews[2]);
    ASSERT_TRUE(header && body && footer);

    header->setFrame(CGRectMake(0, 0, 320, 80));
    EXPECT_EQ(rectText(body->frame()), "(0 80; 320 100)");
    // Only the header is resized; the footer starts at 180 because the body, now at 80 with height
    // 100, passes its own move on.
    EXPECT_EQ(rectText(footer->frame()), "(0 180; 320 30)");

    testing::internal::CaptureStderr();
    EXPECT_EQ(panel->loadNibName(NSStr("NoSuchAnchors")), panel);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not find any nib named NoSuchAnchors"),
              std::string::npos);
    EXPECT_EQ(panel->subviews().size(), 3u);
}

// Equality goes by the wrapped view: two proxies of one view are equal, a proxy and the bare view
// are not. The proxy does not keep its view alive, so view() is null once the last owner lets go.
TEST(VKViewProxyTest, EqualWhenTheirViewsAre) {
    auto view = UIView::make(CGRectZero);
    auto a = VKViewProxy::initWithView(view);
    EXPECT_TRUE(a->isEqual(VKViewProxy::initWithView(view)));
    EXPECT_FALSE(a->isEqual(VKViewProxy::initWithView(UIView::make(CGRectZero))));
    EXPECT_FALSE(a->isEqual(view));
    view.reset();
    EXPECT_EQ(a->view(), nullptr);
}

}  // namespace vk_view_tests

// The view tree: where views go, the move hooks in their order, windows and
// the main-thread rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSException.h"
#include "QuartzCore/CAShapeLayer.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace view_hierarchy_tests {

using Log = std::vector<std::string>;

// A window that can be named in the log. It records no hooks itself, so a view added straight to a
// window leaves no didAddSubview line.
class NamedWindow : public UIWindow {
public:
    // Arguments after the frame in UIView::make reach this constructor. In the initializer the
    // outer name is the member and the inner one the parameter.
    explicit NamedWindow(std::string name) : name(std::move(name)) {}
    std::string name;
};

// Records its move hooks under its name.
class HookView : public UIView {
public:
    // The log is shared by the views of a scene, so calls on different views end up in one list in
    // the order they happen.
    HookView(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}

    // The new superview comes as the argument, nil on removal, because the view has not moved yet.
    void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override {
        log_->push_back(name_ + " willMoveToSuperview " + nameOf(superview.get()));
    }
    // The superview is read from the view and not passed in, so the line also shows that the link
    // was already updated when the hook ran.
    void didMoveToSuperview() override { log_->push_back(name_ + " didMoveToSuperview " + nameOf(superview().get())); }
    void willMoveToWindow(const std::shared_ptr<UIWindow>& window) override {
        log_->push_back(name_ + " willMoveToWindow " + nameOf(window.get()));
    }
    // As with the superview, the view is asked for its window here, so a hook that ran too early
    // would log the old one.
    void didMoveToWindow() override { log_->push_back(name_ + " didMoveToWindow " + nameOf(window().get())); }
    void didAddSubview(const std::shared_ptr<UIView>& subview) override {
        log_->push_back(name_ + " didAddSubview " + nameOf(subview.get()));
    }
    void willRemoveSubview(const std::shared_ptr<UIView>& subview) override {
        log_->push_back(name_ + " willRemoveSubview " + nameOf(subview.get()));
    }

    // The dynamic casts let views and windows be named through a plain UIView pointer. A view of
    // another class gives "?", which matches no expected line.
    static std::string nameOf(const UIView* view) {
        if (!view) return "nil";
        if (auto* hook = dynamic_cast<const HookView*>(view)) return hook->name_;
        if (auto* window = dynamic_cast<const NamedWindow*>(view)) return window->name;
        return "?";
    }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

// Two windows, each with a container; a view "v" with a child "c".
struct HookScene {
    // Members are initialised in the order of declaration, so the log has to come before the views
    // that are given a pointer to it.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<UIWindow> w1 = UIView::make<NamedWindow>(CGRectMake(0, 0, 320, 568), "w1");
    std::shared_ptr<UIWindow> w2 = UIView::make<NamedWindow>(CGRectMake(0, 0, 320, 568), "w2");
    std::shared_ptr<UIView> p1 = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "p1", log);
    std::shared_ptr<UIView> p2 = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "p2", log);
    // This container is never put into a window by the constructor, for the case where a view
    // gains a superview but no window.
    std::shared_ptr<UIView> loose = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "loose", log);
    std::shared_ptr<UIView> v = UIView::make<HookView>(CGRectMake(0, 0, 10, 10), "v", log);
    std::shared_ptr<UIView> c = UIView::make<HookView>(CGRectMake(0, 0, 5, 5), "c", log);

    // Building the scene runs hooks as well, so the log is emptied at the end. The view v stays
    // without a superview, with c already inside it.
    HookScene() {
        w1->addSubview(p1);
        w2->addSubview(p2);
        v->addSubview(c);
        log->clear();
    }
};

TEST(ViewHierarchy, MoveHooksRunInThePlatformsOrder) {
    struct Case {
        const char* name;
        // It may be empty, when a case starts from the plain scene; the step under test is present
        // in each case.
        std::function<void(HookScene&)> setUp;
        std::function<void(HookScene&)> act;
        Log expected;
    };
    // The superview hooks enclose the window hooks, and the whole subtree hears willMoveToWindow
    // before the first didMoveToWindow. On a move between parents the old one is told first and
    // the view goes straight to the new one, without a stop at nil. The window hooks run when the
    // window changes, so a move within w1 has none.
    const std::vector<Case> cases = {
        {"into a window",
         nullptr,
         [](HookScene& s) { s.p1->addSubview(s.v); },
         {"v willMoveToSuperview p1", "v willMoveToWindow w1", "c willMoveToWindow w1", "v didMoveToWindow w1",
          "c didMoveToWindow w1", "v didMoveToSuperview p1", "p1 didAddSubview v"}},
        {"out of a window",
         [](HookScene& s) { s.p1->addSubview(s.v); },
         [](HookScene& s) { s.v->removeFromSuperview(); },
         {"p1 willRemoveSubview v", "v willMoveToSuperview nil", "v willMoveToWindow nil", "c willMoveToWindow nil",
          "v didMoveToWindow nil", "c didMoveToWindow nil", "v didMoveToSuperview nil"}},
        {"from one window to another",
         [](HookScene& s) { s.p1->addSubview(s.v); },
         [](HookScene& s) { s.p2->addSubview(s.v); },
         {"p1 willRemoveSubview v", "v willMoveToSuperview p2", "v willMoveToWindow w2", "c willMoveToWindow w2",
          "v didMoveToWindow w2", "c didMoveToWindow w2", "v didMoveToSuperview p2", "p2 didAddSubview v"}},
        {"outside any window: no window hooks",
         nullptr,
         [](HookScene& s) { s.loose->addSubview(s.v); },
         {"v willMoveToSuperview loose", "v didMoveToSuperview loose", "loose didAddSubview v"}},
        {"within one window: superview hooks only",
         [](HookScene& s) { s.p1->addSubview(s.v); },
         [](HookScene& s) { s.w1->addSubview(s.v); },
         {"p1 willRemoveSubview v", "v willMoveToSuperview w1", "v didMoveToSuperview w1"}},
        {"reordering among siblings: no hooks",
         [](HookScene& s) {
             // Two siblings are needed, both for an order to change and for the exchange of
             // indexes 0 and 1 to be in range.
             s.p1->addSubview(s.v);
             s.p1->addSubview(s.loose);
         },
         [](HookScene& s) {
             // The order goes from v, loose to loose, v, then back, then to loose, v again by the
             // exchange. Adding v once more to its own superview counts as reordering, so it is
             // silent too.
             s.p1->bringSubviewToFront(s.v.get());
             s.p1->sendSubviewToBack(s.v.get());
             s.p1->exchangeSubviewAtIndex(0, 1);
             s.p1->addSubview(s.v);
         },
         {}},
        {"removing a view without a superview: nothing", nullptr, [](HookScene& s) { s.v->removeFromSuperview(); }, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new scene for each case keeps one case's moves from affecting the next.
        HookScene scene;
        // Calling an empty std::function throws, so the missing set-up is checked for first.
        if (test.setUp) test.setUp(scene);
        // The set-up's own moves are logged as well; without clearing them they would stand before
        // the expected lines.
        scene.log->clear();
        test.act(scene);
        EXPECT_EQ(*scene.log, test.expected);
    }
}

TEST(ViewHierarchy, OffTheMainThreadEveryEntryRaises) {
    auto view = UIView::make(CGRectMake(0, 0, 10, 10));
    auto other = UIView::make(CGRectMake(0, 0, 10, 10));
    // The calls are stored here and run later on another thread. They cover changes to a view, a
    // query that changes nothing, and the making of a new view, which has no existing object to
    // ask.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"setFrame", [&] { view->setFrame(CGRectMake(1, 1, 1, 1)); }},
        {"addSubview", [&] { view->addSubview(other); }},
        {"setNeedsDisplay", [&] { view->setNeedsDisplay(); }},
        {"hitTest", [&] { (void)view->hitTest(CGPointMake(1, 1), nullptr); }},
        {"make", [&] { (void)UIView::make(CGRectZero); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // It stays empty when nothing is raised, and then differs from the expected name.
        std::string raised;
        std::thread thread([&] {
            // The exception has to be caught on the thread that raised it: one that leaves a
            // thread's function ends the whole process.
            try {
                call();
            } catch (const NSExceptionError& e) {
                raised = e.name();
            }
        });
        // Joining before the read makes the thread's write to the string visible here and keeps
        // the captured references valid while it runs.
        thread.join();
        EXPECT_EQ(raised, std::string(NSInternalInconsistencyException));
    }
    // The check comes before the work: neither the new frame nor the subview was taken over by the
    // calls that raised.
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 10, 10)));
    EXPECT_TRUE(view->subviews().empty());
}

// Four siblings a, b, c, d under one superview, after an operation: the
// subviews' order, which the layers' order must follow.
TEST(ViewHierarchy, PlacementOperationsOrderSubviewsAndTheirLayers) {
    struct Case {
        const char* name;
        std::function<void(UIView& parent, const std::vector<std::shared_ptr<UIView>>& v)> act;
        std::string expected;
    };
    // Views 0 to 3 are the siblings a to d, 4 is e and 5 is f, neither of them in the parent. An
    // index for a view already there counts after it is taken out: moving a to 2 leaves b, c, d
    // and then gives b, c, a, d. An index past the end means on top, and the two indexes of an
    // exchange may come in either order.
    const std::vector<Case> cases = {
        {"insert a new view at an index", [](UIView& p, auto& v) { p.insertSubviewAtIndex(v[4], 1); }, "aebcd"},
        {"insert past the end", [](UIView& p, auto& v) { p.insertSubviewAtIndex(v[4], 99); }, "abcde"},
        {"move a subview to an index", [](UIView& p, auto& v) { p.insertSubviewAtIndex(v[0], 2); }, "bcad"},
        {"above a sibling", [](UIView& p, auto& v) { p.insertSubviewAbove(v[4], v[1].get()); }, "abecd"},
        {"a lower subview above a sibling", [](UIView& p, auto& v) { p.insertSubviewAbove(v[0], v[2].get()); }, "bcad"},
        {"a higher subview above a sibling", [](UIView& p, auto& v) { p.insertSubviewAbove(v[3], v[0].get()); },
         "adbc"},
        {"below a sibling", [](UIView& p, auto& v) { p.insertSubviewBelow(v[4], v[1].get()); }, "aebcd"},
        {"a lower subview below a sibling", [](UIView& p, auto& v) { p.insertSubviewBelow(v[0], v[3].get()); }, "bcad"},
        {"a higher subview below a sibling", [](UIView& p, auto& v) { p.insertSubviewBelow(v[3], v[1].get()); },
         "adbc"},
        {"above a view that is no sibling: on top", [](UIView& p, auto& v) { p.insertSubviewAbove(v[4], v[5].get()); },
         "abcde"},
        {"below a view that is no sibling: at the bottom",
         [](UIView& p, auto& v) { p.insertSubviewBelow(v[4], v[5].get()); }, "eabcd"},
        {"exchange", [](UIView& p, auto&) { p.exchangeSubviewAtIndex(0, 2); }, "cbad"},
        {"exchange neighbours", [](UIView& p, auto&) { p.exchangeSubviewAtIndex(3, 2); }, "abdc"},
        {"bring to front", [](UIView& p, auto& v) { p.bringSubviewToFront(v[1].get()); }, "acdb"},
        {"send to back", [](UIView& p, auto& v) { p.sendSubviewToBack(v[2].get()); }, "cabd"},
        {"bring a stranger to front: nothing", [](UIView& p, auto& v) { p.bringSubviewToFront(v[4].get()); }, "abcd"},
        {"add a subview again: on top", [](UIView& p, auto& v) { p.addSubview(v[0]); }, "bcda"},
        {"remove", [](UIView&, auto& v) { v[1]->removeFromSuperview(); }, "acd"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto parent = UIView::make(CGRectMake(0, 0, 100, 100));
        std::vector<std::shared_ptr<UIView>> views;
        for (long tag = 0; tag < 6; ++tag) {
            views.push_back(UIView::make(CGRectMake(0, 0, 10, 10)));
            // The tag is the letter's character code, so the order of the subviews can be read
            // back as a word such as "bcad".
            views.back()->setTag('a' + tag);
        }
        // The last two views stay outside the parent, as the new view and the stranger of the
        // cases.
        for (int i = 0; i < 4; ++i) parent->addSubview(views[i]);
        test.act(*parent, views);
        std::string order, layerOrder;
        for (const auto& subview : parent->subviews()) order += static_cast<char>(subview->tag());
        for (const auto& sublayer : parent->layer()->sublayers()) {
            // A layer has no tag here, so it is traced back to its view by identity. A layer
            // missing from the parent, or one out of place, changes the word.
            for (const auto& view : views) {
                if (view->layer() == sublayer) layerOrder += static_cast<char>(view->tag());
            }
        }
        EXPECT_EQ(order, test.expected);
        EXPECT_EQ(layerOrder, test.expected);
        // The way up has to agree with the list downwards after each operation, also for views
        // that were moved or newly added.
        for (const auto& subview : parent->subviews()) EXPECT_EQ(subview->superview(), parent);
    }
}

TEST(ViewHierarchy, BadPlacementsRaiseAndChangeNothing) {
    auto top = UIView::make(CGRectMake(0, 0, 100, 100));
    auto middle = UIView::make(CGRectMake(0, 0, 50, 50));
    auto leaf = UIView::make(CGRectMake(0, 0, 10, 10));
    top->addSubview(middle);
    middle->addSubview(leaf);
    // A view inside itself, or an ancestor inside its descendant, would close a loop: walks up or
    // down the tree would not end, and the views would keep one another alive.
    EXPECT_RAISES(NSInvalidArgumentException, middle->addSubview(middle));
    EXPECT_RAISES(NSInvalidArgumentException, leaf->addSubview(top));
    EXPECT_RAISES(NSInvalidArgumentException, top->addSubview(nullptr));
    // The top view has one subview, so index 0 exists and index 1 does not; one bad index is
    // enough to raise.
    EXPECT_RAISES(NSRangeException, top->exchangeSubviewAtIndex(0, 1));
    // The lists are compared by pointer, so the very same views must still be in their places
    // after the four refusals.
    EXPECT_EQ(top->subviews(), std::vector<std::shared_ptr<UIView>>{middle});
    EXPECT_EQ(middle->subviews(), std::vector<std::shared_ptr<UIView>>{leaf});
    // The refused attempt to put the top view into the leaf must not leave half a link, with a
    // superview set but no entry in its list.
    EXPECT_EQ(top->superview(), nullptr);
}

TEST(ViewHierarchy, ViewsAreHeldDownwardsAndFoundByTag) {
    auto top = UIView::make(CGRectMake(0, 0, 100, 100));
    auto left = UIView::make(CGRectMake(0, 0, 50, 50));
    auto right = UIView::make(CGRectMake(50, 0, 50, 50));
    auto deep = UIView::make(CGRectMake(0, 0, 10, 10));
    left->setTag(7);
    // The tag 7 is used twice on purpose, so that the result depends on where the search starts
    // and in which order it goes.
    deep->setTag(7);
    right->setTag(8);
    top->addSubview(left);
    top->addSubview(right);
    right->addSubview(deep);
    EXPECT_EQ(top->viewWithTag(7), left) << "depth first in subview order";
    // The search stays within the receiver's subtree, so from here the other view with tag 7 is
    // not reachable.
    EXPECT_EQ(right->viewWithTag(7), deep);
    // Tags are 0 unless set, and the search begins with the receiver itself, so the top view finds
    // itself.
    EXPECT_EQ(top->viewWithTag(0), top);
    EXPECT_EQ(top->viewWithTag(9), nullptr);
    EXPECT_TRUE(deep->isDescendantOfView(top.get()));
    EXPECT_FALSE(top->isDescendantOfView(deep.get()));

    // The weak pointer watches the view without keeping it alive, so once the local pointer is
    // gone its superview's hold is what counts.
    std::weak_ptr<UIView> weakDeep = deep;
    deep.reset();
    EXPECT_FALSE(weakDeep.expired()) << "held by its superview";
    std::weak_ptr<UIView> weakTop = top;
    // The two children are still held by local variables here. If they held their superview
    // strongly, it would not be freed.
    top.reset();
    EXPECT_TRUE(weakTop.expired()) << "not held by its subviews";
    // A view that outlives its superview reports nil and not a pointer to freed memory.
    EXPECT_EQ(right->superview(), nullptr);
}

TEST(ViewHierarchy, HitTestingFindsTheFrontmostDeepestViewThatTakesTouches) {
    // A window with a container at (10, 10, 200, 200) holding, back to front:
    // back (0, 0, 100, 100), front (50, 50, 100, 100); and a transformed view.
    struct Scene {
        // The window starts at (0, 0), so points in the cases are the same in the window and on
        // the screen.
        std::shared_ptr<UIWindow> window = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 568));
        std::shared_ptr<UIView> container = UIView::make(CGRectMake(10, 10, 200, 200));
        std::shared_ptr<UIView> back = UIView::make(CGRectMake(0, 0, 100, 100));
        std::shared_ptr<UIView> front = UIView::make(CGRectMake(50, 50, 100, 100));
        // In the window it covers (200, 200) to (250, 250), while the container ends at (210,
        // 210). So (205, 205) is in both and (225, 225) is in the part that sticks out.
        std::shared_ptr<UIView> beyond = UIView::make(CGRectMake(190, 190, 50, 50));
        std::shared_ptr<UIView> scaled = UIView::make(CGRectMake(250, 400, 20, 20));
        std::shared_ptr<UIView> turned = UIView::make(CGRectMake(230, 90, 40, 20));
        std::shared_ptr<UIView> scroller = UIView::make(CGRectMake(0, 300, 100, 100));
        std::shared_ptr<UIView> row = UIView::make(CGRectMake(0, 50, 100, 20));
        Scene() {
            // A hidden window takes no touches, as the last case shows, so it has to be shown
            // before the other points can hit anything.
            window->setHidden(false);
            window->addSubview(container);
            container->addSubview(back);
            container->addSubview(front);
            container->addSubview(beyond);
            window->addSubview(scaled);
            scaled->setTransform(CGAffineTransformMakeScale(3, 3));  // covers (230, 380)-(290, 440)
            window->addSubview(turned);
            turned->setTransform(CGAffineTransformMakeRotation(1.5707963267948966));  // covers (240, 80)-(260, 120)
            window->addSubview(scroller);
            scroller->setBounds(CGRectMake(0, 50, 100, 100));  // shows the row at its top
            scroller->addSubview(row);
        }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        CGPoint point;
        // The expected view is looked up through a function because each case builds its own
        // scene, whose views do not exist yet when the table is made.
        std::function<UIView*(Scene&)> expected;
    };
    // The point (80, 80) is (70, 70) in the container, inside both back and front, and the later
    // subview wins. The scaled and turned cases use points on which the frame before the transform
    // and the area after it disagree: (250, 115) lies below the unturned frame, which ends at y =
    // 110, but inside the turned one. For the scrolled row, (10, 305) is y = 5 + 50 = 55 in the
    // scroller's coordinates, within the row's 50 to 70.
    const std::vector<Case> cases = {
        {"only the back view", nullptr, {20, 20}, [](Scene& s) { return s.back.get(); }},
        {"both: the front one", nullptr, {80, 80}, [](Scene& s) { return s.front.get(); }},
        {"the container itself", nullptr, {200, 30}, [](Scene& s) { return s.container.get(); }},
        {"a hidden view is passed over",
         [](Scene& s) { s.front->setHidden(true); },
         {80, 80},
         [](Scene& s) { return s.back.get(); }},
        {"so is a nearly transparent one",
         [](Scene& s) { s.front->setAlpha(0.005); },
         {80, 80},
         [](Scene& s) { return s.back.get(); }},
        {"but not a faint one",
         [](Scene& s) { s.front->setAlpha(0.02); },
         {80, 80},
         [](Scene& s) { return s.front.get(); }},
        {"nor one with interaction off, nor what it holds",
         [](Scene& s) { s.container->setUserInteractionEnabled(false); },
         {80, 80},
         [](Scene& s) { return s.window.get(); }},
        {"a subview outside its superview's bounds", nullptr, {225, 225}, [](Scene& s) { return s.window.get(); }},
        {"inside both", nullptr, {205, 205}, [](Scene& s) { return s.beyond.get(); }},
        {"a scaled view by its transformed area", nullptr, {235, 385}, [](Scene& s) { return s.scaled.get(); }},
        {"a turned view by its turned area", nullptr, {250, 115}, [](Scene& s) { return s.turned.get(); }},
        {"beside a turned view, inside its unturned frame",
         nullptr,
         {235, 100},
         [](Scene& s) { return s.window.get(); }},
        {"a scrolled view's content where it shows", nullptr, {10, 305}, [](Scene& s) { return s.row.get(); }},
        {"outside the window", nullptr, {-5, 30}, [](Scene&) { return static_cast<UIView*>(nullptr); }},
        {"a hidden window takes no touches",
         [](Scene& s) { s.window->setHidden(true); },
         {20, 20},
         [](Scene&) { return static_cast<UIView*>(nullptr); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Scene scene;
        if (test.change) test.change(scene);
        // The hit is compared by identity, and nil is a valid answer, for a point outside the
        // window or a window that is hidden.
        auto hit = scene.window->hitTest(test.point, nullptr);
        EXPECT_EQ(hit.get(), test.expected(scene));
    }
}

class ShapeBackedView : public UIView {
protected:
    // The view asks this method for its layer while it is being initialised, so overriding it is
    // how a subclass chooses the layer's class.
    std::shared_ptr<CALayer> makeLayer() const override { return CAShapeLayer::layer(); }
};

class NoLayerView : public UIView {
protected:
    // Returning nil stands for a subclass that fails to provide a layer, which the initialisation
    // has to refuse.
    std::shared_ptr<CALayer> makeLayer() const override { return nullptr; }
};

TEST(ViewHierarchy, TheInitStepMakesTheLayerAndAttachesTheView) {
    auto view = UIView::make<ShapeBackedView>(CGRectMake(1, 2, 30, 40));
    // An assertion is used because the checks after it read from the layer and make no sense
    // without it.
    ASSERT_TRUE(isKind<CAShapeLayer>(view->layer()));
    // The view is cast to its delegate base first, so that both sides are pointers of the same
    // type to the same part of the object.
    EXPECT_EQ(view->layer()->delegate().get(), static_cast<CALayerDelegate*>(view.get()));
    // A new layer's scale is 1 by default, so the 2 shows that the view set it while attaching the
    // layer.
    EXPECT_EQ(view->layer()->contentsScale(), 2);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(1, 2, 30, 40)));
    // Initialising a second time is refused before anything changes; otherwise the frame checked
    // next would have become zero.
    EXPECT_RAISES(NSInternalInconsistencyException, view->initWithFrame(CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(1, 2, 30, 40)));
    EXPECT_RAISES(NSInternalInconsistencyException, UIView::make<NoLayerView>(CGRectZero));
}

}  // namespace view_hierarchy_tests

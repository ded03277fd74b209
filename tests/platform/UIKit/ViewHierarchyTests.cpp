// The view tree: where views go, the move hooks in their order, windows and
// the main-thread rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSException.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace view_hierarchy_tests {

using Log = std::vector<std::string>;

class NamedWindow : public UIWindow {
public:
    explicit NamedWindow(std::string name) : name(std::move(name)) {}
    std::string name;
};

// Records its move hooks under its name.
class HookView : public UIView {
public:
    HookView(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}

    void willMoveToSuperview(const std::shared_ptr<UIView>& superview) override {
        log_->push_back(name_ + " willMoveToSuperview " + nameOf(superview.get()));
    }
    void didMoveToSuperview() override { log_->push_back(name_ + " didMoveToSuperview " + nameOf(superview().get())); }
    void willMoveToWindow(const std::shared_ptr<UIWindow>& window) override {
        log_->push_back(name_ + " willMoveToWindow " + nameOf(window.get()));
    }
    void didMoveToWindow() override { log_->push_back(name_ + " didMoveToWindow " + nameOf(window().get())); }
    void didAddSubview(const std::shared_ptr<UIView>& subview) override {
        log_->push_back(name_ + " didAddSubview " + nameOf(subview.get()));
    }
    void willRemoveSubview(const std::shared_ptr<UIView>& subview) override {
        log_->push_back(name_ + " willRemoveSubview " + nameOf(subview.get()));
    }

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
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<UIWindow> w1 = UIView::make<NamedWindow>(CGRectMake(0, 0, 320, 568), "w1");
    std::shared_ptr<UIWindow> w2 = UIView::make<NamedWindow>(CGRectMake(0, 0, 320, 568), "w2");
    std::shared_ptr<UIView> p1 = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "p1", log);
    std::shared_ptr<UIView> p2 = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "p2", log);
    std::shared_ptr<UIView> loose = UIView::make<HookView>(CGRectMake(0, 0, 100, 100), "loose", log);
    std::shared_ptr<UIView> v = UIView::make<HookView>(CGRectMake(0, 0, 10, 10), "v", log);
    std::shared_ptr<UIView> c = UIView::make<HookView>(CGRectMake(0, 0, 5, 5), "c", log);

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
        std::function<void(HookScene&)> setUp;
        std::function<void(HookScene&)> act;
        Log expected;
    };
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
             s.p1->addSubview(s.v);
             s.p1->addSubview(s.loose);
         },
         [](HookScene& s) {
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
        HookScene scene;
        if (test.setUp) test.setUp(scene);
        scene.log->clear();
        test.act(scene);
        EXPECT_EQ(*scene.log, test.expected);
    }
}

TEST(ViewHierarchy, OffTheMainThreadEveryEntryRaises) {
    auto view = UIView::make(CGRectMake(0, 0, 10, 10));
    auto other = UIView::make(CGRectMake(0, 0, 10, 10));
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"setFrame", [&] { view->setFrame(CGRectMake(1, 1, 1, 1)); }},
        {"addSubview", [&] { view->addSubview(other); }},
        {"setNeedsDisplay", [&] { view->setNeedsDisplay(); }},
        {"hitTest", [&] { (void)view->hitTest(CGPointMake(1, 1), nullptr); }},
        {"make", [&] { (void)UIView::make(CGRectZero); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        std::string raised;
        std::thread thread([&] {
            try {
                call();
            } catch (const NSExceptionError& e) {
                raised = e.name();
            }
        });
        thread.join();
        EXPECT_EQ(raised, std::string(NSInternalInconsistencyException));
    }
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 10, 10)));
    EXPECT_TRUE(view->subviews().empty());
}

}  // namespace view_hierarchy_tests

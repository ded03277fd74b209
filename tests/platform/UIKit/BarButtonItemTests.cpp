// Bar button items: the system items, the button an item shows and keeps up
// to date, its action with the item as the sender, and custom views.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace bar_button_item_tests {

// A missing title reads as "(nil)", so the expected titles can be plain strings and an item
// without a title can be compared like the others.
std::string textOf(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }

// A target that notes what it was sent; registered with a named action so
// that an item without a target finds it up the responder chain.
class ItemTarget : public UIView {
public:
    // Must stay the same string as the name in registerItemTestClasses, which holds the
    // closeTapped: action for this class.
    std::string className() const override { return "BarButtonItemTestsTarget"; }
    // One entry per action, in order of arrival. The tests compare the list or its size, so a
    // second delivery fails as surely as a missing one.
    std::vector<std::string> received;
};

void registerItemTestClasses() {
    // SetUp runs before each test, but the class is to be registered once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "BarButtonItemTestsTarget",
                         .superclassName = "UIView",
                         .actions = {{"closeTapped:", [](const id& target, const id& sender, const id&) {
                                          // The sender is cast to the item, not to the button that
                                          // was tapped. The title is read when the action arrives,
                                          // so an item titled "Close" gives "closeTapped: Close".
                                          auto item = as<UIBarButtonItem>(sender);
                                          as<ItemTarget>(target)->received.push_back("closeTapped: " +
                                                                                     textOf(item->title()));
                                      }}}});
    });
}

class BarButtonItem : public ::testing::Test {
protected:
    void SetUp() override {
        registerItemTestClasses();
        controller_log::registerScreenTestsApp();
        // Assigns through the returned reference, so a maker set by an earlier test does not carry
        // over into this one.
        controller_log::rootMaker() = nullptr;
    }
};

TEST_F(BarButtonItem, SystemItems) {
    struct Case {
        UIBarButtonSystemItem systemItem;
        const char* title;
        UIBarButtonItemStyle style;
        // True for items that only take up room: they have no title and no view.
        bool space;
    };
    const Case cases[] = {
        {UIBarButtonSystemItemDone, "Done", UIBarButtonItemStyleDone, false},
        {UIBarButtonSystemItemCancel, "Cancel", UIBarButtonItemStyleBordered, false},
        {UIBarButtonSystemItemSave, "Save", UIBarButtonItemStyleBordered, false},
        {UIBarButtonSystemItemFlexibleSpace, "(nil)", UIBarButtonItemStylePlain, true},
        {UIBarButtonSystemItemFixedSpace, "(nil)", UIBarButtonItemStylePlain, true},
    };
    for (const auto& c : cases) {
        auto item = UIBarButtonItem::initWithBarButtonSystemItem(c.systemItem, nullptr, "");
        EXPECT_EQ(textOf(item->title()), c.title) << c.title;
        EXPECT_EQ(item->style(), c.style) << c.title;
        EXPECT_EQ(item->isSpace(), c.space) << c.title;
        EXPECT_EQ(item->systemItem(), c.systemItem);
        // Spaces stop here, because the button checks below need a view.
        if (c.space) {
            EXPECT_EQ(item->view(), nullptr);
            continue;
        }
        // The cast gives null for a missing view and for one that is not a button; the assertion
        // then ends the test before the pointer is used.
        auto button = std::dynamic_pointer_cast<UIButton>(item->view());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(item->view(), button) << "made once";
        EXPECT_EQ(textOf(button->currentTitle()), c.title);
        EXPECT_EQ(button->titleLabel()->font(), c.style == UIBarButtonItemStyleDone ? UIFont::boldSystemFontOfSize(17)
                                                                                    : UIFont::systemFontOfSize(17));
        EXPECT_EQ(button->frame().size.height, kUIBarButtonItemHeight);
    }
    EXPECT_RAISES(NSInvalidArgumentException,
                  UIBarButtonItem::initWithBarButtonSystemItem(static_cast<UIBarButtonSystemItem>(2), nullptr, ""));
    // A function given as the action needs its target up front, so a null one raises. A named
    // action may leave the target out, as "closeTapped:" does further down.
    EXPECT_RAISES(NSInvalidArgumentException,
                  UIBarButtonItem::initWithTitle("x", UIBarButtonItemStylePlain, nullptr,
                                                 "send:", [](const id&, const id&, const id&) {}));
}

// The item's button follows the item: a longer title widens it and the bar
// places it again; disabled, it takes no taps; a fixed width wins.
TEST_F(BarButtonItem, ButtonFollowsTheItemInsideItsBar) {
    UITestApp app("ScreenTestsApp");
    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 20, 320, 44));
    app.window()->addSubview(bar);
    // Never added to the window, so what it receives comes straight from the item and not by way
    // of the responder chain.
    auto target = UIView::make<ItemTarget>(CGRectZero);
    // Notes the sender's class and whether an event came along. The expected "send:
    // UIBarButtonItem" has no " event" ending, so the event argument is null.
    auto item = UIBarButtonItem::initWithTitle(
        "Send", UIBarButtonItemStyleDone, target, "send:", [](const id& receiver, const id& sender, const id& event) {
            as<ItemTarget>(receiver)->received.push_back(
                std::string("send: ") + (sender ? sender->className() : "nil") + (event ? " event" : ""));
        });
    auto navigationItem = UINavigationItem::initWithTitle("Compose");
    navigationItem->setRightBarButtonItem(item);
    bar->pushNavigationItem(navigationItem, false);
    // Held for the whole test: the later checks read this same pointer, so they show that the item
    // updates its button in place and does not make a new one.
    const auto button = item->view();
    const CGFloat shortWidth = button->frame().size.width;
    EXPECT_EQ(CGRectGetMaxX(button->frame()), 320 - kUINavigationBarEdgeMargin);

    app.tap(button);
    EXPECT_EQ(target->received, std::vector<std::string>{"send: UIBarButtonItem"}) << "the item is the sender";

    item->setEnabled(false);
    app.tap(button);
    EXPECT_EQ(target->received.size(), 1u) << "disabled";
    EXPECT_FALSE(std::static_pointer_cast<UIButton>(button)->isEnabled());
    item->setEnabled(true);

    item->setTitle("Send it now");
    // Lays the bar out now, since the frame is read on the next lines. The right edge stays at 320
    // less the margin, so the extra width goes to the left.
    bar->layoutIfNeeded();
    EXPECT_GT(button->frame().size.width, shortWidth);
    EXPECT_EQ(CGRectGetMaxX(button->frame()), 320 - kUINavigationBarEdgeMargin) << "placed again";

    item->setWidth(60);
    bar->layoutIfNeeded();
    EXPECT_EQ(button->frame().size.width, 60);

    // The bar's tint colours the item's title.
    bar->setTintColor(UIColor::redColor());
    EXPECT_EQ(std::static_pointer_cast<UIButton>(button)->tintColor(), UIColor::redColor());
}

// Without a target the action goes up the responder chain from the first
// responder; with no action the tap sends nothing.
TEST_F(BarButtonItem, ActionWithoutTargetGoesUpTheChain) {
    class Focus : public UIView {
    public:
        // This class is not registered above, so it goes by the name of its base class.
        std::string className() const override { return "UIView"; }
        bool canBecomeFirstResponder() const override { return true; }
    };
    UITestApp app("ScreenTestsApp");
    auto handler = UIView::make<ItemTarget>(CGRectMake(0, 100, 320, 200));
    auto focus = UIView::make<Focus>(CGRectMake(0, 0, 10, 10));
    // The handler has to be an ancestor of the first responder to be on its chain. The bar is
    // added to the window beside it, so a search starting from the tapped button would not pass
    // the handler.
    handler->addSubview(focus);
    app.window()->addSubview(handler);
    // Comes after the views are in the window, and must succeed: the chain searched below starts
    // at this view.
    ASSERT_TRUE(focus->becomeFirstResponder());

    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 20, 320, 44));
    app.window()->addSubview(bar);
    auto navigationItem = UINavigationItem::initWithTitle("Feedback");
    auto close = UIBarButtonItem::initWithTitle("Close", UIBarButtonItemStylePlain, nullptr, "closeTapped:");
    navigationItem->setLeftBarButtonItem(close);
    auto inert = UIBarButtonItem::initWithTitle("Inert", UIBarButtonItemStylePlain, nullptr, "");
    navigationItem->setRightBarButtonItem(inert);
    bar->pushNavigationItem(navigationItem, false);

    app.tap(close->view());
    app.tap(inert->view());
    // Checked after both taps, so the single entry shows that "Close" was delivered once and that
    // "Inert" added nothing.
    EXPECT_EQ(handler->received, std::vector<std::string>{"closeTapped: Close"});
    EXPECT_FALSE(inert->sendAction());
}

// A custom view is the item's view as it is; replacing it swaps the view in the bar.
TEST_F(BarButtonItem, CustomViewIsShownAsItIs) {
    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    // The origin of 50, 50 is there to be replaced: the bar keeps the view's size and sets its
    // position.
    auto first = UIView::make(CGRectMake(50, 50, 36, 24));
    auto item = UIBarButtonItem::initWithCustomView(first);
    auto navigationItem = std::make_shared<UINavigationItem>();
    navigationItem->setLeftBarButtonItem(item);
    bar->pushNavigationItem(navigationItem, false);
    EXPECT_EQ(item->view(), first);
    // Already placed by the push, without a layout call. The view is centred in the bar's height:
    // (44 - 24) / 2 = 10.
    EXPECT_TRUE(CGRectEqualToRect(first->frame(), CGRectMake(8, 10, 36, 24)));

    auto second = UIView::make(CGRectMake(0, 0, 20, 20));
    item->setCustomView(second);
    // The swap is checked after a layout pass: the old view must have left the bar, and the new
    // one is centred by its own height, (44 - 20) / 2 = 12, at the same left edge of 8.
    bar->layoutIfNeeded();
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), bar);
    EXPECT_TRUE(CGRectEqualToRect(second->frame(), CGRectMake(8, 12, 20, 20)));
}

}  // namespace bar_button_item_tests

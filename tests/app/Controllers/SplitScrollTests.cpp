// The front page's pager in a test window, driven on the manual clock: the
// interface file and the layout of pages and strips, the strip during and
// after swipes between pages of the same and of different classes, scrolls by
// code, removals before, at and after the page shown, insertion and
// replacement (also past the end), dropping and restoring the views with
// operations meanwhile, and the pages' taps and buttons reaching the owner.
// The pages are small test pages of the banner base, of three classes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBSplitScrollControllerDelegate.h"
#include "Foundation/NSNumber.h"
#include "QuartzCore/CALayer.h"
#include "ScreenTest.h"
#include "TestSupport/ConsoleCapture.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITouch.h"

namespace split_scroll_tests {

using kit_view_tests::rectText;

constexpr double kSlot = 320;
// Where the test mounts the pager: the pages below the status bar, the strip under them.
constexpr CGRect kPagesFrame = {{0, 20}, {320, 310}};
constexpr CGRect kStripFrame = {{0, 340}, {320, 200}};
// Every test page is 300 x 280, so it sits at (i x 320 + 10, 15) in its slot;
// its strip is 320 x 60 with one button.
constexpr CGSize kPageSize = {300, 280};
constexpr CGFloat kStripHeight = 60;

// A page of the banner base with a view of its own size and, unless told
// otherwise, a strip holding one button wired to handleButton: as an
// interface file wires the pages' buttons. Kind makes a class of its own.
class TestPageBase : public ORBFrontPageBannerController {
public:
    std::string name;
    bool withStrip = true;
    std::shared_ptr<UIButton> button;

    void loadView() override {
        auto page = UIView::make(CGRectMake(0, 0, kPageSize.width, kPageSize.height));
        setView(page);
        if (!withStrip) return;
        auto strip = UIView::make(CGRectMake(0, 0, 320, kStripHeight));
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(10, 10, 120, 40));
        button->addTarget(shared_from_this(), "handleButton:", UIControlEventTouchUpInside,
                          [](const id& target, const id& sender, const id&) {
                              if (auto self = as<ORBFrontPageBannerController>(target)) self->handleButton(sender);
                          });
        strip->addSubview(button);
        page->addSubview(strip);
        setValueForKey(strip, "buttonView");
    }
};

template <int Kind>
class TestPage : public TestPageBase {
public:
    std::string className() const override { return "SplitScrollTestPage" + std::to_string(Kind); }
};
using FrontPage = TestPage<0>;
using FolderPage = TestPage<1>;
using AddPage = TestPage<2>;

std::string nameOf(const std::shared_ptr<ORBFrontPageBannerController>& page) {
    auto test = std::dynamic_pointer_cast<TestPageBase>(page);
    return test ? test->name : page ? "(other)" : "(nil)";
}

// The owner: writes down what the pager tells it.
class RecordingOwner : public ORBSplitScrollControllerDelegate {
public:
    std::vector<std::string> calls;

    void removeScrollController(ORBSplitScrollController&) override { calls.push_back("remove"); }
    void userDidSelectInSplitScrollController(ORBFrontPageBannerController& page, ORBSplitScrollController&) override {
        calls.push_back("select " + dynamic_cast<TestPageBase&>(page).name);
    }
    void userDidPressInBannerControllerHostingScrollController(const id& sender, ORBFrontPageBannerController& page,
                                                               ORBSplitScrollController&) override {
        auto& test = dynamic_cast<TestPageBase&>(page);
        calls.push_back(std::string("press ") + (sender == test.button ? "the button of " : "something of ") +
                        test.name);
    }
    void scrollingEndedInScrollController(ORBSplitScrollController& pager) override {
        calls.push_back("ended at " + std::to_string(static_cast<int>(pager.topScroll()->contentOffset().x)));
    }
};

class SplitScroll : public screen_tests::ScreenTest {
public:
    void TearDown() override {
        // A page holds its delegate, the pager, as long as the banner base
        // keeps it strongly: both ends let go, so that nothing is left over.
        for (const auto& page : made_) page->setDelegate(nullptr);
        made_.clear();
        pager_ = nullptr;
        owner_ = nullptr;
        ScreenTest::TearDown();
    }

    template <class Page>
    std::shared_ptr<Page> page(const std::string& name, bool withStrip = true) {
        auto made = UIViewController::make<Page>();
        made->name = name;
        made->withStrip = withStrip;
        made_.push_back(made);
        return made;
    }
    // The front page's usual pages: a front banner, three folders and the add-booking page.
    ORBSplitScrollController::Pages fivePages() {
        return {page<FrontPage>("front"), page<FolderPage>("f1"), page<FolderPage>("f2"), page<FolderPage>("f3"),
                page<AddPage>("add")};
    }

    // Made as the front page makes it, its pages set before the view loads,
    // and mounted: the pages at kPagesFrame, the strip at kStripFrame.
    void mount(ORBSplitScrollController::Pages pages) {
        pager_ =
            UIViewController::makeWithNib<ORBBannerSplitScrollController>(NSStr("ORBSplitScrollController"), nullptr);
        pager_->setViewControllers(std::move(pages));
        pager_->setDelegate(owner_);
        remount();
    }
    // Puts the pager's views (loading them when they were dropped) into the window.
    void remount() {
        auto view = pager_->view();
        view->setFrame(kPagesFrame);
        app_->window()->addSubview(view);
        pager_->bottomScroll()->setFrame(kStripFrame);
        app_->window()->addSubview(pager_->bottomScroll());
        app_->advance(0.1);
    }
    // Takes the pager's views out of the window and lets its pages go, for
    // the next case of a table.
    void unmount() {
        pager_->view()->removeFromSuperview();
        pager_->bottomScroll()->removeFromSuperview();
        for (const auto& each : made_) each->setDelegate(nullptr);
        made_.clear();
        completions_.clear();
    }
    // Both scroll views on the slot, as after a rest there.
    void standOn(int slot) {
        pager_->topScroll()->setContentOffset(CGPointMake(slot * kSlot, 0));
        pager_->bottomScroll()->setContentOffset(CGPointMake(slot * kSlot, 0));
        app_->advance(0.1);
    }

    double pagesAt() const { return pager_->topScroll()->contentOffset().x; }
    double stripAt() const { return pager_->bottomScroll()->contentOffset().x; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& each : pager_->viewControllers()) out.push_back(nameOf(each));
        return out;
    }
    // Every page centred in its slot and every strip in its slot, as the
    // pages stand in the array; the content sizes to match.
    void expectLaidOut() const {
        const auto& pages = pager_->viewControllers();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(nameOf(pages[i]));
            const auto view = pages[i]->view();
            EXPECT_EQ(view->superview(), pager_->topScroll());
            EXPECT_EQ(rectText(view->frame()), rectText(CGRectMake(i * kSlot + 10, 15, 300, 280)));
            if (const auto strip = pages[i]->buttonView()) {
                EXPECT_EQ(strip->superview(), pager_->bottomScroll());
                EXPECT_EQ(rectText(strip->frame()), rectText(CGRectMake(i * kSlot, 0, 320, kStripHeight)));
            }
        }
        const auto n = static_cast<CGFloat>(pages.size());
        EXPECT_EQ(pager_->topScroll()->contentSize().width, n * kSlot);
        EXPECT_EQ(pager_->topScroll()->contentSize().height, kPagesFrame.size.height);
        EXPECT_EQ(pager_->bottomScroll()->contentSize().width, n * kSlot);
    }
    // A completion that writes down that it ran.
    std::function<void()> note(const std::string& what) {
        return [this, what] { completions_.push_back(what); };
    }

    // A finger on the screen, by hand, to look at the strip in mid-swipe.
    void fingerDown(CGPoint at) {
        app_->application()->sendScreenTouch(UITouchPhase::Began, at);
        app_->advance(0);
    }
    void fingerMove(CGPoint to) {
        app_->advance(1.0 / 60);
        app_->application()->sendScreenTouch(UITouchPhase::Moved, to);
        app_->advance(0);
    }
    void fingerUp(CGPoint at) {
        app_->advance(1.0 / 60);
        app_->application()->sendScreenTouch(UITouchPhase::Ended, at);
        app_->advance(0);
    }

    std::shared_ptr<RecordingOwner> owner_ = std::make_shared<RecordingOwner>();
    std::shared_ptr<ORBBannerSplitScrollController> pager_;
    std::vector<std::shared_ptr<TestPageBase>> made_;
    std::vector<std::string> completions_;
};

// --- The interface file and the layout --------------------------------------

TEST_F(SplitScroll, TheFileGivesAPagingRootAndAStripTheFingerCannotScroll) {
    mount(fivePages());
    const auto top = pager_->topScroll();
    const auto bottom = pager_->bottomScroll();
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(pager_->view(), top) << "the page scroll view is the root view";
    EXPECT_TRUE(top->isPagingEnabled());
    EXPECT_FALSE(top->showsHorizontalScrollIndicator());
    EXPECT_FALSE(top->showsVerticalScrollIndicator());
    EXPECT_EQ(top->delegate().get(), static_cast<UIScrollViewDelegate*>(pager_.get()));
    EXPECT_FALSE(bottom->isScrollEnabled());
    EXPECT_EQ(pager_->currentPageIndex(), nullptr) << "nil until the views are first dropped";

    // A drag along the strip moves nothing.
    app_->drag(CGPointMake(260, 380), CGPointMake(40, 380), 0.2, 10);
    app_->advance(1);
    EXPECT_EQ(stripAt(), 0);
    EXPECT_EQ(pagesAt(), 0);
    EXPECT_TRUE(owner_->calls.empty());
}

TEST_F(SplitScroll, PagesAreCentredInTheirSlotsAndAPageWithoutStripKeepsAnEmptySlot) {
    mount({page<FrontPage>("front"), page<FolderPage>("bare", false), page<FolderPage>("f2")});
    expectLaidOut();
    const auto& pages = pager_->viewControllers();
    EXPECT_EQ(pages[1]->buttonView(), nullptr);
    // The strips of pages 0 and 2, nothing in slot 1.
    std::vector<std::string> strips;
    for (const auto& view : pager_->bottomScroll()->subviews())
        if (view->subviews().size() == 1) strips.push_back(rectText(view->frame()));
    EXPECT_EQ(strips, (std::vector<std::string>{"(0 0; 320 60)", "(640 0; 320 60)"}));
    for (const auto& each : pages)
        EXPECT_EQ(each->delegate().get(), static_cast<ORBFrontPageBannerControllerDelegate*>(pager_.get()));
    EXPECT_EQ(nameOf(pager_->selectedBanner()), "front");
}

// --- Swipes -----------------------------------------------------------------

TEST_F(SplitScroll, TheStripStandsStillBetweenPagesOfOneClassAndFollowsBetweenClasses) {
    struct Case {
        const char* name;
        int from;
        int direction;  // +1: to the next page (finger to the left)
        bool linked;    // the strip follows in mid-swipe
    };
    const Case cases[] = {
        {"front banner to folder", 0, +1, true},          {"folder to folder", 1, +1, false},
        {"folder back to folder", 2, -1, false},          {"last folder to add-booking page", 3, +1, true},
        {"add-booking page back to folder", 4, -1, true}, {"folder back to front banner", 1, -1, true},
    };
    mount(fivePages());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standOn(c.from);
        owner_->calls.clear();
        const double start = c.from * kSlot;
        const CGFloat x0 = c.direction > 0 ? 280 : 40;
        fingerDown(CGPointMake(x0, 170));
        for (int step = 1; step <= 10; ++step) fingerMove(CGPointMake(x0 - c.direction * 20.0 * step, 170));
        const double moved = pagesAt() - start;
        ASSERT_GT(moved * c.direction, 170) << "the pages follow the finger past half a page";
        if (c.linked)
            EXPECT_EQ(stripAt(), pagesAt());
        else
            EXPECT_EQ(stripAt(), start);
        fingerUp(CGPointMake(x0 - c.direction * 200.0, 170));
        app_->advance(1);
        const double end = start + c.direction * kSlot;
        EXPECT_EQ(pagesAt(), end);
        EXPECT_EQ(stripAt(), end) << "the strip is under the new page once the swipe ends";
        EXPECT_EQ(owner_->calls, std::vector<std::string>{"ended at " + std::to_string(static_cast<int>(end))});
        EXPECT_EQ(pager_->selectedBanner(), pager_->viewControllers()[static_cast<std::size_t>(c.from + c.direction)]);
    }
}

// A scroll by code tells the owner nothing, and the strip comes to rest under
// the page shown: between two folders it would never move, across classes it
// would stop where the last pair of different classes left it.
TEST_F(SplitScroll, AScrollByCodeLeavesTheStripUnderThePageItEndsOn) {
    struct Case {
        int from;
        int to;
    };
    const Case cases[] = {{1, 3}, {0, 2}, {4, 0}, {3, 1}};
    mount(fivePages());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        standOn(c.from);
        owner_->calls.clear();
        pager_->topScroll()->setContentOffset(CGPointMake(c.to * kSlot, 0), true);
        app_->advance(1);
        EXPECT_EQ(pagesAt(), c.to * kSlot);
        EXPECT_EQ(stripAt(), c.to * kSlot);
        EXPECT_TRUE(owner_->calls.empty());
        EXPECT_EQ(nameOf(pager_->selectedBanner()), nameOf(pager_->viewControllers()[static_cast<std::size_t>(c.to)]));
    }
}

TEST_F(SplitScroll, TheBannerPagerStandsOnThePageUnderTheOffsetAndOnNoneOutsideThePages) {
    mount(fivePages());
    const struct {
        double x;
        const char* expected;
    } cases[] = {{0, "front"}, {319, "front"}, {320, "f1"}, {1280, "add"}, {1600, "(nil)"}, {-400, "(nil)"}};
    for (const auto& c : cases) {
        pager_->topScroll()->setContentOffset(CGPointMake(c.x, 0));
        EXPECT_EQ(nameOf(pager_->selectedBanner()), c.expected) << "at " << c.x;
    }
}

// --- Removal, insertion and replacement -------------------------------------

TEST_F(SplitScroll, ARemovalKeepsThePageShownOrShowsTheOneBeforeIt) {
    struct Case {
        const char* name;
        int shown;
        unsigned removed;
        std::vector<std::string> pages;
        int endsOn;
        const char* showing;
    };
    const std::vector<Case> cases = {
        {"before the page shown", 3, 1, {"front", "f2", "f3", "add"}, 2, "f3"},
        {"the page shown", 2, 2, {"front", "f1", "f3", "add"}, 1, "f1"},
        {"after the page shown", 1, 3, {"front", "f1", "f2", "add"}, 1, "f1"},
        {"page 0 while shown", 0, 0, {"f1", "f2", "f3", "add"}, 0, "f1"},
        {"the last page while shown", 4, 4, {"front", "f1", "f2", "f3"}, 3, "f3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mount(fivePages());
        standOn(c.shown);
        const auto removed = pager_->viewControllers()[c.removed];
        const auto removedView = removed->view();
        const auto removedStrip = removed->buttonView();

        pager_->removeItemAtIndex(c.removed, note("removed"));
        EXPECT_EQ(names(), c.pages) << "the array changes at once";
        EXPECT_TRUE(completions_.empty());
        app_->advance(0.25);
        EXPECT_GT(removedView->layer()->presentationLayer()->opacity(), 0.0);
        EXPECT_LT(removedView->layer()->presentationLayer()->opacity(), 1.0);
        app_->advance(0.3);

        EXPECT_EQ(completions_, std::vector<std::string>{"removed"});
        EXPECT_EQ(removedView->superview(), nullptr);
        EXPECT_EQ(removedStrip->superview(), nullptr);
        EXPECT_EQ(pagesAt(), c.endsOn * kSlot);
        EXPECT_EQ(stripAt(), c.endsOn * kSlot);
        EXPECT_EQ(nameOf(pager_->selectedBanner()), c.showing);
        expectLaidOut();
        unmount();
    }
}

// A store change while a swipe settles: the removal's step back stops the
// settle between two slots; its end puts the pages on the nearest one, the
// page the swipe was heading for, with its strip.
TEST_F(SplitScroll, ARemovalDuringASwipesSettleStillEndsOnAPageWithItsStrip) {
    mount(fivePages());
    standOn(2);
    fingerDown(CGPointMake(280, 170));
    for (int step = 1; step <= 10; ++step) fingerMove(CGPointMake(280 - 20.0 * step, 170));
    fingerUp(CGPointMake(80, 170));
    ASSERT_TRUE(pager_->topScroll()->isDecelerating());
    ASSERT_GT(pagesAt(), 2 * kSlot + 160);
    pager_->removeItemAtIndex(1, note("removed"));
    app_->advance(0.6);
    EXPECT_EQ(completions_, std::vector<std::string>{"removed"});
    EXPECT_EQ(pagesAt(), 2 * kSlot);
    EXPECT_EQ(stripAt(), 2 * kSlot);
    EXPECT_EQ(nameOf(pager_->selectedBanner()), "f3");
    expectLaidOut();
}

TEST_F(SplitScroll, AnInsertionGrowsThePageFromHalfSizeAndThenLaysTheStripsOut) {
    mount(fivePages());
    standOn(1);
    const auto added = page<FolderPage>("new");
    pager_->insertItem(added, 2, note("inserted"));
    EXPECT_EQ(names(), (std::vector<std::string>{"front", "f1", "new", "f2", "f3", "add"}));
    const auto view = added->view();
    const auto shown = [&view] { return view->layer()->presentationLayer(); };
    EXPECT_EQ(view->transform().a, 1) << "back to full size in the model, and placed there";
    EXPECT_EQ(rectText(view->frame()), rectText(CGRectMake(2 * kSlot + 10, 15, 300, 280)));
    app_->advance(0.01);
    EXPECT_LT(shown()->affineTransform().a, 0.55);
    EXPECT_LT(shown()->opacity(), 0.1);
    EXPECT_NE(added->buttonView()->superview(), pager_->bottomScroll()) << "the strip is laid out at the end";
    app_->advance(0.24);
    EXPECT_GT(shown()->affineTransform().a, 0.55);
    EXPECT_LT(shown()->affineTransform().a, 1.0);
    // The page that made room moves along.
    const auto moving = pager_->viewControllers()[3]->view()->layer()->presentationLayer();
    EXPECT_GT(moving->position().x, 2 * kSlot + 160);
    EXPECT_LT(moving->position().x, 3 * kSlot + 160);
    app_->advance(0.3);
    EXPECT_EQ(completions_, std::vector<std::string>{"inserted"});
    EXPECT_EQ(shown()->affineTransform().a, 1);
    EXPECT_EQ(shown()->opacity(), 1);
    expectLaidOut();
    EXPECT_EQ(pagesAt(), kSlot) << "an insertion leaves the offset alone";
    EXPECT_EQ(stripAt(), kSlot);

    // At the end too.
    pager_->insertItem(page<AddPage>("last"), 6, note("appended"));
    app_->advance(0.6);
    EXPECT_EQ(completions_, (std::vector<std::string>{"inserted", "appended"}));
    EXPECT_EQ(names().back(), "last");
    expectLaidOut();
}

TEST_F(SplitScroll, AReplacementSwapsThePageAndItsStripAtOnce) {
    mount(fivePages());
    standOn(2);
    const auto old = pager_->viewControllers()[2];
    const auto fresh = page<FolderPage>("f2 again");
    pager_->updateItemAtIndex(2, fresh, note("replaced"));
    EXPECT_EQ(completions_, std::vector<std::string>{"replaced"});
    EXPECT_EQ(names(), (std::vector<std::string>{"front", "f1", "f2 again", "f3", "add"}));
    EXPECT_EQ(old->view()->superview(), nullptr);
    EXPECT_EQ(old->buttonView()->superview(), nullptr);
    expectLaidOut();
    EXPECT_EQ(stripAt(), 2 * kSlot);
    app_->tap(fresh->button);
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"press the button of f2 again"});
}

TEST_F(SplitScroll, AnIndexPastTheEndIsRefusedWithALogLineAndNoCompletion) {
    mount(fivePages());
    standOn(1);
    TemporaryFolder folder;
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"insertItem", [&] { pager_->insertItem(page<FolderPage>("late"), 6, note("inserted")); }},
        {"removeItemAtIndex", [&] { pager_->removeItemAtIndex(5, note("removed")); }},
        {"updateItemAtIndex", [&] { pager_->updateItemAtIndex(5, page<FolderPage>("late"), note("replaced")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        std::string log;
        {
            ConsoleCapture console(folder.path() + "/" + c.operation + ".log");
            c.call();
            app_->advance(1);
            log = console.text();
        }
        EXPECT_NE(log.find(std::string("ORBSplitScrollController ") + c.operation), std::string::npos) << log;
        EXPECT_EQ(names(), (std::vector<std::string>{"front", "f1", "f2", "f3", "add"}));
        EXPECT_TRUE(completions_.empty());
        expectLaidOut();
        EXPECT_EQ(pagesAt(), kSlot);
    }
}

// --- Dropping and restoring the views ---------------------------------------

TEST_F(SplitScroll, DroppedViewsComeBackOnTheRememberedPageWithTheChangesMadeMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(SplitScroll&)> meanwhile;
        std::vector<std::string> completions;
        std::vector<std::string> pages;
        int endsOn;
    };
    const std::vector<Case> cases = {
        {"nothing", [](SplitScroll&) {}, {}, {"front", "f1", "f2", "f3", "add"}, 3},
        {"an insertion at the end and a replacement of page 0",
         [](SplitScroll& t) {
             t.pager_->insertItem(t.page<FolderPage>("f4"), 5, t.note("inserted"));
             t.pager_->updateItemAtIndex(0, t.page<FrontPage>("front again"), t.note("replaced"));
         },
         {"inserted", "replaced"},
         {"front again", "f1", "f2", "f3", "add", "f4"},
         3},
        {"a removal before the page",
         [](SplitScroll& t) { t.pager_->removeItemAtIndex(1, t.note("removed")); },
         {"removed"},
         {"front", "f2", "f3", "add"},
         2},
        {"removals down to the first page",
         [](SplitScroll& t) {
             for (int i = 0; i < 4; ++i) t.pager_->removeItemAtIndex(1, t.note("removed"));
         },
         {"removed", "removed", "removed", "removed"},
         {"front"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mount(fivePages());
        standOn(3);
        const auto shown = pager_->viewControllers()[3];

        pager_->view()->removeFromSuperview();
        pager_->bottomScroll()->removeFromSuperview();
        pager_->dumpUnusedViews();
        EXPECT_FALSE(pager_->isViewLoaded());
        EXPECT_EQ(pager_->topScroll(), nullptr);
        EXPECT_EQ(pager_->bottomScroll(), nullptr);
        ASSERT_NE(pager_->currentPageIndex(), nullptr);
        EXPECT_EQ(pager_->currentPageIndex()->longValue(), 3);
        EXPECT_EQ(pager_->selectedBanner(), shown);

        c.meanwhile(*this);
        EXPECT_TRUE(completions_.empty()) << "completions wait for the next pass";
        app_->advance(0);
        EXPECT_EQ(completions_, c.completions);
        EXPECT_EQ(names(), c.pages);

        remount();
        EXPECT_EQ(pagesAt(), c.endsOn * kSlot);
        EXPECT_EQ(stripAt(), c.endsOn * kSlot);
        EXPECT_EQ(nameOf(pager_->selectedBanner()), c.pages[static_cast<std::size_t>(c.endsOn)]);
        expectLaidOut();
        app_->advance(1);
        EXPECT_EQ(completions_, c.completions) << "each completion once";
        unmount();
    }
}

// --- Taps, buttons and the owner --------------------------------------------

TEST_F(SplitScroll, TapsAndButtonsOfThePagesReachTheOwnerWithThePager) {
    mount(fivePages());
    standOn(1);
    const auto f1 = std::dynamic_pointer_cast<TestPageBase>(pager_->viewControllers()[1]);
    app_->tap(f1->button);
    app_->tap(CGPointMake(160, 200));
    app_->advance(0.5);
    EXPECT_EQ(owner_->calls, (std::vector<std::string>{"press the button of f1", "select f1"}));

    // The pager holds its owner weakly: once the owner is gone, taps reach nobody.
    const std::weak_ptr<RecordingOwner> weakOwner = owner_;
    owner_ = nullptr;
    EXPECT_TRUE(weakOwner.expired());
    EXPECT_EQ(pager_->delegate(), nullptr);
    app_->tap(f1->button);
    app_->tap(CGPointMake(160, 200));
    app_->advance(0.5);
}

}  // namespace split_scroll_tests

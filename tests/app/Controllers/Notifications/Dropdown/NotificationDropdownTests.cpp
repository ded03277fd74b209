// The notification banner in the side-menu container, on the manual clock
// with real flip frames: a cycle's slides and ticks, how cycles end (nothing
// queued, only shown ones queued, more queued while down), flips refused
// while another runs, queued rows deleted before their cycle, the tap, bad
// input, and the banner down on a title as a golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "DataObjects/ManagedObjects/NotificationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIImageView.h"
#include "animation/AnimationFrame.h"
#include "animation/FlipView.h"
#include "app/Controllers/MenuControllerTest.h"

namespace notification_dropdown_tests {
namespace {

using Dropdown = ORBNotificationDropdownViewController;

// How long the background saves of the shown marks may take to merge, in real time.
constexpr double kSaveWait = 20;

class NotificationDropdownTest : public menu_controller_tests::MenuControllerTest {
protected:
    void SetUp() override {
        MenuControllerTest::SetUp();
        dropdown_ = std::dynamic_pointer_cast<Dropdown>(menu_->dropdownNotificationVC());
        ASSERT_TRUE(dropdown_);
        selected_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSNotificationName("ORBNotificationSelected"), nullptr, nullptr,
            [this](const std::shared_ptr<NSNotification>& notice) { selections_.push_back(notice->object()); });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(selected_);
        // The shown marks still saving reach the store before it goes: the
        // background saves run in order, so an empty one ends after them.
        bool drained = false;
        CDKCoreDataAction::saveDataInBackgroundWithBlock([](const auto&) {}, [&drained] { drained = true; });
        EXPECT_TRUE(app_->waitFor([&] { return drained; }, kSaveWait));
        all_.clear();
        dropdown_ = nullptr;
        MenuControllerTest::TearDown();
    }

    // A stored unread notification; its date keeps it apart from the others.
    std::shared_ptr<NotificationMO> row(const std::shared_ptr<NSString>& title) {
        auto notification = NotificationMO::createInContext(context_);
        notification->setMessageTitle(title);
        notification->setMessageText(NSStr("Text " + std::to_string(all_.size())));
        notification->setMessageDate(NSDate::dateWithTimeIntervalSince1970(1.8e9 + 60.0 * all_.size()));
        notification->setMessageType(NSStr("Info"));
        notification->setIsReadValue(false);
        EXPECT_TRUE(context_->save(nullptr));
        all_.push_back(notification);
        return notification;
    }
    std::shared_ptr<NotificationMO> row(const char* title) { return row(NSStr(title)); }
    // As the container hands them over.
    void handOver(const std::vector<std::shared_ptr<NotificationMO>>& rows) {
        std::vector<id> objects(rows.begin(), rows.end());
        menu_->showNotificationDropdown(NSArray::arrayWithObjects(objects));
    }
    static bool marked(const std::vector<std::shared_ptr<NotificationMO>>& rows) {
        for (const auto& notification : rows) {
            if (notification->managedObjectContext() && !notification->isShowedValue()) return false;
        }
        return true;
    }

    // Names the frames of the cycle just started, in the order printed: per
    // notification "NEW", "FLY", "NEW", "FLY" and its title ("(nil)" without).
    void nameDeck() {
        names_.clear();
        auto flip = dropdown_->flipView();
        ASSERT_TRUE(flip);
        const auto& display = dropdown_->notificationsOnDisplay();
        ASSERT_EQ(flip->imageStackArray().size(), 5 * display->count());
        const char* captions[] = {"NEW", "FLY", "NEW", "FLY"};
        for (std::size_t i = 0; i < flip->imageStackArray().size(); ++i) {
            std::string name;
            if (i % 5 < 4) {
                name = captions[i % 5];
            } else {
                auto title = as<NotificationMO>(display->objectAtIndex(i / 5))->messageTitle();
                name = title ? title->text() : "(nil)";
            }
            names_[flip->imageStackArray()[i].get()] = name;
        }
    }
    // The frame on top of the deck.
    std::string onShow() const {
        auto flip = dropdown_->flipView();
        if (!flip) return "(no flip view)";
        if (flip->imageStackArray().empty()) return "(empty deck)";
        auto found = names_.find(flip->imageStackArray().back().get());
        return found == names_.end() ? "(unnamed)" : found->second;
    }
    // The banner's y as shown, through its slide.
    CGFloat shownY() const {
        const auto& layer = dropdown_->view()->layer();
        return layer->presentationLayer()->position().y - layer->bounds().size.height / 2;
    }
    std::vector<std::string> displayed() const {
        std::vector<std::string> titles;
        const auto& display = dropdown_->notificationsOnDisplay();
        for (std::size_t i = 0; i < display->count(); ++i) {
            auto title = as<NotificationMO>(display->objectAtIndex(i))->messageTitle();
            titles.push_back(title ? title->text() : "(nil)");
        }
        return titles;
    }

    std::shared_ptr<Dropdown> dropdown_;
    std::vector<std::shared_ptr<NotificationMO>> all_;
    std::map<const AnimationFrame*, std::string> names_;
    id selected_;
    std::vector<id> selections_;
};

using NotificationDropdownCycle = NotificationDropdownTest;
using NotificationDropdownFlips = NotificationDropdownTest;
using NotificationDropdownInput = NotificationDropdownTest;

// The container hands three unread rows over 1.0 s after the update; the
// banner slides down below the bar in 0.3 s on the third title, flips five
// times 0.1 s apart to the second after 3 s and to the first 3 s later, and
// 3 s after that slides up and lets its flip view go. Every row is marked shown.
TEST_F(NotificationDropdownCycle, ThreeTitlesFlipInOrderThenTheBannerGoesUp) {
    auto a = row("Gate changed");
    auto b = row("Check-in open");
    auto c = row("Extra legroom");
    auto view = dropdown_->view();
    EXPECT_EQ(view->frame().origin.y, Dropdown::kUpY);

    NSNotificationCenter::defaultCenter()->postNotificationName(NSNotificationName("ORBNotificationUpdated"), nullptr);
    app_->advance(0.5);
    EXPECT_EQ(dropdown_->flipView(), nullptr);
    app_->advance(0.5);
    ASSERT_EQ(view->superview(), menu_->view());
    EXPECT_EQ(menu_->view()->subviews().at(1), view);
    ASSERT_TRUE(dropdown_->flipView());
    EXPECT_EQ(displayed(), (std::vector<std::string>{"Gate changed", "Check-in open", "Extra legroom"}));
    EXPECT_EQ(dropdown_->notifications()->count(), 0u);
    EXPECT_EQ(dropdown_->currentlyShowingNotificationNumber(), 2);
    EXPECT_TRUE(dropdown_->viewVisible());
    nameDeck();
    EXPECT_EQ(onShow(), "Extra legroom");
    const CGRect flipFrame = dropdown_->flipView()->frame();
    EXPECT_EQ(flipFrame.origin.x, 2);
    EXPECT_EQ(flipFrame.origin.y, 5);
    EXPECT_EQ(flipFrame.size.width, 315);
    EXPECT_EQ(flipFrame.size.height, 48);
    EXPECT_EQ(dropdown_->animationDelegate()->transformView(), dropdown_->flipView());

    app_->advance(0.125);
    EXPECT_GT(shownY(), Dropdown::kUpY);
    EXPECT_LT(shownY(), Dropdown::kDownY);
    app_->advance(0.25);
    EXPECT_EQ(shownY(), Dropdown::kDownY);
    EXPECT_TRUE(app_->waitFor([&] { return marked({a, b, c}); }, kSaveWait));

    // The ticks, 3 s after the slide ended (1.3 s after the hand-over).
    struct Step {
        NSTimeInterval advance;
        std::string onShow;
        int number;
    };
    const Step steps[] = {
        {2.875, "Extra legroom", 2},   // 4.25: not yet
        {0.1875, "FLY", 1},            // 4.4375: the first flip done, the second under way
        {0.5, "Check-in open", 1},     // 4.9375: five flips done
        {2.3125, "Check-in open", 1},  // 7.25
        {0.75, "Gate changed", 0},     // 8.0
        {2.25, "Gate changed", 0},     // 10.25: the last tick still to come
    };
    for (const auto& step : steps) {
        app_->advance(step.advance);
        EXPECT_EQ(onShow(), step.onShow);
        EXPECT_EQ(dropdown_->currentlyShowingNotificationNumber(), step.number);
        EXPECT_EQ(view->frame().origin.y, Dropdown::kDownY);
    }
    auto cycleFlip = dropdown_->flipView();
    app_->advance(0.25);  // 10.5: sliding up
    EXPECT_FALSE(dropdown_->viewVisible());
    EXPECT_LT(shownY(), Dropdown::kDownY);
    EXPECT_EQ(dropdown_->flipView(), cycleFlip);
    app_->advance(0.25);
    EXPECT_EQ(shownY(), Dropdown::kUpY);
    EXPECT_EQ(dropdown_->flipView(), nullptr);
    EXPECT_EQ(dropdown_->animationDelegate()->transformView(), nullptr);
    EXPECT_EQ(cycleFlip->superview(), nullptr);
    EXPECT_EQ(dropdown_->flipsOwed(), 0);
}

// How a cycle ends depends on what was handed over while the banner was
// down: nothing, or only notifications shown already, slides it up; new ones
// (handed over twice, as the container does at each update) follow at once,
// each shown once, without the banner going up in between.
TEST_F(NotificationDropdownCycle, WhatIsHandedOverWhileDownDecidesTheEnd) {
    struct Case {
        const char* name;
        int handOverNew;     // new rows handed over (twice) while down
        bool handOverShown;  // the row on show handed over again
        std::vector<std::string> nextCycle;
    };
    const Case cases[] = {
        {"nothing", 0, false, {}},
        {"only shown ones", 0, true, {}},
        {"new ones and shown ones", 2, true, {"New 0", "New 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = row("First");
        handOver({first});
        app_->advance(0.5);
        ASSERT_TRUE(dropdown_->viewVisible());
        ASSERT_TRUE(app_->waitFor([&] { return marked({first}); }, kSaveWait));

        std::vector<std::shared_ptr<NotificationMO>> fresh;
        for (int i = 0; i < c.handOverNew; ++i) fresh.push_back(row(("New " + std::to_string(i)).c_str()));
        for (int round = 0; round < 2; ++round) {
            auto rows = fresh;
            if (c.handOverShown) rows.insert(rows.begin(), first);
            if (!rows.empty()) handOver(rows);
        }
        EXPECT_EQ(displayed(), std::vector<std::string>{"First"});

        // The cycle of one ends at its first tick (3.3 s after the hand-over).
        app_->advance(2.75);
        EXPECT_EQ(dropdown_->viewVisible(), true);
        app_->advance(0.25);
        EXPECT_EQ(dropdown_->notifications()->count(), 0u);
        if (c.nextCycle.empty()) {
            EXPECT_FALSE(dropdown_->viewVisible());
            app_->advance(0.5);
            EXPECT_EQ(shownY(), Dropdown::kUpY);
            EXPECT_EQ(dropdown_->flipView(), nullptr);
        } else {
            EXPECT_TRUE(dropdown_->viewVisible());
            EXPECT_EQ(displayed(), c.nextCycle);
            nameDeck();
            EXPECT_EQ(onShow(), c.nextCycle.back());
            app_->advance(0.5);
            EXPECT_EQ(shownY(), Dropdown::kDownY);
            // No slide this time: the next tick 3 s after the cycle began.
            app_->advance(2.875);
            EXPECT_EQ(onShow(), c.nextCycle.front());
            app_->advance(3);
            EXPECT_FALSE(dropdown_->viewVisible());
        }
        app_->advance(0.5);
        EXPECT_EQ(shownY(), Dropdown::kUpY);
        ASSERT_TRUE(app_->waitFor([&] { return marked(all_); }, kSaveWait));
        // Handed over again, nothing shown is shown again.
        handOver(all_);
        EXPECT_FALSE(dropdown_->viewVisible());
        EXPECT_EQ(dropdown_->flipView(), nullptr);
        EXPECT_EQ(dropdown_->notifications()->count(), 0u);
    }
}

// A hand-over while the banner slides up starts a cycle that slides it down
// again; the end of the slide up leaves the new cycle's flip view in place.
TEST_F(NotificationDropdownCycle, AHandOverDuringTheSlideUpKeepsTheNewCycle) {
    handOver({row("First")});
    // The cycle of one ends at 3.3 s and the banner slides up until 3.6 s.
    app_->advance(3.4375);
    ASSERT_FALSE(dropdown_->viewVisible());
    auto oldFlip = dropdown_->flipView();
    handOver({row("Second")});
    EXPECT_TRUE(dropdown_->viewVisible());
    auto newFlip = dropdown_->flipView();
    ASSERT_TRUE(newFlip);
    EXPECT_NE(newFlip, oldFlip);
    EXPECT_EQ(oldFlip->superview(), nullptr);
    app_->advance(0.5);
    EXPECT_EQ(shownY(), Dropdown::kDownY);
    EXPECT_EQ(dropdown_->flipView(), newFlip);
    EXPECT_EQ(newFlip->superview(), dropdown_->view());
    EXPECT_EQ(dropdown_->animationDelegate()->transformView(), newFlip);
    nameDeck();
    EXPECT_EQ(onShow(), "Second");
    app_->advance(3.5);
    EXPECT_FALSE(dropdown_->viewVisible());
}

// A queued notification whose row a background save deleted before its cycle
// (a clean-up, the list's check-in action) is passed over; the others follow.
TEST_F(NotificationDropdownCycle, AQueuedRowDeletedBeforeItsCycleIsPassedOver) {
    auto first = row("First");
    handOver({first});
    app_->advance(0.5);
    auto gone = row("Gone");
    auto kept = row("Kept");
    handOver({gone, kept});
    auto date = gone->messageDate();
    CDKCoreDataAction::saveDataInBackgroundWithBlock([date](const auto& context) {
        if (auto stored = NotificationMO::findByDate(date, NSStr("Gone"), NSStr("Text 1"), context)) {
            stored->CDK_deleteInContext(context);
        }
    });
    ASSERT_TRUE(app_->waitFor([&] { return !gone->managedObjectContext(); }, kSaveWait));

    app_->advance(3);
    EXPECT_EQ(displayed(), std::vector<std::string>{"Kept"});
    nameDeck();
    EXPECT_EQ(onShow(), "Kept");
    EXPECT_TRUE(dropdown_->viewVisible());
    app_->advance(3.5);
    EXPECT_FALSE(dropdown_->viewVisible());
}

// A flip asked for while one runs is refused by the engine; the banner owes
// it and runs it when the running one ends, so each tick still lands on its
// title: flips slower than their 0.1 s spacing meet the next request, and two
// requests due in one busy pass meet each other.
TEST_F(NotificationDropdownFlips, RefusedFlipsAreOwedAndTheTickLandsOnItsTitle) {
    const float durations[] = {0.15f, 0.25f};
    for (const float duration : durations) {
        SCOPED_TRACE(duration);
        dropdown_->animationDelegate()->setNextDuration(duration);
        handOver({row("Earliest"), row("Earlier"), row("Later")});
        nameDeck();
        ASSERT_EQ(onShow(), "Later");
        // The ticks at 3.3 s and 6.3 s.
        app_->advance(3.3);
        int mostOwed = 0;
        for (int i = 0; i < 256; ++i) {
            app_->advance(1.0 / 128);
            mostOwed = std::max(mostOwed, dropdown_->flipsOwed());
        }
        EXPECT_GT(mostOwed, 0);
        EXPECT_EQ(onShow(), "Earlier");
        EXPECT_EQ(dropdown_->flipsOwed(), 0);
        app_->advance(3);
        EXPECT_EQ(onShow(), "Earliest");
        EXPECT_EQ(dropdown_->flipsOwed(), 0);
        app_->advance(3.5);
        EXPECT_FALSE(dropdown_->viewVisible());
    }
    dropdown_->animationDelegate()->setNextDuration(0.08f);

    // Two requests in one pass, called directly: the second is owed, then run.
    handOver({row("Only")});
    nameDeck();
    dropdown_->flipOnce();
    dropdown_->flipOnce();
    EXPECT_EQ(dropdown_->flipsOwed(), 1);
    app_->advance(0.25);
    EXPECT_EQ(dropdown_->flipsOwed(), 0);
    EXPECT_EQ(onShow(), "NEW");
}

// A tap on the flip view posts the notification on show and logs it; a tap
// beside it on the banner, a tap before any cycle and a tap on a notification
// deleted while on show post nothing.
TEST_F(NotificationDropdownInput, TheTapPostsTheNotificationOnShowOnly) {
    // Nothing on show yet: out of range.
    dropdown_->tappedNotification();
    EXPECT_TRUE(selections_.empty());

    auto a = row("Gate changed");
    auto b = row("Boarding soon");
    handOver({a, b});
    app_->advance(0.5);
    // Above the flip view, on the base image.
    app_->tap(dropdown_->view()->convertPointToView(CGPointMake(160, 2), nullptr));
    EXPECT_TRUE(selections_.empty());
    {
        ConsoleCapture console("dropdown-tap.log");
        app_->tap(dropdown_->flipView());
        EXPECT_NE(console.text().find("Tapped notification nr 1 with title Boarding soon"), std::string::npos)
            << console.text();
    }
    ASSERT_EQ(selections_.size(), 1u);
    EXPECT_EQ(selections_[0], b);

    // Deleted while on show: the frames stay, the tap opens nothing.
    b->CDK_deleteInContext(context_);
    ASSERT_TRUE(context_->save(nullptr));
    dropdown_->tappedNotification();
    EXPECT_EQ(selections_.size(), 1u);
    // The cycle goes on to the one before.
    app_->advance(3);
    dropdown_->tappedNotification();
    ASSERT_EQ(selections_.size(), 2u);
    EXPECT_EQ(selections_[1], a);
}

// Titles empty, nil or of 500 characters each get their five frames and
// their turn; fifty rows in one hand-over make one cycle of fifty; nil and
// empty hand-overs (and objects that are no notification) start nothing.
TEST_F(NotificationDropdownInput, OddTitlesAndHandOversGiveAClearOutcome) {
    dropdown_->addNotifications(nullptr);
    dropdown_->addNotifications(NSArray::array());
    dropdown_->addNotifications(NSArray::arrayWithObjects({NSStr("not a notification")}));
    EXPECT_FALSE(dropdown_->viewVisible());
    EXPECT_EQ(dropdown_->flipView(), nullptr);
    EXPECT_EQ(dropdown_->notifications()->count(), 0u);

    const std::string longTitle(500, 'w');
    handOver({row(NSStr("")), row(std::shared_ptr<NSString>()), row(NSStr(longTitle))});
    EXPECT_EQ(dropdown_->notificationsOnDisplay()->count(), 3u);
    nameDeck();
    EXPECT_EQ(onShow(), longTitle);
    app_->advance(3.875);
    EXPECT_EQ(onShow(), "(nil)");
    app_->advance(3);
    EXPECT_EQ(onShow(), "");
    app_->advance(3.5);
    EXPECT_FALSE(dropdown_->viewVisible());

    std::vector<std::shared_ptr<NotificationMO>> many;
    for (int i = 0; i < 50; ++i) many.push_back(row(("Notice " + std::to_string(i)).c_str()));
    handOver(many);
    EXPECT_EQ(dropdown_->currentlyShowingNotificationNumber(), 49);
    nameDeck();
    EXPECT_EQ(onShow(), "Notice 49");
    app_->advance(3.875);
    EXPECT_EQ(onShow(), "Notice 48");
}

// The banner down on a title, under the navigation bar.
TEST_F(NotificationDropdownCycle, BannerDownOnATitleGolden) {
    handOver({row("Your gate is now B7")});
    app_->advance(0.5);
    auto snapshot = app_->snapshot();
    ASSERT_TRUE(snapshot);
    // Below the status bar, the bar and the banner: 140 points at scale 2.
    auto top = CGImageCreateWithImageInRect(snapshot, CGRectMake(0, 40, 640, 280));
    EXPECT_TRUE(wayminder::testing::matchesGolden(top, wayminder::testing::goldenPath("notification-dropdown-down")));
}

}  // namespace
}  // namespace notification_dropdown_tests

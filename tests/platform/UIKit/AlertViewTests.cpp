// Alert views: button indexes, the delegate's calls in order, a resize made
// by the delegate before the alert shows, dismissing from code, the window
// the alert shows in (and its place in the window list), and its looks with
// three buttons (a golden image).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "Foundation/NSException.h"
#include "Pixels.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Raises.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIStatusBar.h"

namespace alert_tests {
namespace {

using uikit_tests::channelDistance;
using uikit_tests::hex;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// One row of the table: the strings the alert is built from, then what it must report about them.
// An index of -1 means there is no such button.
struct IndexCase {
    const char* name;
    const char* cancel;  // nullptr: none
    std::vector<const char*> others;
    // Given one at a time to addButtonWithTitle after the alert is made, while others goes to make
    // in one go.
    std::vector<const char*> added;
    long cancelIndex;
    long firstOtherIndex;
    // In index order. Its length is also the number of buttons expected.
    std::vector<std::string> titlesByIndex;
};

// The cancel button, when there is one, takes index 0, the others follow in their given order, and
// buttons added later go on from there. A button added later counts as an other button too: with
// only A and B added, the first other index is 0.
TEST(UIAlertView, ButtonIndexesFollowTheCancelButtonThenTheOthers) {
    const std::vector<IndexCase> cases = {
        {"no buttons", nullptr, {}, {}, -1, -1, {}},
        {"cancel only", "OK", {}, {}, 0, -1, {"OK"}},
        {"one other only", nullptr, {"OK"}, {}, -1, 0, {"OK"}},
        {"cancel and one other", "Cancel", {"OK"}, {}, 0, 1, {"Cancel", "OK"}},
        {"cancel and two others",
         "Don't send",
         {"Send", "Always send"},
         {},
         0,
         1,
         {"Don't send", "Send", "Always send"}},
        {"others and no cancel", nullptr, {"Show", "Install"}, {}, -1, 0, {"Show", "Install"}},
        {"added after the others",
         "Ignore",
         {"Download"},
         {"Remind me later"},
         0,
         1,
         {"Ignore", "Download", "Remind me later"}},
        {"only added", nullptr, {}, {"A", "B"}, -1, 0, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<NSString>> others;
        for (const char* other : c.others) others.push_back(NSStr(other));
        auto alert = UIAlertView::make(NSStr("Title"), nullptr, nullptr, c.cancel ? NSStr(c.cancel) : nullptr, others);
        // Each added button returns its own index. For "added after the others" that is one other,
        // plus one for the cancel button, plus 0, so "Remind me later" gets 2.
        for (std::size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(alert->addButtonWithTitle(NSStr(c.added[i])),
                      static_cast<long>(c.others.size() + (c.cancel ? 1 : 0) + i));
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOtherIndex);
        // Stops here on a wrong count, since the titles below are looked up by index.
        ASSERT_EQ(alert->numberOfButtons(), static_cast<long>(c.titlesByIndex.size()));
        for (std::size_t i = 0; i < c.titlesByIndex.size(); ++i)
            EXPECT_EQ(textOf(alert->buttonTitleAtIndex(static_cast<long>(i))), c.titlesByIndex[i]);
        // Reading a title just outside the range at either end gives nil. It does not raise,
        // unlike setting the cancel index out of range.
        EXPECT_EQ(alert->buttonTitleAtIndex(-1), nullptr);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->numberOfButtons()), nullptr);
    }
}

// A refused call must raise and leave the alert as it was, so the counts are read again after the
// raising calls.
TEST(UIAlertView, BadTitlesAndIndexesAreRefused) {
    // The nil stands second in the list, so every title has to be checked, not just the first.
    EXPECT_RAISES(NSInvalidArgumentException,
                  (void)UIAlertView::make(nullptr, NSStr("m"), nullptr, nullptr, {NSStr("a"), nullptr}));
    auto alert = UIAlertView::make(nullptr, NSStr("m"), nullptr, NSStr("Cancel"), titles({"OK"}));
    EXPECT_RAISES(NSInvalidArgumentException, alert->addButtonWithTitle(nullptr));
    // With two buttons the indexes 0 and 1 are accepted, and -1 for none. 2 and -2 are the nearest
    // values outside that range.
    EXPECT_RAISES(NSRangeException, alert->setCancelButtonIndex(2));
    EXPECT_RAISES(NSRangeException, alert->setCancelButtonIndex(-2));
    EXPECT_EQ(alert->numberOfButtons(), 2) << "nothing was added by the refused calls";
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    // The first other button is the lowest index that is not the cancel button. With cancel moved
    // to 1 that is 0, the button titled "Cancel"; with no cancel button at all it is 0 again.
    alert->setCancelButtonIndex(1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
    alert->setCancelButtonIndex(-1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
}

using AlertView = AlertTest;

// Tapping a button: clicked, will dismiss, the fade, did dismiss; each with
// that button's index. The alert is visible until did dismiss.
TEST_F(AlertView, TheDelegateHearsPresentClickAndDismissInOrder) {
    // Each round has its own alert and log, so the entries always start from nothing. Index 0 is
    // the cancel button, which is reported like the other two.
    for (const long tapped : {0L, 1L, 2L}) {
        SCOPED_TRACE(tapped);
        auto log = std::make_shared<AlertLog>();
        auto alert = UIAlertView::make(NSStr("Crash data found"), NSStr("Send a report?"), log, NSStr("Don't send"),
                                       titles({"Send", "Always send"}));
        // The delegate hears willPresent inside show, when isVisible already says true. didPresent
        // has to wait for the clock to pass the fade-in.
        alert->show();
        EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible"}));
        EXPECT_TRUE(alert->isVisible());
        // The extra 0.05 s puts the clock clearly past the end of the animation instead of right
        // on it.
        app->advance(kUIAlertViewShowDuration + 0.05);
        EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "didPresent"}));

        // Goes from index to title to button, which works because the three titles differ.
        app->tap(buttonTitled(*alert, textOf(alert->buttonTitleAtIndex(tapped))));
        const std::string index = std::to_string(tapped);
        // The click and willDismiss have both come by the time the tap returns; only didDismiss
        // waits for the fade-out.
        EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "didPresent", "clicked " + index,
                                                          "willDismiss " + index}));
        EXPECT_TRUE(alert->isVisible()) << "fading out";
        app->advance(kUIAlertViewDismissDuration + 0.05);
        // The last entry lacks the word "visible", so isVisible has already turned false when the
        // delegate hears didDismiss.
        EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "didPresent", "clicked " + index,
                                                          "willDismiss " + index, "didDismiss " + index}));
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(app->window(), appDelegate()->window()) << "the app's window is key again";
        app->tap(CGPointMake(160, 300));
        EXPECT_EQ(log->entries.size(), 5u) << "a gone alert takes no taps";
    }
}

// An alert tapped while it still fades in answers as well; a second tap
// during the fade-out is ignored.
TEST_F(AlertView, OneAnswerPerAlert) {
    auto log = std::make_shared<AlertLog>();
    auto alert = UIAlertView::make(nullptr, NSStr("DIALOG_ERROR"), log, nullptr, titles({"OK"}));
    alert->show();
    // Looked up once and kept, so that both taps below go to the same button whatever the first
    // one does to the alert.
    const auto ok = buttonTitled(*alert, "OK");
    app->advance(kUIAlertViewShowDuration + 0.05);
    app->tap(ok);
    app->tap(ok);
    // A dismissal from code during the fade-out is ignored as well: it neither adds a second
    // willDismiss nor cuts in with a didDismiss of its own.
    alert->dismissWithClickedButtonIndex(0, false);
    app->advance(1);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "didPresent", "clicked 0", "willDismiss 0",
                                                      "didDismiss 0"}));
}

// The delegate grows the alert and its message label in willPresentAlertView,
// as a delegate that fits long notes does: the first frame on screen has the
// new geometry (nothing lays it out again), and the grown part is drawn.
TEST_F(AlertView, AResizeInWillPresentIsWhatShows) {
    auto log = std::make_shared<AlertLog>();
    // Both rectangles are filled in by the callback, which runs inside show, and are compared with
    // the alert's geometry afterwards.
    CGRect grown{};
    CGRect grownMessage{};
    log->onWillPresent = [&](UIAlertView& alert) {
        for (const auto& label : subviewsOf<UILabel>(alert)) {
            // The title is a label too, so the message is picked out by its text.
            if (textOf(label->text()) != "Notes") continue;
            CGRect f = label->frame();
            f.size.height += 60;
            label->setFrame(f);
            grownMessage = f;
        }
        // The buttons move down by the 60 points the message gained, which keeps them below it and
        // at the bottom of the taller box.
        for (const auto& button : subviewsOf<UIButton>(alert)) {
            CGRect f = button->frame();
            f.origin.y += 60;
            button->setFrame(f);
        }
        CGRect f = alert.frame();
        // 60 points taller and 30 points higher keeps the box centred: the top edge goes up by 30
        // and the bottom edge down by 30.
        f.size.height += 60;
        f.origin.y -= 30;
        alert.setFrame(f);
        grown = f;
    };
    auto alert = UIAlertView::make(NSStr("New version"), NSStr("Notes"), log, NSStr("Ignore"), titles({"Download"}));
    alert->show();
    // One entry shows that the callback has run, since it is called just before willPresent is
    // written.
    ASSERT_EQ(log->entries.size(), 1u);
    // The rectangle starts out as zero, so a height over 60 shows that the message label was found
    // and had a height of its own before growing.
    ASSERT_GT(grownMessage.size.height, 60);
    // Lets a frame be made without any time passing. A layout pass that put the alert's own
    // geometry back would show in the checks that follow.
    app->advance(0);
    EXPECT_TRUE(CGRectEqualToRect(alert->frame(), grown));
    for (const auto& label : subviewsOf<UILabel>(*alert))
        if (textOf(label->text()) == "Notes") {
            EXPECT_TRUE(CGRectEqualToRect(label->frame(), grownMessage));
        }
    const auto ok = buttonTitled(*alert, "Download");
    // The button's frame is in the alert's coordinates, so its bottom edge is compared with the
    // height alone, without the alert's origin.
    EXPECT_EQ(ok->frame().origin.y + ok->frame().size.height, grown.size.height) << "buttons at the grown bottom";
    // The presentation layer holds the values in effect on screen, so a size still animating from
    // the old height to the new one would fail here.
    EXPECT_EQ(alert->layer()->presentationLayer()->bounds().size.height, grown.size.height)
        << "the first frame composed has the grown size";

    app->advance(kUIAlertViewShowDuration + 0.05);
    // The box's colour reaches the grown edges (inside the rounded corners),
    // the dimmed screen lies right outside.
    const auto shot = app->snapshot();
    // Takes points and reads pixels, two to a point: (160, 100) reads the pixel at (320, 200).
    const auto at = [&](CGFloat x, CGFloat y) {
        return shot->pixelAt(static_cast<std::size_t>(2 * x), static_cast<std::size_t>(2 * y));
    };
    // The middle of the box, well away from the rounded corners.
    const CGFloat midX = grown.origin.x + grown.size.width / 2;
    // The top edge rose by 30 points, so a point just inside it lay outside the box before the
    // resize. Finding the box's colour there shows that the grown part is really painted. A
    // difference of 2 is allowed for rounding.
    EXPECT_LE(channelDistance(at(midX, grown.origin.y + 1), 0xfff7f7f7), 2) << hex(at(midX, grown.origin.y + 1));
    // The dimmed colour is 0x99, or 153, which is 60 percent of the 255 of the white window
    // behind.
    EXPECT_LE(channelDistance(at(midX, grown.origin.y - 2), 0xff999999), 2) << hex(at(midX, grown.origin.y - 2));
    const CGFloat bottom = grown.origin.y + grown.size.height;
    // Near the lower left corner, again in the part the box gained by growing.
    EXPECT_LE(channelDistance(at(grown.origin.x + 3, bottom - 3), 0xfff7f7f7), 2);
    EXPECT_LE(channelDistance(at(midX, bottom + 2), 0xff999999), 2);
}

// The index passed in is reported by willDismiss and didDismiss just as a tapped one would be, but
// no "clicked" entry may appear.
TEST_F(AlertView, DismissingFromCodeSkipsTheClick) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto log = std::make_shared<AlertLog>();
        auto alert = UIAlertView::make(NSStr("Update"), NSStr("m"), log, NSStr("Ignore"), titles({"Show"}));
        alert->show();
        app->advance(kUIAlertViewShowDuration + 0.05);
        alert->dismissWithClickedButtonIndex(1, animated);
        // Without animation both calls have come by the time the dismissal returns, so the clock
        // is moved for the animated case only.
        if (animated) {
            EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "didPresent", "willDismiss 1"}));
            app->advance(kUIAlertViewDismissDuration + 0.05);
        }
        EXPECT_EQ(log->entries,
                  (std::vector<std::string>{"willPresent visible", "didPresent", "willDismiss 1", "didDismiss 1"}));
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(app->window(), appDelegate()->window());
        // Hidden windows are left out of the count. An alert window that stayed up would make it
        // three.
        const auto windows = UIWindow::windows();
        EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const auto& w) { return !w->isHidden(); }), 2)
            << "the app's window and the status bar";
    }
    // Dismissed before it finished showing: no did-present.
    auto log = std::make_shared<AlertLog>();
    // An empty list of others is fine: the alert has just its cancel button.
    auto alert = UIAlertView::make(nullptr, NSStr("m"), log, NSStr("OK"), {});
    alert->show();
    // The alert has one button, yet 7 is accepted and handed to the delegate unchanged: this index
    // is not checked against the buttons.
    alert->dismissWithClickedButtonIndex(7, false);
    // Long enough for a didPresent left over from the cut-off fade-in to turn up in the log.
    app->advance(1);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent visible", "willDismiss 7", "didDismiss 7"}));
}

// The alert's window comes after the app's in the window list, whatever
// order they were shown in, as does the status bar; it takes the taps that
// would reach the app under it.
TEST_F(AlertView, ItsWindowComesAfterTheAppsAndCoversIt) {
    auto alert = UIAlertView::make(NSStr("t"), NSStr("m"), nullptr, NSStr("OK"), {});
    alert->show();
    // Shown after the alert on purpose: if the list simply followed the order of showing, this
    // window would come last.
    auto later = UIView::make<UIWindow>(CGRectMake(0, 0, 100, 100));
    later->setHidden(false);
    const auto windows = UIWindow::windows();
    // The app's window, the later one, the status bar's and the alert's. The test stops on another
    // count because the windows are then read by index.
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0], appDelegate()->window());
    EXPECT_EQ(windows[1], later) << "an app window shown after the alert still comes before it";
    EXPECT_EQ(windows[2], UIStatusBarWindow());
    EXPECT_EQ(windows[3], alert->window());
    EXPECT_TRUE(windows[3]->isPlatformWindow());
    EXPECT_EQ(windows[3]->windowLevel(), UIWindowLevelAlert);
    EXPECT_EQ(app->application()->windows(), windows);
    EXPECT_TRUE(alert->window()->isKeyWindow());
    later->setHidden(true);

    app->advance(1);
    // The tappable view covers the whole screen, so it lies under this point. The same tap is
    // repeated once the alert has gone and is counted then, which shows that the alert held back
    // the first one.
    app->tap(CGPointMake(160, 40));
    EXPECT_EQ(appDelegate()->under->taps, 0) << "the dimmed screen takes the tap";
    EXPECT_TRUE(alert->isVisible());
    app->tap(buttonTitled(*alert, "OK"));
    app->advance(1);
    app->tap(CGPointMake(160, 40));
    EXPECT_EQ(appDelegate()->under->taps, 1);
}

// Alerts stacked and closed out of order give the key back to the app's window.
TEST_F(AlertView, TheKeyGoesBackToTheAppWhenStackedAlertsCloseInAnyOrder) {
    // Runs once closing the lower alert first and once the upper. Nothing here moves the clock, so
    // the key has to change hands inside the show and dismiss calls themselves.
    for (const bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst);
        auto lower = UIAlertView::make(NSStr("lower"), nullptr, nullptr, NSStr("OK"), {});
        auto upper = UIAlertView::make(NSStr("upper"), nullptr, nullptr, NSStr("OK"), {});
        lower->show();
        upper->show();
        EXPECT_TRUE(upper->window()->isKeyWindow());
        (lowerFirst ? lower : upper)->dismissWithClickedButtonIndex(0, false);
        // Closing the lower alert must leave the key with the upper one; closing the upper must
        // hand it down to the lower.
        EXPECT_TRUE((lowerFirst ? upper : lower)->window()->isKeyWindow());
        (lowerFirst ? upper : lower)->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(app->window(), appDelegate()->window());
    }
}

// Two buttons side by side (cancel on the left), three stacked (cancel at the bottom).
TEST_F(AlertView, ButtonsSideBySideOrStacked) {
    // Frames are read right after show, as the buttons are already laid out by then.
    auto two = UIAlertView::make(NSStr("t"), NSStr("m"), nullptr, NSStr("Cancel"), titles({"OK"}));
    two->show();
    const auto cancel = buttonTitled(*two, "Cancel")->frame();
    const auto ok = buttonTitled(*two, "OK")->frame();
    EXPECT_EQ(cancel.origin.y, ok.origin.y);
    EXPECT_EQ(cancel.origin.x, 0);
    // Each of the two buttons starts a half of the box: Cancel at 0, OK at half the width.
    EXPECT_EQ(ok.origin.x, kUIAlertViewWidth / 2);
    EXPECT_EQ(two->frame().size.width, kUIAlertViewWidth);
    EXPECT_EQ(ok.origin.y + ok.size.height, two->bounds().size.height);
    // Takes the first alert down so that the second is shown alone.
    two->dismissWithClickedButtonIndex(0, false);

    auto three = UIAlertView::make(NSStr("t"), NSStr("m"), nullptr, NSStr("Ignore"), titles({"Download"}));
    // Gets index 2, yet must lie above "Ignore", which has index 0: in a stack the order on screen
    // is not the order of the indexes.
    three->addButtonWithTitle(NSStr("Remind me later"));
    three->show();
    const auto download = buttonTitled(*three, "Download")->frame();
    const auto remind = buttonTitled(*three, "Remind me later")->frame();
    const auto ignore = buttonTitled(*three, "Ignore")->frame();
    EXPECT_LT(download.origin.y, remind.origin.y);
    EXPECT_LT(remind.origin.y, ignore.origin.y);
    EXPECT_EQ(ignore.origin.y + ignore.size.height, three->bounds().size.height);
    EXPECT_EQ(ignore.size.width, kUIAlertViewWidth);
    // Centred on the screen, on whole points.
    EXPECT_EQ(three->frame().origin.x, (320 - kUIAlertViewWidth) / 2);
    const CGFloat top = three->frame().origin.y;
    EXPECT_EQ(top, std::round(top));
    // 284 is half of the 568 point screen. Keeping the top on a whole point can move the centre by
    // half a point: a box 201 high would start at 183.5, and from 183 or 184 its centre is at
    // 283.5 or 284.5.
    EXPECT_NEAR(top + three->frame().size.height / 2, 284, 0.5);
    three->dismissWithClickedButtonIndex(0, false);
}

// Compares the whole screen, so the fade-in has to be over first. The fixture's pinned date, time
// zone and locale keep the picture the same from run to run.
TEST_F(AlertView, LooksWithThreeButtons) {
    auto alert = UIAlertView::make(NSStr("Crash data found"),
                                   NSStr("The app closed unexpectedly. Would you like to send a report?"), nullptr,
                                   NSStr("Don't send"), titles({"Send", "Always send"}));
    alert->show();
    app->advance(kUIAlertViewShowDuration + 0.05);
    EXPECT_TRUE(matchesGolden(app->snapshot(), goldenPath("alert-three-buttons")));
}

}  // namespace
}  // namespace alert_tests

// Which title view a request gets (a cancelled flight over no network over
// the countdown over the plain view), the countdown's first line by the
// selected booking, what each view holds and where, the countdown over the
// time to departure, and the offline view's last update on the device's clock.
#include <functional>

#include "TestSupport/Dates.h"
#include "TitleViewTest.h"
#include "UIKit/UIColor.h"

namespace title_view_tests {

namespace {

enum class Selected { none, own, other };

constexpr const char* kCancelled = "[button] Flight cancelled / Tap here for help";
constexpr const char* kOffline = "No data yet / Offline";
constexpr const char* kUntil = "Time until departure / 03:00";
constexpr const char* kUntilFirst = "Time until first departure / 03:00";
constexpr const char* kNoFlight = "Time until departure / ";

}  // namespace

class TitleViewChoice : public TitleViewTest {};

TEST_F(TitleViewChoice, CancelledFlightThenNoNetworkThenCountdownThenThePlainView) {
    struct Case {
        bool cancelled, reachable, countdown;
        Selected selected;
        const char *logo, *title, *countDown;
    };
    // The countdown flight is OWN's, departing in three hours.
    const Case cases[] = {
        {true, true, true, Selected::none, kCancelled, kCancelled, kCancelled},
        {true, true, true, Selected::own, kCancelled, kCancelled, kCancelled},
        {true, true, true, Selected::other, kCancelled, kCancelled, kCancelled},
        {true, true, false, Selected::none, kCancelled, kCancelled, kCancelled},
        {true, true, false, Selected::own, kCancelled, kCancelled, kCancelled},
        {true, true, false, Selected::other, kCancelled, kCancelled, kCancelled},
        {true, false, true, Selected::none, kCancelled, kCancelled, kCancelled},
        {true, false, true, Selected::own, kCancelled, kCancelled, kCancelled},
        {true, false, true, Selected::other, kCancelled, kCancelled, kCancelled},
        {true, false, false, Selected::none, kCancelled, kCancelled, kCancelled},
        {true, false, false, Selected::own, kCancelled, kCancelled, kCancelled},
        {true, false, false, Selected::other, kCancelled, kCancelled, kCancelled},
        {false, false, true, Selected::none, kOffline, kOffline, kOffline},
        {false, false, true, Selected::own, kOffline, kOffline, kOffline},
        {false, false, true, Selected::other, kOffline, kOffline, kOffline},
        {false, false, false, Selected::none, kOffline, kOffline, kOffline},
        {false, false, false, Selected::own, kOffline, kOffline, kOffline},
        {false, false, false, Selected::other, kOffline, kOffline, kOffline},
        // The text asked for gives way to the countdown.
        {false, true, true, Selected::none, kUntil, kUntil, kUntil},
        {false, true, true, Selected::own, kUntil, kUntil, kUntil},
        {false, true, true, Selected::other, kUntilFirst, kUntilFirst, kUntilFirst},
        {false, true, false, Selected::none, "[logo]", "Fly home", kNoFlight},
        {false, true, false, Selected::own, "[logo]", "Fly home", kNoFlight},
        {false, true, false, Selected::other, "[logo]", "Fly home", kNoFlight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cancelled " << c.cancelled << ", reachable " << c.reachable
                                          << ", countdown " << c.countdown << ", selected " << int(c.selected));
        generator()->setBookingWithCancelledFlights(c.cancelled ? cancelled_ : nullptr);
        generator()->setFlightWithCountDown(c.countdown ? flightOf(own_) : nullptr);
        generator()->setSelectedBooking(c.selected == Selected::own     ? own_
                                        : c.selected == Selected::other ? other_
                                                                        : nullptr);
        // Asked at the moment of the call: no broadcast has been handled yet.
        SCNetworkSetOfflineForTesting(!c.reachable);
        EXPECT_EQ(shown(generator()->showLogo()), c.logo);
        EXPECT_EQ(shown(generator()->showTitle(NSStr("Fly home"))), c.title);
        EXPECT_EQ(shown(generator()->showCountDown()), c.countDown);
    }
}

// The five views as the container shows them: 185 x 40, the fonts and frames
// of their lines, the logo's place, and the cancelled flight's button as the
// only subview, its texts ignoring touches; every line in the common style;
// and every request builds a view of its own.
TEST_F(TitleViewChoice, EachViewHoldsItsLinesAtTheirPlacesInTheCommonStyle) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UIView>()> make;
        std::string tree;
    };
    const Case cases[] = {
        {"logo", [] { return generator()->showLogo(); },
         "UIView (0 0; 185 40)\n"
         "  UIImageView (38 11; 109 26) no touches image 109 x 26\n"},
        {"text", [] { return generator()->showTitle(NSStr("Settings")); },
         "UIView (0 0; 185 40)\n"
         "  UILabel (0 12; 185 25) no touches HelveticaNeueLTStd-Bd 16 \"Settings\"\n"},
        {"countdown",
         [this] {
             generator()->setFlightWithCountDown(flightOf(own_));
             auto view = generator()->showCountDown();
             generator()->setFlightWithCountDown(nullptr);
             return view;
         },
         "UIView (0 0; 185 40)\n"
         "  UILabel (0 4; 185 20) no touches HelveticaNeueLTStd-Roman 12 \"Time until departure\"\n"
         "  UILabel (0 19; 185 25) no touches HelveticaNeueLTStd-Bd 16 \"03:00\"\n"},
        {"offline", [] { return generator()->showOfflineStatus(); },
         "UIView (0 0; 185 40)\n"
         "  UILabel (0 4; 185 20) no touches HelveticaNeueLTStd-Roman 12 \"No data yet\"\n"
         "  UILabel (0 19; 185 25) no touches HelveticaNeueLTStd-Bd 16 \"Offline\"\n"},
        {"cancelled", [] { return generator()->showCancelledFlights(); },
         "UIView (0 0; 185 40)\n"
         "  UIButton (0 0; 185 40)\n"
         "    UIView (0 0; 155 40) no touches\n"
         "      UILabel (0 4; 185 25) no touches HelveticaNeueLTStd-Bd 14 \"Flight cancelled\"\n"
         "      UILabel (0 21; 185 20) no touches HelveticaNeueLTStd-Roman 12 \"Tap here for help\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.make();
        EXPECT_EQ(describe(view), c.tree);
        EXPECT_NE(c.make(), view) << "a second request builds a new view";
        std::vector<std::shared_ptr<UIView>> pending{view};
        while (!pending.empty()) {
            auto next = pending.back();
            pending.pop_back();
            pending.insert(pending.end(), next->subviews().begin(), next->subviews().end());
            auto label = as<UILabel>(next);
            if (!label) continue;
            EXPECT_TRUE(label->textColor()->isEqual(UIColor::whiteColor()));
            EXPECT_TRUE(label->shadowColor()->isEqual(UIColor::colorWithWhite(0.0, 0.5)));
            EXPECT_EQ(label->shadowOffset(), CGSizeMake(0, -1));
            EXPECT_TRUE(label->backgroundColor()->isEqual(UIColor::clearColor()));
            EXPECT_EQ(label->textAlignment(), NSTextAlignmentCenter);
        }
    }
    auto cancelled = generator()->showCancelledFlights();
    EXPECT_TRUE(cancelled->backgroundColor()->isEqual(UIColor::clearColor()));
    auto button = as<UIButton>(cancelled->subviews().front());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->buttonType(), UIButtonTypeCustom);
    EXPECT_EQ(button->allControlEvents(), UIControlEventTouchUpInside);
    EXPECT_EQ(button->actionsForTarget(generator(), UIControlEventTouchUpInside),
              std::vector<std::string>{"showContactInfo"});
}

// The countdown's second line is the flight's time to departure at the moment
// of the request: hours and minutes, minutes in the last hour, nothing once
// the flight has left.
TEST_F(TitleViewChoice, TheCountdownFollowsTheTimeToDeparture) {
    generator()->setFlightWithCountDown(flightOf(own_));  // three hours from the start
    auto start = NSDate::date();
    const struct {
        double later;
        const char* shown;
    } cases[] = {
        {0, "Time until departure / 03:00"},
        {59, "Time until departure / 02:59"},
        {2 * 3600, "Time until departure / 01:00"},
        {2 * 3600 + 60, "Time until departure / 59 min"},
        {3 * 3600 - 42 * 60, "Time until departure / 42 min"},
        {3 * 3600, "Time until departure / 00 min"},
        {3 * 3600 + 1, "Time until departure / "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.later);
        app_->clock().setDate(start->dateByAddingTimeInterval(c.later));
        EXPECT_EQ(shown(generator()->showLogo()), c.shown);
    }
}

// "lastSyncronized" is an instant; the line shows it on the device's clock
// (the zone's offset at that instant, summer time included), in the format
// helper's "dd MMM HH:mm". Before the first refresh, or with a default that is
// no date, the line says there is no data.
TEST_F(TitleViewChoice, TheOfflineViewShowsTheLastUpdateOnTheDevicesClock) {
    const struct {
        const char* zone;
        id lastUpdate;
        const char* shown;
    } cases[] = {
        {"GMT", gmtDate(2026, 3, 14, 9, 41), "Last updated 14 Mar 09:41 / Offline"},
        {"Europe/Oslo", gmtDate(2026, 3, 14, 9, 41), "Last updated 14 Mar 10:41 / Offline"},
        {"Europe/Oslo", gmtDate(2026, 7, 1, 12, 0), "Last updated 01 Jul 14:00 / Offline"},
        {"America/New_York", gmtDate(2026, 1, 1, 2, 30), "Last updated 31 Dec 21:30 / Offline"},
        {"Asia/Kolkata", gmtDate(2026, 3, 14, 20, 0), "Last updated 15 Mar 01:30 / Offline"},
        {"Europe/Oslo", nullptr, "No data yet / Offline"},
        {"Europe/Oslo", NSStr("2026-03-14 09:41"), "No data yet / Offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " -> " + c.shown);
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(c.zone));
        if (c.lastUpdate) {
            NSUserDefaults::standardUserDefaults()->setObjectForKey(c.lastUpdate, ORBLastSynchronizedDefault);
        } else {
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBLastSynchronizedDefault);
        }
        EXPECT_EQ(shown(generator()->showOfflineStatus()), c.shown);
    }
    // Chosen for a logo while the network is away.
    SCNetworkSetOfflineForTesting(true);
    EXPECT_EQ(shown(generator()->showLogo()), "No data yet / Offline");
}

}  // namespace title_view_tests

// Dates as the screens show them: fixed patterns in GMT with the user's
// locale, message ages counted in local days, today and tomorrow, and the
// dash for empty texts. Now is Tuesday 10 March 2026, 09:00 GMT, on the
// manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "Helpers/ORBFormatAndStringHelper.h"

namespace {

// Checks the texts and dates ORBFormatAndStringHelper gives, against literal values and, in one
// test, against newly built formatters. Before each test the fixture sets what the answers depend
// on: the manual clock, the current locale and the default time zone. Tests then change the locale
// or the zone and ask again for the same instant. Calendar dates, Today and Tomorrow are expected
// by the GMT day, while message ages turn over at midnight in the device's zone.
constexpr double kNow = 1773133200;  // 2026-03-10 09:00:00 GMT
constexpr double kHour = 3600;

std::shared_ptr<NSDate> at(double secondsSince1970) { return NSDate::dateWithTimeIntervalSince1970(secondsSince1970); }

// A nil text becomes a marker instead of being dereferenced, so a failed comparison shows nil
// apart from an empty text.
std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "<nil>"; }

// The zone and the locale are set through static calls and would outlive a test, so the fixture
// sets both before the body and resets both after it.
class FormatAndStringHelper : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.setDate(at(kNow));
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        useZone("Europe/Oslo");
    }
    // Runs also when an assertion has ended the test body early, so a zone or locale chosen there
    // does not leak into the next test.
    void TearDown() override {
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
    }
    // A failed ASSERT returns from this function only, and the test goes on with the zone set
    // before. It also needs a function that returns void.
    static void useZone(const char* name) {
        auto zone = NSTimeZone::timeZoneWithName(name);
        ASSERT_TRUE(zone) << name;
        NSTimeZone::setDefaultTimeZone(zone);
    }

    NSManualClock clock_;
};

TEST_F(FormatAndStringHelper, FixedPatternsShowTheGMTClockWhateverTheDevicesZone) {
    useZone("Pacific/Auckland");  // already 11 March there
    // Auckland is 13 hours ahead in March, so a formatter using the device's zone would show 12:30
    // on 11 March.
    auto date = at(1773185400);   // 2026-03-10 23:30 GMT
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatToTimeOfDay(date)), "23:30");
    // The two spaces before the year belong to the pattern, so the expected text must keep them.
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatLongAndNice(date)), "10 March  2026 kl 23:30");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortAndNice(date)), "10 March  2026");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShorterAndNice(date)), "10 Mar 2026");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortDateOnly(date)), "10 Mar");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatDateAndTimeOfDay(date)), "10 Mar 23:30");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::stringFromDate(date, "yyyy-MM-dd HH:mm:ss")), "2026-03-10 23:30:00");

    // The user's locale names the month.
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("nb_NO"));
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortAndNice(date)), "10 mars  2026");

    // A normalized date is midnight GMT of the GMT day.
    auto day = ORBFormatAndStringHelper::normalizedDateWithDate(date);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->timeIntervalSince1970(), 1773100800);  // 2026-03-10 00:00 GMT
}

// The formatters are kept, one per pattern, and the calendar too: they follow
// each change of the current locale, back and forth, as a new formatter would,
// and the calendar stays in GMT whatever the device's zone.
TEST_F(FormatAndStringHelper, KeptFormattersFollowTheLocaleAndTheCalendarStaysInGMT) {
    auto date = at(1773185400);  // 2026-03-10 23:30 GMT
    // The reference: a formatter built anew on each call, with the locale given by name and a zone
    // at offset 0, so nothing kept from an earlier call can influence it.
    auto fresh = [&](const char* locale, const char* pattern) {
        auto formatter = std::make_shared<NSDateFormatter>();
        formatter->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
        formatter->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        formatter->setDateFormat(pattern);
        return textOf(formatter->stringFromDate(date));
    };
    // en_US comes first and last, so a formatter kept from the first round has to change back and
    // not only forward.
    for (const char* locale : {"en_US", "nb_NO", "de_DE", "en_US"}) {
        SCOPED_TRACE(locale);
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(locale));
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortAndNice(date)), fresh(locale, "dd MMMM  yyyy"));
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShorterAndNice(date)), fresh(locale, "dd MMM yyyy"));
        // Asks for the first pattern again after another one was used, to show that the kept
        // formatters do not disturb each other.
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortAndNice(date)), fresh(locale, "dd MMMM  yyyy"));
    }
    // A literal value as well, since the helper and the reference could agree on the same wrong
    // text.
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formatShortAndNice(date)), "10 March  2026");
    for (const char* zone : {"Pacific/Auckland", "America/New_York", "Europe/Oslo"}) {
        SCOPED_TRACE(zone);
        useZone(zone);
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("nb_NO"));
        auto day = ORBFormatAndStringHelper::normalizedDateWithDate(date);
        ASSERT_TRUE(day);
        EXPECT_EQ(day->timeIntervalSince1970(), 1773100800);  // 2026-03-10 00:00 GMT
        // This is 11 March 00:00 GMT. In New York it is still 20:00 on 10 March, so judging by the
        // device's day would give Today there. The word stays English under nb_NO.
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formateColloquial(at(1773187200))), "Tomorrow");
    }
}

// Threads that format at once each get their own pattern's text.
TEST_F(FormatAndStringHelper, ThreadsFormatAtOnce) {
    auto date = at(1773185400);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it; the rest is taken by reference,
        // which holds because the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Neighbouring threads want different patterns in the same round: at i = 0,
                // threads 0 and 2 ask for the time, 1 and 3 for the date.
                const bool time = (t + i) % 2 == 0;
                auto text = time ? ORBFormatAndStringHelper::formatToTimeOfDay(date)
                                 : ORBFormatAndStringHelper::formatShorterAndNice(date);
                auto day = ORBFormatAndStringHelper::normalizedDateWithDate(date);
                // Threads only count mismatches in the atomic, and the main thread asserts on it.
                // The null test stands before the dereference.
                if (textOf(text) != (time ? "23:30" : "10 Mar 2026") || !day ||
                    day->timeIntervalSince1970() != 1773100800)
                    ++wrong;
            }
        });
    }
    // All threads must have ended before the count is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The result must be a null pointer, not an empty text or a dash.
TEST_F(FormatAndStringHelper, NilDatesGiveNilTexts) {
    EXPECT_EQ(ORBFormatAndStringHelper::stringFromDate(nullptr, "HH:mm"), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatLongAndNice(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatShortAndNice(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatShorterAndNice(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatShortDateOnly(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatDateAndTimeOfDay(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formatToTimeOfDay(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::normalizedDateWithDate(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formattedTimeSince(nullptr), nullptr);
    EXPECT_EQ(ORBFormatAndStringHelper::formateColloquial(nullptr), nullptr);
}

// Minutes and hours are rounded down, and only 1 takes the singular. The calendar day is judged
// before the hours: 10 h ago is local midnight and still counts as hours, one second more is
// Yesterday. Yesterday reaches back to 10 + 24 = 34 h, and each further day adds 24 h, so 72 h
// falls between 58 and 82 and gives 3 days.
TEST_F(FormatAndStringHelper, TimeSinceCountsMinutesHoursAndLocalDays) {
    // Oslo is GMT+1 in March: now is 10:00 local, so local midnight was 10 hours ago.
    struct Case {
        const char* name;
        double secondsAgo;
        const char* expected;
    } cases[] = {
        {"now", 0, "0 minutes ago"},
        {"30 s", 30, "0 minutes ago"},
        {"59 s", 59, "0 minutes ago"},
        {"60 s", 60, "1 minute ago"},
        {"90 s", 90, "1 minute ago"},
        {"59 min 59 s", 3599, "59 minutes ago"},
        {"1 h", kHour, "1 hour ago"},
        {"2 h", 2 * kHour, "2 hours ago"},
        {"just after local midnight", 10 * kHour - 30, "9 hours ago"},
        {"at local midnight", 10 * kHour, "10 hours ago"},
        {"just before local midnight", 10 * kHour + 1, "Yesterday"},
        {"late yesterday, 11 h", 11 * kHour, "Yesterday"},
        {"start of yesterday", 34 * kHour, "Yesterday"},
        {"late the day before", 34 * kHour + 1, "2 days ago"},
        {"three local days back", 3 * 24 * kHour, "3 days ago"},
        {"a month", 31 * 24 * kHour, "31 days ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formattedTimeSince(at(kNow - c.secondsAgo))), c.expected);
    }
}

TEST_F(FormatAndStringHelper, TimeSinceFollowsTheDevicesDay) {
    auto sixHoursAgo = at(kNow - 6 * kHour);  // 04:00 in Oslo, 23:00 the day before in New York
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formattedTimeSince(sixHoursAgo)), "6 hours ago");
    // Only the zone changes, not the instant or the clock, so a zone remembered from the first
    // call would still give 6 hours.
    useZone("America/New_York");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::formattedTimeSince(sixHoursAgo)), "Yesterday");
}

// Only the current GMT day and the next have names. Other days, earlier ones included, get the
// short date with a two-digit day, so one minute before today is 09 Mar and not Yesterday.
TEST_F(FormatAndStringHelper, ColloquialDaysAreJudgedOnTheGMTDay) {
    struct Case {
        double date;
        const char* expected;
    } cases[] = {
        {kNow, "Today"},
        {1773100800, "Today"},                    // 10 March 00:00 GMT
        {1773185400, "Today"},                    // 10 March 23:30 GMT
        {1773187200, "Tomorrow"},                 // 11 March 00:00 GMT
        {1773187200 + 23.5 * kHour, "Tomorrow"},  // 11 March 23:30 GMT
        {1773273600, "12 Mar"},                   // 12 March 00:00 GMT
        {1773100800 - 60, "09 Mar"},              // 9 March 23:59 GMT
    };
    // In Auckland 11 March begins at 11:00 GMT on the 10th, so the 23:30 GMT case would become
    // Tomorrow if the device's day counted.
    useZone("Pacific/Auckland");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(textOf(ORBFormatAndStringHelper::formateColloquial(at(c.date))), c.expected);
    }
}

TEST_F(FormatAndStringHelper, EmptyTextsBecomeADash) {
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::dontDisplayNullForString(nullptr)), "-");
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::dontDisplayNullForString(NSStr(""))), "-");
    // A space is not an empty text and stays as it is.
    EXPECT_EQ(textOf(ORBFormatAndStringHelper::dontDisplayNullForString(NSStr(" "))), " ");
    auto text = NSStr("SK 4417");
    // Compares pointers: a text with content comes back as the same object.
    EXPECT_EQ(ORBFormatAndStringHelper::dontDisplayNullForString(text), text);
}

}  // namespace

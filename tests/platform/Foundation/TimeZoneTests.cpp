#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/NSString.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

using TimeZoneTest = DateEnvironmentTest;

TEST_F(TimeZoneTest, NamedZonesKnowTheirOffsetsAndUnknownNamesGiveNil) {
    struct Case {
        const char* name;
        const char* expectedName;  // nullptr: no such zone
        long winterOffset;         // at 2015-01-15 12:00 GMT
        long summerOffset;         // at 2015-07-15 12:00 GMT
    };
    const Case cases[] = {
        {"GMT", "GMT", 0, 0},
        {"UTC", "UTC", 0, 0},
        {"Europe/Oslo", "Europe/Oslo", 3600, 7200},
        {"America/New_York", "America/New_York", -18000, -14400},
        {"Asia/Kolkata", "Asia/Kolkata", 19800, 19800},
        {"Australia/Sydney", "Australia/Sydney", 39600, 36000},
        {"GMT+0100", "GMT+0100", 3600, 3600},
        {"GMT+1", "GMT+0100", 3600, 3600},
        {"GMT-05:30", "GMT-0530", -19800, -19800},
        {"GMT+00:00", "GMT", 0, 0},
        {"Nowhere/City", nullptr, 0, 0},
        {"europe/oslo", nullptr, 0, 0},
        {"", nullptr, 0, 0},
        {"CET-1CEST", nullptr, 0, 0},
    };
    auto winter = gmtDate(2015, 1, 15, 12);
    auto summer = gmtDate(2015, 7, 15, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zone = NSTimeZone::timeZoneWithName(c.name);
        if (!c.expectedName) {
            EXPECT_EQ(zone, nullptr);
            continue;
        }
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->name()->text(), c.expectedName);
        EXPECT_EQ(zone->secondsFromGMTForDate(*winter), c.winterOffset);
        EXPECT_EQ(zone->secondsFromGMTForDate(*summer), c.summerOffset);
    }
}

TEST_F(TimeZoneTest, FixedOffsetZonesAreNamedAfterTheirOffset) {
    struct Case {
        long seconds;
        const char* name;  // nullptr: out of range
        const char* abbreviation;
    };
    const Case cases[] = {
        {0, "GMT", "GMT"},
        {3600, "GMT+0100", "GMT+1"},
        {-19800, "GMT-0530", "GMT-5:30"},
        {5445, "GMT+013045", "GMT+1:30:45"},
        {18 * 3600, "GMT+1800", "GMT+18"},
        {-18 * 3600, "GMT-1800", "GMT-18"},
        {18 * 3600 + 1, nullptr, nullptr},
        {-18 * 3600 - 60, nullptr, nullptr},
    };
    auto date = gmtDate(2015, 7, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto zone = NSTimeZone::timeZoneForSecondsFromGMT(c.seconds);
        if (!c.name) {
            EXPECT_EQ(zone, nullptr);
            continue;
        }
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->name()->text(), c.name);
        EXPECT_EQ(zone->secondsFromGMTForDate(*date), c.seconds);
        EXPECT_EQ(zone->secondsFromGMT(), c.seconds);
        EXPECT_FALSE(zone->isDaylightSavingTimeForDate(*date));
        EXPECT_EQ(zone->abbreviationForDate(*date)->text(), c.abbreviation);
        // The name leads back to an equal zone.
        EXPECT_TRUE(zone->isEqual(NSTimeZone::timeZoneWithName(c.name)));
    }
    EXPECT_TRUE(NSTimeZone::timeZoneForSecondsFromGMT(0)->isEqual(NSTimeZone::timeZoneWithName("GMT")));
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("UTC")->isEqual(NSTimeZone::timeZoneWithName("GMT")));
}

TEST_F(TimeZoneTest, DaylightSavingFollowsTheTransitions) {
    // Oslo moved to summer time at 01:00 GMT on 2015-03-29 and back at 01:00 GMT on 2015-10-25.
    struct Case {
        std::shared_ptr<NSDate> date;
        long offset;
        bool summer;
        const char* abbreviation;
    };
    const Case cases[] = {
        {gmtDate(2015, 3, 29, 0, 59, 59), 3600, false, "GMT+1"},
        {gmtDate(2015, 3, 29, 1, 0, 0), 7200, true, "GMT+2"},
        {gmtDate(2015, 10, 25, 0, 59, 59), 7200, true, "GMT+2"},
        {gmtDate(2015, 10, 25, 1, 0, 0), 3600, false, "GMT+1"},
    };
    auto oslo = zone("Europe/Oslo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date->descriptionText());
        EXPECT_EQ(oslo->secondsFromGMTForDate(*c.date), c.offset);
        EXPECT_EQ(oslo->isDaylightSavingTimeForDate(*c.date), c.summer);
        EXPECT_EQ(oslo->daylightSavingTimeOffsetForDate(*c.date), c.summer ? 3600.0 : 0.0);
        EXPECT_EQ(oslo->abbreviationForDate(*c.date)->text(), c.abbreviation);
    }
    auto newYork = zone("America/New_York");
    EXPECT_EQ(newYork->abbreviationForDate(*gmtDate(2015, 1, 15))->text(), "EST");
    EXPECT_EQ(newYork->abbreviationForDate(*gmtDate(2015, 7, 15))->text(), "EDT");
    EXPECT_EQ(zone("UTC")->abbreviationForDate(*gmtDate(2015, 7, 15))->text(), "UTC");
}

TEST_F(TimeZoneTest, DatesBeyondTheCalendarGiveNoOffset) {
    auto oslo = zone("Europe/Oslo");
    NSDate notANumber(std::nan(""));
    NSDate huge(1e300);
    EXPECT_EQ(oslo->secondsFromGMTForDate(notANumber), 0);
    EXPECT_FALSE(oslo->isDaylightSavingTimeForDate(huge));
    EXPECT_EQ(oslo->daylightSavingTimeOffsetForDate(huge), 0.0);
}

TEST_F(TimeZoneTest, SystemZoneComesFromTZ) {
    // A symbolic link in the style of /etc/localtime, two hops away from the zone file. The target
    // need not exist: only the path names the zone.
    TemporaryFolder folder("wayminder-tz");
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", dir / "zonefile");
    std::filesystem::create_symlink("zonefile", dir / "localtime");
    const std::string linkPath = (dir / "localtime").string();

    struct Case {
        const char* tz;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Oslo", "Europe/Oslo"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Australia/Sydney", "Australia/Sydney"},
        {"/usr/share/zoneinfo/posix/Asia/Kolkata", "Asia/Kolkata"},
        {linkPath.c_str(), "Asia/Tokyo"},
        {"UTC", "UTC"},
        {"", "GMT"},
        {"Not/AZone", "GMT"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "GMT"},
        {"/nonexistent/file", "GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        env.set("TZ", c.tz);
        EXPECT_EQ(NSTimeZone::systemTimeZone()->name()->text(), c.expected);
        EXPECT_EQ(NSTimeZone::defaultTimeZone()->name()->text(), c.expected);
        EXPECT_EQ(NSTimeZone::localTimeZone()->name()->text(), c.expected);
    }
}

TEST_F(TimeZoneTest, DefaultZoneCanBeSetAndReset) {
    auto tokyo = zone("Asia/Tokyo");
    NSTimeZone::setDefaultTimeZone(tokyo);
    EXPECT_EQ(NSTimeZone::defaultTimeZone(), tokyo);
    EXPECT_EQ(NSTimeZone::localTimeZone(), tokyo);
    EXPECT_EQ(NSTimeZone::systemTimeZone()->name()->text(), "Europe/Oslo");
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(NSTimeZone::defaultTimeZone()->name()->text(), "Europe/Oslo");
}

TEST_F(TimeZoneTest, SystemZoneIsKeptUntilTZChangesOrAReset) {
    auto first = NSTimeZone::systemTimeZone();
    EXPECT_EQ(NSTimeZone::systemTimeZone(), first);
    NSTimeZone::resetSystemTimeZone();
    auto second = NSTimeZone::systemTimeZone();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isEqual(first));
    env.set("TZ", "Asia/Tokyo");
    EXPECT_EQ(NSTimeZone::systemTimeZone()->name()->text(), "Asia/Tokyo");
}

}  // namespace

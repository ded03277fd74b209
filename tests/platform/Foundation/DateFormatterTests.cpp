#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSString.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

using Style = NSDateFormatterStyle;

class DateFormatterTest : public DateEnvironmentTest {
protected:
    // A formatter as the app builds them: pattern, locale (nullptr: the current one) and zone
    // (nullptr: the default one).
    std::shared_ptr<NSDateFormatter> formatter(const char* pattern, const char* localeId, const char* zoneName) {
        auto f = std::make_shared<NSDateFormatter>();
        f->setDateFormat(pattern);
        if (localeId) f->setLocale(locale(localeId));
        if (zoneName) f->setTimeZone(zone(zoneName));
        return f;
    }
    std::shared_ptr<NSDateFormatter> styled(Style dateStyle, Style timeStyle, const char* localeId,
                                            const char* zoneName) {
        auto f = std::make_shared<NSDateFormatter>();
        f->setDateStyle(dateStyle);
        f->setTimeStyle(timeStyle);
        f->setLocale(locale(localeId));
        f->setTimeZone(zone(zoneName));
        return f;
    }
    static std::string text(const std::shared_ptr<NSString>& s) { return s ? s->text() : "(nil)"; }
};

// Every fixed pattern the app uses, in the locale and zone it uses it with, written and read back.
// The machine runs in Oslo with a Norwegian locale (the fixture), so "device" settings are those.
TEST_F(DateFormatterTest, AppPatternsWriteAndReadTheSameInstant) {
    struct Case {
        const char* pattern;
        const char* locale;  // nullptr: the device's
        const char* zone;    // nullptr: the device's
        std::shared_ptr<NSDate> date;
        const char* text;
    };
    const Case cases[] = {
        // Server date-time: no separators in the time part, read as GMT.
        {"yyyy'-'MM'-'dd'T'HHmmss", "en_US", "GMT", gmtDate(2015, 3, 7, 14, 30, 0), "2015-03-07T143000"},
        {"yyyy'-'MM'-'dd'T'HHmmss", "en_US", "GMT", gmtDate(1999, 12, 31, 23, 59, 59), "1999-12-31T235959"},
        // Compact dates in the device's zone: local midnight in Oslo is 23:00 GMT the day before.
        {"yyyyMMdd", "en_US", nullptr, gmtDate(2015, 3, 6, 23, 0, 0), "20150307"},
        {"yyyyMMdd", "en_US", nullptr, gmtDate(2015, 7, 6, 22, 0, 0), "20150707"},
        // RFC 822 as written.
        {"EEE, dd MMM yyyy HH:mm:ss Z", "en_US", nullptr, gmtDate(2015, 3, 7, 14, 5, 9),
         "Sat, 07 Mar 2015 15:05:09 +0100"},
        {"EEE, dd MMM yyyy HH:mm:ss Z", "en_US", "GMT", gmtDate(2015, 3, 7, 14, 5, 9),
         "Sat, 07 Mar 2015 14:05:09 +0000"},
        // Days in request paths: GMT, device locale.
        {"yyyy'-'MM'-'dd", nullptr, "GMT", gmtDate(2015, 3, 7), "2015-03-07"},
        // The fallback parse forms, device locale and zone.
        {"yyyy-MM-dd HH:mm:ss", nullptr, nullptr, gmtDate(2015, 3, 7, 13, 5, 9), "2015-03-07 14:05:09"},
        {"yyyy-MM-dd HH:mm", nullptr, nullptr, gmtDate(2015, 7, 7, 12, 5), "2015-07-07 14:05"},
        // The importer's default form, read in the local zone (summer time in June).
        {"yyyy-MM-dd'T'HH:mm:ss'Z'", nullptr, nullptr, gmtDate(2015, 6, 1, 8, 0, 0), "2015-06-01T10:00:00Z"},
        // Screens: current locale, GMT.
        {"dd MMMM  yyyy 'kl' HH:mm", nullptr, "GMT", gmtDate(2015, 3, 7, 14, 5), "07 mars  2015 kl 14:05"},
        {"dd MMMM  yyyy", nullptr, "GMT", gmtDate(2015, 3, 7), "07 mars  2015"},
        {"dd MMM yyyy", nullptr, "GMT", gmtDate(2015, 3, 7), "07 mar. 2015"},
        {"dd MMMM  yyyy 'kl' HH:mm", "en_US", "GMT", gmtDate(2015, 3, 7, 14, 5), "07 March  2015 kl 14:05"},
        {"dd MMM yyyy", "en_US", "GMT", gmtDate(2015, 12, 24), "24 Dec 2015"},
        // RFC 3339 of the distribution kit and the crash report's time stamp.
        {"yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'", "en_US_POSIX", "GMT", gmtDate(2014, 5, 6, 7, 8, 9),
         "2014-05-06T07:08:09Z"},
        {"yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'", "en_US_POSIX", "UTC", gmtDate(2015, 3, 7, 14, 5, 9),
         "2015-03-07T14:05:09Z"},
        // Integration time stamps carry a numeric zone.
        {"yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "GMT", gmtDate(2015, 3, 7, 14, 5, 9), "2015-03-07T14:05:09+0000"},
        // Installation dates.
        {"MM/dd/yyyy", nullptr, "GMT", gmtDate(2015, 3, 7), "03/07/2015"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        auto f = formatter(c.pattern, c.locale, c.zone);
        EXPECT_EQ(text(f->stringFromDate(c.date)), c.text);
        auto parsed = f->dateFromString(NSStr(c.text));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->timeIntervalSinceReferenceDate(), c.date->timeIntervalSinceReferenceDate());
    }
}

// Patterns that leave out the year or the day: writing shows the fields, reading fills the rest
// from 1970-01-01 00:00 in the formatter's zone.
TEST_F(DateFormatterTest, PartialPatternsWriteTheirFieldsAndReadFrom1970) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* written;
        std::shared_ptr<NSDate> read;
    };
    auto date = gmtDate(2015, 3, 7, 23, 30);
    const Case cases[] = {
        {"dd MMM", nullptr, "07 mar.", gmtDate(1970, 3, 7)},
        {"dd MMM", "en_US", "07 Mar", gmtDate(1970, 3, 7)},
        {"dd MMM HH':'mm", nullptr, "07 mar. 23:30", gmtDate(1970, 3, 7, 23, 30)},
        {"HH:mm", nullptr, "23:30", gmtDate(1970, 1, 1, 23, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto f = formatter(c.pattern, c.locale, "GMT");
        EXPECT_EQ(text(f->stringFromDate(date)), c.written);
        auto parsed = f->dateFromString(NSStr(c.written));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->timeIntervalSinceReferenceDate(), c.read->timeIntervalSinceReferenceDate());
    }
}

TEST_F(DateFormatterTest, GMTFormattersIgnoreTheDeviceZone) {
    // 23:30 GMT is already the next day in Auckland; the GMT formatters must not notice.
    env.set("TZ", "Pacific/Auckland");
    auto date = gmtDate(2015, 3, 7, 23, 30);
    EXPECT_EQ(text(formatter("yyyy'-'MM'-'dd", nullptr, "GMT")->stringFromDate(date)), "2015-03-07");
    EXPECT_EQ(text(formatter("HH:mm", nullptr, "GMT")->stringFromDate(date)), "23:30");
    // While a formatter left on the device's zone follows it.
    EXPECT_EQ(text(formatter("yyyy'-'MM'-'dd", nullptr, nullptr)->stringFromDate(date)), "2015-03-08");
}

TEST_F(DateFormatterTest, RFC822ReadingAcceptsZoneNamesAndOffsets) {
    auto f = formatter("EEE, dd MMM yyyy HH:mm:ss z", "en_US", nullptr);
    struct Case {
        const char* text;
        std::shared_ptr<NSDate> date;
    };
    const Case cases[] = {
        {"Sat, 07 Mar 2015 14:05:09 GMT", gmtDate(2015, 3, 7, 14, 5, 9)},
        {"Sat, 07 Mar 2015 14:05:09 UTC", gmtDate(2015, 3, 7, 14, 5, 9)},
        {"Sat, 07 Mar 2015 14:05:09 +0000", gmtDate(2015, 3, 7, 14, 5, 9)},
        {"Sat, 07 Mar 2015 14:05:09 PST", gmtDate(2015, 3, 7, 22, 5, 9)},
        {"Tue, 02 Jun 2015 12:00:00 EDT", gmtDate(2015, 6, 2, 16, 0, 0)},
        {"Sat, 07 Mar 2015 14:05:09 GMT+01:00", gmtDate(2015, 3, 7, 13, 5, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = f->dateFromString(NSStr(c.text));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->timeIntervalSinceReferenceDate(), c.date->timeIntervalSinceReferenceDate());
    }
    // Writing with "z" names the zone's offset.
    EXPECT_EQ(text(f->stringFromDate(gmtDate(2015, 3, 7, 14, 5, 9))), "Sat, 07 Mar 2015 15:05:09 GMT+1");
}

TEST_F(DateFormatterTest, MalformedTextGivesNil) {
    struct Case {
        const char* pattern;
        const char* locale;
        std::string text;
    };
    const char* server = "yyyy'-'MM'-'dd'T'HHmmss";
    const char* rfc3339 = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'Z'";
    const char* rfc822 = "EEE, dd MMM yyyy HH:mm:ss z";
    const Case cases[] = {
        {server, "en_US", ""},
        {server, "en_US", "2015-03-07T14:30:00"},  // separators the pattern does not have
        {server, "en_US", "2015-03-07"},           // date only
        {server, "en_US", "2015/03/07T143000"},    // wrong separators
        {server, "en_US", "2015-13-07T143000"},    // month 13
        {server, "en_US", "2015-00-07T143000"},    // month 0
        {server, "en_US", "2015-02-30T143000"},    // 30 February
        {server, "en_US", "2015-03-32T143000"},    // day 32
        {server, "en_US", "2015-03-07T243000"},    // hour 24
        {server, "en_US", "2015-03-07T146000"},    // minute 60
        {server, "en_US", "2015-03-07T14300"},     // a digit short: no guessing 01:43:00
        {server, "en_US", "2015-03-07T1430000"},   // a digit too many
        {server, "en_US", "2015-03-07T143000Z"},   // trailing text
        {server, "en_US", "2015-03-07T143000 "},   // trailing blank
        {server, "en_US", " 2015-03-07T143000"},   // leading blank
        {server, "en_US", "2015-03- 7T143000"},    // blank inside a number's place
        {server, "en_US", "+2015-03-07T143000"},   // sign
        {server, "en_US", "-2015-03-07T143000"},
        {server, "en_US", "2015-03-07t143000"},  // literal of the wrong case
        {server, "en_US",
         "2015-03-07T14\xff"
         "3000"},                                                   // invalid UTF-8
        {server, "en_US", "2015-03-07T1430\xe2\x82"},               // truncated UTF-8
        {server, "en_US", std::string("2015-03-07T143000\0", 18)},  // embedded NUL
        {"yyyyMMdd", "en_US", "2015037"},
        {"yyyyMMdd", "en_US", "201503071"},
        {"yyyyMMdd", "en_US", "20151307"},
        {"yyyyMMdd", "en_US", "2015-03-07"},
        {rfc3339, "en_US_POSIX", "2014-05-06T07:08:09+00:00"},  // numeric zone instead of Z
        {rfc3339, "en_US_POSIX", "2014-05-06T07:08:09"},        // the closing Z left out
        {rfc3339, "en_US_POSIX", "2014-05-06 07:08:09Z"},
        {rfc3339, "en_US_POSIX", "2014-05-06T07:08:09.5Z"},
        {rfc822, "en_US", "Sat, 07 Mar 2015 14:05:09"},      // no zone
        {rfc822, "en_US", "Sat, 07 Foo 2015 14:05:09 GMT"},  // no such month
        {rfc822, "en_US", "Sat, 07 Mar 2015 25:05:09 GMT"},
        {rfc822, "en_US", "Sat, 07 Mar 2015 14:05:09 GMT garbage"},
        {rfc822, "en_US", " Sat, 07 Mar 2015 14:05:09 GMT"},  // leading blank before a name
        {rfc822, "en_US", "\tSat, 07 Mar 2015 14:05:09 GMT"},
        {rfc822, "en_US", "Sat,07 Mar 2015 14:05:09 GMT"},
        {"yyyy-MM-dd HH:mm:ss", nullptr, "2015-03-07 14:05"},  // the first fallback form needs seconds
        {"yyyy-MM-dd HH:mm", nullptr, "2015-03-07 14:05:09"},  // and the second has none
        {"yyyy-MM-dd HH:mm", nullptr, "2015-03-29 02:30"},     // skipped by the change to summer time
        {"dd MMM yyyy", "en_US", "07 March 2015"},             // full month name for an abbreviated one
        {"dd MMM yyyy", nullptr, "07 Mrz 2015"},               // German month in the Norwegian locale
        {"dd MMM yyyy'.'", "en_US", "07 Mar 2015"},            // the closing literal left out after a name
        {"dd MMM yyyy'.'", "en_US", "07 Mar 2015 ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        auto f = formatter(c.pattern, c.locale, "GMT");
        if (std::string(c.pattern) == "yyyy-MM-dd HH:mm") f->setTimeZone(zone("Europe/Oslo"));
        EXPECT_EQ(f->dateFromString(std::make_shared<NSString>(c.text)), nullptr);
    }
    EXPECT_EQ(formatter(server, "en_US", "GMT")->dateFromString(nullptr), nullptr);
}

TEST_F(DateFormatterTest, OddDatesAndPatterns) {
    auto f = formatter("yyyy-MM-dd", "en_US_POSIX", "GMT");
    EXPECT_EQ(f->stringFromDate(nullptr), nullptr);
    EXPECT_EQ(f->stringFromDate(std::make_shared<NSDate>(std::nan(""))), nullptr);
    EXPECT_EQ(f->stringFromDate(std::make_shared<NSDate>(1e300)), nullptr);
    EXPECT_EQ(text(f->stringFromDate(NSDate::distantFuture())), "4001-01-01");
    EXPECT_EQ(text(f->stringFromDate(NSDate::distantPast())), "0001-01-01");

    // No pattern at all: empty text, nothing parses.
    auto empty = std::make_shared<NSDateFormatter>();
    EXPECT_EQ(text(empty->stringFromDate(gmtDate(2015, 3, 7))), "");
    EXPECT_EQ(empty->dateFromString(NSStr("2015-03-07")), nullptr);
}

TEST_F(DateFormatterTest, NewFormattersTakeTheCurrentLocaleAndDefaultZone) {
    NSTimeZone::setDefaultTimeZone(zone("Asia/Tokyo"));
    NSLocale::setCurrentLocale(locale("de_DE"));
    auto f = std::make_shared<NSDateFormatter>();
    EXPECT_EQ(f->timeZone()->name()->text(), "Asia/Tokyo");
    EXPECT_EQ(f->locale()->localeIdentifier()->text(), "de_DE");
    f->setDateFormat("dd. MMMM yyyy HH:mm");
    EXPECT_EQ(text(f->stringFromDate(gmtDate(2015, 3, 7, 14, 5))), "07. März 2015 23:05");
    // nil puts the defaults back.
    f->setTimeZone(zone("GMT"));
    f->setLocale(locale("en_US"));
    f->setTimeZone(nullptr);
    f->setLocale(nullptr);
    EXPECT_EQ(f->timeZone()->name()->text(), "Asia/Tokyo");
    EXPECT_EQ(f->locale()->localeIdentifier()->text(), "de_DE");
}

TEST_F(DateFormatterTest, StylesFollowTheLocale) {
    auto date = gmtDate(2015, 3, 7, 14, 5);
    struct Case {
        Style dateStyle;
        Style timeStyle;
        const char* locale;
        const char* text;
        bool readsBack;
    };
    const Case cases[] = {
        {Style::NSDateFormatterShortStyle, Style::NSDateFormatterShortStyle, "en_US", "3/7/15, 2:05\u202fPM", true},
        {Style::NSDateFormatterShortStyle, Style::NSDateFormatterShortStyle, "nb_NO", "07.03.2015, 14:05", true},
        {Style::NSDateFormatterShortStyle, Style::NSDateFormatterShortStyle, "de_DE", "07.03.15, 14:05", true},
        {Style::NSDateFormatterMediumStyle, Style::NSDateFormatterNoStyle, "en_US", "Mar 7, 2015", true},
        {Style::NSDateFormatterMediumStyle, Style::NSDateFormatterNoStyle, "nb_NO", "7. mar. 2015", true},
        {Style::NSDateFormatterNoStyle, Style::NSDateFormatterShortStyle, "en_US", "2:05\u202fPM", false},
        {Style::NSDateFormatterLongStyle, Style::NSDateFormatterNoStyle, "en_US", "March 7, 2015", true},
        {Style::NSDateFormatterFullStyle, Style::NSDateFormatterNoStyle, "en_US", "Saturday, March 7, 2015", true},
        {Style::NSDateFormatterNoStyle, Style::NSDateFormatterNoStyle, "en_US", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = styled(c.dateStyle, c.timeStyle, c.locale, "GMT");
        EXPECT_EQ(f->dateStyle(), c.dateStyle);
        EXPECT_EQ(f->timeStyle(), c.timeStyle);
        EXPECT_EQ(text(f->stringFromDate(date)), c.text);
        if (c.readsBack) {
            auto parsed = f->dateFromString(NSStr(c.text));
            ASSERT_TRUE(parsed);
            EXPECT_EQ(text(f->stringFromDate(parsed)), c.text);
        }
    }
}

TEST_F(DateFormatterTest, StylesAndPatternsReplaceEachOther) {
    auto f = styled(Style::NSDateFormatterShortStyle, Style::NSDateFormatterNoStyle, "en_US", "GMT");
    EXPECT_EQ(text(f->dateFormat()), "M/d/yy");
    f->setLocale(locale("nb_NO"));  // the style's pattern follows the locale
    EXPECT_EQ(text(f->dateFormat()), "dd.MM.y");
    f->setDateFormat("yyyy");
    EXPECT_EQ(text(f->dateFormat()), "yyyy");
    EXPECT_EQ(text(f->stringFromDate(gmtDate(2015, 3, 7))), "2015");
    f->setTimeStyle(Style::NSDateFormatterShortStyle);  // a style again: back to the styles
    EXPECT_EQ(text(f->dateFormat()), "dd.MM.y, HH:mm");
    f->setDateFormat(NSStr("HH"));
    EXPECT_EQ(text(f->stringFromDate(gmtDate(2015, 3, 7, 9))), "09");
}

// Runs the check twice when the day changed under it (the test crossed midnight GMT).
template <class Check>
void onOneDay(Check check) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        double before = std::floor((NSDate::timeIntervalSinceReferenceDateNow() + NSTimeIntervalSince1970) / 86400);
        check();
        double after = std::floor((NSDate::timeIntervalSinceReferenceDateNow() + NSTimeIntervalSince1970) / 86400);
        if (before == after) return;
    }
}

// Noon GMT of the day `days` from today.
std::shared_ptr<NSDate> noonGMT(int days) {
    double now = NSDate::timeIntervalSinceReferenceDateNow() + NSTimeIntervalSince1970;
    double noon = std::floor(now / 86400) * 86400 + 43200 + days * 86400.0;
    return NSDate::dateWithTimeIntervalSince1970(noon);
}

TEST_F(DateFormatterTest, RelativeFormattingUsesTheLocalesWordsNearToday) {
    onOneDay([&] {
        struct Case {
            const char* locale;
            int days;
            const char* word;  // nullptr: the plain date
        };
        const Case cases[] = {
            {"en_US", 0, "Today"},      {"en_US", -1, "Yesterday"}, {"en_US", 1, "Tomorrow"},
            {"en_US", -2, nullptr},     {"en_US", 5, nullptr},      {"nb_NO", 0, "I dag"},
            {"nb_NO", -1, "I går"},     {"nb_NO", -2, "I forgårs"}, {"de_DE", -2, "Vorgestern"},
            {"de_DE", 2, "Übermorgen"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.days));
            auto relative = styled(Style::NSDateFormatterMediumStyle, Style::NSDateFormatterNoStyle, c.locale, "GMT");
            relative->setDoesRelativeDateFormatting(true);
            EXPECT_TRUE(relative->doesRelativeDateFormatting());
            auto plain = styled(Style::NSDateFormatterMediumStyle, Style::NSDateFormatterNoStyle, c.locale, "GMT");
            auto date = noonGMT(c.days);
            EXPECT_EQ(text(relative->stringFromDate(date)), c.word ? c.word : text(plain->stringFromDate(date)));
        }
    });
}

TEST_F(DateFormatterTest, RelativeFormattingJoinsTheWordWithTheTime) {
    onOneDay([&] {
        auto date = noonGMT(-1);
        auto f = styled(Style::NSDateFormatterMediumStyle, Style::NSDateFormatterShortStyle, "en_US", "GMT");
        f->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(text(f->stringFromDate(date)), "Yesterday, 12:00\u202fPM");
        auto full = styled(Style::NSDateFormatterFullStyle, Style::NSDateFormatterShortStyle, "en_US", "GMT");
        full->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(text(full->stringFromDate(date)), "Yesterday at 12:00\u202fPM");
        auto nb = styled(Style::NSDateFormatterLongStyle, Style::NSDateFormatterShortStyle, "nb_NO", "GMT");
        nb->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(text(nb->stringFromDate(date)), "I går kl. 12:00");
        // A time-only formatter has no day to name.
        auto timeOnly = styled(Style::NSDateFormatterNoStyle, Style::NSDateFormatterShortStyle, "nb_NO", "GMT");
        timeOnly->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(text(timeOnly->stringFromDate(date)), "12:00");
        // Fixed patterns are never relative.
        auto fixed = formatter("yyyy", "en_US", "GMT");
        fixed->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(text(fixed->stringFromDate(date)), text(formatter("yyyy", "en_US", "GMT")->stringFromDate(date)));
    });
}

TEST_F(DateFormatterTest, RelativeDaysAreCountedInTheFormattersZone) {
    onOneDay([&] {
        // 23:00 GMT today is 13:00 of the next GMT day in Kiritimati (GMT+14). Before 10:00 GMT
        // Kiritimati's today is still the GMT today, so that is tomorrow there; later it is today.
        auto lateToday =
            NSDate::dateWithTimeIntervalSinceReferenceDate(noonGMT(0)->timeIntervalSinceReferenceDate() + 11 * 3600);
        auto f =
            styled(Style::NSDateFormatterMediumStyle, Style::NSDateFormatterNoStyle, "en_US", "Pacific/Kiritimati");
        f->setDoesRelativeDateFormatting(true);
        double now = NSDate::timeIntervalSinceReferenceDateNow() + NSTimeIntervalSince1970;
        bool beforeTenGMT = std::fmod(now, 86400) < 10 * 3600;
        EXPECT_EQ(text(f->stringFromDate(lateToday)), beforeTenGMT ? "Tomorrow" : "Today");
    });
}

TEST_F(DateFormatterTest, ASharedFormatterWorksFromSeveralThreads) {
    auto f = formatter("yyyy'-'MM'-'dd'T'HHmmss", "en_US", "GMT");
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto date = gmtDate(2000 + t, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
                auto written = f->stringFromDate(date);
                auto read = written ? f->dateFromString(written) : nullptr;
                if (!read || read->timeIntervalSinceReferenceDate() != date->timeIntervalSinceReferenceDate())
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace

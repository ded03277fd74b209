/*
 * Runs the data detector over short texts on a fixed day and compares what it finds, then checks
 * result objects made directly. The fixture sets the locale and the clock on top of a base
 * fixture, because dates such as "today" or "3/12/2015" depend on day, zone and locale. Most tests
 * go through describeAll, which calls detect and writes each result as one line with its kind,
 * covered text and values. A whole outcome is then a list of strings, and a missing, extra or
 * misplaced result fails the comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSDataDetector.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSURL.h"
#include "TestSupport/Raises.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

// The kinds are bits of one mask and are joined with |. These four are what the detector accepts,
// and they are the default for detect and describeAll.
constexpr NSTextCheckingTypes kAllTypes =
    NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber | NSTextCheckingTypeAddress | NSTextCheckingTypeDate;

// Detection on a fixed day: Saturday 7 March 2015, 10:00 in Oslo (the fixture's zone), in US
// English unless a test says otherwise.
class DataDetectorTest : public DateEnvironmentTest {
protected:
    // The base fixture goes first, so that the locale and time set here are the ones in force when
    // a test starts.
    void SetUp() override {
        DateEnvironmentTest::SetUp();
        NSLocale::setCurrentLocale(locale("en_US"));
        // The date is given in GMT: 09:00 is 10:00 in Oslo, one hour ahead until summer time
        // starts.
        clock.setDate(gmtDate(2015, 3, 7, 9, 0, 0));
    }
    // Undoes SetUp in the reverse order, the clock first and the base fixture last.
    void TearDown() override {
        clock.setDate(nullptr);
        DateEnvironmentTest::TearDown();
    }

    static std::vector<std::shared_ptr<NSTextCheckingResult>> detect(const std::string& text,
                                                                     NSTextCheckingTypes types = kAllTypes) {
        std::shared_ptr<NSError> error;
        auto detector = NSDataDetector::dataDetectorWithTypes(types, &error);
        EXPECT_TRUE(detector);
        EXPECT_FALSE(error);
        std::vector<std::shared_ptr<NSTextCheckingResult>> results;
        // EXPECT_TRUE reports a failure but carries on, and the ASSERT macros cannot be used in a
        // function that returns a value. This return keeps a null detector from being
        // dereferenced.
        if (!detector) return results;
        auto matches = detector->matchesInString(*NSStr(text));
        for (std::size_t i = 0; i < matches->count(); ++i)
            results.push_back(as<NSTextCheckingResult>(matches->objectAtIndex(i)));
        return results;
    }

    // What a result found, written out: kind, the text it covers and its values.
    static std::string describe(const std::string& text, const NSTextCheckingResult& result) {
        // The range counts UTF-16 units, so the text is cut as an NSString. Cutting the UTF-8
        // std::string by the same numbers would go wrong after the first non-ASCII character.
        const std::string covered = NSStr(text)->substringWithRange(result.range())->text();
        switch (result.resultType()) {
            case NSTextCheckingTypeLink:
                return "link [" + covered + "] " + result.URL()->absoluteString()->text();
            case NSTextCheckingTypePhoneNumber:
                return "phone [" + covered + "] " + result.phoneNumber()->text();
            case NSTextCheckingTypeAddress: {
                std::string out = "address [" + covered + "]";
                // Walks a fixed list of keys, so the written order never depends on the
                // dictionary. Components that are absent are left out, as with "Storgata 5", which
                // has only a street.
                for (const char* key : {"Street", "City", "State", "ZIP"})
                    if (auto value = result.addressComponents()->objectForKey(key))
                        out += std::string(" ") + key + "=" + as<NSString>(value)->text();
                return out;
            }
            case NSTextCheckingTypeDate: {
                std::string out = "date [" + covered + "] " + result.date()->description()->text();
                // Zone and duration are written only when present. An expected line without " in "
                // therefore also checks that no zone was reported for a text that names none.
                if (result.timeZone()) out += " in " + result.timeZone()->nameText();
                // The cast drops the fraction, so a duration reads 5400 and not 5400.000000.
                if (result.duration() != 0) out += " for " + std::to_string(static_cast<long>(result.duration()));
                return out;
            }
            // A kind that was never asked for still gives a line, which matches no expected text
            // and so fails the test.
            default:
                return "other";
        }
    }

    static std::vector<std::string> describeAll(const std::string& text, NSTextCheckingTypes types = kAllTypes) {
        std::vector<std::string> out;
        for (const auto& result : detect(text, types)) out.push_back(describe(text, *result));
        return out;
    }

    // detect is static and passes no clock along, so the detector has to pick up the time set here
    // by itself.
    NSManualClock clock;
};

using Found = std::vector<std::string>;

TEST_F(DataDetectorTest, SentencesGiveTheirLinksNumbersAddressesAndDates) {
    struct Case {
        const char* text;
        Found found;
    };
    // Times are expected in GMT. 2:30 pm on March 9 is 14:30 in Oslo and 13:30 in GMT; on March 31
    // summer time applies, so noon becomes 10:00. "23:30 to 1:15" ends before it starts, so the
    // end falls on the next day: 1 hour 45 minutes, 6300 seconds. "3/12/2015" is read month first
    // in US English, giving March 12, and 10:00-11:30 lasts 5400 seconds.
    const Case cases[] = {
        // Links: a host without a scheme gets http://, closing punctuation stays outside.
        {"See www.example.com/path.", {"link [www.example.com/path] http://www.example.com/path"}},
        {"Open https://example.org/a?b=1, then", {"link [https://example.org/a?b=1] https://example.org/a?b=1"}},
        {"(see https://example.org/wiki/Foo_(bar))",
         {"link [https://example.org/wiki/Foo_(bar)] https://example.org/wiki/Foo_(bar)"}},
        {"Mail support@example.com!", {"link [support@example.com] mailto:support@example.com"}},
        // Phone numbers in international, bracketed and grouped notations.
        {"Call +47 22 33 44 55 now", {"phone [+47 22 33 44 55] +47 22 33 44 55"}},
        {"US desk +1 (555) 123-4567.", {"phone [+1 (555) 123-4567] +1 (555) 123-4567"}},
        {"or (555) 123-4567, or 555.123.4567",
         {"phone [(555) 123-4567] (555) 123-4567", "phone [555.123.4567] 555.123.4567"}},
        {"Ring 0047 412 34 567", {"phone [0047 412 34 567] 0047 412 34 567"}},
        // Dates: noon without a time, the default zone (Oslo, summer time from 29 March) unless
        // one is written, a duration for a range.
        {"Departure on March 9, 2015 at 2:30 pm", {"date [March 9, 2015 at 2:30 pm] 2015-03-09 13:30:00 +0000"}},
        {"Back 2015-03-31.", {"date [2015-03-31] 2015-03-31 10:00:00 +0000"}},
        {"See you today", {"date [today] 2015-03-07 11:00:00 +0000"}},
        {"on the 7th of April", {"date [7th of April] 2015-04-07 10:00:00 +0000"}},
        {"Boarding 14:05 GMT+2 tomorrow", {"date [14:05 GMT+2 tomorrow] 2015-03-08 12:05:00 +0000 in GMT+0200"}},
        {"Meeting 3/12/2015 10:00-11:30 CET.",
         {"date [3/12/2015 10:00-11:30 CET] 2015-03-12 09:00:00 +0000 in Europe/Paris for 5400"}},
        {"Lands 23:30 to 1:15", {"date [23:30 to 1:15] 2015-03-07 22:30:00 +0000 for 6300"}},
        {"Call at 10:00 Europe/London on Mar 10",
         {"date [10:00 Europe/London on Mar 10] 2015-03-10 10:00:00 +0000 in Europe/London"}},
        // Addresses with the components they carry.
        {"Visit 1 Infinite Loop, Cupertino, CA 95014.",
         {"address [1 Infinite Loop, Cupertino, CA 95014] Street=1 Infinite Loop City=Cupertino State=CA "
          "ZIP=95014"}},
        {"Karl Johans gate 22, 0159 Oslo",
         {"address [Karl Johans gate 22, 0159 Oslo] Street=Karl Johans gate 22 "
          "City=Oslo ZIP=0159"}},
        {"Meet at 221B Baker Street, London.",
         {"address [221B Baker Street, London] Street=221B Baker Street City=London"}},
        {"Storgata 5 is closed", {"address [Storgata 5] Street=Storgata 5"}},
        // Several kinds in one text, in the order of their ranges.
        {"Flight 9 March 2015 14:00, call +47 22 33 44 55 or see www.example.com",
         {"date [9 March 2015 14:00] 2015-03-09 13:00:00 +0000", "phone [+47 22 33 44 55] +47 22 33 44 55",
          "link [www.example.com] http://www.example.com"}},
    };
    for (const Case& c : cases) EXPECT_EQ(describeAll(c.text), c.found) << c.text;
}

// Each text comes close to one of the patterns. All four kinds are asked for, so a text refused as
// one kind, such as "12.34.5678" as a date, must not turn up as another, for example a phone
// number.
TEST_F(DataDetectorTest, TextThatIsNoneOfTheKindsFindsNothing) {
    const char* texts[] = {
        "Flight WM 1234 leaves from gate 22",     // a street word, but no street
        "I have 3 cats on the street",            // a number and a street word, no name
        "Version 1.2.3 costs 10 000 000 kroner",  // dotted numbers, thousands
        "Order 2015-13-45 and 12.34.5678",        // no such month; digits that read as a date
        "February 30, 2015 or 31/2/2015",         // no such day
        "Ratio 3:2, score 25:61, at 24:00",       // no such times
        "see example.com or file.txt",            // hosts without www. or a scheme
        "call 12345 or 123-45",                   // too few digits
        "user@localhost and http://",             // no domain, no host
        "",
    };
    for (const char* text : texts) EXPECT_EQ(describeAll(text), Found{}) << text;
}

TEST_F(DataDetectorTest, RangesCountUTF16AndOnlyTheRequestedKindsAreFound) {
    // "✈" is one code unit, "😀" two: the link starts at 4.
    const std::string text = "\u2708\U0001F600 www.example.com +47 22 33 44 55 today";
    auto results = detect(text);
    ASSERT_EQ(results.size(), 3u);
    // The symbols take 1 + 2 units and the space 1, so the link covers 4 to 18. After a space the
    // phone number covers 20 to 34, and "today" starts at 36.
    EXPECT_EQ(results[0]->range(), NSMakeRange(4, 15));
    EXPECT_EQ(results[1]->range(), NSMakeRange(20, 15));
    EXPECT_EQ(results[2]->range(), NSMakeRange(36, 5));
    EXPECT_EQ(results[0]->numberOfRanges(), 1u);

    EXPECT_EQ(describeAll(text, NSTextCheckingTypePhoneNumber), Found{"phone [+47 22 33 44 55] +47 22 33 44 55"});
    // The order of the kinds in the mask has no effect: the link comes first because it stands
    // first in the text.
    EXPECT_EQ(describeAll(text, NSTextCheckingTypeDate | NSTextCheckingTypeLink),
              (Found{"link [www.example.com] http://www.example.com", "date [today] 2015-03-07 11:00:00 +0000"}));
}

TEST_F(DataDetectorTest, MatchingInARangeSeesOnlyTheRange) {
    std::shared_ptr<NSError> error;
    auto detector = NSDataDetector::dataDetectorWithTypes(kAllTypes, &error);
    ASSERT_TRUE(detector);
    auto text = NSStr("www.one.com then www.two.com/a/b");
    // The range cuts the second link after "www.two.com": it is found that far, at its place.
    auto matches = detector->matchesInString(*text, 0, NSMakeRange(4, 24));
    ASSERT_EQ(matches->count(), 1u);
    auto link = as<NSTextCheckingResult>(matches->objectAtIndex(0));
    EXPECT_EQ(link->range(), NSMakeRange(17, 11));
    EXPECT_EQ(link->URL()->absoluteString()->text(), "http://www.two.com");
    EXPECT_EQ(detector->numberOfMatchesInString(*text, 0, NSMakeRange(0, text->length())), 2u);
    // The first three units are "www", which is no host yet, so the answer is null.
    EXPECT_EQ(detector->firstMatchInString(*text, 0, NSMakeRange(0, 3)), nullptr);
    // The text is 32 units long and this range would end at 40. It raises and is not shortened to
    // fit.
    EXPECT_RAISES(NSRangeException, detector->matchesInString(*text, 0, NSMakeRange(30, 10)));
}

TEST_F(DataDetectorTest, NorwegianFormsInANorwegianLocale) {
    // Replaces the en_US set by SetUp, which sets it again before the next test. Here "31.03.2015"
    // is read day first, and "i morgen" is March 8, at noon because no time is given.
    NSLocale::setCurrentLocale(locale("nb_NO"));
    const std::string text = "Avgang 9. mars 2015 kl. 14:00, retur i morgen, betaling 31.03.2015";
    EXPECT_EQ(describeAll(text, NSTextCheckingTypeDate),
              (Found{"date [9. mars 2015 kl. 14:00] 2015-03-09 13:00:00 +0000",
                     "date [i morgen] 2015-03-08 11:00:00 +0000", "date [31.03.2015] 2015-03-31 10:00:00 +0000"}));
}

TEST_F(DataDetectorTest, TheDefaultZoneAndTheClockDecideTheDay) {
    // The zone changes which day it is: at 23:00 GMT it is still December 31 in New York but
    // already January 1 in Oslo. "tomorrow" must therefore be January 1, and 9:00 there is 14:00
    // GMT.
    NSTimeZone::setDefaultTimeZone(zone("America/New_York"));
    clock.setDate(gmtDate(2015, 12, 31, 23, 0, 0));  // 18:00 on New Year's Eve in New York
    EXPECT_EQ(describeAll("tomorrow at 9:00", NSTextCheckingTypeDate),
              Found{"date [tomorrow at 9:00] 2016-01-01 14:00:00 +0000"});
    // Without a year the clock's year is taken, even though May 5, 2015 has passed by then. Noon
    // in New York summer time is 16:00 GMT.
    EXPECT_EQ(describeAll("May 5", NSTextCheckingTypeDate), Found{"date [May 5] 2015-05-05 16:00:00 +0000"});
}

TEST_F(DataDetectorTest, OnlyTheFourDetectedKindsAreAccepted) {
    // An empty mask, a kind the detector does not find, and an accepted kind joined with one it
    // does not find: a single unsupported bit refuses the whole mask.
    for (NSTextCheckingTypes types :
         {NSTextCheckingTypes{0}, NSTextCheckingTypes{NSTextCheckingTypeSpelling},
          NSTextCheckingTypes{NSTextCheckingTypeLink | NSTextCheckingTypeTransitInformation}}) {
        // Made anew for each mask, so an error left by the previous one cannot satisfy the check.
        std::shared_ptr<NSError> error;
        EXPECT_EQ(NSDataDetector::dataDetectorWithTypes(types, &error), nullptr) << types;
        ASSERT_TRUE(error) << types;
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain.view());
        EXPECT_EQ(error->code(), 2048);
    }
    std::shared_ptr<NSError> error;
    // A mask with only some of the four kinds is accepted and reported back unchanged.
    auto detector = NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypeDate | NSTextCheckingTypeAddress, &error);
    ASSERT_TRUE(detector);
    EXPECT_EQ(detector->checkingTypes(), NSTextCheckingTypeDate | NSTextCheckingTypeAddress);
}

TEST(TextCheckingResult, MadeResultsCarryTheirKindAndValues) {
    auto url = NSURL::URLWithString("http://example.com");
    auto link = NSTextCheckingResult::linkCheckingResultWithRange(NSMakeRange(2, 5), url);
    EXPECT_EQ(link->resultType(), NSTextCheckingTypeLink);
    EXPECT_EQ(link->URL(), url);
    // Asking a result for a value of another kind gives null and does not raise.
    EXPECT_EQ(link->date(), nullptr);
    EXPECT_EQ(link->rangeAtIndex(0), NSMakeRange(2, 5));
    // A link result has one range, so 0 is the only valid index.
    EXPECT_RAISES(NSRangeException, link->rangeAtIndex(1));

    auto zone = NSTimeZone::timeZoneWithName("Europe/Oslo");
    auto date = NSTextCheckingResult::dateCheckingResultWithRange(NSMakeRange(0, 4), gmtDate(2015, 3, 7), zone, 60);
    EXPECT_EQ(date->resultType(), NSTextCheckingTypeDate);
    EXPECT_EQ(date->timeZone(), zone);
    EXPECT_EQ(date->duration(), 60);
    // With the zone left out the result has none, rather than the default zone.
    EXPECT_EQ(NSTextCheckingResult::dateCheckingResultWithRange(NSMakeRange(0, 4), nullptr)->timeZone(), nullptr);

    // Built from ranges alone, a result counts as a regular expression match: here the whole
    // match, then a one-unit range inside it.
    auto regex = std::make_shared<NSTextCheckingResult>(std::vector<NSRange>{NSMakeRange(0, 3), NSMakeRange(1, 1)});
    EXPECT_EQ(regex->resultType(), NSTextCheckingTypeRegularExpression);
    EXPECT_EQ(regex->URL(), nullptr);
    // The kinds are compared with plain numbers here and below, so a change to a constant's value
    // would show; comparing with the constant itself would still pass.
    EXPECT_EQ(NSTextCheckingResult::phoneNumberCheckingResultWithRange(NSMakeRange(0, 1), NSStr("1"))->resultType(),
              2048u);
    EXPECT_EQ(NSTextCheckingResult::addressCheckingResultWithRange(NSMakeRange(0, 1), nullptr)->resultType(), 16u);
}

}  // namespace

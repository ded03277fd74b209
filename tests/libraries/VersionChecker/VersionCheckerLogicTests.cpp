// The checker's pure logic: the key scanner, the two version orders, when a
// check is due, the notes since a version and the texts' localisation.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "DistKit/DKKitHelper.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "ServiceAddress/ServiceAddress.h"
#include "TestSupport/Environment.h"
#include "VersionChecker/VersionChecker.h"
#include "VersionChecker/VersionCheckerKeyScanner.h"

namespace {

// Flattens the scanner's result so that a row can tell "no value" (nullopt) from an empty value
// (""); the text is read only after the null check.
std::optional<std::string> scanned(std::string_view key, std::string_view json) {
    auto value = VersionCheckerScanJSONValue(key, json);
    return value ? std::optional<std::string>(value->text()) : std::nullopt;
}

// Pins the scanner's textual rule rather than real JSON parsing: find the key in quotes, go to the
// next colon, then take the text up to the comma that ends the value, trim it, drop its quotes and
// decode the escapes. Many rows are deliberately malformed and fix what such input must give.
TEST(VersionCheckerKeyScanner, ReadsValuesAsTheRuleSays) {
    struct Case {
        const char* name;
        // Key and text are std::string and not const char*, since the scanner takes views with a
        // length and some rows hold raw bytes that are not valid UTF-8.
        std::string key;
        std::string json;
        std::optional<std::string> expected;
    };
    // Most rows end in a further member because a value counts only if a comma follows it. In the
    // first-occurrence row, "version" is found as the title's value, the next colon is the one
    // after "size", and so 5 comes back. A backslash before the closing quote does not protect
    // that quote: the "backslash last" row still ends there and keeps the backslash. The half-pair
    // literal is split in two because "\xBDb" would be read as one longer hexadecimal escape.
    const Case cases[] = {
        {"plain string", "bundleId", R"({"bundleId": "com.quillfare.wayminder", "version": "2.0"})",
         "com.quillfare.wayminder"},
        {"number, white space and line breaks trimmed", "trackId", "{\"trackId\":\n\t 4294967296 \r\n, \"x\": 1}",
         "4294967296"},
        {"key last: no comma after it, no value", "version", R"({"bundleId": "a", "version": "2.0"})", std::nullopt},
        {"quoted value holding commas", "releaseNotes", R"({"releaseNotes": "Faster, safer, smaller", "v": 1})",
         "Faster, safer, smaller"},
        {"simple escapes", "n", R"({"n": "q\"b\\s\/b\bf\fn\nr\rt\t", "v": 1})", "q\"b\\s/b\bf\fn\nr\rt\t"},
        {"four-digit escapes", "n", R"({"n": "caf\u00e9 \u2603", "v": 1})", "caf\xC3\xA9 \xE2\x98\x83"},
        {"an escaped surrogate pair makes one character", "n", R"({"n": "\ud83d\ude00", "v": 1})", "\xF0\x9F\x98\x80"},
        {"half a surrogate pair", "n", R"({"n": "a\ud83db", "v": 1})",
         "a\xEF\xBF\xBD"
         "b"},
        {"escape cut short at the end", "n", R"({"n": "ab\u12", "v": 1})", "ab\\u12"},
        {"backslash last", "n", R"({"n": "ab\", "v": 1})", "ab\\"},
        {"invalid hexadecimal digits left as they are", "n", R"({"n": "x\u12G4y", "v": 1})", "x\\u12G4y"},
        {"unknown escape left as it is", "n", R"({"n": "a\qb", "v": 1})", "a\\qb"},
        {"unterminated quote without a further comma", "n", R"({"n": "abc, "v": 1})", "abc"},
        {"unterminated quote reaching the next quoted end", "n", R"({"n": "abc, def, "v": "x", "w": 1})",
         R"(abc, def, "v": "x)"},
        {"the key inside another value: the first occurrence counts", "version",
         R"({"title": "version", "size": 5, "version": "2.0", "z": 1})", "5"},
        {"no colon after the key", "version", R"({"version" "2.0", "z" 1})", std::nullopt},
        {"no such key", "version", R"({"bundleId": "a", "z": 1})", std::nullopt},
        {"a key without quotes does not count", "version", R"({version: "2.0", "z": 1})", std::nullopt},
        {"empty text", "version", "", std::nullopt},
        {"a lone quote", "n", R"({"n": ", "v": 1})", ""},
        {"empty value", "n", R"({"n": , "v": 1})", ""},
        {"invalid UTF-8 in the value: no value", "n", "{\"n\": \"\xFF\xFE\", \"v\": 1}", std::nullopt},
        {"Unicode spaces trimmed", "n", "{\"n\": \xC2\xA0\"x\"\xE2\x80\xA8, \"v\": 1}", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanned(c.key, c.json), c.expected);
    }
}

TEST(VersionCheckerKeyScanner, NeverReadsPastTheText) {
    // The view ends inside a larger buffer: nothing after it may count (ASan would see a read past
    // a heap copy, the comparison sees a value taken from beyond the end).
    const std::string buffer = R"({"n": "ab\u12)" + std::string(R"(34", "v": 1})");
    // The cut falls after two of the four hexadecimal digits, so a decoder that trusts the
    // escape's length would run over the end. What is left also has no comma, hence no value at
    // all.
    const std::string text = buffer.substr(0, buffer.find("34"));
    EXPECT_EQ(scanned("n", text), std::nullopt);
    const std::string withComma = R"({"n": "ab\u12,)";
    EXPECT_EQ(scanned("n", withComma), "ab\\u12");
}

// One entry point serves two kinds of record: a dictionary is asked for the key, a string goes
// through the key scanner, and anything else, null included, gives no value. The raw text
// therefore needs the extra "x" member, as a value without a comma after it is not found.
TEST(VersionCheckerRecord, ValueForKeyReadsDecodedRecordsAndRawText) {
    auto record = NSDictionary::dictionaryWithPairs({{NSStr("version"), NSStr("2.0")}});
    EXPECT_EQ(VersionChecker::valueForKeyInJSON("version", record)->descriptionText(), "2.0");
    EXPECT_FALSE(VersionChecker::valueForKeyInJSON("bundleId", record));
    auto raw = VersionChecker::valueForKeyInJSON("version", NSStr(R"({"version": "2.1", "x": 1})"));
    // Stops the test here if the value is missing or no string, because the next line dereferences
    // the cast result.
    ASSERT_TRUE(as<NSString>(raw));
    EXPECT_EQ(as<NSString>(raw)->text(), "2.1");
    EXPECT_FALSE(VersionChecker::valueForKeyInJSON("version", NSNumber::numberWithInt(2)));
    EXPECT_FALSE(VersionChecker::valueForKeyInJSON("version", nullptr));
}

// The checker's order and the kit's differ; each user keeps its own.
TEST(VersionCheckerVersionOrder, ChecksAndKitOrdersSideBySide) {
    struct Case {
        const char* a;
        const char* b;
        NSComparisonResult checker;  // compareVersion
        NSComparisonResult kit;      // dk_versionCompare
    };
    using enum NSComparisonResult;
    // Only "1.0a" against "1.0.1" separates the two orders: the checker puts it later, the kit
    // earlier. The "1.10" and "2.10" rows show that both compare number by number, 10 after 9,
    // where plain text order would put "1.10" before "1.9".
    const Case cases[] = {
        {"1.10", "1.9", NSOrderedDescending, NSOrderedDescending},
        {"2.10", "2.9", NSOrderedDescending, NSOrderedDescending},
        {"1.0", "1", NSOrderedDescending, NSOrderedDescending},
        {"1.0", "1.0", NSOrderedSame, NSOrderedSame},
        {"1.0a", "1.0.1", NSOrderedDescending, NSOrderedAscending},
        {"2.0b3", "2.0", NSOrderedDescending, NSOrderedDescending},
        {"1.9", "2.0", NSOrderedAscending, NSOrderedAscending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        EXPECT_EQ(compareVersion(c.a, c.b), c.checker);
        // The descending order must be the exact mirror of the ascending one. The casts to int
        // allow the negation, and equal versions stay at 0 in both.
        EXPECT_EQ(static_cast<int>(compareVersionDescending(c.a, c.b)), -static_cast<int>(c.checker));
        EXPECT_EQ(dk_versionCompare(c.a, c.b), c.kit);
    }
}

// A checker whose queued launch step does nothing, in a temporary home.
class VersionCheckerState : public TemporaryHomeTest {
protected:
    // The order matters: the temporary home must be in place before the shared defaults are reset,
    // so that the checker made afterwards works on this test's own settings and not on those of an
    // earlier test or the user.
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
        checker = VersionChecker::create();
        checker->setCheckAtLaunch(false);
    }
    // Runs the set-up backwards: the checker and the shared defaults are let go while the
    // temporary home still exists.
    void TearDown() override {
        checker.reset();
        NSUserDefaults::resetStandardUserDefaults();
        TemporaryHomeTest::TearDown();
    }
    // Takes fractions of a day, 86400 seconds each: 0.5 gives a date 43200 seconds in the past.
    static std::shared_ptr<NSDate> daysAgo(double days) { return NSDate::dateWithTimeIntervalSinceNow(-days * 86400); }

    std::shared_ptr<VersionChecker> checker;
};

// Gives one fixed answer. An empty optional stands for a delegate without an opinion, which leaves
// the decision to the checker's own dates and periods.
class AnsweringDelegate : public VersionCheckerDelegate {
public:
    explicit AnsweringDelegate(std::optional<bool> answer) : answer_(answer) {}
    std::optional<bool> VersionCheckerShouldCheckForNewVersion() override { return answer_; }

private:
    std::optional<bool> answer_;
};

TEST_F(VersionCheckerState, ShouldCheckOverPreviewReminderAndLastCheck) {
    struct Case {
        const char* name;
        bool preview;
        // In days before now; empty means that no such date is stored.
        std::optional<double> remindedDaysAgo;
        std::optional<double> checkedDaysAgo;
        float checkPeriod;
        float remindPeriod;
        std::optional<bool> delegateAnswer;
        bool expected;
    };
    // The rows fix the precedence. Preview passes over both dates, but not over a delegate that
    // declines. A stored reminder decides in place of the last check: reminded 2 days ago with a
    // period of 1 is due, though the check 0.1 days ago lies within its own period of 1. With
    // period 0 even a check 0.0001 days (about 9 seconds) old is due again.
    const Case cases[] = {
        {"never checked", false, {}, {}, 0, 1, {}, true},
        {"period 0 after a check just now", false, {}, 0.0001, 0, 1, {}, true},
        {"checked within the check period", false, {}, 0.5, 1, 1, {}, false},
        {"checked before the check period", false, {}, 1.5, 1, 1, {}, true},
        {"reminded within the remind period", false, 0.5, {}, 0, 1, {}, false},
        {"reminded within a longer remind period", false, 2, {}, 0, 3, {}, false},
        {"an old reminder allows a check despite a recent one", false, 2, 0.1, 1, 1, {}, true},
        {"preview ignores the reminder", true, 0.1, {}, 0, 1, {}, true},
        {"preview ignores the check period", true, {}, 0.1, 1, 1, {}, true},
        {"the delegate declines", false, {}, {}, 0, 1, false, false},
        {"the delegate declines in preview", true, {}, {}, 0, 1, false, false},
        {"the delegate agrees", false, {}, {}, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one checker, so each turn sets every input afresh, with null clearing a
        // date; a setter left out would let the row before decide the result.
        checker->setPreviewMode(c.preview);
        checker->setLastReminded(c.remindedDaysAgo ? daysAgo(*c.remindedDaysAgo) : nullptr);
        checker->setLastChecked(c.checkedDaysAgo ? daysAgo(*c.checkedDaysAgo) : nullptr);
        checker->setCheckPeriod(c.checkPeriod);
        checker->setRemindPeriod(c.remindPeriod);
        // Held in a local until the end of the turn, so the delegate is alive during the check
        // whether or not the checker itself owns it.
        auto delegate = std::make_shared<AnsweringDelegate>(c.delegateAnswer);
        checker->setDelegate(delegate);
        EXPECT_EQ(checker->shouldCheckForNewVersion(), c.expected);
    }
}

TEST_F(VersionCheckerState, TheReasonForNotCheckingIsPrintedWhenVerbose) {
    checker->setVerboseLogging(true);
    // 1.5 has an exact float value and shows in the message that the period is printed with its
    // fraction; the reminder half a day ago lies well inside it.
    checker->setRemindPeriod(1.5f);
    checker->setLastReminded(daysAgo(0.5));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(checker->shouldCheckForNewVersion());
    // The second, quiet call runs under the same capture, so a line printed by it would turn up in
    // the log as a second copy.
    checker->setVerboseLogging(false);
    EXPECT_FALSE(checker->shouldCheckForNewVersion());
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line =
        "VersionChecker did not check for a new version because the user last asked to be reminded less than 1.5 "
        "days ago";
    // Must be an assertion that stops the test: with the line missing, find and rfind would both
    // return npos and the comparison below would pass.
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));  // once: not when quiet
}

TEST_F(VersionCheckerState, StoredValuesOfAnotherTypeCountAsMissing) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Written straight to the defaults under the checker's keys, as its setters would not take
    // values of these types.
    defaults->setObjectForKey(NSStr("yesterday"), "VersionCheckerLastChecked");
    defaults->setObjectForKey(NSStr("now"), "VersionCheckerLastReminded");
    defaults->setObjectForKey(NSNumber::numberWithInt(2), "VersionCheckerIgnoreVersion");
    EXPECT_FALSE(checker->lastChecked());
    EXPECT_FALSE(checker->lastReminded());
    EXPECT_FALSE(checker->ignoredVersion());
    // With a period of ten days a last check taken as recent would hold the check back; a due
    // check proves that the stored text counts as no date.
    checker->setCheckPeriod(10);
    EXPECT_TRUE(checker->shouldCheckForNewVersion());
}

// "Viewed" is no flag of its own but the comparison of the stored last version with the
// application version. Setting it to true stores "1.9", so moving the application to "2.0" makes
// it false again without any write.
TEST_F(VersionCheckerState, LastVersionAndViewedDetailsShareOneKey) {
    checker->setApplicationVersion(NSStr("1.9"));
    EXPECT_FALSE(checker->viewedVersionDetails());
    checker->setViewedVersionDetails(true);
    EXPECT_EQ(checker->lastVersion()->text(), "1.9");
    EXPECT_TRUE(checker->viewedVersionDetails());
    checker->setApplicationVersion(NSStr("2.0"));
    EXPECT_FALSE(checker->viewedVersionDetails());
    // Setting it to false removes the stored version, even though "1.9" belonged to another
    // version than the current one.
    checker->setViewedVersionDetails(false);
    EXPECT_FALSE(checker->lastVersion());
    checker->setLastVersion(NSStr("2.0"));
    EXPECT_TRUE(checker->viewedVersionDetails());
    // Every setter but setViewedVersionDetails synchronises: a fresh read of the file sees them.
    checker->setIgnoredVersion(NSStr("2.1"));
    // Drops the values in memory, so that the getters below can only find what the setters had
    // already written out.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(checker->lastVersion()->text(), "2.0");
    EXPECT_EQ(checker->ignoredVersion()->text(), "2.1");
}

TEST_F(VersionCheckerState, NotesSinceAVersion) {
    // Keys chosen for their order: as versions "1.10" comes after "1.2", as text before it. The
    // number under "2.0" and the 7 in the list are values that cannot serve as notes.
    auto dict = NSDictionary::dictionaryWithPairs({
        {NSStr("1.0"), NSStr("one")},
        {NSStr("1.1"), NSArray::arrayWithObjects({NSStr("a"), NSNumber::numberWithInt(7), NSStr("b")})},
        {NSStr("1.10"), NSStr("ten\n")},
        {NSStr("1.2"), NSStr("two")},
        {NSStr("2.0"), NSNumber::numberWithInt(5)},
    });
    struct Case {
        const char* name;
        const char* since;
        bool grouped;
        bool preview;
        std::optional<std::string> expected;
    };
    // The given version itself is left out: since "1.0" gives 1.10, 1.2 and 1.1, but not "one".
    // Entries are joined by one line break, and "ten\n" keeps its own, hence the empty line before
    // "two". If nothing usable is newer, the result is null and not an empty text.
    const Case cases[] = {
        {"newest first, lists joined, other values left out", "1.0", false, false, "ten\n\ntwo\na\nb"},
        {"grouped under version headings", "1.1", true, false, "Version 1.10\n\nten\n\n\nVersion 1.2\n\ntwo"},
        {"preview counts every entry", "1.10", false, true, "ten\n\ntwo\na\nb\none"},
        {"only notes of another type are newer: nothing", "1.10", false, false, std::nullopt},
        {"nothing newer", "3.0", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checker->setGroupNotesByVersion(c.grouped);
        checker->setPreviewMode(c.preview);
        auto details = checker->versionDetailsSince(NSStr(c.since), dict);
        EXPECT_EQ(details ? std::optional<std::string>(details->text()) : std::nullopt, c.expected);
    }
    // Only the keys count here: "2.0" is the most recent although its value is no usable note,
    // which is why asking for its details below gives null.
    EXPECT_EQ(VersionChecker::mostRecentVersionInDict(dict)->text(), "2.0");
    EXPECT_EQ(VersionChecker::versionDetailsInDict(NSStr("1.1"), dict)->text(), "a\nb");
    EXPECT_FALSE(VersionChecker::versionDetailsInDict(NSStr("2.0"), dict));
    EXPECT_FALSE(VersionChecker::mostRecentVersionInDict(NSDictionary::dictionary()));
}

TEST(VersionCheckerLookup, AddressCarriesCountryAndTheFullStoreID) {
    VersionChecker::CheckConfiguration configuration;
    configuration.appStoreCountry = NSStr("de");
    configuration.applicationBundleID = NSStr("com.quillfare.wayminder");
    const std::string base = serviceBaseURLString(WayminderService::StoreLookup);
    // The address puts its own "/" before the country, so the slash at the end of the base has to
    // go to avoid a double one.
    const std::string root = base.substr(0, base.size() - 1);  // the base ends in "/"
    EXPECT_EQ(VersionChecker::lookupAddress(configuration)->text(),
              root + "/de/lookup?bundleId=com.quillfare.wayminder");
    // Once a store ID is set it replaces the bundle ID in the query, although the bundle ID is
    // still there. An ID squeezed into 32 bits would come out as 5.
    configuration.appStoreID = 4294967296ULL + 5;  // 2^32 + 5 stays itself, not 5
    EXPECT_EQ(VersionChecker::lookupAddress(configuration)->text(), root + "/de/lookup?id=4294967301");
}

// The texts: the main bundle's translation wins, then the checker's own bundle in the user's
// language, then the default text.
class VersionCheckerTexts : public TemporaryHomeTest {
protected:
    // Spreads the texts so that each source is seen to win once: the OK label is in the main
    // bundle and in the checker's French texts, the Ignore label only in the checker's two
    // languages, and the Remind label nowhere, which leaves its default.
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        const std::string bundle = path("App");
        for (const char* folder : {"/en.lproj", "/VersionChecker.bundle/fr.lproj", "/VersionChecker.bundle/en.lproj"})
            std::filesystem::create_directories(bundle + folder);
        writeText(bundle + "/en.lproj/Localizable.strings", "\"VersionCheckerOKButton\" = \"Fine\";\n");
        writeText(bundle + "/VersionChecker.bundle/fr.lproj/Localizable.strings",
                  "\"VersionCheckerOKButton\" = \"D'accord\";\n\"VersionCheckerIgnoreButton\" = \"Ignorer\";\n");
        writeText(bundle + "/VersionChecker.bundle/en.lproj/Localizable.strings",
                  "\"VersionCheckerIgnoreButton\" = \"Skip\";\n");
        NSBundle::setMainBundlePath(bundle);
    }
    void TearDown() override {
        NSBundle::setMainBundlePath("");
        TemporaryHomeTest::TearDown();
    }
};

TEST_F(VersionCheckerTexts, MainBundleThenCheckerBundleByLanguageThenDefault) {
    struct Case {
        const char* language;
        std::string ok, ignore, remind;
    };
    // The main bundle has English texts only, yet "Fine" also wins over "D'accord" for a French
    // user: the bundle's rank comes before the match of language. The language then decides
    // between "Ignorer" and "Skip".
    for (const Case& c :
         {Case{"fr", "Fine", "Ignorer", "Remind Me Later"}, Case{"en", "Fine", "Skip", "Remind Me Later"}}) {
        SCOPED_TRACE(c.language);
        // Set before the checker is made and kept until the end of the turn, so the labels follow
        // this language whether they are looked up on creation or on first use.
        ScopedEnvironment language("LANGUAGE", c.language);
        auto checker = VersionChecker::create();
        checker->setCheckAtLaunch(false);
        EXPECT_EQ(checker->okButtonLabel()->text(), c.ok);
        EXPECT_EQ(checker->ignoreButtonLabel()->text(), c.ignore);
        EXPECT_EQ(checker->remindButtonLabel()->text(), c.remind);
        // A label set by hand takes the place of the looked-up or default text.
        checker->setRemindButtonLabel(NSStr("Later"));
        EXPECT_EQ(checker->remindButtonLabel()->text(), "Later");
    }
}

}  // namespace

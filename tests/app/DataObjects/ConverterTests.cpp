// The date converters and the app's bundle with its store.
#include <filesystem>

#include "DataObjects/Converters/ORBDateTimeConverter.h"
#include "DataObjects/Converters/ORBJSONConverter.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBConverterUtils.h"
#include "DataObjectsTestSupport.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"

namespace {
// Date texts, numbers and converter names go through the converters here, and the app bundle is
// checked for its strings, its model and a store that opens on disk. The helper turns a converted
// value into seconds since 1970, with -1 for whatever is not a date, so that accepted and refused
// inputs fit one table. The bundle tests work in a temporary home folder and set up the
// process-wide Core Data stack themselves, so their fixture has to take it down.
double since1970(const id& value) {
    auto date = as<NSDate>(value);
    return date ? date->timeIntervalSince1970() : -1;
}
}  // namespace

TEST(DateConverterTest, ServerDateTimeIsReadAndWrittenInGMT) {
    // The zone is set away from GMT so that a converter using local time is caught: 14:30 in New
    // York on this day is 19:30 GMT, five hours off the expected seconds.
    ScopedEnvironment zone("TZ", "America/New_York");
    struct Case {
        const char* text;
        double seconds;  // -1: nil
    };
    for (const auto& c : std::vector<Case>{{"2015-03-07T143000", gmtSeconds(2015, 3, 7, 14, 30, 0)},
                                           {"2015-03-07T14:30:00", -1},
                                           {"2015-03-07", -1},
                                           {"", -1}}) {
        EXPECT_EQ(since1970(ORBDateTimeConverter::convertFromObject(NSStr(c.text))), c.seconds) << c.text;
    }
    EXPECT_EQ(ORBDateTimeConverter::convertFromObject(NSNum(5)), nullptr);
    // 23:30 GMT is 18:30 in New York, so a formatter on local time would write T183000 here.
    auto date = NSDate::dateWithTimeIntervalSince1970(gmtSeconds(2015, 3, 7, 23, 30, 0));
    EXPECT_EQ(textOf(ORBDateTimeConverter::stringFromDate(date)), "2015-03-07T233000") << "back as it came";
    EXPECT_EQ(textOf(ORBDateTimeConverter::stringWithDateOnly(date)), "2015-03-07");
}

TEST(DateConverterTest, OtherConverters) {
    EXPECT_EQ(since1970(ORBTimestampConverter::convertFromObject(NSStr("0"))), 0);
    EXPECT_EQ(since1970(ORBTimestampConverter::convertFromObject(NSNum(1.5))), 1.5);
    // The kind of number decides: the fraction 1.5 is read as seconds, while an integer is handed
    // back as it is, although the text "0" becomes a date.
    auto integer = NSNum(0);
    EXPECT_EQ(ORBTimestampConverter::convertFromObject(integer), integer) << "an integer comes back unchanged";
    EXPECT_EQ(ORBDateCompactConverter::convertFromObject(integer), integer);
    EXPECT_TRUE(as<NSDate>(ORBDateCompactConverter::convertFromObject(NSStr("20150307"))));
    EXPECT_EQ(ORBDateCompactConverter::convertFromObject(NSStr("2015-03-07")), nullptr);
    // The lookup yields the converter function itself, or null for an unknown name, so a caller
    // has to check before calling.
    EXPECT_EQ(ORBJSONConverterNamed("ORBTimestampConverter"), &ORBTimestampConverter::convertFromObject);
    EXPECT_EQ(ORBJSONConverterNamed("NoSuchConverter"), nullptr);
}

TEST(DateConverterTest, LocaleAwareFormatterFollowsTheLocale) {
    auto english = ORBDateTimeConverter::getDateFormatterLocaleAware(NSLocale::localeWithLocaleIdentifier("en_US"));
    EXPECT_EQ(ORBDateTimeConverter::getDateFormatterLocaleAware(NSLocale::localeWithLocaleIdentifier("en_US")),
              english);
    auto norwegian = ORBDateTimeConverter::getDateFormatterLocaleAware(NSLocale::localeWithLocaleIdentifier("nb_NO"));
    EXPECT_NE(norwegian, english) << "a new formatter at each change";
    EXPECT_NE(ORBDateTimeConverter::getDateFormatterLocaleAware(NSLocale::localeWithLocaleIdentifier("en_US")),
              english);
}

class AppBundleTest : public TemporaryHomeTest {
protected:
    void TearDown() override {
        // The stack goes first because its store file can lie inside the temporary home that the
        // base class then takes down.
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }
};

TEST_F(AppBundleTest, BundleHoldsInfoStringsAndModel) {
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(textOf(as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"))), "Wayminder");
    EXPECT_EQ(textOf(bundle->bundleIdentifier()), "com.quillfare.wayminder");
    EXPECT_EQ(textOf(bundle->localizedStringForKey("COMMON_GENDER_TITLE_FEMALE", "", "")), "Ms");
    EXPECT_EQ(textOf(as<NSString>(bundle->localizedInfoDictionary()->objectForKey("CFBundleDisplayName"))),
              "Wayminder");
    EXPECT_TRUE(bundle->URLForResource("Wayminder", "wmmodel"));
}

TEST_F(AppBundleTest, StoreOpensUnderTheBundleName) {
    registerWayminderModelClasses();
    CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
    EXPECT_TRUE(std::filesystem::exists(home() + "/Library/Application Support/Wayminder/Wayminder.sqlite"));
    auto context = CDK_defaultContext();
    ASSERT_TRUE(context);
    // The count is tied to the model in the bundle, so adding or removing an entity means changing
    // it here.
    EXPECT_EQ(context->persistentStoreCoordinator()->managedObjectModel()->entities().size(), 29u);
    auto user = UserMO::createInContext(context);
    user->setUserName(NSStr("anna"));
    ASSERT_TRUE(CDK_save(context));
    EXPECT_FALSE(user->loggedInValue()) << "Booleans default to NO";
}

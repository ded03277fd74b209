// The configuration save: setting names, what each element of
// "ConfigProperties" does to the one Configuration row, and what is logged.
#include <gmock/gmock.h>

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "ServiceStoreTest.h"
#include "Services/ORBConfigService.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These tests hand JSON straight to the save, with no request in between, and then read the row
// back through context_. The answers can therefore take shapes that the checks on a fetched answer
// would refuse earlier.
class ConfigurationSave : public ServiceStoreTest {
protected:
    // The answer saved on the main thread; what was logged meanwhile.
    std::string save(const std::string& answer) {
        ::testing::internal::CaptureStderr();
        bool saved =
            saveOnMainThread([&](const auto& context) { ORBConfigService::saveConfiguration(json(answer), context); });
        std::string log = ::testing::internal::GetCapturedStderr();
        // EXPECT is needed here: ASSERT returns without a value and does not compile in a function
        // that returns a string. The log is returned even when the save failed.
        EXPECT_TRUE(saved) << "the save failed, so the whole configuration would be lost";
        return log;
    }
    // Looks the row up anew each time and gives null when none is stored, so tests check it before
    // use.
    std::shared_ptr<ConfigurationMO> row() { return ConfigurationMO::findFirstInContext(context_); }
};

TEST_F(ConfigurationSave, SettingNameIsTheLastComponentOfTheKey) {
    // The name is what follows the last dot, or the whole key when it has none. "a.b." has nothing
    // after its last dot and gives no name; it does not fall back to "b". Keys that are not text
    // give none either.
    struct Case {
        id key;
        const char* name;  // nullptr: no setting name
    } cases[] = {
        {NSStr("Wayminder.App.checkinenabled"), "checkinenabled"},
        {NSStr("updateinterval"), "updateinterval"},
        {NSStr("a.b.c.banner1"), "banner1"},
        {NSStr("a.b."), nullptr},
        {NSStr("."), nullptr},
        {NSStr(""), nullptr},
        {NSNumber::numberWithInt(5), nullptr},
        {NSNull::null(), nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The null key has no description to call, so it gets a fixed trace text.
        SCOPED_TRACE(c.key ? c.key->description()->text() : "nil");
        auto name = ORBConfigService::settingNameForKey(c.key);
        if (c.name) {
            EXPECT_EQ(textOf(name), c.name);
        } else {
            // No name means null, not an empty string.
            EXPECT_FALSE(name);
        }
    }
}

TEST_F(ConfigurationSave, StoresTheSettingsAndLogsEachUpdate) {
    // The unknown setting stands between two known ones, so checkinenabled is stored only if the
    // save goes on after logging it.
    std::string log = save(R"({"ConfigProperties": [
        {"Key": "Wayminder.App.updateinterval", "Value": "120"},
        {"Key": "Wayminder.App.nosuchsetting", "Value": "on"},
        {"Key": "checkinenabled", "Value": "true"}]})");
    auto configuration = row();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(textOf(configuration->updateinterval()), "120");
    EXPECT_EQ(textOf(configuration->checkinenabled()), "true");
    // No element sends this value; the save sets it itself.
    EXPECT_TRUE(configuration->synchronizedCoreData());
    EXPECT_THAT(log, HasSubstr("[Configuration] Updated key 'updateinterval' with value '120' "));
    EXPECT_THAT(log, HasSubstr("[Configuration] Updated key 'checkinenabled' with value 'true' "));
    EXPECT_THAT(log, HasSubstr("[Configuration] Received invalid key 'nosuchsetting', value 'on' "));
    EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
}

// Elements that cannot be a String setting are logged and skipped; the others
// of the same answer are still stored and the save succeeds.
TEST_F(ConfigurationSave, OddElementsAreLoggedAndSkipped) {
    // Gives banner1 a value that the odd elements could damage and c2dm_email one that the good
    // element after them replaces.
    save(R"({"ConfigProperties": [{"Key": "a.banner1", "Value": "kept"}, {"Key": "a.c2dm_email", "Value": "kept"}]})");
    // The logged key is the setting name where there is one ('banner1'), otherwise the key as it
    // came ('a.b.', '7'). A missing key or value shows as '(null)', a JSON null as '<null>'. An
    // element that is not a dictionary is itself logged as the key, with no value. For a list or
    // dictionary only the opening character of the value is expected.
    struct Case {
        const char* element;
        const char* logged;  // the invalid-key line expected
    } cases[] = {
        {R"({"Key": "a.banner1", "Value": null})", "invalid key 'banner1', value '<null>'"},
        {R"({"Key": "a.banner1", "Value": ["x"]})", "invalid key 'banner1', value '("},
        {R"({"Key": "a.banner1", "Value": {"x": 1}})", "invalid key 'banner1', value '{"},
        {R"({"Key": "a.banner1"})", "invalid key 'banner1', value '(null)'"},
        {R"({"Key": 7, "Value": "x"})", "invalid key '7', value 'x'"},
        {R"({"Key": "a.b.", "Value": "x"})", "invalid key 'a.b.', value 'x'"},
        {R"({"Value": "x"})", "invalid key '(null)', value 'x'"},
        {R"({"Key": "x.synchronizedCoreData", "Value": "2015"})", "invalid key 'synchronizedCoreData', value '2015'"},
        {R"("banner1")", "invalid key 'banner1', value '(null)'"},
        {R"(null)", "invalid key '<null>', value '(null)'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        std::string log = save(std::string(R"({"ConfigProperties": [)") + c.element +
                               R"(, {"Key": "a.c2dm_email", "Value": "after"}]})");
        EXPECT_THAT(log, HasSubstr(std::string("[Configuration] Received ") + c.logged));
        auto configuration = row();
        ASSERT_TRUE(configuration);
        // A null, missing or structured value leaves the earlier setting alone; it does not clear
        // it.
        EXPECT_EQ(textOf(configuration->banner1()), "kept");
        EXPECT_EQ(textOf(configuration->c2dm_email()), "after");
        EXPECT_TRUE(as<NSDate>(configuration->synchronizedCoreData()));
    }
}

TEST_F(ConfigurationSave, NumbersAreStoredAsText) {
    save(R"({"ConfigProperties": [{"Key": "a.updateinterval", "Value": 300},
                                  {"Key": "a.maxreturnedactivebookings", "Value": 2.5}]})");
    EXPECT_EQ(textOf(row()->updateinterval()), "300");
    // The stored value is text, and this accessor turns "300" back into an integer.
    EXPECT_EQ(row()->updateIntervalInt(), 300);
    EXPECT_EQ(textOf(row()->maxreturnedactivebookings()), "2.5");
}

TEST_F(ConfigurationSave, OneRowThatLaterAnswersUpdate) {
    save(R"({"ConfigProperties": [{"Key": "a.updateinterval", "Value": "120"},
                                  {"Key": "a.checkinenabled", "Value": "true"}]})");
    auto first = row();
    // Held before the second save, which may put a new date in the row.
    auto firstSync = first->synchronizedCoreData();
    // A setting the later answer leaves out keeps its value; two elements naming one setting: the later wins.
    save(R"({"ConfigProperties": [{"Key": "a.updateinterval", "Value": "600"},
                                  {"Key": "b.updateinterval", "Value": "900"}]})");
    EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
    EXPECT_EQ(row(), first);
    // updateinterval goes from "120" through "600" to "900": the prefixes "a." and "b." play no
    // part, so both elements write the same setting in the order of the answer.
    EXPECT_EQ(textOf(first->updateinterval()), "900");
    EXPECT_EQ(textOf(first->checkinenabled()), "true");
    // Equality is allowed, since the two saves can fall within one tick of the clock.
    EXPECT_GE(first->synchronizedCoreData()->timeIntervalSinceDate(*firstSync), 0);
}

TEST_F(ConfigurationSave, AnAnswerWithoutPropertiesStampsTheRow) {
    // A missing "ConfigProperties" counts as an answer with no settings, even when the whole
    // answer is a list. The first round creates the row and the other two must reuse it, which is
    // why the count stays 1.
    for (const char* answer : {R"({})", R"({"Result": {"Code": 0}})", R"([1, 2])"}) {
        SCOPED_TRACE(answer);
        std::string log = save(answer);
        EXPECT_THAT(log, Not(HasSubstr("[Configuration]")));
        ASSERT_TRUE(row());
        EXPECT_TRUE(row()->synchronizedCoreData());
        // The row is created from nothing in this test, so an unset value shows that no default is
        // filled in.
        EXPECT_FALSE(row()->updateinterval());
        EXPECT_EQ(ConfigurationMO::countOfEntitiesWithContext(context_), 1u);
    }
}

}  // namespace

/*
 * Exercises NSUserDefaults against real files in a temporary folder: saving and reloading,
 * registered fallbacks, typed conversion, refusal of bad values, the path of the standard
 * instance, and use from several threads. Most tests build an instance on the fixture's path,
 * change it, call synchronize, and then parse the file directly, so memory and disk are checked
 * separately. The standard instance, its path and the main bundle path are shared by the whole
 * process, so tests that change them must put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Foundation/Foundation.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"

namespace {

// Gives each test its own folder and file path, and afterwards resets the process-wide standard
// defaults so that the next test does not inherit them.
class UserDefaults : public ::testing::Test {
protected:
    // Only names the file. Neither it nor its parent folders are created here, so a test that
    // needs them beforehand makes them itself.
    void SetUp() override { path_ = folder_ + "/Library/Preferences/test.plist"; }
    void TearDown() override {
        NSUserDefaults::setStandardUserDefaultsPath("");
        NSUserDefaults::resetStandardUserDefaults();
    }

    // Parses the file without going through NSUserDefaults, so it shows what was really saved and
    // not what an instance still holds in memory. A missing file simply reads as no bytes. The
    // format the parser found is passed back when the caller asks for it.
    std::shared_ptr<NSDictionary> fileContents(NSPropertyListFormat* format = nullptr) {
        std::ifstream in(path_, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return as<NSDictionary>(
            NSPropertyListSerialization::propertyListWithData(NSData::dataWithString(bytes), 0, format));
    }

    // Must stay ahead of folder_, whose initialiser reads it: members are initialised in the order
    // they are declared.
    TemporaryFolder temporary_{"defaults-test"};
    std::string folder_ = temporary_.path();
    std::string path_;
};

}  // namespace

TEST_F(UserDefaults, PersistsEveryKindAsABinaryPropertyList) {
    auto lastSync = NSDate::dateWithTimeIntervalSince1970(1425737109);
    {
        NSUserDefaults defaults(path_);
        defaults.setBoolForKey(true, "returningUser");
        defaults.setIntegerForKey(2, "DKCrashManagerStatus");
        defaults.setDoubleForKey(2.5, "ratio");
        defaults.setObjectForKey(NSStr("4.2.1 (4210)"), "version");
        defaults.setObjectForKey(lastSync, "lastSyncronized");
        defaults.setObjectForKey(NSArr({NSStr("key_1"), NSStr("key_2")}), "no.quillfare.localNotificationList");
        defaults.setObjectForKey(NSData::dataWithString("archive"), "DKUpdateArrayOfLastCheck");
        defaults.setObjectForKey(NSDictionary::dictionaryWithPairs({{NSStr("a"), NSNum(1)}}), "nested");
        EXPECT_FALSE(std::filesystem::exists(path_));  // nothing is written before synchronize
        ASSERT_TRUE(defaults.synchronize());
    }
    // The writing instance is gone by now, so whatever is read from here on comes from the file.
    NSPropertyListFormat format{};
    auto stored = fileContents(&format);
    ASSERT_TRUE(stored);
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(stored->count(), 8u);
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ + "/Library/Preferences"),
                            std::filesystem::directory_iterator()),
              1);

    NSUserDefaults again(path_);
    EXPECT_TRUE(again.boolForKey("returningUser"));
    EXPECT_EQ(again.integerForKey("DKCrashManagerStatus"), 2);
    EXPECT_EQ(again.doubleForKey("ratio"), 2.5);
    EXPECT_EQ(again.stringForKey("version")->text(), "4.2.1 (4210)");
    EXPECT_TRUE(again.objectForKey("lastSyncronized")->isEqual(lastSync));
    ASSERT_TRUE(again.arrayForKey("no.quillfare.localNotificationList"));
    EXPECT_EQ(again.arrayForKey("no.quillfare.localNotificationList")->count(), 2u);
    EXPECT_TRUE(again.dataForKey("DKUpdateArrayOfLastCheck")->isEqual(NSData::dataWithString("archive")));
    EXPECT_TRUE(again.dictionaryForKey("nested"));

    again.removeObjectForKey("returningUser");
    again.setObjectForKey(nullptr, "version");  // nil removes
    ASSERT_TRUE(again.synchronize());
    auto after = fileContents();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->objectForKey("returningUser"));
    EXPECT_FALSE(after->objectForKey("version"));
    // Eight keys were saved and two removed, one by each way of removing.
    EXPECT_EQ(after->count(), 6u);

    // Saving replaces the file but keeps its permissions: a private file stays private.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    // A new change gives synchronize something to save, so the permissions are checked after a
    // rewrite.
    again.setBoolForKey(true, "returningUser");
    ASSERT_TRUE(again.synchronize());
    EXPECT_EQ(std::filesystem::status(path_).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Shows that the save reached the file. Without this the permission check would also pass on a
    // file that was left untouched.
    EXPECT_TRUE(fileContents()->objectForKey("returningUser"));
}

TEST_F(UserDefaults, RegisteredValuesAnswerButAreNeverWritten) {
    NSUserDefaults defaults(path_);
    defaults.registerDefaults(*NSDictionary::dictionaryWithPairs(
        {{NSStr("UserAgent"), NSStr("Mozilla/5.0/Wayminder")}, {NSStr("flag"), NSBool(true)}}));
    EXPECT_EQ(defaults.stringForKey("UserAgent")->text(), "Mozilla/5.0/Wayminder");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    defaults.setBoolForKey(false, "flag");
    EXPECT_FALSE(defaults.boolForKey("flag"));  // a stored value wins
    // Registering again replaces the value of a key it names and keeps the others: "flag" is
    // absent here, yet its registered true still answers at the end of the test.
    defaults.registerDefaults(*NSDictionary::dictionaryWithPairs({{NSStr("UserAgent"), NSStr("later")}}));
    EXPECT_EQ(defaults.stringForKey("UserAgent")->text(), "later");
    auto all = defaults.dictionaryRepresentation();
    EXPECT_EQ(as<NSString>(all->objectForKey("UserAgent"))->text(), "later");
    // Compares addresses, so the stored value must be the one shared false object and not merely
    // an equal number.
    EXPECT_EQ(all->objectForKey("flag").get(), NSBool(false).get());
    ASSERT_TRUE(defaults.synchronize());
    auto stored = fileContents();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->objectForKey("UserAgent"));
    // Only "flag" was set; "UserAgent" was registered and must stay out of the file.
    EXPECT_EQ(stored->count(), 1u);
    defaults.removeObjectForKey("flag");
    EXPECT_TRUE(defaults.boolForKey("flag"));  // back to the registered value
}

TEST_F(UserDefaults, TypedGettersConvertAsThePlatform) {
    NSUserDefaults defaults(path_);
    // One value and what the three getters must make of it. Strings are read as a leading number:
    // " 42abc" gives 42, "-3.75" gives -3 as an integer because the fraction is cut off, and the
    // 23-digit text stops at the largest long while the double becomes 1e23. A bool does not
    // follow the integer: 0.5 is true although its integer is 0, and "YES" is true with both
    // numbers 0. Dates and arrays give false and zero.
    struct Case {
        const char* name;
        id value;
        bool asBool;
        long asInteger;
        double asDouble;
    } cases[] = {
        {"missing", nullptr, false, 0, 0},
        {"YES", NSStr("YES"), true, 0, 0},
        {"yes", NSStr("yes"), true, 0, 0},
        {"true", NSStr("true"), true, 0, 0},
        {"TRUE", NSStr("TRUE"), true, 0, 0},
        {"1", NSStr("1"), true, 1, 1},
        {"2", NSStr("2"), true, 2, 2},
        {" 42abc", NSStr(" 42abc"), true, 42, 42},
        {"-3.75", NSStr("-3.75"), true, -3, -3.75},
        {"NO", NSStr("NO"), false, 0, 0},
        {"no", NSStr("no"), false, 0, 0},
        {"false", NSStr("false"), false, 0, 0},
        {"0", NSStr("0"), false, 0, 0},
        {"empty", NSStr(""), false, 0, 0},
        {"text", NSStr("maybe"), false, 0, 0},
        {"huge", NSStr("99999999999999999999999"), true, std::numeric_limits<long>::max(), 1e23},
        {"number 0", NSNum(0), false, 0, 0},
        {"number 7", NSNum(7), true, 7, 7},
        {"real 0.5", NSNum(0.5), true, 0, 0.5},
        {"bool true", NSBool(true), true, 1, 1},
        {"date", NSDate::dateWithTimeIntervalSince1970(0), false, 0, 0},
        {"array", NSArr({NSNum(1)}), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases reuse one key, each replacing the last. The first stores nil while the store
        // is still empty, so it tests a key that was never set.
        defaults.setObjectForKey(c.value, "key");
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        // Allows a few units in the last place, so tiny rounding differences in parsing do not
        // fail the test.
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), c.asDouble);
    }
    defaults.setIntegerForKey(12, "number");
    // A number is turned into text on request, but it is not turned into an array, a dictionary or
    // data; those getters answer nil.
    EXPECT_EQ(defaults.stringForKey("number")->text(), "12");
    EXPECT_FALSE(defaults.arrayForKey("number"));
    EXPECT_FALSE(defaults.dictionaryForKey("number"));
    EXPECT_FALSE(defaults.dataForKey("number"));
    defaults.setObjectForKey(NSArr({}), "list");
    EXPECT_FALSE(defaults.stringForKey("list"));
}

TEST_F(UserDefaults, StoresCopiesAndRefusesWhatIsNotAPropertyList) {
    NSUserDefaults defaults(path_);
    auto list = NSMutableArray::array();
    list->addObject(NSStr("first"));
    defaults.setObjectForKey(list, "list");
    // Changes the caller's array after it was stored. The count must stay 1, which it would not if
    // the defaults had kept the same object.
    list->addObject(NSStr("second"));
    EXPECT_EQ(defaults.arrayForKey("list")->count(), 1u);
    // The copy handed back is immutable, so a caller cannot alter the stored value through it.
    EXPECT_FALSE(isKind<NSMutableArray>(defaults.objectForKey("list")));

    // Three ways to break the rule: a null itself, a null nested in an array, and a dictionary
    // whose key is a number. The last two need a check that looks inside the container.
    for (const id& bad : {id(NSNull::null()), id(NSArr({NSNull::null()})),
                          id(std::make_shared<NSDictionary>(NSDictionary::Storage{{NSNum(1), NSStr("v")}}))})
        EXPECT_RAISES(NSInvalidArgumentException, defaults.setObjectForKey(bad, "bad"))
            << "accepted " << bad->descriptionText();
    // A refused value must leave nothing behind under its key.
    EXPECT_FALSE(defaults.objectForKey("bad"));
}

TEST_F(UserDefaults, UnreadableFilesStartEmptyAndAreReplaced) {
    // The folder has to exist first, because std::ofstream creates files but not directories.
    std::filesystem::create_directories(folder_ + "/Library/Preferences");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // defaults open the file.
    std::ofstream(path_) << "this is not a property list";
    NSUserDefaults defaults(path_);
    EXPECT_EQ(defaults.dictionaryRepresentation()->count(), 0u);
    defaults.setBoolForKey(true, "returningUser");
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(fileContents());

    // Folders cannot be created under /proc, so saving fails there whatever rights the test runs
    // with.
    NSUserDefaults nowhere("/proc/no/such/place/test.plist");
    nowhere.setBoolForKey(true, "x");
    EXPECT_FALSE(nowhere.synchronize());
    EXPECT_TRUE(nowhere.boolForKey("x"));  // kept in memory
}

TEST_F(UserDefaults, StandardDefaultsLiveUnderTheHomeFolder) {
    std::filesystem::create_directories(folder_ + "/Bundle");
    std::ofstream(folder_ + "/Bundle/Info.plist")
        << "<plist><dict><key>CFBundleIdentifier</key><string>com.example.defaults</string></dict></plist>";
    NSBundle::setMainBundlePath(folder_ + "/Bundle");
    ScopedEnvironment home("WAYMINDER_HOME", (folder_ + "/home").c_str());
    // Discards the shared instance only after the bundle path and the variable are set, so the
    // next one works out its path from both.
    NSUserDefaults::resetStandardUserDefaults();

    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.get(), NSUserDefaults::standardUserDefaults().get());
    EXPECT_EQ(defaults->filePath(), folder_ + "/home/Library/Preferences/com.example.defaults.plist");
    defaults->setObjectForKey(NSStr("token"), "deviceToken");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_TRUE(std::filesystem::exists(defaults->filePath()));

    // Reset writes pending changes; the next standard defaults read them back.
    defaults->setBoolForKey(true, "useAutomaticCrashReporting");
    NSUserDefaults::resetStandardUserDefaults();
    auto fresh = NSUserDefaults::standardUserDefaults();
    // The old instance is still held by defaults, so its address cannot have been reused and
    // differing pointers do mean a new object.
    EXPECT_NE(fresh.get(), defaults.get());
    // No synchronize followed this change, so only the reset can have saved it.
    EXPECT_TRUE(fresh->boolForKey("useAutomaticCrashReporting"));
    EXPECT_EQ(fresh->stringForKey("deviceToken")->text(), "token");

    // Without an Info.plist the app's own identifier names the file.
    NSBundle::setMainBundlePath(folder_ + "/NoBundle");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->filePath(),
              folder_ + "/home/Library/Preferences/com.quillfare.wayminder.plist");

    // Without WAYMINDER_HOME the defaults follow the home folder's fallback.
    {
        // Overrides the outer value for this block only.
        ScopedEnvironment noHome("WAYMINDER_HOME", nullptr);
        ScopedEnvironment data("XDG_DATA_HOME", (folder_ + "/data").c_str());
        NSUserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->filePath(),
                  folder_ + "/data/wayminder/Library/Preferences/com.quillfare.wayminder.plist");
        EXPECT_EQ(NSHomeDirectory()->text(), folder_ + "/data/wayminder");
        // Drops the instance built on the data folder before the variables are restored, so it is
        // not handed out after the block.
        NSUserDefaults::resetStandardUserDefaults();
    }

    // The test hook points the standard defaults at a file of its own.
    NSUserDefaults::setStandardUserDefaultsPath(path_);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->filePath(), path_);
    // The token was saved in the file under the home folder, and this path names a different file.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("deviceToken"));
    // TearDown resets the defaults but not the bundle path, so that is done here.
    NSBundle::setMainBundlePath("");
}

TEST_F(UserDefaults, ConcurrentUseKeepsEveryWrite) {
    NSUserDefaults defaults(path_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. defaults is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 100; ++i) {
                std::string key = "key." + std::to_string(t) + "." + std::to_string(i);
                defaults.setIntegerForKey(i, key);
                EXPECT_EQ(defaults.integerForKey(key), i);
                // The result is ignored; the call makes a read of the whole store overlap with the
                // other threads' writes.
                defaults.dictionaryRepresentation();
                // True for i = 0, 25, 50 and 75, so each thread saves four times while the others
                // are still writing.
                if (i % 25 == 0) {
                    EXPECT_TRUE(defaults.synchronize());
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Saves what was set after the last save inside the threads. The keys carry both t and i, so 4
    // × 100 writes must leave 400 entries.
    ASSERT_TRUE(defaults.synchronize());
    auto stored = fileContents();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 400u);
}

// The kit helpers: escaping, versions, e-mail addresses, names and texts of the
// bundle, identifiers, and, in fresh child processes, the values worked out
// once per process (the anonymous installation id across launches, the
// settings folder, the kit's resource bundle).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFoundationVersionNumber.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace DKKitHelperTests {

// The test program's bundle identifier (tests/libraries/DistKit/Classes/CMakeLists.txt).
const std::string kTestBundleIdentifier = "com.quillfare.wayminder.kit-helpers";

// Keys and values are inserted as they stand, so they must not hold characters that XML reserves,
// such as & or <.
std::string infoPlist(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : values) text += "<key>" + key + "</key><string>" + value + "</string>\n";
    return text + "</dict>\n</plist>\n";
}

// The stream is a temporary that closes at the end of the statement, so the whole text is in the
// file when the function returns. Binary mode keeps the bytes unchanged.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Makes the main bundle a folder of the test's for as long as it lives.
class ScopedMainBundle {
public:
    explicit ScopedMainBundle(const std::string& path) { NSBundle::setMainBundlePath(path); }
    // Clears the path instead of bringing back an earlier one, so two of these must not be nested.
    ~ScopedMainBundle() { NSBundle::setMainBundlePath(""); }
};

bool isUpperCaseUUID(const std::string& text) {
    // Built once and reused. regex_match must cover the whole text, so extra characters at either
    // end fail, as do lower-case digits.
    static const std::regex pattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(text, pattern);
}

TEST(DKKitHelperTest, URLEncodingEscapesTheQueryCharactersAsUTF8) {
    struct Case {
        std::string text, escaped;
    };
    // Letters, digits and - . _ ~ stay as they are; everything else is escaped byte by byte in
    // UTF-8. So å becomes the two escapes %C3%A5, and ✈ becomes three.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\"<>\\", "a%20b%22%3C%3E%5C"},
        {"blåbær ✈", "bl%C3%A5b%C3%A6r%20%E2%9C%88"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dk_URLEncodedString(c.text), c.escaped) << c.text;
    }
    EXPECT_EQ(dk_encodeAppIdentifier("a b/c?d"), "a%20b%2Fc%3Fd");
}

TEST(DKKitHelperTest, AnAbsentAppIdentifierIsTheEscapedBundleIdentifier) {
    // Declared before the scoped bundle so that it is destroyed after it: the main bundle is reset
    // while the folder object still exists.
    TemporaryFolder folder;
    writeFile(folder.path() + "/Info.plist", infoPlist({{"CFBundleIdentifier", "com.example.kit tests/β"}}));
    ScopedMainBundle bundle(folder.path());
    EXPECT_EQ(dk_mainBundleIdentifier(), "com.example.kit tests/β");
    // The slash and the space are escaped like any other text, and β gives its two UTF-8 bytes, CE
    // and B2.
    EXPECT_EQ(dk_encodeAppIdentifier(std::nullopt), "com.example.kit%20tests%2F%CE%B2");
}

TEST(DKKitHelperTest, VersionComparison) {
    using enum NSComparisonResult;
    struct Case {
        const char* a;
        const char* b;
        NSComparisonResult order;
    };
    // Numbers are compared as numbers, so 1.2 comes before 1.10. Each version is first cut at its
    // first letter, and if the cut parts differ they decide: 1.2b3 against 1.3a1 is 1.2 against
    // 1.3. If they are equal, as for 1.0a and 1.0b, the whole strings are compared.
    const Case cases[] = {
        {"1.2", "1.10", NSOrderedAscending},
        {"1.10", "1.9", NSOrderedDescending},
        {"1.0", "1.0", NSOrderedSame},
        {"2.0", "10.0", NSOrderedAscending},
        {"1.0", "1.0.1", NSOrderedAscending},
        {"1.0a", "1.0b", NSOrderedAscending},  // the whole strings decide
        {"1.2b3", "1.2", NSOrderedDescending},
        {"1.2b3", "1.3a1", NSOrderedAscending},  // the cut parts decide
        {"1.2b10", "1.2b9", NSOrderedDescending},
        {"b1", "0.1", NSOrderedAscending},  // a leading letter cuts to the empty string
        {"beta", "1", NSOrderedAscending},
        {"", "", NSOrderedSame},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dk_versionCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // The order values are -1, 0 and 1, so swapping the arguments must negate the result. Each
        // row thus checks both directions.
        EXPECT_EQ(static_cast<int>(dk_versionCompare(c.b, c.a)), -static_cast<int>(c.order)) << c.b << " vs " << c.a;
    }
}

TEST(DKKitHelperTest, EmailAddresses) {
    // Quoted local parts may hold an @ or an escaped quote, and a bracketed IPv4 address may stand
    // in for the domain.
    const char* valid[] = {
        "user@example.com",
        "USER@EXAMPLE.COM",  // the pattern is lower case; case is ignored
        "first.last+tag@mail.example.co.uk",
        "o'brien_{x}@a-b.example",
        "\"quoted@name\"@example.com",
        "\"esc\\\"aped\"@example.com",
        "user@[192.168.0.1]",
    };
    // The whole text has to match, so a space in front or a line break at the end is enough to
    // fail. Numbers in a bracketed address are checked for range, which rules out 300, and letters
    // beyond ASCII are refused.
    const char* invalid[] = {
        "",
        "plainaddress",
        "@example.com",
        "user@",
        "user@example",  // no dot in the domain
        "user@@example.com",
        "us er@example.com",
        ".user@example.com",
        "user.@example.com",
        "user..name@example.com",
        "user@-example.com",
        "user@example-.com",
        "user@[300.1.1.1]",
        " user@example.com",
        "user@example.com\n",
        "blåbær@example.com",
    };
    for (const char* address : valid) EXPECT_TRUE(dk_validateEmail(address)) << address;
    for (const char* address : invalid) EXPECT_FALSE(dk_validateEmail(address)) << address;
}

TEST(DKKitHelperTest, AppNameTakesTheLocalizedDisplayNameThenTheInfoDictionarysThenThePlaceholder) {
    // Fixes the preferred language to English, so that the en.lproj folder made below is the one
    // consulted whatever the machine's settings.
    ScopedEnvironment languages("LANGUAGE", "en");
    TemporaryFolder localized, plain, nameless;
    // Both folders get the same Info.plist. Only the strings file added to one of them afterwards
    // can make their names differ.
    for (const auto* folder : {&localized, &plain}) {
        writeFile(folder->path() + "/Info.plist",
                  infoPlist({{"CFBundleDisplayName", "Plain Name"}, {"CFBundleName", "Short"}}));
    }
    ASSERT_EQ(::mkdir((localized.path() + "/en.lproj").c_str(), 0755), 0);
    writeFile(localized.path() + "/en.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Localized Name\";\n");
    // Has a CFBundleName but no display name. The expected placeholder shows that the short name
    // is not used as a fallback.
    writeFile(nameless.path() + "/Info.plist", infoPlist({{"CFBundleName", "Short"}}));
    struct Case {
        const TemporaryFolder* bundle;
        std::string name;
    };
    const Case cases[] = {{&localized, "Localized Name"}, {&plain, "Plain Name"}, {&nameless, "Placeholder"}};
    for (const auto& c : cases) {
        ScopedMainBundle bundle(c.bundle->path());
        EXPECT_EQ(dk_appName("Placeholder"), c.name);
    }
}

TEST(DKKitHelperTest, UUIDsAreNewUpperCaseTexts) {
    // Both generators have the same signature and are held to the same form, and two calls in a
    // row must not repeat a value.
    for (auto make : {&dk_UUID, &dk_UUIDPreiOS6}) {
        const std::string first = make();
        const std::string second = make();
        EXPECT_TRUE(isUpperCaseUUID(first)) << first;
        EXPECT_TRUE(isUpperCaseUUID(second)) << second;
        EXPECT_NE(first, second);
    }
}

TEST(DKKitHelperTest, FoundationVersionIsOneOfSystemSevenOrLater) {
    EXPECT_GT(NSFoundationVersionNumber, NSFoundationVersionNumber_iOS_6_1);
}

// The program's bundle holds the kit's resource bundle and its own strings
// (data/HelperBundle): one kit text replaced, one entry equal to its key.
TEST(DKKitHelperTest, LocalizedStringLookupOrder) {
    // Has to be an ASSERT, because the next line dereferences the bundle.
    ASSERT_NE(DKKitBundle(), nullptr);
    EXPECT_EQ(DKKitBundle()->bundlePath(), NSBundle::mainBundle()->resourcePath() + "/DistKitResources.bundle");
    struct Case {
        std::optional<std::string> key;
        std::string text;
    };
    // The lookup goes from the app's strings to the kit's table and then to the key itself. A
    // lookup that finds nothing hands back the key, so an app entry equal to its key looks like a
    // missing one, and the kit's text is used.
    const Case cases[] = {
        {std::nullopt, ""},
        {"CrashSendReport", "Report it"},          // the app's own text wins
        {"CrashDontSendReport", "Don't Send"},     // an app entry equal to its key does not count
        {"CrashSendReportAlways", "Always Send"},  // the kit's text
        {"HelperOnlyInApp", "Only the app knows this"},
        {"NobodyKnowsThisKey", "NobodyKnowsThisKey"},  // the key itself
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DKKitLocalizedString(c.key), c.text) << c.key.value_or("(no key)");
    }
}

// The alert texts of the crash manager are all in the kit's table, and the
// title and messages are formats with the app's name as their one argument.
TEST(DKKitHelperTest, KitTableHoldsTheCrashAlertTexts) {
    auto kit = DKKitBundle();
    ASSERT_NE(kit, nullptr);
    struct Case {
        const char* key;
        bool takesAppName;
    };
    const Case cases[] = {
        {"CrashDataFoundTitle", true},
        {"CrashDataFoundDescription", true},
        {"CrashDataFoundAnonymousDescription", true},
        {"CrashDontSendReport", false},
        {"CrashSendReport", false},
        {"CrashSendReportAlways", false},
        {"KitAppNamePlaceholder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string text = kit->localizedStringForKey(c.key, "", DKKitStringsTable)->text();
        // A key that the table lacks comes back as itself, so a text equal to its key means that
        // the entry is missing.
        EXPECT_NE(text, c.key);
        EXPECT_FALSE(text.empty());
        std::size_t arguments = 0;
        // Steps over two characters after each find, the percent sign and the one behind it. In a
        // text starting with "%@" the sign is found at 0 and the search goes on from 2, so each
        // such argument counts once.
        for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) ++arguments;
        EXPECT_EQ(arguments, c.takesAppName ? 1u : 0u);
        if (c.takesAppName) {
            // Counting signs doesn't show that the argument is of the right kind; filling in a
            // name and finding it in the result does.
            const std::string filled = NSString::stringWithFormat(text, NSStr("Wayminder"))->text();
            EXPECT_NE(filled.find("Wayminder"), std::string::npos) << filled;
        }
    }
}

// --- Fresh processes ------------------------------------------------------------------------------

class DKKitHelperChildTest : public TemporaryHomeTest {
protected:
    // The child's answers, one per request, in a fresh process with the test's
    // home and the given main bundle (the test program's by default).
    std::vector<std::string> ask(const std::vector<std::string>& requests, std::string bundle = {}) {
        // Without a bundle the child gets this program's own, and so the same bundle identifier,
        // on which the keychain service name depends.
        if (bundle.empty()) bundle = NSBundle::mainBundle()->bundlePath();
        ChildProcess::Options options;
        options.arguments = requests;
        options.environment = {{"WAYMINDER_BUNDLE", bundle}};
        ChildResult result = runChild(testChildPath("DistKitHelperChild"), options);
        // This and the count below are EXPECTs, because ask returns a value and Google Test allows
        // ASSERTs only in functions returning void.
        EXPECT_TRUE(result.exitedWith(0)) << result.describe();
        std::vector<std::string> lines;
        std::istringstream in(result.output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines.size(), requests.size()) << result.output;
        // Callers index the answers straight away. Filling up with empty strings after a short
        // output makes them fail on a comparison instead of reading past the end.
        lines.resize(requests.size());
        return lines;
    }

    // Must equal the service name that the child uses, or the keychain lookups here would miss its
    // item. SettingsFolderAndServiceName compares the two.
    static std::string service() { return kTestBundleIdentifier + ".DistKit"; }

    static std::string accessibilityOfAnonymousID() {
        auto query = NSMutableDictionary::dictionary();
        query->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
        query->setObjectForKey(NSStr(service()), kSecAttrService);
        query->setObjectForKey(NSStr("appAnonID"), kSecAttrAccount);
        // Asks for the item's attributes instead of its secret, so the result is a dictionary that
        // includes the accessibility class.
        query->setObjectForKey(NSBool(true), kSecReturnAttributes);
        id result;
        // The bracketed texts stand for a missing item or attribute. They differ from the expected
        // accessibility value, so the caller's comparison fails and prints which it was.
        if (SecItemCopyMatching(query, &result) != errSecSuccess) return "(no item)";
        auto value = as<NSString>(as<NSDictionary>(result)->objectForKey(kSecAttrAccessible));
        return value ? value->text() : "(none)";
    }
};

TEST_F(DKKitHelperChildTest, AnonymousIDLastsAcrossLaunchesUntilItsItemIsRemoved) {
    const std::string first = ask({"anon-id", "anon-id"})[0];
    EXPECT_TRUE(isUpperCaseUUID(first)) << first;
    // A second process starts with nothing in memory, so an equal answer must come from what the
    // first one stored.
    EXPECT_EQ(ask({"anon-id"})[0], first);

    std::shared_ptr<NSError> error;
    // Reads the item directly from this process, to show that the child's answer is what the
    // keychain holds.
    EXPECT_EQ(DKKeychainUtils::getPasswordForUsername("appAnonID", service(), &error), first);
    // The item can be read only while the device is unlocked, and doesn't move to another device
    // with a backup.
    EXPECT_EQ(accessibilityOfAnonymousID(), kSecAttrAccessibleWhenUnlockedThisDeviceOnly);

    ASSERT_TRUE(DKKeychainUtils::deleteItemForUsername("appAnonID", service(), &error));
    // The id is worked out once per process, so the effect of the removal has to be looked for in
    // a new one.
    const std::string renewed = ask({"anon-id"})[0];
    EXPECT_TRUE(isUpperCaseUUID(renewed)) << renewed;
    EXPECT_NE(renewed, first);
    // The renewed id must be stored too, or the next launch would make up yet another.
    EXPECT_EQ(DKKeychainUtils::getPasswordForUsername("appAnonID", service(), &error), renewed);
}

TEST_F(DKKitHelperChildTest, AnonymousIDIsTheOneInTheKeychain) {
    std::shared_ptr<NSError> error;
    // The stored text is deliberately no UUID. Getting it back unchanged shows that an existing
    // item is used as it is, without a check of its form.
    ASSERT_TRUE(DKKeychainUtils::storeUsername("appAnonID", "kept-from-an-earlier-install", service(), false,
                                               kSecAttrAccessibleWhenUnlockedThisDeviceOnly, &error));
    EXPECT_EQ(ask({"anon-id"})[0], "kept-from-an-earlier-install");
}

TEST_F(DKKitHelperChildTest, SettingsFolderAndServiceName) {
    const std::string folder = home() + "/Library/Caches/net.tallowmere.sdk.ios";
    // Asks for the folder twice in one process, once before and once after another request, since
    // the value is kept after the first time.
    const auto answers = ask({"settings-dir", "service", "settings-dir"});
    EXPECT_EQ(answers[0], folder);
    EXPECT_EQ(answers[2], folder);
    // Nothing in this test makes the folder, so its being there with these permissions is the work
    // of the child.
    EXPECT_EQ(permissionsOf(folder), 0755u);
    EXPECT_EQ(answers[1], service());
}

TEST_F(DKKitHelperChildTest, WithoutTheKitBundleTheAppsTextOrTheKeyIsTheAnswer) {
    TemporaryFolder bundle;
    // The identifier stays that of the test program; only the kit's resource bundle is left out of
    // this folder.
    writeText(bundle.path() + "/Info.plist", infoPlist({{"CFBundleIdentifier", kTestBundleIdentifier}}));
    ASSERT_EQ(::mkdir((bundle.path() + "/en.lproj").c_str(), 0755), 0);
    // Holds one of the two keys asked for below, so one answer comes from the app and the other
    // has nothing but its key to fall back on.
    writeText(bundle.path() + "/en.lproj/Localizable.strings", "\"CrashSendReport\" = \"Report it\";\n");
    const auto answers =
        ask({"bundle", "text:CrashSendReport", "text:CrashSendReportAlways", "text-nil"}, bundle.path());
    // Answers come in the order of the requests. The first confirms that the kit's bundle is
    // really absent, without which the others would prove nothing about the fallback.
    EXPECT_EQ(answers[0], "(nil)");
    EXPECT_EQ(answers[1], "Report it");
    EXPECT_EQ(answers[2], "CrashSendReportAlways");
    EXPECT_EQ(answers[3], "[]");
}

}  // namespace DKKitHelperTests

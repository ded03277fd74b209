/*
 * Builds a resource folder in a temporary place, makes it the main bundle and checks Info.plist
 * reading, resource lookup, localized strings and the choice of language. The language comes from
 * LANGUAGE and LANG, so tests switch it with scoped changes to those variables after the fixture
 * has given both a known state. The main bundle path is shared by the whole process: SetUp sets
 * it, some tests point it elsewhere, and TearDown clears it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Foundation/Foundation.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSURL.h"
#include "TestSupport/Environment.h"

namespace {

// Parent folders are made first because an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the file is complete when this returns.
void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A resource folder as the app ships it, in a temporary folder.
class FixtureBundle : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = folder_.path() + "/Resources";
        // The identifier differs from the default expected elsewhere in these tests, so the answer
        // shows whether this file was read.
        writeFile(path_ + "/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "\t<key>CFBundleName</key>\n\t<string>Wayminder</string>\n"
                  "\t<key>CFBundleDisplayName</key>\n\t<string>Wayminder Travel</string>\n"
                  "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.fixture</string>\n"
                  "\t<key>CFBundleShortVersionString</key>\n\t<string>4.2.1</string>\n"
                  "\t<key>CFBundleVersion</key>\n\t<string>4210</string>\n"
                  "\t<key>CFBundleExecutable</key>\n\t<string>wayminder</string>\n"
                  "\t<key>GCGitCommitHash</key>\n\t<string>abc123</string>\n"
                  "</dict>\n</plist>\n");
        // ONLY_EN has no Norwegian entry, which lets a test show that a key missing from the
        // chosen table is not looked up in another language.
        writeFile(path_ + "/en.lproj/Localizable.strings",
                  "\"GREETING\" = \"Hello\";\n\"ONLY_EN\" = \"English only\";\n\"FORMAT\" = \"%@ flights\";\n");
        writeFile(path_ + "/nb.lproj/Localizable.strings", "\"GREETING\" = \"Hei\";\n");
        writeFile(path_ + "/nb.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Veiviser\";\n");
        // This table exists in Base.lproj alone, so finding TITLE proves that Base is searched
        // whatever the language.
        writeFile(path_ + "/Base.lproj/Main.strings", "\"TITLE\" = \"Base title\";\n");
        writeFile(path_ + "/en.lproj/Terms.html", "<p>terms</p>");
        writeFile(path_ + "/nb.lproj/Terms.html", "<p>vilkår</p>");
        writeFile(path_ + "/logo.png", "png");
        writeFile(path_ + "/logo@2x.png", "png2x");
        writeFile(path_ + "/client.p12", "p12");
        writeFile(path_ + "/README", "no extension");
        writeFile(path_ + "/Boarding Pass.pdf", "pdf");
        writeFile(path_ + "/Images/banner.png", "png");
        // The nested bundle has its own language folders and is used both as a bundle and as a
        // plain subdirectory of this one.
        writeFile(path_ + "/DistKitResources.bundle/en.lproj/DistKit.strings", "\"KIT_OK\" = \"OK from the kit\";\n");
        writeFile(path_ + "/DistKitResources.bundle/nb.lproj/DistKit.strings", "\"KIT_OK\" = \"OK fra settet\";\n");
        NSBundle::setMainBundlePath(path_);
    }
    // Without this the next test in the process would still see this fixture's folder. An empty
    // path hands the choice back to the environment.
    void TearDown() override { NSBundle::setMainBundlePath(""); }

    // Turns nil into a readable value, so a missing string fails the comparison instead of
    // crashing the test.
    std::string text(const std::shared_ptr<NSString>& s) { return s ? s->text() : std::string("<nil>"); }

    TemporaryFolder folder_{"bundle-test"};
    std::string path_;
    // Entries in LANGUAGE come before LANG, so a value from the machine running the tests would
    // override the languages chosen through LANG.
    ScopedEnvironment language_{"LANGUAGE", nullptr};
    ScopedEnvironment lang_{"LANG", "en_US.UTF-8"};
};

}  // namespace

TEST_F(FixtureBundle, InfoDictionaryAndIdentifier) {
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle->bundlePath(), path_);
    // Asking twice gives the same object, not merely an equal one.
    EXPECT_EQ(bundle.get(), NSBundle::mainBundle().get());
    auto info = bundle->infoDictionary();
    EXPECT_EQ(text(as<NSString>(info->objectForKey("CFBundleName"))), "Wayminder");
    EXPECT_EQ(text(as<NSString>(info->objectForKey("CFBundleShortVersionString"))), "4.2.1");
    EXPECT_EQ(text(as<NSString>(info->objectForKey("CFBundleVersion"))), "4210");
    EXPECT_EQ(text(as<NSString>(info->objectForKey("CFBundleExecutable"))), "wayminder");
    EXPECT_EQ(text(as<NSString>(bundle->objectForInfoDictionaryKey("GCGitCommitHash"))), "abc123");
    EXPECT_EQ(text(bundle->bundleIdentifier()), "com.example.fixture");
    EXPECT_FALSE(bundle->objectForInfoDictionaryKey("DKIntegrationFlowStartTimestamp"));
}

TEST_F(FixtureBundle, BinaryInfoPlistAndTheDefaultIdentifier) {
    // Holds a version and nothing else, so the same file serves to check both the binary format
    // and the missing identifier.
    auto binary = NSPropertyListSerialization::dataWithPropertyList(
        NSDictionary::dictionaryWithPairs({{NSStr("CFBundleVersion"), NSStr("7")}}), NSPropertyListBinaryFormat_v1_0,
        0);
    // The string is built from the view with its length, so zero bytes in the binary format are
    // kept.
    writeFile(folder_.path() + "/Binary/Info.plist", std::string(binary->view()));
    NSBundle::setMainBundlePath(folder_.path() + "/Binary");
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(text(as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"))), "7");
    // No identifier in Info.plist: the main bundle answers the app's own.
    EXPECT_EQ(text(bundle->bundleIdentifier()), "com.quillfare.wayminder");

    NSBundle::setMainBundlePath(folder_.path() + "/Nothing");
    EXPECT_EQ(text(NSBundle::mainBundle()->bundleIdentifier()), "com.quillfare.wayminder");
    // A folder that does not exist still yields a dictionary, with one entry, rather than nil.
    EXPECT_EQ(NSBundle::mainBundle()->infoDictionary()->count(), 1u);

    // A nested bundle without Info.plist has no identifier.
    auto kit = NSBundle::bundleWithPath(path_ + "/DistKitResources.bundle");
    ASSERT_TRUE(kit);
    // The default identifier belongs to the main bundle; other bundles answer nil.
    EXPECT_FALSE(kit->bundleIdentifier());
    // A trailing slash must not produce a second object for the same folder.
    EXPECT_EQ(kit.get(), NSBundle::bundleWithPath(path_ + "/DistKitResources.bundle/").get());
    EXPECT_FALSE(NSBundle::bundleWithPath(path_ + "/Missing.bundle"));
    // The path exists but is a file, and a bundle has to be a folder.
    EXPECT_FALSE(NSBundle::bundleWithPath(path_ + "/logo.png"));
}

TEST_F(FixtureBundle, MainBundleFollowsTheEnvironment) {
    // Drops the path set by SetUp, which would otherwise win over the environment variable tested
    // here.
    NSBundle::setMainBundlePath("");
    {
        ScopedEnvironment bundle("WAYMINDER_BUNDLE", path_.c_str());
        EXPECT_EQ(NSBundle::mainBundle()->bundlePath(), path_);
        EXPECT_EQ(text(NSBundle::mainBundle()->bundleIdentifier()), "com.example.fixture");
    }
    // Unset explicitly, because leaving the block above restores whatever value the variable had
    // before the test.
    ScopedEnvironment none("WAYMINDER_BUNDLE", nullptr);
    // On Linux this link names the running program; with no other setting the bundle is the
    // Resources folder beside it.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(NSBundle::mainBundle()->bundlePath(), exe + "/Resources");
}

TEST_F(FixtureBundle, LocalizedInfoDictionary) {
    auto bundle = NSBundle::mainBundle();
    // The English folder has no InfoPlist.strings, so there is no localized dictionary and the
    // value comes from Info.plist.
    EXPECT_FALSE(bundle->localizedInfoDictionary());
    EXPECT_EQ(text(as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"))), "Wayminder Travel");
    ScopedEnvironment nb("LANG", "nb_NO.UTF-8");
    ASSERT_TRUE(bundle->localizedInfoDictionary());
    EXPECT_EQ(text(as<NSString>(bundle->localizedInfoDictionary()->objectForKey("CFBundleDisplayName"))), "Veiviser");
    EXPECT_EQ(text(as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"))), "Veiviser");
    // The Norwegian table lacks this key, so the lookup falls back to Info.plist key by key.
    EXPECT_EQ(text(as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"))), "Wayminder");
}

TEST_F(FixtureBundle, ResourceLookup) {
    auto bundle = NSBundle::mainBundle();
    // An empty type means that the name carries its extension or has none, and a type may start
    // with a dot. An empty name finds nothing. Language folders are searched unasked, but other
    // subfolders are not: banner is found when Images is named and missed otherwise.
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        const char* expected;  // relative to the bundle, or nullptr
    } cases[] = {
        {"logo", "png", "", "/logo.png"},
        {"logo.png", "", "", "/logo.png"},
        {"logo@2x", "png", "", "/logo@2x.png"},
        {"logo", ".png", "", "/logo.png"},
        {"client", "p12", "", "/client.p12"},
        {"README", "", "", "/README"},
        {"missing", "png", "", nullptr},
        {"logo", "jpg", "", nullptr},
        {"", "png", "", nullptr},
        {"banner", "png", "Images", "/Images/banner.png"},
        {"banner", "png", "", nullptr},
        {"DistKitResources", "bundle", "", "/DistKitResources.bundle"},
        {"Terms", "html", "", "/en.lproj/Terms.html"},
        {"Main", "strings", "", "/Base.lproj/Main.strings"},
        {"DistKit", "strings", "DistKitResources.bundle", "/DistKitResources.bundle/en.lproj/DistKit.strings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type + " in '" + c.subdirectory + "'");
        auto path = bundle->pathForResource(c.name, c.type, c.subdirectory);
        if (c.expected) {
            EXPECT_EQ(text(path), path_ + c.expected);
        } else {
            EXPECT_FALSE(path) << text(path);
        }
    }
    // The preferred language's folder comes first; an unknown language falls back.
    {
        // The bundle object made under English stays in use, so the language is worked out at
        // lookup time and not fixed when the bundle is created.
        ScopedEnvironment nb("LANG", "nb_NO.UTF-8");
        EXPECT_EQ(text(bundle->pathForResource("Terms", "html")), path_ + "/nb.lproj/Terms.html");
    }
    {
        ScopedEnvironment fr("LANG", "fr_FR.UTF-8");
        EXPECT_EQ(text(bundle->pathForResource("Terms", "html")), path_ + "/en.lproj/Terms.html");
    }
    auto pngs = bundle->pathsForResourcesOfType("png");
    ASSERT_EQ(pngs->count(), 2u);
    EXPECT_EQ(as<NSString>(pngs->objectAtIndex(0))->text(), path_ + "/logo.png");
    EXPECT_EQ(as<NSString>(pngs->objectAtIndex(1))->text(), path_ + "/logo@2x.png");
    // Both language folders hold a Terms.html, yet just the preferred language's copy is listed.
    auto html = bundle->pathsForResourcesOfType("html");
    ASSERT_EQ(html->count(), 1u);
    EXPECT_EQ(as<NSString>(html->objectAtIndex(0))->text(), path_ + "/en.lproj/Terms.html");
    EXPECT_EQ(bundle->pathsForResourcesOfType("png", "Images")->count(), 1u);
    // No match gives an empty array, so callers can count it without a nil check.
    EXPECT_EQ(bundle->pathsForResourcesOfType("gif")->count(), 0u);
}

TEST_F(FixtureBundle, ResourceURLs) {
    auto bundle = NSBundle::mainBundle();
    struct Case {
        const char* name;
        const char* extension;
        const char* subdirectory;
        const char* expected;    // the URL's path relative to the bundle, or nullptr
        const char* escapedEnd;  // how the URL text ends
    } cases[] = {
        {"logo", "png", "", "/logo.png", "/logo.png"},
        {"Boarding Pass", "pdf", "", "/Boarding Pass.pdf", "/Boarding%20Pass.pdf"},
        {"banner", "png", "Images", "/Images/banner.png", "/Images/banner.png"},
        {"Terms", "html", "", "/en.lproj/Terms.html", "/en.lproj/Terms.html"},
        {"DistKit", "strings", "DistKitResources.bundle", "/DistKitResources.bundle/en.lproj/DistKit.strings",
         "/DistKit.strings"},
        {"DistKitResources", "bundle", "", "/DistKitResources.bundle", "/DistKitResources.bundle/"},  // a folder
        {"missing", "png", "", nullptr, nullptr},
        {"", "png", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.extension + " in '" + c.subdirectory + "'");
        auto url = bundle->URLForResource(c.name, c.extension, c.subdirectory);
        if (!c.expected) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->isFileURL());
        // The path is the plain file name while the URL text is escaped: Boarding Pass.pdf against
        // Boarding%20Pass.pdf. A folder's URL text ends in a slash that its path does not have.
        EXPECT_EQ(text(url->path()), path_ + c.expected);
        std::string absolute = text(url->absoluteString());
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(absolute.rfind("file://", 0), 0u) << absolute;
        // Stops before the subtraction below, which would wrap around to a huge unsigned number if
        // the text were shorter than the expected end.
        ASSERT_GE(absolute.size(), std::strlen(c.escapedEnd));
        // Compares just the end, since the temporary folder's part of the URL changes between
        // runs.
        EXPECT_EQ(absolute.substr(absolute.size() - std::strlen(c.escapedEnd)), c.escapedEnd);
    }
}

TEST_F(FixtureBundle, LocalizedStringsWithThePlatformFallbacks) {
    auto bundle = NSBundle::mainBundle();
    // An empty table name means Localizable. When the key or the table is missing, the answer is
    // the given value, or the key itself if that value is empty: MISSING with Fallback gives
    // Fallback, and without it gives MISSING.
    struct Case {
        const char* lang;
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    } cases[] = {
        {"en_US.UTF-8", "GREETING", "", "", "Hello"},
        {"nb_NO.UTF-8", "GREETING", "", "", "Hei"},
        {"nb_NO.UTF-8", "ONLY_EN", "", "", "ONLY_EN"},  // the table of the best language is used as a whole
        {"fr_FR.UTF-8", "GREETING", "", "", "Hello"},
        {"C", "GREETING", "", "", "Hello"},
        {"en_US.UTF-8", "FORMAT", "", "", "%@ flights"},
        {"en_US.UTF-8", "MISSING", "", "", "MISSING"},
        {"en_US.UTF-8", "MISSING", "Fallback", "", "Fallback"},
        {"en_US.UTF-8", "GREETING", "Fallback", "Localizable", "Hello"},
        {"en_US.UTF-8", "TITLE", "", "Main", "Base title"},
        {"en_US.UTF-8", "GREETING", "", "NoSuchTable", "GREETING"},
        {"en_US.UTF-8", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.key + " '" + c.value + "' " + c.table);
        // Lives for one round of the loop, so each case starts again from the fixture's language.
        ScopedEnvironment lang("LANG", c.lang);
        EXPECT_EQ(text(bundle->localizedStringForKey(c.key, c.value, c.table)), c.expected);
    }
    {
        // There is no Swedish folder, so the second entry, nb_NO, picks nb.lproj. LANG still says
        // English but ranks after the list.
        ScopedEnvironment list("LANGUAGE", "sv:nb_NO:en");
        EXPECT_EQ(text(NSLocalizedString("GREETING", "a greeting")), "Hei");
        EXPECT_EQ(text(NSLocalizedStringFromTable("TITLE", "Main", "")), "Base title");
    }
    EXPECT_EQ(text(NSLocalizedString("GREETING", "")), "Hello");

    auto kit = NSBundle::bundleWithPath(path_ + "/DistKitResources.bundle");
    ASSERT_TRUE(kit);
    // A nested bundle follows the same environment but looks in its own language folders.
    EXPECT_EQ(text(kit->localizedStringForKey("KIT_OK", "", "DistKit")), "OK from the kit");
    EXPECT_EQ(text(NSLocalizedStringFromTableInBundle("KIT_OK", "DistKit", *kit, "")), "OK from the kit");
    ScopedEnvironment nb("LANG", "nb_NO.UTF-8");
    EXPECT_EQ(text(kit->localizedStringForKey("KIT_OK", "", "DistKit")), "OK fra settet");
    EXPECT_EQ(text(kit->localizedStringForKey("KIT_MISSING", "", "DistKit")), "KIT_MISSING");
}

TEST_F(FixtureBundle, ChangedAddedAndBrokenTablesAreSeenOnceASecondHasPassed) {
    // Stands in for real time, so the test moves past the one-second limit without sleeping. It is
    // created before the first lookup so that the kept tables are timed by it.
    NSManualClock clock;
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "", "")), "Hello");
    // Looking for a table that does not exist is remembered as well, which is why the file added
    // below goes unseen at first.
    EXPECT_EQ(text(bundle->localizedStringForKey("LATE", "", "Late")), "LATE");
    // A rewritten table and a new one: the kept tables answer until a second
    // has passed since they were looked for, then the files are read again.
    writeFile(path_ + "/en.lproj/Localizable.strings", "\"GREETING\" = \"Hello again, with a longer text\";\n");
    writeFile(path_ + "/en.lproj/Late.strings", "\"LATE\" = \"Added later\";\n");
    clock.advance(0.5);
    EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "", "")), "Hello");
    EXPECT_EQ(text(bundle->localizedStringForKey("LATE", "", "Late")), "LATE");
    // Two halves make exactly one second, and that already counts as passed: the limit is reached
    // at 1.0, not after it.
    clock.advance(0.5);
    EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "", "")), "Hello again, with a longer text");
    EXPECT_EQ(text(bundle->localizedStringForKey("LATE", "", "Late")), "Added later");
    // A change of language is seen at once, whatever the clock.
    {
        // Norwegian has not been asked for yet, so its table is read now without waiting for the
        // clock.
        ScopedEnvironment nb("LANG", "nb_NO.UTF-8");
        EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "", "")), "Hei");
    }
    EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "", "")), "Hello again, with a longer text");
    // An unreadable table counts as missing; a removed one too.
    writeFile(path_ + "/en.lproj/Localizable.strings", "\"GREETING\" = \"unterminated;\n");
    std::filesystem::remove(path_ + "/en.lproj/Late.strings");
    clock.advance(1);
    // The broken file replaces the earlier good table: the answer is the fallback value, not the
    // text read before.
    EXPECT_EQ(text(bundle->localizedStringForKey("GREETING", "Fallback", "")), "Fallback");
    EXPECT_EQ(text(bundle->localizedStringForKey("LATE", "", "Late")), "LATE");
}

TEST(Bundle, LanguagesAndLocalizations) {
    {
        ScopedEnvironment language("LANGUAGE", nullptr);
        ScopedEnvironment lang("LANG", "nb_NO.UTF-8");
        // Each setting gives the language with its region and then the language alone, with a
        // hyphen in place of the underscore.
        EXPECT_EQ(NSBundle::preferredLanguages(), (std::vector<std::string>{"nb-NO", "nb"}));
    }
    {
        ScopedEnvironment language("LANGUAGE", "sv_SE:de");
        // The encoding and the modifier are cut off, leaving en-GB and en. They follow the
        // LANGUAGE entries, where de has no region and so adds a single name.
        ScopedEnvironment lang("LANG", "en_GB.UTF-8@euro");
        EXPECT_EQ(NSBundle::preferredLanguages(), (std::vector<std::string>{"sv-SE", "sv", "de", "en-GB", "en"}));
    }
    {
        ScopedEnvironment language("LANGUAGE", nullptr);
        // The C locale names no language, so the list is empty rather than falling back to English
        // here.
        ScopedEnvironment lang("LANG", "C.UTF-8");
        EXPECT_TRUE(NSBundle::preferredLanguages().empty());
    }
    TemporaryFolder folder("bundle-test");
    const std::string& root = folder.path();
    // The loop variable hides the temporary folder's name, which is why the path was stored in
    // root beforehand. The images folder is there to be ignored, as it does not end in .lproj.
    for (const char* folder : {"en.lproj", "nb.lproj", "pt_BR.lproj", "Base.lproj", "images"})
        std::filesystem::create_directories(root + "/" + folder);
    auto bundle = NSBundle::bundleWithPath(root);
    ASSERT_TRUE(bundle);
    auto names = bundle->localizations();
    ASSERT_EQ(names->count(), 4u);
    // Names keep the folder's spelling, so pt_BR has its underscore. The order puts capitals
    // before small letters, which places Base first.
    EXPECT_EQ(names->componentsJoinedByString(",")->text(), "Base,en,nb,pt_BR");
    ScopedEnvironment language("LANGUAGE", nullptr);
    ScopedEnvironment lang("LANG", "pt_BR.UTF-8");
    // The preferred language pt-BR has to match the folder pt_BR despite the different separator.
    // Base and en follow as fallbacks, while nb is left out because nobody asked for it.
    EXPECT_EQ(bundle->preferredLocalizations()->componentsJoinedByString(",")->text(), "pt_BR,Base,en");
}

/*
 * Checks the text form and uniqueness of identifiers made through the NSUUID and CFUUID calls,
 * then the unique strings and process details that NSProcessInfo gives. One helper judges the
 * 36-character form for both kinds of test. Uniqueness is tested by collecting texts in a set and
 * comparing its size with the number of rounds, so a single repeat fails.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "Foundation/CFUUID.h"
#include "Foundation/Foundation.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUUID.h"
#include "TestSupport/Environment.h"

namespace {

// 8-4-4-4-12 upper-case hexadecimal digits.
bool isUpperCaseUUIDText(const std::string& text) {
    // Settling the length first means the four dash positions exist and nothing can trail the last
    // digit.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        // One comparison refuses both a dash out of place and another character where a dash
        // belongs.
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

TEST(UUID, RandomVersionFourInUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text = NSUUID::UUID()->UUIDString()->text();
        ASSERT_TRUE(isUpperCaseUUIDText(text)) << text;
        // Position 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit. Position
        // 19 opens the fourth, whose top two bits are 10, which leaves 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, ParsesEitherCaseAndRoundTrips) {
    auto parsed = NSUUID::initWithUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->UUIDString()->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parsed->UUIDBytes()[0], 0xE6);
    EXPECT_EQ(parsed->UUIDBytes()[15], 0x5F);
    auto upper = NSUUID::initWithUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_TRUE(parsed->isEqual(upper));
    EXPECT_EQ(parsed->hash(), upper->hash());
    EXPECT_FALSE(parsed->isEqual(NSUUID::UUID()));
    auto random = NSUUID::UUID();
    EXPECT_TRUE(NSUUID::initWithUUIDString(random->UUIDString()->text())->isEqual(random));
}

TEST(UUID, MalformedTextGivesNil) {
    // The first three have the wrong length. The rest are exactly 36 bytes, so only a check of
    // dash positions and digits can refuse them.
    const char* malformed[] = {
        "",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
        "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",
        "E621E1F8-C36C495A-93FC-0C247A3E6E5F-",
        "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
        "{621E1F8-C36C-495A-93FC-0C247A3E6E5}",
        " 621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8 C36C 495A 93FC 0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E\xC3\xA5",
        "+621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    };
    for (const char* text : malformed)
        EXPECT_EQ(NSUUID::initWithUUIDString(text), nullptr) << "accepted \"" << text << "\"";
}

TEST(UUID, CoreFoundationForm) {
    CFUUIDRef first = CFUUIDCreate();
    CFUUIDRef second = CFUUIDCreate();
    std::string a = CFUUIDCreateString(first)->text();
    EXPECT_TRUE(isUpperCaseUUIDText(a)) << a;
    EXPECT_NE(a, CFUUIDCreateString(second)->text());
    EXPECT_EQ(a, CFUUIDCreateString(first)->text());
    EXPECT_EQ(CFUUIDCreateString(nullptr), nullptr);
}

TEST(ProcessInfo, GloballyUniqueStringsAreUniqueAndFileNameSafe) {
    auto info = NSProcessInfo::processInfo();
    std::set<std::string> seen;
    std::string pid = "-";
    pid += std::to_string(::getpid());
    pid += '-';
    for (int i = 0; i < 500; ++i) {
        std::string text = info->globallyUniqueString()->text();
        // substr accepts a short text, but compare at 36 would throw std::out_of_range, so this
        // check has to end the test first.
        ASSERT_TRUE(isUpperCaseUUIDText(text.substr(0, 36))) << text;
        EXPECT_EQ(text.compare(36, pid.size(), pid), 0) << text;
        // With pid 4321 the length is 36 + 6 + 16 = 58, the 6 being the number and its two dashes.
        EXPECT_EQ(text.size(), 36 + pid.size() + 16) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST(ProcessInfo, DescribesThisProcess) {
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(info, NSProcessInfo::processInfo());
    EXPECT_EQ(info->processIdentifier(), static_cast<int>(::getpid()));
    EXPECT_EQ(info->processName()->text(), "FoundationTests");
    auto arguments = info->arguments();
    ASSERT_GE(arguments->count(), 1u);
    std::string program = as<NSString>(arguments->firstObject())->text();
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is compared.
    EXPECT_EQ(program.substr(program.rfind('/') + 1), "FoundationTests");

    std::shared_ptr<NSDictionary> environment;
    {
        ScopedEnvironment variable("WAYMINDER_PROCESS_INFO_TEST", "a=b c");
        environment = info->environment();
    }
    auto value = as<NSString>(environment->objectForKey("WAYMINDER_PROCESS_INFO_TEST"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), "a=b c");
    // The dictionary taken inside the block still holds the value, while a new call no longer
    // finds it: each call has to look at the environment afresh.
    EXPECT_EQ(info->environment()->objectForKey("WAYMINDER_PROCESS_INFO_TEST"), nullptr);
}

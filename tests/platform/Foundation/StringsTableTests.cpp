#include <gtest/gtest.h>

#include "Foundation/Foundation.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString+StringsFileFormat.h"

namespace {

std::shared_ptr<NSDictionary> parse(const std::string& bytes, std::shared_ptr<NSError>* error = nullptr) {
    return dictionaryWithStringsFileData(NSData::dataWithString(bytes), error);
}

std::string utf16(const std::u16string& text, bool little) {
    std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char16_t u : text) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
    }
    return out;
}

std::string valueOf(const std::shared_ptr<NSDictionary>& table, const char* key) {
    auto text = table ? as<NSString>(table->objectForKey(key)) : nullptr;
    return text ? text->text() : std::string("<missing>");
}

}  // namespace

TEST(StringsTable, ParsesKeysValuesCommentsAndEscapes) {
    auto table = parse(
        "/* Title of the first screen */\n"
        "\"WELCOME_TITLE\" = \"Welcome to Wayminder\";\n"
        "// a line comment\n"
        "\"ESCAPES\" = \"line\\none\\ttab \\\"quoted\\\" back\\\\slash \\'single\\'\";\n"
        "\"UNICODE\" = \"\\U00e5 and \\u00C6 and \\UD83D\\UDE00\";\n"
        "\"OCTAL\" = \"\\101\\102\";\n"
        "unquoted_key = unquoted.value-1;\n"
        "\"SAME\";\n"
        "\"FORMAT\" = \"Last updated %@\"; /* trailing comment */\n"
        "\"MULTI\n LINE\" = \"spans\nlines\";\n"
        "\"DUPLICATE\" = \"first\";\n"
        "\"DUPLICATE\" = \"second\";\n"
        "\"EMPTY\" = \"\";\n"
        "\"UTF8\" = \"Fly with \xE2\x9C\x88\";\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(valueOf(table, "WELCOME_TITLE"), "Welcome to Wayminder");
    EXPECT_EQ(valueOf(table, "ESCAPES"), "line\none\ttab \"quoted\" back\\slash 'single'");
    EXPECT_EQ(valueOf(table, "UNICODE"), "\xC3\xA5 and \xC3\x86 and \xF0\x9F\x98\x80");
    EXPECT_EQ(valueOf(table, "OCTAL"), "AB");
    EXPECT_EQ(valueOf(table, "unquoted_key"), "unquoted.value-1");
    EXPECT_EQ(valueOf(table, "SAME"), "SAME");
    EXPECT_EQ(valueOf(table, "FORMAT"), "Last updated %@");
    EXPECT_EQ(valueOf(table, "MULTI\n LINE"), "spans\nlines");
    EXPECT_EQ(valueOf(table, "DUPLICATE"), "second");
    EXPECT_EQ(valueOf(table, "EMPTY"), "");
    EXPECT_EQ(valueOf(table, "UTF8"), "Fly with \xE2\x9C\x88");
    EXPECT_EQ(table->count(), 11u);
}

TEST(StringsTable, ReadsEveryEncodingAndPropertyLists) {
    std::u16string text = u"\"K\" = \"bl\u00E5\";";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "\"K\" = \"bl\xC3\xA5\";"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF\"K\" = \"bl\xC3\xA5\";"},
        {"UTF-16 little-endian", utf16(text, true)},
        {"UTF-16 big-endian", utf16(text, false)},
        {"XML property list",
         "<?xml version=\"1.0\"?><plist><dict><key>K</key><string>bl\xC3\xA5</string></dict></plist>"},
        {"binary property list", std::string(NSPropertyListSerialization::dataWithPropertyList(
                                                 NSDictionary::dictionaryWithPairs({{NSStr("K"), NSStr("bl\xC3\xA5")}}),
                                                 NSPropertyListBinaryFormat_v1_0, 0)
                                                 ->view())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        auto table = parse(c.bytes, &error);
        ASSERT_TRUE(table) << (error ? error->descriptionText() : "");
        EXPECT_EQ(valueOf(table, "K"), "bl\xC3\xA5");
    }
    auto empty = parse("  /* nothing but a comment */ \n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0u);
}

TEST(StringsTable, MalformedTablesGiveNilAndAnError) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"missing semicolon", "\"A\" = \"a\"\n\"B\" = \"b\";"},
        {"missing value", "\"A\" = ;"},
        {"missing equals", "\"A\" \"a\";"},
        {"unterminated string", "\"A\" = \"never closed;"},
        {"unterminated comment", "/* open \"A\" = \"a\";"},
        {"backslash at the end", "\"A\" = \"a\\"},
        {"stray character", "\"A\" = \"a\"; #"},
        {"invalid UTF-8", "\"A\" = \"\xFF\";"},
        {"odd UTF-16", "\xFF\xFE\x41"},
        {"property list array", "<plist><array/></plist>"},
        {"broken property list", "<plist><dict><key>A</key></dict></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(parse(c.bytes, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    }
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(dictionaryWithStringsFileData(nullptr, &error));
    EXPECT_TRUE(error);
    // The line of the fault is named.
    parse("\"A\" = \"a\";\n\n\"B\" = \"b\"\n", &error);
    auto debug = as<NSString>(error->userInfo()->objectForKey("NSDebugDescription"));
    ASSERT_TRUE(debug);
    EXPECT_NE(debug->text().find("line 4"), std::string::npos) << debug->text();
}

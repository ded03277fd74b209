// The launch texts: the banner's centred fields, the banner's frame and the
// push token as stored and sent.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSString.h"
#include "Helpers/ORBLaunchText.h"

namespace {

// Checks three text builders against whole expected strings. The centring function pads a field to
// a width, the banner function puts four such fields and a memory line into a frame, and the token
// function strips a device token's description. Expected padding is written as counts of spaces,
// so an odd space on the wrong side shows up.
std::string spaces(std::size_t count) { return std::string(count, ' '); }

// Half of the spare width, rounded down, goes in front and the rest behind: 46 - 7 = 39 gives 19
// and 20. The four-letter word with two Ø leaves 6 of 10, so 3 and 3; counting its 6 bytes would
// give 2 and 2. Nil is padded like an empty text.
TEST(CreateCenteredStringToWidth, PutsTheOddSpaceBehindAndCountsUTF16Units) {
    const struct {
        std::shared_ptr<NSString> text;
        std::size_t width;
        std::string expected;
    } cases[] = {
        {NSStr("RELEASE"), 46, spaces(19) + "RELEASE" + spaces(20)},
        {NSStr("1.0"), 46, spaces(21) + "1.0" + spaces(22)},
        {NSStr("12"), 46, spaces(22) + "12" + spaces(22)},
        {NSStr(""), 46, spaces(46)},
        {nullptr, 4, spaces(4)},
        {NSStr(std::string(46, 'x')), 46, std::string(46, 'x')},
        // Longer than the field: shown whole, no padding.
        {NSStr(std::string(47, 'x')), 46, std::string(47, 'x')},
        // "Ø" is one UTF-16 unit but two UTF-8 bytes; the airplane is two units.
        {NSStr("\xC3\x98sl\xC3\xB8"), 10, spaces(3) + "\xC3\x98sl\xC3\xB8" + spaces(3)},
        {NSStr("\xF0\x9F\x9B\xAB"), 5, spaces(1) + "\xF0\x9F\x9B\xAB" + spaces(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text->text() : "nil");
        const auto centred = createCenteredStringToWidth(c.text, c.width);
        ASSERT_TRUE(centred);
        EXPECT_EQ(centred->text(), c.expected);
    }
}

TEST(LaunchBanner, FramesTheFieldsInTheIndentedBanner) {
    const std::size_t width = ORBLaunchBannerWidth;
    const auto banner = ORBLaunchBanner(
        createCenteredStringToWidth(NSStr("Quillfare - Application did finish launching"), width),
        createCenteredStringToWidth(NSStr("RELEASE"), width), createCenteredStringToWidth(NSStr("1.0"), width),
        createCenteredStringToWidth(NSStr("1"), width), NSStr("Total: 1.0 MB, Free: 0.5 MB, Used: 0.5 MB"));
    const std::string indent = spaces(24);
    std::string diamonds;
    // 32 pairs make 64 characters, the width of a framed line: 9 tildes, 46 for the field and 9
    // tildes.
    for (int i = 0; i < 32; ++i) diamonds += "<>";
    const std::string blank = "~~~~~~~~~" + spaces(46) + "~~~~~~~~~";
    // The title has 44 characters, which leaves one space on each side. The memory line is
    // indented but has no tildes, and the word Memory is put before the text passed in. The line
    // breaks before and after the banner count too.
    const std::string expected = "\n\n\n\n" + indent + diamonds + "\n" + indent + blank + "\n" + indent +
                                 "~~~~~~~~~ Quillfare - Application did finish launching ~~~~~~~~~\n" + indent +
                                 "~~~~~~~~~" + spaces(19) + "RELEASE" + spaces(20) + "~~~~~~~~~\n" + indent +
                                 "~~~~~~~~~" + spaces(21) + "1.0" + spaces(22) + "~~~~~~~~~\n" + indent + "~~~~~~~~~" +
                                 spaces(22) + "1" + spaces(23) + "~~~~~~~~~\n" + indent + blank + "\n" + indent +
                                 diamonds + "\n" + indent + "Memory Total: 1.0 MB, Free: 0.5 MB, Used: 0.5 MB\n\n\n";
    EXPECT_EQ(banner->text(), expected);
}

// Brackets and spaces go wherever they stand, also repeated or out of order. Eight groups of eight
// become 64 digits.
TEST(CleanedDeviceToken, KeepsOnlyTheDigitsInTheirOrder) {
    const struct {
        std::shared_ptr<NSString> description;
        std::string expected;
    } cases[] = {
        {NSStr("<0a1b2c3d 4e5f6a7b 8c9d0e1f 2a3b4c5d 6e7f8091 a2b3c4d5 e6f70819 2a3b4c5d>"),
         "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d"},
        {NSStr("0a1b2c3d"), "0a1b2c3d"},
        {NSStr("  <0a 1b   2c>> 3d < "), "0a1b2c3d"},
        {NSStr("<>"), ""},
        {NSStr(""), ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description ? c.description->text() : "nil");
        const auto cleaned = ORBCleanedDeviceToken(c.description);
        // Nil and empty input must still give a text object, only an empty one.
        ASSERT_TRUE(cleaned);
        EXPECT_EQ(cleaned->text(), c.expected);
    }
}

}  // namespace

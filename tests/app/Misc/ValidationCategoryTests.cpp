// The e-mail rule and the validation mark beside a field.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "KitViewTestApp.h"
#include "Misc/NSString+CommonValidation.h"
#include "Misc/UIImageView+ValidationGfx.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIWindow.h"

namespace validation_category_tests {

using kit_view_tests::KitViewTestApp;

// Checks two helpers for input fields. The address tests run a table of texts through isValidEmail
// and pin the pattern behind it: its length, its first characters and that one compiled expression
// is shared between calls. The whole-string matcher is tried separately with a plain digit
// pattern, so its handling of partial text and trailing line breaks shows apart from the e-mail
// pattern. The image test moves a running app forward in time and compares pixels, because the
// image name changes before the fade has finished.
TEST(EmailRule, AcceptsAndRefusesAddressesAsThePatternSays) {
    const std::string longLabel(63, 'a');
    // 64 + 1 + 63 + 1 + 63 + 1 + 61 = 254 characters.
    const std::string longest = std::string(64, 'x') + "@" + longLabel + "." + longLabel + "." + std::string(61, 'b');
    // Guards the sum above: with a wrong count the table would try some other length.
    ASSERT_EQ(longest.size(), 254u);
    const struct {
        std::string address;
        bool valid;
    } cases[] = {
        {"kari.lund@wayminder.test", true},
        {"demo@wayminder.test", true},
        {"a.b-c_d+tag@sub.domain-1.example", true},
        {"!#$%&'*+/=?^_`{|}~-@example.com", true},
        {"\"john@doe\"@example.com", true},
        // A blank is not among the quoted characters, unescaped or escaped.
        {"\"john doe\"@example.com", false},
        {"\"quoted\\\"inside\"@example.com", true},
        {"x@[192.168.0.1]", true},
        {"x@[255.255.255.255]", true},
        {"x@[1.2.3.tag:literal]", true},
        {longest, true},
        // A capital letter anywhere is outside the pattern, as written.
        {"Kari.Lund@wayminder.test", false},
        {"kari.lund@Wayminder.test", false},
        {"kari.lund@wayminder", false},
        {"kari.lund@wayminder.", false},
        {"kari..lund@wayminder.test", false},
        {".kari@wayminder.test", false},
        {"kari@-wayminder.test", false},
        {"x@[256.1.1.1]", false},
        {"x@[1.2.3.999]", false},
        {"x@[1.2.3]", false},
        {" kari.lund@wayminder.test", false},
        {"kari.lund@wayminder.test ", false},
        {"kari.lund@wayminder.test\n", false},
        {"kari lund@wayminder.test", false},
        {"kari.lund@wayminder.test@x.no", false},
        {"", false},
        {"@wayminder.test", false},
        {"kari.lund@", false},
        {"åsa@wayminder.test", false},
    };
    for (const auto& entry : cases) {
        // Puts the address in the failure message, since the rows share one expectation.
        SCOPED_TRACE(entry.address);
        EXPECT_EQ(isValidEmail(*NSStr(entry.address)), entry.valid);
    }
}

TEST(EmailRule, IsThePatternOfFourHundredThirtyCharactersCompiledOnce) {
    EXPECT_EQ(ORBEmailPattern().size(), 430u);
    EXPECT_EQ(ORBEmailPattern().substr(0, 6), "(?:[a-");
    auto first = ORBEmailExpression();
    ASSERT_NE(first, nullptr) << "the pattern compiles";
    EXPECT_TRUE(isValidEmail(*NSStr("a@b.cd")));
    // Compares pointers after a match has run in between: the same object must come back, not an
    // equal pattern compiled again.
    EXPECT_EQ(ORBEmailExpression(), first);
}

TEST(WholeStringMatch, NeedsTheWholeTextAndNoTrailingLineBreak) {
    // In this syntax $ also matches just before a final line break, so the closing \z is what
    // refuses "123\n"; \d+ asks for at least one digit and so refuses the empty text.
    auto digits = NSRegularExpression::regularExpressionWithPattern(R"((?:^\d+$)\z)", 0, nullptr);
    ASSERT_NE(digits, nullptr);
    EXPECT_TRUE(matchesWholeString(*digits, *NSStr("123")));
    EXPECT_FALSE(matchesWholeString(*digits, *NSStr("123a")));
    EXPECT_FALSE(matchesWholeString(*digits, *NSStr("a123")));
    EXPECT_FALSE(matchesWholeString(*digits, *NSStr("123\n")));
    EXPECT_FALSE(matchesWholeString(*digits, *NSStr("")));
}

// The mark shows the passed or failed image, and the new one fades in over
// the old one: a tenth of a second after a change the mark is a blend of
// green and red (probed left of the centre, clear of the white glyphs).
TEST(ValidationMark, ShowsTheImageOfTheOutcomeAndFadesItIn) {
    KitViewTestApp app;
    auto mark = UIView::make<UIImageView>(CGRectMake(100, 100, 22, 22));
    app.window()->addSubview(mark);
    showValidationStatus(*mark, true);
    ASSERT_NE(mark->image(), nullptr);
    EXPECT_EQ(mark->image()->name(), "gfx_checked.png");
    // Lets the first fade finish, so that the pixel kept as passed is the settled colour.
    app.advance(1.0);

    auto centre = [&app] {
        const auto shot = app.snapshot();
        const std::size_t scale = shot->width() / 320;
        // The mark covers 100 to 122 both ways, so this point is 4 in from its left edge and at
        // mid-height. A snapshot 640 pixels wide gives scale 2 and pixel (208, 222).
        return shot->pixelAt(104 * scale, 111 * scale);
    };
    auto red = [](uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xff); };
    auto green = [](uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xff); };
    const uint32_t passed = centre();
    EXPECT_GT(green(passed), red(passed)) << std::hex << passed;

    showValidationStatus(*mark, false);
    EXPECT_EQ(mark->image()->name(), "gfx_failed.png");
    // The image name has already changed, so a pixel taken partway is what tells a fade from an
    // instant swap; it must differ from both settled colours.
    app.advance(0.15);
    const uint32_t midway = centre();
    app.advance(1.0);
    const uint32_t failed = centre();
    EXPECT_GT(red(failed), green(failed)) << std::hex << failed;
    EXPECT_NE(midway, passed);
    EXPECT_NE(midway, failed) << "the failed mark fades in, it does not appear at once";

    // The same outcome again keeps the image.
    showValidationStatus(*mark, false);
    EXPECT_EQ(mark->image()->name(), "gfx_failed.png");
}

}  // namespace validation_category_tests

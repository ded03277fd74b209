/*
 * Tests NSNumberFormatter in both directions, number to text and text to number, across styles and
 * locales. The style sets the default number of fraction digits, and the locale supplies
 * separators, currency code and layout. Digits and currency can then be overridden on the
 * formatter, and the order of calls matters because choosing a style again resets the digits.
 * Tables drive most of the tests, with a new formatter for each row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "Foundation/NSNumber.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSString.h"
#include "platform/Foundation/DateTestSupport.h"

namespace {

using NumberStyle = NSNumberFormatterStyle;

class NumberFormatterTest : public DateEnvironmentTest {
protected:
    // Returns a new formatter on each call, so digits or a currency code set in one case cannot
    // leak into another.
    std::shared_ptr<NSNumberFormatter> formatter(NumberStyle style, const char* localeId) {
        auto f = std::make_shared<NSNumberFormatter>();
        f->setNumberStyle(style);
        f->setLocale(locale(localeId));
        return f;
    }
    static std::string text(const std::shared_ptr<NSString>& s) { return s ? s->text() : "(nil)"; }
};

// The registration form sends the currency of a currency formatter in the current locale.
TEST_F(NumberFormatterTest, CurrencyCodeOfTheCurrentLocale) {
    struct Case {
        const char* locale;
        const char* code;  // "(nil)" when the locale has no region
    };
    const Case cases[] = {{"nb_NO", "NOK"}, {"en_US", "USD"},       {"de_DE", "EUR"}, {"en_GB", "GBP"},
                          {"ja_JP", "JPY"}, {"en_US_POSIX", "USD"}, {"en", "(nil)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The formatter below gets no locale of its own, so the expected code can come only from
        // the current locale, which is installed before the formatter is created.
        NSLocale::setCurrentLocale(locale(c.locale));
        auto f = std::make_shared<NSNumberFormatter>();
        f->setNumberStyle(NumberStyle::NSNumberFormatterCurrencyStyle);
        EXPECT_EQ(text(f->currencyCode()), c.code);
    }
}

TEST_F(NumberFormatterTest, WritesNumbersInTheLocalesConventions) {
    struct Case {
        NumberStyle style;
        const char* locale;
        std::shared_ptr<NSNumber> number;
        const char* text;
    };
    // No style rounds to a whole number, so 1234.6 gives 1235, while decimal style keeps at most
    // three fraction digits. The two extreme integers check that 64-bit values keep every digit:
    // ULLONG_MAX passed through a double would end in 616 instead of 615. The Norwegian group
    // separator is a no-break space, not a plain one.
    const Case cases[] = {
        {NumberStyle::NSNumberFormatterNoStyle, "en_US", NSNum(1234.6), "1235"},
        {NumberStyle::NSNumberFormatterNoStyle, "en_US", NSNum(-42), "-42"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", NSNum(1234567.891), "1,234,567.891"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", NSNum(0.12345), "0.123"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "nb_NO", NSNum(1234567.891), "1\u00a0234\u00a0567,891"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "de_DE", NSNum(1234.5), "1.234,5"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", NSNumber::numberWithUnsignedLongLong(ULLONG_MAX),
         "18,446,744,073,709,551,615"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", NSNumber::numberWithLongLong(LLONG_MIN),
         "-9,223,372,036,854,775,808"},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", NSBool(true), "1"},
        {NumberStyle::NSNumberFormatterCurrencyStyle, "en_US", NSNum(12.5), "$12.50"},
        {NumberStyle::NSNumberFormatterCurrencyStyle, "nb_NO", NSNum(12.5), "kr\u00a012,50"},
        {NumberStyle::NSNumberFormatterCurrencyStyle, "de_DE", NSNum(1234.5), "1.234,50\u00a0\u20ac"},
        {NumberStyle::NSNumberFormatterCurrencyStyle, "ja_JP", NSNum(1234), "\uffe51,234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text(formatter(c.style, c.locale)->stringFromNumber(c.number)), c.text);
    }
    // Null in gives null out, not an empty string.
    EXPECT_EQ(formatter(NumberStyle::NSNumberFormatterDecimalStyle, "en_US")->stringFromNumber(nullptr), nullptr);
}

TEST_F(NumberFormatterTest, FractionDigitsAndCurrencyCanBeChosen) {
    auto f = formatter(NumberStyle::NSNumberFormatterDecimalStyle, "en_US");
    EXPECT_EQ(f->minimumFractionDigits(), 0u);
    EXPECT_EQ(f->maximumFractionDigits(), 3u);
    // With both limits at 2, the minimum pads 3 to "3.00" and the maximum cuts 3.14159 to "3.14".
    f->setMinimumFractionDigits(2);
    f->setMaximumFractionDigits(2);
    EXPECT_EQ(text(f->stringFromNumber(NSNum(3.14159))), "3.14");
    EXPECT_EQ(text(f->stringFromNumber(NSNum(3))), "3.00");
    // The setters keep the minimum at or below the maximum by moving the other limit, so the value
    // set last wins.
    f->setMinimumFractionDigits(4);  // above the maximum: the maximum follows
    EXPECT_EQ(f->maximumFractionDigits(), 4u);
    EXPECT_EQ(text(f->stringFromNumber(NSNum(3.14159))), "3.1416");
    f->setMaximumFractionDigits(1);  // below the minimum: the minimum follows
    EXPECT_EQ(f->minimumFractionDigits(), 1u);
    EXPECT_EQ(text(f->stringFromNumber(NSNum(3.14159))), "3.1");
    // Oversized requests are capped at 20 rather than refused.
    f->setMaximumFractionDigits(1000);
    EXPECT_EQ(f->maximumFractionDigits(), 20u);
    // The limits were 1 and 20 before this call. Digits chosen by hand must therefore be set after
    // the style, or they are lost.
    f->setNumberStyle(NumberStyle::NSNumberFormatterCurrencyStyle);  // a new style brings its own digits
    EXPECT_EQ(f->minimumFractionDigits(), 2u);
    EXPECT_EQ(f->maximumFractionDigits(), 2u);

    // The code is stored in upper case. It changes the sign only: the layout still follows en_US,
    // with the euro sign in front and a point as decimal mark.
    f->setCurrencyCode(NSStr("eur"));
    EXPECT_EQ(text(f->currencyCode()), "EUR");
    EXPECT_EQ(text(f->stringFromNumber(NSNum(12.5))), "\u20ac12.50");
    f->setCurrencyCode(NSStr("not a code"));  // ignored
    EXPECT_EQ(text(f->currencyCode()), "EUR");
    // Null drops the chosen code, and the currency of the locale applies again.
    f->setCurrencyCode(nullptr);
    EXPECT_EQ(text(f->currencyCode()), "USD");
    EXPECT_EQ(text(f->stringFromNumber(NSNum(12.5))), "$12.50");
}

// "Whole" refers to the text, not the value: 1,234.5 is accepted, but the entire string has to be
// consumed, so "12abc" and "12 " with its trailing space both fail.
TEST_F(NumberFormatterTest, ReadsWholeNumbersOnly) {
    struct Case {
        NumberStyle style;
        const char* locale;
        std::string text;
        bool valid;
        double value;
        // Tells whether the result is held as an integer. The value decides, not the spelling:
        // "$12.00" has a fraction part but still reads as the integer 12.
        bool integral;
    };
    const Case cases[] = {
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "1,234.5", true, 1234.5, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "1234", true, 1234, true},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "-5", true, -5, true},
        {NumberStyle::NSNumberFormatterDecimalStyle, "nb_NO", "1\u00a0234,5", true, 1234.5, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "de_DE", "1.234.567,89", true, 1234567.89, false},
        {NumberStyle::NSNumberFormatterCurrencyStyle, "en_US", "$12.00", true, 12, true},
        {NumberStyle::NSNumberFormatterNoStyle, "en_US", "42", true, 42, true},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "", false, 0, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "abc", false, 0, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "12abc", false, 0, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "1.234.567,89", false, 0,
         false},  // another locale's marks
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "12 ", false, 0, false},
        {NumberStyle::NSNumberFormatterDecimalStyle, "en_US", "1\xff", false, 0, false},   // invalid UTF-8
        {NumberStyle::NSNumberFormatterCurrencyStyle, "en_US", "12.00", false, 0, false},  // no currency sign
        {NumberStyle::NSNumberFormatterCurrencyStyle, "nb_NO", "$12.00", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto number = formatter(c.style, c.locale)->numberFromString(std::make_shared<NSString>(c.text));
        // In rejected rows value and integral are only fillers, so the loop moves on before
        // comparing them.
        if (!c.valid) {
            EXPECT_EQ(number, nullptr);
            continue;
        }
        // Stops the test on a null result, since the checks below dereference it.
        ASSERT_TRUE(number);
        EXPECT_DOUBLE_EQ(number->doubleValue(), c.value);
        EXPECT_EQ(number->isFloatingPoint(), !c.integral);
    }
    EXPECT_EQ(formatter(NumberStyle::NSNumberFormatterDecimalStyle, "en_US")->numberFromString(nullptr), nullptr);
}

}  // namespace

// Turns numbers into text and back in a locale's conventions: plain, decimal (grouping and
// decimal separators) or currency. ICU does the work. A formatter may be shared between threads:
// every operation takes the formatter's own lock.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSLocale;
class NSNumber;

enum class NSNumberFormatterStyle : int {
    NSNumberFormatterNoStyle = 0,
    NSNumberFormatterDecimalStyle = 1,
    NSNumberFormatterCurrencyStyle = 2,
};

class NSNumberFormatter : public NSObject {
public:
    // No style (whole numbers, no grouping) in the current locale.
    NSNumberFormatter();
    ~NSNumberFormatter() override;

    NSNumberFormatterStyle numberStyle() const;
    // Also returns the fraction digits to the style's own.
    void setNumberStyle(NSNumberFormatterStyle style);
    std::shared_ptr<NSLocale> locale() const;
    // nil means the current locale.
    void setLocale(std::shared_ptr<NSLocale> locale);
    // The ISO 4217 code currency texts use: the one set, else the locale's; nil when neither
    // names one.
    std::shared_ptr<NSString> currencyCode() const;
    // nil (or an empty text) returns to the locale's currency; anything but three ASCII letters
    // is ignored.
    void setCurrencyCode(const std::shared_ptr<NSString>& code);

    unsigned long minimumFractionDigits() const;
    // Raising the minimum above the maximum raises the maximum too, and lowering the maximum
    // below the minimum lowers the minimum. Both are capped at 20.
    void setMinimumFractionDigits(unsigned long digits);
    unsigned long maximumFractionDigits() const;
    void setMaximumFractionDigits(unsigned long digits);

    // nil for a nil number.
    std::shared_ptr<NSString> stringFromNumber(const std::shared_ptr<NSNumber>& number) const;
    // The number the whole text spells in this style and locale, or nil: no trailing or leading
    // text, no separators of another locale. Whole numbers come back as integers (long long),
    // others as doubles.
    [[nodiscard]] std::shared_ptr<NSNumber> numberFromString(const std::shared_ptr<NSString>& text) const;

    std::string className() const override { return "NSNumberFormatter"; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

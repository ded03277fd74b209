/*
 * Turns numbers into localized text and back through an ICU number format that is built on demand.
 * Setters only record settings and mark the built format stale; the next call that needs it
 * rebuilds it from the style, the locale, the currency and any explicit fraction digits. One mutex
 * covers the settings and the format, so the private helpers expect their caller to hold it.
 * Choosing a style discards explicit fraction digits, so the style has to be set before them.
 */
#include "Foundation/NSNumberFormatter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "Foundation/NSLocale.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

using Style = NSNumberFormatterStyle;

namespace {

// Larger requests are clamped to this, so 25 becomes 20. The clamp also keeps the later casts to
// int32_t in range.
constexpr unsigned long kMaxFractionDigits = 20;

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Accepts exactly three ASCII letters in either case: "eur" passes, "EURO" and "US1" do not. The
// explicit ranges keep the result independent of the C locale.
bool isCurrencyCodeText(const std::string& code) {
    return code.size() == 3 && std::all_of(code.begin(), code.end(),
                                           [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

struct NSNumberFormatter::Impl {
    // Guards the fields below. It is mutable because const members lock it too, and some of them
    // rebuild the format.
    mutable std::mutex mutex;
    Style style = Style::NSNumberFormatterNoStyle;
    std::shared_ptr<NSLocale> locale;
    std::string currencyCode;  // empty: the locale's
    // Unset means that the default of the ICU format for this style and locale applies. A value is
    // one given by a caller, or one moved along to keep the minimum from exceeding the maximum.
    std::optional<unsigned long> minimumFractionDigits;
    std::optional<unsigned long> maximumFractionDigits;

    // Set by each setter that changes a setting. A setter that forgot it would leave the old
    // format in use.
    bool stale = true;
    std::unique_ptr<icu::NumberFormat> format;

    // An explicit code wins over the locale's; the result is empty when neither exists. Call with
    // the mutex held.
    std::string effectiveCurrencyCode() const {
        if (!currencyCode.empty()) return currencyCode;
        auto code = locale->currencyCode();
        return code ? code->text() : std::string();
    }

    // Call with the mutex held, and check format afterwards: it stays null when ICU cannot create
    // one.
    void build() {
        if (!stale) return;
        // Cleared before the work, so a failed build is not repeated on each call; the next setter
        // allows another try.
        stale = false;
        format.reset();
        icu::Locale icuLocale(locale->identifierText().c_str());
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormatStyle icuStyle = style == Style::NSNumberFormatterCurrencyStyle ? UNUM_CURRENCY : UNUM_DECIMAL;
        std::unique_ptr<icu::NumberFormat> made(icu::NumberFormat::createInstance(icuLocale, icuStyle, status));
        if (U_FAILURE(status) || !made) return;
        // Without a style, 1234.5 is written with no grouping separator and no fraction, unless
        // explicit digits below bring one back.
        if (style == Style::NSNumberFormatterNoStyle) {
            made->setGroupingUsed(false);
            made->setMaximumFractionDigits(0);
        }
        if (style == Style::NSNumberFormatterCurrencyStyle) {
            std::string code = effectiveCurrencyCode();
            if (!code.empty()) {
                icu::UnicodeString iso = icu::UnicodeString::fromUTF8(code);
                // A failure here is ignored: the format is kept even if the currency could not be
                // set.
                made->setCurrency(iso.getTerminatedBuffer(), status);
                status = U_ZERO_ERROR;
            }
        }
        // Explicit digits come after the style's defaults so that they override them.
        if (minimumFractionDigits) made->setMinimumFractionDigits(static_cast<int32_t>(*minimumFractionDigits));
        if (maximumFractionDigits) made->setMaximumFractionDigits(static_cast<int32_t>(*maximumFractionDigits));
        // Strict parsing, which affects what numberFromString() accepts.
        made->setLenient(false);
        format = std::move(made);
    }
};

NSNumberFormatter::NSNumberFormatter() : impl_(std::make_unique<Impl>()) { impl_->locale = NSLocale::currentLocale(); }

NSNumberFormatter::~NSNumberFormatter() = default;

NSNumberFormatterStyle NSNumberFormatter::numberStyle() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->style;
}

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->style = style;
    // Explicit digits belong to the previous style; dropping them lets the new style's defaults
    // show.
    impl_->minimumFractionDigits.reset();
    impl_->maximumFractionDigits.reset();
    impl_->stale = true;
}

std::shared_ptr<NSLocale> NSNumberFormatter::locale() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->locale;
}

void NSNumberFormatter::setLocale(std::shared_ptr<NSLocale> locale) {
    // Null selects the current locale, because the build dereferences this field without a check.
    if (!locale) locale = NSLocale::currentLocale();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->locale = std::move(locale);
    impl_->stale = true;
}

std::shared_ptr<NSString> NSNumberFormatter::currencyCode() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::string code = impl_->effectiveCurrencyCode();
    if (code.empty()) return nullptr;
    return NSString::stringWithText(std::move(code));
}

// Null or empty text removes the override and returns to the locale's currency. Malformed text is
// ignored and the previous code stays. Letters are stored in upper case, so "eur" becomes "EUR".
void NSNumberFormatter::setCurrencyCode(const std::shared_ptr<NSString>& code) {
    std::string text = code ? code->text() : std::string();
    if (!text.empty() && !isCurrencyCodeText(text)) return;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->currencyCode = std::move(text);
    impl_->stale = true;
}

// Reads the value from the built format, so it reports the style's default when no explicit one
// was given. The answer is 0 if no format could be built.
unsigned long NSNumberFormatter::minimumFractionDigits() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    return impl_->format ? static_cast<unsigned long>(impl_->format->getMinimumFractionDigits()) : 0;
}

unsigned long NSNumberFormatter::maximumFractionDigits() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    return impl_->format ? static_cast<unsigned long>(impl_->format->getMaximumFractionDigits()) : 0;
}

void NSNumberFormatter::setMinimumFractionDigits(unsigned long digits) {
    digits = std::min(digits, kMaxFractionDigits);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Built first so that the maximum now in force, explicit or default, can be compared with the
    // new minimum.
    impl_->build();
    unsigned long maximum =
        impl_->format ? static_cast<unsigned long>(impl_->format->getMaximumFractionDigits()) : digits;
    impl_->minimumFractionDigits = digits;
    // Keeps minimum <= maximum by moving the other bound. With no style the maximum is 0, so a
    // minimum of 2 raises it to 2.
    if (maximum < digits) impl_->maximumFractionDigits = digits;
    impl_->stale = true;
}

void NSNumberFormatter::setMaximumFractionDigits(unsigned long digits) {
    digits = std::min(digits, kMaxFractionDigits);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    unsigned long minimum = impl_->format ? static_cast<unsigned long>(impl_->format->getMinimumFractionDigits()) : 0;
    impl_->maximumFractionDigits = digits;
    // The reverse adjustment: with a minimum of 2, a new maximum of 1 lowers the minimum to 1.
    if (minimum > digits) impl_->minimumFractionDigits = digits;
    impl_->stale = true;
}

std::shared_ptr<NSString> NSNumberFormatter::stringFromNumber(const std::shared_ptr<NSNumber>& number) const {
    if (!number) return nullptr;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    if (!impl_->format) return nullptr;
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (number->isFloatingPoint()) {
        impl_->format->format(number->doubleValue(), out);
    } else if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)) {
        // Such values do not fit int64_t: 18446744073709551615 would be cast to -1. ICU takes them
        // as decimal text instead, which keeps every digit.
        std::string digits = std::to_string(number->unsignedLongLongValue());
        icu::Formattable value(icu::StringPiece(digits), status);
        if (U_FAILURE(status)) return nullptr;
        impl_->format->format(value, out, status);
    } else {
        impl_->format->format(static_cast<int64_t>(number->longLongValue()), out);
    }
    if (U_FAILURE(status)) return nullptr;
    return NSString::stringWithText(toUTF8(out));
}

std::shared_ptr<NSNumber> NSNumberFormatter::numberFromString(const std::shared_ptr<NSString>& text) const {
    if (!text) return nullptr;
    const std::string& utf8 = text->text();
    // Invalid UTF-8 is refused here because the ICU conversion would replace the bad bytes rather
    // than report them.
    if (utf8.empty() || !NSString::isValidUTF8(utf8.data(), utf8.size())) return nullptr;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(utf8);
    icu::Formattable result;
    icu::ParsePosition position(0);
    {
        // The lock covers only the build and the parse; the result is local and is examined
        // without it.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->build();
        if (!impl_->format) return nullptr;
        impl_->format->parse(input, result, position);
    }
    // The whole text must be consumed. For "12abc" parsing stops at index 2 of 5, so the result is
    // null rather than 12.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    switch (result.getType()) {
        case icu::Formattable::kLong:
        case icu::Formattable::kInt64:
            // Both integer types are read as 64 bits, so callers need not care which one ICU
            // chose.
            return NSNumber::numberWithLongLong(result.getInt64(status));
        case icu::Formattable::kDouble:
            return NSNumber::numberWithDouble(result.getDouble(status));
        default:
            return nullptr;
    }
}

/*
 * Turns dates into text and text into dates with ICU, from an explicit pattern or from a date and
 * a time style. Setters only record settings and mark the state stale; the next call that needs
 * the pattern or the ICU objects rebuilds them under the mutex. Formatting may replace the date
 * part with a relative word such as "today". Parsing has two gates: the text must fit the
 * pattern's shape, and then ICU's strict parse must consume all of it. When no ICU format could be
 * built, formatting gives an empty string and parsing gives null.
 */
#include "Foundation/NSDateFormatter.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

using Style = NSDateFormatterStyle;

namespace {

// ICU's UDate counts milliseconds, NSDate counts seconds.
constexpr double kMillis = 1000.0;
// ICU calendars place instants within about +/-5.8 million years; stay well inside.
constexpr double kLargestMillis = 1.8e17;

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUTF8(const std::string& s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// There is no default case; NoStyle, like a value outside the enum, comes out as kNone.
icu::DateFormat::EStyle icuStyle(Style style) {
    switch (style) {
        case Style::NSDateFormatterShortStyle:
            return icu::DateFormat::kShort;
        case Style::NSDateFormatterMediumStyle:
            return icu::DateFormat::kMedium;
        case Style::NSDateFormatterLongStyle:
            return icu::DateFormat::kLong;
        case Style::NSDateFormatterFullStyle:
            return icu::DateFormat::kFull;
        case Style::NSDateFormatterNoStyle:
            break;
    }
    return icu::DateFormat::kNone;
}

// The same mapping for the ICU call in build() that takes the C enum.
UDateFormatStyle udatStyle(Style style) {
    switch (style) {
        case Style::NSDateFormatterShortStyle:
            return UDAT_SHORT;
        case Style::NSDateFormatterMediumStyle:
            return UDAT_MEDIUM;
        case Style::NSDateFormatterLongStyle:
            return UDAT_LONG;
        case Style::NSDateFormatterFullStyle:
            return UDAT_FULL;
        case Style::NSDateFormatterNoStyle:
            break;
    }
    return UDAT_NONE;
}

// One piece of a pattern, as far as the shape check needs it.
struct Token {
    // Literal text is matched character by character and Numeric by its digits. Other stands for
    // names and zones, whose length in the text cannot be told from the pattern.
    enum Kind { Literal, Numeric, Other } kind;
    icu::UnicodeString literal;  // for Literal
    int width = 0;               // for Numeric: the letter count
    bool abutting = false;       // a numeric field next to another numeric field
};

bool isPatternLetter(UChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The count matters only for letters that switch from a number to a name at three: "MM" is
// numeric, "MMM" is not.
bool isNumericField(UChar letter, int count) {
    switch (letter) {
        case 'y':
        case 'Y':
        case 'u':
        case 'r':
        case 'd':
        case 'D':
        case 'F':
        case 'g':
        case 'H':
        case 'h':
        case 'K':
        case 'k':
        case 'm':
        case 's':
        case 'S':
        case 'A':
        case 'w':
        case 'W':
            return true;
        case 'M':
        case 'L':
        case 'e':
        case 'c':
        case 'Q':
        case 'q':
            return count <= 2;
        default:
            return false;
    }
}

// Splits a pattern into literals and runs of one repeated letter. "HH:mm" gives Numeric of width
// 2, Literal ":", Numeric of width 2; "HHmmss" gives three Numeric tokens in a row, all marked
// abutting.
std::vector<Token> tokenize(const icu::UnicodeString& pattern) {
    std::vector<Token> tokens;
    // Neighbouring literal characters join one token, whether quoted or not. ShapeCheck relies on
    // this: it takes a run of white space in one go, so a run split over two tokens would ask for
    // a second space that is already used up.
    auto literal = [&tokens](UChar c) {
        if (tokens.empty() || tokens.back().kind != Token::Literal) tokens.push_back({Token::Literal, {}, 0, false});
        tokens.back().literal.append(c);
    };
    int32_t n = pattern.length();
    for (int32_t i = 0; i < n;) {
        UChar c = pattern.charAt(i);
        if (c == '\'') {
            // A doubled quote outside quoted text is one literal quote, so it has to be tested
            // before a quote is taken as an opening one.
            if (i + 1 < n && pattern.charAt(i + 1) == '\'') {
                literal('\'');
                i += 2;
                continue;
            }
            ++i;  // quoted text up to the closing quote; '' inside stands for one quote
            // Without a closing quote, the rest of the pattern is taken as literal text.
            while (i < n) {
                UChar q = pattern.charAt(i);
                if (q == '\'') {
                    if (i + 1 < n && pattern.charAt(i + 1) == '\'') {
                        literal('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(q);
                ++i;
            }
        } else if (isPatternLetter(c)) {
            int count = 0;
            while (i < n && pattern.charAt(i) == c) {
                ++count;
                ++i;
            }
            tokens.push_back({isNumericField(c, count) ? Token::Numeric : Token::Other, {}, count, false});
        } else {
            literal(c);
            ++i;
        }
    }
    // A second pass, because a field's right-hand neighbour is not known while the pattern is
    // being split.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Numeric) continue;
        bool before = i > 0 && tokens[i - 1].kind == Token::Numeric;
        bool after = i + 1 < tokens.size() && tokens[i + 1].kind == Token::Numeric;
        tokens[i].abutting = before || after;
    }
    return tokens;
}

// ICU's parser forgives things a strict reader must not: leading white space, white space before
// a number, a short digit run for abutting numeric fields ("14300" read as 1:43:00 by "HHmmss"),
// and text that stops before the pattern's closing literal ("...T07:08:09" for "...ss'Z'"). The
// shape check rejects such text. It matches the pattern's literals and numeric fields from the
// front up to the first text or zone field ("MMM", "EEE", "z"), and from the back down to the
// last one; between those, ICU's own strict parse decides alone.
class ShapeCheck {
public:
    // Keeps references only, so the tokens and the text must outlive the check.
    ShapeCheck(const std::vector<Token>& tokens, const icu::UnicodeString& text) : tokens_(tokens), text_(text) {}

    bool matches() const {
        const int32_t n = text_.length();
        // Stays at the token count when the pattern has no Other token.
        std::size_t firstOther = tokens_.size();
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (tokens_[i].kind == Token::Other) {
                firstOther = i;
                break;
            }
        }
        bool patternStartsWithSpace =
            !tokens_.empty() && tokens_[0].kind == Token::Literal && u_isUWhiteSpace(tokens_[0].literal.charAt(0));
        // The first literal is safe to index, since a literal token is created together with its
        // first character.
        if (n > 0 && u_isUWhiteSpace(text_.charAt(0)) && !patternStartsWithSpace) return false;

        int32_t front = 0;
        for (std::size_t i = 0; i < firstOther; ++i) {
            // For "14300" and "HHmmss", HH takes "14", mm takes "30", and ss finds one digit where
            // it needs two, so the text fails.
            if (!forward(tokens_[i], front)) return false;
        }
        // With no Other token the forward walk covers the whole pattern, so it must also end
        // exactly at the end of the text.
        if (firstOther == tokens_.size()) return front == n;

        int32_t back = n;
        // The index is compared before it is decremented, so the last token visited is firstOther
        // + 1 and the unsigned value cannot wrap.
        for (std::size_t i = tokens_.size(); i-- > firstOther + 1;) {
            if (tokens_[i].kind == Token::Other) break;
            if (!backward(tokens_[i], back)) return false;
        }
        // The two walks may meet but not overlap. "12 2020" against "d MMM y" leaves front at 3
        // and back at 2, both having used the one space, so the text without a month is refused.
        return front <= back;
    }

private:
    // The bounds tests let callers ask about -1 or the text's length and get false.
    bool isDigitAt(int32_t at) const { return at >= 0 && at < text_.length() && u_isdigit(text_.charAt(at)); }
    bool isSpaceAt(int32_t at) const { return at >= 0 && at < text_.length() && u_isUWhiteSpace(text_.charAt(at)); }

    // A run of white space in the pattern stands for a run of one or more in the text.
    bool forward(const Token& token, int32_t& pos) const {
        if (token.kind == Token::Literal) {
            const auto& lit = token.literal;
            for (int32_t i = 0; i < lit.length();) {
                if (u_isUWhiteSpace(lit.charAt(i))) {
                    while (i < lit.length() && u_isUWhiteSpace(lit.charAt(i))) ++i;
                    // At least one white space character is required here, however many the
                    // pattern has; the loop below takes the rest.
                    if (!isSpaceAt(pos)) return false;
                    while (isSpaceAt(pos)) ++pos;
                } else {
                    if (pos >= text_.length() || text_.charAt(pos) != lit.charAt(i)) return false;
                    ++pos;
                    ++i;
                }
            }
            return true;
        }
        // An abutting field takes exactly its width in digits, as nothing else marks where it
        // stops. A field standing alone takes the whole run, so "d" fits both "5" and "05" and ICU
        // judges the value.
        if (token.abutting) {
            for (int k = 0; k < token.width; ++k, ++pos) {
                if (!isDigitAt(pos)) return false;
            }
            return true;
        }
        if (!isDigitAt(pos)) return false;
        while (isDigitAt(pos)) ++pos;
        return true;
    }

    // The same, from the end of the text: `pos` is one past the character to match.
    bool backward(const Token& token, int32_t& pos) const {
        // A literal is compared from its last character to its first, so pos moves down through
        // the text in step with it.
        if (token.kind == Token::Literal) {
            const auto& lit = token.literal;
            for (int32_t i = lit.length(); i > 0;) {
                if (u_isUWhiteSpace(lit.charAt(i - 1))) {
                    while (i > 0 && u_isUWhiteSpace(lit.charAt(i - 1))) --i;
                    if (!isSpaceAt(pos - 1)) return false;
                    while (isSpaceAt(pos - 1)) --pos;
                } else {
                    if (pos <= 0 || text_.charAt(pos - 1) != lit.charAt(i - 1)) return false;
                    --pos;
                    --i;
                }
            }
            return true;
        }
        // The same split as in forward: a fixed number of digits for an abutting field, the whole
        // run for one standing alone.
        if (token.abutting) {
            for (int k = 0; k < token.width; ++k, --pos) {
                if (!isDigitAt(pos - 1)) return false;
            }
            return true;
        }
        if (!isDigitAt(pos - 1)) return false;
        while (isDigitAt(pos - 1)) --pos;
        return true;
    }

    const std::vector<Token>& tokens_;
    const icu::UnicodeString& text_;
};

// "{1} 'at' {0}" with the date and time texts put in.
icu::UnicodeString applyGlue(const icu::UnicodeString& glue, const icu::UnicodeString& date,
                             const icu::UnicodeString& time) {
    // {1} takes the date and {0} the time: "Today" and "3:00 PM" give "Today at 3:00 PM". Only the
    // glue is scanned, so quotes or braces inside the inserted texts are left as they are.
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < glue.length(); ++i) {
        UChar c = glue.charAt(i);
        if (c == '\'') {
            // A doubled quote yields one quote and leaves the quoted state alone; a single one
            // toggles it and is dropped.
            if (i + 1 < glue.length() && glue.charAt(i + 1) == '\'') {
                out.append(c);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && c == '{' && i + 2 < glue.length() && glue.charAt(i + 2) == '}' &&
                   (glue.charAt(i + 1) == '0' || glue.charAt(i + 1) == '1')) {
            out.append(glue.charAt(i + 1) == '0' ? time : date);
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

void makeStrict(icu::SimpleDateFormat& format) {
    UErrorCode status = U_ZERO_ERROR;
    // With leniency off, the calendar refuses out-of-range fields such as 31 February instead of
    // rolling them over. Literal matching and alternative patterns have switches of their own, set
    // below.
    format.setLenient(false);
    format.setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
    format.setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
    format.setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    format.setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
}

}  // namespace

// The settings and everything built from them, guarded by one mutex. The methods here do not lock:
// the caller must already hold the mutex, which is not recursive, so they must not call the
// formatter's public methods.
struct NSDateFormatter::Impl {
    mutable std::mutex mutex;
    std::string pattern;
    // Tells which source is in force: setDateFormat clears it, either style setter sets it, and
    // the last call wins.
    bool patternFromStyles = false;
    Style dateStyle = Style::NSDateFormatterNoStyle;
    Style timeStyle = Style::NSDateFormatterNoStyle;
    bool relative = false;
    // Neither locale nor zone is ever null, as the constructor fills them and the setters replace
    // null with a default. build() relies on that.
    std::shared_ptr<NSLocale> locale;
    std::shared_ptr<NSTimeZone> zone;

    // Built on first use after a change.
    bool stale = true;
    std::string effectivePattern;
    std::vector<Token> tokens;
    // Null when the effective pattern is empty or ICU refused it; users must test it after
    // build().
    std::unique_ptr<icu::SimpleDateFormat> format;
    // For relative formatting only.
    std::unique_ptr<icu::DateFormat> timeOnly;
    std::unique_ptr<icu::RelativeDateTimeFormatter> words;
    icu::UnicodeString glue;

    // An explicit pattern, or a time style alone, ignores the relative flag.
    bool usesRelativeWords() const {
        return relative && patternFromStyles && dateStyle != Style::NSDateFormatterNoStyle;
    }

    // Makes a new zone on each call, because adoptTimeZone takes ownership and each format needs
    // its own.
    std::unique_ptr<icu::TimeZone> icuZone() const {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(fromUTF8(zone->nameText())));
    }

    void build() {
        if (!stale) return;
        // Cleared before the work starts, so a failed build is not tried again until a setter
        // changes something.
        stale = false;
        // Dropping the old objects first means that an early return below leaves nothing from the
        // previous settings.
        format.reset();
        timeOnly.reset();
        words.reset();
        glue.remove();
        tokens.clear();
        icu::Locale icuLocale(locale->identifierText().c_str());

        if (patternFromStyles) {
            effectivePattern.clear();
            if (dateStyle != Style::NSDateFormatterNoStyle || timeStyle != Style::NSDateFormatterNoStyle) {
                // This instance serves only to obtain the locale's pattern; the format in use is
                // made from that pattern, as an explicit one is.
                std::unique_ptr<icu::DateFormat> styled(
                    icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
                if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(styled.get())) {
                    icu::UnicodeString p;
                    simple->toPattern(p);
                    effectivePattern = toUTF8(p);
                }
            }
        } else {
            effectivePattern = pattern;
        }
        if (effectivePattern.empty()) return;

        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString icuPattern = fromUTF8(effectivePattern);
        auto built = std::make_unique<icu::SimpleDateFormat>(icuPattern, icuLocale, status);
        // effectivePattern keeps the refused pattern, so dateFormat() still reports it.
        if (U_FAILURE(status)) return;
        built->adoptTimeZone(icuZone().release());
        makeStrict(*built);
        format = std::move(built);
        // Tokens come from the same pattern as the format, so the shape check and ICU's parse
        // judge by the same rules.
        tokens = tokenize(icuPattern);

        if (usesRelativeWords()) {
            if (timeStyle != Style::NSDateFormatterNoStyle) {
                timeOnly.reset(icu::DateFormat::createTimeInstance(icuStyle(timeStyle), icuLocale));
                if (timeOnly) timeOnly->adoptTimeZone(icuZone().release());
            }
            status = U_ZERO_ERROR;
            auto relativeWords = std::make_unique<icu::RelativeDateTimeFormatter>(
                icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
            // If this fails, words stays null, relativeWord gives nothing and dates are written
            // with the full pattern.
            if (U_SUCCESS(status)) words = std::move(relativeWords);
            status = U_ZERO_ERROR;
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(icuLocale, status));
            // The text joining date and time follows the locale and the date style; a plain comma
            // form steps in when ICU has none.
            if (U_SUCCESS(status)) glue = generator->getDateTimeFormat(udatStyle(dateStyle), status);
            if (U_FAILURE(status) || glue.isEmpty()) glue = u"{1}, {0}";
        }
    }

    // The locale's word for the day of `when` relative to today, or nothing.
    icu::UnicodeString relativeWord(UDate when) const {
        if (!words) return {};
        UErrorCode status = U_ZERO_ERROR;
        // The clone carries the formatter's time zone, so days are counted there, and setting its
        // time leaves the format's own calendar untouched.
        std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
        if (!calendar) return {};
        calendar->setTime(when, status);
        // ICU's Julian day changes at local midnight, so the difference counts calendar days, not
        // spans of 24 hours: 23:50 seen from 00:10 twenty minutes later gives -1, yesterday.
        int64_t day = calendar->get(UCAL_JULIAN_DAY, status);
        calendar->setTime((NSDate::timeIntervalSinceReferenceDateNow() + NSTimeIntervalSince1970) * kMillis, status);
        int64_t today = calendar->get(UCAL_JULIAN_DAY, status);
        if (U_FAILURE(status)) return {};
        UDateDirection direction;
        switch (day - today) {
            case -2:
                direction = UDAT_DIRECTION_LAST_2;
                break;
            case -1:
                direction = UDAT_DIRECTION_LAST;
                break;
            case 0:
                direction = UDAT_DIRECTION_THIS;
                break;
            case 1:
                direction = UDAT_DIRECTION_NEXT;
                break;
            case 2:
                direction = UDAT_DIRECTION_NEXT_2;
                break;
            default:
                return {};
        }
        icu::UnicodeString word;
        words->format(direction, UDAT_ABSOLUTE_DAY, word, status);
        if (U_FAILURE(status)) return {};
        return word;
    }
};

// With no pattern and no style set yet, a new formatter writes empty strings and parses nothing.
NSDateFormatter::NSDateFormatter() : impl_(std::make_unique<Impl>()) {
    impl_->locale = NSLocale::currentLocale();
    impl_->zone = NSTimeZone::defaultTimeZone();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
NSDateFormatter::~NSDateFormatter() = default;

// Builds first, so a pattern derived from styles is reported as well.
std::shared_ptr<NSString> NSDateFormatter::dateFormat() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    return NSString::stringWithText(impl_->effectivePattern);
}

void NSDateFormatter::setDateFormat(std::string_view pattern) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The same pattern is skipped only when it is already in force; after a style setter it still
    // has to take over. The stored styles survive, so a later setTimeStyle combines with the
    // earlier date style.
    if (!impl_->patternFromStyles && impl_->pattern == pattern) return;
    impl_->pattern.assign(pattern.data(), pattern.size());
    impl_->patternFromStyles = false;
    impl_->stale = true;
}

// A null pattern counts as an empty one, which leaves the formatter without an ICU format.
void NSDateFormatter::setDateFormat(const std::shared_ptr<NSString>& pattern) {
    setDateFormat(pattern ? std::string_view(pattern->text()) : std::string_view());
}

std::shared_ptr<NSLocale> NSDateFormatter::locale() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->locale;
}

void NSDateFormatter::setLocale(std::shared_ptr<NSLocale> locale) {
    if (!locale) locale = NSLocale::currentLocale();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // An equal locale keeps the built objects, sparing a costly rebuild.
    if (impl_->locale->isEqual(locale)) return;
    impl_->locale = std::move(locale);
    impl_->stale = true;
}

std::shared_ptr<NSTimeZone> NSDateFormatter::timeZone() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->zone;
}

void NSDateFormatter::setTimeZone(std::shared_ptr<NSTimeZone> zone) {
    if (!zone) zone = NSTimeZone::defaultTimeZone();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->zone->isEqual(zone)) return;
    impl_->zone = std::move(zone);
    // The ICU formats hold their own zones, so a new zone reaches them only through a rebuild.
    impl_->stale = true;
}

NSDateFormatterStyle NSDateFormatter::dateStyle() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->dateStyle;
}

// Has no early return for an unchanged style, because the call must also take over from an
// explicit pattern.
void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->dateStyle = style;
    impl_->patternFromStyles = true;
    impl_->stale = true;
}

NSDateFormatterStyle NSDateFormatter::timeStyle() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->timeStyle;
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->timeStyle = style;
    impl_->patternFromStyles = true;
    impl_->stale = true;
}

bool NSDateFormatter::doesRelativeDateFormatting() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->relative;
}

void NSDateFormatter::setDoesRelativeDateFormatting(bool relative) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->relative == relative) return;
    impl_->relative = relative;
    impl_->stale = true;
}

// Null means a missing date or one out of range; an empty string means there is no usable pattern.
std::shared_ptr<NSString> NSDateFormatter::stringFromDate(const std::shared_ptr<NSDate>& date) const {
    if (!date) return nullptr;
    UDate when = (date->timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * kMillis;
    // The finite test is needed because NaN would pass the size comparison.
    if (!std::isfinite(when) || std::fabs(when) > kLargestMillis) return nullptr;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    if (!impl_->format) return NSString::stringWithText(std::string());
    if (impl_->usesRelativeWords()) {
        icu::UnicodeString word = impl_->relativeWord(when);
        // No word, as for a day more than two away, falls through to the full pattern below.
        if (!word.isEmpty()) {
            // Without a time style, the word is the whole result.
            if (!impl_->timeOnly) return NSString::stringWithText(toUTF8(word));
            icu::UnicodeString time;
            impl_->timeOnly->format(when, time);
            return NSString::stringWithText(toUTF8(applyGlue(impl_->glue, word, time)));
        }
    }
    icu::UnicodeString out;
    impl_->format->format(when, out);
    return NSString::stringWithText(toUTF8(out));
}

std::shared_ptr<NSDate> NSDateFormatter::dateFromString(const std::shared_ptr<NSString>& text) const {
    if (!text) return nullptr;
    const std::string& utf8 = text->text();
    // Invalid UTF-8 is refused here, since the conversion would turn bad bytes into replacement
    // characters.
    if (utf8.empty() || !NSString::isValidUTF8(utf8.data(), utf8.size())) return nullptr;
    icu::UnicodeString input = fromUTF8(utf8);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->build();
    if (!impl_->format) return nullptr;
    if (!ShapeCheck(impl_->tokens, input).matches()) return nullptr;
    icu::ParsePosition position(0);
    UDate when = impl_->format->parse(input, position);
    // The position must be checked because a failed parse returns 0, which is also a real date,
    // the start of 1970. Requiring the index to reach the end refuses trailing text.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(when / kMillis);
}
